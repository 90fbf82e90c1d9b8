// The real termios link against a simulated bus served on a pseudo-terminal
// by tarvio-sim: the whole way from a telegram routine to a device and back.
#include "app/ScopedEnv.h"
#include "cli/Cli.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/RecordingFeedback.h"
#include "core/SystemClock.h"
#include "jobs/Station.h"
#include "serial/TermiosLink.h"
#include "support/Application.h"
#include "support/SimServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

using test::SimServer;

struct ScanResult {
  int code;
  QStringList addresses;
  QString err;
};

ScanResult Scan(const QString& port, int from, int to) {
  test::EnsureApplication();  // the termios link's notifier wants one
  QString in, out, err;
  QTextStream i(&in), o(&out), e(&err);
  // The command line's default parity, Even, which a pseudo-terminal keeps
  // to itself.
  const int code = cli::Run({"--port", port, "--baud", "9600", "--delay", "300", "scan", "--from",
                             QString::number(from), "--to", QString::number(to)},
                            i, o, e);
  ScanResult result{code, {}, err};
  for (const QJsonValue& device : QJsonDocument::fromJson(out.toUtf8()).array()) {
    result.addresses << device["Address"].toString();
  }
  return result;
}

TEST(PtyBus, ASearchOverTheRealLinkFindsExactlyTheSimulatedDevices) {
  SimServer server;
  ASSERT_TRUE(server.Path().startsWith("/dev/")) << server.Path().toStdString();
  const ScanResult r = Scan(server.Path(), 1, 10);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.addresses, (QStringList{"1", "2", "5", "7", "8"}));
  EXPECT_EQ(r.err.count("No response, timeout expired"), 5);
  EXPECT_FALSE(r.err.contains("Error in last_byte or CRC"));
  // The same device opens again and again.
  for (int again = 0; again < 3; ++again) {
    const ScanResult next = Scan(server.Path(), 5, 5);
    EXPECT_EQ(next.code, 0) << next.err.toStdString();
    EXPECT_EQ(next.addresses, QStringList{"5"});
  }
}

TEST(PtyBus, TwoDevicesAtOneAddressGarbleTheirAnswer) {
  QTemporaryDir dir;
  const QString network = dir.filePath("shared-address.json");
  QFile file(network);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"devices": [
    {"kind": "meter", "address": 3, "id": "11110003", "manufacturer": "ABC", "medium": 4, "energy_kwh": 1000},
    {"kind": "meter", "address": 3, "id": "22220003", "manufacturer": "QRS", "medium": 7, "volume_l": 555},
    {"kind": "meter", "address": 4, "id": "33330004", "manufacturer": "ABC", "medium": 4, "energy_kwh": 7}
  ]})");
  file.close();

  SimServer server({"--network", network});
  ASSERT_FALSE(server.Path().isEmpty());
  const ScanResult r = Scan(server.Path(), 3, 4);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Address 3 answered twice at once: a frame arrived, but not a valid one.
  EXPECT_EQ(r.addresses, QStringList{"4"});
  EXPECT_EQ(r.err.count("Error in last_byte or CRC"), 1) << r.err.toStdString();
}

struct CliResult {
  int code;
  QString out;
  QString err;
};

// tarvio-cli over the real link at 9600 Bd with a response delay of 300 ms.
CliResult Cli(const QString& port, const QStringList& args, QString in = {}) {
  test::EnsureApplication();
  QString out, err;
  QTextStream i(&in), o(&out), e(&err);
  const int code = cli::Run(
      QStringList{"--port", port, "--baud", "9600", "--parity", "None", "--delay", "300"} + args, i,
      o, e);
  return {code, out, err};
}

TEST(PtyBus, ASelectionOutlivesTheRunThatMadeIt) {
  QTemporaryDir home;
  test::ScopedEnv programFolder("TARVIO_HOME", home.path());
  SimServer server;
  ASSERT_FALSE(server.Path().isEmpty());
  const CliResult selected = Cli(server.Path(), {"select", "42000299"});
  ASSERT_EQ(selected.code, 0) << selected.err.toStdString();
  const CliResult set = Cli(server.Path(), {"set-address", "3"});
  ASSERT_EQ(set.code, 0) << set.err.toStdString();
  EXPECT_EQ(set.out,
            "{\"changed\":true,\"selected\":null,\"status\":\"Current device address "
            "changed\"}\n");
  EXPECT_EQ(Scan(server.Path(), 3, 3).addresses, QStringList{"3"});
}

TEST(PtyBus, AutomaticAddressingGivesTheTwoCountersSixAddressesThatAScanFinds) {
  QTemporaryDir home;
  test::ScopedEnv programFolder("TARVIO_HOME", home.path());
  SimServer server;
  ASSERT_FALSE(server.Path().isEmpty());
  const QString list = home.filePath("counters.orv");
  ASSERT_EQ(
      Cli(server.Path(), {"orv", "write", list}, R"([{"ID":"57000107"},{"ID":"57000108"}])").code,
      0);
  const CliResult run =
      Cli(server.Path(), {"--velmora", "auto-address", "--orv", list, "--from", "10"});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  QStringList addresses;
  for (const QJsonValue& row : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
    addresses << row["Address"].toString();
  }
  const QStringList six = {"10", "11", "12", "13", "14", "15"};
  EXPECT_EQ(addresses, six);
  EXPECT_EQ(Scan(server.Path(), 10, 15).addresses, six);
}

