/*
 * Owns a listening socket and serves at most one accepted connection at a time through a
 * StreamPump. Listen must come before Run. Run switches between two states. Without a client it
 * waits in Accept, dropping any answers that come due. With a client it calls the pump until the
 * pump reports Closed, then closes the socket and drops what is pending. Both waits use ppoll with
 * the caller's signal mask, so a stop signal ends either one and Run tests `stop` again.
 */
#include "sim/TcpServer.h"

#include "core/Errors.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvio::sim {
TcpServer::TcpServer(Bus& bus, Clock& clock, bool echo)
    : bus_(bus), clock_(clock), pump_(bus, clock, echo) {}

TcpServer::~TcpServer() {
  if (listen_ >= 0) ::close(listen_);
}

int TcpServer::Listen(int port, bool anyAddress) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_ < 0) throw SystemError("Cannot create a socket");
  const int on = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(quint16(port));
  address.sin_addr.s_addr = htonl(anyAddress ? INADDR_ANY : INADDR_LOOPBACK);
  if (::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw SystemError("Cannot listen on the port");
  }
  // The backlog of 4 keeps further connections queued in the kernel until the current one closes
  // and Accept takes the next.
  if (::listen(listen_, 4) != 0) throw SystemError("Cannot listen on the port");
  socklen_t size = sizeof address;
  // With port 0 the system picked the port; getsockname reads back the one actually bound.
  if (::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw SystemError("Cannot name the port");
  }
  return ntohs(address.sin_port);
}

int TcpServer::Accept(const sigset_t& waitMask) {
  pollfd p{listen_, POLLIN, 0};
  timespec wait{};
  const timespec* timeout = nullptr;
  // The wait ends when the next answer byte is due, so the bus's arrivals are taken off even with
  // nobody connected.
  if (const auto next = bus_.NextArrivalNs()) {
    const qint64 ns = std::max<qint64>(0, *next - clock_.MonoNs());
    wait.tv_sec = time_t(ns / 1000000000);
    wait.tv_nsec = long(ns % 1000000000);
    timeout = &wait;
  }
  const int ready = ::ppoll(&p, 1, timeout, &waitMask);
  // Dropping after every wake-up discards answers that are still on their way to a connection that
  // has gone.
  pump_.Drop();
  if (ready < 0 && errno != EINTR) throw SystemError("Cannot wait for a connection");
  // A timeout or a signal returns -1; Run loops and tests `stop` first.
  if (ready <= 0) return -1;
  const int client = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (client < 0) return -1;  // gone again before it was taken, or interrupted
  // The answers go out byte by byte as they arrive on the line.
  const int on = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return client;
}

void TcpServer::Run(const sigset_t& waitMask, const volatile std::sig_atomic_t& stop) {
  int client = -1;
  while (!stop) {
    if (client < 0) {
      client = Accept(waitMask);
      // The continue returns to the loop test, so a stop that came during the wait is seen before
      // anything else happens.
      if (client >= 0 && OnConnection) OnConnection("connected");
      continue;
    }
    if (pump_.Run(client, waitMask) == StreamPump::Step::Closed) {
      ::close(client);
      client = -1;
      // Dropping after the close keeps the closed master's answers from reaching the next
      // connection.
      pump_.Drop();
      if (OnConnection) OnConnection("disconnected");
    }
  }
  if (client >= 0) ::close(client);
}

}  // namespace tarvio::sim
