/*
 * Drives the concentrator's entry jobs on a simulated bench whose clock is advanced by hand, and
 * checks the commands the simulated concentrator heard, the log and the job state. A job walks the
 * checked rows of the entry table, one row per 1200 ms response delay. It skips rows whose address
 * or value fails its check and ends with a closing line. The chained run starts the jobs one after
 * another on a 3333 ms timer and ends with a readout. Jobs share the bus with the search one at a
 * time, and a progress panel counts rows and then hides.
 */
#include "KvxBench.h"

#include <gtest/gtest.h>

namespace tarvio {
namespace {

using Job = EntryJobs::Job;

// Row 2 is unchecked, so only rows 1 and 3 are sent. An unchecked row costs no tick, which is why
// row 3 goes out at 2400 ms and not at 3600 ms.
TEST(EntryJobs, OneCheckedRowPerResponseDelayThenTheClosingLine) {
  test::KvxSimBench bench;
  bench.OpenTab();
  bench.Entries({{"31000101", "1"}, {"31000102", "2"}, {"31000103", "3"}});
  bench.kvx.entries.SetChecked(2, false);
  bench.kvx.jobs.BitBtn34Click();
  EXPECT_EQ(bench.feedback.Status(kPanelConcentrator), "Setting entries...");
  EXPECT_TRUE(bench.kvx.jobs.BusJobRunning());

  // Nothing is written before a full response delay has passed: at 1199 ms the bench has heard
  // nothing.
  bench.clock.Advance(1199);
  EXPECT_TRUE(bench.heard.isEmpty());
  bench.clock.Advance(1);     // row 1
  bench.clock.Advance(1200);  // row 3, the last row: the job ends on this tick
  EXPECT_FALSE(bench.kvx.Timer_auto->IsRunning());
  // All_step 1 is the activation job's step; the next test lists the step of every other job.
  EXPECT_EQ(bench.kvx.jobs.All_step, 1);
  EXPECT_EQ(bench.feedback.Status(kPanelConcentrator), "");
  // Run lets the bench deliver what was written. The last OK comes after the closing line because
  // the answer to row 3 arrives after the job has already ended.
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.heard, QStringList({"SET ENTR=1", "SET ENTR=3"}));
  EXPECT_EQ(bench.Log(), QStringList({"Activating device 1...", "OK", "Activating device 3...",
                                      "Setting entry finished!", "OK"}));
  // Only the two checked rows became entries in the simulated concentrator.
  EXPECT_EQ(bench.Device().entries.size(), 2u);
}

// Every job on one table of entries whose values test each job's check.
TEST(EntryJobs, EachJobSendsItsValueOrSkipsTheRow) {
  // The string has 23 characters. With XY appended, row 1's text has 25, more than the 20 that the
  // Text job sends.
  const QString text25 = "Boiler room, north wall";  // 23 characters
  // Row 1 fills every field, row 2 has an address out of range, row 3 has no address, and row 6
  // has an address that is not a number. Rows 4 and 5 carry values that pass one job's check and
  // fail another's.
  const QList<QStringList> rows = {
      {"31000101", "12", "m3", "", "10000", "", "1234", text25 + "XY"},
      {"", "251"},
      {"", ""},
      {"", "7", "M3", "12345", "", "0.5", "123", ""},
      {"", "8", "", "1", "2", "3", "4", "Hall"},
      {"", "1x"},
  };
  // These address errors are the same for every job. Row 3, with an empty address, gets a line
  // without ", skipping".
  const QStringList errors = {"Error in device address at row 2, skipping",
                              "Error in device address at row 3"};
  const QString error6 = "Error in device address at row 6, skipping";
  struct Case {
    Job job;
    QStringList commands;
    QStringList lines;  // the lines of rows 1, 4 and 5 and the closing line
    int step;
  };
  // An empty multiplier or divider is sent as 1, an empty initial value as 0, an empty unit as
  // nothing and an empty text as one space. M3 as a unit, 12345 as a multiplier, 10000 as a
  // divider and 1234 as a user number are refused with a "wrong" line. The step numbers skip 8.
  const Case cases[] = {
      {Job::Active,
       {"SET ENTR=12", "SET ENTR=7", "SET ENTR=8"},
       {"Activating device 12...", "Activating device 7...", "Activating device 8...",
        "Setting entry finished!"},
       1},
      {Job::Unit,
       {"SET UNIT=12,2", "SET UNIT=8,"},
       {"Setting unit of device 12...", "Skipping unit of device 7...wrong",
        "Setting unit of device 8...", "Setting units finished!"},
       2},
      {Job::Multiplier,
       {"SET CONM=12,1", "SET CONM=8,1"},
       {"Setting multiplier of device 12...", "Skipping multiplier of device 7...wrong",
        "Setting multiplier of device 8...", "Setting multipliers finished!"},
       3},
      {Job::Divider,
       {"SET COND=7,1", "SET COND=8,2"},
       {"Skipping divider of device 12...wrong", "Setting divider of device 7...",
        "Setting divider of device 8...", "Setting dividers finished!"},
       4},
      {Job::Initial,
       {"SET INIT=12,0", "SET INIT=7,0.5", "SET INIT=8,3"},
       {"Setting initial value of device 12...", "Setting initial value of device 7...",
        "Setting initial value of device 8...", "Setting initial values finished!"},
       5},
      {Job::Number,
       {"SET NUMB=7,123", "SET NUMB=8,4"},
       {"Skipping user number of device 12...wrong", "Setting user number of device 7...",
        "Setting user number of device 8...", "Setting user numbers finished!"},
       6},
      {Job::Text,
       {"SET TEXT=12," + (text25 + "XY").left(20), "SET TEXT=7, ", "SET TEXT=8,Hall"},
       {"Setting free text of device 12...", "Setting free text of device 7...",
        "Setting free text of device 8...", "Setting free text finished!"},
       7},
      {Job::Delete,
       {"DEL ENTR=12", "DEL ENTR=7", "DEL ENTR=8"},
       {"Deleting device 12...", "Deleting device 7...", "Deleting device 8...",
        "Deleting devices finished!"},
       9},
  };
  for (const Case& c : cases) {
    test::KvxSimBench bench;
    bench.Open();
    bench.Entries(rows);
    bench.kvx.jobs.Start(c.job);
    ASSERT_TRUE(bench.Run()) << int(c.job);
    EXPECT_EQ(bench.heard, c.commands) << int(c.job);
    // Lines appear in row order: row 1, the errors of rows 2 and 3, rows 4 and 5, the error of row
    // 6, then the closing line.
    const QStringList expected =
        QStringList{c.lines[0]} + errors + c.lines.mid(1, 2) + QStringList{error6, c.lines[3]};
    EXPECT_EQ(bench.Log(), expected) << int(c.job);
    EXPECT_EQ(bench.kvx.jobs.All_step, c.step) << int(c.job);
    // Every job hands Entry_job back to None when it ends.
    EXPECT_EQ(bench.kvx.jobs.Entry_job, Job::None);
  }
}

// An empty selection still waits one response delay and writes only the closing line. Delete asks
// first, and a No starts nothing.
TEST(EntryJobs, NoCheckedRowFinishesOnTheFirstTickAndDeleteAsksFirst) {
  test::KvxSimBench bench;
  bench.Open();
  bench.Entries({{"", "5"}});
  bench.kvx.entries.SetChecked(1, false);
  bench.kvx.jobs.BitBtn35Click();
  bench.clock.Advance(1200);
  EXPECT_FALSE(bench.kvx.jobs.BusJobRunning());
  EXPECT_EQ(bench.Log(), QStringList{"Setting units finished!"});

  bench.kvx.entries.SetChecked(1, true);
  bench.feedback.answers = {false};
  bench.kvx.jobs.BitBtn42Click();
  EXPECT_EQ(bench.feedback.questions,
            QStringList{"Close confirmation: This will delete selected devices from KORVEX "
                        "memory, are you sure?"});
  EXPECT_FALSE(bench.kvx.jobs.BusJobRunning());
  ASSERT_TRUE(bench.Run());
  EXPECT_TRUE(bench.heard.isEmpty());
}

TEST(EntryJobs, TheChainedRunSetsEverythingThenReadsOutAndTheEntryShowsIt) {
  test::KvxSimBench bench;
  bench.OpenTab();
  bench.Entries({{"31000101", "1", "kWh", "2", "3", "4.5", "6", "Hall"},
                 {"31000102", "2", "m3", "", "", "", "7", ""}});
  // The chained run sends activation, unit, multiplier, divider, initial value, user number and
  // text, two rows each, then SET READ.
  bench.kvx.jobs.BitBtn41Click();
  ASSERT_TRUE(bench.Run());

  EXPECT_EQ(
      bench.heard,
      QStringList({"SET ENTR=1", "SET ENTR=2", "SET UNIT=1,1", "SET UNIT=2,2", "SET CONM=1,2",
                   "SET CONM=2,1", "SET COND=1,3", "SET COND=2,1", "SET INIT=1,4.5", "SET INIT=2,0",
                   "SET NUMB=1,6", "SET NUMB=2,7", "SET TEXT=1,Hall", "SET TEXT=2, ", "SET READ"}));
  // Each job takes two response delays; Timer_all starts the next on its
  // following tick, every 3333 ms, and its seventh tick reads out. The
  // concentrator takes a command some characters after it was written.
  auto writtenAt = [&](int index, qint64 ms) {
    EXPECT_GE(bench.heardMs[index], ms) << index;
    EXPECT_LT(bench.heardMs[index], ms + 100) << index;
  };
  writtenAt(1, 2400);         // ACTIVE's second row
  writtenAt(2, 3333 + 1200);  // UNIT's first row
  // Seven Timer_all ticks of 3333 ms put the readout at 23331 ms.
  writtenAt(14, 7 * 3333);
  const QStringList& log = bench.Log();
  EXPECT_EQ(log.first(), "Setting all parameters consequently...");
  EXPECT_EQ(log.filter("finished!").size(), 7);
  EXPECT_EQ(log.mid(log.indexOf("All done!")), QStringList({"All done!", "Readout", "OK"}));
  // Fifteen OKs: fourteen set commands (seven jobs over two rows) and the readout.
  EXPECT_EQ(log.count("OK"), 15);
  EXPECT_EQ(bench.Device().readouts, 1);

  // Selects row 1, then reads its entry once per parameter group. Each group returns different
  // fields, and together they show what the chained run stored.
  bench.kvx.entries.Grid_devices2SelectCell(0, 1);
  for (int parameter : {0, 1, 2}) {
    bench.kvx.controls.Check_param0 = parameter == 0;
    bench.kvx.controls.Check_param1 = parameter == 1;
    bench.kvx.controls.Check_param2 = parameter == 2;
    bench.kvx.functions.BitBtn31Click();
    ASSERT_TRUE(bench.Run());
  }
  EXPECT_EQ(
      bench.Log().mid(bench.Log().size() - 6),
      QStringList({"Getting entry info for device 1...", "<STX>ENTR=1 UNIT=1 CONM=2 COND=3<ETX>",
                   "Getting entry info for device 1...", "<STX>ENTR=1 INIT=4.5 NUMB=6<ETX>",
                   "Getting entry info for device 1...", "<STX>ENTR=1 TEXT=Hall<ETX>"}));
}

TEST(EntryJobs, TheChainedRunWaitsForAClosedPortAndEndsWhenADeletionReplacesItsJob) {
  test::KvxSimBench bench;
  bench.Open();
  bench.Entries({{"", "1"}});
  bench.kvx.jobs.BitBtn41Click();
  bench.clock.Advance(1300);  // ACTIVE has set its only row and finished
  // TogglePort on the open port closes it; the second call reopens it. Until then each Timer_all
  // tick only logs that the port is not open.
  bench.station.port.TogglePort("SIM", "2400", "Even", "8", "1");
  bench.clock.Advance(3333 * 2);
  EXPECT_EQ(bench.Log().count("Serial port is not open"), 2);
  EXPECT_TRUE(bench.kvx.jobs.BusJobRunning());
  bench.station.port.TogglePort("SIM", "2400", "Even", "8", "1");
  // 1300 + 6666 + 2100 = 10066 ms, which is past UNIT's start at 3 × 3333 = 9999 ms but before its
  // first row is due at 11199 ms.
  bench.clock.Advance(2100);  // the UNIT job has started, at 9999 ms
  EXPECT_EQ(bench.kvx.jobs.Entry_job, Job::Unit);

  bench.kvx.jobs.BitBtn42Click();  // "Delete selected entries", answered Yes
  ASSERT_TRUE(bench.Run(60000));
  EXPECT_FALSE(bench.kvx.jobs.BusJobRunning());
  // UNIT never wrote: the deletion replaced it before its first row was due.
  EXPECT_EQ(bench.heard, QStringList({"SET ENTR=1", "DEL ENTR=1"}));
  EXPECT_EQ(bench.Log().filter("finished!"),
            QStringList({"Setting entry finished!", "Deleting devices finished!"}));
}

// Each owner of the bus refuses the other. Concentrator jobs are refused while the search runs,
// and the search is refused while the chained run waits between jobs.
TEST(EntryJobs, ShareTheBusWithTheOtherJobsOneAtATime) {
  test::KvxSimBench bench;
  bench.Open();
  bench.SetRange(1, 10);
  bench.Entries({{"", "1"}});
  bench.station.search.Butt_searchClick();
  bench.kvx.jobs.BitBtn34Click();
  bench.kvx.jobs.BitBtn41Click();
  EXPECT_EQ(bench.Log(), QStringList({"The bus is busy with the search of the bus; the "
                                      "activation of KORVEX entries was not started.",
                                      "The bus is busy with the search of the bus; the setting "
                                      "of all KORVEX parameters was not started."}));
  // The search's traffic is not among the heard commands, and neither refused job sent anything.
  ASSERT_TRUE(bench.Run());
  EXPECT_TRUE(bench.heard.isEmpty());

  bench.kvx.jobs.BitBtn41Click();
  bench.Memo().clear();
  bench.clock.Advance(3000);  // between ACTIVE's end and the next job
  bench.station.search.Butt_searchClick();
  ASSERT_EQ(bench.Memo().size(), 1);
  EXPECT_TRUE(
      bench.Memo()[0].startsWith("The bus is busy with the setting of all KORVEX parameters;"));

  // The device went away: the run stops without its closing lines.
  bench.station.busJobs.AbortOnPortLost();
  EXPECT_FALSE(bench.kvx.jobs.BusJobRunning());
  // AbortOnPortLost logs one stop line and clears the concentrator's status, with no "finished"
  // lines.
  EXPECT_EQ(bench.Memo().last(),
            "Stopped the setting of all KORVEX parameters: the port was lost.");
  EXPECT_EQ(bench.feedback.Status(kPanelConcentrator), "");
}

}  // namespace
}  // namespace tarvio

