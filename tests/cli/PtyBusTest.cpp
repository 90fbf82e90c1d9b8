// The real termios link against a simulated bus served on a pseudo-terminal
// by tarvio-sim: the whole way from a telegram routine to a device and back.
#include "cli/Cli.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/RecordingFeedback.h"
#include "core/SystemClock.h"
#include "jobs/Station.h"
#include "serial/TermiosLink.h"
#include "support/Application.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// A running tarvio-sim serving a network on a pseudo-terminal.
class SimServer {
 public:
  explicit SimServer(const QStringList& extra = {}) {
    process_.start(TARVIO_SIM_BINARY, QStringList{"--pty", "--baud", "9600"} + extra);
    if (process_.waitForStarted(5000) && process_.waitForReadyRead(5000)) {
      path_ = QString::fromLocal8Bit(process_.readLine().trimmed());
    }
  }
  ~SimServer() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  const QString& Path() const { return path_; }
  void Kill() {
    process_.kill();
    process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
  QString path_;
};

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

}  // namespace
}  // namespace tarvio
