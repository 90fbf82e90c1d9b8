/*
 * Holds the concentrator's entry table: a string grid with a header row and up to 250 body rows,
 * plus one check mark per body row. Row edits come from buttons: check or uncheck all, copy one
 * field into a column, add a row, delete the selected row, and fill from the device table. Each of
 * these keeps the marks in step with the rows they belong to, and each mark change goes through
 * SetChecked so that onCheckChanged hears of it. Cell selection records Entry_row and Entry_col,
 * which decide which row is deleted and which key filter applies. A CSV file is imported by
 * splitting its bytes into lines and each line into at most eight cells.
 */
#include "concentrator/EntryTable.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "table/DeviceFile.h"
#include "table/DeviceTable.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace tarvio {
namespace {

// The file's lines: CR LF, CR or LF end a line, and a line end at the end of
// the file starts no further line.
QList<QByteArray> FileLines(const QByteArray& bytes) {
  // Each line excludes its end bytes, so "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", an
  // empty line and "b".
  QList<QByteArray> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.append(bytes.mid(start, i - start));
    // A CR right before an LF makes one line end; without this skip the LF would end an extra
    // empty line.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.append(bytes.mid(start));
  return lines;
}

// The cells of one imported line: each field ends at a separator; text after
// the last separator, and everything after the eighth field, is not stored.
QStringList LineCells(const QString& line, const QString& separator) {
  QStringList cells;
  // Only a one-character separator splits anything; an empty or longer one yields no cells, so the
  // row stays empty.
  if (separator.size() != 1) return cells;
  const QChar mark = separator[0];
  QString field;
  for (QChar c : line) {
    if (c != mark) {
      field += c;
      continue;
    }
    // With ";" the line "1;5;kWh" gives "1" and "5".
    cells.append(field);
    field.clear();
    // Eight cells fill every column of the grid, so any later fields are not read.
    if (cells.size() == 8) break;
  }
  return cells;
}

}  // namespace

const QStringList& EntryTable::Headers() {
  static const QStringList kHeaders = {"ID",      "Address",       "Unit",        "Miltiplier",
                                       "Divider", "Initial value", "User number", "Free text"};
  return kHeaders;
}

EntryTable::EntryTable(KvxControls& controls, Feedback& feedback)
    : controls_(controls), feedback_(feedback) {
  WriteHeaders();
}

void EntryTable::WriteHeaders() {
  // SetRowCount(2) keeps the header row and a single body row.
  Grid_devices2.SetRow(0, Headers());
  Grid_devices2.SetRowCount(2);
}

void EntryTable::SetChecked(int row, bool checked) {
  // Rows outside 1..kMaxRows, the header included, have no mark and are ignored; the callback
  // fires even when the value does not change.
  if (row < 1 || row > kMaxRows) return;
  Entry_checked[size_t(row)] = checked;
  if (onCheckChanged) onCheckChanged(row);
}

void EntryTable::SetAllChecked(bool checked) {
  // Rows past kMaxRows have no check mark of their own.
  const int last = std::min(Grid_devices2.RowCount() - 1, kMaxRows);
  for (int row = 1; row <= last; ++row) SetChecked(row, checked);
}

void EntryTable::BitBtn32Click() {
  SetAllChecked(true);
}

void EntryTable::BitBtn33Click() {
  SetAllChecked(false);
}

void EntryTable::SameForAll(int col, const QString& text) {
  // An empty field leaves every cell as it was; row 0 holds the headers and is never written.
  if (text.isEmpty()) return;
  for (int row = 1; row < Grid_devices2.RowCount(); ++row) Grid_devices2.SetCell(col, row, text);
}

void EntryTable::BitBtn50Click() {
  SameForAll(kEntUnit, controls_.Edit_unit_kvx);
}

void EntryTable::BitBtn51Click() {
  SameForAll(kEntMultiplier, controls_.Edit_multiplier_kvx);
}

void EntryTable::BitBtn52Click() {
  SameForAll(kEntDivider, controls_.Edit_divider_kvx);
}

void EntryTable::BitBtn53Click() {
  const int count = Grid_devices2.RowCount();
  // At 250 rows in all (the header and 249 body rows) nothing is added.
  if (count >= kMaxRows) return;
  Grid_devices2.SetRowCount(count + 1);
  // The new row's index is the old count, and its mark is cleared.
  SetChecked(count, false);
}

