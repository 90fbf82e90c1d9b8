#include "serial/TcpLink.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvio {

namespace {

QString SystemText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// Connects `fd` (non-blocking) to `address`, waiting at most `waitMs`; 0 or
// the system's error.
int ConnectWithin(int fd, const addrinfo& address, int waitMs) {
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
  // A non-blocking connect usually answers EINPROGRESS; any other error means this address failed
  // at once.
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int ready = 0;
  do {
    ready = ::poll(&p, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  // Zero ready descriptors means the wait ran out; after EINTR the full wait starts again.
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return errno;
  int error = 0;
  socklen_t size = sizeof error;
  // Becoming writable only ends the wait; SO_ERROR holds the connect's outcome, 0 on success.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

}  // namespace

void TcpLink::Open(const QString& name, const LineSettings&) {
  Close();
  const std::optional<TcpAddress> address = ParseTcpPortName(name);
  if (!address) {
    throw SerialError(QStringLiteral("Cannot connect to %1: not a name tcp://HOST:PORT").arg(name));
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const QByteArray host = address->host.toUtf8();
  const QByteArray port = QByteArray::number(address->port);
  if (const int error = ::getaddrinfo(host.constData(), port.constData(), &hints, &found)) {
    throw SerialError(QStringLiteral("Cannot connect to %1: %2")
                          .arg(name, QString::fromLocal8Bit(::gai_strerror(error))));
  }
  int fd = -1;
  int error = 0;
  // The loop stops at the first connected socket; error keeps the last address's failure, so if
  // IPv6 was refused and IPv4 then timed out, the message names the time-out.
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    error = ConnectWithin(fd, *a, kConnectWaitMs);
    if (error != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0)
    throw SerialError(QStringLiteral("Cannot connect to %1: %2").arg(name, SystemText(error)));
  // A telegram is written a byte at a time; each goes out at once.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  Adopt(fd);
}

void TcpLink::Purge() {
  DrainForReader();
  DropQueue();
}

ssize_t TcpLink::WriteSome(const char* data, size_t size) {
  return ::send(Descriptor(), data, size, MSG_NOSIGNAL);
}

bool TcpLink::IsGone(int error) const {
  return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == ETIMEDOUT ||
         error == EHOSTUNREACH || error == ENETUNREACH || error == ECONNABORTED;
}

bool TcpLinkFactory::Probe(const QString& name) {
  failure_.clear();
  // A well-formed name always passes; the failure text is set only otherwise.
  if (ParseTcpPortName(name)) return true;
  failure_ = QStringLiteral(
                 "Cannot open %1: a connection to a gateway is named tcp://HOST:PORT, for example "
                 "tcp://192.168.1.20:10001")
                 .arg(name);
  return false;
}

std::unique_ptr<SerialLink> TcpLinkFactory::Create(const QString&) {
  return std::make_unique<TcpLink>();
}

}  // namespace tarvio
