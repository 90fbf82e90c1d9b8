#pragma once

#include "table/DeviceTable.h"

#include <QObject>
#include <QPoint>

#include <functional>

class QTableView;

namespace tarvio::app {

class GridDelegate;
class StringGridModel;

// Shows the core's device table in `Grid_devices` and turns the user's mouse
// and keys into the table's operations: the check box of column 0 toggled by
// a click, typing filtered in the ID and Address columns, the selected cell
// reported, released keys mirrored into the Counters Data table.
class DeviceGrid : public QObject {
  Q_OBJECT

 public:
  // The widths of the 13 columns, without grid lines.
  static const QList<int>& ColumnWidths();

  // `changed` runs after every call that may have changed control values of
  // the core (the ID field), so that the window shows them.
  DeviceGrid(QTableView& view, DeviceTable& table, std::function<void()> changed,
             QObject* parent = nullptr);
  ~DeviceGrid() override;

  StringGridModel& Model() const { return *model_; }

  // Where a mouse button last went down on the grid, in viewport coordinates.
  QPoint Mouse_down_point;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Grid_devicesMouseUp(const QPoint& point);
  void CurrentChanged(const QModelIndex& current);

  QTableView& view_;
  DeviceTable& table_;
  std::function<void()> changed_;
  StringGridModel* model_;
  GridDelegate* delegate_;
};

}  // namespace tarvio::app
