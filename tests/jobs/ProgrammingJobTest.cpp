/*
 * Drives the counter-programming job end to end on the simulated bus. Each test fills the device
 * table, picks a setting through the job's combo handlers, starts one step with its button handler
 * and runs the fake clock until the job ends. ProgramBench keeps every long frame the devices hear
 * as address and CI, so the order of rows sent to can be checked. The log file, memo, status line
 * and simulated devices' state show the rest. Further tests cover the order in which starters
 * refuse, the lock's two confirmations, sharing the bus, a port closed mid-run and a log that
 * cannot be written.
 */
#include "jobs/ProgrammingJob.h"

#include "support/Files.h"
#include "support/SimBench.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace tarvio {
namespace {

using test::SimBench;

// Elapsed fake time is measured in multiples of this. A programmed row costs two of them: two
// checked rows take 4 * kDelay, and 2 * kDelay finishes the first row.
constexpr int kDelay = 1200;  // the default response delay, ms
// The memo and status text left when a row's answer does not come in time; counting it tells a
// reached counter from a deaf one.
const QString kNoResponse = "No response, timeout expired";

// ID and address are kept as text so that malformed values can be fed to the job.
struct Row {
  QString id;
  QString address;
  bool checked = true;
};

// A bench on the default network with the "Velmora counters" switch on,
// the port open and the given rows in the device table. Every SND_UD the
// devices hear is kept as "address CI".
struct ProgramBench : SimBench {
  explicit ProgramBench(const QList<Row>& rows) {
    controls.Check_type = true;
    Open();
    // No rows leave the one empty body row a table always has.
    const int body = std::max(1, int(rows.size()));
    // Row 0 holds the headers, so each table gets one row more than the body. Both tables are
    // sized alike, so a row index names the same device in each.
    tables.Grid_devices.SetRowCount(body + 1);
    tables.Grid_tarriff.SetRowCount(body + 1);
    for (int r = 1; r <= rows.size(); ++r) {
      tables.Grid_devices.SetCell(kColId, r, rows[r - 1].id);
      tables.Grid_devices.SetCell(kColAddress, r, rows[r - 1].address);
      tables.SetChecked(r, rows[r - 1].checked);
    }
    // Only long frames are kept, so short requests are left out. The decimal address is followed
    // by the CI as two upper-case hex digits: address 7 with CI 0x51 gives "7 51".
    router.SimBus().OnFrame = [this](const sim::Frame& frame, const QByteArray&) {
      if (frame.kind == sim::Frame::Kind::Long) {
        heard << QStringLiteral("%1 %2").arg(frame.a).arg(frame.ci, 2, 16, QChar('0')).toUpper();
      }
    };
  }

