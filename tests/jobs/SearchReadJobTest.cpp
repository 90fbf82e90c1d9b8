#include "jobs/SearchReadJob.h"

#include "support/SimBench.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

namespace tarvio {
namespace {

using test::SimBench;

constexpr int kDelay = 1200;  // the default response delay, ms
const QString kNoResponse = "No response, timeout expired";

// What a search of the default network appends, by row: ID, Address,
// Measuring, MFR.
const QList<QStringList> kDefaultDevices = {
    {"31000101", "1", "Heat", "ABC"},        {"31000102", "2", "Heat", "DEF"},
    {"42000205", "5", "Hot Water", "GHI"},   {"57000107", "7", "Hot Water", "VLM"},
    {"57000108", "8", "Electricity", "VLM"},
};

// The memo of a search from `from` to `to` in which the given addresses
// answer with a valid frame.
QStringList SearchMemo(int from, int to, const QList<int>& found) {
  QStringList memo;
  for (int a = from; a <= to; ++a) {
    memo << QString("Testing device %1").arg(a);
    memo << (found.contains(a) ? QString("Found device with address %1...reading").arg(a)
                               : kNoResponse);
  }
  return memo;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> list;
  for (int a = from; a <= to; ++a) list.push_back(a);
  return list;
}

// Runs a whole search and expects it to end by itself.
void Search(SimBench& bench, int from, int to) {
  bench.SetRange(from, to);
  bench.station.search.Butt_searchClick();
  ASSERT_TRUE(bench.station.Timer_UART->IsRunning());
  ASSERT_TRUE(bench.Run());
}

// A device table of hand-typed address cells, every row checked.
void FillAddresses(SimBench& bench, const QStringList& addresses) {
  StringGrid& devices = bench.tables.Grid_devices;
  devices.SetRowCount(int(addresses.size()) + 1);
  bench.tables.Grid_tarriff.SetRowCount(int(addresses.size()) + 1);
  for (int row = 1; row <= addresses.size(); ++row) {
    devices.SetCell(kColAddress, row, addresses[row - 1]);
    bench.tables.SetChecked(row, true);
  }
}

TEST(SearchJob, AllAddressesOfTheDefaultNetworkFindTheFiveDevicesInVirtualTime) {
  SimBench bench;
  bench.Open();
  // What the tables held before is cleared, check marks included.
  FillAddresses(bench, {"40", "41", "42", "43", "44", "45", "46"});
  bench.tables.Grid_devices.SetCell(kColValue, 3, "99.000");
  bench.tables.Grid_tarriff.SetCell(kCntTotal, 2, "1.000 m3");

  QElapsedTimer wall;
  wall.start();
  const qint64 startMs = bench.NowMs();
  Search(bench, 1, 250);
  const qint64 wallMs = wall.elapsed();
  std::cout << "[ wall time ] search of 250 addresses: " << wallMs << " ms\n";
  RecordProperty("wall_ms", int(wallMs));

  // Two response delays per address: send tick, check tick.
  EXPECT_EQ(bench.NowMs() - startMs, 250LL * 2 * kDelay);
  EXPECT_LT(wallMs, 2000);

  EXPECT_EQ(bench.requested, Range(1, 250));  // never 251
  EXPECT_EQ(bench.Memo(), SearchMemo(1, 250, {1, 2, 5, 7, 8}));
  EXPECT_EQ(bench.Status(), "Total devices found = 5");
  EXPECT_EQ(bench.job.Found_count, 5);
  EXPECT_FALSE(bench.job.Search_mode);

  // One row per device and no empty row after the last, in both tables.
  const StringGrid& devices = bench.tables.Grid_devices;
  const StringGrid& counters = bench.tables.Grid_tarriff;
  ASSERT_EQ(devices.RowCount(), 6);
  ASSERT_EQ(counters.RowCount(), 6);
  for (int row = 1; row <= 5; ++row) {
    SCOPED_TRACE(row);
    const QStringList& d = kDefaultDevices[row - 1];
    QStringList expected(13);
    expected[kColId] = d[0];
    expected[kColAddress] = d[1];
    expected[kColMeasuring] = d[2];
    expected[kColMfr] = d[3];
    EXPECT_EQ(devices.Row(row), expected);
    EXPECT_EQ(counters.Row(row).mid(0, 4), d.mid(0, 3) + QStringList{""});
    EXPECT_FALSE(bench.tables.Checked(row));
  }
  EXPECT_FALSE(bench.tables.Checked(6));
  EXPECT_EQ(devices.Row(0), DeviceTable::DeviceHeaders());
}

TEST(SearchJob, OneAddressIsOneSendAndOneCheck) {
  struct Case {
    int address;
    QString total;
    QString row1;  // the address cell of the only body row afterwards
  };
  const Case cases[] = {{5, "Total devices found = 1", "5"},
                        {3, "Total devices found = 0", ""},
                        {250, "Total devices found = 0", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    SimBench bench;
    bench.Open();
    const qint64 startMs = bench.NowMs();
    Search(bench, c.address, c.address);
    EXPECT_EQ(bench.NowMs() - startMs, 2 * kDelay);
    EXPECT_EQ(bench.requested, std::vector<int>{c.address});
    EXPECT_EQ(bench.Memo(), SearchMemo(c.address, c.address, {5}));
    EXPECT_EQ(bench.Status(), c.total);
    EXPECT_EQ(bench.tables.Grid_devices.RowCount(), 2);
    EXPECT_EQ(bench.tables.Grid_tarriff.RowCount(), 2);
    EXPECT_EQ(bench.tables.Grid_devices.Cell(kColAddress, 1), c.row1);
    EXPECT_EQ(bench.tables.Grid_tarriff.Cell(1, 1), c.row1);
  }
}

TEST(SearchJob, RefusalsComeInTheirOrderAndChangeNothing) {
  struct Case {
    const char* what;
    bool open;
    QString start, end;  // as typed; the position follows the text
    QStringList messages;
  };
  const QStringList notConnected = {"You are not connected to any serial port!"};
  const QStringList tooMany = {"Maximum allowed search count is 250 devices!"};
  const QStringList reversed = {"Start address is greater than End address!"};
  const Case cases[] = {
      {"port closed", false, "1", "10", notConnected},
      {"port closed before everything", false, "6", "251", notConnected},
      {"end field empty", true, "1", "", {}},
      {"end field empty before the range", true, "251", "", {}},
      {"end 251", true, "1", "251", tooMany},
      {"start 251", true, "251", "250", tooMany},
      {"start 251 above end", true, "251", "10", tooMany},
      {"end below start", true, "6", "5", reversed},
      // Text that is no number leaves the up-down at its last position; the
      // search must not run over that range instead.
      {"end too long for a number", true, "1", "99999999999", tooMany},
      {"start with a letter", true, "1x", "10", tooMany},
      {"start empty", true, "", "10", tooMany},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimBench bench;
    if (c.open) bench.Open();
    FillAddresses(bench, {"1", "2"});
    bench.job.Found_count = 7;
    // A field that holds no number leaves its up-down where it was.
    bool number = false;
    bench.controls.Edit_count_min = c.start;
    if (const int start = c.start.toInt(&number); number) bench.controls.UD_count_min = start;
    bench.controls.Edit_count = c.end;
    if (const int end = c.end.toInt(&number); number) bench.controls.UD_count = end;

    bench.station.search.Butt_searchClick();

    EXPECT_EQ(bench.feedback.messages, c.messages);
    EXPECT_TRUE(bench.feedback.questions.isEmpty());
    EXPECT_FALSE(bench.station.Timer_UART->IsRunning());
    EXPECT_FALSE(bench.job.Search_mode);
    EXPECT_EQ(bench.job.Found_count, 7);
    EXPECT_EQ(bench.tables.Grid_devices.RowCount(), 3);
    EXPECT_EQ(bench.tables.Grid_devices.Cell(kColAddress, 2), "2");
    EXPECT_TRUE(bench.tables.Checked(1));
    EXPECT_TRUE(bench.Run());
    EXPECT_TRUE(bench.requested.empty());
  }
}

TEST(SearchJob, NoToTheConfirmationLeavesTheLastSearchAlone) {
  SimBench bench;
  bench.Open();
  Search(bench, 1, 10);
  // "Add row" leaves an empty last row that a stopped search would drop.
  bench.tables.BitBtn12Click();
  bench.tables.SetChecked(2, true);
  const QList<QStringList> devicesBefore = [&] {
    QList<QStringList> rows;
    for (int r = 0; r < bench.tables.Grid_devices.RowCount(); ++r)
      rows << bench.tables.Grid_devices.Row(r);
    return rows;
  }();
  ASSERT_EQ(devicesBefore.size(), 7);
  const QStringList measurementBefore = bench.tables.Grid_measurement.Row(1);
  const std::vector<int> requestsBefore = bench.requested;

  bench.feedback.questions.clear();
  bench.feedback.answers = {false};
  bench.station.search.Butt_searchClick();
  EXPECT_EQ(
      bench.feedback.questions,
      QStringList{"Search confirmation: This will clear devices in the table, are you sure?"});
  EXPECT_FALSE(bench.station.Timer_UART->IsRunning());
  EXPECT_EQ(bench.job.Found_count, 5);
  EXPECT_TRUE(bench.tables.Checked(2));
  EXPECT_EQ(bench.tables.Grid_measurement.Row(1), measurementBefore);

  bench.station.search.Butt_readClick();
  EXPECT_EQ(bench.Status(), "Total devices found = 5");
  ASSERT_EQ(bench.tables.Grid_devices.RowCount(), 7);
  EXPECT_EQ(bench.tables.Grid_tarriff.RowCount(), 7);
  for (int r = 0; r < 7; ++r) EXPECT_EQ(bench.tables.Grid_devices.Row(r), devicesBefore[r]);
  EXPECT_TRUE(bench.Run());
  EXPECT_EQ(bench.requested, requestsBefore);
}

TEST(SearchJob, StopKeepsTheFoundRowsAndDropsOnlyTheDeviceTablesEmptyRow) {
  SimBench bench;
  bench.Open();
  bench.SetRange(1, 10);
  bench.station.search.Butt_searchClick();
  // Up to the check tick of address 6: 1, 2 and 5 have answered.
  bench.clock.Advance(12 * kDelay);
  ASSERT_EQ(bench.requested, Range(1, 6));

  bench.station.search.Butt_readClick();
  EXPECT_FALSE(bench.station.Timer_UART->IsRunning());
  EXPECT_FALSE(bench.job.Search_mode);
  EXPECT_EQ(bench.Status(), "Total devices found = 3");
  const StringGrid& devices = bench.tables.Grid_devices;
  ASSERT_EQ(devices.RowCount(), 4);
  EXPECT_EQ(bench.tables.Grid_tarriff.RowCount(), 5);
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(bench.DeviceCells(row, {kColId, kColAddress, kColMeasuring, kColMfr}),
              kDefaultDevices[row - 1]);
  }
  EXPECT_TRUE(bench.tables.Grid_tarriff.Row(4).join("").isEmpty());

  // Nothing more goes on the wire, and a second stop drops no further row.
  EXPECT_TRUE(bench.Run());
  EXPECT_EQ(bench.requested, Range(1, 6));
  bench.station.search.Butt_readClick();
  EXPECT_EQ(devices.RowCount(), 4);
  EXPECT_EQ(bench.tables.Grid_tarriff.RowCount(), 5);
}

TEST(SearchJob, LoweringTheEndBelowTheAddressUnderTestEndsAtTheNextCheck) {
  SimBench bench;
  bench.Open();
  bench.SetRange(1, 250);
  const qint64 startMs = bench.NowMs();
  bench.station.search.Butt_searchClick();
  bench.clock.Advance(17 * kDelay);  // address 9 has just been sent
  ASSERT_EQ(bench.requested, Range(1, 9));

  bench.SetRange(1, 5);
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.NowMs() - startMs, 18 * kDelay);
  EXPECT_EQ(bench.requested, Range(1, 9));
  EXPECT_EQ(bench.Memo(), SearchMemo(1, 9, {1, 2, 5, 7, 8}));
  EXPECT_EQ(bench.Status(), "Total devices found = 5");
  EXPECT_EQ(bench.tables.Grid_devices.RowCount(), 6);
  EXPECT_EQ(bench.tables.Grid_tarriff.RowCount(), 6);
}

TEST(SearchJob, AGarbledAnswerIsCountedButNotListed) {
  // Two meters share address 3: their answers collide into one frame that
  // fails its check.
  SimBench bench(sim::ParseNetwork(R"({"devices": [
    {"kind": "meter", "address": 1, "id": "31000101", "manufacturer": "ABC",
     "medium": "0x04", "energy_kwh": 12345},
    {"kind": "meter", "address": 3, "id": "31000103", "manufacturer": "ABC",
     "medium": "0x04", "energy_kwh": 100},
    {"kind": "meter", "address": 3, "id": "42000203", "manufacturer": "GHI",
     "medium": "0x16", "energy_kwh": 2000},
    {"kind": "meter", "address": 4, "id": "31000104", "manufacturer": "ABC",
     "medium": "0x04", "energy_kwh": 7}
  ]})"));
  bench.Open();
  Search(bench, 1, 5);

