#pragma once

#include "core/Clock.h"
#include "core/Errors.h"
#include "sim/Bus.h"

#include <QByteArray>

#include <signal.h>

namespace tarvio::sim {

// A failed system call of the servers: `step` and the system's text of errno.
Error SystemError(const char* step);

// Serves a bus on a byte stream without line time (a pseudo-terminal, a TCP
// connection): a byte of the master counts as arrived when it is read, and
// the answers are written when the bus says they have arrived. With `echo`
// every byte read goes straight back first, as an echoing level converter
// returns the master's characters.
class StreamPump {
 public:
  StreamPump(Bus& bus, Clock& clock, bool echo) : bus_(bus), clock_(clock), echo_(echo) {}

  enum class Step { Served, Closed };
  // Writes what has arrived, then waits (signals delivered with `waitMask`)
  // until the next answer byte is due or the far end has written, and hands
  // its bytes to the bus. Closed when the far end went away (a read of 0
  // bytes, a hang-up or an error of the descriptor). Throws tarvio::Error for
  // another failure.
  Step Run(int fd, const sigset_t& waitMask);
  // Answers on their way go nowhere: nobody is connected.
  void Drop();

 private:
  bool Flush(int fd);

  Bus& bus_;
  Clock& clock_;
  bool echo_;
  QByteArray out_;
};

}  // namespace tarvio::sim
