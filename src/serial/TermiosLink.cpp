#include "serial/TermiosLink.h"

#include <QFile>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvio {

namespace {

constexpr int kOpenFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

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

TermiosLink::~TermiosLink() {
  Close();  // while Releasing is still this class's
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

  name_ = name;
  Adopt(fd);
}

void TermiosLink::Releasing(int fd) {
  ::flock(fd, LOCK_UN);
  ::ioctl(fd, TIOCNXCL);  // fails harmlessly on a device that went away
}

bool TermiosLink::IsGone(int error) const {
  return error == EIO;
}

void TermiosLink::Purge() {
  DropQueue();
  if (Descriptor() < 0 || HungUp()) return;
  if (::tcflush(Descriptor(), TCIOFLUSH) == 0) return;
  Failed(QStringLiteral("Cannot purge ") + name_, errno);
}

void TermiosLink::Failed(const QString& step, int error) {
  // The device went away under the call: reported as a hang-up, once.
  if (IsGone(error)) {
    HangUpLater();
    return;
  }
  throw SystemError(step, error);
}

void TermiosLink::SetRts(bool on) {
  if (Descriptor() < 0 || HungUp()) return;
  int bits = TIOCM_RTS;
  if (::ioctl(Descriptor(), on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return;
  const int error = errno;
  // A pseudo-terminal or an adapter without modem lines has no RTS.
  if (error == ENOTTY || error == EINVAL) return;
  Failed(QStringLiteral("Cannot set RTS on ") + name_, error);
}

void TermiosLink::DrainOutput() {
  if (Descriptor() < 0 || HungUp()) return;
  // The wait is the line's own: without flow control the system sends what it
  // holds at the bit rate and then returns.
  int result = 0;
  do {
    result = ::tcdrain(Descriptor());
  } while (result != 0 && errno == EINTR);
  if (result != 0) Failed(QStringLiteral("Cannot drain the output of ") + name_, errno);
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
