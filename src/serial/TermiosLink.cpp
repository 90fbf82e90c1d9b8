#include "serial/TermiosLink.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarvio {

namespace {

constexpr int kOpenFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr std::chrono::milliseconds kWriteWait{1000};

SerialError SystemError(const QString& step, int error) {
  return SerialError(step + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

speed_t SpeedCode(int baud) {
  switch (baud) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

tcflag_t SizeFlag(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    case 8:
      return CS8;
    default:
      return 0;
  }
}

// The bits of a character that a device may silently keep as they were.
constexpr tcflag_t kFrameBits = CSIZE | PARENB | PARODD
#ifdef CMSPAR
                                | CMSPAR
#endif
    ;

// A pseudo-terminal keeps 8 data bits and no parity whatever it is asked, and
// many USB adapters do the same for mark or space parity or 7 data bits. The
// C library reports that as EINVAL, but only when nothing else changed, so
// the same opening fails the second time and not the first. Such a device
// works for everything but its frame: true when it took every other setting.
bool TookAllButTheFrame(int fd, const termios& wanted) {
  const int error = errno;
  termios now{};
  const bool took = error == EINVAL && ::tcgetattr(fd, &now) == 0 &&
                    cfgetispeed(&now) == cfgetispeed(&wanted) &&
                    cfgetospeed(&now) == cfgetospeed(&wanted) && now.c_iflag == wanted.c_iflag &&
                    now.c_oflag == wanted.c_oflag && now.c_lflag == wanted.c_lflag &&
                    (now.c_cflag & ~kFrameBits) == (wanted.c_cflag & ~kFrameBits) &&
                    now.c_cc[VMIN] == wanted.c_cc[VMIN] && now.c_cc[VTIME] == wanted.c_cc[VTIME];
  errno = error;  // for the report when it did not
  return took;
}

}  // namespace

termios LineTermios(const termios& current, const LineSettings& settings) {
  const speed_t speed = SpeedCode(settings.baud);
  if (speed == B0)
    throw SystemError(QStringLiteral("Cannot set the bit rate %1").arg(settings.baud), EINVAL);
  const tcflag_t size = SizeFlag(settings.dataBits);
  if (size == 0)
    throw SystemError(QStringLiteral("Cannot set %1 data bits").arg(settings.dataBits), EINVAL);
  if (settings.stopBits != 1 && settings.stopBits != 2)
    throw SystemError(QStringLiteral("Cannot set %1 stop bits").arg(settings.stopBits), EINVAL);

  termios t = current;
  t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                 IXOFF | IXANY | IMAXBEL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | TOSTOP);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
  t.c_cflag &= ~CMSPAR;
#endif
  t.c_cflag |= CLOCAL | CREAD | size;
  if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
  switch (settings.parity) {
    case Parity::None:
      break;
    case Parity::Even:
      t.c_cflag |= PARENB;
      break;
    case Parity::Odd:
      t.c_cflag |= PARENB | PARODD;
      break;
    case Parity::Mark:
    case Parity::Space:
#ifdef CMSPAR
      // With CMSPAR the parity bit is fixed: PARODD makes it 1 (mark), else 0.
      t.c_cflag |= PARENB | CMSPAR;
      if (settings.parity == Parity::Mark) t.c_cflag |= PARODD;
      break;
#else
      throw SystemError(QStringLiteral("Cannot set mark or space parity"), ENOTSUP);
#endif
  }
  // VMIN 0 would make an empty non-blocking read return 0, which could not be
  // told apart from a hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return t;
}

TermiosLink::TermiosLink()
    : context_(std::make_unique<QObject>()), alive_(std::make_shared<bool>(true)) {}

TermiosLink::~TermiosLink() {
  Close();
}

void TermiosLink::Open(const QString& name, const LineSettings& settings) {
  Close();
  const int fd = ::open(QFile::encodeName(name).constData(), kOpenFlags);
  if (fd < 0) throw SystemError(QStringLiteral("Cannot open ") + name, errno);
  const auto fail = [fd](const QString& step) {
    const int error = errno;
    ::close(fd);  // also drops the lock
    return SystemError(step, error);
  };
  // TIOCEXCL does not hold off root, the lock does; the lock in turn is only
  // honoured by programs that take it, which TIOCEXCL covers.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) throw fail(QStringLiteral("Cannot lock ") + name);
  if (::ioctl(fd, TIOCEXCL) != 0) throw fail(QStringLiteral("Cannot get exclusive use of ") + name);
  termios current{};
  if (::tcgetattr(fd, &current) != 0)
    throw fail(QStringLiteral("Cannot read the line settings of ") + name);
  termios wanted{};
  try {
    wanted = LineTermios(current, settings);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0 && !TookAllButTheFrame(fd, wanted))
    throw fail(QStringLiteral("Cannot set the line settings of ") + name);
  // The system raises DTR and RTS on opening; the program drives neither line
  // except RTS while it sends, so both start low. A device without modem
  // lines (a pseudo-terminal) has nothing to drop.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
    throw fail(QStringLiteral("Cannot drop DTR and RTS on ") + name);
  // Start with empty queues, as a freshly opened port does on Windows:
  // nothing left over from an earlier session is taken for a reply.
  if (::tcflush(fd, TCIOFLUSH) != 0) throw fail(QStringLiteral("Cannot purge ") + name);

  fd_ = fd;
  name_ = name;
  queue_.clear();
  hungUp_ = false;
  ++opening_;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, context_.get(), [this] { Readable(); });
}

