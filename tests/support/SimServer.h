#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tarvio::test {

// A running tarvio-sim serving a network at 9600 Bd on a pseudo-terminal, or
// on TCP with `serve` {"--tcp", "0"}.
class SimServer {
 public:
  explicit SimServer(const QStringList& extra = {}, const QStringList& serve = {"--pty"}) {
    process_.start(TARVIO_SIM_BINARY, serve + QStringList{"--baud", "9600"} + extra);
    if (process_.waitForStarted(5000) && process_.waitForReadyRead(5000)) {
      path_ = QString::fromLocal8Bit(process_.readLine().trimmed());
    }
  }
  ~SimServer() { Kill(); }
  // The port name to open (a device, tcp://127.0.0.1:PORT); empty when the
  // server did not start.
  const QString& Path() const { return path_; }
  void Kill() {
    process_.kill();
    process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
  QString path_;
};

}  // namespace tarvio::test
