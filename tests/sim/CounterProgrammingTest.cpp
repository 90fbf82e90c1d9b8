/*
 * Sends programming telegrams to the default network's counter at primary address 7 and checks
 * both the stored device state and the answer. SndUd frames each SND_UD with the test's own
 * checksum, and the fixture's Send passes it through test::Exchange on a Bus built from
 * DefaultNetwork. Tests that need an untouched counter rebuild the bus first, so one telegram's
 * change never leaks into the next. Accepted changes, rejected values, the lock and unlock
 * sequence and a baud switch are covered; the switch only takes effect after the acknowledgement
 * has gone out at the old rate.
 */
#include "sim/Bus.h"
#include "sim/Network.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

// SND_UD (53) to `a` with `ci` and the data, framed and summed here.
QByteArray SndUd(quint8 a, quint8 ci, const char* data) {
  // The body is the C field 53h, the address and the CI, then the data; the checksum and the
  // length both cover exactly these bytes.
  QByteArray body = QByteArray(1, char(0x53)) + char(a) + char(ci) + Hex(data);
  int sum = 0;
  // Worked example: SndUd(7, 0x50, "") gives the body 53 07 50, which sums to AAh, so the frame is
  // 68 03 03 68 53 07 50 AA 16.
  for (char b : body) sum += quint8(b);
  // The length counts only the body, so an empty data string still gives 3.
  const auto length = char(body.size());
  return QByteArray(1, char(0x68)) + length + length + char(0x68) + body + char(sum & 0xFF) +
         char(0x16);
}

class CounterProgramming : public ::testing::Test {
 protected:
  QByteArray Send(const QByteArray& frame) { return test::Exchange(bus, frame, now); }
  // Looks the counter up on every call, so it sees the device in the current bus even after a case
  // has replaced the bus.
  Device& Counter7() { return *bus.FindByAddress(7); }

  Bus bus{DefaultNetwork().devices};
  qint64 now = 0;
};

