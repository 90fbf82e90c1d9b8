/*
 * Runs the korvex actions of the command line in this process on the simulated bus, and compares
 * the strings in the JSON array each action prints with the concentrator's expected answers. A
 * fixture gives each test a temporary folder for the network and CSV files it writes. The job test
 * imports a CSV and checks which rows are run, skipped or refused, and which need --yes. The last
 * test checks that refused arguments give code 2 and no answer lines, and checks the help texts.
 */
#include "cli/Cli.h"
#include "support/Application.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// Elements that are not strings become empty strings, and stdout that is not a JSON array leaves
// lines empty.
struct Result {
  int code;
  QStringList lines;  // the JSON array on stdout
  QString err;
};

// On the simulated bus at 9600 Bd with a short response delay.
Result Korvex(const QStringList& args) {
  test::EnsureApplication();
  QString in, out, err;
  QTextStream i(&in), o(&out), e(&err);
  // The port options come before korvex, so options given in args follow them; as the 300 Bd case
  // shows, a later --baud takes effect.
  const int code =
      cli::Run(QStringList{"--baud", "9600", "--delay", "200", "korvex"} + args, i, o, e);
  QStringList lines;
  for (const QJsonValue& line : QJsonDocument::fromJson(out.toUtf8()).array()) {
    lines << line.toString();
  }
  return {code, lines, err};
}

class CliKorvex : public ::testing::Test {
 protected:
  // Writes content into the test's temporary folder and returns its path; the file is closed when
  // file goes out of scope, before the caller uses the path.
  QString File(const char* name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  // Each test gets its own folder, which is removed when the fixture is destroyed.
  QTemporaryDir dir;
};

TEST_F(CliKorvex, ButtonsPrintTheConcentratorsAnswerLines) {
  // The network holds no meters, only a concentrator with one entry, at address 3 with the text
  // Hall.
  const QString network = File("kvx.json", R"({"devices": [], "concentrator": {
      "id": "61000007", "entries": [{"address": 3, "unit": "1", "text": "Hall"}]}})");
  struct Case {
    QStringList args;
    QStringList lines;
    const char* logLine;
  };
  // Without --network the fresh concentrator has no entries, so GET ADDR answers empty, and with
  // it address 3 appears. A value the concentrator rejects, such as refresh 31, still exits 0 with
  // its ERROR printed as the answer.
  const Case cases[] = {
      {{"get-main"},
       {"<STX>KORVEX ID=61000001 DATE=01/01/26 TIME=00:00 ENTRIES=0 SORT=1 REFR=04 "
        "LOCK=0<ETX>"},
       "Getting main info..."},
      {{"send", "GET ADDR"}, {"<STX>ADDR=<ETX>"}, "Sending command GET ADDR"},
      {{"send", "GET ADDR", "--network", network}, {"<STX>ADDR=3<ETX>"}, ""},
      {{"entry", "3", "--parameter", "2", "--network", network},
       {"<STX>ENTR=3 TEXT=Hall<ETX>"},
       "Getting entry info for device 3..."},
      {{"entry", "3", "--parameter", "0"}, {"NO ENTRY"}, ""},
      {{"refresh", "7"}, {"OK"}, "Setting visualisation refresh time to 07 seconds..."},
      {{"refresh", "31"}, {"ERROR"}, ""},
      {{"sort", "--by", "address"}, {"OK"}, "Sorting devices...please wait "},
      {{"set-time"}, {"OK"}, "Setting time of KORVEX..."},
      {{"set-date"}, {"OK"}, "Setting date of KORVEX..."},
      {{"readout", "--wait", "100"}, {"OK"}, "Readout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Result r = Korvex(c.args);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_TRUE(r.err.contains(c.logLine)) << r.err.toStdString();
  }
  // At 300 Bd the answer takes about a second: --wait, not the response
  // delay, sets how long the answers are collected.
  const Result slow = Korvex({"get-addresses", "--wait", "2000", "--baud", "300"});
  EXPECT_EQ(slow.code, 0);
  EXPECT_EQ(slow.lines, QStringList{"<STX>ADDR=<ETX>"});
}

