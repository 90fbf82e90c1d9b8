/*
 * Moves bytes between a descriptor and the bus. Each Run first takes the answer bytes the bus
 * reports as arrived by the current monotonic time and writes them. It then waits in ppoll for
 * input or for the next arrival, and hands what it read to the bus stamped with the moment of
 * reading. Output the descriptor did not take stays in out_, so a partial write goes on at the
 * next Run. Drop throws away both the arrived answers and the pending output.
 */
#include "sim/StreamPump.h"

#include "core/Errors.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvio::sim {

Error SystemError(const char* step) {
  return Error(QStringLiteral("%1: %2").arg(QString::fromLatin1(step),
                                            QString::fromLocal8Bit(std::strerror(errno))));
}

// Writes and removes as much of out_ as the descriptor takes. Returns true when the buffer is
// empty or the descriptor would block, leaving the rest for a later call. Returns false when the
// peer has gone, and throws for any other error.
bool StreamPump::Flush(int fd) {
  while (!out_.isEmpty()) {
    const ssize_t n = ::write(fd, out_.constData(), size_t(out_.size()));
    if (n > 0) {
      out_.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;  // when writable
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return false;
    throw SystemError("Cannot write to the master");
  }
  return true;
}

void StreamPump::Drop() {
  // Taking the arrivals at the current time removes them from the bus, so they can never reach a
  // later connection.
  bus_.TakeArrived(clock_.MonoNs());
  out_.clear();
}

StreamPump::Step StreamPump::Run(int fd, const sigset_t& waitMask) {
  out_.append(bus_.TakeArrived(clock_.MonoNs()));
  if (!Flush(fd)) return Step::Closed;

  // POLLOUT is asked for only while output is pending, so an idle but writable descriptor does not
  // end the wait at once.
  pollfd p{fd, short(POLLIN | (out_.isEmpty() ? 0 : POLLOUT)), 0};
  timespec wait{};
  const timespec* timeout = nullptr;  // nothing due: wait for the master
  if (const auto next = bus_.NextArrivalNs()) {
    // An arrival due in 1.5 ms gives tv_sec 0 and tv_nsec 1500000. One already past is clamped to
    // 0, so ppoll returns at once.
    const qint64 ns = std::max<qint64>(0, *next - clock_.MonoNs());
    wait.tv_sec = time_t(ns / 1000000000);
    wait.tv_nsec = long(ns % 1000000000);
    timeout = &wait;
  }
  const int ready = ::ppoll(&p, 1, timeout, &waitMask);
  if (ready < 0) {
    // A stop signal, unblocked only by this wait, ends it with EINTR; Served lets the caller test
    // its flag.
    if (errno == EINTR) return Step::Served;
    throw SystemError("Cannot wait for the master");
  }
  if (ready == 0) return Step::Served;
  if (p.revents & POLLIN) {
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return Step::Closed;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Step::Served;
      if (errno == ECONNRESET || errno == EIO) return Step::Closed;
      throw SystemError("Cannot read from the master");
    }
    // The echo is queued before the bytes reach the bus, so it goes out ahead of any answer they
    // cause.
    if (echo_) out_.append(buffer, n);
    const qint64 now = clock_.MonoNs();
    for (ssize_t i = 0; i < n; ++i) bus_.MasterByte(quint8(buffer[i]), now);
    return Step::Served;
  }
  // Hung up or failed without anything left to read.
  if (p.revents & (POLLERR | POLLNVAL | POLLHUP)) return Step::Closed;
  return Step::Served;
}

}  // namespace tarvio::sim
