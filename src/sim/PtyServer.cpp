#include "sim/PtyServer.h"

#include "core/Errors.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarvio::sim {
namespace {

Error SystemError(const char* step) {
  return Error(QStringLiteral("%1: %2").arg(QString::fromLatin1(step),
                                            QString::fromLocal8Bit(std::strerror(errno))));
}

}  // namespace

PtyServer::PtyServer(Bus& bus, Clock& clock) : bus_(bus), clock_(clock) {}

PtyServer::~PtyServer() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

QString PtyServer::Open() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) throw SystemError("Cannot create a pseudo-terminal");
  if (::grantpt(master_) != 0) throw SystemError("Cannot grant the pseudo-terminal");
  if (::unlockpt(master_) != 0) throw SystemError("Cannot unlock the pseudo-terminal");
  const char* name = ::ptsname(master_);
  if (!name) throw SystemError("Cannot name the pseudo-terminal");
  const QString path = QString::fromLocal8Bit(name);

  slave_ = ::open(name, O_RDWR | O_NOCTTY);
  if (slave_ < 0) throw SystemError("Cannot open the pseudo-terminal");
  // A fresh pty echoes and edits lines; the bus needs every byte as it is.
  termios tio{};
  if (::tcgetattr(slave_, &tio) != 0) throw SystemError("Cannot read the terminal settings");
  ::cfmakeraw(&tio);
  if (::tcsetattr(slave_, TCSANOW, &tio) != 0) {
    throw SystemError("Cannot set the terminal to raw mode");
  }
  const int flags = ::fcntl(master_, F_GETFL);
  if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
    throw SystemError("Cannot make the pseudo-terminal non-blocking");
  }
  return path;
}

void PtyServer::Flush() {
  while (!out_.isEmpty()) {
    const ssize_t n = ::write(master_, out_.constData(), size_t(out_.size()));
    if (n > 0) {
      out_.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;  // nobody reads; try again when writable
    throw SystemError("Cannot write to the pseudo-terminal");
  }
}

void PtyServer::Run(const sigset_t& waitMask, const volatile std::sig_atomic_t& stop) {
  while (!stop) {
    out_.append(bus_.TakeArrived(clock_.MonoNs()));
    Flush();

    pollfd fd{master_, short(POLLIN | (out_.isEmpty() ? 0 : POLLOUT)), 0};
    timespec wait{};
    const timespec* timeout = nullptr;  // nothing due: wait for the master
    if (const auto next = bus_.NextArrivalNs()) {
      const qint64 ns = std::max<qint64>(0, *next - clock_.MonoNs());
      wait.tv_sec = time_t(ns / 1000000000);
      wait.tv_nsec = long(ns % 1000000000);
      timeout = &wait;
    }
    const int ready = ::ppoll(&fd, 1, timeout, &waitMask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw SystemError("Cannot wait for the pseudo-terminal");
    }
    if (ready == 0) continue;
    // Our own open slave keeps the master from hanging up; if it does anyway,
    // stop rather than spin on a descriptor that is always ready.
    if (fd.revents & (POLLERR | POLLNVAL | POLLHUP)) throw Error("The pseudo-terminal failed");
    if (fd.revents & POLLIN) {
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        throw SystemError("Cannot read from the pseudo-terminal");
      }
      const qint64 now = clock_.MonoNs();
      for (ssize_t i = 0; i < n; ++i) bus_.MasterByte(quint8(buffer[i]), now);
    }
  }
}

}  // namespace tarvio::sim
