#include "decode/Decoder.h"

#include "decode/Dictionaries.h"

#include <cmath>

namespace tarvio {
namespace {

// Character index of the first DIF (byte 19) and of the record after it.
constexpr int kFirstDif = 38;
constexpr int kFirstRecord = 40;

// The two characters of the byte at character index `at`; empty when the
// text ends before it.
QString ByteAt(const QString& text, int at) {
  return (at >= 0 && at + 2 <= text.size()) ? text.mid(at, 2) : QString();
}

QString Byte(const QString& reply, int k) {
  return ByteAt(reply, 2 * k);
}

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

bool IsHex(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (HexDigit(c) < 0) return false;
  }
  return true;
}

// The byte's value, or -1 when its two characters are not hexadecimal.
int HexByte(const QString& byte) {
  return (byte.size() == 2 && IsHex(byte)) ? HexDigit(byte[0]) * 16 + HexDigit(byte[1]) : -1;
}

// A DIF, DIFE or VIF whose first digit is 8..F: an extension byte follows it.
bool Extended(const QString& code) {
  return !code.isEmpty() && HexDigit(code[0]) >= 8;
}

// Data bytes counted for a DIF's low digit. A variable-length record counts
// four without reading its length byte, a special function eight.
int DataBytes(QChar low) {
  static constexpr int kBytes[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, 4, 6, 8};
  const int digit = HexDigit(low);
  return digit < 0 ? 0 : kBytes[digit];
}

// "00".."30" name tariffs 1..4; with the subunit bit, "40".."70" too.
int TariffIndex(const QString& dife) {
  static const QStringList kTariffs = {"00", "10", "20", "30", "40", "50", "60", "70"};
  const auto i = kTariffs.indexOf(dife);
  return i < 0 ? -1 : int(i % 4);
}

QString MediumWord(int medium) {
  switch (medium) {
    case 0x02:
      return "Electricity";
    case 0x06:
    case 0x07:
      return "Hot Water";
    case 0x16:
      return "Cold Water";
    case 0x08:
    case 0x04:
      return "Heat";
    case 0x03:
      return "Gas";
    case 0x00:
      return "Other";
    case 0x0B:
      return "Cold";
    default:
      return "Unknown";
  }
}

QString PulseWidth(QChar digit) {
  switch (digit.unicode()) {
    case '2':
      return "5ms";
    case '4':
      return "10ms";
    case '6':
      return "20ms";
    case '8':
      return "50ms";
    case 'A':
      return "100ms";
    case '0':
      return "Not supported";
    case 'E':
      return "default 50ms";
    default:
      return "Unknown";
  }
}

QString ModelPrefix(QChar family) {
  switch (family.unicode()) {
    case '1':
      return "QTRA-";
    case '2':
      return "QTRB-";
    case '3':
      return "QTRC-";
    default:
      return QString();
  }
}

// A battery voltage from its byte (volts times 51), to two significant
// digits with two decimals.
QString Volts(int byte, QChar separator) {
  const double rounded = QString::number(byte / 51.0, 'e', 1).toDouble();
  return QString::number(rounded, 'f', 2).replace('.', separator);
}

}  // namespace

Decoder::Decoder(DeviceTable& tables, BusJobState& job, const Controls& controls, Clock& clock,
                 Feedback& feedback, const Formats& formats)
    : tables_(tables),
      job_(job),
      controls_(controls),
      clock_(clock),
      feedback_(feedback),
      formats_(formats) {}

std::optional<qint32> Decoder::HexToInt(QStringView text) {
  if (text.size() != 8 || !IsHex(text)) return std::nullopt;
  quint32 value = 0;
  for (QChar c : text) value = value * 16 + quint32(HexDigit(c));
  return static_cast<qint32>(value);
}

QString Decoder::FormatValue(double value, int decimals, QChar separator) {
  // Rounding to 10 significant digits first keeps the binary noise of the
  // multiplication (0.001 is not exact) out of the printed digits.
  const double rounded = QString::number(value, 'e', 9).toDouble();
  QString text = std::fabs(rounded) >= 1e10 ? QString::number(rounded, 'E', 9)
                                            : QString::number(rounded, 'f', decimals);
  // A tiny negative value rounds to a zero that must not show a sign.
  if (text.startsWith('-') && text.count('0') == text.size() - 1 - text.count('.')) {
    text.remove(0, 1);
  }
  return text.replace('.', separator);
}