  ProgrammingJob& program() { return station.program; }
  sim::Device& Device(int address) { return *router.SimBus().FindByAddress(address); }
  // A log that is missing or cannot be opened reads as empty. The lock test relies on this to show
  // that nothing was logged.
  QByteArray Log() {
    QFile file(home.filePath("log.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Runs the job to its end.
  void Program(void (ProgrammingJob::*starter)()) {
    (program().*starter)();
    ASSERT_TRUE(station.Timer_program->IsRunning());
    ASSERT_TRUE(Run());
    EXPECT_FALSE(job.Store_values);
  }

  QStringList heard;
};

// Two checked counters at 7 and 8 with an unchecked row at 1 between them, so each test using it
// also shows that unchecked rows are skipped.
const QList<Row> kCounters = {{"57000107", "7"}, {"31000101", "1", false}, {"57000108", "8"}};

TEST(ProgrammingJob, PulseWidthGoesToEveryCheckedCounterAndItsRowShowsIt) {
  ProgramBench bench(kCounters);
  bench.program().Combo_mbus_pulseChange("20ms");
  const qint64 startMs = bench.NowMs();
  bench.Program(&ProgrammingJob::Butt_pulseClick);

  // The unchecked row costs no tick of its own.
  EXPECT_EQ(bench.NowMs() - startMs, 4 * kDelay);
  EXPECT_EQ(bench.heard, (QStringList{"7 51", "8 51"}));
  EXPECT_EQ(bench.Memo(),
            (QStringList{"Programming pulse width of device 7", "Drops under 2.8V = 2",
                         "Programming pulse width of device 8", "Drops under 2.8V = 0"}));
  // Status bytes seen in these tests: 0x40 where no pulse width arrived, 0x20 after 5ms, 0x60
  // after 20ms and 0xA0 after 100ms.
  EXPECT_EQ(bench.Device(7).status, 0x60);
  EXPECT_EQ(bench.Device(8).status, 0x60);
  EXPECT_EQ(bench.DeviceCells(1, {kColPulseWidth, kColType}), (QStringList{"20ms", "QTRA-4"}));
  // The unchecked row is neither programmed nor refreshed, so its cells stay empty.
  EXPECT_EQ(bench.DeviceCells(2, {kColPulseWidth, kColValue}), (QStringList{"", ""}));
  EXPECT_EQ(bench.DeviceCells(3, {kColPulseWidth, kColType}), (QStringList{"20ms", "QTRB-2"}));
  // Each sent telegram is one header line with the bench clock's time and a byte count, then the
  // bytes in hex and a blank record end. The two records are two seconds apart and differ in only
  // two bytes of the telegram.
  EXPECT_EQ(bench.Log(),
            "Sent, Programming Pulse Width, 14:05:10,  06.12.2026, 17 bytes total\r\n"
            " 68 0B 0B 68 53 07 51 0F FD 0B 04 00 00 00 03 C9 16\r\n\r\r\n"
            "Sent, Programming Pulse Width, 14:05:12,  06.12.2026, 17 bytes total\r\n"
            " 68 0B 0B 68 53 08 51 0F FD 0B 04 00 00 00 03 CA 16\r\n\r\r\n");
}

// A reading stopped between its request to 8 and the check: the programming
// that follows takes the answer of 7 as 7's, not as a foreign reply to 8.
TEST(ProgrammingJob, ARequestStoppedBeforeItsCheckDoesNotSpoilTheFirstRow) {
  ProgramBench bench(kCounters);
  bench.tables.Selected_row = 3;
  bench.station.search.BitBtn10Click();
  bench.clock.Advance(kDelay);  // the request to 8 is out
  // Stops the reading once its request to 8 is on the line but before any check took the answer,
  // leaving that answer unclaimed.
  bench.station.search.Butt_readClick();
  bench.Memo().clear();

  bench.program().Combo_mbus_pulseChange("20ms");
  bench.Program(&ProgrammingJob::Butt_pulseClick);
  // The programming starts at row 1. No foreign-reply line means the leftover answer from 8 was
  // not matched against 7's request.
  EXPECT_EQ(bench.Memo().filter("Reply from address"), QStringList{});
  EXPECT_EQ(bench.DeviceCells(1, {kColPulseWidth}), QStringList{"20ms"});
}

TEST(ProgrammingJob, EveryStepReachesTheCounters) {
  // Each case makes its choices, names the starter and checks the devices and rows afterwards.
  // Every case must reach only 7 and 8, with no timeouts.
  const struct {
    const char* name;
    std::function<void(ProgrammingJob&)> choose;
    void (ProgrammingJob::*starter)();
    std::function<void(ProgramBench&)> expect;
  } cases[] = {
      {"medium", [](ProgrammingJob& p) { p.Combo_mediumChange("Cold water"); },
       &ProgrammingJob::Butt_set_mediumClick,
       [](ProgramBench& b) {
         // Cold water gives medium 0x16 while the ID is written back unchanged; the table cell
         // uses its own capitalisation, not the combo text.
         EXPECT_EQ(b.Device(8).medium, 0x16);
         EXPECT_EQ(b.Device(8).id, 57000108u);
         EXPECT_EQ(b.DeviceCells(3, {kColMeasuring}), QStringList{"Cold Water"});
         EXPECT_TRUE(b.Log().startsWith("Sent, Programming ID, Manufacturer & Medium, "));
       }},
      {"unit and volume",
       [](ProgrammingJob& p) {
         p.Combo_mediumChange("Heat meter");  // proposes kJ
         p.Combo_volumeChange("100");
       },
       &ProgrammingJob::Butt_typeClick,
       [](ProgramBench& b) {
         EXPECT_EQ(b.Device(7).counter.totalVif, 0x0D);  // 100 kJ per pulse
         EXPECT_EQ(b.Device(7).medium, 0x04);
         EXPECT_EQ(b.DeviceCells(1, {kColUnit, kColMeasuring}), (QStringList{"kJ", "Heat"}));
       }},
      {"parity", [](ProgrammingJob& p) { p.Combo_mbus_parityChange("None"); },
       &ProgrammingJob::Butt_parityClick,
       [](ProgramBench& b) {
         // Parity None is code 3 on the counters, the same code the choices test maps "None" to.
         EXPECT_EQ(b.Device(7).setup.parity, 3);
         EXPECT_EQ(b.Device(8).setup.parity, 3);
       }},
      {"date", [](ProgrammingJob&) {}, &ProgrammingJob::Butt_set_dateClick,
       [](ProgramBench& b) {
         // The clock when each telegram was built: the second device one
         // tick pair later, in the same minute here.
         EXPECT_EQ(b.Device(7).setup.clock, QByteArray::fromHex("05 0E 46 3C"));
         EXPECT_EQ(b.Device(8).setup.clock, QByteArray::fromHex("05 0E 46 3C"));
         EXPECT_EQ(b.Memo().first(), "Setting date&time of device 7");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramBench bench(kCounters);
    c.choose(bench.program());
    bench.Program(c.starter);
    EXPECT_EQ(bench.heard, (QStringList{"7 51", "8 51"}));
    EXPECT_EQ(bench.Memo().count(kNoResponse), 0) << bench.Memo().join('\n').toStdString();
    c.expect(bench);
  }
}

TEST(ProgrammingJob, RowsWithoutAUsableAddressOrIdAreReportedAndSkipped) {
  // "Select All" on a table whose last row is empty reaches that row too.
  ProgramBench bench({{"", ""},
                      {"57000107", "251"},
                      {"57000107", "12a"},
                      {"5700010", "7"},
                      {"570001x8", "7"},
                      {"57000108", "0008"},
                      {"", ""}});
  // Rows 1 and 7 are empty. Rows 2 and 3 have addresses the job rejects (251, 12a), and rows 4 and
  // 5 IDs it rejects (seven digits, a letter). Only row 6 goes out, and its zero-padded address
  // still reaches device 8.
  bench.program().Combo_mediumChange("Gas");
  bench.Program(&ProgrammingJob::Butt_set_mediumClick);
  EXPECT_EQ(bench.heard, QStringList{"8 51"});
  // Empty rows are reported without "skipping" and the others with it. Each rejected row is still
  // followed by a timeout line. Device 8 is named by the address text as typed.
  EXPECT_EQ(bench.Memo(),
            (QStringList{"Error in device primary address at row 1", kNoResponse,
                         "Error in device primary address at row 2, skipping", kNoResponse,
                         "Error in device primary address at row 3, skipping", kNoResponse,
                         "Error in device ID at row 4, skipping", kNoResponse,
                         "Error in device ID at row 5, skipping", kNoResponse,
                         "Programming medium of device 0008", "Drops under 2.8V = 0",
                         "Error in device primary address at row 7", kNoResponse}));
  EXPECT_EQ(bench.Device(8).medium, 0x03);
  // No row naming 7 was accepted, so 7 does not get the gas code that 8 got.
  EXPECT_EQ(bench.Device(7).medium, 0x07);
}

TEST(ProgrammingJob, StartersRefuseInTheirOrderAndStartNothing) {
  // The port check comes first in every starter and raises a message box rather than a memo line;
  // the parity starter words it its own way.
  const QString notConnected = "You are not connected to any serial port";
  // After any refusal the program timer must stay stopped and Program_step must be back at kNone.
  const struct {
    const char* name;
    bool open;
    QList<Row> rows;
    std::function<void(ProgrammingJob&)> choose;
    void (ProgrammingJob::*starter)();
    QStringList messages, memo;
    QString status;
  } cases[] = {
      {"medium, port closed",
       false,
       kCounters,
       [](ProgrammingJob& p) { p.Combo_mediumChange("Gas"); },
       &ProgrammingJob::Butt_set_mediumClick,
       {notConnected},
       {},
       ""},
      {"parity, port closed",
       false,
       kCounters,
       [](ProgrammingJob& p) { p.Combo_mbus_parityChange("Odd"); },
       &ProgrammingJob::Butt_parityClick,
       {"Open serial port first"},
       {},
       ""},
      {"medium not chosen",
       true,
       {},
       [](ProgrammingJob&) {},
       &ProgrammingJob::Butt_set_mediumClick,
       {},
       {"Select medium for meters..."},
       "Select medium for meters..."},
      {"medium, empty table",
       true,
       {},
       [](ProgrammingJob& p) { p.Combo_mediumChange("Gas"); },
       &ProgrammingJob::Butt_set_mediumClick,
       {},
       {"Nothing to program..."},
       ""},
      {"volume first",
       true,
       kCounters,
       [](ProgrammingJob& p) { p.Combo_mediumChange("Gas"); },
       &ProgrammingJob::Butt_typeClick,
       {},
       {"First select volume..."},
       ""},
      {"unit cleared",
       true,
       kCounters,
       [](ProgrammingJob& p) {
         // m3 is not among the unit list's items, so the change handler clears the unit.
         p.Combo_volumeChange("1");
         p.Combo_unitChange("m3");
       },
       &ProgrammingJob::Butt_typeClick,
       {},
       {"First select unit..."},
       ""},
      {"unit that is no item",
       true,
       kCounters,
       [](ProgrammingJob& p) {
         p.Combo_volumeChange("1");
         // Written to the control directly, bypassing Combo_unitChange, so the starter itself has
         // to reject it with the list of allowed units.
         p.controls.Combo_unit = "m3";
       },
       &ProgrammingJob::Butt_typeClick,
       {},
       {"Incorrect unit. Allowable units are l,Wh,kJ,N/A."},
       ""},
      {"unit without medium",
       true,
       kCounters,
       [](ProgrammingJob& p) {
         p.Combo_volumeChange("1");
         // With volume and unit valid but no medium chosen, the starter refuses with no message,
         // memo or status at all.
         p.Combo_unitChange("l");
       },
       &ProgrammingJob::Butt_typeClick,
       {},
       {},
       ""},
      {"baud, empty table first",
       true,
       {},
       [](ProgrammingJob&) {},
       &ProgrammingJob::Butt_baudClick,
       {},
       {"Nothing to program..."},
       ""},
      {"baud not chosen",
       true,
       kCounters,
       [](ProgrammingJob&) {},
       &ProgrammingJob::Butt_baudClick,
       {},
       {"Wrong baud rate defined..."},
       "Wrong baud rate defined..."},
      {"parity not chosen",
       true,
       kCounters,
       [](ProgrammingJob&) {},
       &ProgrammingJob::Butt_parityClick,
       {},
       {"Select parity..."},
       "Select parity..."},
      {"pulse not chosen",
       true,
       kCounters,
       [](ProgrammingJob&) {},
       &ProgrammingJob::Butt_pulseClick,
       {},
       {"Select pulse width..."},
       "Select pulse width..."},
      {"date, empty table",
       true,
       {{"", ""}},
       [](ProgrammingJob&) {},
       &ProgrammingJob::Butt_set_dateClick,
       {},
       {"Nothing to program..."},
       ""},
      {"unlock, empty table",
       true,
       {},
       [](ProgrammingJob&) {},
       &ProgrammingJob::Butt_unlockClick,
       {},
       {"Nothing to unlock..."},
       ""},
      {"tariffs, none filled in",
       true,
       kCounters,
       [](ProgrammingJob& p) { p.controls.Edit_start_time[1] = "6"; },
       &ProgrammingJob::BitBtn27Click,
       {},
       {"Not any tarriff defined..."},
       ""},
  };
  // The cases fix the order of the checks. The medium step checks the medium before the table, the
  // baud step checks the table before the rate, and a single empty row counts as an empty table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramBench bench(c.rows);
    if (!c.open) {
      // Toggling the open simulated port closes it. The memo lines that closing wrote are cleared
      // so that only the starter's output is compared.
      bench.station.port.TogglePort("SIM", "2400", "Even", "8", "1");
      bench.feedback.memos.clear();
    }
    c.choose(bench.program());
    (bench.program().*c.starter)();
    EXPECT_EQ(bench.feedback.messages, c.messages);
    EXPECT_EQ(bench.Memo(), c.memo);
    EXPECT_EQ(bench.Status(), c.status);
    EXPECT_FALSE(bench.station.Timer_program->IsRunning());
    EXPECT_EQ(bench.program().Program_step, ProgrammingJob::kNone);
  }
}

TEST(ProgrammingJob, LockNeedsTwoYesesAndLeavesTheCountersDeafUntilUnlocked) {
  ProgramBench bench(kCounters);
  // The first pass declines at the first question. The second accepts it and declines the second,
  // so two questions are asked. Neither pass starts the timer or puts anything on the bus.
  for (const std::deque<bool>& answers : {std::deque<bool>{false}, {true, false}}) {
    bench.feedback.answers = answers;
    bench.feedback.questions.clear();
    bench.program().Butt_lockClick();
    EXPECT_EQ(bench.feedback.questions.size(), qsizetype(answers.size()));
    EXPECT_FALSE(bench.station.Timer_program->IsRunning());
  }
  EXPECT_EQ(bench.feedback.questions.last(),
            "Lock confirmation: Are you really sure? There is no turning back?");
  EXPECT_TRUE(bench.heard.isEmpty());

  bench.Program(&ProgrammingJob::Butt_lockClick);
  // The lock telegram carries CI 0x50; every other step here sends 0x51.
  EXPECT_EQ(bench.heard, (QStringList{"7 50", "8 50"}));
  // Each acknowledged its lock; the lock writes no log record.
  EXPECT_EQ(bench.Memo(), (QStringList{"Locking device 7", "Locking device 8"}));
  EXPECT_EQ(bench.Status(), "Received ACK - E5h");
  EXPECT_TRUE(bench.Log().isEmpty());

  bench.program().Combo_mbus_parityChange("Odd");
  bench.Memo().clear();
  bench.Program(&ProgrammingJob::Butt_parityClick);
  // Locked counters do not answer the parity step: one timeout per checked counter, and parity
  // stays 0.
  EXPECT_EQ(bench.Memo().count(kNoResponse), 2);
  EXPECT_EQ(bench.Device(7).setup.parity, 0);

  bench.Program(&ProgrammingJob::Butt_unlockClick);
  // Unlocking is logged, unlike locking.
  EXPECT_TRUE(bench.Log().contains("Sent, Unlocking device 8, "));
  bench.Memo().clear();
  bench.Program(&ProgrammingJob::Butt_parityClick);
  EXPECT_EQ(bench.Memo().count(kNoResponse), 0);
  // Once unlocked, the same step reaches the counters and sets code 1 for Odd.
  EXPECT_EQ(bench.Device(7).setup.parity, 1);
}

TEST(ProgrammingJob, TariffPlanWithGapsKeepsEachTariffInItsPlace) {
  ProgramBench bench(kCounters);
  ProgrammingControls& edits = bench.program().controls;
  // Index 0 and index 2 are tariffs 1 and 3. The first is empty and the third has a start but no
  // duration, so both keep the counter's own values. Tariffs 2 and 4 are written, with duration 03
  // read as 3.
  edits.Edit_start_time = {"", "9", "3", "21"};
  edits.Edit_duration = {"", "5", "", "03"};
  bench.Program(&ProgrammingJob::BitBtn27Click);
  EXPECT_EQ(bench.program().Tariff_data.size(), 26);
  // Tariffs 1 and 3 keep what they had.
  EXPECT_EQ(bench.Device(7).counter.tariffStartHours, (std::array<quint8, 4>{6, 9, 18, 21}));
  EXPECT_EQ(bench.Device(7).counter.tariffDurationHours, (std::array<quint8, 4>{6, 5, 4, 3}));
  const StringGrid& counters = bench.tables.Grid_tarriff;
  QStringList plan;
  // Row 3 is the counter at 8, whose kept tariffs differ from 7's. From kCntT1Start its cells
  // alternate start time and duration.
  for (int col = kCntT1Start; col <= kCntT1Start + 7; ++col) plan << counters.Cell(col, 3);
  EXPECT_EQ(plan, (QStringList{"7:00", "4 h", "9:00", "5 h", "17:00", "6 h", "21:00", "3 h"}));
  // The tariff telegram is 35 bytes, against the 17 of the pulse-width telegram.
  EXPECT_TRUE(
      bench.Log().contains("Sent, Programming Tariffs for Dev. No. 8, 14:05:12,  "
                           "06.12.2026, 35 bytes total"));
}

TEST(ProgrammingJob, BaudSwitchIsAcknowledgedAtTheOldRateAndTheCounterMovesOn) {
  ProgramBench bench(QList<Row>{{"57000107", "7"}});
  bench.program().Combo_mbus_baudChange("9600");
  bench.Program(&ProgrammingJob::Butt_baudClick);
  // The acknowledgement arrives at the old rate, and the memo tells the user to move the port to
  // the new one.
  EXPECT_EQ(bench.Memo(),
            (QStringList{"Programming baud rate of device 7",
                         "Device 7 acknowledged: it now talks at 9600 baud; set the port to 9600 "
                         "baud to reach it"}));
  EXPECT_EQ(bench.Status(), "Received ACK - E5h");
  EXPECT_TRUE(bench.Log().startsWith("Sent, Changing Baud Rate to 9600, Dev. No. 7, "));

  // At the old rate the counter is gone; at the new one it answers.
  bench.station.search.BitBtn16Click();
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.Status(), kNoResponse);
  // Closes the port so it can be reopened at 9600.
  bench.station.port.TogglePort("SIM", "", "", "", "");
  bench.Open("9600");
  bench.station.search.BitBtn16Click();
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.Memo().count(kNoResponse), 0);
  // The reading at the new rate fills the type cell again.
  EXPECT_EQ(bench.DeviceCells(1, {kColType}), QStringList{"QTRA-4"});
}

TEST(ProgrammingJob, SharesTheBusWithNoOtherJobButRestartsItself) {
  ProgramBench bench(kCounters);
  bench.program().Combo_mbus_pulseChange("5ms");
  bench.program().Combo_mbus_parityChange("Even");
  bench.SetRange(1, 10);
  bench.station.search.Butt_searchClick();
  bench.clock.Advance(3 * kDelay);  // the table holds the first device
  bench.program().Butt_pulseClick();
  // The search holds the bus, so the programming is refused and no counter hears anything, even
  // after the search has run out.
  EXPECT_EQ(bench.Memo().last(),
            "The bus is busy with the search of the bus; the programming of counters was not "
            "started.");
  EXPECT_FALSE(bench.station.Timer_program->IsRunning());
  ASSERT_TRUE(bench.Run());
  EXPECT_TRUE(bench.heard.isEmpty());

  // The search left its own rows; the counters at 7 and 8 are checked.
  bench.tables.SetChecked(4, true);
  bench.tables.SetChecked(5, true);
  bench.program().Butt_pulseClick();
  bench.clock.Advance(kDelay);  // the pulse width goes to 7
  bench.station.search.BitBtn16Click();
  EXPECT_EQ(bench.Memo().last(),
            "The bus is busy with the programming of counters; the reading of the device table "
            "was not started.");
  // Another step starts the job again from the first row. The answer to the
  // first telegram, which no check took, does not spoil the next one.
  bench.program().Butt_parityClick();
  EXPECT_EQ(bench.job.Job_row, 1);
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.heard, (QStringList{"7 51", "7 51", "8 51"}));
  EXPECT_EQ(bench.Memo().count("Error in last_byte or CRC"), 0);
  // Parity Even is code 2. 7's status 0x20 is what the 5ms pulse width leaves, so the first
  // telegram did reach 7.
  EXPECT_EQ(bench.Device(7).setup.parity, 2);
  EXPECT_EQ(bench.Device(7).status, 0x20);
  EXPECT_EQ(bench.Device(8).status, 0x40);  // the pulse width never reached it
}

TEST(ProgrammingJob, APortClosedWhileItRunsStopsItWithOneMessage) {
  // The row for 7 comes again after 8, so rows remain after the port closes.
  ProgramBench bench({{"57000107", "7"}, {"57000108", "8"}, {"57000107", "7"}});
  bench.program().Combo_mbus_pulseChange("5ms");
  bench.program().Butt_pulseClick();
  bench.clock.Advance(2 * kDelay);  // the first row is done
  // Closing the port mid-run makes the sender refuse at the row for 8. The job ends with one
  // message box, not one per remaining row.
  bench.station.port.TogglePort("SIM", "", "", "", "");
  ASSERT_TRUE(bench.Run());
  // The sender refused at 8; it would have refused at every further row.
  EXPECT_EQ(bench.feedback.messages, QStringList{"You are not connected to any serial port"});
  EXPECT_FALSE(bench.job.Store_values);
  EXPECT_EQ(bench.heard, QStringList{"7 51"});
  EXPECT_EQ(bench.Device(8).status, 0x40);
}

// A log that cannot be opened (a folder in its place), or that a full disk
// or a file size limit stops part-way: every telegram goes out, each row is
// reported in the memo, the failure is shown once per run, and the log keeps
// its earlier records whole with nothing torn behind them.
TEST(ProgrammingJob, ALogThatCannotBeWrittenIsShownOnceAndTheJobGoesOn) {
  // One whole record as the job writes it, placed in the log before the run in the size-limit
  // case.
  const QByteArray earlier =
      "Sent, Programming Pulse Width, 14:00:00,  06.12.2026, 17 bytes total\r\n"
      " 68 0B 0B 68 53 07 51 0F FD 0B 04 00 00 00 03 C9 16\r\n\r\r\n";
  for (const bool sizeLimit : {false, true}) {
    ProgramBench bench(kCounters);
    const QString log = bench.home.filePath("log.txt");
    std::optional<test::FileSizeLimit> limit;
    if (sizeLimit) {
      test::WriteAll(log, earlier);
      // Room for a part of the next record only.
      limit.emplace(earlier.size() + 40);
    } else {
      ASSERT_TRUE(QDir(bench.home.path()).mkdir("log.txt"));
    }
    bench.program().Combo_mbus_pulseChange("100ms");
    bench.Program(&ProgrammingJob::Butt_pulseClick);
    // The limit is lifted before the log is read back.
    limit.reset();

    // One message box per run, naming the log, whichever way the write failed.
    ASSERT_EQ(bench.feedback.messages.size(), 1) << sizeLimit;
    EXPECT_TRUE(bench.feedback.messages[0].contains("log.txt"));
    EXPECT_EQ(bench.Device(7).status, 0xA0);
    EXPECT_EQ(bench.Device(8).status, 0xA0);
    EXPECT_EQ(bench.Memo(),
              (QStringList{"Programming pulse width of device 7", "Drops under 2.8V = 2",
                           "Programming pulse width of device 8", "Drops under 2.8V = 0"}));
    if (sizeLimit) {
      // The part of the next record that fitted is not left behind; the log holds exactly the
      // earlier record.
      EXPECT_EQ(test::ReadAll(log), earlier);
    }

    // The next run reports a failure again, once.
    if (!sizeLimit) {
      bench.Program(&ProgrammingJob::Butt_pulseClick);
      EXPECT_EQ(bench.feedback.messages.size(), 2);
    }
  }
}

TEST(ProgrammingChoices, TheMediumProposesAUnitAndTheListsKeepTheirItems) {
  ProgramBench bench({});
  ProgrammingJob& p = bench.program();
  const std::pair<const char*, const char*> proposals[] = {
      {"Electricity", "Wh"}, {"Cold water", "l"},
      {"Hot water", "l"},    {"Gas", "l"},
      {"Heat meter", "kJ"},  {"Cold meter", "kJ"},
      {"Other", "N/A"},      {"Heat cost allocator", "N/A"},
      {"Elec", "N/A"},
  };
  for (const auto& [medium, unit] : proposals) {
    // The unit is reset to Wh before each medium, so any other proposal shows as a change. Names
    // not in the list, such as Elec, give N/A.
    p.controls.Combo_unit = "Wh";
    p.Combo_mediumChange(medium);
    EXPECT_EQ(p.controls.Combo_unit, unit) << medium;
  }
  // A unit that is not one of the list's items clears the combo; a listed one is kept.
  p.Combo_unitChange("W");
  EXPECT_EQ(p.controls.Combo_unit, "");
  p.Combo_unitChange("Wh");
  EXPECT_EQ(p.controls.Combo_unit, "Wh");
  p.Combo_volumeChange("5");
  p.Combo_mbus_baudChange("1200");  // a rate the counters' list does not offer
  // Both values are rejected and cleared, so their concatenation is empty.
  EXPECT_EQ(p.controls.Combo_volume + p.controls.Combo_mbus_baud, "");

  const std::pair<const char*, int> parities[] = {
      {"Not changed", 0}, {"Odd", 1}, {"Even", 2}, {"None", 3}, {"odd", 0}};
  for (const auto& [text, code] : parities) {
    p.Combo_mbus_parityChange(text);
    EXPECT_EQ(p.Parity_code, code) << text;
  }
  p.Combo_mbus_pulseChange("100ms");
  EXPECT_EQ(p.Pulse_code, 5);
  // An unlisted pulse width sets code 0 but, unlike the unit and volume combos, keeps its text.
  p.Combo_mbus_pulseChange("7ms");
  EXPECT_EQ(p.Pulse_code, 0);
  EXPECT_EQ(p.controls.Combo_mbus_pulse, "7ms");
}

}  // namespace
}  // namespace tarvio
