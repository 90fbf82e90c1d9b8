// decode --full and read --full: every record as JSON, and meters read whole
// over the simulated bus, in-process and over a pseudo-terminal.
#include "cli/Cli.h"
#include "support/Application.h"
#include "support/SimServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

struct Result {
  int code;
  QString out;
  QString err;
};

// No stdin and no default port options; each test passes its own.
Result RunCli(const QStringList& args) {
  test::EnsureApplication();
  QString in, out, err;
  QTextStream inStream(&in), outStream(&out), errStream(&err);
  const int code = cli::Run(args, inStream, outStream, errStream);
  return {code, out, err};
}

// Each line is one JSON object, written as QJsonDocument writes it (keys in
// alphabetical order, its number forms), as scripts have always read it.
QList<QJsonObject> JsonLines(const QString& text) {
  QList<QJsonObject> lines;
  // Empty lines are skipped, so the trailing newline adds no empty object.
  for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
    const QJsonDocument json = QJsonDocument::fromJson(line.toUtf8());
    // Writing each line back in compact form must give the exact same text. This fixes key order,
    // spacing and number forms as printed.
    EXPECT_EQ(QString::fromUtf8(json.toJson(QJsonDocument::Compact)), line);
    lines << json.object();
  }
  return lines;
}

// The macro is a string literal, joined with the file name at compile time.
const QString kNetwork = TARVIO_SIM_NETWORKS_DIR "/multi-telegram.json";

TEST(CliFull, DecodeFullPrintsEveryRecordOrTheVerdictOfTheReplyCheck) {
  // A water meter: a volume in litres (24-bit), a maximum volume flow with
  // storage 5, an energy in tariff 2 of subunit 1.
  const QString frame =
      "68 1F 1F 68 08 02 72 78 56 34 12 24 40 01 07 55 00 00 00 03 13 15 31 00 DA 02 3B 13 01 "
      "8B 60 04 37 18 02 18 16";
  Result r = RunCli({"decode", "--full", frame});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QList<QJsonObject> lines = JsonLines(r.out);
  // One frame gives one line; its records come in frame order.
  ASSERT_EQ(lines.size(), 1);
  const QJsonObject header = lines[0]["header"].toObject();
  EXPECT_EQ(header["id"].toString(), "12345678");
  EXPECT_EQ(header["manufacturer"].toString(), "PAD");
  EXPECT_EQ(header["medium"].toString(), "Water");
  EXPECT_EQ(header["access"].toInt(), 0x55);
  const QJsonArray records = lines[0]["records"].toArray();
  ASSERT_EQ(records.size(), 3);
  EXPECT_EQ(records[0]["value"].toDouble(), 12.565);
  EXPECT_EQ(records[0]["unit"].toString(), "m^3");
  EXPECT_EQ(records[1]["function"].toString(), "Maximum value");
  EXPECT_EQ(records[1]["storage"].toInt(), 5);
  EXPECT_EQ(records[1]["unit"].toString(), "m^3/h");
  EXPECT_EQ(records[2]["tariff"].toInt(), 2);
  EXPECT_EQ(records[2]["subunit"].toInt(), 1);
  EXPECT_EQ(records[2]["value"].toInteger(), 218370);
  EXPECT_EQ(records[2]["raw"].toString(), "8B 60 04 37 18 02");
  EXPECT_FALSE(lines[0].contains("error"));

  // frame.left(size - 6) drops the trailing " 18 16", so only the byte before the last changes,
  // from 18 to 19. The check of the reply fails, giving exit 3 and a line with valid false.
  r = RunCli({"decode", "--full", frame.left(frame.size() - 6) + " 19 16"});
  EXPECT_EQ(r.code, 3);
  const QJsonObject refused = JsonLines(r.out).value(0);
  // The default true makes a missing "valid" key fail the test.
  EXPECT_FALSE(refused["valid"].toBool(true));
  EXPECT_EQ(refused["status"].toString(), "Error in last byte or CRC");

  // decode --full refuses --velmora as a usage error and prints nothing.
  r = RunCli({"decode", "--full", "--velmora", frame});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.isEmpty());
}

TEST(CliFull, ReadFullStreamsALinePerMeterWithEveryTelegram) {
  const Result r = RunCli({"--port", "SIM", "--network", kNetwork, "--baud", "9600", "--delay",
                           "200", "read", "--full", "--addresses", "3,4,9"});
  // Nothing answers at 9: every meter is printed, and the exit says one failed.
  ASSERT_EQ(r.code, 1) << r.err.toStdString();
  // One line per address, in the order given, including the address that gives no reply.
  const QList<QJsonObject> lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
  EXPECT_EQ(lines[0]["address"].toInt(), 3);
  EXPECT_EQ(lines[0]["status"].toString(), "ok");
  EXPECT_EQ(lines[0]["verdict"].toString(), "");
  // The meter at 3 takes three telegrams; the meter at 4 answers in one.
  EXPECT_EQ(lines[0]["telegrams"].toInt(), 3);
  EXPECT_EQ(lines[0]["header"]["id"].toString(), "31000103");
  EXPECT_EQ(lines[0]["records"].toArray().size(), 19);
  EXPECT_EQ(lines[0]["records"][0]["value"].toInteger(), 12345000);
  EXPECT_EQ(lines[1]["telegrams"].toInt(), 1);
  EXPECT_EQ(lines[2]["address"].toInt(), 9);
  EXPECT_EQ(lines[2]["status"].toString(), "no response");
  EXPECT_EQ(lines[2]["verdict"].toString(), "No response, timeout expired");
  EXPECT_TRUE(lines[2]["records"].toArray().isEmpty());

  const Result limited =
      RunCli({"--port", "SIM", "--network", kNetwork, "--baud", "9600", "--delay", "200", "read",
              "--full", "--addresses", "3", "--max-frames", "1"});
  // Stopping after one telegram still exits with 0, but the line carries the error text.
  ASSERT_EQ(limited.code, 0);
  const QJsonObject line = JsonLines(limited.out).value(0);
  EXPECT_EQ(line["telegrams"].toInt(), 1);
  EXPECT_EQ(line["error"].toString(), "More records follow after 1 telegram");

  // --max-frames 0 and --export with --full are usage errors, refused even with no port given.
  EXPECT_EQ(RunCli({"read", "--full", "--addresses", "3", "--max-frames", "0"}).code, 2);
  EXPECT_EQ(RunCli({"read", "--full", "--addresses", "3", "--export", "x.csv"}).code, 2);
}

TEST(CliFull, ReadFullOverThePseudoTerminalReadsAMultiTelegramMeterWhole) {
  // Serves the same network on a pseudo-terminal, whose path must lie under /dev/.
  test::SimServer server({"--network", kNetwork});
  ASSERT_TRUE(server.Path().startsWith("/dev/")) << server.Path().toStdString();
  // This runs the real serial path with parity None, and the three-telegram meter still comes
  // through whole with no error key.
  const Result r = RunCli({"--port", server.Path(), "--baud", "9600", "--parity", "None", "--delay",
                           "300", "read", "--full", "--addresses", "3"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QJsonObject line = JsonLines(r.out).value(0);
  EXPECT_EQ(line["status"].toString(), "ok");
  EXPECT_EQ(line["telegrams"].toInt(), 3);
  EXPECT_EQ(line["records"].toArray().size(), 19);
  EXPECT_FALSE(line.contains("error"));
}

}  // namespace
}  // namespace tarvio