namespace tarvio {
namespace {

// The long jobs tell how far they are, on their own panel, and hide it when
// they end: programming, the full reading and a concentrator job, each over
// two rows.
TEST(Progress, EveryLongJobShowsHowFarItIsAndHidesItAtTheEnd) {
  test::KvxSimBench bench;
  bench.OpenTab();
  std::vector<std::tuple<int, int, int>> seen;
  // Every report is recorded as panel, rows done, total; a report of 0 of 0 hides the panel.
  bench.feedback.echoProgress = [&](int panel, int done, int total) {
    seen.emplace_back(panel, done, total);
  };
  // Each job here covers two rows, so it reports one of two, then two of two, then hides with zero
  // of zero.
  const auto expect = [&](int panel) {
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int>>{
                        {panel, 1, 2}, {panel, 2, 2}, {panel, 0, 0}}));
    seen.clear();
  };

  StringGrid& devices = bench.tables.Grid_devices;
  // Two device rows, at addresses 7 and 8, give the programming its two rows.
  devices.SetRowCount(3);
  devices.SetCell(kColAddress, 1, "7");
  devices.SetCell(kColAddress, 2, "8");
  bench.tables.BitBtn1Click();
  bench.controls.Check_type = true;
  bench.station.program.Combo_mbus_pulseChange("20ms");
  bench.station.program.Butt_pulseClick();
  ASSERT_TRUE(bench.Run());
  expect(kPanelBus);

  // The full reading over addresses 1 and 2, again two rows.
  ASSERT_TRUE(bench.station.fullRead.Start({1, 2}, 8));
  ASSERT_TRUE(bench.Run());
  expect(kPanelBus);

  bench.Entries({{"31000101", "1"}, {"31000102", "2"}});
  bench.kvx.jobs.BitBtn34Click();
  ASSERT_TRUE(bench.Run());
  // The concentrator job reports on its own panel, not the bus panel.
  expect(kPanelConcentrator);
}

}  // namespace
}  // namespace tarvio
