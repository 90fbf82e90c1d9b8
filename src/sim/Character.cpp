/*
 * Builds and reads the 11 bit-time levels of one UART character. CharacterBits starts from an
 * all-ones idle word, clears the start bit, then clears each zero data bit and a zero parity bit.
 * ReceiveCharacter samples the same positions under the receiver's own frame, so a sender and
 * receiver on different frames yield a different byte or an error.
 */
#include "sim/Character.h"

#include <bit>

namespace tarvio::sim {
namespace {

constexpr quint16 kIdle = 0x7FF;  // 11 bit times at 1

int Bit(quint16 bits, int time) {
  return (bits >> time) & 1;
}

// The parity bit sent after `data`.
int ParityBit(quint8 data, Parity parity) {
  const int ones = std::popcount(unsigned(data)) & 1;
  switch (parity) {
    case Parity::Even:
      return ones;
    case Parity::Odd:
      return ones ^ 1;
    case Parity::Mark:
      return 1;
    case Parity::Space:
    case Parity::None:
      return 0;
  }
  return 0;
}

int Clamp(int dataBits) {
  // Five to eight data bits keep every position inside the 11 bit times: start, at most 8 data,
  // parity, stop.
  return dataBits < 5 ? 5 : dataBits > 8 ? 8 : dataBits;
}

}  // namespace

quint16 CharacterBits(quint8 byte, Parity parity, int dataBits) {
  const int n = Clamp(dataBits);
  const auto data = quint8(byte & ((1 << n) - 1));
  quint16 bits = kIdle & ~quint16(1);  // the start bit
  for (int i = 0; i < n; ++i) {
    if (!Bit(data, i)) bits &= ~quint16(1 << (1 + i));
  }
  // With no parity, bit 1+n stays at 1, where a receiver expects its stop bit.
  if (parity != Parity::None && !ParityBit(data, parity)) bits &= ~quint16(1 << (1 + n));
  return bits;
}

Received ReceiveCharacter(quint16 bits, Parity parity, int dataBits) {
  const int n = Clamp(dataBits);
  Received r;
  for (int i = 0; i < n; ++i) r.byte |= quint8(Bit(bits, 1 + i) << i);
  int stop = 1 + n;
  if (parity != Parity::None) {
    r.error = Bit(bits, stop) != ParityBit(r.byte, parity);
    ++stop;
  }
  // Only the first stop bit is looked at, as UARTs do.
  r.error = r.error || !Bit(bits, stop);
  return r;
}

}  // namespace tarvio::sim
