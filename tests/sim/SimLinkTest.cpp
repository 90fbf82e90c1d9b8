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

// The answer starts the device's latency after the frame's last byte, but
// never within one character time (11 bit times) of it; each byte is
// complete one character time after the previous one.
TEST(SimLineTiming, AnswerBytesFollowTheLatencyOneCharacterApart) {
  const qint64 c = 4583333;
  const qint64 ms = 1000000;
  const struct {
    int latencyMs;
    qint64 startNs;  // after the request's last byte at 5 characters
  } cases[] = {{0, 6 * c}, {4, 6 * c}, {30, 5 * c + 30 * ms}, {kDefaultLatencyMs, 5 * c + 30 * ms}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.latencyMs);
    std::vector<Device> devices = DefaultNetwork().devices;
    for (Device& d : devices) d.latencyMs = k.latencyMs;
    Bus bus(devices);
    bus.SetLine(LineSettings{2400, Parity::Even, 8, 1});
    const QByteArray request = Hex("10 5B 05 60 16");
    for (int i = 0; i < 5; ++i) bus.MasterByte(quint8(request[i]), (i + 1) * c);

    const qint64 first = k.startNs + c;
    ASSERT_EQ(bus.NextArrivalNs(), first);
    EXPECT_EQ(bus.TakeArrived(first - 1).size(), 0);
    EXPECT_EQ(HexOf(bus.TakeArrived(first)), "68");
    EXPECT_EQ(bus.TakeArrived(first + 25 * c).size(), 25);  // bytes 2..26
    EXPECT_EQ(bus.NextArrivalNs(), first + 26 * c);
    EXPECT_EQ(bus.TakeArrived(first + 26 * c - 1).size(), 0);
    EXPECT_EQ(HexOf(bus.TakeArrived(first + 26 * c)), "16");
    EXPECT_FALSE(bus.NextArrivalNs());
  }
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
  // The request is out at 5 characters (22.92 ms), the answer starts 30 ms
  // later: its first byte is complete at 57.50 ms, the 27th at 176.67 ms.
  clock.Pause(57);
  EXPECT_EQ(link.ReadAvailable().size(), 0);
  clock.Pause(1);
  EXPECT_EQ(HexOf(link.ReadAvailable()), "68");
  clock.Pause(118);  // 176 ms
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
  // last byte written at 40 ms, done at 40 + 4.58; the answer starts 30 ms
  // later, its first byte is complete at 79.17 ms
  clock.Pause(29);  // 79 ms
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

  clock.Pause(100);  // bytes 1..10 have arrived (the 10th at 98.75 ms)
  link.Purge();
  EXPECT_EQ(link.ReadAvailable().size(), 0);
  clock.Pause(100);
  EXPECT_EQ(HexOf(link.ReadAvailable()), HexOf(whole.mid(10)));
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
  Write("10 5B 05 60 16");  // at 201 ms: first answer byte at 258.50 ms
  clock.Advance(1000);
  ASSERT_EQ(events.size(), 27u);
  EXPECT_EQ(events.front(), (std::pair<qint64, int>{259, 1}));
  EXPECT_EQ(events.back(), (std::pair<qint64, int>{378, 27}));  // due at 377.67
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