void Decoder::DecodeReply(const QString& reply) {
  StringGrid& view = tables_.Grid_measurement;
  StringGrid& devices = tables_.Grid_devices;
  StringGrid& counters = tables_.Grid_tarriff;
  row_ = TargetRow();
  const int row = row_;
  const bool velmora = controls_.Check_type;

  view.SetRowCount(2);
  view.ClearRow(1);

  const int mfrLow = HexByte(Byte(reply, 11));
  const int mfrHigh = HexByte(Byte(reply, 12));
  if (mfrLow >= 0 && mfrHigh >= 0) {
    // The first letter is taken as it stands, unmasked.
    const int code = mfrHigh * 256 + mfrLow;
    const QString mfr = QString(QChar(64 + (code >> 10))) + QChar(64 + ((code >> 5) & 31)) +
                        QChar(64 + (code & 31));
    view.SetCell(4, 1, mfr);
    if (job_.Send_phase) devices.SetCell(kColMfr, row, mfr);
  }

  const QString id = Byte(reply, 10) + Byte(reply, 9) + Byte(reply, 8) + Byte(reply, 7);
  const int address = HexByte(Byte(reply, 5));
  if (address < 0) return;
  view.SetCell(0, 1, id);
  view.SetCell(1, 1, QString::number(address));

  const QString version = Byte(reply, 13);
  if (HexByte(version) >= 0) view.SetCell(3, 1, QString::number(HexByte(version)));

  if (velmora) {
    const QChar inputs = version.size() == 2 ? version[1] : QChar();
    QString model = ModelPrefix(version.isEmpty() ? QChar() : version[0]);
    model = model.isEmpty() ? QString("Unknown") : model + inputs;
    view.SetCell(5, 1, model);
    devices.SetCell(kColType, row, model);
    if (inputs >= '0' && inputs <= '9') {
      job_.Input_count = inputs.unicode() - '0';
    } else {
      job_.Input_count = 1;
      feedback_.AddLine(Memo::Current, "Incorrect number of inputs for Velmora counter, ID=" + id);
    }
    const QString status = Byte(reply, 16);
    devices.SetCell(kColPulseWidth, row, PulseWidth(status.isEmpty() ? QChar() : status[0]));
  } else {
    job_.Input_count = 1;
  }

  const QString medium = MediumWord(HexByte(Byte(reply, 14)));
  view.SetCell(2, 1, medium);
  if (!job_.Search_mode) devices.SetCell(kColMeasuring, row, medium);
  counters.SetCell(2, row, devices.Cell(kColMeasuring, row));

  if (HexByte(Byte(reply, 15)) < 0) return;

  if (job_.Search_mode) AppendFoundDevice();

  devices.SetRow(0, DeviceTable::DeviceHeaders());
  for (int col = 0; col < 3; ++col) counters.SetCell(col, 0, DeviceTable::CountersHeaders()[col]);

  WalkRecords(reply);
}

int Decoder::TargetRow() const {
  if (!job_.Search_mode) return job_.Read_row;
  // While a search runs, the row counter moves once per polled address and
  // names no particular device: what this reply writes belongs in the row it
  // is appended to, or nowhere when the table is full.
  const StringGrid& devices = tables_.Grid_devices;
  const int last = devices.RowCount() - 1;
  return HasRoom() ? last : -1;
}

bool Decoder::HasRoom() const {
  const StringGrid& devices = tables_.Grid_devices;
  const int last = devices.RowCount() - 1;
  return last >= 1 && last <= DeviceTable::kMaxRows && devices.Cell(kColAddress, last).isEmpty();
}

