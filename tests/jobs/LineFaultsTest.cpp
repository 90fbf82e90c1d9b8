// Faults of the wire and of single devices, played with the fake clock: the
// jobs give each its reply check's verdict, nothing hangs, and every row
// keeps what belongs to it. (Colliding answers, a late second answer and a
// master on another frame are in SearchReadJobTest.)
#include "jobs/Station.h"

#include "support/SimBench.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvio {
namespace {

using test::SimBench;

const QString kNoResponse = "No response, timeout expired";
const QString kBadFrame = "Error in last byte or CRC";
const QString kWrongHeader = "Wrong header";

// Rows 1 to 3 list the meters at 1, 2 and 5, checked.
void ListMeters(SimBench& bench) {
  const QStringList addresses = {"1", "2", "5"};
  bench.tables.Grid_devices.SetRowCount(4);
  bench.tables.Grid_tarriff.SetRowCount(4);
  for (int row = 1; row <= 3; ++row) {
    bench.tables.Grid_devices.SetCell(kColAddress, row, addresses[row - 1]);
    bench.tables.SetChecked(row, true);
  }
}

sim::Device& Meter2(SimBench& bench) {
  return *bench.router.SimBus().FindByAddress(2);
}

TEST(LineFaults, EachRowOfAReadingGetsItsOwnVerdictAndKeepsItsPlace) {
  const struct {
    const char* name;
    std::function<void(SimBench&)> spoil;
    QString verdict;  // of row 2, whose meter the fault hits
  } cases[] = {
      {"noise before the reply",
       [](SimBench& b) {
         b.line.faults.noiseBefore = QByteArray::fromHex("FF00FE");
         b.line.faults.onlyAddress = 2;
       },
       kBadFrame},
      {"noise after the reply",
       [](SimBench& b) {
         b.line.faults.noiseAfter = QByteArray::fromHex("00FF");
         b.line.faults.onlyAddress = 2;
       },
       kBadFrame},
      {"ten bytes of noise before the reply",
       [](SimBench& b) {
         b.line.faults.noiseBefore = QByteArray(10, char(0xFF));
         b.line.faults.onlyAddress = 2;
       },
       kWrongHeader},
      {"a byte dropped in the middle",
       [](SimBench& b) {
         b.line.faults.dropAt = 16;
         b.line.faults.onlyAddress = 2;
       },
       kBadFrame},
      // The answer starts so late that a part of it is in at the check; the
      // rest comes after it, and the next request drops it.
      {"a reply cut short by the check", [](SimBench& b) { Meter2(b).latencyMs = 1060; },
       kBadFrame},
      {"a reply after the check", [](SimBench& b) { Meter2(b).latencyMs = 1300; }, kNoResponse},
      {"a device at another bit rate", [](SimBench& b) { Meter2(b).baud = 9600; }, kNoResponse},
      {"a device on another parity", [](SimBench& b) { Meter2(b).parity = Parity::Odd; },
       kNoResponse},
  };

  // What a reading on a sound line puts into the rows.
  const std::initializer_list<int> values = {kColValue, kColUnit, kColPulses};
  SimBench sound;
  sound.Open();
  ListMeters(sound);
  sound.station.search.BitBtn16Click();
  ASSERT_TRUE(sound.Run());
  QList<QStringList> good;
  for (int row = 1; row <= 3; ++row) {
    good << sound.DeviceCells(row, values);
    ASSERT_FALSE(good.last()[0].isEmpty()) << row;
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimBench bench;
    bench.Open();
    ListMeters(bench);
    c.spoil(bench);
    bench.station.search.BitBtn16Click();
    ASSERT_TRUE(bench.Run(60 * 1000)) << "the reading does not end";

    EXPECT_EQ(bench.Memo().filter("Reading device"),
              (QStringList{"Reading device with primary address 1",
                           "Reading device with primary address 2",
                           "Reading device with primary address 5"}));
    for (int row = 1; row <= 3; ++row) {
      SCOPED_TRACE(row);
      const bool spoiled = row == 2;
      const std::optional<RowOutcome>& outcome = bench.station.search.Outcome(row);
      ASSERT_TRUE(outcome.has_value());
      EXPECT_EQ(outcome->verdict, spoiled ? c.verdict : QString());
      EXPECT_EQ(bench.DeviceCells(row, values), spoiled ? QStringList(3) : good[row - 1]);
    }
    EXPECT_FALSE(bench.job.Store_values);
  }
}

// An echoing level converter is found by itself and its echo taken off
// every reply: the reading is the sound line's, and the memo says so once.
TEST(LineFaults, AnEchoingConverterIsFoundAndEveryRowReadsAsOnASoundLine) {
  const std::initializer_list<int> values = {kColValue, kColUnit, kColPulses};
  QList<QStringList> rows;
  for (const bool echo : {false, true}) {
    SimBench bench;
    bench.Open();
    ListMeters(bench);
    bench.line.faults.echo = echo;
    bench.station.search.BitBtn16Click();
    ASSERT_TRUE(bench.Run(60 * 1000));
    for (int row = 1; row <= 3; ++row) {
      ASSERT_TRUE(bench.station.search.Outcome(row).has_value());
      EXPECT_EQ(bench.station.search.Outcome(row)->verdict, QString()) << row;
      rows << bench.DeviceCells(row, values);
    }
    EXPECT_EQ(bench.Memo().count("The converter echoes what is sent; the echo is taken off "
                                 "every reply"),
              echo ? 1 : 0);
  }
  EXPECT_EQ(rows.mid(3), rows.mid(0, 3));
  EXPECT_FALSE(rows[0][0].isEmpty());
}

// An acknowledgement that arrives twice: the selection is not taken, and
// automatic addressing tries each device three times and leaves its row as
// it was. Behind an echo the same acknowledgement is the device's answer.
TEST(LineFaults, ASelectionAnsweredTwiceIsNotTakenButOneBehindAnEchoIs) {
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo" : "E5 twice");
    SimBench bench;
    bench.Open();
    (echo ? bench.line.faults.echo : bench.line.faults.doubleAck) = true;

    bench.controls.Edit_ID = "42000299";
    bench.station.secondary.BitBtn17Click();
    ASSERT_TRUE(bench.Run());
    EXPECT_EQ(bench.Memo().contains("Device 42000299 selecting...success"), echo);
    EXPECT_EQ(bench.Memo().contains("Device 42000299 selecting failed"), !echo);
    EXPECT_EQ(bench.station.secondary.Device_selected, echo);

    bench.Memo().clear();
    bench.tables.Grid_devices.SetRowCount(3);
    bench.tables.Grid_devices.SetCell(kColId, 1, "42000299");
    bench.tables.Grid_devices.SetCell(kColId, 2, "31000201");
    bench.station.autoAddressing.UD_from = 20;
    ASSERT_TRUE(bench.station.autoAddressing.BitBtn25Click());
    EXPECT_EQ(bench.Memo().count("42000299 device selecting...failed"), echo ? 0 : 3);
    EXPECT_EQ(bench.Memo().count("31000201 device selecting...failed"), echo ? 0 : 3);
    EXPECT_EQ(bench.Memo().filter("has a problem").size(), echo ? 0 : 2);
    EXPECT_EQ(bench.DeviceCells(1, {kColId, kColAddress}),
              (QStringList{"42000299", echo ? "20" : ""}));
    EXPECT_EQ(bench.router.SimBus().FindById(42000299)->address, echo ? 20 : 0);
  }
}

}  // namespace
}  // namespace tarvio
