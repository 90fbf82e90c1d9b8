#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tarvio::sim {

// What our pulse counters keep of their programming beyond what their RSP_UD
// shows in the header and the registers (ID, medium, unit VIF of the total,
// pulse width in the status byte, tariff starts and durations).
//
// The programming telegrams a counter understands (SND_UD, CI 51, unless
// said otherwise):
//   CI B8..BF, no data          baud-rate switch: E5 at the old rate, then it
//                               hears and answers at the new rate only
//   07 79 ID(4) 8D 59 VER MED   identification: new ID and medium (only with
//                               our own manufacturer code)
//   0F VIF 03 MED 01 01         unit and pulse value of the total, and medium
//   0F FD 0B 04 x x P W         line parity P (1 odd, 2 even, 3 none) and
//                               input pulse width W (1..5 = 5, 10, 20, 50,
//                               100 ms); 0 leaves the setting as it is
//   04 6D T(4)                  clock, a date and time of type F
//   blocks of 84 K ED 30 00 H 00 00 81 K FD 32 D
//                               tariff plan: start hour H and duration D of
//                               tariff K/10 + 1
//   0F FF 00 04 B3 14 21 35     unlock
//   CI 50 (application reset)   lock: E5, then every programming telegram is
//                               refused in silence until the unlock
// Each accepted data telegram is answered with the RSP_UD that shows the new
// setting. A telegram of these forms with a value the counter cannot take
// changes nothing and is acknowledged as an unknown command is.
struct CounterSetup {
  quint8 parity = 0;    // as last programmed, 1..3; 0 never programmed
  bool locked = false;  // after the lock, until the unlock
  QByteArray clock;     // type F date and time as last set; empty until then
  // What the last programming telegram did, for the simulator's trace; whoever
  // shows it clears it.
  QString lastChange;

  bool operator==(const CounterSetup&) const = default;
};

// The fixed value that the unlock telegram must carry.
inline constexpr quint8 kUnlockValue[4] = {0xB3, 0x14, 0x21, 0x35};

}  // namespace tarvio::sim
