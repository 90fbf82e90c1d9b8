/*
 * Tests of the automatic addressing job on a simulated bus. Each test fills the device table with
 * IDs, starts the job with a start address and the counters switch, and then compares the memo
 * lines, the table's columns, the addresses the simulated devices now hold, the paused time and
 * the progress calls with fixed values. Standard devices take consecutive addresses; counters take
 * one address per input and have their rows rebuilt. Other tests check that the job refuses
 * duplicates, a closed port or a busy bus, and that it stops when the log cannot be written.
 */
#include "jobs/AutoAddressingJob.h"

#include "core/Errors.h"
#include "support/SimBench.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tarvio {
namespace {

using test::SimBench;

// Milliseconds of one pause of the job; expected paused times are written as counts of it.
constexpr int kDelay = 1200;

// A device table of these IDs, one per body row ("" for an empty row).
void List(SimBench& bench, const QStringList& ids) {
  // Row 0 is the header, so n IDs need n + 1 rows; the tariff grid is sized the same so both
  // tables keep equal row counts.
  bench.tables.Grid_devices.SetRowCount(int(ids.size()) + 1);
  bench.tables.Grid_tarriff.SetRowCount(int(ids.size()) + 1);
  for (int row = 1; row <= ids.size(); ++row) {
    // Body rows are 1 to n; an empty string leaves that row's ID empty for the job to reject.
    bench.tables.Grid_devices.SetCell(kColId, row, ids[row - 1]);
  }
}

QStringList Column(const SimBench& bench, int col) {
  QStringList cells;
  const StringGrid& devices = bench.tables.Grid_devices;
  // Starts at row 1, so the header never appears in the compared lists.
  for (int row = 1; row < devices.RowCount(); ++row) cells << devices.Cell(col, row);
  return cells;
}

int BusAddress(SimBench& bench, const QString& id) {
  // Reads the address the simulated device itself now answers at, which shows the telegram reached
  // it and not just that the table changed.
  return bench.router.SimBus().FindById(id.toUInt())->address;
}

// Check_type chooses the counters path; the returned flag is false when the job refuses to start.
bool AutoAddress(SimBench& bench, int from, bool counters) {
  bench.controls.Check_type = counters;
  bench.station.autoAddressing.UD_from = from;
  return bench.station.autoAddressing.BitBtn25Click();
}

QString Selected(const QString& id) {
  return id + " device selecting...success";
}
QString Changed(const QString& id, int address) {
  return QStringLiteral("Device %1 network address changed to %2").arg(id).arg(address);
}

// Trace: from 20, the three IDs take 20, 21 and 22, and the fourth row's empty ID gives the
// "wrong" line. Three devices times two answered telegrams gives the six delays.
TEST(AutoAddressing, StandardDevicesTakeConsecutiveAddressesFromTheStartNumber) {
  SimBench bench;
  bench.Open();
  List(bench, {"42000299", "31000201", "31000202", ""});
  std::vector<std::pair<int, int>> rows;
  bench.feedback.echoProgress = [&](int, int row, int of) { rows.emplace_back(row, of); };

  ASSERT_TRUE(AutoAddress(bench, 20, false));
  EXPECT_EQ(bench.Memo(),
            (QStringList{Selected("42000299"), Changed("42000299", 20), Selected("31000201"),
                         Changed("31000201", 21), Selected("31000202"), Changed("31000202", 22),
                         "Device ID  at row 4 is wrong...aborting"}));
  EXPECT_EQ(Column(bench, kColAddress), (QStringList{"20", "21", "22", ""}));
  EXPECT_EQ(BusAddress(bench, "42000299"), 20);
  EXPECT_EQ(BusAddress(bench, "31000202"), 22);
  // Each device answered at once: one delay for its selection, one for its
  // address.
  EXPECT_EQ(bench.clock.PausedMs(), 6 * kDelay);
  // One progress call per row as (row, rows), then (0, 0) when the run ends.
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}, {0, 0}}));
  EXPECT_FALSE(bench.station.autoAddressing.BusJobRunning());
  // Each address change is logged; the taken addresses of "Set" stay as
  // they were.
  QFile log(QDir(bench.home.path()).filePath("log.txt"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll().count("Sent, Changing primary address, "), 3);
  // The job does not mark its addresses in the secondary selection's taken list.
  EXPECT_FALSE(bench.station.secondary.Taken_addresses[20]);
}

