#pragma once

#include "core/Controls.h"
#include "core/Feedback.h"
#include "table/StringGrid.h"

#include <QList>

#include <array>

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

  StringGrid Grid_devices{13, 2};
  StringGrid Grid_tarriff{18, 2};
  StringGrid Grid_measurement{6, 2};
  StringGrid Grid_devices_temp{13, 2};

  // Index 0 is unused so that rows index it directly.
  std::array<bool, kMaxRows + 1> Checked_rows{};
  int Selected_row = 1;
  int Selected_col = 0;
  bool Id_from_table = false;
  // Primary addresses handed out by secondary addressing since the start;
  // "Clear table" forgets them.
  QList<int> Taken_addresses;

  // Called after a check mark changed (for the view).
  std::function<void(int row)> onCheckChanged;

 private:
  Controls& controls_;
  Feedback& feedback_;
};

}  // namespace tarvio
