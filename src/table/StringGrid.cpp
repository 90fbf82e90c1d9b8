/*
 * Keeps the cells in one flat vector, row after row, at index row * colCount + col. Cell and
 * SetCell check Exists first, so out-of-range access reads empty and writes nothing. The row
 * helpers all go through SetCell, so onCellChanged fires only for cells whose text really changed.
 * Because storage is row-major, SetRowCount can resize the vector to add empty rows or drop rows
 * at the end, and the other rows stay in place.
 */
#include "table/StringGrid.h"

#include <algorithm>

namespace tarvio {

StringGrid::StringGrid(int colCount, int rowCount)
    : colCount_(std::max(0, colCount)), rowCount_(std::max(0, rowCount)) {
  // Negative counts were clamped to 0 above, so the product is never negative.
  cells_.resize(size_t(rowCount_) * size_t(colCount_));
}

void StringGrid::SetRowCount(int count) {
  const int old = RowCount();
  count = std::max(0, count);
  // An unchanged count neither resizes nor calls onRowCountChanged.
  if (count == old) return;
  rowCount_ = count;
  cells_.resize(size_t(rowCount_) * size_t(colCount_));
  if (onRowCountChanged) onRowCountChanged(old, count);
}

QString StringGrid::Cell(int col, int row) const {
  return Exists(col, row) ? At(col, row) : QString();
}

void StringGrid::SetCell(int col, int row, const QString& text) {
  if (!Exists(col, row)) return;
  QString& cell = At(col, row);
  // Writing the same text again raises no onCellChanged.
  if (cell == text) return;
  cell = text;
  if (onCellChanged) onCellChanged(col, row);
}

QStringList StringGrid::Row(int row) const {
  QStringList cells;
  cells.reserve(colCount_);
  for (int col = 0; col < colCount_; ++col) cells.append(Cell(col, row));
  return cells;
}

void StringGrid::SetRow(int row, const QStringList& cells) {
  // A short list empties the remaining columns; entries beyond colCount_ are ignored.
  for (int col = 0; col < colCount_; ++col)
    SetCell(col, row, col < cells.size() ? cells[col] : QString());
}

void StringGrid::ClearRow(int row) {
  for (int col = 0; col < colCount_; ++col) SetCell(col, row, QString());
}

void StringGrid::ClearBody() {
  // Starts at 1, so the header row 0 keeps its text.
  for (int row = 1; row < RowCount(); ++row) ClearRow(row);
}

}  // namespace tarvio
