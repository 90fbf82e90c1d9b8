/*
 * Presents a StringGrid as a Qt table model and keeps the views in step with it. The constructor
 * installs the grid's two callbacks and the destructor clears them, so a grid that outlives the
 * model never calls into it. Cell edits come back through CellChanged, and row-count changes come
 * back through RowCountChanged, which brackets the update of rows_ with the views' begin and end
 * notifications.
 */
#include "app/StringGridModel.h"

#include <algorithm>

namespace tarvio::app {

// rows_ is the grid's row count minus the header row, clamped so that an empty grid gives 0 rather
// than -1.
StringGridModel::StringGridModel(StringGrid& grid, bool editable, QObject* parent)
    : QAbstractTableModel(parent),
      grid_(grid),
      editable_(editable),
      rows_(std::max(0, grid.RowCount() - 1)) {
  grid_.onCellChanged = [this](int col, int row) { CellChanged(col, row); };
  grid_.onRowCountChanged = [this](int oldCount, int newCount) {
    RowCountChanged(oldCount, newCount);
  };
}

StringGridModel::~StringGridModel() {
  grid_.onCellChanged = nullptr;
  grid_.onRowCountChanged = nullptr;
}

int StringGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return grid_.Cell(index.column(), GridRow(index));
}

bool StringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!editable_ || role != Qt::EditRole) return false;
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
  // The grid reports the change itself.
  grid_.SetCell(index.column(), GridRow(index), value.toString());
  return true;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= grid_.ColCount()) return {};
    return grid_.Cell(section, 0);
  }
  // The vertical header numbers body rows from 1, so model row 0 shows 1.
  if (section < 0 || section >= rows_) return {};
  return section + 1;
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable_) flags |= Qt::ItemIsEditable;
  return flags;
}

void StringGridModel::CellChanged(int col, int row) {
  if (row == 0) {
    emit headerDataChanged(Qt::Horizontal, col, col);
  } else if (row - 1 < rows_) {
    const QModelIndex changed = index(row - 1, col);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
  }
}

void StringGridModel::RowCountChanged(int oldCount, int newCount) {
  const int from = rows_;
  // For example, a grid going from 4 to 6 rows gives from = 3 and to = 5, so model rows 3 to 4 are
  // inserted.
  const int to = std::max(0, newCount - 1);
  changing_ = true;
  if (to > from) {
    beginInsertRows({}, from, to - 1);
    rows_ = to;
    endInsertRows();
  } else if (to < from) {
    beginRemoveRows({}, to, from - 1);
    rows_ = to;
    endRemoveRows();
  }
  changing_ = false;
  // A grid that loses its header row and gets it back has new header texts.
  if ((oldCount == 0) != (newCount == 0) && grid_.ColCount() > 0) {
    emit headerDataChanged(Qt::Horizontal, 0, grid_.ColCount() - 1);
  }
}

}  // namespace tarvio::app
