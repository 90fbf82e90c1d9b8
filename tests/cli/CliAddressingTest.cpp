// select, set-address, deselect and auto-address on the built-in simulated bus.
#include "app/ScopedEnv.h"
#include "cli/Cli.h"
#include "support/Application.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// Holds the result of one cli::Run call: its exit code and all it wrote to stdout and stderr.
// Object and Array read stdout as one JSON document. Output that does not parse gives an empty
// object or array, so a comparison with an expected object fails instead of crashing.
struct Result {
  int code;
  QString out;
  QString err;
  QJsonObject Object() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
  QJsonArray Array() const { return QJsonDocument::fromJson(out.toUtf8()).array(); }
};

// Runs tarvio-cli on SIM at 9600 Bd with a response delay of 300 ms; the
// telegram log goes into a folder of the test's own.
class CliAddressing : public ::testing::Test {
 protected:
  // Each call puts the same port, baud and delay options in front, so args holds only the command
  // and its own options. Options such as --velmora can still come before or after the command, as
  // the cases show. The input goes in through an in-memory stream; Orv uses it to pipe JSON into
  // "orv write".
  Result Run(const QStringList& args, const QString& input = {}) {
    test::EnsureApplication();
    QString in = input, out, err;
    QTextStream i(&in), o(&out), e(&err);
    const int code =
        cli::Run(QStringList{"--port", "SIM", "--baud", "9600", "--delay", "300"} + args, i, o, e);
    return {code, out, err};
  }
  // A device-table file of these rows ({ID, Address}).
  QString Orv(const QString& name, const QList<QStringList>& rows) {
    // A missing column comes from QStringList::value as an empty string, so {"57000107", ""} and
    // {"57000107"} give the same record.
    QJsonArray records;
    for (const QStringList& row : rows) {
      records.append(QJsonObject{{"ID", row.value(0)}, {"Address", row.value(1)}});
    }
    const QString path = home.filePath(name);
    // The table is written through the CLI itself. If "orv write" fails, that shows up as a failed
    // expectation here, and the path is still returned.
    EXPECT_EQ(Run({"orv", "write", path}, QJsonDocument(records).toJson()).code, 0);
    return path;
  }

  // home is declared before programFolder because members are built in declaration order.
  // home.path() must exist when ScopedEnv reads it.
  QTemporaryDir home;
  // Points TARVIO_HOME at the test's own folder; the log.txt check in the auto-address test relies
  // on this.
  test::ScopedEnv programFolder{"TARVIO_HOME", home.path()};
};

TEST_F(CliAddressing, SelectPrintsTheLabelsAndTheMeasurementView) {
  const Result found = Run({"select", "42000299"});
  ASSERT_EQ(found.code, 0) << found.err.toStdString();
  // Exactly one newline: the whole result is a single JSON line on stdout, while progress messages
  // go to stderr.
  EXPECT_EQ(found.out.count('\n'), 1);
  EXPECT_EQ(found.Object(), (QJsonObject{{"selected", true},
                                         {"Label_exist", "Device online and running"},
                                         {"Label_status", "Device selected"},
                                         {"measurement", QJsonObject{{"ID", "42000299"},
                                                                     {"Address", "0"},
                                                                     {"Measuring", "Cold Water"},
                                                                     {"Version", "16"},
                                                                     {"Manufacturer", "GHI"},
                                                                     {"Type", ""}}}}));
  EXPECT_TRUE(found.err.contains("Device 42000299 selecting...success"));

  const Result absent = Run({"select", "12345678", "--velmora"});
  // An unknown ID exits with 1 but still prints the full object with every measurement field
  // empty, so a script finds the same keys either way.
  EXPECT_EQ(absent.code, 1);
  EXPECT_EQ(absent.Object(), (QJsonObject{{"selected", false},
                                          {"Label_exist", "Device not found"},
                                          {"Label_status", ""},
                                          {"measurement", QJsonObject{{"ID", ""},
                                                                      {"Address", ""},
                                                                      {"Measuring", ""},
                                                                      {"Version", ""},
                                                                      {"Manufacturer", ""},
                                                                      {"Type", ""}}}}));
  EXPECT_TRUE(absent.err.contains("Device 12345678 selecting failed"));
}