TEST(AutoAddressing, StandardDevicesRowByRow) {
  struct Case {
    const char* what;
    QStringList ids;
    int from;
    QStringList memo;
    QStringList addresses;  // the column afterwards
    int pausedDelays;
  };
  const QString noResponse = "No response, timeout expired";
  const QString failed = "11111111 device selecting...failed";
  // Trace: from 249 the first device takes 249, and the next address would be 250, so the run
  // stops after two delays. Three failed selection tries and the later device's two telegrams give
  // five delays. A seven-digit ID and one with a letter are refused without any telegram. A
  // repeated ID is selected again and takes the next address.
  const Case cases[] = {
      {"the end is reached after the first",
       {"42000299", "31000201", "31000202"},
       249,
       {Selected("42000299"), Changed("42000299", 249),
        "Auto addressing number reached 250...exiting"},
       {"249", "", ""},
       2},
      {"three failed selections, then the next row",
       {"11111111", "31000201"},
       5,
       {noResponse, failed, noResponse, failed, noResponse, failed,
        "Device 11111111 has a problem, aborting address changing", Selected("31000201"),
        Changed("31000201", 5)},
       {"", "5"},
       5},
      {"IDs the selection cannot carry",
       {"1234567", "1234567A", "31000201"},
       30,
       {"Device ID 1234567 at row 1 is wrong...aborting",
        "Device ID 1234567A at row 2 is wrong...aborting", Selected("31000201"),
        Changed("31000201", 30)},
       {"", "", "30"},
       2},
      {"the same ID twice: both are tried",
       {"31000201", "31000201"},
       40,
       {Selected("31000201"), Changed("31000201", 40), Selected("31000201"),
        Changed("31000201", 41)},
       {"40", "41"},
       4},
  };
  // A fresh bench per case, so addresses set on the simulated bus do not carry over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimBench bench;
    bench.Open();
    List(bench, c.ids);
    ASSERT_TRUE(AutoAddress(bench, c.from, false));
    EXPECT_EQ(bench.Memo(), c.memo);
    EXPECT_EQ(Column(bench, kColAddress), c.addresses);
    EXPECT_EQ(bench.clock.PausedMs(), c.pausedDelays * kDelay);
  }
}

// Trace: from 10, the two inputs of 57000108 take 10 and 11, the single input of 57000202 takes
// 12, and the three of 57000201 take 13 to 15. The rebuilt rows keep the type, factor, unit and
// model columns but drop the description and the last column.
TEST(AutoAddressing, CountersAreRebuiltWithOneRowPerInputAndAnswerThere) {
  SimBench bench;
  bench.Open();
  // 2 inputs, 1 input, 3 inputs; what the rows said before.
  List(bench, {"57000108", "57000202", "57000201"});
  StringGrid& devices = bench.tables.Grid_devices;
  devices.SetRow(2, {"57000202", "", "Gas", "1.000", "m3", "VLM", "cellar", "", "", "QTRA-1"});
  devices.SetCell(kColDescription, 1, "garage");
  bench.tables.SetChecked(1, true);

  ASSERT_TRUE(AutoAddress(bench, 10, true));
  const QStringList rows[] = {
      {"57000108", "10"}, {"57000108", "11"}, {"57000202", "12", "Gas", "1.000", "m3", "VLM"},
      {"57000201", "13"}, {"57000201", "14"}, {"57000201", "15"},
  };
  ASSERT_EQ(devices.RowCount(), 7);  // no empty row at the end
  for (int row = 1; row <= 6; ++row) {
    SCOPED_TRACE(row);
    QStringList expected = rows[row - 1];
    while (expected.size() < 13) expected << "";
    EXPECT_EQ(devices.Row(row), expected);
  }
  EXPECT_TRUE(bench.tables.Checked(1));  // check marks stay as they were
  EXPECT_TRUE(bench.Memo().contains(Changed("57000201", 13)));

  // Every input answers at its own address.
  bench.SetRange(10, 16);
  bench.station.search.Butt_searchClick();
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(Column(bench, kColAddress), (QStringList{"10", "11", "12", "13", "14", "15"}));
}

