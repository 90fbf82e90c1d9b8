#pragma once

#include "serial/SerialLink.h"

#include <QByteArray>
#include <QString>

#include <termios.h>

#include <memory>

class QObject;
class QSocketNotifier;

namespace tarvio {

// `current` turned into the raw binary line the program needs: no echo, no
// line editing, no character translation, no flow control of any kind, no
// parity check of received characters (the parity bit is only generated on
// sending), reads that wait for at least one byte (with O_NONBLOCK that makes
// "nothing there" read as EAGAIN and a hang-up as 0 bytes), and the bit rate,
// parity, data bits and stop bits of `settings`. Throws SerialError for a rate
// or frame the system cannot produce.
termios LineTermios(const termios& current, const LineSettings& settings);

// A serial device on a POSIX system through termios. Received bytes are moved
// from the device into a queue of our own as soon as they arrive, so the
// read-readiness notifier is quiet while a reader leaves them waiting, and a
// read taken after a long pause still sees everything that came meanwhile.
class TermiosLink final : public SerialLink {
 public:
  // What the input queue holds; further bytes are dropped until it is read.
  static constexpr qsizetype kInputQueueSize = 4096;

  TermiosLink();
  ~TermiosLink() override;
  TermiosLink(const TermiosLink&) = delete;
  TermiosLink& operator=(const TermiosLink&) = delete;

  void Open(const QString& name, const LineSettings& settings) override;
  void Close() override;
  bool WriteByte(quint8 byte) override;
  bool WriteText(const QByteArray& text) override;
  void SetRts(bool on) override;
  void DrainOutput() override;
  QByteArray ReadAvailable() override;
  int ReadInto(char* buffer, int count) override;
  void Purge() override;

 private:
  struct Drained {
    bool arrived = false;  // bytes were taken from the device
    bool hungUp = false;   // the device went away during this drain
  };

  Drained Drain();
  // Drains the device for a reader; true when bytes came in.
  bool DrainForReader();
  // Raises OnRxChar from the event loop for bytes still queued.
  void AnnounceLater();
  void Readable();
  void MarkHungUp();
  void ReportHangupLater();
  // A call on the device failed with `error`: a hang-up, or SerialError
  // naming `step`.
  void Failed(const QString& step, int error);
  bool WriteAll(const char* data, qsizetype size);

  int fd_ = -1;
  QString name_;
  QByteArray queue_;
  bool hungUp_ = false;
  // Counts openings and closings, so that a report queued for one opening is
  // not delivered to the next.
  quint64 opening_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  std::unique_ptr<QObject> context_;
  std::shared_ptr<bool> alive_;
};

// The line that names why `name` could not be opened: the system's error
// `error` and, for the usual causes, what it means (the device does not
// exist; the user is not in `group`, the group that owns it; another program
// has it).
QString OpenFailure(const QString& name, int error, const QString& group);

class TermiosLinkFactory final : public LinkFactory {
 public:
  bool Probe(const QString& name) override;
  QString ProbeFailure() const override { return failure_; }
  std::unique_ptr<SerialLink> Create(const QString& name) override;

 private:
  QString failure_;
};

}  // namespace tarvio
