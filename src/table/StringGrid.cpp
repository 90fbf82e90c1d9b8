#include "table/StringGrid.h"

#include <algorithm>

namespace tarvio {

StringGrid::StringGrid(int colCount, int rowCount) : colCount_(std::max(0, colCount)) {
  rows_.resize(static_cast<size_t>(std::max(0, rowCount)), QStringList(colCount_, QString()));
}

void StringGrid::SetRowCount(int count) {
  const int old = RowCount();
  count = std::max(0, count);
  if (count == old) return;
  rows_.resize(static_cast<size_t>(count), QStringList(colCount_, QString()));
  if (onRowCountChanged) onRowCountChanged(old, count);
}

QString StringGrid::Cell(int col, int row) const {
  return Exists(col, row) ? rows_[static_cast<size_t>(row)][col] : QString();
}

void StringGrid::SetCell(int col, int row, const QString& text) {
  if (!Exists(col, row)) return;
  QString& cell = rows_[static_cast<size_t>(row)][col];
  if (cell == text) return;
  cell = text;
  if (onCellChanged) onCellChanged(col, row);
}

QStringList StringGrid::Row(int row) const {
  return (row >= 0 && row < RowCount()) ? rows_[static_cast<size_t>(row)]
                                        : QStringList(colCount_, QString());
}

void StringGrid::SetRow(int row, const QStringList& cells) {
  for (int col = 0; col < colCount_; ++col) SetCell(col, row, cells.value(col));
}

void StringGrid::ClearRow(int row) {
  for (int col = 0; col < colCount_; ++col) SetCell(col, row, QString());
}

void StringGrid::ClearBody() {
  for (int row = 1; row < RowCount(); ++row) ClearRow(row);
}

}  // namespace tarvio