void EntryTable::BitBtn54Click() {
  const int count = Grid_devices2.RowCount();
  // Only the header row left: there is nothing to delete.
  if (count < 2) return;
  if (count == 2) {
    Grid_devices2.ClearRow(1);
    return;
  }
  const int last = count - 1;
  // Rows below the selection move up one place, each taking the mark of the row it replaces. With
  // 5 rows and Entry_row 2, rows 3 and 4 become 2 and 3, and the count drops to 4. A selected
  // header (row 0) counts as row 1.
  for (int r = std::max(Entry_row, 1); r < last; ++r) {
    Grid_devices2.SetRow(r, Grid_devices2.Row(r + 1));
    SetChecked(r, Checked(r + 1));
  }
  // The row that goes away loses its mark too, so that a row added or
  // imported there later does not come up ticked.
  SetChecked(last, false);
  Grid_devices2.ClearRow(last);
  Grid_devices2.SetRowCount(last);
}

void EntryTable::Grid_devices2SelectCell(int col, int row) {
  Entry_row = row;
  Entry_col = col;
}

bool EntryTable::Grid_devices2KeyPress(QChar key) const {
  const char16_t c = key.unicode();
  // Backspace (8), LF (10) and CR (13) pass in every column.
  if (c == 8 || c == 10 || c == 13) return true;
  const bool digit = c >= '0' && c <= '9';
  switch (Entry_col) {
    case kEntUnit:
    case kEntText:
      return true;
    case kEntInitial:
      return digit || c == '.';
    default:
      return digit;
  }
}

void EntryTable::BitBtn55Click(const StringGrid& devices) {
  Grid_devices2.ClearBody();
  // All 250 marks are cleared, not just the rows in use, so no stale mark survives the refill.
  for (int row = 1; row <= kMaxRows; ++row) SetChecked(row, false);
  Grid_devices2.SetRowCount(2);
  for (int row = 1; row < devices.RowCount(); ++row) {
    // The grid stays one row ahead of the copied row, so row `row` always exists when it is
    // written.
    Grid_devices2.SetRowCount(row + 2);
    Grid_devices2.SetCell(kEntId, row, devices.Cell(kColId, row));
    Grid_devices2.SetCell(kEntAddress, row, devices.Cell(kColAddress, row));
    Grid_devices2.SetCell(kEntUnit, row, devices.Cell(kColUnit, row));
  }
  // The extra row goes again: both tables have the same number of rows.
  Grid_devices2.SetRowCount(std::max(devices.RowCount(), 2));
}

void EntryTable::BitBtn60Click(const QString& separator) {
  const QString name = feedback_.AskOpenFileName("*.csv", "");
  if (NoFileChosen(name, "*.csv")) return;
  ImportFile(name, separator);
}

bool EntryTable::ImportFile(const QString& path, const QString& separator) {
  QFile file(path);
  // Open and read failures become Error, so the table is untouched; the "empty" check in
  // ImportBytes runs only after a full read.
  if (!file.open(QIODevice::ReadOnly)) {
    throw Error(QStringLiteral("Cannot open file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(path), file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw Error(QStringLiteral("Cannot read file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(path), file.errorString()));
  }
  return ImportBytes(bytes, separator);
}

bool EntryTable::ImportBytes(const QByteArray& bytes, const QString& separator) {
  const QList<QByteArray> lines = FileLines(bytes);
  if (lines.size() <= 1) {
    feedback_.ShowMessage("This file is empty!");
    return false;
  }
  // The header line and the entries that have per-row state.
  const int rows = int(std::min<qsizetype>(lines.size(), kMaxRows + 1));
  Grid_devices2.ClearBody();
  Grid_devices2.SetRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    // Row 0 takes the file's first line, which replaces the headers.
    const QStringList cells = LineCells(FromCp1252(lines[row]), separator);
    for (int col = 0; col < cells.size(); ++col) Grid_devices2.SetCell(col, row, cells[col]);
  }
  if (lines.size() > rows) {
    feedback_.AddLine(Memo::LogKvx,
                      QStringLiteral("The table holds %1 entries: the last %2 lines of the file "
                                     "were left out.")
                          .arg(kMaxRows)
                          .arg(lines.size() - rows));
  }
  return true;
}

}  // namespace tarvio
