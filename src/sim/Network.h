#pragma once

#include "sim/Concentrator.h"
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
//   "telegram_bytes" the most record bytes one telegram carries, 2..240 (240
//                   by default). Records beyond it go into further telegrams,
//                   each but the last ending with DIF 1F; the meter then
//                   follows the FCB of REQ_UD2 (Device.h). Not with
//                   "records_hex", which is always one telegram.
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
//   "input_addresses", "input_totals"
//                             the primary addresses (0..250, 0 = none) and
//                             totals of the inputs after the first, at most
//                             one number per further input; 0 by default
//   A counter has as many inputs as the second hex digit of its model names
//   (1 to 9; any other digit counts as one). Input 1 answers at "address"
//   with "total", every further input at its own address with its own total
//   (Device::Input). Until the counter is given a primary address by the
//   set-address telegram, the further inputs have none unless
//   "input_addresses" gives them one; that telegram then gives the inputs
//   consecutive addresses from the new one.
//   Its "energy_kwh", "volume_l" and "records" come after the tariff
//   durations and before the battery record, which is always last. The
//   register and input members are an error for a meter and cannot be
//   combined with "records_hex".
//
// Members not listed here are an error, so a misspelt name does not pass
// unnoticed. Two devices may share a primary address or an ID on purpose:
// their answers collide as on a real bus.
//
// A second, optional member of the network, "concentrator", puts the maker's
// concentrator on the line (see Concentrator.h); without it there is none.
// Its members:
//
//   "id"            its own ID, a string of 8 decimal digits; required
//   "name"          free text; optional
//   "sort"          "address" or "user" (number), the sort order it starts
//                   with; "user" by default
//   "refresh"       the display's refresh time, 4..30 seconds; 4 by default
//   "locked"        true or false; false by default
//   "entries"       the entries it starts with: an array of objects with
//                   "address" (1..250, required), "unit" ("1" kWh, "2" m3,
//                   "3" kJ), "multiplier", "divider", "initial", "number" and
//                   "text" (strings as the commands carry them)
//
// A third, optional member, "echo" (true or false, false by default), puts a
// level converter that echoes the master's characters between the master and
// the line (Bus::SetEcho).
struct Network {
  std::vector<Device> devices;
  std::optional<Concentrator> concentrator;
  bool echo = false;
  bool operator==(const Network&) const = default;
};

// Throws tarvio::Error naming the file, the device and the member at fault.
Network LoadNetwork(const QString& path);
Network ParseNetwork(const QByteArray& json);

// The built-in network: three meters of other makers at 1, 2 and 5, two of our
// counters at 7 and 8 (4 and 2 inputs; only the first input of each has a
// primary address), and, at address 0, where only their IDs reach them, three
// meters of other makers and two of our counters (3 inputs and 1 input);
// and the concentrator with no entries yet.
// networks/default.json describes the same devices.
Network DefaultNetwork();

}  // namespace tarvio::sim
