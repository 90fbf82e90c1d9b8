#pragma once

#include "core/Controls.h"
#include "core/Feedback.h"
#include "table/StringGrid.h"

#include <QList>

#include <array>
#include <functional>

namespace tarvio {

// Columns of the device table.
enum DeviceColumn {
  kColId = 0,
  kColAddress = 1,
  kColMeasuring = 2,
  kColValue = 3,
  kColUnit = 4,
  kColMfr = 5,
  kColDescription = 6,
  kColTime = 7,
  kColDate = 8,
  kColType = 9,
  kColPulses = 10,
  kColPulseWidth = 11,
  kColBattery = 12,
};

// Columns of the Counters Data table beyond ID, Address and Medium.
enum CountersColumn {
  kCntTotal = 3,
  kCntTariff1 = 4,  // Tariff 2..4 follow
  kCntTime = 8,
  kCntDate = 9,
  kCntT1Start = 10,  // T1 duration 11, T2 start 12, ... T4 duration 17
};

// The device table of the first tab with its per-row check marks and
// selection, and its companions: the Counters Data table (one row per device
// row), the measurement view, and the scratch table of automatic addressing.
class DeviceTable {
 public:
  // Body rows 1..kMaxRows; the per-row state covers exactly these.
  static constexpr int kMaxRows = 250;
  static const QStringList& DeviceHeaders();
  static const QStringList& CountersHeaders();
  static const QStringList& MeasurementHeaders();

  DeviceTable(Controls& controls, Feedback& feedback);

  // Writes the header rows (the device table's 13, the Counters Data table's
  // 18, the measurement view's 6).
  void WriteHeaders();

  bool Checked(int row) const { return row >= 1 && row <= kMaxRows && Checked_rows[size_t(row)]; }
  void SetChecked(int row, bool checked);

  // True while the last row, the one an appending job writes into, is a body
  // row that has per-row state (1..kMaxRows).
  bool CanAppend() const;

  // "Select All" / "Deselect All": every body row that has a check mark.
  void BitBtn1Click();
  void BitBtn24Click();
  // "Add row": one empty, unchecked row at the end of the device table and one
  // at the end of the Counters Data table; nothing once the device table has
  // kMaxRows rows in all (header included).
  void BitBtn12Click();
  // "Delete selected row": removes Selected_row (the last row when
  // Selected_row lies at or beyond it) from both tables, moving the rows below
  // up with their check marks. A single body row is emptied instead.
  // Selected_row keeps its value.
  void BitBtn13Click();
  // "Clear table": after the user's Yes, one empty unchecked body row in the
  // device and Counters Data tables, an empty measurement view, Selected_row 1,
  // and onClearTable.
  void BitBtn20Click();

  // The user moved to a cell: its row's ID goes to the ID field of secondary
  // addressing and the existence label is reset.
  void Grid_devicesSelectCell(int col, int row);
  // Whether a typed character reaches the cell editor: the ID and Address
  // columns take digits, Backspace, LF and CR only.
  bool Grid_devicesKeyPress(QChar key) const;
  // A key typed into the ID field of secondary addressing: digits and
  // Backspace pass, and an ID typed by hand belongs to no row of the table
  // (Selected_row 251, Id_from_table false). Returns whether the key passes.
  bool Edit_IDKeyPress(QChar key);
  // After a key is released: the edited cell goes into the Counters Data
  // table when it is one of the columns the two tables share (ID, Address,
  // medium).
  void Grid_devicesKeyUp();

  StringGrid Grid_devices{13, 2};
  StringGrid Grid_tarriff{18, 2};
  StringGrid Grid_measurement{6, 2};
  StringGrid Grid_devices_temp{13, 2};

  // Index 0 is unused so that rows index it directly.
  std::array<bool, kMaxRows + 1> Checked_rows{};
  int Selected_row = 1;
  int Selected_col = 0;
  bool Id_from_table = false;

  // Called after a check mark changed (for the view).
  std::function<void(int row)> onCheckChanged;
  // Called when "Clear table" has emptied the tables: secondary addressing
  // forgets the addresses it handed out.
  std::function<void()> onClearTable;

 private:
  void SetAllChecked(bool checked);

  Controls& controls_;
  Feedback& feedback_;
};

}  // namespace tarvio