  EXPECT_EQ(
      bench.Memo(),
      (QStringList{"Testing device 1", "Found device with address 1...reading", "Testing device 2",
                   kNoResponse, "Testing device 3", "Error in last_byte or CRC",
                   "Found device with address 3...reading", "Testing device 4",
                   "Found device with address 4...reading", "Testing device 5", kNoResponse}));
  EXPECT_EQ(bench.Status(), "Total devices found = 3");
  ASSERT_EQ(bench.tables.Grid_devices.RowCount(), 3);
  EXPECT_EQ(bench.tables.Grid_tarriff.RowCount(), 3);
  EXPECT_EQ(bench.DeviceCells(1, {kColId, kColAddress}), (QStringList{"31000101", "1"}));
  EXPECT_EQ(bench.DeviceCells(2, {kColId, kColAddress}), (QStringList{"31000104", "4"}));
}

TEST(SearchJob, WithTheCounterSwitchEachDeviceGetsItsOwnModelAndPulseWidth) {
  SimBench bench;
  bench.Open();
  bench.controls.Check_type = true;
  Search(bench, 1, 10);

  ASSERT_EQ(bench.tables.Grid_devices.RowCount(), 6);
  // Address, Type, Pulse width. The meters' version and status bytes name no
  // counter model.
  const QList<QStringList> expected = {
      {"1", "Unknown", "Not supported"}, {"2", "Unknown", "Not supported"},
      {"5", "QTRA-0", "Not supported"},  {"7", "QTRA-4", "50ms"},
      {"8", "QTRB-2", "10ms"},
  };
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(bench.DeviceCells(row, {kColAddress, kColType, kColPulseWidth}), expected[row - 1]);
  }
  EXPECT_EQ(bench.Status(), "Total devices found = 5");
}

