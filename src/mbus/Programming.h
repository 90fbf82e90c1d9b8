#pragma once

#include "mbus/MbusLink.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>

namespace tarvio {

class PortControl;

// The telegrams that write settings into the maker's pulse counters. All are
// addressed by primary address; all but the baud-rate switch are SND_UD with
// CI 51 (data send).

// The maker's three letters packed as EN 13757-3 manufacturers are: five bits
// a letter (letter - 64), the first letter highest. "VLM" is 598Dh, which goes
// on the wire low byte first as 8D 59.
constexpr quint16 PackedManufacturer(const char (&letters)[4]) {
  return quint16(((letters[0] - 64) << 10) | ((letters[1] - 64) << 5) | (letters[2] - 64));
}
inline constexpr quint16 kMakerManufacturer = PackedManufacturer("VLM");

// A date and time of type F (four bytes): minute, hour, day with the year's
// bits 0 to 2 above it, month with the year's bits 3 to 6 above it. The year
// goes as 0 to 99 (years of 1901 to 2099; others by their low seven bits);
// summer time and the invalid flag stay 0.
QByteArray TypeFDateTime(const QDateTime& at);

// The tariff plan from the "Start time" and "Duration" edits of tariffs 1 to
// 4: one 13-byte block for each tariff whose two edits both hold text, in
// tariff order, each keeping its own tariff number. A block is
//   84 K ED 30  00 S 00 00    start: type F with only the hour S set
//   81 K FD 32  D             duration D
// with K = 00, 10, 20, 30 for tariffs 1 to 4. The edits hold one or two
// digits; any other text throws a conversion error.
QByteArray BuildTariffData(const std::array<QString, 4>& startTimes,
                           const std::array<QString, 4>& durations);

// 68 03 03 68 53 A B CS 16: the EN 13757-3 baud-rate switch, code B8h..BDh in
// the CI field.
QByteArray BaudChangeTelegram(quint8 address, quint8 baudCode);
// Record 07 79 (enhanced identification): the ID as BCD, the maker's
// manufacturer code, version 01 and the medium. Throws a conversion error
// for an ID that is not exactly eight digits.
QByteArray IdentificationTelegram(quint8 address, quint8 mediumCode, const QString& id);
// 0F V 03 M 01 01: unit and pulse value as a VIF, and the medium.
QByteArray TypeAndValueTelegram(quint8 address, quint8 mediumCode, quint8 unitVif);
// 0F FD 0B 04 00 00 P W: line parity P and input pulse width W; 0 leaves a
// setting as it is.
QByteArray ParityTelegram(quint8 address, quint8 parityCode);
QByteArray PulseWidthTelegram(quint8 address, quint8 pulseCode);
// 04 6D and the date and time of type F.
QByteArray DateTimeTelegram(quint8 address, const QDateTime& at);
// 0F FF 00 04 and the fixed unlock value B3 14 21 35.
QByteArray UnlockTelegram(quint8 address);
// The tariff plan as BuildTariffData makes it.
QByteArray TariffsTelegram(quint8 address, const QByteArray& tariffData);

// The senders of the programming job: each builds its telegram, arms the
// reply it expects, sends it and appends its record to the telegram log.
// The identification, parity and pulse-width senders first test the port and
// refuse with a message box when it is closed; the others leave that to their
// caller. Each returns whether it sent. A log that cannot be written throws
// Error after the telegram has gone out.
class Programming {
 public:
  Programming(MbusLink& link, const PortControl& port, Clock& clock, Feedback& feedback);

  // `baudText` is the rate the code stands for, as the log record names it.
  bool SendBaudChange(quint8 address, quint8 baudCode, const QString& baudText);
  bool SendIdentification(quint8 address, quint8 mediumCode, const QString& id);
  bool SendTypeAndValue(quint8 address, quint8 mediumCode, quint8 unitVif);
  bool SendParity(quint8 address, quint8 parityCode);
  bool SendPulseWidth(quint8 address, quint8 pulseCode);
  // The date and time of the clock when the telegram is built.
  bool SendDateTime(quint8 address);
  bool SendUnlock(quint8 address);
  bool SendTariffs(quint8 address, const QByteArray& tariffData);

 private:
  bool PortOpen();
  void Send(const QByteArray& telegram, bool expectAck, const QString& description);

  MbusLink& link_;
  const PortControl& port_;
  Clock& clock_;
  Feedback& feedback_;
};

}  // namespace tarvio
