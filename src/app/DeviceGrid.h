#pragma once

#include "table/DeviceTable.h"

#include <QObject>
#include <QPoint>

#include <functional>

class QTableView;

namespace tarvio::app {

class GridDelegate;
class StringGridModel;

// Shows a table of the core whose rows carry a check box in column 0 (the
// device table in `Grid_devices`, the concentrator's entries in
// `Grid_devices2`) and turns the user's mouse and keys into the table's
// operations: the check box toggled by a click, typing filtered by the
// table's rule, the selected cell reported, released keys reported.
class DeviceGrid : public QObject {
  Q_OBJECT

 public:
  // What the view needs of the core's table.
  struct Table {
    StringGrid& grid;
    std::function<bool(int row)> checked;
    std::function<void(int row, bool checked)> setChecked;
    std::function<void(int col, int row)> selectCell;
    // Whether a typed character reaches the cell editor.
    std::function<bool(QChar key)> keyPress;
    std::function<void()> keyUp;  // may be empty
    // The core's report of a changed check mark, which the view takes while
    // it lives.
    std::function<void(int row)>& onCheckChanged;
  };
  static Table Of(DeviceTable& table);

  // The widths of the device table's 13 columns, without grid lines.
  static const QList<int>& ColumnWidths();

  // `changed` runs after every call that may have changed control values of
  // the core (the ID field), so that the window shows them.
  // `focusedCellSelected`: the cell with the keyboard focus is drawn in the
  // selection colour too.
  DeviceGrid(QTableView& view, Table table, const QList<int>& widths, std::function<void()> changed,
             bool focusedCellSelected = false, QObject* parent = nullptr);
  DeviceGrid(QTableView& view, DeviceTable& table, std::function<void()> changed,
             QObject* parent = nullptr)
      : DeviceGrid(view, Of(table), ColumnWidths(), std::move(changed), false, parent) {}
  ~DeviceGrid() override;

  StringGridModel& Model() const { return *model_; }

  // Where a mouse button last went down on the grid, in viewport coordinates.
  QPoint Mouse_down_point;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MouseUp(const QPoint& point);
  void CurrentChanged(const QModelIndex& current);

  QTableView& view_;
  Table table_;
  std::function<void()> changed_;
  StringGridModel* model_;
  GridDelegate* delegate_;
};

}  // namespace tarvio::app
