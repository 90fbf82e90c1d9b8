// Reading meters whole: SND_NKE, then REQ_UD2 with the FCB toggled while the
// meter has more telegrams, on the simulated bus and against a scripted
// meter that loses an answer.
#include "jobs/FullReadJob.h"

#include "decode/full/FullReply.h"
#include "support/MemoryBench.h"
#include "support/SimBench.h"

#include <gtest/gtest.h>

namespace tarvio {
namespace {

constexpr int kDelay = 1200;
const QString kNoResponse = "No response, timeout expired";

sim::Network PlantRoom() {
  return sim::LoadNetwork(TARVIO_SIM_NETWORKS_DIR "/multi-telegram.json");
}

// A bench whose master frames are kept as "C A", and whose readings are kept.
struct FullBench : test::SimBench {
  FullBench() : SimBench(PlantRoom()) {
    router.SimBus().OnFrame = [this](const sim::Frame& frame, const QByteArray&) {
      frames << QString::asprintf("%02X %02X", frame.c, frame.a);
    };
    station.fullRead.OnReading = [this](const FullReading& r) { readings.push_back(r); };
  }
  QStringList frames;
  std::vector<FullReading> readings;
};

TEST(FullReadJob, ReadsEveryTelegramOfEachMeterWithTheFcbToggled) {
  FullBench bench;
  bench.Open();
  ASSERT_TRUE(bench.station.fullRead.Start({3, 4, 9}, 8));
  ASSERT_TRUE(bench.Run());

  EXPECT_EQ(bench.frames,
            (QStringList{"40 03", "7B 03", "5B 03", "7B 03", "40 04", "7B 04", "40 09", "7B 09"}));
  ASSERT_EQ(bench.readings.size(), 3u);
  const FullReading& heat = bench.readings[0];
  EXPECT_EQ(heat.address, 3);
  EXPECT_EQ(heat.status, "ok");
  EXPECT_EQ(heat.verdict, "");
  EXPECT_EQ(heat.problem, "");
  ASSERT_EQ(heat.telegrams.size(), 3u);
  const full::FullReply reply = full::DecodeFrames(heat.telegrams);
  EXPECT_EQ(reply.error, "");
  EXPECT_FALSE(reply.moreRecordsFollow);
  // The meter's 17 records and the two "more records follow" marks.
  ASSERT_EQ(reply.records.size(), 19u);
  EXPECT_EQ(full::ValueText(reply, reply.records[0]), "12345000");
  EXPECT_EQ(full::QuantityText(reply, reply.records[0]), "Energy");

  EXPECT_EQ(bench.readings[1].status, "ok");
  EXPECT_EQ(bench.readings[1].telegrams.size(), 1u);
  EXPECT_EQ(bench.readings[2].status, "no response");
  EXPECT_EQ(bench.readings[2].verdict, kNoResponse);
  EXPECT_TRUE(bench.readings[2].telegrams.empty());

  // One response delay after SND_NKE and one per telegram.
  EXPECT_EQ(bench.NowMs(), 8 * kDelay);
  EXPECT_TRUE(bench.Memo().contains("Reading telegram 3 of the device with primary address 3"));
  // The window's tables are not touched.
  EXPECT_EQ(bench.tables.Grid_measurement.Cell(0, 1), "");
}

TEST(FullReadJob, StopsAtTheLimitOfTelegrams) {
  FullBench bench;
  bench.Open();
  ASSERT_TRUE(bench.station.fullRead.Start({3}, 2));
  ASSERT_TRUE(bench.Run());
  ASSERT_EQ(bench.readings.size(), 1u);
  EXPECT_EQ(bench.readings[0].status, "ok");
  EXPECT_EQ(bench.readings[0].telegrams.size(), 2u);
  EXPECT_EQ(bench.readings[0].problem, "More records follow after 2 telegrams");
}

TEST(FullReadJob, StartersRefuseAClosedPortNothingToReadAndABusyBus) {
  FullBench bench;
  EXPECT_FALSE(bench.station.fullRead.Start({3}, 8));
  EXPECT_EQ(bench.feedback.messages, QStringList{"You are not connected to any serial port!"});
  bench.Open();
  EXPECT_FALSE(bench.station.fullRead.Start({}, 8));
  EXPECT_EQ(bench.Memo(), QStringList{"Nothing to read..."});
  bench.Memo().clear();
  bench.tables.Grid_devices.SetCell(kColAddress, 1, "3");
  bench.station.search.BitBtn10Click();
  EXPECT_FALSE(bench.station.fullRead.Start({3}, 8));
  EXPECT_EQ(bench.Memo().last(),
            "The bus is busy with the reading of the device table; the full reading of meters "
            "was not started.");
  ASSERT_TRUE(bench.Run());
  EXPECT_TRUE(bench.readings.empty());
}

// A meter played by the test on a memory link: each complete short frame of
// the master gets the next scripted answer.
struct ScriptedMeter {
  explicit ScriptedMeter(test::MemoryBench& bench) : link(bench.Open()) {
    link.onWrite = [this](quint8 byte) {
      frame.append(char(byte));
      if (frame.size() < 5) return;
      requests << QString::asprintf("%02X", quint8(frame[1]));
      if (!answers.isEmpty()) link.input += answers.takeFirst();
      frame.clear();
    };
  }
  MemoryLink& link;
  QByteArray frame;
  QList<QByteArray> answers;
  QStringList requests;
};

// An RSP_UD from address 5, ID 12345678, carrying `records` (hex).
QByteArray Reply(const char* records, quint8 address = 5) {
  const QByteArray body = QByteArray::fromHex("08") + char(address) +
                          QByteArray::fromHex("72785634124304010755000000") +
                          QByteArray::fromHex(records);
  quint8 sum = 0;
  for (char c : body) sum = quint8(sum + quint8(c));
  return QByteArray::fromHex("68") + char(body.size()) + char(body.size()) +
         QByteArray::fromHex("68") + body + char(sum) + QByteArray::fromHex("16");
}

TEST(FullReadJob, AMissedFollowUpTelegramIsAskedForAgainWithTheSameFcb) {
  test::MemoryBench bench;
  ScriptedMeter meter(bench);
  std::vector<FullReading> readings;
  bench.station.fullRead.OnReading = [&](const FullReading& r) { readings.push_back(r); };

  // E5 to SND_NKE, the first telegram, silence, then the second telegram.
  meter.answers = {QByteArray::fromHex("E5"), Reply("0413010000001F"), QByteArray(),
                   Reply("040602000000")};
  ASSERT_TRUE(bench.station.fullRead.Start({5}, 8));
  ASSERT_TRUE(bench.clock.RunUntilIdle(60000));
  EXPECT_EQ(meter.requests, (QStringList{"40", "7B", "5B", "5B"}));
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0].status, "ok");
  EXPECT_EQ(readings[0].telegrams.size(), 2u);

