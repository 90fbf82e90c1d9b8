#include "decode/Decoder.h"

#include "core/Text.h"
#include "decode/Dictionaries.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tarvio {
namespace {

// Character index of the first DIF (byte 19) and of the record after it.
constexpr int kFirstDif = 38;
constexpr int kFirstRecord = 40;

bool IsHex(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (HexDigitValue(c) < 0) return false;
  }
  return true;
}

// The two characters of byte k of the reply; empty when the text ends
// before it.
QString Byte(const QString& reply, int k) {
  return 2 * k + 2 <= reply.size() ? reply.mid(2 * k, 2) : QString();
}

// The value of the byte whose two characters start at character `at`: -1
// when the text ends before it or they are not hexadecimal digits.
int ByteAt(QStringView text, qsizetype at) {
  if (at < 0 || at + 2 > text.size()) return -1;
  const int high = HexDigitValue(text[at]);
  const int low = HexDigitValue(text[at + 1]);
  return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

int HexByte(QStringView byte) {
  return byte.size() == 2 ? ByteAt(byte, 0) : -1;
}

// A DIF, DIFE or VIF whose first digit is 8..F: an extension byte follows it.
bool Extended(int code) {
  return code >= 0x80;
}

// Data bytes counted for a DIF's low digit. A variable-length record counts
// four without reading its length byte, a special function eight.
int DataBytes(int dif) {
  static constexpr int kBytes[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, 4, 6, 8};
  return dif < 0 ? 0 : kBytes[dif & 0x0F];
}

// DIFE 00..30 name tariffs 1..4; with the subunit bit, 40..70 too.
int TariffIndex(int dife) {
  return (dife >= 0 && (dife & 0x8F) == 0) ? (dife >> 4) & 3 : -1;
}

// DIFE 00..30 of the start and duration records: tariffs 1..4.
int PlanIndex(int dife) {
  return (dife >= 0 && (dife & 0xCF) == 0) ? dife >> 4 : -1;
}

QString MediumWord(int medium) {
  switch (medium) {
    case 0x02:
      return QStringLiteral("Electricity");
    case 0x06:
    case 0x07:
      return QStringLiteral("Hot Water");
    case 0x16:
      return QStringLiteral("Cold Water");
    case 0x08:
    case 0x04:
      return QStringLiteral("Heat");
    case 0x03:
      return QStringLiteral("Gas");
    case 0x00:
      return QStringLiteral("Other");
    case 0x0B:
      return QStringLiteral("Cold");
    default:
      return QStringLiteral("Unknown");
  }
}

QString PulseWidth(QChar digit) {
  switch (digit.unicode()) {
    case '2':
      return QStringLiteral("5ms");
    case '4':
      return QStringLiteral("10ms");
    case '6':
      return QStringLiteral("20ms");
    case '8':
      return QStringLiteral("50ms");
    case 'A':
      return QStringLiteral("100ms");
    case '0':
      return QStringLiteral("Not supported");
    case 'E':
      return QStringLiteral("default 50ms");
    default:
      return QStringLiteral("Unknown");
  }
}

QString ModelPrefix(QChar family) {
  switch (family.unicode()) {
    case '1':
      return QStringLiteral("QTRA-");
    case '2':
      return QStringLiteral("QTRB-");
    case '3':
      return QStringLiteral("QTRC-");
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
  for (QChar c : text) value = value * 16 + quint32(HexDigitValue(c));
  return static_cast<qint32>(value);
}

QString Decoder::FormatValue(double value, int decimals, QChar separator) {
  // The value is first rounded to 10 significant digits, which keeps the
  // binary noise of the multiplication (0.001 is not exact) out of the
  // printed digits; those digits are then rounded to the decimals, half away
  // from zero, in exact integer arithmetic.
  char buffer[64];
  const auto sci =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 9);
  if (sci.ec != std::errc() || !std::isfinite(value)) return QString::number(value);
  const std::string_view text(buffer, size_t(sci.ptr - buffer));  // "-1.234567890e+03"
  const bool negative = text.front() == '-';
  const std::string_view mantissa = text.substr(negative ? 1 : 0, 11);
  // The buffer is not terminated: the exponent is read within the text.
  const size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  if (exponent >= 10) {
    // More than 10 integer digits: exponent notation, "1.234567890E+10".
    QString out = QString::fromLatin1(text.data(), qsizetype(text.size())).toUpper();
    return out.replace('.', separator);
  }
  qint64 digits = 0;  // the 10 significant digits as one number
  for (char c : mantissa) {
    if (c != '.') digits = digits * 10 + (c - '0');
  }
  decimals = std::clamp(decimals, 0, 8);  // keeps the scaled digits within 64 bits
  // value = digits * 10^(exponent - 9); wanted = value * 10^decimals.
  const int shift = exponent - 9 + decimals;
  qint64 scaled = 0;
  if (shift >= 0) {
    scaled = digits;
    for (int i = 0; i < shift; ++i) scaled *= 10;
  } else if (shift > -19) {
    qint64 divisor = 1;
    for (int i = 0; i < -shift; ++i) divisor *= 10;
    scaled = digits / divisor + ((digits % divisor) * 2 >= divisor ? 1 : 0);
  }
  // Printed backwards into the buffer: decimals, separator, integer digits.
  char out[48];
  char* p = out + sizeof out;
  for (int i = 0; i < decimals; ++i) {
    *--p = char('0' + scaled % 10);
    scaled /= 10;
  }
  if (decimals > 0) *--p = '.';
  do {
    *--p = char('0' + scaled % 10);
    scaled /= 10;
  } while (scaled > 0);
  if (negative && std::any_of(p, out + sizeof out, [](char c) { return c > '0'; })) *--p = '-';
  QString printed = QString::fromLatin1(p, out + sizeof out - p);
  if (decimals > 0) printed.replace('.', separator);
  return printed;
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
  // No row: every write into the tables below is ignored.
  if (job_.View_only) return -1;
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
  if (reply.size() < kFirstRecord) return;
  QStringView dif = QStringView(reply).mid(kFirstDif, 2);
  int position = kFirstRecord;
  for (;;) {
    position += DecodeRecord(dif, position, reply);
    if (Stop_decoding) return;
    // The next DIF is the checksum when the stop byte follows it; nothing
    // beyond the text is read.
    if (position + 4 > reply.size() || ByteAt(reply, position + 2) == 0x16) return;
    dif = QStringView(reply).mid(position, 2);
    position += 2;
  }
}

int Decoder::DecodeRecord(QStringView difText, int position, const QString& reply) {
  const int dif = HexByte(difText);
  const int dataBytes = DataBytes(dif);
  int length = 2 + 2 * dataBytes;

  const bool hasDife = Extended(dif);
  int dife = -1;
  int vifAt = position;
  if (hasDife) {
    dife = ByteAt(reply, position);
    vifAt += 2;
    length += 2;
  }
  const int vif = ByteAt(reply, vifAt);
  const bool hasVife = Extended(vif);
  int vife = -1;
  if (hasVife) {
    vife = ByteAt(reply, vifAt + 2);
    length += 2;
  }
  const int data = vifAt + 2 + (hasVife ? 2 : 0);
  const bool velmora = controls_.Check_type;

  const bool stop = vif == 0x79 || vif == 0x7C || vif == 0xFC || vif == 0xFF ||
                    (vif == 0x7F && !velmora) || ((dif & 0x0F) == 0x0F && !velmora) ||
                    (hasDife && Extended(dife)) || (hasVife && Extended(vife)) || vif == 0x6D ||
                    vif == 0x6C;
  // A record that would run past the checksum byte shows nothing and ends
  // the walk: what follows it cannot be trusted to be records.
  const int checksumAt = int(reply.size()) - 4;
  if (stop || dif < 0 || data + 2 * dataBytes > checksumAt) {
    Stop_decoding = true;
    return length;
  }

  Value value;
  if (!hasDife && !hasVife) {
    if (dif == 0x0F && vif == 0x7F) {
      ShowBattery(reply, data);
      Stop_decoding = true;
    } else if ((dif >> 4) == 4) {
      // A value of another storage number: not the current one.
    } else if (job_.Store_values && !Value_shown && ReadValue(reply, dif, data, vif, &value)) {
      ShowTotal(value);
      Value_shown = true;
      if (!velmora) Stop_decoding = true;
    }
    return length;
  }

  // Tariff duration in hours, and tariff start: the hour byte of a date and
  // time, printed whole.
  const bool duration = dif == 0x81 && vif == 0xFD;
  const bool start = dif == 0x84 && vif == 0xED;
  if (duration || start) {
    const int hours = ByteAt(reply, duration ? data : data + 2);
    if (hours < 0) {
      feedback_.AddLine(Memo::Meter, "Err");
      return length;
    }
    const int tariff = PlanIndex(dife);
    if (tariff >= 0) {
      tables_.Grid_tarriff.SetCell(kCntT1Start + 2 * tariff + (duration ? 1 : 0), row_,
                                   QString::number(hours) + (duration ? " h" : ":00"));
    }
    return length;
  }

  if (hasDife && !hasVife && job_.Store_values && ReadValue(reply, dif, data, vif, &value)) {
    const int tariff = TariffIndex(dife);
    if (tariff >= 0) {
      tables_.Grid_tarriff.SetCell(kCntTariff1 + tariff, row_, value.text + " " + value.unit);
    } else {
      ShowTotal(value);
      if (!velmora) Stop_decoding = true;
    }
  }
  return length;
}

bool Decoder::ReadValue(const QString& reply, int dif, int data, int vif, Value* value) const {
  // Bytes of the value, least significant first. Twelve BCD digits are read
  // as ten: the sixth, most significant byte is not read.
  int bytes = 0;
  bool bcd = false;
  switch (dif & 0x0F) {
    case 0x1:
      bytes = 1;
      break;
    case 0x2:
      bytes = 2;
      break;
    case 0x3:
      bytes = 3;
      break;
    case 0x4:
      bytes = 4;
      break;
    case 0x9:
      bytes = 1, bcd = true;
      break;
    case 0xA:
      bytes = 2, bcd = true;
      break;
    case 0xB:
      bytes = 3, bcd = true;
      break;
    case 0xC:
      bytes = 4, bcd = true;
      break;
    case 0xE:
      bytes = 5, bcd = true;
      break;
    default:
      return false;  // no data, real, 48/64-bit, variable, special
  }
  quint32 binary = 0;
  for (int k = bytes - 1; k >= 0; --k) {
    const int b = ByteAt(reply, data + 2 * k);
    if (b < 0) return false;
    binary = binary << 8 | quint32(b);
  }

  qint64 raw = 0;
  if (bcd) {
    // A BCD field with a digit above 9 (a sign nibble, a fault) is no
    // number; ten digits may exceed 32 bits and are read whole.
    value->pulses.clear();
    for (int k = bytes - 1; k >= 0; --k) {
      const QStringView digits = QStringView(reply).mid(data + 2 * k, 2);
      for (QChar c : digits) {
        if (c < '0' || c > '9') return false;
        raw = raw * 10 + (c.unicode() - '0');
      }
      value->pulses += digits;
    }
  } else {
    // Binary values up to 24 bits are positive; 32 bits are signed.
    raw = bytes == 4 ? qint64(qint32(binary)) : qint64(binary);
    value->pulses = QString::number(raw);
  }
  double multiplier = 0.0;
  value->unit = VifUnit(vif, multiplier);
  value->text =
      FormatValue(double(raw) * multiplier, controls_.UD_digits, formats_.DecimalSeparator());
  return true;
}

void Decoder::ShowTotal(const Value& value) {
  // Reading the wall clock and formatting it costs more than decoding a
  // reply, and a reading shows the same second many times over: the texts
  // are kept while the monotonic clock says the second has not changed.
  const qint64 mono = clock_.MonoNs();
  const qint64 sinceShown = mono - shownMonoNs_;
  if (sinceShown < 0 || sinceShown >= shownSecondLeftNs_) {
    const QDateTime now = clock_.Now();
    shownMonoNs_ = mono;
    shownSecondLeftNs_ = qint64(1000 - now.time().msec()) * 1000000;
    shownTime_ = formats_.LongTime(now.time());
    shownDate_ = formats_.ShortDate(now.date());
  }
  StringGrid& devices = tables_.Grid_devices;
  devices.SetCell(kColValue, row_, value.text);
  devices.SetCell(kColUnit, row_, value.unit);
  devices.SetCell(kColTime, row_, shownTime_);
  devices.SetCell(kColDate, row_, shownDate_);
  devices.SetCell(kColPulses, row_, value.pulses);
  StringGrid& counters = tables_.Grid_tarriff;
  counters.SetCell(kCntTotal, row_, value.text + " " + value.unit);
  counters.SetCell(kCntTime, row_, shownTime_);
  counters.SetCell(kCntDate, row_, shownDate_);
}

void Decoder::ShowBattery(const QString& reply, int data) {
  // b0 is not used; b1 counts drops under 2.8 V; b2 and b3 are the main and
  // backup voltages times 51.
  const int drops = ByteAt(reply, data + 2);
  if (drops >= 0) {
    feedback_.AddLine(Memo::Current, "Drops under 2.8V = " + QString::number(drops));
  } else {
    feedback_.AddLine(Memo::Meter, "Drops under 2.8V = Error reading");
  }
  const QChar separator = formats_.DecimalSeparator();
  const int main = ByteAt(reply, data + 4);
  const int backup = ByteAt(reply, data + 6);
  QString text = main >= 0 ? Volts(main, separator) + "V/" : QString("Error Main");
  text += backup >= 0 ? Volts(backup, separator) + "V" : QString("Error backup");
  tables_.Grid_devices.SetCell(kColBattery, row_, text);
}

}  // namespace tarvio
