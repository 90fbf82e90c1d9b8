/*
 * Drives the command-line front end in this process through cli::Run, with stdin fed from a string
 * and stdout and stderr captured as strings; a few tests instead run the built binary with
 * QProcess to check real signals and what reaches each output. Every test checks the exit-code
 * convention the front end keeps: 0 for success, 1 when a run fails or a device stays silent, 2
 * for refused arguments with stdout left empty, 3 for a reply that decode finds invalid, and 128
 * plus the signal number when interrupted. Results are read back as JSON from stdout, and progress
 * and log lines are searched for on stderr. Tests that write files or the program log point them
 * at a QTemporaryDir.
 */
#include "app/ScopedEnv.h"
#include "cli/Cli.h"
#include "core/Text.h"
#include "support/Application.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// Everything one run leaves behind: the exit code and the full text written to stdout and to
// stderr.
struct Result {
  int code;
  QString out;
  QString err;
};

// Runs one command line in this process. in is taken by value so the input stream can read a local
// copy, and the default empty string gives the command an empty stdin.
Result RunCli(const QStringList& args, QString in = {}) {
  test::EnsureApplication();  // the simulated link's timers want one
  QString out, err;
  // Each stream writes into the QString it wraps, so once Run returns, out and err hold everything
  // that was printed.
  QTextStream inStream(&in), outStream(&out), errStream(&err);
  const int code = cli::Run(args, inStream, outStream, errStream);
  return {code, out, err};
}

