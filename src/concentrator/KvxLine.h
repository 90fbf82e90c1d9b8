#pragma once

#include "core/Feedback.h"
#include "serial/PortControl.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tarvio {

// The concentrator's way onto the line: the guard every command button of its
// tab passes first, and the writing of a command in one piece.
class KvxPort {
 public:
  KvxPort(const PortControl& port, SerialPort& comm, Feedback& feedback)
      : port_(port), comm_(comm), feedback_(feedback) {}

  // True while the port is open; otherwise "Serial port is not open" goes to
  // status panel 2 and to the log window, and the caller does nothing else.
  bool Guard();
  // Hands the command to the port in one write. Nothing reaches the line
  // while the port is closed.
  void Write(const QByteArray& command) { comm_.WriteText(command); }

 private:
  const PortControl& port_;
  SerialPort& comm_;
  Feedback& feedback_;
};

// The receive console: what the concentrator answers, shown line by line in
// the log window. It reads the port only while the concentrator's tab is the
// page shown; on the other tabs the bytes stay queued for the M-Bus jobs,
// which read the port themselves.
class KvxConsole {
 public:
  // The receive buffer: one event reads at most this many bytes; the rest
  // waits for the next event.
  static constexpr int kBufferSize = 1012;

  KvxConsole(SerialPort& comm, Feedback& feedback) : comm_(comm), feedback_(feedback) {}

  // The port's received-characters event, with the number of bytes waiting.
  void Comm1RxChar(int count);

  // Whether the page control shows the concentrator's tab; whoever shows the
  // pages keeps it up to date.
  bool Page_shown = false;
  // The part of the current answer line received so far.
  QString Console_line;
  // Called with every line the console completes, after the log window got
  // it.
  std::function<void(const QString& line)> onLine;

 private:
  SerialPort& comm_;
  Feedback& feedback_;
};

}  // namespace tarvio
