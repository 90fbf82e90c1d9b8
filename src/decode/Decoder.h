#pragma once

#include "core/BusJobState.h"
#include "core/Clock.h"
#include "core/Controls.h"
#include "core/Feedback.h"
#include "core/Formats.h"
#include "table/DeviceTable.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tarvio {

// Turns the reply text of a checked RSP_UD into the measurement view, the
// device table and the Counters Data table: the fixed data header first, then
// the walk over the variable data records.
//
// The reply text is trusted only to be text: every byte is read through a
// bounds check, because stray bytes before the start byte count in the
// length test and a reply text can be shorter than the fixed header.
class Decoder {
 public:
  Decoder(DeviceTable& tables, BusJobState& job, const Controls& controls, Clock& clock,
          Feedback& feedback, const Formats& formats);

  void DecodeReply(const QString& reply);
  // Decodes the record whose DIF is `dif` and whose DIFE, VIF, VIFE and data
  // start at character `position`; returns the number of characters from
  // `position` to the next DIF.
  int DecodeRecord(QStringView dif, int position, const QString& reply);

  // Exactly eight hexadecimal digits, most significant first, wrapping at
  // 32 bits (FFFFFFFF is -1). Empty for any other text.
  static std::optional<qint32> HexToInt(QStringView text);
  // A value scaled and printed: rounded to 10 significant digits, then fixed
  // point with `decimals` decimals and the given separator, never grouped.
  static QString FormatValue(double value, int decimals, QChar separator);

  bool Value_shown = false;
  bool Stop_decoding = false;

 private:
  // A record's value as shown: printed, its unit, and the raw count.
  struct Value {
    QString text;
    QString unit;
    QString pulses;
  };

  void WalkRecords(const QString& reply);
  void ShowBattery(const QString& reply, int data);
  void ShowTotal(const Value& value);
  // Reads, scales and prints the value of a record; false when its coding
  // carries no value or its bytes are not hexadecimal.
  bool ReadValue(const QString& reply, int dif, int data, int vif, Value* value) const;
  void AppendFoundDevice();
  // The device-table row this reply's values go to.
  int TargetRow() const;
  // The device table's last row can take a found device.
  bool HasRoom() const;

  DeviceTable& tables_;
  BusJobState& job_;
  const Controls& controls_;
  Clock& clock_;
  Feedback& feedback_;
  const Formats& formats_;
  int row_ = 1;
  // The time and date texts last shown, and how long they stay valid.
  qint64 shownMonoNs_ = 0;
  qint64 shownSecondLeftNs_ = 0;  // 0: nothing shown yet
  QString shownTime_;
  QString shownDate_;
};

}  // namespace tarvio
