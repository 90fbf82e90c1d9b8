#pragma once

#include "serial/SerialLink.h"
#include "sim/CounterProgramming.h"
#include "sim/Frame.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tarvio::sim {

// Addresses with a meaning of their own on the bus.
inline constexpr quint8 kMaxPrimaryAddress = 250;
inline constexpr quint8 kAddressSelected = 0xFD;     // the device selected by its ID
inline constexpr quint8 kAddressAllAnswer = 0xFE;    // broadcast, every device answers
inline constexpr quint8 kAddressAllNoAnswer = 0xFF;  // broadcast, nobody answers

// Manufacturer code: three letters A..Z, five bits each (letter - 64), the
// first letter in the highest bits. "VLM" packs to 598Dh, sent as 8D 59.
// nullopt when the text is not three capital letters.
std::optional<quint16> PackManufacturer(const QString& letters);
QString UnpackManufacturer(quint16 code);
// The manufacturer of our own pulse counters.
inline constexpr quint16 kOwnManufacturer = 0x598D;

// ID of 8 decimal digits (0..99999999) as four BCD bytes, least significant
// pair first: 12345678 -> 78 56 34 12.
QByteArray IdBytes(quint32 id);

// One data record of an RSP_UD.
struct Record {
  QByteArray head;  // DIF, DIFEs, VIF, VIFEs as sent
  QByteArray data;  // value bytes as sent, least significant first
  QByteArray Bytes() const { return head + data; }
  bool operator==(const Record&) const = default;
};

// The data bytes of `value` in the coding named by the low nibble of `dif`:
// binary integers of 1, 2, 3, 4, 6 or 8 bytes, a 32-bit real, or BCD of 2 to
// 12 digits; no bytes for "no data". nullopt when the value does not fit, is
// negative in BCD, or the coding has no plain value form (selection for
// readout, variable length, special functions).
std::optional<QByteArray> EncodeValue(quint8 dif, qint64 value);
// A record whose value is coded as its DIF says. The value must be encodable.
Record ValueRecord(const QByteArray& head, qint64 value);

// The first record our devices report; other makers' meters carry one of the
// first two, our counters a total in the unit of their VIF.
Record EnergyKwhRecord(qint64 kwh);      // 04 06: energy, kWh, 32-bit binary
Record VolumeLitresRecord(qint64 l);     // 04 13: volume, litres, 32-bit binary
Record TotalRecord(quint8 vif, qint64);  // 04 vif: 32-bit binary

// A battery voltage as our counters report it: volts × 51 in one byte, so
// 0 to 5.0 V in steps of about 20 mV. Rounded to the nearest step.
constexpr quint8 BatteryByte(double volts) {
  return volts <= 0 ? 0 : volts >= 5.0 ? 255 : quint8(volts * 51 + 0.5);
}

// What our pulse counter keeps and reports in its RSP_UD, in this order:
//   04 VIF t t t t           the total, VIF in the counter's unit
//   84 K VIF t t t t         tariff register k, K = 00, 10, 20, 30 (tariff
//                            number in bits 4 and 5 of the DIFE), same VIF
//   84 K ED 30 00 H 00 00    start of tariff k: a date and time of type F in
//                            which only the hour H is set
//   81 K FD 32 D             duration of tariff k, D hours
//   0F 7F 00 N M B 00 00 00 00
//                            battery: N drops under 2.8 V, M and B the main
//                            and backup voltage in volts × 51
// ED is date and time (6D) with one VIFE. The counter takes 30 for it, the
// code of "start (date/time) of tariff" in the FD table, and FD 32 is
// "duration of tariff, hours": the same heads the master writes a tariff plan
// with, so a plan reads back in the form it was sent. (Read strictly as a
// combinable VIFE, 30 would be "per kWh"; 39 would be "start date/time of".)
// The battery record carries eight data bytes, as a reader steps over any
// record whose DIF has the low digit F by eight.
struct CounterRegisters {
  quint8 totalVif = 0x13;  // volume, litres
  quint32 total = 0;
  std::array<quint32, 4> tariffs{};
  std::array<quint8, 4> tariffStartHours{};     // 0..23
  std::array<quint8, 4> tariffDurationHours{};  // hours
  quint8 batteryDrops = 0;                      // times under 2.8 V
  quint8 mainBattery = BatteryByte(3.6);        // volts × 51
  quint8 backupBattery = BatteryByte(3.0);      // volts × 51

  bool operator==(const CounterRegisters&) const = default;
};

// The counter's records up to and including the tariff durations, and its
// battery record, which it always sends last.
std::vector<Record> CounterRecords(const CounterRegisters& counter);
Record BatteryRecord(const CounterRegisters& counter);

enum class DeviceKind {
  Meter,    // an M-Bus meter of another maker
  Counter,  // our pulse counter
};

// The most record bytes one long frame carries after the fixed header (252
// bytes after CI, 12 of them the header).
inline constexpr int kMaxTelegramRecordBytes = 240;
// How long a device takes from the end of the master's frame to the start of
// its answer unless told otherwise: a few tens of milliseconds, as real meters
// take. EN 13757-2 allows 11 bit times up to 330 bit times plus 50 ms.
inline constexpr int kDefaultLatencyMs = 30;