TEST(AutoAddressing, CountersEdgeCases) {
  // A counter whose model names no inputs.
  sim::Network network = sim::DefaultNetwork();
  // Copies a known counter under a new ID and version, giving a model the table cannot map to any
  // inputs.
  sim::Device none = *std::find_if(network.devices.begin(), network.devices.end(),
                                   [](const sim::Device& d) { return d.id == 57000202; });
  none.id = 57000300;
  none.version = 0x20;
  network.devices.push_back(none);

  struct Case {
    const char* what;
    QStringList ids;
    int from;
    QStringList idsAfter;  // the ID column afterwards
    QStringList addressesAfter;
    QString lastLine;
  };
  // With nobody answering or a meter answering E5, the rebuilt table keeps a single empty row. A
  // counter with no inputs still uses address 1, so the next one takes 2. When 250 is reached, the
  // table keeps its rows and only the first address is written.
  const Case cases[] = {
      {"nobody answers",
       {"11111111", "22222222"},
       1,
       {""},
       {""},
       "Device 22222222 has a problem, aborting address changing"},
      {"a meter answers E5, not a long frame",
       {"42000299"},
       1,
       {""},
       {""},
       "Device 42000299 network address not changed"},
      {"no inputs: no row, but the address is used",
       {"57000300", "57000202"},
       1,
       {"57000202"},
       {"2"},
       Changed("57000202", 2)},
      {"the end is reached: the table is not rebuilt",
       {"57000107", "57000202"},
       248,
       {"57000107", "57000202"},
       {"248", ""},
       "Auto addressing number reached 250...exiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimBench bench(network);
    bench.Open();
    List(bench, c.ids);
    // The row a reading left off at: no reply of this run lands there.
    bench.job.Read_row = 1;
    ASSERT_TRUE(AutoAddress(bench, c.from, true));
    EXPECT_EQ(Column(bench, kColId), c.idsAfter);
    EXPECT_EQ(Column(bench, kColAddress), c.addressesAfter);
    // Rebuilt rows leave the type column empty.
    EXPECT_EQ(Column(bench, kColType), QStringList(c.idsAfter.size(), ""));
    EXPECT_EQ(bench.Memo().last(), c.lastLine);
    if (QString(c.what).startsWith("no inputs")) {
      EXPECT_TRUE(bench.Memo().contains("Incorrect number of inputs read..."));
    }
  }
}

TEST(AutoAddressing, CountersListedTwiceRefuseToStart) {
  // Two empty IDs count as duplicates just as two equal ones do.
  for (const QStringList& ids :
       {QStringList{"57000108", "57000202", "57000108"}, QStringList{"", "57000202", ""}}) {
    SimBench bench;
    bench.Open();
    List(bench, ids);
    EXPECT_FALSE(AutoAddress(bench, 1, true));
    EXPECT_EQ(bench.feedback.messages,
              QStringList{
                  "Duplicate ID numbers in the table. Correct errors before using this function"});
    EXPECT_EQ(bench.Memo(),
              QStringList{"Duplicate ID numbers in the table. Correct errors using this "
                          "function, exiting..."});
    // The check comes before any telegram, so the simulated bus hears nothing and the ID column
    // stays as listed.
    EXPECT_EQ(bench.framesHeard, 0);
    EXPECT_EQ(Column(bench, kColId), ids);
  }
}

TEST(AutoAddressing, TheRunHoldsTheBusAndNothingElseStartsInsideIt) {
  SimBench bench;
  List(bench, {"31000201"});
  // Without Open there is no port, so the job refuses before touching the bus.
  EXPECT_FALSE(AutoAddress(bench, 1, false));
  EXPECT_EQ(bench.feedback.messages, QStringList{"You are not connected to any serial port!"});

  bench.Open();
  // Inside the run, each progress call tries a search and a device selection. Both must be refused
  // with a memo line and leave their timers stopped.
  bench.feedback.echoProgress = [&](int, int, int rows) {
    // The final (0, 0) call comes after the run has ended, so nothing is started there.
    if (rows == 0) return;
    bench.station.search.Butt_searchClick();
    bench.controls.Edit_ID = "31000202";
    bench.station.secondary.BitBtn17Click();
  };
  ASSERT_TRUE(AutoAddress(bench, 1, false));
  EXPECT_FALSE(bench.station.Timer_UART->IsRunning());
  EXPECT_FALSE(bench.station.Timer_select->IsRunning());
  ASSERT_GE(bench.Memo().size(), 2);
  EXPECT_TRUE(bench.Memo()[0].startsWith("The bus is busy with the automatic addressing;"));
  EXPECT_EQ(bench.Memo()[1],
            "The bus is busy with the automatic addressing; the selection of a device was not "
            "started.");

  // And it does not start while another job holds the bus.
  bench.feedback.echoProgress = nullptr;
  bench.Memo().clear();
  bench.SetRange(1, 3);
  // The search still holds the bus when addressing is started, so addressing is refused with a
  // search-specific line.
  bench.station.search.Butt_searchClick();
  EXPECT_FALSE(AutoAddress(bench, 1, false));
  EXPECT_EQ(bench.Memo(), QStringList{"The bus is busy with the search of the bus; the automatic "
                                      "addressing was not started."});
}

TEST(AutoAddressing, ALogThatCannotBeWrittenEndsTheRunAfterTheFirstChange) {
  SimBench bench;
  bench.Open();
  // A folder where the log should be: it cannot be opened as a file.
  ASSERT_TRUE(QDir(bench.home.path()).mkdir("log.txt"));
  List(bench, {"57000202", "57000108"});
  // The error leaves the job while it still holds the bus, so the checks after it show that the
  // bus and View_only are released anyway.
  EXPECT_THROW(AutoAddress(bench, 1, true), Error);
  EXPECT_FALSE(bench.station.autoAddressing.BusJobRunning());
  EXPECT_FALSE(bench.job.View_only);
  // The telegram went out and the counter took the address, but nothing
  // after it happened: no address in the table, no rebuild.
  EXPECT_EQ(BusAddress(bench, "57000202"), 1);
  EXPECT_EQ(Column(bench, kColId), (QStringList{"57000202", "57000108"}));
  EXPECT_EQ(Column(bench, kColAddress), (QStringList{"", ""}));
  // The second counter keeps its own address 8, because no telegram reached it after the error.
  EXPECT_EQ(BusAddress(bench, "57000108"), 8);
}

}  // namespace
}  // namespace tarvio
