#pragma once

#include "concentrator/KvxControls.h"
#include "core/Feedback.h"
#include "table/StringGrid.h"

#include <QStringList>

#include <array>
#include <functional>

namespace tarvio {

// Columns of the entry table.
enum EntryColumn {
  kEntId = 0,  // for the user only, never sent
  kEntAddress = 1,
  kEntUnit = 2,
  kEntMultiplier = 3,
  kEntDivider = 4,
  kEntInitial = 5,
  kEntNumber = 6,
  kEntText = 7,
};

// The concentrator's entries as the user prepares them on its tab: one row
// per meter, with the per-row check marks that the batch jobs send, the
// selection, the row operations, and the filling from the device table and
// from a file.
class EntryTable {
 public:
  // Body rows 1..kMaxRows; the per-row state covers exactly these.
  static constexpr int kMaxRows = 250;
  static const QStringList& Headers();

  EntryTable(KvxControls& controls, Feedback& feedback);

  // The header row and one empty body row.
  void WriteHeaders();

  bool Checked(int row) const { return row >= 1 && row <= kMaxRows && Entry_checked[size_t(row)]; }
  void SetChecked(int row, bool checked);

  void BitBtn32Click();  // "Select all"
  void BitBtn33Click();  // "Deselect all"
  // "Same for all": the unit, multiplier or divider field into every body
  // row; nothing when the field is empty.
  void BitBtn50Click();
  void BitBtn51Click();
  void BitBtn52Click();
  // "Add row": one empty, unchecked row; nothing at kMaxRows rows in all.
  void BitBtn53Click();
  // "Delete selected row": removes Entry_row (the last row when Entry_row
  // lies at or beyond it) with its check mark; a single body row is emptied
  // instead.
  void BitBtn54Click();

  void Grid_devices2SelectCell(int col, int row);
  // Whether a typed character reaches the cell editor, by the column last
  // selected: digits in ID, Address, multiplier, divider and user number,
  // digits and "." in the initial value, anything in unit and free text.
  // Backspace, CR and LF always pass.
  bool Grid_devices2KeyPress(QChar key) const;

  // "GET DATA FROM TARVIO TABLE": ID, address and unit of every row of the
  // device table, nothing checked, as many rows as the device table has.
  void BitBtn55Click(const StringGrid& devices);

  // "Import": the file chosen in the open dialog.
  void BitBtn60Click(const QString& separator);
  // Fills the table from a file of separator-delimited lines in
  // Windows-1252, line 1 into the header row. A file of at most one line is
  // refused with "This file is empty!" and leaves the table as it is; then
  // false. Lines after the 250th entry are left out, with a line in the log
  // window saying how many. Throws Error when the file cannot be read.
  bool ImportFile(const QString& path, const QString& separator);
  // The same for the file's bytes.
  bool ImportBytes(const QByteArray& bytes, const QString& separator);

  StringGrid Grid_devices2{8, 2};
  // Index 0 is unused so that rows index it directly.
  std::array<bool, kMaxRows + 1> Entry_checked{};
  int Entry_row = kMaxRows + 1;  // the body row last selected; 251: none since the start
  int Entry_col = 0;

  // Called after a check mark changed (for the view).
  std::function<void(int row)> onCheckChanged;

 private:
  void SetAllChecked(bool checked);
  void SameForAll(int col, const QString& text);

  KvxControls& controls_;
  Feedback& feedback_;
};

}  // namespace tarvio