TEST(PtyBus, PullingTheFarEndIsReportedOnceAndClosesThePort) {
  test::EnsureApplication();
  SimServer server;
  ASSERT_FALSE(server.Path().isEmpty());

  SystemClock clock;
  RecordingFeedback feedback;
  FixedFormats formats;
  QTemporaryDir home;
  FolderPlatform platform(home.path());
  TermiosLinkFactory devices;
  Station station({clock, clock, feedback, formats, platform, devices});
  station.port.TogglePort(server.Path(), "2400", "None", "8", "1");
  ASSERT_TRUE(station.port.Port_open) << feedback.messages.join('\n').toStdString();

  server.Kill();
  test::SpinEvents(300);

  EXPECT_EQ(feedback.messages.size(), 1) << feedback.messages.join('\n').toStdString();
  EXPECT_FALSE(station.port.Port_open);
  EXPECT_FALSE(station.Comm1.IsOpen());
  EXPECT_EQ(feedback.Status(kPanelPort), server.Path() + " is closed");
  EXPECT_EQ(feedback.Lines(Memo::Current).back(), "Serial port closed");
  EXPECT_EQ(feedback.Lines(Memo::LogKvx).back(), "Serial port closed");
  EXPECT_TRUE(feedback.Enabled("Combo_com_name"));
}

// The simulator killed while tarvio-cli works the bus: the command ends
// within two seconds with exit code 1, saying once that the connection was
// lost, and nothing of the job goes on (a scan, and the blocking automatic
// addressing).
TEST(PtyBus, KillingTheSimulatorEndsTheCommandAtOnceWithOneMessage) {
  QTemporaryDir home;
  test::ScopedEnv programFolder("TARVIO_HOME", home.path());
  const QString list = home.filePath("new.orv");
  {
    SimServer server;
    ASSERT_EQ(Cli(server.Path(), {"orv", "write", list},
                  R"([{"ID":"57000201"},{"ID":"11111111"},{"ID":"22222222"},{"ID":"57000202"}])")
                  .code,
              0);
  }
  const struct {
    const char* name;
    QStringList command;
    const char* stopped;
  } cases[] = {
      {"scan", {"scan", "--from", "1", "--to", "250"}, "Stopped the search of the bus"},
      {"auto-address",
       {"auto-address", "--orv", list, "--from", "40"},
       "Stopped the automatic addressing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimServer server;
    ASSERT_FALSE(server.Path().isEmpty());
    QProcess cli;
    cli.start(TARVIO_CLI_BINARY,
              QStringList{"--port", server.Path(), "--baud", "9600", "--delay", "300"} + c.command);
    ASSERT_TRUE(cli.waitForStarted(5000));
    // Well into the job: the scan at about its fourth address, the
    // addressing at its second row.
    ASSERT_FALSE(cli.waitForFinished(1500)) << cli.readAllStandardError().toStdString();
    QElapsedTimer sinceKill;
    server.Kill();
    sinceKill.start();
    ASSERT_TRUE(cli.waitForFinished(5000));
    EXPECT_LT(sinceKill.elapsed(), 2000);
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    EXPECT_EQ(err.count("was lost (the device was removed or its far end closed)"), 1)
        << err.toStdString();
    // The job's stop is the last line of the log but the message: nothing
    // of it went on.
    const QStringList lines = err.trimmed().split('\n');
    ASSERT_GE(lines.size(), 2) << err.toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(c.stopped)) << err.toStdString();
    EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
  }
}

// The concentrator's commands over the real link: it keeps what one run of
// the command line set for the next, and answers only commands sent exactly.
TEST(PtyBus, KorvexCommandsReachTheSimulatedConcentrator) {
  test::EnsureApplication();
  SimServer server;
  ASSERT_FALSE(server.Path().isEmpty());
  auto korvex = [&](const QStringList& args) {
    QString in, out, err;
    QTextStream i(&in), o(&out), e(&err);
    const int code = cli::Run(QStringList{"--port", server.Path(), "--baud", "9600", "--parity",
                                          "None", "--delay", "300", "korvex"} +
                                  args,
                              i, o, e);
    EXPECT_EQ(code, 0) << err.toStdString();
    QStringList lines;
    for (const QJsonValue& line : QJsonDocument::fromJson(out.toUtf8()).array()) {
      lines << line.toString();
    }
    return lines;
  };
  EXPECT_EQ(korvex({"send", "SET ENTR=12"}), QStringList{"OK"});
  EXPECT_EQ(korvex({"send", "SET UNIT=12,2"}), QStringList{"OK"});
  // A line end would make it a text the concentrator does not answer: the
  // program sends the command and nothing else.
  EXPECT_EQ(korvex({"send", "SET UNIT=12,3\r\n"}), QStringList{});
  EXPECT_EQ(korvex({"entry", "12", "--parameter", "0"}),
            QStringList{"<STX>ENTR=12 UNIT=2 CONM=1 COND=1<ETX>"});
  EXPECT_EQ(korvex({"get-addresses"}), QStringList{"<STX>ADDR=12<ETX>"});
  // The meters on the same line are not disturbed.
  EXPECT_EQ(Scan(server.Path(), 1, 2).addresses, QStringList({"1", "2"}));
}

}  // namespace
}  // namespace tarvio
