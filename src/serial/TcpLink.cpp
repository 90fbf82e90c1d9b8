#include "serial/TcpLink.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarvio {

namespace {

constexpr std::chrono::milliseconds kWriteWait{1000};

QString SystemText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// A connection that went away under a call, as opposed to a passing state.
bool IsGone(int error) {
  return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == ETIMEDOUT ||
         error == EHOSTUNREACH || error == ENETUNREACH || error == ECONNABORTED;
}

// Connects `fd` (non-blocking) to `address`, waiting at most `waitMs`; 0 or
// the system's error.
int ConnectWithin(int fd, const addrinfo& address, int waitMs) {
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int ready = 0;
  do {
    ready = ::poll(&p, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return errno;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

}  // namespace

TcpLink::TcpLink() : context_(std::make_unique<QObject>()), alive_(std::make_shared<bool>(true)) {}

TcpLink::~TcpLink() {
  Close();
}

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

  fd_ = fd;
  queue_.clear();
  hungUp_ = false;
  ++opening_;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, context_.get(), [this] { Readable(); });
}

void TcpLink::Close() {
  if (fd_ < 0) return;
  if (notifier_) {
    // Close may be called from inside the notifier's own signal (the hang-up
    // handler closes the port), so it is only deleted later.
    notifier_->setEnabled(false);
    QObject::disconnect(notifier_, nullptr, nullptr, nullptr);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
  ::close(fd_);
  fd_ = -1;
  queue_.clear();
  hungUp_ = false;
  ++opening_;
}

bool TcpLink::Drain() {
  if (fd_ < 0 || hungUp_) return false;
  bool arrived = false;
  char chunk[1024];
  for (;;) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      arrived = true;
      // A full queue loses the newest bytes, as a full driver queue does.
      const qsizetype room = kInputQueueSize - queue_.size();
      if (room > 0) queue_.append(chunk, std::min<qsizetype>(n, room));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Closed by the far end (0 bytes) or reset.
    HangUp();
    break;
  }
  return arrived;
}

void TcpLink::HangUp() {
  hungUp_ = true;
  // A closed connection stays readable for good; a notifier left enabled
  // would fire without end.
  if (notifier_) notifier_->setEnabled(false);
}

void TcpLink::ReportHangupLater() {
  // Found in a call made by the program's own code: the owner closes the port
  // in the handler, so it runs after that code has returned.
  const quint64 opening = opening_;
  QMetaObject::invokeMethod(
      context_.get(),
      [this, opening] {
        if (opening == opening_ && OnHangup) OnHangup();
      },
      Qt::QueuedConnection);
}

bool TcpLink::DrainForReader() {
  const bool wasUp = !hungUp_;
  const bool arrived = Drain();
  if (wasUp && hungUp_) ReportHangupLater();
  return arrived;
}

void TcpLink::Readable() {
  const bool wasUp = !hungUp_;
  const bool arrived = Drain();
  const std::weak_ptr<bool> alive = alive_;
  const quint64 opening = opening_;
  if (arrived && OnRxChar) {
    OnRxChar(static_cast<int>(queue_.size()));
    // The handler may have closed the port or even released this link.
    if (alive.expired() || opening != opening_) return;
  }
  if (wasUp && hungUp_ && OnHangup) OnHangup();
}

QByteArray TcpLink::ReadAvailable() {
  if (fd_ < 0) return {};
  DrainForReader();
  QByteArray bytes;
  bytes.swap(queue_);
  return bytes;
}

int TcpLink::ReadInto(char* buffer, int count) {
  if (fd_ < 0 || buffer == nullptr || count <= 0) return 0;
  const bool arrived = DrainForReader();
  const int n = static_cast<int>(std::min<qsizetype>(count, queue_.size()));
  std::memcpy(buffer, queue_.constData(), static_cast<size_t>(n));
  queue_.remove(0, n);
  // Bytes this read took in and left queued get an event of their own, as a
  // driver raises one for every arrival.
  if (arrived && !queue_.isEmpty()) {
    const quint64 opening = opening_;
    QMetaObject::invokeMethod(
        context_.get(),
        [this, opening] {
          if (opening == opening_ && !queue_.isEmpty() && OnRxChar) OnRxChar(int(queue_.size()));
        },
        Qt::QueuedConnection);
  }
  return n;
}

void TcpLink::Purge() {
  DrainForReader();  // what the connection holds is dropped too
  queue_.clear();
}

bool TcpLink::WriteByte(quint8 byte) {
  const char c = static_cast<char>(byte);
  return WriteAll(&c, 1);
}

bool TcpLink::WriteText(const QByteArray& text) {
  return WriteAll(text.constData(), text.size());
}

bool TcpLink::WriteAll(const char* data, qsizetype size) {
  using Clock = std::chrono::steady_clock;
  if (fd_ < 0 || hungUp_) return false;
  const Clock::time_point deadline = Clock::now() + kWriteWait;
  qsizetype written = 0;
  while (written < size) {
    const ssize_t n =
        ::send(fd_, data + written, static_cast<size_t>(size - written), MSG_NOSIGNAL);
    if (n > 0) {
      written += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (IsGone(errno)) {
        HangUp();
        ReportHangupLater();
      }
      return false;
    }
    // The connection's buffer is full: wait for room for the rest of the
    // budget.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) return false;
  }
  return true;
}

bool TcpLinkFactory::Probe(const QString& name) {
  failure_.clear();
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
