#include "app/DeviceGrid.h"

#include "app/GridView.h"
#include "app/KeyFilter.h"
#include "app/StringGridModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>

namespace tarvio::app {

const QList<int>& DeviceGrid::ColumnWidths() {
  static const QList<int> kWidths = {72, 56, 71, 60, 50, 44, 108, 66, 76, 64, 64, 64, 80};
  return kWidths;
}

DeviceGrid::DeviceGrid(QTableView& view, DeviceTable& table, std::function<void()> changed,
                       QObject* parent)
    : QObject(parent),
      view_(view),
      table_(table),
      changed_(std::move(changed)),
      model_(new StringGridModel(table.Grid_devices, true, this)),
      delegate_(new GridDelegate([this](int row) { return table_.Checked(row + 1); }, this)) {
  view_.setModel(model_);
  view_.setItemDelegate(delegate_);
  SetUpGridView(view_, ColumnWidths());
  view_.setSelectionMode(QAbstractItemView::ContiguousSelection);
  view_.setSelectionBehavior(QAbstractItemView::SelectItems);
  view_.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  view_.setTabKeyNavigation(true);

  // The grid starts on the ID of the first row without reporting a
  // selection, so that the first focus does not reset the ID field.
  view_.setCurrentIndex(model_->index(0, 0));

  connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { CurrentChanged(current); });

  table_.onCheckChanged = [this](int row) {
    view_.viewport()->update(view_.visualRect(model_->IndexOf(0, row)));
  };
  delegate_->onEditorCreated = [this](QWidget* editor) { editor->installEventFilter(this); };
  view_.installEventFilter(this);
  view_.viewport()->installEventFilter(this);
}

DeviceGrid::~DeviceGrid() {
  table_.onCheckChanged = nullptr;
}

void DeviceGrid::CurrentChanged(const QModelIndex& current) {
  // Rows that come and go move the view's current cell; that is not the
  // user selecting a cell.
  if (model_->Changing() || !current.isValid()) return;
  table_.Grid_devicesSelectCell(current.column(), StringGridModel::GridRow(current));
  if (changed_) changed_();
}

void DeviceGrid::Grid_devicesMouseUp(const QPoint& point) {
  const QModelIndex down = view_.indexAt(Mouse_down_point);
  const QModelIndex up = view_.indexAt(point);
  // Row 0 is the header, which is not part of the viewport.
  if (!down.isValid() || down != up || down.column() != 0) return;
  // The press has made the cell current.
  const QModelIndex current = view_.currentIndex();
  if (!current.isValid() || !InCheckBoxArea(view_.visualRect(current), point)) return;
  const int row = StringGridModel::GridRow(current);
  table_.SetChecked(row, !table_.Checked(row));
}

bool DeviceGrid::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (watched == view_.viewport()) {
        Mouse_down_point = static_cast<QMouseEvent*>(event)->position().toPoint();
      }
      break;
    case QEvent::MouseButtonRelease:
      if (watched == view_.viewport()) {
        Grid_devicesMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
      }
      break;
    case QEvent::KeyPress: {
      const std::optional<QChar> typed = TypedChar(*static_cast<QKeyEvent*>(event));
      if (typed && !table_.Grid_devicesKeyPress(*typed)) return true;
      break;
    }
    case QEvent::KeyRelease:
      if (watched != view_.viewport()) table_.Grid_devicesKeyUp();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarvio::app
