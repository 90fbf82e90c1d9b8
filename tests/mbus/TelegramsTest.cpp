/*
 * Checks the standard telegram builders and the ID conversion behind them. Short frames are five
 * bytes, and long frames put their data inside a fixed envelope; in both the checksum is the low
 * byte of the sum from the control byte onward. IdToBcd and the select builders reject any ID that
 * is not eight digits, and SelectMaskTelegram takes F as a wildcard digit where SelectTelegram
 * refuses it.
 */
#include "core/Errors.h"
#include "core/Text.h"
#include "mbus/Telegrams.h"

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// IDs go out as BCD with the last two digits first, so 12345678 becomes 78 56 34 12, and a mask's
// f stays F in its byte, as in 7F.
TEST(Telegrams, WorkedTelegrams) {
  const struct {
    QByteArray telegram;
    const char* bytes;
  } cases[] = {
      {RequestDataTelegram(5), "10 5B 05 60 16"},
      {RequestDataTelegram(253), "10 5B FD 58 16"},
      {RequestDataTelegram(255), "10 5B FF 5A 16"},
      {SndNkeTelegram(253), "10 40 FD 3D 16"},
      {ApplicationResetTelegram(5), "68 03 03 68 53 05 50 A8 16"},
      {SelectTelegram("12345678"), "68 0B 0B 68 53 FD 52 78 56 34 12 FF FF FF FF B2 16"},
      {SelectTelegram("00000001"), "68 0B 0B 68 53 FD 52 01 00 00 00 FF FF FF FF 9F 16"},
      {SelectMaskTelegram("FFFFFFFF"), "68 0B 0B 68 53 FD 52 FF FF FF FF FF FF FF FF 9A 16"},
      {SelectMaskTelegram("1234567f"), "68 0B 0B 68 53 FD 52 7F 56 34 12 FF FF FF FF B9 16"},
      // GHI packs to 1D09h, sent low byte first; version 10h, medium 07h.
      {SelectMaskTelegram("42000205", 0x1D09, 0x10, 0x07),
       "68 0B 0B 68 53 FD 52 05 02 00 42 09 1D 10 07 28 16"},
      {SetAddressTelegram(5), "68 06 06 68 53 FD 51 01 7A 05 21 16"},
      {SetAddressTelegram(250), "68 06 06 68 53 FD 51 01 7A FA 16 16"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexWords(c.telegram), c.bytes);
}

TEST(Telegrams, LongFrameChecksumWrapsAndLengthCountsData) {
  const QByteArray data(20, '\xFF');
  const QByteArray t = LongFrame(0x53, 0xFD, 0x51, data);
  ASSERT_EQ(t.size(), 9 + 20);
  // Both length bytes count C, A and CI as well as the data: 3 + 20 = 23.
  EXPECT_EQ(static_cast<quint8>(t[1]), 23);
  EXPECT_EQ(static_cast<quint8>(t[2]), 23);
  // 53 + FD + 51 + 20 * FF = 0x1A1 + 0x13EC = 0x158D
  EXPECT_EQ(static_cast<quint8>(t[t.size() - 2]), 0x8D);
}

TEST(Telegrams, IdThatIsNotEightDigitsIsAConversionError) {
  for (const char* id : {"1234567A", "1234567", "123456789", "", "1234 678", "-1234567"}) {
    EXPECT_THROW(IdToBcd(id), Error) << id;
    EXPECT_THROW(SelectMaskTelegram(id), Error) << id;
  }
  EXPECT_THROW(SelectTelegram("1234567F"), Error);  // a wildcard only where a mask is meant
  try {
    IdToBcd("12x45678");
    FAIL();
  } catch (const Error& e) {
    // The message names the first character that is not a digit.
    EXPECT_EQ(e.Text(), "'x' is not a valid integer value");
  }
}

}  // namespace
}  // namespace tarvio