// Row 2 of the data has no ID and address 251, so it is skipped with an error line; the other two
// rows run, which prints two OK lines.
TEST_F(CliKorvex, JobImportsTheFileChecksEveryRowAndRunsTheJob) {
  const QString csv =
      File("entries.csv",
           "ID;Address;Unit;Miltiplier;Divider;Initial value;User number;Free text;\r\n"
           "31000101;1;kWh;;;;;;\r\n"
           ";251;;;;;;;\r\n"
           "31000102;2;;;;;;;\r\n");
  const Result r = Korvex({"job", "active", "--csv", csv});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.lines, QStringList({"OK", "OK"}));
  EXPECT_TRUE(
      r.err.contains("Activating device 1...\nOK\nError in device address at row 2, "
                     "skipping\nActivating device 2...\nSetting entry finished!"))
      << r.err.toStdString();

  // The units of entries the fresh concentrator does not have.
  const Result units = Korvex({"job", "units", "--csv", csv, "--wait", "300"});
  EXPECT_EQ(units.code, 0);
  EXPECT_EQ(units.lines, QStringList({"NO ENTRY", "NO ENTRY"}));

  // Without --yes the question is answered No.
  const Result no = Korvex({"job", "delete", "--csv", csv});
  EXPECT_EQ(no.code, 1);
  EXPECT_TRUE(no.lines.isEmpty());
  EXPECT_TRUE(
      no.err.contains("Close confirmation: This will delete selected devices from KORVEX "
                      "memory, are you sure?"));
  EXPECT_FALSE(no.err.contains("Deleting device"));
  const Result yes = Korvex({"job", "delete", "--csv", csv, "--yes"});
  EXPECT_EQ(yes.code, 0);
  EXPECT_EQ(yes.lines, QStringList({"NO ENTRY", "NO ENTRY"}));

  // A CSV with only its header line counts as empty and fails with code 1.
  const Result empty = Korvex({"job", "all", "--csv", File("empty.csv", "ID;Address;\r\n")});
  EXPECT_EQ(empty.code, 1);
  EXPECT_TRUE(empty.err.contains("This file is empty!"));

  // This file uses a comma, LF line ends and a one-word header, and it is still read.
  const Result comma =
      Korvex({"job", "texts", "--csv", File("c.csv", "h,\n,9,,,,,,Boiler,\n"), "--separator", ","});
  EXPECT_EQ(comma.code, 0);
  EXPECT_TRUE(comma.err.contains("Setting free text of device 9...")) << comma.err.toStdString();
}

TEST_F(CliKorvex, RefusesBadArgumentsAndShowsItsHelp) {
  // Each line is refused with code 2 and prints no answer lines.
  const QStringList refused[] = {
      {},
      {"frobnicate"},
      {"send"},
      {"send", ""},
      {"send", "A", "B"},
      {"get-main", "x"},
      {"sort"},
      {"sort", "--by", "name"},
      {"entry", "3"},
      {"entry", "3", "--parameter", "3"},
      {"refresh"},
      {"job", "active"},
      {"job", "everything", "--csv", "x.csv"},
      {"get-main", "--csv", "x.csv"},
      {"get-main", "--wait", "-1"},
      {"job", "active", "--csv", "x.csv", "--separator", ";;"},
      {"lock", "--bogus"},
  };
  for (const QStringList& args : refused) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Result r = Korvex(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.lines.isEmpty());
  }
  // Calls Run directly to get the help text, which Korvex would lose by parsing stdout as JSON.
  QString in, out, err;
  QTextStream i(&in), o(&out), e(&err);
  ASSERT_EQ(cli::Run({"--help"}, i, o, e), 0);
  EXPECT_TRUE(out.contains("\n  korvex send TEXT"));
  // out is emptied so the second check sees only the job help.
  out.clear();
  ASSERT_EQ(cli::Run({"korvex", "job", "--help"}, i, o, e), 0);
  EXPECT_TRUE(out.startsWith("usage: tarvio-cli [PORT OPTIONS] korvex ACTION"));
}

}  // namespace
}  // namespace tarvio