TEST_F(CounterProgramming, EachTelegramChangesTheCounterAndItsAnswerShowsIt) {
  const struct {
    const char* name;
    QByteArray frame;
    // Gets the counter as it stands after the exchange together with the raw reply, so each case
    // checks the state and the answer bytes side by side.
    std::function<void(const Device&, const QByteArray& reply)> expect;
  } cases[] = {
      {"identification", SndUd(7, 0x51, "07 79 78 56 34 12 8D 59 01 02"),
       [](const Device& d, const QByteArray& r) {
         EXPECT_EQ(d.id, 12345678u);
         EXPECT_EQ(HexOf(r.mid(7, 4)), "78 56 34 12");
         // Index 14 is the medium byte of the 72h header, which the telegram's last data byte
         // sets.
         EXPECT_EQ(quint8(r[14]), 0x02);  // medium
         EXPECT_EQ(d.version, 0x14);      // the model stays
       }},
      {"type and value", SndUd(7, 0x51, "0F 06 03 02 01 01"),
       [](const Device& d, const QByteArray& r) {
         EXPECT_EQ(d.counter.totalVif, 0x06);
         // Offset 19 is the first record after the 15-byte header, here the total, now with VIF
         // 06h.
         EXPECT_EQ(HexOf(r.mid(19, 2)), "04 06");  // the total's record
         EXPECT_EQ(quint8(r[14]), 0x02);
       }},
      {"parity", SndUd(7, 0x51, "0F FD 0B 04 00 00 01 00"),
       [](const Device& d, const QByteArray& r) {
         EXPECT_EQ(d.setup.parity, 1);
         EXPECT_EQ(d.setup.lastChange, "parity odd");
         // Index 16 is the header's status byte, where a counter reports its pulse width.
         EXPECT_EQ(quint8(r[16]), 0x80);  // the pulse width was not changed
       }},
      {"pulse width", SndUd(7, 0x51, "0F FD 0B 04 00 00 00 03"),
       [](const Device& d, const QByteArray& r) {
         EXPECT_EQ(d.setup.parity, 0);
         EXPECT_EQ(quint8(r[16]), 0x60);  // 20 ms
       }},
      {"clock", SndUd(7, 0x51, "04 6D 05 09 46 3C"),
       [](const Device&, const QByteArray& r) {
         // Last, after the battery record, which a reader stopping at a
         // date and time still reaches.
         EXPECT_EQ(HexOf(r.right(8).left(6)), "04 6D 05 09 46 3C");
         EXPECT_TRUE(HexOf(r).contains("0F 7F 00 02 A8 9E"));
       }},
      {"tariffs with a gap",
       SndUd(7, 0x51,
             "84 00 ED 30 00 05 00 00 81 00 FD 32 03 84 20 ED 30 00 16 00 00 81 20 FD 32 08"),
       [](const Device& d, const QByteArray& r) {
         EXPECT_EQ(d.counter.tariffStartHours, (std::array<quint8, 4>{5, 12, 22, 22}));
         EXPECT_EQ(d.counter.tariffDurationHours, (std::array<quint8, 4>{3, 6, 8, 8}));
         EXPECT_TRUE(HexOf(r).contains("84 20 ED 30 00 16 00 00"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh network; otherwise an earlier case's new ID or VIF would
    // change what the later ones see.
    bus = Bus(DefaultNetwork().devices);
    const QByteArray reply = Send(c.frame);
    // Longer than 21 bytes means the answer goes past the header into records, so it is a data
    // answer and not an E5.
    ASSERT_GT(reply.size(), 21);
    EXPECT_EQ(quint8(reply[0]), 0x68);
    EXPECT_EQ(quint8(reply[5]), 7);
    c.expect(Counter7(), reply);
  }
}

TEST_F(CounterProgramming, ValuesACounterCannotTakeChangeNothing) {
  // A copy taken before the loop, so every rejected telegram is compared with the untouched state
  // using Device's equality.
  const Device before = Counter7();
  for (const QByteArray& frame : {
           SndUd(7, 0x51, "07 79 78 56 34 12 43 04 01 02"),           // another maker's code
           SndUd(7, 0x51, "07 79 78 56 3A 12 8D 59 01 02"),           // not BCD
           SndUd(7, 0x51, "0F FD 0B 04 00 00 04 00"),                 // no such parity
           SndUd(7, 0x51, "0F 86 03 02 01 01"),                       // a VIF with an extension
           SndUd(7, 0x51, "84 40 ED 30 00 05 00 00 81 40 FD 32 03"),  // tariff 5
           SndUd(7, 0x51, "84 00 ED 30 00 05 00 00 81 00 FD 32"),     // a block cut short
       }) {
    SCOPED_TRACE(HexOf(frame).toStdString());
    // A rejected value is still acknowledged, exactly as an unknown command would be, yet nothing
    // changes.
    EXPECT_EQ(HexOf(Send(frame)), "E5");  // an unknown command
    EXPECT_EQ(Counter7(), before);
  }
  // Other makers' meters take none of our telegrams.
  const Device meter = *bus.FindByAddress(5);
  // The same kinds of telegram, including the BDh one, sent to the other maker's meter at address
  // 5; its answer is not checked, only that the device stays as it was.
  for (const QByteArray& frame : {SndUd(5, 0x51, "0F FD 0B 04 00 00 01 03"),
                                  SndUd(5, 0x51, "04 6D 05 09 46 3C"), SndUd(5, 0xBD, "")}) {
    Send(frame);
    EXPECT_EQ(*bus.FindByAddress(5), meter);
  }
}

TEST_F(CounterProgramming, LockedCounterKeepsSilentUntilTheRightUnlockValue) {
  const QByteArray parity = SndUd(7, 0x51, "0F FD 0B 04 00 00 02 00");
  // The 50h telegram is acknowledged and leaves the counter locked, as the next line checks.
  EXPECT_EQ(HexOf(Send(SndUd(7, 0x50, ""))), "E5");
  EXPECT_TRUE(Counter7().setup.locked);
  // While locked, programming telegrams get no answer at all, not even E5, and the parity and baud
  // stay at 0.
  EXPECT_TRUE(Send(parity).isEmpty());
  EXPECT_TRUE(Send(SndUd(7, 0xBD, "")).isEmpty());
  EXPECT_EQ(Counter7().setup.parity, 0);
  EXPECT_EQ(Counter7().baud, 0);
  // It is read as before, and a new address is no programming.
  EXPECT_GT(Send(Hex("10 5B 07 62 16")).size(), 21);

  // A value one off from the right one gets no answer and leaves the lock in place.
  EXPECT_TRUE(Send(SndUd(7, 0x51, "0F FF 00 04 B3 14 21 36")).isEmpty());
  EXPECT_TRUE(Counter7().setup.locked);
  // Only the exact unlock value unlocks, and it is answered with a data frame.
  EXPECT_GT(Send(SndUd(7, 0x51, "0F FF 00 04 B3 14 21 35")).size(), 21);
  EXPECT_FALSE(Counter7().setup.locked);
  EXPECT_GT(Send(parity).size(), 21);
  EXPECT_EQ(Counter7().setup.parity, 2);
}

TEST_F(CounterProgramming, AfterTheBaudSwitchTheCounterAnswersAtTheNewRateOnly) {
  bus.SetLine({2400, Parity::Even, 8, 1});
  // The acknowledgement comes at the old rate: one character at 2400 Bd
  // after the counter's response latency.
  const QByteArray toNineThousand = SndUd(7, 0xBD, "");
  // Feeds the bytes one at a time, advancing now by one character each, so the last byte lands
  // exactly at now and the arrival time of the acknowledgement can be checked.
  for (char b : toNineThousand) {
    now += bus.CharNs();
    bus.MasterByte(quint8(b), now);
  }
  // Last byte plus the response latency plus one 2400 Bd character for the single E5 byte.
  const qint64 ack = now + qint64(kDefaultLatencyMs) * 1000000 + Bus::CharNs(2400);
  EXPECT_EQ(bus.NextArrivalNs(), ack);
  EXPECT_EQ(HexOf(bus.TakeArrived(ack)), "E5");
  EXPECT_EQ(Counter7().baud, 9600);

  const QByteArray read7 = Hex("10 5B 07 62 16");
  // The line is still at 2400 Bd, so counter 7 no longer hears it while counter 8 still does.
  EXPECT_TRUE(Send(read7).isEmpty());
  EXPECT_GT(Send(Hex("10 5B 08 63 16")).size(), 21);  // the other counter stays
  bus.SetLine({9600, Parity::Even, 8, 1});
  EXPECT_GT(Send(read7).size(), 21);
}

}  // namespace
}  // namespace tarvio::sim