TEST(SearchJob, OnAnotherFrameThanTheDevicesTheMasterFindsWhatARealBusWouldShow) {
  // The default devices are on 8E1 and check the parity of what they hear:
  // a request that reaches one garbled is not understood. The bytes of the
  // requests to 2 and 7 all have an odd number of ones, so the stop bit of a
  // master without parity stands where a 1 is expected.
  const struct {
    const char* parity;
    const char* dataBits;
    QStringList found;
  } cases[] = {
      {"Even", "8", {"1", "2", "5", "7", "8"}},
      {"None", "8", {"2", "7"}},
      {"Mark", "8", {"2", "7"}},
      {"Odd", "8", {}},
      {"Space", "8", {}},
      {"Even", "7", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1, %2 data bits").arg(c.parity, c.dataBits).toStdString());
    SimBench bench;
    bench.Open("2400", c.parity, c.dataBits);
    Search(bench, 1, 10);
    QStringList found;
    for (int row = 1; row < bench.tables.Grid_devices.RowCount(); ++row) {
      const QString address = bench.tables.Grid_devices.Cell(kColAddress, row);
      if (!address.isEmpty()) found << address;
    }
    EXPECT_EQ(found, c.found);
  }

  // The same from the devices' side: meters without parity among others on
  // 8E1 hear an 8E1 master's request to 1 garbled (5Ch has four ones), the one
  // to 2 whole; the master takes their answers without checking parity.
  SimBench mixed(sim::ParseNetwork(R"({"devices": [
    {"kind": "meter", "address": 1, "id": "31000101", "manufacturer": "ABC", "parity": "None",
     "energy_kwh": 1},
    {"kind": "meter", "address": 2, "id": "31000102", "manufacturer": "ABC", "parity": "None",
     "energy_kwh": 2},
    {"kind": "meter", "address": 3, "id": "31000103", "manufacturer": "ABC", "energy_kwh": 3}
  ]})"));
  mixed.Open();
  Search(mixed, 1, 3);
  EXPECT_EQ(mixed.Memo(), SearchMemo(1, 3, {2, 3}));
}

