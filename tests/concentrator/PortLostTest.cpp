// The adapter pulled while a job works the bus: every job of the station and
// of the concentrator stops with one line, the port shows closed, one message
// says why, nothing more goes on, and the port opens again for the same job.
#include "KvxBench.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvio {
namespace {

using test::KvxSimBench;

// A unit for the pull times below: 3 * kDelay pulls 3600 virtual ms after the start, kDelay * 3 /
// 2 pulls at 1800.
constexpr int kDelay = 1200;
const QString kLost =
    "The connection to SIM was lost (the device was removed or its far end closed). The port has "
    "been closed.";

// The default network's meters at 1, 2 and 5 and counters at 7 and 8, checked.
void ListMeters(KvxSimBench& bench) {
  const QStringList addresses = {"1", "2", "5", "7", "8"};
  // Both tables get the same row count, five rows plus the fixed one.
  bench.tables.Grid_devices.SetRowCount(int(addresses.size()) + 1);
  bench.tables.Grid_tarriff.SetRowCount(int(addresses.size()) + 1);
  for (int row = 1; row <= addresses.size(); ++row) {
    bench.tables.Grid_devices.SetCell(kColAddress, row, addresses[row - 1]);
    bench.tables.SetChecked(row, true);
  }
}

// Only the ID column is filled; the rows are left unchecked.
void ListIds(KvxSimBench& bench, const QStringList& ids) {
  bench.tables.Grid_devices.SetRowCount(int(ids.size()) + 1);
  bench.tables.Grid_tarriff.SetRowCount(int(ids.size()) + 1);
  for (int row = 1; row <= ids.size(); ++row) {
    bench.tables.Grid_devices.SetCell(kColId, row, ids[row - 1]);
  }
}

// In every case shown exactly one of pullAfterMs and pullAfterBytes is nonzero; expectDone runs
// only after the port was opened again and the job ran to its end.
struct Case {
  const char* job;  // as the line names it
  // Starts the job on an open port (its tab shown for the concentrator's).
  std::function<void(KvxSimBench&)> start;
  // When the adapter is pulled after the start: virtual milliseconds, or
  // the number of bytes written (a blocking job, or inside a telegram).
  int pullAfterMs;
  // Compared with the count of onWrite calls, so 5 * 3 + 2 pulls on the 17th.
  int pullAfterBytes;
  // What a whole run, after the port was opened again, leaves.
  std::function<void(KvxSimBench&)> expectDone;
};

TEST(PortLost, EveryJobStopsWithOneLineAndRunsAgainOnceThePortIsOpenAgain) {
  const Case cases[] = {
      {"the search of the bus",
       [](KvxSimBench& b) {
         b.SetRange(1, 250);
         b.station.search.Butt_searchClick();
       },
       3 * kDelay, 0, [](KvxSimBench& b) { EXPECT_EQ(b.job.Found_count, 5); }},
      // The same, the adapter pulled while a request is written.
      {"the search of the bus",
       [](KvxSimBench& b) {
         b.SetRange(1, 250);
         b.station.search.Butt_searchClick();
       },
       0, 5 * 3 + 2, [](KvxSimBench& b) { EXPECT_EQ(b.job.Found_count, 5); }},
      {"the reading of the device table",
       [](KvxSimBench& b) {
         ListMeters(b);
         b.station.search.BitBtn16Click();
       },
       3 * kDelay, 0,
       [](KvxSimBench& b) { EXPECT_EQ(b.DeviceCells(3, {kColValue}), QStringList{"123.456"}); }},
      {"the reading of the device table",
       [](KvxSimBench& b) {
         ListMeters(b);
         b.tables.Selected_row = 2;
         b.station.search.BitBtn10Click();
       },
       kDelay * 3 / 2, 0,
       [](KvxSimBench& b) { EXPECT_EQ(b.DeviceCells(2, {kColValue}), QStringList{"8760.000"}); }},
      {"the programming of counters",
       [](KvxSimBench& b) {
         b.controls.Check_type = true;
         ListMeters(b);
         b.station.program.Combo_mbus_pulseChange("20ms");
         b.station.program.Butt_pulseClick();
       },
       3 * kDelay, 0,
       [](KvxSimBench& b) { EXPECT_EQ(b.router.SimBus().FindByAddress(8)->status, 0x60); }},
      {"the programming of counters",
       [](KvxSimBench& b) {
         b.controls.Check_type = true;
         ListMeters(b);
         b.station.program.Combo_mbus_pulseChange("20ms");
         b.station.program.Butt_pulseClick();
       },
       0, 17 + 5,
       [](KvxSimBench& b) { EXPECT_EQ(b.router.SimBus().FindByAddress(8)->status, 0x60); }},
      {"the selection of a device",
       [](KvxSimBench& b) {
         b.controls.Edit_ID = "42000299";
         b.station.secondary.BitBtn17Click();
       },
       kDelay / 2, 0, [](KvxSimBench& b) { EXPECT_TRUE(b.station.secondary.Device_selected); }},
      {"the reading of the selected device",
       [](KvxSimBench& b) {
         b.controls.Edit_ID = "42000299";
         b.station.secondary.BitBtn17Click();
       },
       kDelay * 3 / 2, 0,
       [](KvxSimBench& b) { EXPECT_EQ(b.tables.Grid_measurement.Cell(kColId, 1), "42000299"); }},
      {"the address change",
       [](KvxSimBench& b) {
         b.controls.Edit_ID = "42000299";
         b.station.secondary.BitBtn17Click();
         // The selection runs to its end first, so the pull at kDelay / 2 falls inside the address
         // change.
         ASSERT_TRUE(b.Run());
         b.station.secondary.Edit_primary = "20";
         b.station.secondary.UD_set_address = 20;
         b.station.secondary.BitBtn18Click();
       },
       kDelay / 2, 0, [](KvxSimBench& b) { EXPECT_TRUE(b.station.secondary.Address_changed); }},
      {"the full reading of meters",
       [](KvxSimBench& b) {
         ASSERT_TRUE(b.station.fullRead.Start({1, 2, 5}, 4));
       },
       kDelay * 5 / 2, 0,
       [](KvxSimBench& b) {
         EXPECT_TRUE(b.Memo().contains("Reading telegram 1 of the device with primary address 5"));
       }},
      {"the automatic addressing",
       [](KvxSimBench& b) {
         ListIds(b, {"42000299", "31000201", "31000202"});
         b.station.autoAddressing.UD_from = 40;
         // The three IDs take addresses from 40 upward, one each.
         ASSERT_TRUE(b.station.autoAddressing.BitBtn25Click());
       },
       // Inside the second row's selection.
       0, 17 + 12 + 5,
       [](KvxSimBench& b) {
         EXPECT_EQ(b.tables.Grid_devices.Cell(kColAddress, 3), "42");  // 40 and 41 went before
       }},
      {"the activation of KORVEX entries",
       [](KvxSimBench& b) {
         // Concentrator jobs need their tab shown.
         b.kvx.console.Page_shown = true;
         b.Entries({{"", "1"}, {"", "2"}, {"", "3"}});
         b.kvx.jobs.BitBtn34Click();
       },
       kDelay * 3 / 2, 0,
       [](KvxSimBench& b) {
         EXPECT_EQ(b.heard.last(), "SET ENTR=3") << b.heard.join(", ").toStdString();
       }},
      {"the setting of all KORVEX parameters",
       [](KvxSimBench& b) {
         b.kvx.console.Page_shown = true;
         b.Entries({{"", "1", "1"}});
         b.kvx.jobs.BitBtn41Click();
       },
       5000, 0, [](KvxSimBench& b) { EXPECT_EQ(b.heard.last(), "SET READ"); }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1, pulled after %2 ms / %3 bytes")
                     .arg(c.job)
                     .arg(c.pullAfterMs)
                     .arg(c.pullAfterBytes)
                     .toStdString());
    KvxSimBench bench;
    bench.Open();
    // Starts at -1 so a run that never pulled fails the frame check below.
    int framesThen = -1;  // the master's frames the devices had heard
    // The frame count is taken just before the pull, so any frame sent afterwards shows as a
    // difference.
    auto pull = [&] {
      framesThen = bench.framesHeard;
      bench.Pull();
    };
    int written = 0;
    if (c.pullAfterBytes > 0) {
      // Counts each write on the line and pulls on the chosen one.
      bench.line.last->onWrite = [&] {
        if (++written == c.pullAfterBytes) pull();
      };
    }
    QStringList lost;
    // Lines are kept from "Serial port closed" on, so lost holds exactly the close, the stop line
    // and the message.
    bench.feedback.echo = [&](const QString& line) {
      if (!lost.isEmpty() || line == "Serial port closed") lost << line;
    };
    c.start(bench);
    if (c.pullAfterMs > 0) {
      bench.clock.Advance(c.pullAfterMs);
      // The job must still run at the pull, else the case tests nothing.
      ASSERT_NE(bench.station.busJobs.Running(), nullptr);
      pull();
    }
    // One virtual hour at most; false means a timer still runs.
    ASSERT_TRUE(bench.Run(60 * 60 * 1000)) << "a timer still runs";

    EXPECT_EQ(bench.feedback.messages, QStringList{kLost});
    EXPECT_FALSE(bench.station.port.Port_open);
    EXPECT_EQ(bench.feedback.Status(kPanelPort), "SIM is closed");
    EXPECT_EQ(lost,
              (QStringList{"Serial port closed",
                           QStringLiteral("Stopped %1: the port was lost.").arg(c.job), kLost}));
    EXPECT_EQ(bench.station.busJobs.Running(), nullptr);
    EXPECT_EQ(bench.framesHeard, framesThen) << "frames on the wire after the port was lost";
    EXPECT_FALSE(bench.job.Store_values);
    EXPECT_FALSE(bench.job.Search_mode);
    EXPECT_FALSE(bench.job.View_only);
    EXPECT_EQ(bench.feedback.progress.value(kPanelBus).second, 0) << "the progress still shows";
    EXPECT_EQ(bench.feedback.Status(kPanelConcentrator), "");

    // Opened again, the same job runs to its end.
    bench.line.last->onWrite = nullptr;
    bench.feedback.messages.clear();
    bench.Open();
    ASSERT_TRUE(bench.station.port.Port_open);
    c.start(bench);
    ASSERT_TRUE(bench.Run());
    EXPECT_TRUE(bench.feedback.messages.isEmpty())
        << bench.feedback.messages.join('\n').toStdString();
    c.expectDone(bench);
  }
}

}  // namespace
}  // namespace tarvio
