#include "sim/SimLink.h"

#include "core/FakeClock.h"
#include "sim/Network.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

constexpr qint64 kMs = 1000000;

TEST(SimLineTiming, CharacterTimeIsElevenBitsRoundedToNanoseconds) {
  EXPECT_EQ(Bus::CharNs(300), 36666667);
  EXPECT_EQ(Bus::CharNs(2400), 4583333);
  EXPECT_EQ(Bus::CharNs(9600), 1145833);
  EXPECT_EQ(Bus::CharNs(38400), 286458);
}

// The answer starts one character time of turnaround after the frame's last
// byte, so its first byte is complete two character times after that byte.
TEST(SimLineTiming, AnswerBytesArriveOneCharacterApartAfterTheTurnaround) {
  Bus bus(DefaultNetwork().devices);
  bus.SetLine(LineSettings{2400, Parity::Even, 8, 1});
  const qint64 c = 4583333;
  const QByteArray request = Hex("10 5B 05 60 16");
  for (int k = 0; k < 5; ++k) bus.MasterByte(quint8(request[k]), (k + 1) * c);

  ASSERT_EQ(bus.NextArrivalNs(), 7 * c);  // 32083331 ns
  EXPECT_EQ(bus.TakeArrived(7 * c - 1).size(), 0);
  EXPECT_EQ(HexOf(bus.TakeArrived(7 * c)), "68");
  EXPECT_EQ(bus.TakeArrived(32 * c).size(), 25);  // bytes 2..26
  EXPECT_EQ(bus.NextArrivalNs(), 33 * c);         // the 27th, at 151249989 ns
  EXPECT_EQ(bus.TakeArrived(33 * c - 1).size(), 0);
  EXPECT_EQ(HexOf(bus.TakeArrived(33 * c)), "16");
  EXPECT_FALSE(bus.NextArrivalNs());
}

class SimLinkFixture : public ::testing::Test {
 protected:
  void OpenAt(int baud) { link.Open("SIM", LineSettings{baud, Parity::Even, 8, 1}); }
  void Write(const char* hex) { ASSERT_TRUE(link.WriteText(Hex(hex))); }

  FakeClock clock;
  Bus bus{DefaultNetwork().devices};
  SimLink link{bus, clock, clock};
};

TEST_F(SimLinkFixture, ARequestWrittenAtOnceIsAnsweredAtLineSpeed) {
  OpenAt(2400);
  Write("10 5B 05 60 16");
  // first answer byte at 7 characters = 32.08 ms, the 27th at 33 = 151.25 ms
  clock.Pause(32);
  EXPECT_EQ(link.ReadAvailable().size(), 0);
  clock.Pause(1);
  EXPECT_EQ(HexOf(link.ReadAvailable()), "68");
  clock.Pause(118);  // 151 ms
  EXPECT_EQ(link.ReadAvailable().size(), 25);
  clock.Pause(1);
  EXPECT_EQ(HexOf(link.ReadAvailable()), "16");
}

// The master may pause after every byte; a byte then goes on the line when it
// is written, not when the previous one has left.
TEST_F(SimLinkFixture, BytesWrittenWithPausesArriveOneCharacterAfterTheirWrite) {
  OpenAt(2400);
  const QByteArray request = Hex("10 5B 05 60 16");
  for (char b : request) {
    ASSERT_TRUE(link.WriteByte(quint8(b)));
    clock.Pause(10);
  }
  // last byte written at 40 ms, done at 40 + 4.58; first answer byte 2
  // characters later, at 53.75 ms
  clock.Pause(3);  // 53 ms
  EXPECT_EQ(link.ReadAvailable().size(), 0);
  clock.Pause(1);
  EXPECT_EQ(link.ReadAvailable().size(), 1);
}

// At 300 baud a 27-byte answer needs 33 character times after the request
// starts (1210 ms): a check after the usual 1200 ms response delay sees only
// 26 of its bytes.
TEST_F(SimLinkFixture, AtThreeHundredBaudALongAnswerOutlastsTwelveHundredMilliseconds) {
  OpenAt(300);
  Write("10 5B 05 60 16");
  clock.Pause(1200);
  EXPECT_EQ(link.ReadAvailable().size(), 26);
  clock.Pause(10);  // 1210 ms: 11 ns short
  EXPECT_EQ(link.ReadAvailable().size(), 0);
  clock.Pause(1);
  EXPECT_EQ(HexOf(link.ReadAvailable()), "16");
}