TEST(SearchJob, ADeviceThatAnswersTwiceIsFoundOnce) {
  // The same meter twice on the line: once in time, once again 1.3 s later,
  // after the check of its address.
  SimBench bench(sim::ParseNetwork(R"({"devices": [
    {"kind": "meter", "address": 1, "id": "31000101", "manufacturer": "ABC", "energy_kwh": 12345},
    {"kind": "meter", "address": 1, "id": "31000101", "manufacturer": "ABC", "energy_kwh": 12345,
     "latency_ms": 1300},
    {"kind": "meter", "address": 3, "id": "31000103", "manufacturer": "ABC", "energy_kwh": 7}
  ]})"));
  bench.Open();
  Search(bench, 1, 3);
  EXPECT_EQ(bench.Memo(), SearchMemo(1, 3, {1, 3}));
  EXPECT_EQ(bench.Status(), "Total devices found = 2");
  ASSERT_EQ(bench.tables.Grid_devices.RowCount(), 3);
  EXPECT_EQ(bench.DeviceCells(1, {kColId, kColAddress}), (QStringList{"31000101", "1"}));
  EXPECT_EQ(bench.DeviceCells(2, {kColId, kColAddress}), (QStringList{"31000103", "3"}));
}

TEST(ReadJob, ALateReplyIsNeverWrittenIntoTheNextRow) {
  // The meter at 1 answers after its check tick: before the next request
  // (dropped with what is waiting), or after it (not from the address
  // polled). Nobody is at 2.
  const struct {
    int latencyMs;
    QStringList memo;
  } cases[] = {
      {1300,
       {"Reading device with primary address 1", kNoResponse,
        "Reading device with primary address 2", kNoResponse,
        "Reading device with primary address 5"}},
      {2500,
       {"Reading device with primary address 1", kNoResponse,
        "Reading device with primary address 2",
        "Reply from address 1 while address 2 was polled, not taken",
        "Reading device with primary address 5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latencyMs);
    SimBench bench(sim::ParseNetwork(QStringLiteral(R"({"devices": [
      {"kind": "meter", "address": 1, "id": "31000101", "manufacturer": "ABC",
       "energy_kwh": 12345, "latency_ms": %1},
      {"kind": "meter", "address": 5, "id": "42000205", "manufacturer": "GHI", "medium": 7,
       "volume_l": 123456}
    ]})")
                                         .arg(c.latencyMs)
                                         .toUtf8()));
    bench.Open();
    FillAddresses(bench, {"1", "2", "5"});
    bench.station.search.BitBtn16Click();
    ASSERT_TRUE(bench.Run());
    EXPECT_EQ(bench.Memo(), c.memo);
    const std::initializer_list<int> values = {kColValue, kColUnit, kColPulses};
    EXPECT_EQ(bench.DeviceCells(1, values), QStringList(3));
    EXPECT_EQ(bench.DeviceCells(2, values), QStringList(3));
    EXPECT_EQ(bench.DeviceCells(3, values), (QStringList{"123.456", "m3", "123456"}));
  }
}

