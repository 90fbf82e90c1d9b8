#pragma once

#include "core/Clock.h"
#include "sim/Bus.h"
#include "sim/StreamPump.h"

#include <QString>

#include <csignal>
#include <functional>

namespace tarvio::sim {

// Serves a simulated bus on TCP as a serial-to-Ethernet gateway does: one
// connection at a time gets the line (others wait until it closes), what it
// sends goes onto the bus, the answers come back at the times the bus gives
// for its line rate. A connection that closes leaves the bus as it is for
// the next one.
class TcpServer {
 public:
  TcpServer(Bus& bus, Clock& clock, bool echo = false);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Listens on `port` of the loopback interface (0: a free port chosen by
  // the system; also `anyAddress` for every interface) and returns the port.
  // Throws tarvio::Error.
  int Listen(int port, bool anyAddress = false);
  // Serves until `stop` becomes non-zero, as PtyServer::Run does.
  void Run(const sigset_t& waitMask, const volatile std::sig_atomic_t& stop);

  // Told when a connection comes and goes, for the log.
  std::function<void(const QString& event)> OnConnection;

 private:
  // Waits for a connection, answers on their way going nowhere.
  int Accept(const sigset_t& waitMask);

  Bus& bus_;
  Clock& clock_;
  StreamPump pump_;
  int listen_ = -1;
};

}  // namespace tarvio::sim
