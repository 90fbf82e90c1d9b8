#pragma once

#include "core/Clock.h"
#include "sim/Bus.h"
#include "sim/StreamPump.h"

#include <QString>

#include <csignal>

namespace tarvio::sim {

// Serves a simulated bus on a pseudo-terminal, so that the program can be
// tried with its real serial link and no hardware. A pty carries no line time,
// parity or modem lines: a byte counts as arrived when it is read, the
// answers are sent at the times the bus gives for its line rate, and the
// master's rate and frame are the ones the bus was given (tarvio-sim's
// --baud, --parity and --data-bits), whatever the program set on its side.
// With `echo` every byte the program writes comes straight back to it first.
class PtyServer {
 public:
  PtyServer(Bus& bus, Clock& clock, bool echo = false);
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Creates the pseudo-terminal in raw mode and returns the path of the side
  // the program opens. Throws tarvio::Error.
  QString Open();
  // Serves until `stop` becomes non-zero. Signals are delivered only while
  // waiting, with `waitMask` as the signal mask, so a stop request is never
  // missed between a check and the wait. Throws tarvio::Error when the
  // pseudo-terminal fails.
  void Run(const sigset_t& waitMask, const volatile std::sig_atomic_t& stop);

 private:
  StreamPump pump_;
  int master_ = -1;
  int slave_ = -1;  // held open so the master side never reads EIO between
                    // the program's openings of the device
};

}  // namespace tarvio::sim
