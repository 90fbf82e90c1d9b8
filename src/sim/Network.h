#pragma once

#include "sim/Device.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tarvio::sim {

// The devices of one simulated bus segment, as a network file describes them.
//
// A network file is a JSON object with one member, "devices", an array of
// objects in the order the devices sit on the bus. Members of a device:
//
//   "kind"          "meter" (another maker's meter) or "counter" (our pulse
//                   counter); required
//   "name"          free text; optional
//   "address"       primary address 0..250, 0 = reachable by its ID only;
//                   required
//   "id"            secondary address, a string of 8 decimal digits; required
//   "manufacturer"  3 capital letters A..Z; required for meters, "VLM" for
//                   counters by default
//   "version", "medium", "access", "status"
//                   one byte each, as a number 0..255 or a string "0x.."; 0 by
//                   default. For counters the version is the model and the
//                   status the input pulse width code.
//   "baud"          a fixed line rate (300, 600, 1200, 2400, 4800, 9600,
//                   19200 or 38400): the device hears nothing at other rates.
//                   By default it follows the master's rate.
//   "parity", "data_bits"
//                   its character frame: "None", "Even", "Odd", "Mark" or
//                   "Space", and 7 or 8; "Even" and 8 by default. A master on
//                   another frame is heard with errors.
//   "latency_ms"    from the end of the master's frame to the start of the
//                   answer, 0..10000; 30 by default, never less than 11 bit
//                   times
//   The data records of a meter, in this order:
//   "energy_kwh"    a record 04 06 (energy, kWh, 32-bit binary)
//   "volume_l"      a record 04 13 (volume, litres, 32-bit binary)
//   "total"         a record 04 VIF, with VIF from "total_vif" (13h by default)
//   "records"       further records: an array of {"head": "hex", "value": n}
//                   (head = DIF [DIFE] VIF [VIFE], the value coded as the DIF
//                   says) or {"head": "hex", "data": "hex"} (data as is)
//   "records_hex"   all records as one hex string, sent as is; excludes every
//                   other member that makes records
//
//   A counter always sends its registers (CounterRegisters in Device.h):
//   "total", "total_vif"      the total, 0 and 13h by default; the VIF must
//                             be below 80h, the tariff registers repeat it
//   "tariffs"                 4 tariff registers, 32-bit; 0 by default
//   "tariff_start_hours"      4 start hours 0..23; 0 by default
//   "tariff_duration_hours"   4 durations 0..255 hours; 0 by default
//   "battery_main_v", "battery_backup_v"
//                             volts 0..5, sent as volts × 51 in one byte;
//                             3.6 and 3.0 by default
//   "battery_drops"           drops under 2.8 V, 0..255; 0 by default
//   Its "energy_kwh", "volume_l" and "records" come after the tariff
//   durations and before the battery record, which is always last. The
//   register members are an error for a meter.
//
// Members not listed here are an error, so a misspelt name does not pass
// unnoticed. Two devices may share a primary address or an ID on purpose:
// their answers collide as on a real bus.
struct Network {
  std::vector<Device> devices;
  bool operator==(const Network&) const = default;
};

// Throws tarvio::Error naming the file, the device and the member at fault.
Network LoadNetwork(const QString& path);
Network ParseNetwork(const QByteArray& json);

// The built-in network: three meters of other makers at 1, 2 and 5, two of our
// counters at 7 and 8, and a meter at address 0 that only its ID reaches.
// networks/default.json describes the same devices.
Network DefaultNetwork();

}  // namespace tarvio::sim
