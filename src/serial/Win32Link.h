#pragma once

#include "serial/SerialLink.h"
#include "serial/win32/Win32Comm.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class QObject;

namespace tarvio {

// A serial device on Windows: the program's SerialLink over the Win32 port of
// serial/win32 (Comm). Comm's event thread only posts a note to the thread
// that owns the link; the events are raised there. At most one note of
// received characters is on its way at a time, so a stream of bytes cannot
// flood the event queue, and the count is taken when the note is handled: the
// bytes waiting at that moment.
class Win32Link final : public SerialLink {
 public:
  Win32Link();
  ~Win32Link() override;
  Win32Link(const Win32Link&) = delete;
  Win32Link& operator=(const Win32Link&) = delete;

  void Open(const QString& name, const LineSettings& settings) override;
  void Close() override;
  bool WriteByte(quint8 byte) override;
  bool WriteText(const QByteArray& text) override;
  // Dropping RTS first waits until the output has left, so that the last
  // bytes of a telegram still go out while RTS is raised.
  void SetRts(bool on) override;
  void DrainOutput() override;
  QByteArray ReadAvailable() override;
  int ReadInto(char* buffer, int count) override;
  void Purge() override;

 private:
  void PostRxChar();
  void PostGone();

  // Receives the notes; declared before the port, so the event thread has
  // ended before it goes.
  std::unique_ptr<QObject> context_;
  win32::Comm comm_;
  std::atomic<bool> rxPosted_{false};
  // Counts openings and closings, so that a note posted for one opening is
  // not delivered to the next. Changed only while no event thread runs.
  quint64 opening_ = 0;
};

class Win32LinkFactory final : public LinkFactory {
 public:
  bool Probe(const QString& name) override;
  std::unique_ptr<SerialLink> Create(const QString& name) override;
};

}  // namespace tarvio
