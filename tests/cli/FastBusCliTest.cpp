// scan --fast and scan-secondary from the command line, on every kind of
// port: the simulated bus in the process, tarvio-sim on a pseudo-terminal and
// tarvio-sim on TCP, each with a converter that echoes and one that does not.
#include "cli/Cli.h"
#include "support/Application.h"
#include "support/SimServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tarvio {
namespace {

const QString kDefault = TARVIO_SIM_NETWORKS_DIR "/default.json";
const QString kSharedAddresses = TARVIO_SIM_NETWORKS_DIR "/shared-addresses.json";

struct Result {
  int code;
  QJsonArray rows;
  QString err;
};

Result Cli(const QStringList& args) {
  test::EnsureApplication();
  QString in, out, err;
  QTextStream i(&in), o(&out), e(&err);
  const int code = cli::Run(args, i, o, e);
  return {code, QJsonDocument::fromJson(out.toUtf8()).array(), err};
}

// A network file with its converter echoing.
QString Echoing(const QString& network, const QTemporaryDir& dir) {
  QFile in(network);
  if (!in.open(QIODevice::ReadOnly)) return {};
  QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
  object["echo"] = true;
  const QString path = dir.filePath(QFileInfo(network).fileName());
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return {};
  out.write(QJsonDocument(object).toJson());
  return path;
}

TEST(FastBusCli, FastScanAndSecondarySearchOnEveryKindOfPort) {
  const QString detected = "The converter echoes what is sent; the echo is taken off every reply";
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QStringList serve;  // how tarvio-sim serves; empty: SIM in the process
    bool echo;
  };
  const Case cases[] = {
      {"SIM", {}, false},
      {"SIM, echoing", {}, true},
      {"pty", {"--pty"}, false},
      {"pty, echoing", {"--pty"}, true},
      {"tcp", {"--tcp", "0"}, false},
      {"tcp, echoing", {"--tcp", "0"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (QString network : {kDefault, kSharedAddresses}) {
      std::unique_ptr<test::SimServer> server;
      QStringList port;
      if (c.serve.isEmpty()) {
        // The simulated converter echoes when its network says so.
        if (c.echo) network = Echoing(network, dir);
        port = {"--port", "SIM", "--network", network};
      } else {
        const QStringList echo = c.echo ? QStringList{"--echo"} : QStringList{};
        server =
            std::make_unique<test::SimServer>(QStringList{"--network", network} + echo, c.serve);
        ASSERT_FALSE(server->Path().isEmpty());
        port = {"--port", server->Path()};
      }
      const QStringList common = port + QStringList{"--baud", "9600"};
      if (network.endsWith("default.json")) {
        // The echo found by itself.
        const Result scan =
            Cli(common + QStringList{"scan", "--fast", "--from", "1", "--to", "10"});
        ASSERT_EQ(scan.code, 0) << scan.err.toStdString();
        QStringList addresses;
        for (const QJsonValue& row : scan.rows) addresses << row["Address"].toString();
        EXPECT_EQ(addresses, QStringList({"1", "2", "5", "7", "8"}));
        EXPECT_TRUE(scan.err.contains("Searched 10 addresses in "));
        EXPECT_FALSE(scan.err.contains("Error in last_byte or CRC"));
        EXPECT_EQ(scan.err.count(detected), c.echo ? 1 : 0);
      } else {
        // The echo announced. Two meters at address 3 whose serial numbers
        // follow each other.
        const QStringList echo = c.echo ? QStringList{"--echo"} : QStringList{};
        const Result found =
            Cli(common + echo + QStringList{"scan-secondary", "--fast", "--mask", "1234567F"});
        ASSERT_EQ(found.code, 0) << found.err.toStdString();
        EXPECT_EQ(QJsonDocument(found.rows).toJson(QJsonDocument::Compact),
                  R"([{"Address":3,"ID":"12345670","Manufacturer":"ABC","Medium":4,"Version":1},)"
                  R"({"Address":3,"ID":"12345671","Manufacturer":"ABC","Medium":4,"Version":1}])");
        EXPECT_FALSE(found.err.contains(detected));
      }
    }
  }
}

}  // namespace
}  // namespace tarvio
