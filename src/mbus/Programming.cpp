/*
 * Builds the telegrams that write settings into the pulse counters and sends them through the
 * link. The free builder functions assemble each SND_UD payload from fixed bytes, BCD and type F
 * fields and pass it to LongFrame. The Programming senders each wrap one builder: they arm the
 * link's reply expectation, send the telegram, then log it. Input is checked while the telegram is
 * built, so a conversion error is thrown before anything is armed or sent, while a log failure is
 * thrown only after the telegram is out.
 */
#include "mbus/Programming.h"

#include "core/Errors.h"
#include "mbus/Telegrams.h"
#include "serial/PortControl.h"

namespace tarvio {
namespace {

constexpr quint8 kCiDataSend = 0x51;

// Appends each value as one byte, in the order given; every fixed byte sequence below goes through
// here.
QByteArray Bytes(std::initializer_list<quint8> bytes) {
  QByteArray out;
  for (quint8 b : bytes) out.append(char(b));
  return out;
}

// 0F FD 0B 04 and four bytes: the counter's line and input settings, of which
// the third is the parity and the fourth the pulse width.
QByteArray LineSettingsData(quint8 parityCode, quint8 pulseCode) {
  // The two leading setting bytes stay 0. ParityTelegram passes 0 as the pulse code and
  // PulseWidthTelegram passes 0 as the parity code, so each telegram changes one setting only.
  return Bytes({0x0F, 0xFD, 0x0B, 0x04, 0x00, 0x00, parityCode, pulseCode});
}

// A tariff edit's text: one or two digits, which go on the wire as one byte.
quint8 TariffNumber(const QString& text) {
  // At most two characters, all digits, so toUInt yields 0 to 99 and always fits the byte; an
  // empty or three-character text throws.
  if (text.isEmpty() || text.size() > 2) throw ConversionError(text);
  for (QChar c : text) {
    if (c < '0' || c > '9') throw ConversionError(text);
  }
  return quint8(text.toUInt());
}

QString Decimal(quint8 address) {
  return QString::number(address);
}

}  // namespace

QByteArray TypeFDateTime(const QDateTime& at) {
  const QDate date = at.date();
  const QTime time = at.time();
  int year = date.year();
  // Years 2000 to 2099 and 1901 to 1999 both map onto 0 to 99; any other year keeps its low seven
  // bits, so 1900 (76Ch) goes as 6Ch.
  if (year >= 2000 && year <= 2099) {
    year -= 2000;
  } else if (year >= 1901 && year <= 1999) {
    year -= 1900;
  } else {
    year &= 0x7F;
  }
  // Seconds are dropped. A year offset of 24 puts 0 above the day and 3 above the month, so month
  // 3 goes as 33h.
  return Bytes({quint8(time.minute()), quint8(time.hour()),
                quint8(date.day() | ((year & 0x07) << 5)),
                quint8(date.month() | ((year >> 3) << 4))});
}

QByteArray BuildTariffData(const std::array<QString, 4>& startTimes,
                           const std::array<QString, 4>& durations) {
  QByteArray data;
  for (size_t k = 0; k < 4; ++k) {
    // A tariff with either edit empty yields no block, and the next filled tariff still carries
    // its own number in K, not a shifted one.
    if (startTimes[k].isEmpty() || durations[k].isEmpty()) continue;
    // A text that fails the digit check throws here, and then no plan is returned at all.
    const quint8 start = TariffNumber(startTimes[k]);
    const quint8 duration = TariffNumber(durations[k]);
    // The tariff number in bits 4 and 5 of the DIFE.
    const auto dife = quint8(k << 4);
    data += Bytes({0x84, dife, 0xED, 0x30, 0x00, start, 0x00, 0x00});
    data += Bytes({0x81, dife, 0xFD, 0x32, duration});
  }
  return data;
}

QByteArray BaudChangeTelegram(quint8 address, quint8 baudCode) {
  // No data follows, so LongFrame yields the control frame, with the baud code in the CI field.
  return LongFrame(frame::kSndUd, address, baudCode);
}

QByteArray IdentificationTelegram(quint8 address, quint8 mediumCode, const QString& id) {
  // Twelve data bytes: 07 79, the four BCD bytes of the ID, the packed manufacturer low byte
  // first, 01 and the medium, so L is 15.
  QByteArray data = Bytes({0x07, 0x79}) + IdToBcd(id);
  data +=
      Bytes({quint8(kMakerManufacturer & 0xFF), quint8(kMakerManufacturer >> 8), 0x01, mediumCode});
  return LongFrame(frame::kSndUd, address, kCiDataSend, data);
}

QByteArray TypeAndValueTelegram(quint8 address, quint8 mediumCode, quint8 unitVif) {
  return LongFrame(frame::kSndUd, address, kCiDataSend,
                   Bytes({0x0F, unitVif, 0x03, mediumCode, 0x01, 0x01}));
}

QByteArray ParityTelegram(quint8 address, quint8 parityCode) {
  return LongFrame(frame::kSndUd, address, kCiDataSend, LineSettingsData(parityCode, 0));
}

QByteArray PulseWidthTelegram(quint8 address, quint8 pulseCode) {
  return LongFrame(frame::kSndUd, address, kCiDataSend, LineSettingsData(0, pulseCode));
}

QByteArray DateTimeTelegram(quint8 address, const QDateTime& at) {
  return LongFrame(frame::kSndUd, address, kCiDataSend, Bytes({0x04, 0x6D}) + TypeFDateTime(at));
}

QByteArray UnlockTelegram(quint8 address) {
  return LongFrame(frame::kSndUd, address, kCiDataSend,
                   Bytes({0x0F, 0xFF, 0x00, 0x04, 0xB3, 0x14, 0x21, 0x35}));
}

QByteArray TariffsTelegram(quint8 address, const QByteArray& tariffData) {
  return LongFrame(frame::kSndUd, address, kCiDataSend, tariffData);
}

Programming::Programming(MbusLink& link, const PortControl& port, Clock& clock, Feedback& feedback)
    : link_(link), port_(port), clock_(clock), feedback_(feedback) {}

bool Programming::PortOpen() {
  // A closed port shows the message box and returns false before anything is built, armed or sent.
  if (port_.Port_open) return true;
  feedback_.ShowMessage("You are not connected to any serial port");
  return false;
}

void Programming::Send(const QByteArray& telegram, bool expectAck, const QString& description) {
  // The expectation is armed before the telegram goes out, so the next check finds it set; arming
  // an acknowledgement leaves Expect_from as it is.
  if (expectAck) {
    link_.Expect_ack = true;
  } else {
    link_.Expect_long = true;
    // Whatever a request stopped before its check armed is no longer meant.
    link_.Expect_from.reset();
  }
  // Logging follows sending, so a LogWriteError from LogTelegram is thrown after the telegram is
  // on the wire and the expectation is still armed.
  link_.SendTelegram(telegram);
  link_.LogTelegram(description, telegram);
}

bool Programming::SendBaudChange(quint8 address, quint8 baudCode, const QString& baudText) {
  // Sends without testing the port and arms an acknowledgement rather than a long reply.
  Send(BaudChangeTelegram(address, baudCode), true,
       "Sent, Changing Baud Rate to " + baudText + ", Dev. No. " + Decimal(address) + ", ");
  return true;
}

bool Programming::SendIdentification(quint8 address, quint8 mediumCode, const QString& id) {
  if (!PortOpen()) return false;
  // A bad ID throws here, before anything is armed or sent.
  const QByteArray telegram = IdentificationTelegram(address, mediumCode, id);
  Send(telegram, false, "Sent, Programming ID, Manufacturer & Medium, ");
  return true;
}

bool Programming::SendTypeAndValue(quint8 address, quint8 mediumCode, quint8 unitVif) {
  Send(TypeAndValueTelegram(address, mediumCode, unitVif), false,
       "Sent, Programming Type & Value, Dev. No. " + Decimal(address) + ", ");
  return true;
}

bool Programming::SendParity(quint8 address, quint8 parityCode) {
  if (!PortOpen()) return false;
  Send(ParityTelegram(address, parityCode), false, "Sent, Programming Parity Check, ");
  return true;
}

bool Programming::SendPulseWidth(quint8 address, quint8 pulseCode) {
  if (!PortOpen()) return false;
  Send(PulseWidthTelegram(address, pulseCode), false, "Sent, Programming Pulse Width, ");
  return true;
}

bool Programming::SendDateTime(quint8 address) {
  // The clock is read as the telegram is built, just before it is sent.
  Send(DateTimeTelegram(address, clock_.Now()), false,
       "Sent, Programming Date&Time, Dev. No. " + Decimal(address) + ", ");
  return true;
}

bool Programming::SendUnlock(quint8 address) {
  Send(UnlockTelegram(address), false, "Sent, Unlocking device " + Decimal(address) + ", ");
  return true;
}

bool Programming::SendTariffs(quint8 address, const QByteArray& tariffData) {
  Send(TariffsTelegram(address, tariffData), false,
       "Sent, Programming Tariffs for Dev. No. " + Decimal(address) + ", ");
  return true;
}

}  // namespace tarvio
