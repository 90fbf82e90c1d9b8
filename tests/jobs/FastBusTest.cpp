// The fast bus engine under the fast search: timed against what the line
// itself needs, its output against the window's search, garbled replies,
// and echoing converters.
#include "jobs/FastBusScan.h"

#include "sim/Bus.h"
#include "support/SimBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <vector>

namespace tarvio {
namespace {

using test::SimBench;

// The least time any master needs for a search of `from` to `to` on this
// network at `baud`, as EN 13757-2 times the line, 11 bits a character: per
// address the REQ_UD2 (5 characters) and then, where a device answers, its
// latency (at least one character) and its reply; where none answers, the
// longest a slave may take to start its answer, 330 bit times + 50 ms, for
// only then is the silence certain. It leaves out what no line can avoid
// but a master adds: the converter's margin and the time to react.
struct LineLimit {
  qint64 ns = 0;
  int silent = 0;  // addresses without a device
};
LineLimit ComputeLineLimit(const sim::Bus& bus, int from, int to, int baud) {
  const qint64 ch = sim::Bus::CharNs(baud);
  LineLimit limit;
  for (int address = from; address <= to; ++address) {
    limit.ns += 5 * ch;
    qint64 answerNs = 0;
    for (const sim::Device& device : bus.Devices()) {
      const int input = device.InputAt(quint8(address));
      if (input < 0) continue;
      const qint64 replyNs =
          std::max(ch, qint64(device.latencyMs) * 1'000'000) + device.RspUd(input).size() * ch;
      answerNs = std::max(answerNs, replyNs);
    }
    if (answerNs == 0) {
      answerNs = 330LL * 1'000'000'000 / baud + 50'000'000;
      ++limit.silent;
    }
    limit.ns += answerNs;
  }
  return limit;
}

// The device table's rows, headers included.
QList<QStringList> Rows(const StringGrid& grid) {
  QList<QStringList> rows;
  for (int row = 0; row < grid.RowCount(); ++row) rows << grid.Row(row);
  return rows;
}

TEST(FastScan, FindsWhatTheSearchFindsWithinTheLineLimit) {
  // The window's search, for the rows the fast one must give.
  SimBench slow;
  slow.Open("2400");
  slow.SetRange(1, 250);
  slow.station.search.Butt_searchClick();
  ASSERT_TRUE(slow.Run());

  struct Case {
    const char* baud;
    int marginMs;
    double ratio;  // at most this times the line limit
  };
  // At 9600 Bd the silence of an address without a device is 90 ms, to
  // which the default margin of 20 ms adds more than a fifth.
  const Case cases[] = {{"2400", 20, 1.2}, {"9600", 20, 1.25}, {"9600", 10, 1.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " Bd, margin " << c.marginMs);
    SimBench bench;
    bench.Open(c.baud);
    bench.station.fast.controls.marginMs = c.marginMs;
    bench.SetRange(1, 250);
    const qint64 startNs = bench.clock.MonoNs();
    bench.station.fastScan.Start();
    ASSERT_TRUE(bench.station.fastScan.BusJobRunning());
    ASSERT_TRUE(bench.Run());
    const qint64 tookNs = bench.clock.MonoNs() - startNs;

    EXPECT_FALSE(bench.station.fastScan.BusJobRunning());
    EXPECT_EQ(Rows(bench.tables.Grid_devices), Rows(slow.tables.Grid_devices));
    EXPECT_EQ(Rows(bench.tables.Grid_tarriff), Rows(slow.tables.Grid_tarriff));
    EXPECT_EQ(bench.Status(), "Total devices found = 5");
    EXPECT_EQ(bench.requested.size(), 250u);  // each address once: no reply was garbled
    EXPECT_EQ(bench.feedback.progress.value(kPanelBus), std::make_pair(0, 0));

    const LineLimit limit =
        ComputeLineLimit(bench.router.SimBus(), 1, 250, c.baud == QString("2400") ? 2400 : 9600);
    const double ratio = double(tookNs) / double(limit.ns);
    std::cout << "[ line limit ] " << c.baud << " Bd, margin " << c.marginMs
              << " ms: " << tookNs / 1'000'000 << " ms of " << limit.ns / 1'000'000 << " ms, ratio "
              << ratio << "\n";
    RecordProperty(std::string("ratio_") + c.baud + "_" + std::to_string(c.marginMs),
                   std::to_string(ratio));
    EXPECT_GE(tookNs, limit.ns);
    EXPECT_LE(ratio, c.ratio);
    // What it takes beyond the line: the margin after each silent address
    // and at most a millisecond or two of reaction per address.
    EXPECT_LE(tookNs, limit.ns + limit.silent * c.marginMs * 1'000'000LL + 250 * 2'000'000LL);
  }
}

TEST(FastScan, AGarbledReplyIsAskedForAgainAndCountsAsTheSearchCountsIt) {
  // Two meters at 3 talk over each other every time; the one at 4 is alone.
  const char* network = R"({"devices": [
    {"kind": "meter", "address": 3, "id": "11110003", "manufacturer": "ABC", "energy_kwh": 1},
    {"kind": "meter", "address": 3, "id": "22220003", "manufacturer": "QRS", "volume_l": 2},
    {"kind": "meter", "address": 4, "id": "33330004", "manufacturer": "ABC", "energy_kwh": 7}]})";
  for (int retries : {0, 1, 2}) {
    SCOPED_TRACE(retries);
    SimBench bench(sim::ParseNetwork(network));
    bench.Open();
    bench.station.fast.controls.retries = retries;
    bench.SetRange(3, 4);
    bench.station.fastScan.Start();
    ASSERT_TRUE(bench.Run());
    std::vector<int> expected(size_t(retries) + 1, 3);
    expected.push_back(4);
    EXPECT_EQ(bench.requested, expected);
    // As in the search: counted, but no row.
    EXPECT_EQ(bench.Status(), "Total devices found = 2");
    EXPECT_EQ(bench.tables.Grid_devices.RowCount(), 2);
    EXPECT_EQ(bench.tables.Grid_devices.Cell(kColId, 1), "33330004");
    EXPECT_EQ(bench.Memo().count("Error in last_byte or CRC"), retries + 1);
  }
}