// Parses stdout as one JSON object. Text that is not an object yields an empty QJsonObject, so the
// field checks fail instead of crashing.
QJsonObject Json(const QString& text) {
  return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Each case runs telegram with its arguments. A case with a frame expects that frame as spaced hex
// followed by a newline, and a case with an empty string expects a refusal.
TEST(Cli, TelegramPrintsTheFrameOrRefusesBadArguments) {
  const struct {
    QStringList args;
    const char* out;  // empty: refused
  } cases[] = {
      {{"request-data", "5"}, "10 5B 05 60 16"},
      {{"request-data", "253"}, "10 5B FD 58 16"},
      {{"snd-nke", "253"}, "10 40 FD 3D 16"},
      {{"app-reset", "5"}, "68 03 03 68 53 05 50 A8 16"},
      {{"select", "12345678"}, "68 0B 0B 68 53 FD 52 78 56 34 12 FF FF FF FF B2 16"},
      {{"set-address", "5"}, "68 06 06 68 53 FD 51 01 7A 05 21 16"},
      {{"request-data", "256"}, ""},
      {{"request-data", "-1"}, ""},
      {{"request-data", "5x"}, ""},
      {{"select", "1234567"}, ""},
      {{"select", "1234567a"}, ""},
      {{"select", "123456789"}, ""},
      {{"select"}, ""},
      {{"reset", "5"}, ""},
      // The maker's counters: the values as the combo boxes show them.
      {{"baud-change", "5", "2400"}, "68 03 03 68 53 05 BB 13 16"},
      {{"identification", "1", "Electricity", "00000001"},
       "68 0D 0D 68 53 01 51 07 79 01 00 00 00 8D 59 01 02 0F 16"},
      {{"type-and-value", "5", "Heat meter", "kJ", "0.001"},
       "68 09 09 68 53 05 51 0F 08 03 04 01 01 C9 16"},
      {{"parity", "5", "Not changed"}, "68 0B 0B 68 53 05 51 0F FD 0B 04 00 00 00 00 C4 16"},
      {{"pulse-width", "5", "20ms"}, "68 0B 0B 68 53 05 51 0F FD 0B 04 00 00 00 03 C7 16"},
      {{"date-time", "1", "--at", "2026-12-06T09:05"},
       "68 09 09 68 53 01 51 04 6D 05 09 46 3C A6 16"},
      {{"unlock", "5"}, "68 0B 0B 68 53 05 51 0F FF 00 04 B3 14 21 35 D8 16"},
      {{"tariffs", "1", "--tariff", "3", "22", "8"},
       "68 10 10 68 53 01 51 84 20 ED 30 00 16 00 00 81 20 FD 32 08 54 16"},
      {{"tariffs", "1"}, ""},  // no tariff, no telegram
      {{"tariffs", "1", "--tariff", "5", "1", "1"}, ""},
      {{"tariffs", "1", "--tariff", "1", "100", "1"}, ""},
      {{"tariffs", "1", "--tariff", "1", "1", "1", "--tariff", "1", "2", "2"}, ""},
      {{"baud-change", "5", "1200"}, ""},
      {{"identification", "1", "electricity", "00000001"}, ""},
      {{"type-and-value", "5", "Gas", "m3", "1"}, ""},
      {{"parity", "5", "odd"}, ""},
      {{"date-time", "1", "--at", "2026-13-06T09:05"}, ""},
      {{"unlock", "5", "now"}, ""},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels any failure with the case's arguments, since one loop covers every case.
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Result r = RunCli(QStringList{"telegram"} + c.args);
    // The first character decides the kind of case: an empty literal marks a refusal.
    if (*c.out) {
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.out, QString(c.out) + "\n");
      EXPECT_TRUE(r.err.isEmpty());
    } else {
      // A refusal, such as request-data 256 or a select ID of seven or nine digits, must leave
      // stdout empty and explain itself in exactly one stderr line.
      EXPECT_EQ(r.code, 2);
      EXPECT_TRUE(r.out.isEmpty());
      EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
  }
}

// Feeds a reply given as hex text to the check for an expected ack or long frame, then compares
// the JSON verdict. A lower-case e5 counts as an ack, but E5 E5 counts as no response. A lone E5
// before a long frame fails the CRC, and so does the frame with its second-last byte raised by
// one.
TEST(Cli, CheckReportsTheVerdictOfTheReplyCheck) {
  const QString frame = "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 00 E3 16";
  const struct {
    QStringList args;
    // status is the verdict line and memo the lines the check logged; each is compared with its
    // own exact wording.
    const char* status;
    QStringList memo;
    // The three reply flags as the check leaves them, and whether the reply bytes should be
    // returned in the JSON.
    bool ack, longReceived, replyError, hasReply;
  } cases[] = {
      {{"--expect", "ack", "e5"}, "Received ACK - E5h", {}, true, false, false, false},
      {{"--expect", "ack", "E5 E5"},
       "No response, timeout expired",
       {"No response, timeout expired"},
       false,
       false,
       false,
       false},
      {{"--expect", "ack"},
       "No response, timeout expired",
       {"No response, timeout expired"},
       false,
       false,
       false,
       false},
      {{"--expect", "long", "68 0E 0E 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 E3 16"},
       "No response, timeout expired",
       {"No response, timeout expired"},
       false,
       false,
       true,
       false},
      {{"--expect", "long", "E5E5E5E5E5E5E5E5E5E5", frame},
       "Wrong header",
       {},
       false,
       false,
       true,
       false},
      {{"--expect", "long", "E5", frame},
       "Error in last byte or CRC",
       {"Error in last_byte or CRC"},
       false,
       true,
       true,
       false},
      {{"--expect", "long", QString(frame).replace("E3 16", "E4 16")},
       "Error in last byte or CRC",
       {"Error in last_byte or CRC"},
       false,
       true,
       true,
       false},
      {{"--expect", "long", frame}, "", {}, false, true, false, true},
      {{"--expect", "long", "--addressing", frame},
       "Device readed successfully",
       {"Device readed successfully"},
       false,
       true,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Result r = RunCli(QStringList{"check"} + c.args);
    // check exits 0 whatever the verdict, even for a bad reply; the outcome lives only in the
    // JSON.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = Json(r.out);
    EXPECT_EQ(o["status"].toString(), c.status);
    EXPECT_EQ(o["memo"].toVariant().toStringList(), c.memo);
    EXPECT_EQ(o["Ack_received"], c.ack);
    EXPECT_EQ(o["Long_received"], c.longReceived);
    EXPECT_EQ(o["Reply_error"], c.replyError);
    // When a reply is kept, it comes back as its hex digits with the spaces removed.
    if (c.hasReply) {
      EXPECT_EQ(o["reply"].toString(), "680F0F68080572785634124304010701000000E316");
    } else {
      EXPECT_TRUE(o["reply"].isNull());
    }
  }
  // Each of these is refused with code 2: no --expect, an unknown expectation, an odd number of
  // hex digits, and text that is not hex.
  for (const QStringList& bad : {QStringList{"check", "E5"},
                                 {"check", "--expect", "both", "E5"},
                                 {"check", "--expect", "ack", "E"},
                                 {"check", "--expect", "ack", "XY"}}) {
    EXPECT_EQ(RunCli(bad).code, 2) << bad.join(' ').toStdString();
  }
}

// Scans addresses 1 to 10 on the simulated bus. Answers are expected at 1, 2, 5, 7 and 8, so the
// other five addresses each log one timeout, which gives the count of 5 checked below.
TEST(Cli, ScanPrintsTheRowsTheSearchAppended) {
  const Result r = RunCli(
      {"--port", "SIM", "--baud", "9600", "--delay", "300", "scan", "--from", "1", "--to", "10"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
  QStringList addresses;
  for (const QJsonValue& row : rows) {
    addresses << row["Address"].toString();
    // Every row carries the 13 table columns, the same headers the CSV export test lists further
    // down.
    EXPECT_EQ(row.toObject().size(), 13);
    EXPECT_EQ(row["ID"].toString().size(), 8);
    EXPECT_FALSE(row["Measuring"].toString().isEmpty());
    EXPECT_EQ(row["MFR"].toString().size(), 3);
    EXPECT_EQ(row["Value"].toString(), "");  // a search stores no values
  }
  EXPECT_EQ(addresses, (QStringList{"1", "2", "5", "7", "8"}));
  EXPECT_TRUE(r.err.contains("Serial port opened"));
  EXPECT_TRUE(r.err.contains("Testing device 10"));
  EXPECT_EQ(r.err.count("No response, timeout expired"), 5);
}

TEST(Cli, ReadFillsValuesOfTheGivenAddressesAndSaysWhatEachDeviceDid) {
  const Result r =
      RunCli({"--port", "SIM", "--baud", "9600", "--delay", "300", "read", "--addresses", "5,4,7"});
  // Not every device answered.
  ASSERT_EQ(r.code, 1) << r.err.toStdString();
  // Rows come out in the order the addresses were given (5, 4, 7), not sorted, so rows[1] is the
  // silent address 4.
  const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]["Measuring"].toString(), "Hot Water");
  EXPECT_FALSE(rows[0]["Value"].toString().isEmpty());
  EXPECT_EQ(rows[0]["Unit"].toString(), "m3");
  EXPECT_FALSE(rows[0]["Time"].toString().isEmpty());
  EXPECT_FALSE(rows[2]["Pulses"].toString().isEmpty());
  EXPECT_TRUE(r.err.contains("Reading device with primary address 7"));
  // Gathers the per-row outcome fields into one list so a whole device result can be compared in
  // one check; id_mismatch becomes a word so it can sit among the strings.
  const auto outcome = [](const QJsonValue& value) {
    const QJsonObject row = value.toObject();
    return QStringList{row["status"].toString(), row["verdict"].toString(),
                       row["reply_ID"].toString(), row["reply_MFR"].toString(),
                       row["id_mismatch"].toBool() ? "mismatch" : ""};
  };
  EXPECT_EQ(outcome(rows[0]), (QStringList{"ok", "", "42000205", "GHI", ""}));
  EXPECT_EQ(outcome(rows[1]),
            (QStringList{"no response", "No response, timeout expired", "", "", ""}));
  EXPECT_EQ(rows[1]["Value"].toString(), "");  // nobody at 4
  EXPECT_EQ(outcome(rows[2]), (QStringList{"ok", "", "57000107", "VLM", ""}));

  // Read exits 0 only when every listed device answered, as 1 and 2 do here.
  const Result all =
      RunCli({"--port", "SIM", "--baud", "9600", "--delay", "300", "read", "--addresses", "1,2"});
  EXPECT_EQ(all.code, 0) << all.err.toStdString();
  const QJsonArray both = QJsonDocument::fromJson(all.out.toUtf8()).array();
  ASSERT_EQ(both.size(), 2);
  EXPECT_EQ(both[1]["status"].toString(), "ok");
}

// TARVIO_HOME points at a temporary folder, so the program's log.txt is written there and can be
// read back.
TEST(Cli, ProgramRunsTheBatchJobAndLogsItsTelegrams) {
  QTemporaryDir home;
  test::ScopedEnv programFolder("TARVIO_HOME", home.path());
  const Result r = RunCli({"--delay", "200", "program", "pulse", "--pulse", "20ms", "--addresses",
                           "7,4,8", "--baud", "9600"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toObject().size(), 13);
  // Each row keeps all 13 columns; Pulse width is filled only for the devices that answered.
  EXPECT_EQ(rows[0]["Pulse width"].toString(), "20ms");
  EXPECT_EQ(rows[1]["Pulse width"].toString(), "");  // nobody at 4
  EXPECT_EQ(rows[2]["Pulse width"].toString(), "20ms");
  EXPECT_TRUE(r.err.contains("Programming pulse width of device 8"));
  QFile log(home.filePath("log.txt"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // Three addresses give three Sent lines, including address 4 where nobody answered, so the
  // telegram goes to each listed address even when its row stays empty.
  EXPECT_EQ(log.readAll().count("Sent, Programming Pulse Width, "), 3);
}

TEST(Cli, ProgramRefusals) {
  QTemporaryDir home;
  test::ScopedEnv programFolder("TARVIO_HOME", home.path());
  // Without --yes the lock's questions are answered No: nothing is sent.
  const Result lock = RunCli({"--delay", "100", "program", "lock", "--addresses", "7"});
  // Declining the questions counts as a failure (code 1), and the port is still closed afterwards.
  EXPECT_EQ(lock.code, 1);
  EXPECT_TRUE(lock.out.isEmpty());
  EXPECT_TRUE(lock.err.contains("If this device is locked")) << lock.err.toStdString();
  EXPECT_FALSE(lock.err.contains("Locking device"));
  EXPECT_TRUE(lock.err.contains("Serial port closed"));
  // A starter that refuses with a memo line: a file of no records.
  QFile empty(home.filePath("empty.orv"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // An ORV file of zero bytes holds no records, so the medium job has nothing to program and exits
  // 1.
  const Result medium =
      RunCli({"program", "medium", "--medium", "Gas", "--orv", home.filePath("empty.orv")});
  EXPECT_EQ(medium.code, 1);
  EXPECT_TRUE(medium.err.contains("Nothing to program...")) << medium.err.toStdString();

  // Each of these is refused with code 2: no job, an unknown job, pulse without --pulse, an
  // unaccepted pulse width, pulse with --medium, tariffs with no tariff, date with --yes, date
  // with no addresses, and date with both --addresses and --orv.
  for (const QStringList& bad : QList<QStringList>{
           {"program"},
           {"program", "colour", "--addresses", "7"},
           {"program", "pulse", "--addresses", "7"},
           {"program", "pulse", "--pulse", "7ms", "--addresses", "7"},
           {"program", "pulse", "--pulse", "5ms", "--medium", "Gas", "--addresses", "7"},
           {"program", "tariffs", "--addresses", "7"},
           {"program", "date", "--yes", "--addresses", "7"},
           {"program", "date"},
           {"program", "date", "--addresses", "7", "--orv", "x.orv"},
       }) {
    const Result r = RunCli(bad);
    EXPECT_EQ(r.code, 2) << bad.join(' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
}

// Decodes one long reply into the tables a read would fill, and prints them as one JSON object.
TEST(Cli, DecodePrintsTheTablesOfOneReply) {
  const QString frame =
      "68 15 15 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 00 04 13 10 27 00 00 31 16";
  // --now fixes the clock and --digits 2 fixes the decimals, so the value prints as 10.00 and the
  // counters total prints as 10.00 m3.
  Result r = RunCli({"decode", "--digits", "2", "--now", "2026-12-06T14:05:09", frame});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QJsonObject o = Json(r.out);
  EXPECT_EQ(o["measurement"].toObject(), (QJsonObject{{"ID", "12345678"},
                                                      {"Address", "5"},
                                                      {"Measuring", "Hot Water"},
                                                      {"Version", "1"},
                                                      {"Manufacturer", "ABC"},
                                                      {"Type", ""}}));
  EXPECT_EQ(o["device_row"].toObject()["Value"].toString(), "10.00");
  EXPECT_EQ(o["device_row"].toObject()["Unit"].toString(), "m3");
  EXPECT_EQ(o["device_row"].toObject()["MFR"].toString(), "ABC");
  EXPECT_EQ(o["device_row"].toObject()["Pulses"].toString(), "10000");
  EXPECT_FALSE(o["device_row"].toObject()["Time"].toString().isEmpty());
  EXPECT_EQ(o["counters_row"].toObject()["Total"].toString(), "10.00 m3");
  EXPECT_EQ(o["counters_row"].toObject().size(), 18);
  EXPECT_EQ(o["Input_count"], 1);
  EXPECT_EQ(o["rows"], 1);

  // With --search and --no-store the rows count is 2, and the device row keeps its address but
  // gets no value.
  r = RunCli({"decode", "--search", "--no-store", frame});
  o = Json(r.out);
  EXPECT_EQ(o["rows"], 2);
  EXPECT_EQ(o["device_row"].toObject()["Address"].toString(), "5");
  EXPECT_EQ(o["device_row"].toObject()["Value"].toString(), "");

  // An E5 placed before the frame makes the reply invalid. decode still prints its JSON but exits
  // 3, which is distinct from both failure and refusal.
  r = RunCli({"decode", "E5", frame});
  EXPECT_EQ(r.code, 3);
  o = Json(r.out);
  EXPECT_EQ(o["valid"], false);
  EXPECT_EQ(o["status"].toString(), "Error in last byte or CRC");
  EXPECT_EQ(o["memo"].toVariant().toStringList(), QStringList{"Error in last_byte or CRC"});

  // Refused with code 2: --digits 7, --row 0, an unparseable --now, and text that is not hex.
  for (const QStringList& bad : {QStringList{"decode", "--digits", "7"},
                                 {"decode", "--row", "0"},
                                 {"decode", "--now", "yesterday"},
                                 {"decode", "XYZ"}}) {
    EXPECT_EQ(RunCli(bad).code, 2) << bad.join(' ').toStdString();
  }
}

// Each line is refused with code 2 and prints nothing. The list covers a missing --to, a reversed
// range, addresses 0 and 251, baud 1200, even parity, delay 50, margin and retry values, secondary
// masks that are not eight hex digits, --port with no value, an unknown command and an empty
// command line.
TEST(Cli, ScanRefusalsAndAPortThatWillNotOpen) {
  for (const QStringList& bad : {QStringList{"scan", "--from", "1"},
                                 {"scan", "--from", "5", "--to", "1"},
                                 {"scan", "--from", "1", "--to", "251"},
                                 {"scan", "--from", "0", "--to", "1"},
                                 {"--baud", "1200", "scan", "--from", "1", "--to", "2"},
                                 {"--parity", "even", "scan", "--from", "1", "--to", "2"},
                                 {"--delay", "50", "scan", "--from", "1", "--to", "2"},
                                 {"scan", "--from", "1", "--to", "2", "--margin", "5"},
                                 {"scan", "--from", "1", "--to", "2", "--fast", "--retries", "9"},
                                 {"scan-secondary", "--mask", "1234567"},
                                 {"scan-secondary", "--mask", "1234567A"},
                                 {"scan-secondary", "--margin", "10"},
                                 {"--port"},
                                 {"frobnicate"},
                                 {}}) {
    const Result r = RunCli(bad);
    EXPECT_EQ(r.code, 2) << bad.join(' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
  // A port that cannot be opened is a failure (code 1). It is reported with the system's error
  // text followed by the in-use warning, and nothing reaches stdout.
  const Result r = RunCli({"--port", "/nonexistent/ttyX", "scan", "--from", "1", "--to", "2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(
      r.err.contains("Cannot open /nonexistent/ttyX: No such file or directory (the "
                     "device does not exist)\nThis serial port is already in use!"))
      << r.err.toStdString();

  // A network file that cannot be read also fails with code 1, and the error names its path.
  const Result badNetwork =
      RunCli({"--network", "/nonexistent/net.json", "scan", "--from", "1", "--to", "2"});
  EXPECT_EQ(badNetwork.code, 1);
  EXPECT_TRUE(badNetwork.err.contains("/nonexistent/net.json"));
}

// When the file cannot be opened, returns a marker that no file content equals, so a comparison
// fails visibly instead of matching empty content.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes three records from a JSON array on stdin, then dumps them back.
TEST(Cli, OrvWriteAndDumpCarryRecordsThroughTheFileLayout) {
  QTemporaryDir dir;
  const QString path = dir.filePath("devices.orv");
  const Result written = RunCli(
      {"orv", "write", path},
      QString::fromUtf8(R"([{"ID":"123456789","Address":"5","Measuring":"Hot Water","MFR":"ABC",)"
                        R"("Description":"Zähler €","Value":"12.5"},{"Address":"7"},{}])"));
  ASSERT_EQ(written.code, 0) << written.err.toStdString();
  EXPECT_TRUE(written.out.isEmpty());
  EXPECT_TRUE(written.err.contains("Data saved to file successfully"));
  const QByteArray bytes = ReadAll(path);
  // Each record takes exactly 328 bytes whatever fields it fills, so three records make 984.
  ASSERT_EQ(bytes.size(), 3 * 328);
  // The description is stored one byte per character after a leading count, ä and € included,
  // which is why nine bytes cover its eight characters.
  EXPECT_EQ(bytes.mid(77, 9), QByteArray("\x08Z\xE4hler \x80"));

  const Result dumped = RunCli({"orv", "dump", path});
  ASSERT_EQ(dumped.code, 0) << dumped.err.toStdString();
  const auto record = [](const char* id, const char* address, const char* measuring,
                         const char* mfr, const QString& description) {
    return QJsonObject{{"ID", id},
                       {"Address", address},
                       {"Measuring", measuring},
                       {"MFR", mfr},
                       {"Description", description}};
  };
  // The dump returns only the five identifying fields. The nine-digit ID comes back cut to its
  // first eight digits, Value does not appear, and the empty objects come back as all-empty
  // records.
  EXPECT_EQ(QJsonDocument::fromJson(dumped.out.toUtf8()).array(),
            (QJsonArray{record("12345678", "5", "Hot Water", "ABC", QString::fromUtf8("Zähler €")),
                        record("", "7", "", "", ""), record("", "", "", "", "")}));

  // Files without a whole record dump as an empty array; a missing one fails.
  for (const qsizetype size : {0, 327}) {
    QFile file(dir.filePath("short.orv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, '\x07'));
    file.close();
    const Result r = RunCli({"orv", "dump", file.fileName()});
    // A zero-byte file and a file one byte short of a record both dump as an empty array with
    // success, so a partial record is dropped rather than refused.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "[]\n");
  }
  const Result missing = RunCli({"orv", "dump", dir.filePath("missing.orv")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.out.isEmpty());
  EXPECT_TRUE(missing.err.contains("missing.orv"));

  // The directory part of this path is the ORV file written above, so the file cannot be created
  // and write fails with code 1.
  const Result blocked = RunCli({"orv", "write", path + "/inside.orv"}, "[{}]");
  EXPECT_EQ(blocked.code, 1);
  EXPECT_TRUE(blocked.err.contains("Can not create file, may be you dont have write permissions"));
}

TEST(Cli, OrvAndExportRefusals) {
  QTemporaryDir dir;
  const QString path = dir.filePath("new.orv");
  // Each input is refused with code 2 and a one-line error: empty input, text that is not JSON, an
  // object instead of an array, an array holding a non-object, a numeric ID, and a null field in a
  // later record.
  for (const char* input : {"", "not json", R"({"ID":"1"})", "[1]", R"([{"ID":12345678}])",
                            R"([{"ID":"1"},{"Address":null}])"}) {
    const Result r = RunCli({"orv", "write", path}, input);
    EXPECT_EQ(r.code, 2) << input;
    EXPECT_EQ(r.err.count('\n'), 1) << input;
  }
  // No refusal leaves a file behind, not even the last input, whose first record is valid.
  EXPECT_FALSE(QFileInfo::exists(path));
  // Argument refusals: dump with no path, an unknown orv action, a two-character separator, a
  // separator with no --export, an empty export path, and read combining --addresses with --orv.
  for (const QStringList& bad :
       {QStringList{"orv", "dump"},
        {"orv", "read", path},
        {"scan", "--from", "1", "--to", "2", "--export", "a.csv", "--separator", ";;"},
        {"scan", "--from", "1", "--to", "2", "--separator", ","},
        {"read", "--addresses", "5", "--export", ""},
        {"read", "--addresses", "5", "--orv", path}}) {
    const Result r = RunCli(bad);
    EXPECT_EQ(r.code, 2) << bad.join(' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
  // A missing ORV file fails with code 1 before the serial port is opened.
  const Result missing = RunCli({"read", "--orv", dir.filePath("missing.orv")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.contains("missing.orv"));
  EXPECT_FALSE(missing.err.contains("Serial port opened"));
}

TEST(Cli, ReadOrvReadsEveryRowOfTheFileAndExportsTheTable) {
  QTemporaryDir dir;
  const QString orv = dir.filePath("devices.orv");
  // Builds the ORV list through the CLI itself; the description on the first record must carry
  // through into the read's rows.
  ASSERT_EQ(RunCli({"orv", "write", orv},
                   R"([{"Address":"5","Description":"boiler"},{"Address":"4"},{"Address":"7"}])")
                .code,
            0);
  const QString csv = dir.filePath("devices.csv");
  const Result r = RunCli({"--port", "SIM", "--baud", "9600", "--delay", "300", "read", "--orv",
                           orv, "--export", csv, "--separator", ","});
  ASSERT_EQ(r.code, 1) << r.err.toStdString();  // nobody at 4
  const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]["Description"].toString(), "boiler");
  EXPECT_EQ(rows[0]["Measuring"].toString(), "Hot Water");
  EXPECT_FALSE(rows[0]["Value"].toString().isEmpty());
  EXPECT_EQ(rows[1]["Value"].toString(), "");
  EXPECT_EQ(rows[1]["status"].toString(), "no response");
  EXPECT_FALSE(rows[2]["Pulses"].toString().isEmpty());
  EXPECT_TRUE(r.err.contains("Reading device with primary address 7"));

  // The export holds the header line and the rows the job filled.
  const QStringList headers = {"ID",     "Address",     "Measuring", "Value", "Unit",
                               "MFR",    "Description", "Time",      "Date",  "Type",
                               "Pulses", "Pulse width", "Battery"};
  // The header line, like each data line, ends with a separator after its last field.
  QStringList expected = {headers.join(',') + ','};
  for (const QJsonValue& row : rows) {
    QString line;
    for (const QString& header : headers) line += row[header].toString() + ',';
    expected.append(line);
  }
  // The export is read as CP1252 and has CR LF line ends, including after the last line.
  EXPECT_EQ(FromCp1252(ReadAll(csv)), expected.join("\r\n") + "\r\n");
}

TEST(Cli, ReadTellsAReplacedMeterFromTheOneItsRowNames) {
  QTemporaryDir dir;
  const QString orv = dir.filePath("devices.orv");
  // The list was made when another meter was at 5; the empty last record is
  // the row a saved table ends with.
  ASSERT_EQ(RunCli({"orv", "write", orv},
                   R"([{"ID":"42000299","Address":"5"},{"ID":"31000101","Address":"1"},{}])")
                .code,
            0);
  // Each row's ID comes from the file and its reply_ID from the device, so a replaced meter shows
  // as id_mismatch with both IDs side by side.
  const Result r =
      RunCli({"--port", "SIM", "--baud", "9600", "--delay", "300", "read", "--orv", orv});
  // The mismatch is reported on stderr but is not a failure, so the exit code stays 0.
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
  // The empty last record is not read, so three records give two rows.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]["ID"].toString(), "42000299");
  EXPECT_EQ(rows[0]["reply_ID"].toString(), "42000205");
  EXPECT_EQ(rows[0]["id_mismatch"], true);
  EXPECT_EQ(rows[1]["reply_ID"].toString(), "31000101");
  EXPECT_EQ(rows[1]["id_mismatch"], false);
  // This warning counts rows from 1, so rows[0] is called row 1.
  EXPECT_TRUE(r.err.contains(
      "The device at primary address 5 answered with ID 42000205; row 1 holds ID 42000299"));
}

// An empty result is still printed as a JSON array with exit code 0; finding nothing is not a
// failure.
TEST(Cli, AScanOrReadThatFindsNothingPrintsAnEmptyArray) {
  QTemporaryDir dir;
  const QString empty = dir.filePath("empty.orv");
  ASSERT_EQ(RunCli({"orv", "write", empty}, "[]").code, 0);
  // No device answers at 3 or 4 on the simulated network, and the second run reads an ORV file of
  // zero records.
  const QStringList runs[] = {
      {"--port", "SIM", "--baud", "9600", "--delay", "300", "scan", "--from", "3", "--to", "4"},
      {"--port", "SIM", "--baud", "9600", "--delay", "300", "read", "--orv", empty},
  };
  for (const QStringList& args : runs) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "[]\n") << args.join(' ').toStdString();
  }
}

// Runs the built binary so that a real signal reaches it while it scans addresses 1 to 250.
TEST(Cli, ASignalStopsAScanOrReadWithWhatWasFoundSoFar) {
  QTemporaryDir dir;
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const QString csv = dir.filePath(QStringLiteral("found-%1.csv").arg(signal));
    QProcess cli;
    cli.start(TARVIO_CLI_BINARY, {"--baud", "9600", "--delay", "100", "scan", "--from", "1", "--to",
                                  "250", "--export", csv});
    ASSERT_TRUE(cli.waitForStarted(5000));
    cli.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // Reads stderr until the scan has reached address 6, after finding 1, 2 and 5; each wait gives
    // up after 5 seconds.
    while (!err.contains("Testing device 6") && cli.waitForReadyRead(5000)) {
      err += cli.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Testing device 6")) << err.toStdString();
    ::kill(cli.processId(), signal);
    // After the signal sent above, the CLI must stop on its own within 5 seconds instead of being
    // killed.
    ASSERT_TRUE(cli.waitForFinished(5000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    // A caught signal maps to 128 plus its number (130 for SIGINT). The exit counts as normal
    // because the process returned by itself.
    EXPECT_EQ(cli.exitCode(), 128 + signal);
    QStringList addresses;
    for (const QJsonValue& row : QJsonDocument::fromJson(cli.readAllStandardOutput()).array()) {
      addresses << row["Address"].toString();
    }
    // What was found before the signal is still printed to stdout and written to the export.
    EXPECT_EQ(addresses, (QStringList{"1", "2", "5"}));
    EXPECT_TRUE(cli.readAllStandardError().contains("Serial port closed"));
    EXPECT_EQ(ReadAll(csv).count('\n'), 4);  // the header and the three devices
  }
}

TEST(Cli, ScanExportsWithAnEmptySeparatorWithoutAsking) {
  QTemporaryDir dir;
  const QString csv = dir.filePath("scan.csv");
  // An empty separator joins the fields directly and is accepted without the export confirmation.
  const Result r = RunCli({"--port", "SIM", "--baud", "9600", "--delay", "300", "scan", "--from",
                           "4", "--to", "5", "--export", csv, "--separator", ""});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("Export confirmation"));
  const QList<QByteArray> lines = ReadAll(csv).split('\n');
  ASSERT_EQ(lines.size(), 3);  // two lines and nothing after the last CR LF
  // With no separator the 13 headers run together, and each line still ends in the CR left over
  // from the LF split.
  EXPECT_EQ(lines[0],
            "IDAddressMeasuringValueUnitMFRDescriptionTimeDateTypePulsesPulse widthBattery\r");
  EXPECT_TRUE(lines[1].contains("5Hot Water")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "");
}

// Runs the binary so stdout holds only what the program itself wrote: one line with the JSON
// array, while the logs go to stderr.
TEST(Cli, TheProgramWritesOnlyTheResultToStdout) {
  QProcess cli;
  cli.start(TARVIO_CLI_BINARY, {"--delay", "200", "scan", "--from", "4", "--to", "5"});
  ASSERT_TRUE(cli.waitForFinished(20000));
  EXPECT_EQ(cli.exitCode(), 0);
  const QByteArray out = cli.readAllStandardOutput();
  EXPECT_EQ(out.count('\n'), 1);
  EXPECT_EQ(QJsonDocument::fromJson(out).array().size(), 1);
  EXPECT_TRUE(cli.readAllStandardError().contains("Serial port closed"));

  // A two-digit select ID is refused with code 2 and writes nothing to stdout.
  cli.start(TARVIO_CLI_BINARY, {"telegram", "select", "12"});
  ASSERT_TRUE(cli.waitForFinished(20000));
  EXPECT_EQ(cli.exitCode(), 2);
  EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
}

// Each command appears in the overview help on a line indented by two spaces, and each has its own
// help.
TEST(Cli, EveryCommandHasItsOwnHelpAndTheProgramItsVersion) {
  const Result overview = RunCli({"--help"});
  ASSERT_EQ(overview.code, 0);
  for (const char* command :
       {"telegram", "check", "decode", "scan", "scan-secondary", "read", "program", "orv", "select",
        "set-address", "deselect", "auto-address", "korvex"}) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(overview.out.contains(QStringLiteral("\n  %1 ").arg(command)));
    // Help wins over whatever else is on the line, and runs nothing.
    const Result help = RunCli({command, "--from", "x", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: tarvio-cli")));
    EXPECT_TRUE(help.out.contains(QString(" ") + command + " ")) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty());
  }
  const Result version = RunCli({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(version.out.startsWith("tarvio-cli ")) << version.out.toStdString();
  // The version line must carry something after the program name.
  EXPECT_NE(version.out.trimmed(), "tarvio-cli");
}

}  // namespace
}  // namespace tarvio