TEST_F(CliAddressing, SetAddressSelectsFirstWhenAskedAndReportsTheChange) {
  // Another device already holds address 5 in this table; the last case and the check after the
  // loop use it.
  const QString taken = Orv("taken.orv", {{"31000101", "5"}});
  struct Case {
    QStringList args;
    int code;
    QJsonObject result;
  };
  // Exit 0 means the address changed; 1 means the command ran but nothing changed. Without --id,
  // "selected" is null rather than false.
  const Case cases[] = {
      {{"set-address", "3", "--id", "42000299"},
       0,
       {{"selected", true}, {"changed", true}, {"status", "Current device address changed"}}},
      // A counter confirms with its data, which only counts with --velmora.
      {{"--velmora", "set-address", "9", "--id", "57000202"},
       0,
       {{"selected", true}, {"changed", true}, {"status", "Current device address changed"}}},
      {{"set-address", "9", "--id", "57000202"},
       1,
       {{"selected", true}, {"changed", false}, {"status", "Address not changed"}}},
      {{"set-address", "3", "--id", "12345678"},
       1,
       {{"selected", false}, {"changed", false}, {"status", "No response, timeout expired"}}},
      // Nothing selected on a new simulated bus.
      {{"set-address", "3"},
       1,
       {{"selected", QJsonValue::Null}, {"changed", false}, {"status", "Address not changed"}}},
      {{"set-address", "5", "--orv", taken, "--id", "42000299"},
       1,
       {{"selected", true}, {"changed", false}, {"status", "Device readed successfully"}}},
  };
  for (const Case& c : cases) {
    // All cases share one loop, so each failure is labelled with its joined arguments.
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_EQ(r.Object(), c.result);
  }
  // The same refusal without --id; only the stderr message is checked.
  EXPECT_TRUE(Run({"set-address", "5", "--orv", taken})
                  .err.contains("This address is already taken. Please, choose another."));
}

TEST_F(CliAddressing, DeselectAlwaysSaysSo) {
  const Result r = Run({"deselect", "--id", "42000299"});
  EXPECT_EQ(r.code, 0);
  // The exact string fixes the compact form and the trailing newline.
  EXPECT_EQ(r.out, "{\"deselected\":true}\n");
  EXPECT_TRUE(r.err.contains("Device 42000299 de-selecting...success"));
}

TEST_F(CliAddressing, AutoAddressGivesEachCounterInputAnAddressAndSavesTheTable) {
  // Both counters start with an empty Address. Starting at 10, addresses are given out one after
  // another: 57000107 gets 10 to 13 and 57000108 gets 14 and 15, six rows in all.
  const QString list = Orv("counters.orv", {{"57000107", ""}, {"57000108", ""}});
  const QString saved = home.filePath("addressed.orv");
  const Result r =
      Run({"auto-address", "--orv", list, "--from", "10", "--save", saved, "--velmora"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QJsonArray rows = r.Array();
  ASSERT_EQ(rows.size(), 6);
  QStringList table;
  for (const QJsonValue& row : rows) {
    // Each printed row carries the same 13 keys.
    EXPECT_EQ(row.toObject().size(), 13);
    table << row["ID"].toString() + "@" + row["Address"].toString();
  }
  EXPECT_EQ(table, (QStringList{"57000107@10", "57000107@11", "57000107@12", "57000107@13",
                                "57000108@14", "57000108@15"}));
  EXPECT_TRUE(r.err.contains("Device 57000108 network address changed to 14"));
  // The saved file reads back through "orv dump" with the same six rows.
  EXPECT_EQ(Run({"orv", "dump", saved}).Array().size(), 6);
  EXPECT_EQ(QDir(home.path()).entryList({"log.txt"}).size(), 1);

  // Counters listed twice: refused, nothing printed.
  const QString twice = Orv("twice.orv", {{"57000107", ""}, {"57000107", ""}});
  // Duplicates are found before anything is printed, so stdout stays empty.
  const Result refused = Run({"--velmora", "auto-address", "--orv", twice, "--from", "1"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_TRUE(refused.out.isEmpty());
  EXPECT_TRUE(refused.err.contains("Duplicate ID numbers in the table."));
}

// Exit code 2 marks a usage error. Each list must fail before the port opens, which shows as no
// "Serial port opened" on stderr. The lists cover IDs that are not eight digits, extra positional
// arguments, --id with select, addresses 0 and 251, empty paths, and a missing --orv or --from.
TEST_F(CliAddressing, BadArgumentsAreRefusedBeforeThePortOpens) {
  const QString list = Orv("list.orv", {{"42000299", ""}});
  for (const QStringList& bad : {QStringList{"select"},
                                 {"select", "1234567"},
                                 {"select", "1234567a"},
                                 {"select", "42000299", "42000298"},
                                 {"select", "--id", "42000299"},
                                 {"set-address"},
                                 {"set-address", "0"},
                                 {"set-address", "251"},
                                 {"set-address", "3", "4"},
                                 {"set-address", "3", "--id", "123"},
                                 {"set-address", "3", "--orv", ""},
                                 {"deselect", "--id", "x"},
                                 {"deselect", "42000299"},
                                 {"auto-address", "--from", "1"},
                                 {"auto-address", "--orv", list},
                                 {"auto-address", "--orv", list, "--from", "251"},
                                 {"auto-address", "--orv", list, "--from", "1", "--save", ""}}) {
    const Result r = Run(bad);
    EXPECT_EQ(r.code, 2) << bad.join(' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(r.err.contains("Serial port opened")) << bad.join(' ').toStdString();
  }
  // A table file that does not exist is not a usage error: it exits with 1, though still before
  // the port opens.
  const Result missing =
      Run({"auto-address", "--orv", home.filePath("missing.orv"), "--from", "1"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_FALSE(missing.err.contains("Serial port opened"));
}

}  // namespace
}  // namespace tarvio
