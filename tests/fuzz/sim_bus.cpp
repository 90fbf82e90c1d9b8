// The simulator's side of the line: the master's bytes, at any timing and on
// any line setting, go through its frame parser to the simulated meters,
// counters (their programming included) and the concentrator.
#include "FuzzInput.h"

#include "sim/Bus.h"
#include "sim/Network.h"

using namespace tarvio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sim::Network kNetwork = sim::DefaultNetwork();
  fuzz::FuzzInput in(data, size);
  const quint8 line = in.Byte();
  sim::Bus bus(kNetwork.devices);
  bus.Kvx() = kNetwork.concentrator;
  static const int kRates[] = {300, 2400, 4800, 9600};
  static const Parity kParities[] = {Parity::Even, Parity::None, Parity::Odd, Parity::Mark};
  bus.SetLine({kRates[line & 3], kParities[(line >> 2) & 3], (line & 0x10) ? 7 : 8, 1});

  // Pairs of a gap before the byte, in character times (240 and more: a
  // second, time for every answer), and the byte.
  qint64 now = 0;
  while (!in.AtEnd()) {
    const quint8 gap = in.Byte();
    const quint8 byte = in.Byte();
    now += gap >= 240 ? 1000000000LL : (1 + gap % 16) * bus.CharNs();
    (void)bus.TakeArrived(now);
    bus.MasterByte(byte, now);
  }
  while (const auto next = bus.NextArrivalNs()) (void)bus.TakeArrived(now = *next);
  return 0;
}
