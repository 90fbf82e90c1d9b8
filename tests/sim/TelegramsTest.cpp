// A meter with more records than one telegram carries: how its records are
// split, and how it follows the FCB of REQ_UD2 as a real meter does.
#include "core/Errors.h"
#include "sim/Bus.h"
#include "sim/Network.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

// The heat meter at 3 of the shipped network file: 91 bytes of records,
// at most 40 bytes to a telegram.
Device PlantRoomMeter() {
  return LoadNetwork(TARVIO_SIM_NETWORKS_DIR "/multi-telegram.json").devices.at(0);
}

// The records of an RSP_UD: after the 19 bytes up to the signature, before
// the checksum and the stop byte.
QByteArray RecordsOf(const QByteArray& frame) {
  return frame.size() < 21 ? QByteArray() : frame.mid(19, frame.size() - 21);
}

TEST(SimTelegrams, RecordsArePackedInOrderAndAllButTheLastTelegramEndWith1F) {
  const Device meter = PlantRoomMeter();
  const std::vector<QByteArray> telegrams = meter.TelegramRecords();
  ASSERT_EQ(telegrams.size(), 3u);
  QByteArray joined;
  for (size_t i = 0; i < telegrams.size(); ++i) {
    EXPECT_LE(telegrams[i].size(), 40) << i;
    const bool last = i + 1 == telegrams.size();
    EXPECT_EQ(telegrams[i].endsWith(char(0x1F)), !last) << i;
    joined += last ? telegrams[i] : telegrams[i].chopped(1);
  }
  // Nothing lost, nothing reordered, no record cut in two.
  EXPECT_EQ(joined, meter.RecordBytes());
  EXPECT_TRUE(telegrams[0].startsWith(Hex("04 06 39 30 00 00")));
  EXPECT_TRUE(telegrams[2].endsWith(Hex("0F 01 02")));

  // 240 bytes of records fill one frame exactly, with no 1F.
  Device full = meter;
  full.records = {Record{Hex("0D"), QByteArray(239, '\0')}};
  EXPECT_EQ(full.TelegramRecords().size(), 1u);
  EXPECT_EQ(full.RspUd().size(), 261);
}

TEST(SimTelegrams, TheMeterFollowsTheFcbAndRepeatsATelegramAskedForAgain) {
  Bus bus({PlantRoomMeter()});
  qint64 now = 0;
  auto send = [&](const char* hex) { return test::Exchange(bus, Hex(hex), now); };
  const std::vector<QByteArray> parts = PlantRoomMeter().TelegramRecords();

  EXPECT_EQ(HexOf(send("10 40 03 43 16")), "E5");  // SND_NKE: start over
  const QByteArray first = send("10 7B 03 7E 16");
  EXPECT_EQ(RecordsOf(first), parts[0]);
  EXPECT_EQ(quint8(first[15]), 0x00);                // access number
  const QByteArray second = send("10 5B 03 5E 16");  // FCB toggled: the next
  EXPECT_EQ(RecordsOf(second), parts[1]);
  EXPECT_EQ(quint8(second[15]), 0x01);
  // The same FCB again: the master missed the answer, the meter repeats it
  // byte for byte, access number included.
  EXPECT_EQ(send("10 5B 03 5E 16"), second);
  EXPECT_EQ(RecordsOf(send("10 7B 03 7E 16")), parts[2]);
  // After the last telegram the sequence starts over.
  EXPECT_EQ(RecordsOf(send("10 5B 03 5E 16")), parts[0]);
  EXPECT_EQ(RecordsOf(send("10 7B 03 7E 16")), parts[1]);
  // SND_NKE starts it over at once, whatever FCB follows.
  EXPECT_EQ(HexOf(send("10 40 03 43 16")), "E5");
  EXPECT_EQ(RecordsOf(send("10 7B 03 7E 16")), parts[0]);
}

TEST(SimTelegrams, AMeterOfOneTelegramAnswersEveryRequestAfresh) {
  Bus bus(DefaultNetwork().devices);
  qint64 now = 0;
  const QByteArray first = test::Exchange(bus, Hex("10 5B 05 60 16"), now);
  const QByteArray again = test::Exchange(bus, Hex("10 5B 05 60 16"), now);
  ASSERT_EQ(first.size(), again.size());
  EXPECT_EQ(quint8(again[15]), quint8(first[15]) + 1);  // not a repeat
}

TEST(SimTelegrams, NetworkFileLimitsTheTelegramSize) {
  auto meter = [](const char* extra) {
    return QByteArray(R"({"devices": [{"kind": "meter", "address": 3, "id": "12345678",
                          "manufacturer": "ABC", )") +
           extra + "}]}";
  };
  auto errorOf = [](const QByteArray& json) -> QString {
    try {
      ParseNetwork(json);
    } catch (const Error& e) {
      return e.Text();
    }
    return "no error";
  };
  const Network network = ParseNetwork(meter(
      R"("telegram_bytes": 8, "records": [{"head": "0413", "value": 1}, {"head": "0413", "value": 2}])"));
  EXPECT_EQ(network.devices[0].telegramBytes, 8);
  EXPECT_EQ(network.devices[0].TelegramRecords().size(), 2u);
  EXPECT_EQ(errorOf(meter(R"("telegram_bytes": 6, "records": [{"head": "0413", "value": 1}])")),
            "device 1: \"records\" hold a record of 6 bytes; a telegram carries at most 5 besides "
            "the DIF 1F");
  EXPECT_EQ(errorOf(meter(R"("telegram_bytes": 241, "volume_l": 1)")),
            "device 1: \"telegram_bytes\" must be a whole number from 2 to 240");
  EXPECT_EQ(errorOf(meter(R"("telegram_bytes": 20, "records_hex": "041301000000")")),
            "device 1: \"records_hex\" cannot be combined with \"telegram_bytes\"");
}

}  // namespace
}  // namespace tarvio::sim