TEST_F(SimLinkFixture, DrainOutputReturnsOnceTheLastWrittenByteHasLeft) {
  OpenAt(2400);
  const qint64 start = clock.MonoNs();
  Write("10 5B 05 60 16");  // on the line until 5 characters = 22.9 ms
  link.DrainOutput();
  EXPECT_EQ(clock.MonoNs() - start, 23 * kMs);
  link.DrainOutput();  // nothing left to wait for
  EXPECT_EQ(clock.MonoNs() - start, 23 * kMs);
}

TEST_F(SimLinkFixture, PurgeDropsWhatHasArrivedButNotWhatIsStillOnTheLine) {
  OpenAt(2400);
  Write("10 5B 05 60 16");
  qint64 t = 0;
  Bus reference(DefaultNetwork().devices);
  const QByteArray whole = test::Exchange(reference, Hex("10 5B 05 60 16"), t);

  clock.Pause(100);  // bytes 1..15 have arrived (the 15th at 21 characters = 96.25 ms)
  link.Purge();
  EXPECT_EQ(link.ReadAvailable().size(), 0);
  clock.Pause(100);
  EXPECT_EQ(HexOf(link.ReadAvailable()), HexOf(whole.mid(15)));
}

TEST_F(SimLinkFixture, ReadIntoTakesPartOfTheQueue) {
  OpenAt(9600);
  Write("10 40 05 45 16 10 5B 05 60 16");  // E5, then the RSP_UD
  clock.Pause(100);
  char buffer[4] = {};
  ASSERT_EQ(link.ReadInto(buffer, 4), 4);
  EXPECT_EQ(HexOf(QByteArray(buffer, 4)), "E5 68 15 15");
  EXPECT_EQ(link.ReadAvailable().size(), 24);
  EXPECT_EQ(link.ReadInto(buffer, 4), 0);
}

TEST_F(SimLinkFixture, RxCharIsRaisedFromTheEventLoopOnlyAndPerArrival) {
  std::vector<std::pair<qint64, int>> events;  // ms, count waiting
  link.OnRxChar = [&](int count) { events.push_back({clock.MonoNs() / kMs, count}); };
  OpenAt(2400);
  Write("10 5B 05 60 16");

  clock.Pause(200);  // the thread is blocked: no event, whatever has arrived
  EXPECT_TRUE(events.empty());
  clock.Advance(1);  // one event for everything that arrived meanwhile
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::pair<qint64, int>{200, 27}));
  link.ReadAvailable();

  // Again, now with the event loop running: one event per byte, never before
  // the byte, and none once the answer is complete.
  events.clear();
  Write("10 5B 05 60 16");  // at 201 ms: first answer byte at 233.08 ms
  clock.Advance(1000);
  ASSERT_EQ(events.size(), 27u);
  EXPECT_EQ(events.front(), (std::pair<qint64, int>{234, 1}));
  EXPECT_EQ(events.back(), (std::pair<qint64, int>{353, 27}));  // due at 352.25
  for (size_t i = 1; i < events.size(); ++i) EXPECT_EQ(events[i].second, int(i) + 1);
}

TEST_F(SimLinkFixture, InputQueueHoldsAtMost4096Bytes) {
  OpenAt(9600);
  for (int i = 0; i < 160; ++i) {  // 160 answers of 27 bytes = 4320 bytes
    Write("10 5B 05 60 16");
    clock.Pause(50);
  }
  const QByteArray all = link.ReadAvailable();
  EXPECT_EQ(all.size(), SimLink::kInputQueueSize);
  EXPECT_EQ(HexOf(all.left(6)), "68 15 15 68 08 05");
}

TEST_F(SimLinkFixture, AClosedLinkWritesNothingAndDropsItsQueue) {
  EXPECT_FALSE(link.WriteByte(0x10));
  OpenAt(2400);
  Write("10 5B 05 60 16");
  clock.Pause(100);
  link.Close();
  EXPECT_FALSE(link.WriteText(Hex("10 5B 05 60 16")));
  EXPECT_EQ(link.ReadAvailable().size(), 0);
  clock.Advance(1000);  // the timer is stopped with the link
  OpenAt(2400);
  EXPECT_EQ(link.ReadAvailable().size(), 0);
  Write("10 5B 01 5C 16");
  clock.Pause(200);
  EXPECT_EQ(HexOf(link.ReadAvailable().left(6)), "68 1B 1B 68 08 01");
}

}  // namespace
}  // namespace tarvio::sim
