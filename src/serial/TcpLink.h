#pragma once

#include "serial/PortNames.h"
#include "serial/SerialLink.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QObject;
class QSocketNotifier;

namespace tarvio {

// The M-Bus through a serial-to-Ethernet gateway: a TCP connection that
// carries the line's bytes both ways, in plain POSIX sockets. Like the
// termios link it moves received bytes into a queue of its own as soon as
// they come, so a read after a pause sees everything that came meanwhile. The
// gateway owns the line: its rate and frame are set there, so the line
// settings given to Open are not sent anywhere, and there are no modem
// lines. A connection that the far end closes or resets is a hang-up, raised
// once; the owner then closes the port as for a pulled adapter.
class TcpLink final : public SerialLink {
 public:
  static constexpr qsizetype kInputQueueSize = 4096;
  static constexpr int kConnectWaitMs = 5000;

  TcpLink();
  ~TcpLink() override;
  TcpLink(const TcpLink&) = delete;
  TcpLink& operator=(const TcpLink&) = delete;

  // Connects, waiting at most kConnectWaitMs. Throws SerialError naming the
  // address and the system's error.
  void Open(const QString& name, const LineSettings& settings) override;
  void Close() override;
  bool WriteByte(quint8 byte) override;
  bool WriteText(const QByteArray& text) override;
  void SetRts(bool) override {}
  // The bytes are out of the program once written; the gateway's line is
  // beyond its sight.
  void DrainOutput() override {}
  QByteArray ReadAvailable() override;
  int ReadInto(char* buffer, int count) override;
  void Purge() override;

 private:
  // Takes what the connection holds into the queue; true when bytes came.
  // A closed or reset connection marks the hang-up.
  bool Drain();
  // Drains for a reader; a hang-up found there is reported from the event
  // loop.
  bool DrainForReader();
  void Readable();
  void HangUp();
  void ReportHangupLater();
  bool WriteAll(const char* data, qsizetype size);

  int fd_ = -1;
  QByteArray queue_;
  bool hungUp_ = false;
  // Counts openings and closings, so that a report queued for one opening is
  // not delivered to the next.
  quint64 opening_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  std::unique_ptr<QObject> context_;
  std::shared_ptr<bool> alive_;
};

// Opens tcp:// names. A probe only checks the name: a gateway may take one
// connection at a time, so none is made before the port is opened.
class TcpLinkFactory final : public LinkFactory {
 public:
  bool Probe(const QString& name) override;
  QString ProbeFailure() const override { return failure_; }
  std::unique_ptr<SerialLink> Create(const QString& name) override;

 private:
  QString failure_;
};

}  // namespace tarvio
