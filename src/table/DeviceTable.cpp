#include "table/DeviceTable.h"

#include "core/Text.h"

#include <algorithm>

namespace tarvio {

const QStringList& DeviceTable::DeviceHeaders() {
  static const QStringList kHeaders = {"ID",     "Address",     "Measuring", "Value", "Unit",
                                       "MFR",    "Description", "Time",      "Date",  "Type",
                                       "Pulses", "Pulse width", "Battery"};
  return kHeaders;
}

const QStringList& DeviceTable::CountersHeaders() {
  static const QStringList kHeaders = {
      "ID",       "Address",     "Medium",   "Total",       "Tariff 1", "Tariff 2",
      "Tariff 3", "Tariff 4",    "Time",     "Date",        "T1 start", "T1 duration",
      "T2 start", "T2 duration", "T3 start", "T3 duration", "T4 start", "T4 duration"};
  return kHeaders;
}

const QStringList& DeviceTable::MeasurementHeaders() {
  static const QStringList kHeaders = {"ID",      "Address",      "Measuring",
                                       "Version", "Manufacturer", "Type"};
  return kHeaders;
}

DeviceTable::DeviceTable(Controls& controls, Feedback& feedback)
    : controls_(controls), feedback_(feedback) {
  WriteHeaders();
}

void DeviceTable::WriteHeaders() {
  Grid_devices.SetRow(0, DeviceHeaders());
  Grid_tarriff.SetRow(0, CountersHeaders());
  Grid_measurement.SetRow(0, MeasurementHeaders());
}

void DeviceTable::SetChecked(int row, bool checked) {
  if (row < 1 || row > kMaxRows) return;
  Checked_rows[size_t(row)] = checked;
  if (onCheckChanged) onCheckChanged(row);
}

namespace {

// Removes body row `row` of a grid by moving the rows below it up and dropping
// the last row; at or beyond the last row this drops the last row. One body
// row always stays (emptied when it is the one removed), and the header row
// is never touched.
void RemoveBodyRow(StringGrid& grid, int row) {
  const int last = grid.RowCount() - 1;
  if (last < 1) return;
  for (int i = std::max(row, 1); i < last; ++i) grid.SetRow(i, grid.Row(i + 1));
  grid.ClearRow(last);
  if (last > 1) grid.SetRowCount(last);
}

}  // namespace

bool DeviceTable::CanAppend() const {
  const int last = Grid_devices.RowCount() - 1;
  return last >= 1 && last <= kMaxRows;
}

void DeviceTable::SetAllChecked(bool checked) {
  // Rows past kMaxRows (a long file, say) have no check mark of their own.
  const int last = std::min(Grid_devices.RowCount() - 1, kMaxRows);
  for (int row = 1; row <= last; ++row) SetChecked(row, checked);
}

void DeviceTable::BitBtn1Click() {
  SetAllChecked(true);
}

void DeviceTable::BitBtn24Click() {
  SetAllChecked(false);
}

void DeviceTable::BitBtn12Click() {
  const int count = Grid_devices.RowCount();
  if (count >= kMaxRows) return;
  Grid_devices.SetRowCount(count + 1);
  SetChecked(count, false);
  Grid_tarriff.SetRowCount(Grid_tarriff.RowCount() + 1);
}

void DeviceTable::BitBtn13Click() {
  const int count = Grid_devices.RowCount();
  if (count < 2) return;
  if (count == 2) {
    // The table never loses its last body row; the check mark stays as well.
    Grid_devices.ClearRow(1);
    Grid_tarriff.ClearRow(1);
    return;
  }
  const int last = count - 1;
  for (int i = std::max(Selected_row, 1); i < last && i <= kMaxRows; ++i) {
    SetChecked(i, Checked(i + 1));
  }
  // The row that goes away loses its mark too: a row appended there later
  // (by a search) must not come up ticked.
  SetChecked(last, false);
  RemoveBodyRow(Grid_devices, Selected_row);
  // Each table moves over its own rows: after a stopped search the Counters
  // Data table has an empty row more than the device table, and moving it by
  // the device table's count would leave its rows out of step.
  RemoveBodyRow(Grid_tarriff, Selected_row);
}

void DeviceTable::BitBtn20Click() {
  if (!feedback_.Ask("Clear confirmation",
                     "This will clear devices from the table, are you sure?")) {
    return;
  }
  Grid_devices.ClearBody();
  SetAllChecked(false);
  Grid_devices.SetRowCount(2);
  Grid_measurement.ClearBody();
  BitBtn24Click();
  Selected_row = 1;
  Grid_tarriff.ClearBody();
  Grid_tarriff.SetRowCount(2);
  if (onClearTable) onClearTable();
}

void DeviceTable::Grid_devicesSelectCell(int col, int row) {
  controls_.Edit_ID = Grid_devices.Cell(kColId, row);
  feedback_.SetLabel("Label_exist", "Not selected", "black");
  feedback_.SetLabel("Label_status", "");
  Id_from_table = true;
  Selected_row = row;
  Selected_col = col;
}

bool DeviceTable::Edit_IDKeyPress(QChar key) {
  if (!DigitOrBackspace(key)) return false;
  Selected_row = kMaxRows + 1;
  Id_from_table = false;
  return true;
}

bool DeviceTable::Grid_devicesKeyPress(QChar key) const {
  if (Selected_col != kColId && Selected_col != kColAddress) return true;
  const char16_t c = key.unicode();
  // ASCII digits only: QChar::isDigit would let other scripts' digits in.
  return (c >= '0' && c <= '9') || c == 8 || c == 10 || c == 13;
}

void DeviceTable::Grid_devicesKeyUp() {
  // From column 3 on the Counters Data table holds totals, tariffs and their
  // times, not the device table's value, unit, ...; copying those columns
  // would overwrite what the last reading stored there.
  if (Selected_col < kColId || Selected_col > kColMeasuring) return;
  if (Selected_row < 1 || !Grid_devices.Exists(Selected_col, Selected_row)) return;
  Grid_tarriff.SetCell(Selected_col, Selected_row, Grid_devices.Cell(Selected_col, Selected_row));
}

}  // namespace tarvio
