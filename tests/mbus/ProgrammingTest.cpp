/*
 * Checks the programming telegram builders byte by byte, and the Programming senders that put
 * those telegrams on a MemoryBench wire. The builder tests compare HexWords output with fixed
 * strings, test how TypeFDateTime packs the date, and test how BuildTariffData numbers the
 * tariffs. Each sender runs on its own fresh bench. The test then checks which reply the sender
 * arms, how many bytes it writes and the single record it appends to log.txt. A closed port makes
 * three of the senders return false, report a message, leave Expect_long clear and create no log.
 */
#include "core/Errors.h"
#include "core/Text.h"
#include "mbus/Programming.h"
#include "support/MemoryBench.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace tarvio {
namespace {

// Fixed moment used by both the DateTimeTelegram case and the TypeFDateTime cases, so the bytes 05
// 09 46 3C appear in both tests.
const QDateTime kAt(QDate(2026, 12, 6), QTime(9, 5));

// The byte before the final 16 is the low byte of the sum from the control byte to the last data
// byte; for BaudChangeTelegram(250, 0xB8), 53 + FA + B8 = 205h leaves 05.
TEST(ProgrammingTelegrams, BytesOfEveryTelegram) {
  const struct {
    QByteArray telegram;
    const char* bytes;
  } cases[] = {
      // 53 + 05 + BB = 113: the checksum keeps the low byte.
      {BaudChangeTelegram(5, 0xBB), "68 03 03 68 53 05 BB 13 16"},
      {BaudChangeTelegram(250, 0xB8), "68 03 03 68 53 FA B8 05 16"},
      // The thirteen bytes from 53 to 02 sum to 20F.
      {IdentificationTelegram(1, 0x02, "00000001"),
       "68 0D 0D 68 53 01 51 07 79 01 00 00 00 8D 59 01 02 0F 16"},
      {IdentificationTelegram(7, 0x16, "12345678"),
       "68 0D 0D 68 53 07 51 07 79 78 56 34 12 8D 59 01 16 3C 16"},
      {TypeAndValueTelegram(5, 0x04, 0x08), "68 09 09 68 53 05 51 0F 08 03 04 01 01 C9 16"},
      // "Not changed" is sent like any other value.
      {ParityTelegram(5, 0), "68 0B 0B 68 53 05 51 0F FD 0B 04 00 00 00 00 C4 16"},
      {ParityTelegram(5, 2), "68 0B 0B 68 53 05 51 0F FD 0B 04 00 00 02 00 C6 16"},
      {PulseWidthTelegram(5, 3), "68 0B 0B 68 53 05 51 0F FD 0B 04 00 00 00 03 C7 16"},
      {DateTimeTelegram(1, kAt), "68 09 09 68 53 01 51 04 6D 05 09 46 3C A6 16"},
      {UnlockTelegram(5), "68 0B 0B 68 53 05 51 0F FF 00 04 B3 14 21 35 D8 16"},
      {TariffsTelegram(1, BuildTariffData({"", "", "22", ""}, {"", "", "8", ""})),
       "68 10 10 68 53 01 51 84 20 ED 30 00 16 00 00 81 20 FD 32 08 54 16"},
  };
  // HexWords writes upper-case bytes separated by single spaces, so every expected string uses
  // that exact form.
  for (const auto& c : cases) EXPECT_EQ(HexWords(c.telegram), c.bytes);
  // The constant must match the 8D 59 pair in the identification telegrams, which carry it low
  // byte first.
  EXPECT_EQ(kMakerManufacturer, 0x598D);
}

// The four bytes are minute, hour, then day and month with the year's bits added above them; for
// 31.12.2099 the year 99 gives 31 + 3 × 32 = 7Fh and 12 + 12 × 16 = CCh.
TEST(ProgrammingTelegrams, TypeFDateTimeCarriesTheYearInTheDayAndMonthBytes) {
  const struct {
    QDateTime at;
    const char* bytes;
  } cases[] = {
      // T3 = 6 + (26 mod 8) × 32, T4 = 12 + (26 div 8) × 16.
      {kAt, "05 09 46 3C"},
      {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), "00 00 01 01"},
      {QDateTime(QDate(2099, 12, 31), QTime(23, 59)), "3B 17 7F CC"},
      {QDateTime(QDate(1999, 7, 4), QTime(12, 30)), "1E 0C 64 C7"},  // year 99
      // Beyond 2099 the year's low seven bits: 2100 is 34h.
      {QDateTime(QDate(2100, 3, 1), QTime(6, 0)), "00 06 81 63"},
  };
  // The date is streamed into the failure message so a wrong packing names its case.
  for (const auto& c : cases) {
    EXPECT_EQ(HexWords(TypeFDateTime(c.at)), c.bytes) << c.at.toString().toStdString();
  }
}