TEST(ReadJob, EachRowKeepsWhatHappenedToItsDevice) {
  // Two meters share address 3 and garble each other's answer.
  SimBench bench(sim::ParseNetwork(R"({"devices": [
    {"kind": "meter", "address": 1, "id": "31000101", "manufacturer": "ABC", "energy_kwh": 1},
    {"kind": "meter", "address": 3, "id": "31000103", "manufacturer": "ABC", "energy_kwh": 3},
    {"kind": "meter", "address": 3, "id": "42000203", "manufacturer": "GHI", "volume_l": 3},
    {"kind": "meter", "address": 5, "id": "42000205", "manufacturer": "GHI", "volume_l": 5}
  ]})"));
  bench.Open();
  FillAddresses(bench, {"1", "5", "3", "4", "12a"});
  // Row 2 lists the meter that was at 5 before it was replaced.
  bench.tables.Grid_devices.SetCell(kColId, 1, "31000101");
  bench.tables.Grid_devices.SetCell(kColId, 2, "42000999");
  bench.tables.SetChecked(4, false);
  bench.station.search.BitBtn16Click();
  ASSERT_TRUE(bench.Run());

  using S = RowOutcome::Status;
  const struct {
    int row;
    S status;
    QString verdict, id, mfr;
    bool mismatch;
  } cases[] = {
      {1, S::Ok, "", "31000101", "ABC", false},
      {2, S::Ok, "", "42000205", "GHI", true},
      {3, S::Error, "Error in last byte or CRC", "", "", false},
      {5, S::Error, "Error in device primary address at row 5, skipping", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const std::optional<RowOutcome>& o = bench.station.search.Outcome(c.row);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->status, c.status);
    EXPECT_EQ(o->verdict, c.verdict);
    EXPECT_EQ(o->replyId, c.id);
    EXPECT_EQ(o->replyMfr, c.mfr);
    EXPECT_EQ(o->idMismatch, c.mismatch);
  }
  EXPECT_FALSE(bench.station.search.Outcome(4).has_value());  // unchecked
  EXPECT_TRUE(bench.Memo().contains(
      "The device at primary address 5 answered with ID 42000205; row 2 holds ID 42000999"));

  // A row without an answer; the next reading starts afresh.
  bench.tables.Selected_row = 4;
  bench.station.search.BitBtn10Click();
  ASSERT_TRUE(bench.Run());
  ASSERT_TRUE(bench.station.search.Outcome(4).has_value());
  EXPECT_EQ(bench.station.search.Outcome(4)->status, S::NoResponse);
  EXPECT_EQ(bench.station.search.Outcome(4)->verdict, kNoResponse);
  EXPECT_FALSE(bench.station.search.Outcome(1).has_value());
}