TEST(FastScan, StopsWhenStoppedAndWhenThePortIsLost) {
  SimBench bench;
  bench.Open();
  bench.SetRange(1, 250);
  bench.station.fastScan.Start();
  bench.clock.Advance(500);  // past the devices at 1 and 2, not as far as the one at 5
  bench.station.fastScan.Stop();
  EXPECT_FALSE(bench.station.busJobs.Running());
  EXPECT_TRUE(bench.Run(1000));
  EXPECT_EQ(bench.tables.Grid_devices.RowCount(), 3);
  EXPECT_EQ(bench.Status(), "Total devices found = 2");

  bench.station.fastScan.Start();
  bench.clock.Advance(500);
  bench.station.busJobs.AbortOnPortLost();
  EXPECT_FALSE(bench.station.fastScan.BusJobRunning());
  EXPECT_TRUE(bench.Run(1000));
  EXPECT_TRUE(bench.Memo().contains("Stopped the fast search of the bus: the port was lost."));
}

// An echoing converter on the simulated line: the link layer takes the echo
// off for the fast search and the window's search alike, whether the echo
// was announced (--echo, "[Line] Echo=1") or found.
TEST(FastScan, AnEchoingConverterIsSeenThroughOnceFound) {
  const QString detected = "The converter echoes what is sent; the echo is taken off every reply";
  struct Case {
    bool echoing;    // the simulated converter echoes
    bool announced;  // the port's Echo was set beforehand
    bool fast;
  };
  const Case cases[] = {{true, false, true},  {true, true, true},   {false, true, true},
                        {false, false, true}, {true, false, false}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "echoing " << c.echoing << " announced " << c.announced << " fast " << c.fast);
    sim::Network network = sim::DefaultNetwork();
    network.echo = c.echoing;
    SimBench bench(network);
    bench.station.Comm1.Echo = c.announced;
    bench.Open();
    bench.SetRange(1, 10);
    if (c.fast) {
      bench.station.fastScan.Start();
    } else {
      bench.station.search.Butt_searchClick();
    }
    ASSERT_TRUE(bench.Run());
    EXPECT_EQ(bench.Status(), "Total devices found = 5");
    EXPECT_EQ(bench.tables.Grid_devices.RowCount(), 6);
    EXPECT_EQ(bench.Memo().count(detected), c.echoing && !c.announced ? 1 : 0);
    EXPECT_EQ(bench.station.Comm1.Echo, c.echoing || c.announced);
    EXPECT_FALSE(bench.Memo().contains("Error in last_byte or CRC"));
  }
}

}  // namespace
}  // namespace tarvio
