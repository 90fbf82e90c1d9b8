#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tarvio::test {

// A running tarvio-sim serving a network on a pseudo-terminal at 9600 Bd.
class SimServer {
 public:
  explicit SimServer(const QStringList& extra = {}) {
    process_.start(TARVIO_SIM_BINARY, QStringList{"--pty", "--baud", "9600"} + extra);
    if (process_.waitForStarted(5000) && process_.waitForReadyRead(5000)) {
      path_ = QString::fromLocal8Bit(process_.readLine().trimmed());
    }
  }
  ~SimServer() { Kill(); }
  // The device to open; empty when the server did not start.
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
