#pragma once

#include "serial/SerialLink.h"

#include <QtGlobal>

namespace tarvio::sim {

// One character on the line as a UART sends and receives it. The simulator
// times every character as 11 bit times whatever its frame, and frames each
// one on its own: the bits a character does not fill are the idle line.

// The levels of the 11 bit times, bit i of the result for bit time i: the
// start bit (0), the data bits least significant first, the parity bit when
// there is one, then stop bits and idle line (1).
quint16 CharacterBits(quint8 byte, Parity parity, int dataBits);

// What a receiver set to `parity` and `dataBits` makes of those levels: the
// data bits it samples, and whether its parity bit or its stop bit was wrong.
struct Received {
  quint8 byte = 0;
  bool error = false;
};
Received ReceiveCharacter(quint16 bits, Parity parity, int dataBits);

}  // namespace tarvio::sim