TEST(SearchReadJob, AResponseDelayTooShortForTheRateIsPointedOut) {
  const QString hint =
      "The response delay of %1 ms is shorter than the longest reply takes at %2 Bd (%3 ms): "
      "replies may be cut off or missed. Try a response delay of %4 ms.";
  const struct {
    const char* what;
    const char* baud;
    int delay;
    bool read;  // read the rows 7 and 8 instead of searching
    int from, to;
    QString last;  // the memo's last line; empty: no hint, whatever it is
  } cases[] = {
      // The counters' 117-byte replies take 589 ms at 2400 Bd.
      {"counters cut off", "2400", 500, false, 1, 10, hint.arg(500).arg(2400).arg(1197).arg(1200)},
      {"counters cut off when read", "2400", 500, true, 0, 0,
       hint.arg(500).arg(2400).arg(1197).arg(1200)},
      {"long enough", "2400", 1200, false, 1, 10, ""},
      {"long enough when read", "2400", 1200, true, 0, 0, ""},
      // At 300 Bd even a meter's 27 bytes outlast 1200 ms.
      {"meter cut off", "300", 1200, false, 5, 5, hint.arg(1200).arg(300).arg(9570).arg(9600)},
      {"nobody there", "9600", 100, false, 3, 4, hint.arg(100).arg(9600).arg(300).arg(300)},
      {"nobody there, but not for the delay", "9600", 300, false, 3, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimBench bench;
    bench.Open(c.baud);
    bench.station.SetResponseDelay(c.delay);
    if (c.read) {
      FillAddresses(bench, {"7", "8"});
      bench.station.search.BitBtn16Click();
      ASSERT_TRUE(bench.Run());
    } else {
      Search(bench, c.from, c.to);
    }
    const QString last = bench.Memo().last();
    if (c.last.isEmpty()) {
      EXPECT_FALSE(last.startsWith("The response delay")) << last.toStdString();
    } else {
      EXPECT_EQ(last, c.last);
    }
  }
}

TEST(ReadJob, AllCheckedReadsOnlyTheCheckedRowsAndEndsAtTheNextSendTick) {
  SimBench bench;
  bench.Open();
  Search(bench, 1, 10);
  bench.tables.SetChecked(2, true);
  bench.tables.SetChecked(4, true);
  bench.requested.clear();
  bench.Memo().clear();
  const qint64 startMs = bench.NowMs();

  bench.station.search.BitBtn16Click();
  ASSERT_TRUE(bench.Run());
  // Send and check for rows 2 and 4, then the send tick that finds no row.
  EXPECT_EQ(bench.NowMs() - startMs, 5 * kDelay);
  EXPECT_EQ(bench.requested, (std::vector<int>{2, 7}));
  EXPECT_EQ(bench.Memo(), (QStringList{"Reading device with primary address 2",
                                       "Reading device with primary address 7"}));
  EXPECT_FALSE(bench.job.Store_values);

  // The values land in their own rows, stamped with the time of the check.
  const auto stamp = [&](qint64 ms) {
    const QDateTime at = QDateTime(QDate(2026, 12, 6), QTime(14, 5, 9)).addMSecs(ms);
    return QStringList{at.toString("HH:mm:ss"), at.toString("dd.MM.yyyy")};
  };
  const std::initializer_list<int> values = {kColValue, kColUnit, kColTime, kColDate, kColPulses};
  EXPECT_EQ(bench.DeviceCells(2, values),
            QStringList({"8760.000", "kWh"}) + stamp(startMs + 2 * kDelay) + QStringList{"8760"});
  EXPECT_EQ(bench.DeviceCells(4, values),
            QStringList({"4.321", "m3"}) + stamp(startMs + 4 * kDelay) + QStringList{"4321"});
  for (int row : {1, 3, 5}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(bench.DeviceCells(row, values), QStringList(5));
  }
}

TEST(ReadJob, SelectedRowWithAnEmptyAddressHasNothingToRead) {
  SimBench bench;
  bench.Open();
  FillAddresses(bench, {"5", ""});
  bench.tables.Selected_row = 2;
  bench.station.search.BitBtn10Click();
  EXPECT_EQ(bench.Memo(), QStringList{"Nothing to read..."});
  EXPECT_FALSE(bench.station.Timer_UART->IsRunning());
  EXPECT_FALSE(bench.job.Store_values);
  EXPECT_TRUE(bench.Run());
  EXPECT_TRUE(bench.requested.empty());
}

TEST(ReadJob, BadAddressCellsAreReportedAndStillGetTheirCheckTick) {
  SimBench bench;
  bench.Open();
  // Leading zeros are allowed; a number beyond any int is above 250 too.
  FillAddresses(bench, {"12a", "251", "", "0007", "4294967303", "5"});

  qint64 startMs = bench.NowMs();
  bench.station.search.BitBtn16Click();
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.Memo(),
            (QStringList{"Error in device primary address at row 1, skipping", kNoResponse,
                         "Error in device primary address at row 2, skipping", kNoResponse,
                         "Error in device primary address at row 3", kNoResponse,
                         "Reading device with primary address 0007",
                         "Error in device primary address at row 5, skipping", kNoResponse,
                         "Reading device with primary address 5"}));
  EXPECT_EQ(bench.requested, (std::vector<int>{7, 5}));
  EXPECT_EQ(bench.NowMs() - startMs, 12 * kDelay);
  EXPECT_EQ(bench.tables.Grid_devices.Cell(kColPulses, 4), "4321");
  EXPECT_EQ(bench.tables.Grid_devices.Cell(kColMeasuring, 6), "Hot Water");

  // The selected row alone: one send and one check tick, read or reported.
  struct Case {
    int row;
    QStringList memo;
    std::vector<int> requested;
  };
  const Case cases[] = {
      {1, {"Error in device primary address at row 1, skipping", kNoResponse}, {}},
      {2, {"Error in device primary address at row 2, skipping", kNoResponse}, {}},
      {5, {"Error in device primary address at row 5, skipping", kNoResponse}, {}},
      {6, {"Reading device with primary address 5"}, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    bench.Memo().clear();
    bench.requested.clear();
    bench.tables.Selected_row = c.row;
    startMs = bench.NowMs();
    bench.station.search.BitBtn10Click();
    ASSERT_TRUE(bench.Run());
    EXPECT_EQ(bench.Memo(), c.memo);
    EXPECT_EQ(bench.requested, c.requested);
    EXPECT_EQ(bench.NowMs() - startMs, 2 * kDelay);
    EXPECT_FALSE(bench.job.Store_values);
  }
}

}  // namespace
}  // namespace tarvio

namespace tarvio {
namespace {

TEST(SearchReadJob, LongJobsShowHowFarTheyAreAndHideItWhenTheyEnd) {
  test::SimBench bench;
  bench.Open();
  std::vector<std::pair<int, int>> seen;
  bench.feedback.echoProgress = [&](int panel, int done, int total) {
    EXPECT_EQ(panel, kPanelBus);
    seen.emplace_back(done, total);
  };
  bench.SetRange(3, 6);
  bench.station.search.Butt_searchClick();
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}, {0, 0}}));

  // Reading every checked row: the row of the table's rows. The device found
  // and two empty rows; rows 1 and 3 checked.
  seen.clear();
  bench.tables.BitBtn12Click();
  bench.tables.BitBtn12Click();
  bench.tables.BitBtn1Click();
  bench.tables.SetChecked(2, false);
  bench.station.search.BitBtn16Click();
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 3}, {3, 3}, {0, 0}}));
}

}  // namespace
}  // namespace tarvio