// A tariff's place in the array, not its place among the filled tariffs, decides which block it
// produces, so empty tariffs in front do not shift the later ones.
TEST(ProgrammingTelegrams, TariffDataKeepsEachTariffsNumberAcrossGaps) {
  using Edits = std::array<QString, 4>;
  EXPECT_TRUE(BuildTariffData({}, {}).isEmpty());
  // Either field empty adds nothing for that tariff.
  EXPECT_TRUE(BuildTariffData({"6", "", "18", ""}, {"", "6", "", ""}).isEmpty());
  // Only tariffs 2 and 4 are filled, giving two 13-byte blocks; their second bytes 10h and 30h
  // follow the position, and the edit 22 appears as 16h.
  const QByteArray plan = BuildTariffData(Edits{"", "06", "", "22"}, Edits{"", "6", "", "08"});
  EXPECT_EQ(HexWords(plan),
            "84 10 ED 30 00 06 00 00 81 10 FD 32 06 "
            "84 30 ED 30 00 16 00 00 81 30 FD 32 08");
  // Four filled tariffs give 4 × 13 = 52 bytes, and 0 and 99 at the ends of the two-digit range
  // are accepted.
  EXPECT_EQ(BuildTariffData(Edits{"0", "1", "2", "99"}, Edits{"1", "2", "3", "4"}).size(), 52);
  // The edits take two digits; anything else is not a number for them.
  for (const char* bad : {"1a", "-1", " 1", "100"}) {
    // A letter, a sign, a leading space or a third digit each makes the builder throw Error.
    EXPECT_THROW(BuildTariffData({bad, "", "", ""}, {"1", "", "", ""}), Error) << bad;
  }
}

// What each sender arms, writes to the wire and to "log.txt".
TEST(ProgrammingSenders, ArmTheirReplyAndLogOneRecordWithTheirHeader) {
  // Each case names a sender, the reply it must arm, the log header text before the time stamp and
  // the telegram length written to the wire.
  const struct {
    const char* name;
    std::function<bool(Programming&)> send;
    bool expectAck;
    const char* header;  // before the time
    int length;
  } cases[] = {
      {"baud", [](Programming& p) { return p.SendBaudChange(5, 0xBB, "2400"); }, true,
       "Sent, Changing Baud Rate to 2400, Dev. No. 5, ", 9},
      {"identification", [](Programming& p) { return p.SendIdentification(5, 0x02, "57000107"); },
       false, "Sent, Programming ID, Manufacturer & Medium, ", 19},
      {"type", [](Programming& p) { return p.SendTypeAndValue(12, 0x02, 0x03); }, false,
       "Sent, Programming Type & Value, Dev. No. 12, ", 15},
      {"parity", [](Programming& p) { return p.SendParity(5, 1); }, false,
       "Sent, Programming Parity Check, ", 17},
      {"pulse", [](Programming& p) { return p.SendPulseWidth(5, 5); }, false,
       "Sent, Programming Pulse Width, ", 17},
      {"date", [](Programming& p) { return p.SendDateTime(250); }, false,
       "Sent, Programming Date&Time, Dev. No. 250, ", 15},
      {"unlock", [](Programming& p) { return p.SendUnlock(0); }, false,
       "Sent, Unlocking device 0, ", 17},
      {"tariffs",
       [](Programming& p) {
         // Three filled tariffs make 3 × 13 data bytes inside the nine bytes that surround every
         // long frame's data, 48 bytes in all.
         return p.SendTariffs(5, BuildTariffData({"1", "2", "3", ""}, {"4", "5", "6", ""}));
       },
       false, "Sent, Programming Tariffs for Dev. No. 5, ", 9 + 3 * 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bench per case keeps the flags, the wire and log.txt from carrying over between
    // senders.
    test::MemoryBench bench;
    MemoryLink& wire = bench.Open();
    // Programming shares the bench's link, so the flags it arms are the ones checked on bench.link
    // below.
    Programming programming(bench.link, bench.port, bench.clock, bench.feedback);
    ASSERT_TRUE(c.send(programming));
    // The baud change alone expects an acknowledgement; every other sender arms the long-frame
    // reply instead.
    EXPECT_EQ(bench.link.Expect_ack, c.expectAck);
    EXPECT_EQ(bench.link.Expect_long, !c.expectAck);
    ASSERT_EQ(wire.written.size(), c.length);
    QFile log(bench.home.filePath("log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The record is the header, the bench clock's time and date, the byte count, the written bytes
    // as spaced hex converted to CP1252, and the closing CR LF, CR CR LF.
    EXPECT_EQ(log.readAll(), c.header + QByteArray("14:05:09,  06.12.2026, ") +
                                 QByteArray::number(c.length) + " bytes total\r\n" +
                                 ToCp1252(HexSpaced(wire.written)) + "\r\n\r\r\n");
  }
}

TEST(ProgrammingSenders, ThreeSendersRefuseAClosedPortWithoutSendingOrLogging) {
  test::MemoryBench bench;
  Programming programming(bench.link, bench.port, bench.clock, bench.feedback);
  // Without an open port each of these returns false and adds the same message once, three lines
  // in all.
  EXPECT_FALSE(programming.SendIdentification(5, 2, "12345678"));
  EXPECT_FALSE(programming.SendParity(5, 1));
  EXPECT_FALSE(programming.SendPulseWidth(5, 1));
  EXPECT_EQ(bench.feedback.messages, QStringList(3, "You are not connected to any serial port"));
  // No reply is armed, and the log file is never created.
  EXPECT_FALSE(bench.link.Expect_long);
  EXPECT_FALSE(QFile::exists(bench.home.filePath("log.txt")));

  // An ID that is not eight digits is refused before anything goes out.
  MemoryLink& wire = bench.Open();
  // With the port open, a seven-digit ID throws before any byte reaches the wire or any reply is
  // armed.
  EXPECT_THROW(programming.SendIdentification(5, 2, "1234567"), Error);
  EXPECT_TRUE(wire.written.isEmpty());
  EXPECT_FALSE(bench.link.Expect_long);
}

}  // namespace
}  // namespace tarvio