  // Silent twice: the reading ends with what it has.
  readings.clear();
  meter.requests.clear();
  meter.answers = {QByteArray::fromHex("E5"), Reply("0413010000001F")};
  ASSERT_TRUE(bench.station.fullRead.Start({5}, 8));
  ASSERT_TRUE(bench.clock.RunUntilIdle(60000));
  EXPECT_EQ(meter.requests, (QStringList{"40", "7B", "5B", "5B"}));
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0].status, "error");
  EXPECT_EQ(readings[0].verdict, kNoResponse);
  EXPECT_EQ(readings[0].problem, "Telegram 2 did not come: " + kNoResponse);
  EXPECT_EQ(readings[0].telegrams.size(), 1u);

  // A garbled first telegram, and an answer from another address.
  readings.clear();
  QByteArray garbled = Reply("041301000000");
  garbled[garbled.size() - 2] = char(garbled[garbled.size() - 2] ^ 1);
  meter.answers = {QByteArray::fromHex("E5"), garbled, QByteArray::fromHex("E5"),
                   Reply("041301000000", 9)};
  ASSERT_TRUE(bench.station.fullRead.Start({5, 5}, 8));
  ASSERT_TRUE(bench.clock.RunUntilIdle(60000));
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings[0].status, "error");
  EXPECT_EQ(readings[0].verdict, "Error in last byte or CRC");
  EXPECT_EQ(readings[1].status, "error");
  EXPECT_EQ(readings[1].problem, "The reply came from address 9");
}

}  // namespace
}  // namespace tarvio
