#include "sim/Character.h"

#include <gtest/gtest.h>

namespace tarvio::sim {
namespace {

// What a receiver makes of a character sent in another frame. Bytes: 5Ch has
// four bits set, 5Bh five.
TEST(SimCharacter, AReceiverOnAnotherFrameSamplesWrongBitsOrFindsAnError) {
  struct Frame {
    Parity parity;
    int dataBits;
  };
  const Frame e8{Parity::Even, 8}, o8{Parity::Odd, 8}, n8{Parity::None, 8}, m8{Parity::Mark, 8},
      s8{Parity::Space, 8}, e7{Parity::Even, 7};
  const struct {
    const char* what;
    Frame sender, receiver;
    quint8 byte;
    quint8 received;
    bool error;
  } cases[] = {
      {"same frame", e8, e8, 0x5C, 0x5C, false},
      {"same frame", e8, e8, 0x5B, 0x5B, false},
      {"odd parity is always wrong for even", o8, e8, 0x5B, 0x5B, true},
      {"odd parity is always wrong for even", o8, e8, 0x5C, 0x5C, true},
      // Without a parity bit the stop bit stands where the receiver expects
      // one: right for an odd number of ones, wrong for an even one.
      {"no parity heard as even", n8, e8, 0x5B, 0x5B, false},
      {"no parity heard as even", n8, e8, 0x5C, 0x5C, true},
      {"mark heard as even", m8, e8, 0x5B, 0x5B, false},
      {"space heard as even", s8, e8, 0x5B, 0x5B, true},
      // A parity bit of 0 stands where the receiver expects its stop bit.
      {"even heard without parity", e8, n8, 0x5C, 0x5C, true},
      {"even heard without parity", e8, n8, 0x5B, 0x5B, false},
      // 7 data bits against 8: the sender's parity bit is taken for bit 7,
      // or bit 7 for the parity bit; the frames never agree.
      {"7 bits heard as 8", e7, e8, 0x5B, 0xDB, true},
      {"7 bits heard as 8", e7, e8, 0xDC, 0x5C, true},
      {"8 bits heard as 7", e8, e7, 0xDB, 0x5B, true},
      {"8 bits heard as 7", e8, e7, 0x5B, 0x5B, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", byte " << std::hex << int(c.byte));
    const quint16 bits = CharacterBits(c.byte, c.sender.parity, c.sender.dataBits);
    EXPECT_EQ(bits & 1, 0) << "start bit";
    const Received r = ReceiveCharacter(bits, c.receiver.parity, c.receiver.dataBits);
    EXPECT_EQ(int(r.byte), int(c.received));
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace
}  // namespace tarvio::sim
