#include "serial/DescriptorLink.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarvio {

namespace {

constexpr std::chrono::milliseconds kWriteWait{1000};

}  // namespace

DescriptorLink::DescriptorLink()
    : context_(std::make_unique<QObject>()), alive_(std::make_shared<bool>(true)) {}

DescriptorLink::~DescriptorLink() {
  Close();
}

void DescriptorLink::Adopt(int fd) {
  fd_ = fd;
  queue_.clear();
  hungUp_ = false;
  ++opening_;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, context_.get(), [this] { Readable(); });
}

void DescriptorLink::Close() {
  if (fd_ < 0) return;
  if (notifier_) {
    // Close may be called from inside the notifier's own signal (a hang-up
    // handler closing the port), so it is only deleted later.
    notifier_->setEnabled(false);
    QObject::disconnect(notifier_, nullptr, nullptr, nullptr);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
  Releasing(fd_);
  ::close(fd_);
  fd_ = -1;
  queue_.clear();
  hungUp_ = false;
  ++opening_;
}

DescriptorLink::Drained DescriptorLink::Drain() {
  Drained result;
  if (fd_ < 0 || hungUp_) return result;
  char chunk[1024];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      result.arrived = true;
      // A full queue loses the newest bytes, as a full driver queue does; they
      // are still read so that the descriptor stops reporting them.
      const qsizetype room = kInputQueueSize - queue_.size();
      if (room > 0) queue_.append(chunk, std::min<qsizetype>(n, room));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // 0 bytes (closed by the far end) or a real error: gone.
    MarkHungUp();
    result.hungUp = true;
    break;
  }
  return result;
}

void DescriptorLink::MarkHungUp() {
  hungUp_ = true;
  // A hung-up descriptor stays readable for good; a notifier left enabled
  // would fire hundreds of thousands of times a second.
  if (notifier_) notifier_->setEnabled(false);
}

void DescriptorLink::ReportHangupLater() {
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

void DescriptorLink::HangUpLater() {
  MarkHungUp();
  ReportHangupLater();
}

bool DescriptorLink::DrainForReader() {
  const Drained drained = Drain();
  if (drained.hungUp) ReportHangupLater();
  return drained.arrived;
}

void DescriptorLink::AnnounceLater() {
  const quint64 opening = opening_;
  QMetaObject::invokeMethod(
      context_.get(),
      [this, opening] {
        if (opening == opening_ && !queue_.isEmpty() && OnRxChar) {
          OnRxChar(static_cast<int>(queue_.size()));
        }
      },
      Qt::QueuedConnection);
}

void DescriptorLink::Readable() {
  const Drained drained = Drain();
  const std::weak_ptr<bool> alive = alive_;
  const quint64 opening = opening_;
  if (drained.arrived && OnRxChar) {
    OnRxChar(static_cast<int>(queue_.size()));
    // The handler may have closed the port or even released this link.
    if (alive.expired() || opening != opening_) return;
  }
  if (drained.hungUp && OnHangup) OnHangup();
}

QByteArray DescriptorLink::ReadAvailable() {
  if (fd_ < 0) return {};
  DrainForReader();
  QByteArray bytes;
  bytes.swap(queue_);
  return bytes;
}

int DescriptorLink::ReadInto(char* buffer, int count) {
  if (fd_ < 0 || buffer == nullptr || count <= 0) return 0;
  const bool arrived = DrainForReader();
  const int n = static_cast<int>(std::min<qsizetype>(count, queue_.size()));
  std::memcpy(buffer, queue_.constData(), static_cast<size_t>(n));
  queue_.remove(0, n);
  // Bytes this read took in and left queued will raise no event of the
  // descriptor's: they get one of their own, as a driver raises one for every
  // arrival. A reader that takes only the count announced (the concentrator's
  // console) would otherwise leave them until more came.
  if (arrived && !queue_.isEmpty()) AnnounceLater();
  return n;
}

bool DescriptorLink::WriteByte(quint8 byte) {
  const char c = static_cast<char>(byte);
  return WriteAll(&c, 1);
}

bool DescriptorLink::WriteText(const QByteArray& text) {
  return WriteAll(text.constData(), text.size());
}

ssize_t DescriptorLink::WriteSome(const char* data, size_t size) {
  return ::write(fd_, data, size);
}

bool DescriptorLink::WriteAll(const char* data, qsizetype size) {
  using Clock = std::chrono::steady_clock;
  if (fd_ < 0 || hungUp_) return false;
  const Clock::time_point deadline = Clock::now() + kWriteWait;
  qsizetype written = 0;
  while (written < size) {
    const ssize_t n = WriteSome(data + written, static_cast<size_t>(size - written));
    if (n > 0) {
      written += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (IsGone(errno)) HangUpLater();
      return false;
    }
    // The output queue is full: wait for room for the rest of the budget.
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

}  // namespace tarvio