void Decoder::AppendFoundDevice() {
  StringGrid& view = tables_.Grid_measurement;
  StringGrid& devices = tables_.Grid_devices;
  StringGrid& counters = tables_.Grid_tarriff;
  const int last = devices.RowCount() - 1;
  // The device goes into the empty last row. Row 250 is the last one the
  // table can hold: the device that fills it gets no empty row after it, and
  // any later one finds no room.
  if (!HasRoom()) {
    feedback_.AddLine(Memo::Current,
                      QStringLiteral("Device table is full, device at address %1 not added")
                          .arg(view.Cell(1, 1)));
    return;
  }
  devices.SetCell(kColId, last, view.Cell(0, 1));
  devices.SetCell(kColAddress, last, view.Cell(1, 1));
  devices.SetCell(kColMeasuring, last, view.Cell(2, 1));
  devices.SetCell(kColMfr, last, view.Cell(4, 1));
  if (controls_.Check_type) devices.SetCell(kColType, last, view.Cell(5, 1));
  if (last < DeviceTable::kMaxRows) devices.SetRowCount(last + 2);

  const int counterLast = counters.RowCount() - 1;
  if (counterLast >= 1 && counterLast <= DeviceTable::kMaxRows) {
    for (int col = 0; col < 3; ++col) counters.SetCell(col, counterLast, view.Cell(col, 1));
    if (counterLast < DeviceTable::kMaxRows) counters.SetRowCount(counterLast + 2);
  }
}

void Decoder::WalkRecords(const QString& reply) {
  Value_shown = false;
  Stop_decoding = false;
  QString dif = ByteAt(reply, kFirstDif);
  int position = kFirstRecord;
  while (!dif.isEmpty()) {
    position += DecodeRecord(dif, position, reply);
    if (Stop_decoding) return;
    dif = ByteAt(reply, position);
    // The next DIF is the checksum when the stop byte follows it.
    const QString after = ByteAt(reply, position + 2);
    if (after.isEmpty() || after == "16") return;
    position += 2;
  }
}

int Decoder::DecodeRecord(const QString& dif, int position, const QString& reply) {
  const QChar low = dif.size() == 2 ? dif[1].toUpper() : QChar('0');
  const int dataBytes = DataBytes(low);
  int length = 2 + 2 * dataBytes;

  const bool hasDife = Extended(dif);
  QString dife;
  int vifAt = position;
  if (hasDife) {
    dife = ByteAt(reply, position);
    vifAt += 2;
    length += 2;
  }
  const QString vif = ByteAt(reply, vifAt);
  const bool hasVife = Extended(vif);
  QString vife;
  if (hasVife) {
    vife = ByteAt(reply, vifAt + 2);
    length += 2;
  }
  const int data = vifAt + 2 + (hasVife ? 2 : 0);
  const bool velmora = controls_.Check_type;

  const bool stop = vif == "79" || vif == "7C" || vif == "FC" || vif == "FF" ||
                    (vif == "7F" && !velmora) || (low == 'F' && !velmora) ||
                    (hasDife && Extended(dife)) || (hasVife && Extended(vife)) || vif == "6D" ||
                    vif == "6C";
  // A record that would run past the checksum byte shows nothing and ends
  // the walk: what follows it cannot be trusted to be records.
  const int checksumAt = int(reply.size()) - 4;
  if (stop || data + 2 * dataBytes > checksumAt) {
    Stop_decoding = true;
    return length;
  }

  QString valueText, unit, pulses;
  if (!hasDife && !hasVife) {
    if (dif == "0F" && vif == "7F") {
      ShowBattery(reply, data);
      Stop_decoding = true;
    } else if (dif.startsWith('4')) {
      // A value of another storage number: not the current one.
    } else if (job_.Store_values && !Value_shown &&
               ReadValue(reply, low, data, vif, &valueText, &unit, &pulses)) {
      ShowTotal(valueText, unit, pulses);
      Value_shown = true;
      if (!velmora) Stop_decoding = true;
    }
    return length;
  }

  // Tariff duration in hours, and tariff start: the hour byte of a date and
  // time, printed whole.
  const bool duration = dif == "81" && vif == "FD";
  const bool start = dif == "84" && vif == "ED";
  if (duration || start) {
    static const QStringList kTariffs = {"00", "10", "20", "30"};
    const int hours = HexByte(ByteAt(reply, duration ? data : data + 2));
    if (hours < 0) {
      feedback_.AddLine(Memo::Meter, "Err");
      return length;
    }
    const auto tariff = kTariffs.indexOf(dife);
    if (tariff >= 0) {
      tables_.Grid_tarriff.SetCell(kCntT1Start + 2 * int(tariff) + (duration ? 1 : 0), row_,
                                   QString::number(hours) + (duration ? " h" : ":00"));
    }
    return length;
  }

  if (hasDife && !hasVife && job_.Store_values &&
      ReadValue(reply, low, data, vif, &valueText, &unit, &pulses)) {
    if (TariffIndex(dife) >= 0) {
      ShowTariff(dife, valueText, unit);
    } else {
      ShowTotal(valueText, unit, pulses);
      if (!velmora) Stop_decoding = true;
    }
  }
  return length;
}

