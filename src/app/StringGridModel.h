#pragma once

#include "table/StringGrid.h"

#include <QAbstractTableModel>

namespace tarvio::app {

// A view's model of one of the core's string grids. Grid row 0 is the header
// row and becomes the horizontal header, so it keeps the column widths of the
// body and stays in place while the body scrolls; model row r is grid row
// r + 1. The model follows every change of the grid through the grid's two
// callbacks, which it owns while it lives.
class StringGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  StringGridModel(StringGrid& grid, bool editable, QObject* parent = nullptr);
  ~StringGridModel() override;

  StringGrid& Grid() const { return grid_; }
  // True while the model adds or removes rows: a view moving its current
  // cell meanwhile is not the user choosing a cell.
  bool Changing() const { return changing_; }
  static int GridRow(const QModelIndex& index) { return index.row() + 1; }
  QModelIndex IndexOf(int col, int gridRow) const { return index(gridRow - 1, col); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void CellChanged(int col, int row);
  void RowCountChanged(int oldCount, int newCount);

  StringGrid& grid_;
  bool editable_;
  // The body rows the views know of. The grid reports a new row count after
  // the fact; the model moves to it between the begin and end notifications.
  int rows_;
  bool changing_ = false;
};

}  // namespace tarvio::app
