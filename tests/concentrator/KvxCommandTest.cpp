/*
 * Tests for the concentrator's buttons and console, each case on its own memory bench. The button
 * table checks, for each press, the exact bytes written to the link, the log lines and the
 * concentrator panel status. Separate tests cover the date and time formatters, the closed-port
 * guard every button meets, and the rule that keeps at most one parameter or sort box checked. The
 * console tests feed input by appending bytes to the link and then calling the receive handler
 * with the input size, as a receive event would.
 */
#include "concentrator/KvxCommands.h"

#include "KvxBench.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvio {
namespace {

// Each button writes its command as one piece of text, nothing added, after
// its line in the log window (the clock and date buttons after).
TEST(KvxButtons, WriteTheirCommandExactlyAndLogTheirLines) {
  // One press and what it must leave: what names the case in failure output, press sets fields and
  // clicks, bytes is the whole write expected (empty means nothing written), lines are the log
  // lines after clearing, and status is the concentrator panel text, empty unless given.
  struct Case {
    const char* what;
    std::function<void(test::KvxMemoryBench&)> press;
    QByteArray bytes;
    QStringList lines;
    QString status = {};
  };
  const Case cases[] = {
      {"Get main info",
       [](auto& b) { b.kvx.functions.BitBtn28Click(); },
       "GET MAIN",
       {"Getting main info..."}},
      {"Get service info",
       [](auto& b) { b.kvx.functions.BitBtn29Click(); },
       "GET SERV",
       {"Getting service info..."}},
      {"Get addresses",
       [](auto& b) { b.kvx.functions.BitBtn30Click(); },
       "GET ADDR",
       {"Getting device list..."}},
      {"Set READOUT",
       [](auto& b) { b.kvx.functions.BitBtn43Click(); },
       "SET READ",
       {"Readout"},
       "Readout in progress..."},
      {"Lock", [](auto& b) { b.kvx.functions.BitBtn46Click(); }, "SET LOCK", {"Locking KORVEX..."}},
      {"Unlock",
       [](auto& b) { b.kvx.functions.BitBtn47Click(); },
       "SET UNLK",
       {"Unlocking KORVEX..."}},
      {"Create sort table",
       [](auto& b) { b.kvx.functions.BitBtn56Click(); },
       "SET SORT",
       {"Setting sort table, all functions disabled..."}},
      {"Send command as typed",
       [](auto& b) {
         // The leading space and lower case show the field goes out as typed, neither trimmed nor
         // upper-cased; the log line therefore carries two spaces.
         b.kvx.controls.Edit_kvx_command = " get entr=007, 1";
         b.kvx.functions.BitBtn59Click();
       },
       " get entr=007, 1",
       {"Sending command  get entr=007, 1"}},
      {"Send command, empty field",
       [](auto& b) {
         // An empty field writes nothing and logs nothing, not even the sending line.
         b.kvx.controls.Edit_kvx_command = "";
         b.kvx.functions.BitBtn59Click();
       },
       "",
       {}},
      {"Get entry info, parameter 1",
       [](auto& b) {
         // Three rows make row 2 exist; its address cell "012" is sent as stored, and the checked
         // box gives the parameter, so param1 yields "ENTR=012,1".
         b.kvx.entries.Grid_devices2.SetRowCount(3);
         b.kvx.entries.Grid_devices2.SetCell(kEntAddress, 2, "012");
         b.kvx.entries.Entry_row = 2;
         b.kvx.controls.Check_param0 = false;
         b.kvx.controls.Check_param1 = true;
         b.kvx.functions.BitBtn31Click();
       },
       "GET ENTR=012,1",
       {"Getting entry info for device 012..."}},
      {"Get entry info, no parameter",
       [](auto& b) {
         // With param0 cleared and no other box set on this bench, the device line is still logged
         // before the warning, but no command is written.
         b.kvx.entries.Grid_devices2.SetCell(kEntAddress, 1, "5");
         b.kvx.entries.Entry_row = 1;
         b.kvx.controls.Check_param0 = false;
         b.kvx.functions.BitBtn31Click();
       },
       "",
       {"Getting entry info for device 5...", "You should select parameter..."}},
      {"Get entry info, no row selected since the start",
       [](auto& b) { b.kvx.functions.BitBtn31Click(); },
       "",
       {}},
      {"Sort by address",
       [](auto& b) {
         // Only the address box is set here, the user box keeps its default, which the next two
         // cases show is checked; address then wins and gives SRTP=0.
         b.kvx.controls.Check_sort_address = true;
         b.kvx.functions.BitBtn49Click();
       },
       "SET SRTP=0",
       {"Sorting devices...please wait "},
       "Sorting devices...please wait "},
      {"Sort by user number",
       [](auto& b) { b.kvx.functions.BitBtn49Click(); },
       "SET SRTP=1",
       {"Sorting devices...please wait "},
       "Sorting devices...please wait "},
      {"Sort, no order chosen",
       [](auto& b) {
         // Clearing the user box with address also clear leaves no order, so the press writes
         // nothing.
         b.kvx.controls.Check_sort_user = false;
         b.kvx.functions.BitBtn49Click();
       },
       "",
       {"You should select parameter..."}},
      {"Refresh time of one digit",
       [](auto& b) {
         // A single digit is padded to two: "7" becomes "07" in both the command and the log line.
         b.kvx.controls.Edit_kvx_refresh = "7";
         b.kvx.functions.BitBtn58Click();
       },
       "SET REFR=07",
       {"Setting visualisation refresh time to 07 seconds..."}},
      {"Refresh time out of range is sent as typed",
       [](auto& b) {
         // No range check is made: "45" goes out as typed.
         b.kvx.controls.Edit_kvx_refresh = "45";
         b.kvx.functions.BitBtn58Click();
       },
       "SET REFR=45",
       {"Setting visualisation refresh time to 45 seconds..."}},
      {"Refresh time empty",
       [](auto& b) {
         // An empty field logs a warning instead of writing.
         b.kvx.controls.Edit_kvx_refresh = "";
         b.kvx.functions.BitBtn58Click();
       },
       "",
       {"Wrong refresh time, skipping..."}},
      {"Change ID",
       [](auto& b) {
         // Exactly eight digits are sent after "IDEN=" unchanged.
         b.kvx.controls.Edit_kvx_id = "12345678";
         b.kvx.functions.BitBtn48Click();
       },
       "SET IDEN=12345678",
       {"Setting ID for KORVEX..."}},
      {"Change ID, empty",
       [](auto& b) { b.kvx.functions.BitBtn48Click(); },
       "",
       {"Enter ID in the field!"},
       "Enter ID in the field!"},
      {"Change ID, 7 digits",
       [](auto& b) {
         // Seven digits are refused; the log line and the status text differ here, "ID must be 8
         // digits!" against "Incorrect ID in the field!".
         b.kvx.controls.Edit_kvx_id = "1234567";
         b.kvx.functions.BitBtn48Click();
       },
       "",
       {"ID must be 8 digits!"},
       "Incorrect ID in the field!"},
      // The fake clock starts at 14:05:09 on 6 December 2026.
      {"Set TIME",
       [](auto& b) { b.kvx.functions.BitBtn45Click(); },
       "SET TIME=14:05",
       {"Setting time of KORVEX..."}},
      {"Set TIME at 09:05",
       [](auto& b) {
         // Seconds are dropped, not rounded: 09:05:59 gives "09:05", with the hour padded to two
         // digits.
         b.clock.SetNow(QDateTime(QDate(2026, 3, 1), QTime(9, 5, 59)));
         b.kvx.functions.BitBtn45Click();
       },
       "SET TIME=09:05",
       {"Setting time of KORVEX..."}},
      {"Set DATE",
       [](auto& b) { b.kvx.functions.BitBtn44Click(); },
       "SET DATE=06/12/26",
       {"Setting date of KORVEX..."}},
      {"Set DATE on 1 March 2026",
       [](auto& b) {
         // The date is day/month/two-digit year, each padded: 1 March 2026 gives "01/03/26".
         b.clock.SetNow(QDateTime(QDate(2026, 3, 1), QTime(9, 5)));
         b.kvx.functions.BitBtn44Click();
       },
       "SET DATE=01/03/26",
       {"Setting date of KORVEX..."}},
  };
  // A fresh bench per case keeps clock and field changes from leaking into the next; the memos are
  // cleared after Open so only the press's own lines are compared.
  for (const Case& c : cases) {
    test::KvxMemoryBench bench;
    MemoryLink& link = bench.Open();
    bench.feedback.memos.clear();
    c.press(bench);
    EXPECT_EQ(link.written, c.bytes) << c.what;
    EXPECT_EQ(bench.Log(), c.lines) << c.what;
    EXPECT_EQ(bench.feedback.Status(kPanelConcentrator), c.status) << c.what;
    // One write: the concentrator takes the line falling quiet as the end.
    EXPECT_EQ(link.trace.size(), c.bytes.isEmpty() ? 0 : 1) << c.what;
  }
}

TEST(KvxButtons, DateCommandTakesTheYearsLastTwoDigits) {
  // The year is cut to the last two characters of its decimal text, not padded: 2100 gives "00",
  // 999 and 99 give "99", and year 7 stays "7".
  const std::pair<QDate, const char*> cases[] = {
      {QDate(2026, 12, 6), "SET DATE=06/12/26"}, {QDate(2100, 1, 31), "SET DATE=31/01/00"},
      {QDate(999, 5, 4), "SET DATE=04/05/99"},   {QDate(99, 5, 4), "SET DATE=04/05/99"},
      {QDate(7, 5, 4), "SET DATE=04/05/7"},
  };
  for (const auto& [date, command] : cases) EXPECT_EQ(kvx::SetDate(date), QByteArray(command));
  // An invalid date yields no command at all.
  EXPECT_EQ(kvx::SetDate(QDate()), std::nullopt);
  // Hour and minute are each padded: 0:07 gives "00:07".
  EXPECT_EQ(kvx::SetTime(QTime(0, 7)), "SET TIME=00:07");
}

TEST(KvxButtons, EveryButtonMeetsThePortGuardWhileThePortIsClosed) {
  test::KvxMemoryBench bench;
  Concentrator& kvx = bench.kvx;
  // The fields are filled so an empty command, ID or row is not what stops a press; one guard line
  // per button then shows the guard stops each.
  kvx.controls.Edit_kvx_command = "GET MAIN";
  kvx.controls.Edit_kvx_id = "12345678";
  kvx.entries.Entry_row = 1;
  const std::function<void()> buttons[] = {
      [&] { kvx.functions.BitBtn59Click(); }, [&] { kvx.functions.BitBtn28Click(); },
      [&] { kvx.functions.BitBtn29Click(); }, [&] { kvx.functions.BitBtn30Click(); },
      [&] { kvx.functions.BitBtn43Click(); }, [&] { kvx.functions.BitBtn46Click(); },
      [&] { kvx.functions.BitBtn47Click(); }, [&] { kvx.functions.BitBtn31Click(); },
      [&] { kvx.functions.BitBtn44Click(); }, [&] { kvx.functions.BitBtn45Click(); },
      [&] { kvx.functions.BitBtn48Click(); }, [&] { kvx.functions.BitBtn49Click(); },
      [&] { kvx.functions.BitBtn56Click(); }, [&] { kvx.functions.BitBtn58Click(); },
      [&] { kvx.jobs.BitBtn34Click(); },      [&] { kvx.jobs.BitBtn42Click(); },
      [&] { kvx.jobs.BitBtn41Click(); },
  };
  for (const auto& press : buttons) press();
  // Seventeen presses, seventeen identical lines, and the status keeps the same text.
  EXPECT_EQ(bench.Log(), QStringList(std::size(buttons), "Serial port is not open"));
  EXPECT_EQ(bench.feedback.Status(kPanelConcentrator), "Serial port is not open");
  EXPECT_TRUE(bench.feedback.questions.isEmpty());
  EXPECT_FALSE(kvx.jobs.BusJobRunning());
}

TEST(KvxButtons, ParameterAndSortBoxesKeepAtMostOneChecked) {
  test::KvxMemoryBench bench;
  KvxControls& c = bench.kvx.controls;
  KvxFunctions& f = bench.kvx.functions;
  // Setting the box and then calling its click handler follows the order of a real click: the
  // value changes first, then the handler clears the others, here the param0 box that was checked
  // by default.
  c.Check_param2 = true;
  f.Check_paramClick(2);
  EXPECT_FALSE(c.Check_param0);
  EXPECT_TRUE(c.Check_param2);
  c.Check_param2 = false;  // unchecking leaves the others: none is checked
  f.Check_paramClick(2);
  EXPECT_FALSE(c.Check_param0 || c.Check_param1 || c.Check_param2);

  // Checking address clears the user box; clearing address afterwards does not check the user box
  // again.
  c.Check_sort_address = true;
  f.Check_sort_addressClick();
  EXPECT_FALSE(c.Check_sort_user);
  c.Check_sort_address = false;
  f.Check_sort_addressClick();
  EXPECT_FALSE(c.Check_sort_user);
  c.Check_sort_user = true;
  f.Check_sort_userClick();
  EXPECT_FALSE(c.Check_sort_address);
}

// The answers as they come in receive events, and the lines the log window
// shows for them.
TEST(KvxConsole, AssemblesLinesAcrossReceiveEvents) {
  // events are successive chunks, each appended before one receive call; pending is what
  // Console_line holds, text still waiting for its LF.
  struct Case {
    const char* what;
    QList<QByteArray> events;
    QStringList lines;
    QString pending;  // what waits for its line end
  };
  // Bytes 1 to 6 become bracketed names, CR is dropped, and every other byte becomes one
  // character, 0xE4 becoming U+00E4 and 0x80 becoming U+20AC as in Windows-1252.
  const Case cases[] = {
      {"CR dropped, LF ends the line", {"OK\r\n"}, {"OK"}, ""},
      {"control characters named",
       {"\x02"
        "12345\x03\r\n"},
       {"<STX>12345<ETX>"},
       ""},
      {"all six names",
       {QByteArray("\x01\x02\x03\x04\x05\x06\n")},
       {"<SOH><STX><ETX><EOT><ENQ><ACK>"},
       ""},
      {"split over two events", {"VERS", "ION 1\n"}, {"VERSION 1"}, ""},
      {"two LFs add an empty line", {"A\n\nB"}, {"A", ""}, "B"},
      {"other bytes as single characters",
       {QByteArray("\x00\x7F\xE4\x80\x1B!", 6)},
       {},
       QString(QChar(0)) + QChar(0x7F) + QChar(0xE4) + QChar(0x20AC) + QChar(0x1B) + "!"},
      {"no LF: nothing yet", {"GET"}, {}, "GET"},
  };
  for (const Case& c : cases) {
    test::KvxMemoryBench bench;
    MemoryLink& link = bench.Open();
    bench.feedback.memos.clear();
    // The console reads only while its tab is shown, so every case sets this first.
    bench.kvx.console.Page_shown = true;
    for (const QByteArray& event : c.events) {
      link.input += event;
      // The argument is the count of bytes waiting, here the whole input so far.
      bench.kvx.console.Comm1RxChar(int(link.input.size()));
    }
    EXPECT_EQ(bench.Log(), c.lines) << c.what;
    EXPECT_EQ(bench.kvx.console.Console_line, c.pending) << c.what;
    // Every event empties the input, also when it ends in a partial line.
    EXPECT_TRUE(link.input.isEmpty()) << c.what;
  }
}

TEST(KvxConsole, ReadsOnlyOnItsTabAndAtMostItsBufferPerEvent) {
  test::KvxMemoryBench bench;
  MemoryLink& link = bench.Open();
  bench.feedback.memos.clear();
  link.input = "OK\r\n";
  bench.kvx.console.Comm1RxChar(4);
  EXPECT_EQ(link.input, "OK\r\n");  // left for the M-Bus jobs
  EXPECT_TRUE(bench.Log().isEmpty());

  bench.kvx.console.Page_shown = true;
  // Reading stops after 1012 bytes here, the 1011 x's and their LF, so the first line is complete
  // and "OK\n" waits for the next event.
  link.input = QByteArray(1011, 'x') + "\nOK\n";
  bench.kvx.console.Comm1RxChar(int(link.input.size()));
  EXPECT_EQ(bench.Log(), QStringList{QString(1011, 'x')});
  EXPECT_EQ(link.input, "OK\n");
  bench.kvx.console.Comm1RxChar(int(link.input.size()));
  EXPECT_EQ(bench.Log().last(), "OK");
}

}  // namespace
}  // namespace tarvio