bool Decoder::ReadValue(const QString& reply, QChar coding, int data, const QString& vif,
                        QString* valueText, QString* unit, QString* pulses) const {
  // Bytes of the value, most significant first, and the zeros that pad a
  // binary value to eight digits.
  int bytes = 0;
  QString text;
  bool bcd = false;
  switch (coding.unicode()) {
    case '1':
      bytes = 1, text = "000000";
      break;
    case '2':
      bytes = 2, text = "0000";
      break;
    case '3':
      bytes = 3, text = "00";
      break;
    case '4':
      bytes = 4;
      break;
    case '9':
      bytes = 1, bcd = true;
      break;
    case 'A':
      bytes = 2, bcd = true;
      break;
    case 'B':
      bytes = 3, bcd = true;
      break;
    case 'C':
      bytes = 4, bcd = true;
      break;
    // Twelve digits: the sixth, most significant byte is not read.
    case 'E':
      bytes = 5, bcd = true;
      break;
    default:
      return false;  // no data, real, 48/64-bit, variable, special
  }
  for (int k = bytes - 1; k >= 0; --k) text += ByteAt(reply, data + 2 * k);
  if (text.size() != (bcd ? 2 * bytes : 8) || !IsHex(text)) return false;

  qint64 raw = 0;
  if (bcd) {
    // A BCD field with a digit above 9 (a sign nibble, a fault) is no
    // number; ten digits may exceed 32 bits and are read whole.
    bool ok = false;
    raw = text.toLongLong(&ok, 10);
    if (!ok) return false;
    *pulses = text;
  } else {
    raw = *HexToInt(text);
    *pulses = QString::number(raw);
  }
  double multiplier = 0.0;
  *unit = VifUnit(vif, multiplier);
  *valueText =
      FormatValue(double(raw) * multiplier, controls_.UD_digits, formats_.DecimalSeparator());
  return true;
}

void Decoder::ShowTotal(const QString& valueText, const QString& unit, const QString& pulses) {
  const int row = row_;
  const QDateTime now = clock_.Now();
  const QString time = formats_.LongTime(now.time());
  const QString date = formats_.ShortDate(now.date());
  StringGrid& devices = tables_.Grid_devices;
  devices.SetCell(kColValue, row, valueText);
  devices.SetCell(kColUnit, row, unit);
  devices.SetCell(kColTime, row, time);
  devices.SetCell(kColDate, row, date);
  devices.SetCell(kColPulses, row, pulses);
  StringGrid& counters = tables_.Grid_tarriff;
  counters.SetCell(kCntTotal, row, valueText + " " + unit);
  counters.SetCell(kCntTime, row, time);
  counters.SetCell(kCntDate, row, date);
}

void Decoder::ShowTariff(const QString& dife, const QString& valueText, const QString& unit) {
  tables_.Grid_tarriff.SetCell(kCntTariff1 + TariffIndex(dife), row_, valueText + " " + unit);
}

void Decoder::ShowBattery(const QString& reply, int data) {
  // b0 is not used; b1 counts drops under 2.8 V; b2 and b3 are the main and
  // backup voltages times 51.
  const int drops = HexByte(ByteAt(reply, data + 2));
  if (drops >= 0) {
    feedback_.AddLine(Memo::Current, "Drops under 2.8V = " + QString::number(drops));
  } else {
    feedback_.AddLine(Memo::Meter, "Drops under 2.8V = Error reading");
  }
  const QChar separator = formats_.DecimalSeparator();
  const int main = HexByte(ByteAt(reply, data + 4));
  const int backup = HexByte(ByteAt(reply, data + 6));
  QString text = main >= 0 ? Volts(main, separator) + "V/" : QString("Error Main");
  text += backup >= 0 ? Volts(backup, separator) + "V" : QString("Error backup");
  tables_.Grid_devices.SetCell(kColBattery, row_, text);
}

}  // namespace tarvio