void TermiosLink::Close() {
  if (fd_ < 0) return;
  if (notifier_) {
    // Close may be called from inside the notifier's own signal (a hang-up
    // handler closing the port), so it is only deleted later.
    notifier_->setEnabled(false);
    QObject::disconnect(notifier_, nullptr, nullptr, nullptr);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
  ::flock(fd_, LOCK_UN);
  ::ioctl(fd_, TIOCNXCL);  // fails harmlessly on a device that went away
  ::close(fd_);
  fd_ = -1;
  queue_.clear();
  hungUp_ = false;
  ++opening_;
}

TermiosLink::Drained TermiosLink::Drain() {
  Drained result;
  if (fd_ < 0 || hungUp_) return result;
  char chunk[1024];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      result.arrived = true;
      // A full queue loses the newest bytes, as a full driver queue does; they
      // are still read so that the device stops reporting them.
      const qsizetype room = kInputQueueSize - queue_.size();
      if (room > 0) queue_.append(chunk, std::min<qsizetype>(n, room));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // 0 bytes or a real error: the device is gone.
    MarkHungUp();
    result.hungUp = true;
    break;
  }
  return result;
}

void TermiosLink::MarkHungUp() {
  hungUp_ = true;
  // A hung-up descriptor stays readable for good; a notifier left enabled
  // would fire hundreds of thousands of times a second.
  if (notifier_) notifier_->setEnabled(false);
}

