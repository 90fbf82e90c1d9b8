#include "sim/PtyServer.h"

#include "core/Errors.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarvio::sim {
PtyServer::PtyServer(Bus& bus, Clock& clock, bool echo) : pump_(bus, clock, echo) {}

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

void PtyServer::Run(const sigset_t& waitMask, const volatile std::sig_atomic_t& stop) {
  while (!stop) {
    // Our own open slave keeps the master from hanging up; if it does anyway,
    // stop rather than spin on a descriptor that is always ready.
    if (pump_.Run(master_, waitMask) == StreamPump::Step::Closed) {
      throw Error("The pseudo-terminal failed");
    }
  }
}

}  // namespace tarvio::sim
