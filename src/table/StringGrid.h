#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tarvio {

// A table of texts addressed as (column, row), row 0 being the header row.
// Reading a cell that does not exist gives an empty text and writing one is
// ignored: jobs move their row counters independently of the rows a table
// really has, and a stray write must never corrupt anything.
class StringGrid {
 public:
  StringGrid(int colCount, int rowCount);

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  // Grows with empty rows or drops rows at the end. Never below 0.
  void SetRowCount(int count);

  bool Exists(int col, int row) const {
    return col >= 0 && col < colCount_ && row >= 0 && row < RowCount();
  }
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  QStringList Row(int row) const;
  void SetRow(int row, const QStringList& cells);
  // Empties every cell of the row.
  void ClearRow(int row);
  // Empties every cell of every body row (1 and up); the row count stays.
  void ClearBody();

  // For a view of the grid: called after a cell's text changed, and after the
  // row count changed.
  std::function<void(int col, int row)> onCellChanged;
  std::function<void(int oldCount, int newCount)> onRowCountChanged;

 private:
  QString& At(int col, int row) { return cells_[size_t(row) * size_t(colCount_) + size_t(col)]; }
  const QString& At(int col, int row) const {
    return cells_[size_t(row) * size_t(colCount_) + size_t(col)];
  }

  int colCount_;
  int rowCount_;
  std::vector<QString> cells_;  // row after row
};

}  // namespace tarvio
