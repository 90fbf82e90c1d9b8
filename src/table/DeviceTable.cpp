#include "table/DeviceTable.h"

namespace tarvio {

const QStringList& DeviceTable::DeviceHeaders() {
  static const QStringList kHeaders = {"ID",          "Address", "Measuring", "Value", "Unit",
                                       "MFR",         "Description", "Time",  "Date",  "Type",
                                       "Pulses",      "Pulse width", "Battery"};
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

}  // namespace tarvio
