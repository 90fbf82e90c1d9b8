#include "sim/Device.h"

#include <bit>

namespace tarvio::sim {
namespace {

// Control fields the devices understand. The FCB (20h) may take either value;
// only a device with more than one telegram follows it (Telegrams.cpp).
constexpr quint8 kSndNke = 0x40;
bool IsSndUd(quint8 c) {
  return c == 0x53 || c == 0x73;
}
bool IsReqUd2(quint8 c) {
  return c == 0x5B || c == 0x7B;
}
bool IsReqUd1(quint8 c) {
  return c == 0x5A || c == 0x7A;
}

constexpr quint8 kRspUd = 0x08;
constexpr quint8 kCiResponse = 0x72;  // variable data, long header
constexpr quint8 kCiApplicationReset = 0x50;
constexpr quint8 kCiDataSend = 0x51;
constexpr quint8 kCiSelection = 0x52;

QByteArray Ack() {
  return QByteArray(1, char(kAck));
}

QByteArray Binary(quint64 value, int bytes) {
  QByteArray out;
  for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
  return out;
}

std::optional<QByteArray> Bcd(qint64 value, int digits) {
  if (value < 0) return std::nullopt;
  QByteArray out;
  for (int i = 0; i < digits / 2; ++i) {
    const int low = int(value % 10);
    value /= 10;
    const int high = int(value % 10);
    value /= 10;
    out.append(char((high << 4) | low));
  }
  if (value != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<quint16> PackManufacturer(const QString& letters) {
  if (letters.size() != 3) return std::nullopt;
  quint16 code = 0;
  for (QChar c : letters) {
    if (c < QChar('A') || c > QChar('Z')) return std::nullopt;
    code = quint16((code << 5) | (c.unicode() - 64));
  }
  return code;
}

QString UnpackManufacturer(quint16 code) {
  QString letters;
  for (int shift : {10, 5, 0}) letters += QChar(64 + ((code >> shift) & 31));
  return letters;
}

QByteArray IdBytes(quint32 id) {
  return *Bcd(id % 100000000, 8);
}

std::optional<QByteArray> EncodeValue(quint8 dif, qint64 value) {
  auto binary = [&](int bytes) -> std::optional<QByteArray> {
    const int bits = 8 * bytes;
    if (bits < 64) {
      const qint64 lowest = -(qint64(1) << (bits - 1));
      const qint64 highest = (qint64(1) << bits) - 1;  // unsigned use of the field is common
      if (value < lowest || value > highest) return std::nullopt;
    }
    return Binary(quint64(value), bytes);
  };
  switch (dif & 0x0F) {
    case 0x0:
      return QByteArray();
    case 0x1:
      return binary(1);
    case 0x2:
      return binary(2);
    case 0x3:
      return binary(3);
    case 0x4:
      return binary(4);
    case 0x5:
      return Binary(std::bit_cast<quint32>(float(value)), 4);
    case 0x6:
      return binary(6);
    case 0x7:
      return binary(8);
    case 0x9:
      return Bcd(value, 2);
    case 0xA:
      return Bcd(value, 4);
    case 0xB:
      return Bcd(value, 6);
    case 0xC:
      return Bcd(value, 8);
    case 0xE:
      return Bcd(value, 12);
    default:
      return std::nullopt;  // 8 selection, D variable length, F special
  }
}

Record ValueRecord(const QByteArray& head, qint64 value) {
  Q_ASSERT(!head.isEmpty());
  const auto data = EncodeValue(quint8(head[0]), value);
  Q_ASSERT(data);
  return Record{head, data.value_or(QByteArray())};
}

Record EnergyKwhRecord(qint64 kwh) {
  return ValueRecord(QByteArray::fromHex("0406"), kwh);
}
Record VolumeLitresRecord(qint64 l) {
  return ValueRecord(QByteArray::fromHex("0413"), l);
}
Record TotalRecord(quint8 vif, qint64 value) {
  return ValueRecord(QByteArray(1, char(0x04)) + char(vif), value);
}

std::vector<Record> CounterRecords(const CounterRegisters& counter) {
  constexpr quint8 kTariffValue = 0x84;     // 32-bit binary, a DIFE follows
  constexpr quint8 kTariffDuration = 0x81;  // 8-bit binary, a DIFE follows
  constexpr quint8 kDateTimeExtended = 0xED;
  constexpr quint8 kStartOfTariff = 0x30;
  constexpr quint8 kExtensionTable = 0xFD;
  constexpr quint8 kDurationOfTariffHours = 0x32;
  auto head = [](std::initializer_list<quint8> bytes) {
    QByteArray out;
    for (quint8 b : bytes) out.append(char(b));
    return out;
  };
  // Tariff k (0..3) in bits 4 and 5 of the DIFE, storage 0, no subunit.
  auto dife = [](int k) { return quint8(k << 4); };

  std::vector<Record> out{TotalRecord(counter.totalVif, counter.total)};
  for (int k = 0; k < 4; ++k) {
    out.push_back(
        ValueRecord(head({kTariffValue, dife(k), counter.totalVif}), counter.tariffs[size_t(k)]));
  }
  for (int k = 0; k < 4; ++k) {
    // Date and time of type F with only the hour set: minute, hour, day and
    // year, month and year.
    out.push_back(Record{head({kTariffValue, dife(k), kDateTimeExtended, kStartOfTariff}),
                         head({0, counter.tariffStartHours[size_t(k)], 0, 0})});
  }
  for (int k = 0; k < 4; ++k) {
    out.push_back(Record{head({kTariffDuration, dife(k), kExtensionTable, kDurationOfTariffHours}),
                         head({counter.tariffDurationHours[size_t(k)]})});
  }
  return out;
}

Record BatteryRecord(const CounterRegisters& counter) {
  // DIF 0F: manufacturer-specific data follow; VIF 7F: manufacturer specific.
  QByteArray data(8, '\0');
  data[1] = char(counter.batteryDrops);
  data[2] = char(counter.mainBattery);
  data[3] = char(counter.backupBattery);
  return Record{QByteArray::fromHex("0F7F"), data};
}

std::vector<QByteArray> Device::RecordList() const {
  if (rawRecords) return {*rawRecords};
  std::vector<QByteArray> out;
  const bool ours = kind == DeviceKind::Counter;
  if (ours) {
    for (const Record& record : CounterRecords(counter)) out.push_back(record.Bytes());
  }
  for (const Record& record : records) out.push_back(record.Bytes());
  if (ours) out.push_back(BatteryRecord(counter).Bytes());
  // A clock that was set goes last: a reader that stops at a date and time
  // still gets the battery.
  if (ours && !setup.clock.isEmpty()) out.push_back(QByteArray::fromHex("046D") + setup.clock);
  return out;
}

QByteArray Device::RecordBytes() const {
  QByteArray out;
  for (const QByteArray& record : RecordList()) out.append(record);
  return out;
}

QByteArray Device::RspUd(int input) const {
  if (input > 0) return InputView(input).RspUd();
  return RspUdWith(TelegramRecords().front());
}

QByteArray Device::RspUdWith(const QByteArray& records) const {
  QByteArray data = IdBytes(id);
  data.append(char(manufacturer & 0xFF)).append(char(manufacturer >> 8));
  data.append(char(version)).append(char(medium)).append(char(access)).append(char(status));
  data.append(2, '\0');  // signature: no encryption
  data.append(records);
  // A long frame carries at most 252 bytes after CI; a device never sends
  // more, whatever its records say.
  return LongFrame(kRspUd, address, kCiResponse, data.left(252));
}

QByteArray Device::SendRspUd(int input) {
  QByteArray reply = RspUd(input);
  ++access;
  return reply;
}

QByteArray Device::Hear(const Frame& frame) {
  if (frame.kind == Frame::Kind::Ack) return {};
  // Frames without the PRM bit come from slaves, not from the master.
  if (!(frame.c & 0x40)) return {};

  // Selection is addressed to FD but concerns every device: the ones that
  // match become selected, all others let go of their selection.
  if (frame.kind == Frame::Kind::Long && frame.a == kAddressSelected && IsSndUd(frame.c) &&
      frame.ci == kCiSelection) {
    return Select(frame.data);
  }

  switch (frame.a) {
    case kAddressAllNoAnswer:
      // Every device carries out a broadcast command but keeps silent. A
      // request with no answer allowed means nothing and is ignored.
      if (frame.kind == Frame::Kind::Short && (IsReqUd2(frame.c) || IsReqUd1(frame.c))) return {};
      Act(frame, false);
      return {};
    case kAddressAllAnswer:
      // Every device answers as if addressed by its own address; with more
      // than one device on the line their answers collide, which is what the
      // address is for (testing a point-to-point line).
      return Act(frame, true);
    case kAddressSelected:
      return selected ? Act(frame, true) : QByteArray();
    default: {
      // Address 0 marks a device (or a counter's input) that has not been
      // given a primary address yet; it is reached through selection by its
      // ID only.
      const int input = InputAt(frame.a);
      if (input < 0) return {};
      return Act(frame, true, input);
    }
  }
}

QByteArray Device::Act(const Frame& frame, bool answer, int input) {
  if (frame.kind == Frame::Kind::Short) {
    if (frame.c == kSndNke) {
      // A link reset also ends the selection, whether it came through FD or
      // the primary address.
      selected = false;
      ResetTelegrams();
      return Ack();
    }
    if (IsReqUd2(frame.c)) {
      return input > 0 ? SendRspUd(input) : AnswerReqUd2(frame.c & 0x20);
    }
    // No alarm data (class 1) is ever pending; EN 13757-2 lets a device
    // answer REQ_UD1 with a single acknowledgement then.
    if (IsReqUd1(frame.c)) return Ack();
    return {};  // an unknown request: a real device stays silent
  }

  // Long and control frames: only SND_UD is answered. Every well-formed
  // SND_UD is acknowledged, including commands the device does not know (as
  // many meters do), so that the master's own logic decides what to make of
  // an E5.
  if (!IsSndUd(frame.c)) return {};
  if (kind == DeviceKind::Counter) {
    if (std::optional<QByteArray> reply = Program(frame, answer)) return *reply;
  }
  switch (frame.ci) {
    case kCiApplicationReset:
      return Ack();
    case kCiDataSend:
      // DIF 01, VIF 7A (bus address), one byte: the new primary address.
      if (frame.data.size() == 3 && quint8(frame.data[0]) == 0x01 &&
          quint8(frame.data[1]) == 0x7A) {
        const quint8 newAddress = quint8(frame.data[2]);
        // 251..255 are not primary addresses; the device keeps its own.
        if (newAddress <= kMaxPrimaryAddress) TakeAddress(newAddress);
        // Our counters confirm a new address with their full data, so the
        // master sees at once which device took it; meters acknowledge.
        if (kind == DeviceKind::Counter) return answer ? SendRspUd() : QByteArray();
        return Ack();
      }
      return Ack();
    default:
      return Ack();
  }
}

QByteArray Device::Select(const QByteArray& data) {
  // ID (4 BCD bytes), manufacturer (2), version, medium. Enhanced selection
  // with more fields is not supported: such a frame changes nothing.
  if (data.size() != 8) return {};
  const QByteArray ownId = IdBytes(id);
  bool match = true;
  for (int i = 0; i < 4 && match; ++i) {
    const quint8 want = quint8(data[i]);
    const quint8 have = quint8(ownId[i]);
    for (int shift : {0, 4}) {
      const int wantDigit = (want >> shift) & 0x0F;
      if (wantDigit != 0x0F && wantDigit != ((have >> shift) & 0x0F)) match = false;
    }
  }
  const quint16 wantManufacturer = quint16(quint8(data[4]) | (quint8(data[5]) << 8));
  if (wantManufacturer != 0xFFFF && wantManufacturer != manufacturer) match = false;
  if (quint8(data[6]) != 0xFF && quint8(data[6]) != version) match = false;
  if (quint8(data[7]) != 0xFF && quint8(data[7]) != medium) match = false;

  selected = match;
  return match ? Ack() : QByteArray();
}

}  // namespace tarvio::sim
