#pragma once

#include "sim/Frame.h"

#include <QByteArray>
#include <QString>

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

enum class DeviceKind {
  Meter,    // an M-Bus meter of another maker
  Counter,  // our pulse counter
};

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
  std::vector<Record> records;
  std::optional<QByteArray> rawRecords;  // used as is instead of `records`
  bool selected = false;                 // by its secondary address

  // The RSP_UD the device would send now (the access number is not counted).
  QByteArray RspUd() const;
  // The device hears a frame of the master; the returned bytes are its answer,
  // empty for silence.
  QByteArray Hear(const Frame& frame);

  bool operator==(const Device&) const = default;

 private:
  // `answer` is false for a broadcast that allows no answer: the command is
  // carried out, and nothing that only an answer changes (the access number).
  QByteArray Act(const Frame& frame, bool answer);
  QByteArray Select(const QByteArray& data);
  QByteArray SendRspUd();
};

}  // namespace tarvio::sim