void TermiosLink::ReportHangupLater() {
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

bool TermiosLink::DrainForReader() {
  const Drained drained = Drain();
  if (drained.hungUp) ReportHangupLater();
  return drained.arrived;
}

void TermiosLink::AnnounceLater() {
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

void TermiosLink::Readable() {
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

QByteArray TermiosLink::ReadAvailable() {
  if (fd_ < 0) return {};
  DrainForReader();
  QByteArray bytes;
  bytes.swap(queue_);
  return bytes;
}

int TermiosLink::ReadInto(char* buffer, int count) {
  if (fd_ < 0 || buffer == nullptr || count <= 0) return 0;
  const bool arrived = DrainForReader();
  const int n = static_cast<int>(std::min<qsizetype>(count, queue_.size()));
  std::memcpy(buffer, queue_.constData(), static_cast<size_t>(n));
  queue_.remove(0, n);
  // Bytes this read took from the device and left queued will raise no event
  // of the device's: they get one of their own, as a driver raises one for
  // every arrival. A reader that takes only the count announced (the
  // concentrator's console) would otherwise leave them until more came.
  if (arrived && !queue_.isEmpty()) AnnounceLater();
  return n;
}

void TermiosLink::Purge() {
  queue_.clear();
  if (fd_ < 0 || hungUp_) return;
  if (::tcflush(fd_, TCIOFLUSH) == 0) return;
  Failed(QStringLiteral("Cannot purge ") + name_, errno);
}

void TermiosLink::Failed(const QString& step, int error) {
  // The device went away under the call: reported as a hang-up, once.
  if (error == EIO) {
    MarkHungUp();
    ReportHangupLater();
    return;
  }
  throw SystemError(step, error);
}

void TermiosLink::SetRts(bool on) {
  if (fd_ < 0 || hungUp_) return;
  int bits = TIOCM_RTS;
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return;
  const int error = errno;
  // A pseudo-terminal or an adapter without modem lines has no RTS.
  if (error == ENOTTY || error == EINVAL) return;
  Failed(QStringLiteral("Cannot set RTS on ") + name_, error);
}

void TermiosLink::DrainOutput() {
  if (fd_ < 0 || hungUp_) return;
  // The wait is the line's own: without flow control the system sends what it
  // holds at the bit rate and then returns.
  int result = 0;
  do {
    result = ::tcdrain(fd_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) Failed(QStringLiteral("Cannot drain the output of ") + name_, errno);
}

bool TermiosLink::WriteByte(quint8 byte) {
  const char c = static_cast<char>(byte);
  return WriteAll(&c, 1);
}

bool TermiosLink::WriteText(const QByteArray& text) {
  return WriteAll(text.constData(), text.size());
}

bool TermiosLink::WriteAll(const char* data, qsizetype size) {
  using Clock = std::chrono::steady_clock;
  if (fd_ < 0 || hungUp_) return false;
  const Clock::time_point deadline = Clock::now() + kWriteWait;
  qsizetype written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, static_cast<size_t>(size - written));
    if (n > 0) {
      written += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (errno == EIO) {
        MarkHungUp();
        ReportHangupLater();
      }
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

QString OpenFailure(const QString& name, int error, const QString& group) {
  const QString system =
      QStringLiteral("Cannot open %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(error)));
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return system + QStringLiteral(" (the device does not exist)");
    case EACCES:
    case EPERM:
      return system +
             QStringLiteral(
                 " (the user must be in the group \"%1\" that owns the device, for example "
                 "with: sudo usermod -aG %1 $USER, then log in again)")
                 .arg(group);
    case EBUSY:
    case EWOULDBLOCK:
      return system + QStringLiteral(" (another program is using the device)");
    default:
      return system;
  }
}

namespace {

// The group that owns the device; serial devices usually belong to "dialout".
QString OwningGroup(const QString& name) {
  struct stat info {};
  if (::stat(QFile::encodeName(name).constData(), &info) != 0) return QStringLiteral("dialout");
  char buffer[1024];
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
    return QStringLiteral("dialout");
  }
  return QString::fromLocal8Bit(found->gr_name);
}

}  // namespace

bool TermiosLinkFactory::Probe(const QString& name) {
  failure_.clear();
  const int fd = ::open(QFile::encodeName(name).constData(), kOpenFlags);
  if (fd < 0) {
    const int error = errno;
    failure_ = OpenFailure(name, error, OwningGroup(name));
    return false;
  }
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (!free) failure_ = OpenFailure(name, errno, QString());
  ::close(fd);
  return free;
}

std::unique_ptr<SerialLink> TermiosLinkFactory::Create(const QString& /*name*/) {
  return std::make_unique<TermiosLink>();
}

}  // namespace tarvio
