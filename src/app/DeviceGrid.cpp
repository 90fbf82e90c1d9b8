/*
 * Adapts a core table with a check box in column 0 to a QTableView. Of() wraps a DeviceTable's
 * member functions in the Table callbacks. The constructor puts a StringGridModel and a
 * GridDelegate over the grid and filters events from the view, its viewport and every cell editor.
 * A press and a release in the same column-0 cell's check box area toggle that row's check mark.
 * The current cell goes to selectCell and typed characters to keyPress. The destructor clears
 * onCheckChanged so the core no longer calls into a deleted view.
 */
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

DeviceGrid::Table DeviceGrid::Of(DeviceTable& table) {
  return {table.Grid_devices,
          [&table](int row) { return table.Checked(row); },
          [&table](int row, bool checked) { table.SetChecked(row, checked); },
          [&table](int col, int row) { table.Grid_devicesSelectCell(col, row); },
          [&table](QChar key) { return table.Grid_devicesKeyPress(key); },
          [&table] { table.Grid_devicesKeyUp(); },
          table.onCheckChanged};
}

// View row r shows grid row r + 1, because grid row 0 is the header; hence the delegate's row + 1,
// and GridRow when mapping back.
DeviceGrid::DeviceGrid(QTableView& view, Table table, const QList<int>& widths,
                       std::function<void()> changed, bool focusedCellSelected, QObject* parent)
    : QObject(parent),
      view_(view),
      table_(std::move(table)),
      changed_(std::move(changed)),
      model_(new StringGridModel(table_.grid, true, this)),
      delegate_(new GridDelegate([this](int row) { return table_.checked(row + 1); }, this)) {
  delegate_->focusedCellSelected = focusedCellSelected;
  view_.setModel(model_);
  view_.setItemDelegate(delegate_);
  SetUpGridView(view_, widths);
  view_.setSelectionMode(QAbstractItemView::ContiguousSelection);
  view_.setSelectionBehavior(QAbstractItemView::SelectItems);
  view_.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  view_.setTabKeyNavigation(true);

  // The grid starts on the ID of the first row without reporting a
  // selection, so that the first focus does not reset the ID field.
  view_.setCurrentIndex(model_->index(0, 0));

  // Connected after the initial setCurrentIndex, which is why that first current cell is never
  // reported to the table.
  connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { CurrentChanged(current); });

  // A changed check mark repaints only that row's cell in column 0, not the whole viewport.
  table_.onCheckChanged = [this](int row) {
    view_.viewport()->update(view_.visualRect(model_->IndexOf(0, row)));
  };
  // Editors get the same filter, so typing inside an open cell editor is also checked by keyPress.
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
  table_.selectCell(current.column(), StringGridModel::GridRow(current));
  if (changed_) changed_();
}

// Grid_devicesMouseUp and Grid_devices2MouseUp.
void DeviceGrid::MouseUp(const QPoint& point) {
  const QModelIndex down = view_.indexAt(Mouse_down_point);
  const QModelIndex up = view_.indexAt(point);
  // Row 0 is the header, which is not part of the viewport.
  if (!down.isValid() || down != up || down.column() != 0) return;
  // The press has made the cell current.
  const QModelIndex current = view_.currentIndex();
  // A release elsewhere in the cell, such as on its text, leaves the check mark unchanged.
  if (!current.isValid() || !InCheckBoxArea(view_.visualRect(current), point)) return;
  const int row = StringGridModel::GridRow(current);
  table_.setChecked(row, !table_.checked(row));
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
        MouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
      }
      break;
    case QEvent::KeyPress: {
      const std::optional<QChar> typed = TypedChar(*static_cast<QKeyEvent*>(event));
      // Returning true swallows a key that the table's rule rejects; keys that yield no typed
      // character pass through untouched.
      if (typed && !table_.keyPress(*typed)) return true;
      break;
    }
    case QEvent::KeyRelease:
      // Releases on the viewport are skipped; those from the view itself or an editor reach keyUp,
      // which may be empty.
      if (watched != view_.viewport() && table_.keyUp) table_.keyUp();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarvio::app
