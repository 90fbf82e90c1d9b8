/*
 * Puts the program's SerialLink on a win32::Comm port: line settings are mapped to Comm's types,
 * Comm failures are rethrown as SerialError, and Comm's event-thread callbacks become queued calls
 * run on the thread of `context_`. The `opening_` count, raised each time an open port is closed,
 * lets a queued note tell whether it still belongs to the current opening.
 */
#include "serial/Win32Link.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cstddef>

namespace tarvio {

namespace {

win32::CommSettings CommSettingsOf(const LineSettings& line) {
  win32::CommSettings comm;
  // A zero or negative rate maps to 0, which Comm's Open rejects with a CommError, turned into
  // SerialError here.
  comm.baud = line.baud > 0 ? static_cast<unsigned long>(line.baud) : 0;
  comm.dataBits = line.dataBits;
  comm.stopBits = line.stopBits;
  switch (line.parity) {
    case Parity::None:
      comm.parity = win32::CommParity::None;
      break;
    case Parity::Even:
      comm.parity = win32::CommParity::Even;
      break;
    case Parity::Odd:
      comm.parity = win32::CommParity::Odd;
      break;
    case Parity::Mark:
      comm.parity = win32::CommParity::Mark;
      break;
    case Parity::Space:
      comm.parity = win32::CommParity::Space;
      break;
  }
  return comm;
}

// Runs `call` for a Comm failure as the program's own serial error.
template <typename Call>
auto AsSerialError(Call call) {
  try {
    return call();
  } catch (const win32::CommError& e) {
    throw SerialError(QString::fromUtf8(e.what()));
  }
}

}  // namespace

Win32Link::Win32Link() : context_(std::make_unique<QObject>()) {
  comm_.onRxChar = [this] { PostRxChar(); };
  comm_.onGone = [this] { PostGone(); };
}

Win32Link::~Win32Link() {
  Close();
}

void Win32Link::Open(const QString& name, const LineSettings& settings) {
  Close();
  // A note of the closed opening may still be queued with the flag set; clearing it here lets the
  // first arrival of this opening post a note of its own.
  rxPosted_ = false;
  AsSerialError([&] { comm_.Open(name.toStdString(), CommSettingsOf(settings)); });
}

void Win32Link::Close() {
  if (!comm_.IsOpen()) return;
  comm_.Close();
  // Raised only after Comm's Close has ended the event thread, so notes already queued for the old
  // opening see a different count and do nothing.
  ++opening_;
}

void Win32Link::PostRxChar() {
  // Event thread.
  if (rxPosted_.exchange(true)) return;
  const quint64 opening = opening_;
  QMetaObject::invokeMethod(
      context_.get(),
      [this, opening] {
        // Cleared before the count is read, so a byte arriving after this point posts a fresh note
        // instead of being missed.
        rxPosted_ = false;
        if (opening != opening_ || !comm_.IsOpen()) return;
        const std::size_t waiting = comm_.Waiting();
        if (waiting > 0 && OnRxChar)
          OnRxChar(static_cast<int>(std::min<std::size_t>(waiting, 1 << 30)));
      },
      Qt::QueuedConnection);
}

void Win32Link::PostGone() {
  // Event thread, or a call of the program's own code that found the device
  // gone: either way the owner closes the port in the handler, so it runs
  // after that code has returned.
  const quint64 opening = opening_;
  QMetaObject::invokeMethod(
      context_.get(),
      [this, opening] {
        if (opening == opening_ && OnHangup) OnHangup();
      },
      Qt::QueuedConnection);
}

bool Win32Link::WriteByte(quint8 byte) {
  const char c = static_cast<char>(byte);
  return comm_.Write(&c, 1);
}

bool Win32Link::WriteText(const QByteArray& text) {
  return comm_.Write(text.constData(), static_cast<std::size_t>(text.size()));
}

void Win32Link::SetRts(bool on) {
  AsSerialError([&] { comm_.SetRts(on); });
}

void Win32Link::DrainOutput() {
  AsSerialError([&] { comm_.Drain(); });
}

QByteArray Win32Link::ReadAvailable() {
  return AsSerialError([&] {
    QByteArray bytes;
    char chunk[1024];
    for (;;) {
      const std::size_t n = comm_.Read(chunk, sizeof chunk);
      bytes.append(chunk, static_cast<qsizetype>(n));
      // A short chunk means the input queue was emptied, while a full one may have more behind it;
      // 2500 waiting bytes are read as 1024, 1024 and 452.
      if (n < sizeof chunk) return bytes;
    }
  });
}

int Win32Link::ReadInto(char* buffer, int count) {
  if (buffer == nullptr || count <= 0) return 0;
  return AsSerialError(
      [&] { return static_cast<int>(comm_.Read(buffer, static_cast<std::size_t>(count))); });
}

void Win32Link::Purge() {
  AsSerialError([&] { comm_.Purge(); });
}

bool Win32LinkFactory::Probe(const QString& name) {
  return win32::ProbeComm(name.toStdString());
}

// The name is not used here; Open receives it later.
std::unique_ptr<SerialLink> Win32LinkFactory::Create(const QString& /*name*/) {
  return std::make_unique<Win32Link>();
}

}  // namespace tarvio