// A slave on the bus with the state a real one keeps. It reacts to the frames
// the master sends as EN 13757-2/-3 devices do; `Hear` is its whole link and
// application layer.
struct Device {
  DeviceKind kind = DeviceKind::Meter;
  QString name;              // free text for people, not sent
  quint8 address = 0;        // primary address 0..250; 0 = not configured
  quint32 id = 0;            // secondary address, 8 decimal digits
  quint16 manufacturer = 0;  // packed code, see PackManufacturer
  quint8 version = 0;        // our counters: the model
  quint8 medium = 0;
  quint8 access = 0;  // access number of the next RSP_UD
  quint8 status = 0;  // our counters: the input pulse width code
  int baud = 0;       // a fixed line rate; 0 follows the master
  // Its own character frame (8E1 unless told otherwise). A master on another
  // parity or number of data bits is heard with errors, and hears the answer
  // with its own frame.
  Parity parity = Parity::Even;
  int dataBits = 8;
  // From the end of the master's frame to the start of the answer; never
  // less than the 11 bit times the standard asks for.
  int latencyMs = kDefaultLatencyMs;
  CounterRegisters counter;  // our counters only
  CounterSetup setup;        // our counters only: their programming
  // Meters send these; our counters send them after their tariff durations
  // and before their battery record.
  std::vector<Record> records;
  std::optional<QByteArray> rawRecords;  // all records, sent as is
  bool selected = false;                 // by its secondary address
  // Records that do not fit into one telegram go into further ones: the most
  // record bytes a telegram carries, the DIF 1F announcing the next included.
  int telegramBytes = kMaxTelegramRecordBytes;
  // A meter that answers in several telegrams follows the FCB of REQ_UD2
  // (Telegrams.cpp): the FCB it last saw (none after SND_NKE), the telegram
  // it sent then, and that telegram's bytes for a repeat.
  std::optional<bool> lastFcb;
  int telegram = 0;
  QByteArray lastTelegram;

  // Our counters: one primary address and one total per input. The model
  // names the number of inputs (its second hex digit, 1 to 9; any other digit
  // counts as one input). Input 1 is `address` and `counter.total`; inputs 2,
  // 3, ... are these entries, in order (a missing entry is an input with
  // address 0 and total 0). Each input answers REQ_UD2 at its own address
  // with the counter's RSP_UD, that address and its own total; an input at
  // address 0 has no primary address. The set-address telegram gives the
  // inputs consecutive addresses from the new one (see TakeAddress).
  struct Input {
    quint8 address = 0;
    quint32 total = 0;
    bool operator==(const Input&) const = default;
  };
  std::vector<Input> moreInputs;

  // The number of inputs: our counters' model names it, every other device
  // has one.
  int Inputs() const;
  // The input (0 = the first) that answers at this primary address; -1 when
  // none does.
  int InputAt(quint8 primary) const;
  // Takes a new primary address: our counters' inputs take `first`,
  // `first + 1`, ...; an input that would get an address beyond 250 gets none
  // (0), and 0 leaves every input without one.
  void TakeAddress(quint8 first);

  // Every record of the device as sent, in order; `rawRecords` is one.
  std::vector<QByteArray> RecordList() const;
  // The records of the RSP_UD, everything after the fixed header.
  QByteArray RecordBytes() const;
  // The records of each telegram, packed in order; every telegram but the
  // last ends with DIF 1F ("more records follow").
  std::vector<QByteArray> TelegramRecords() const;
  // The RSP_UD of the first telegram the device would send now (the access
  // number is not counted), for one of our counters' inputs the RSP_UD of
  // that input.
  QByteArray RspUd(int input = 0) const;
  // The device hears a frame of the master; the returned bytes are its answer,
  // empty for silence.
  QByteArray Hear(const Frame& frame);

  bool operator==(const Device&) const = default;

 private:
  // `answer` is false for a broadcast that allows no answer: the command is
  // carried out, and nothing that only an answer changes (the access number).
  // `input` is the counter's input that was addressed (0 through FD, FE, FF).
  QByteArray Act(const Frame& frame, bool answer, int input = 0);
  QByteArray Select(const QByteArray& data);
  QByteArray SendRspUd(int input = 0);
  // The device as input `input` (1, 2, ...) of a counter answers: its
  // address and its total.
  Device InputView(int input) const;
  // Our counters' programming telegrams (CounterProgramming.cpp): the answer,
  // or nullopt for a frame that is none of them.
  std::optional<QByteArray> Program(const Frame& frame, bool answer);
  // An RSP_UD carrying `records`.
  QByteArray RspUdWith(const QByteArray& records) const;
  // REQ_UD2 with its FCB: the next telegram, or the last one again.
  QByteArray AnswerReqUd2(bool fcb);
  // SND_NKE: the next REQ_UD2 starts with the first telegram.
  void ResetTelegrams();
};

}  // namespace tarvio::sim
