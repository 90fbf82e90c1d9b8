#include "serial/PortNames.h"
#include "serial/SerialPort.h"
#include "serial/TermiosLink.h"
#include "support/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace tarvio {
namespace {

using namespace std::chrono_literals;

// Runs the event loop for `time`, waiting (not polling) between events.
void Spin(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `done` holds or two seconds have passed.
bool SpinUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(2s, &loop, &QEventLoop::quit);
  check.start(5);
  if (!done()) loop.exec();
  return done();
}

using test::EnsureApplication;

double CpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int OpenDescriptorCount() {
  return QDir(QStringLiteral("/proc/self/fd"))
      .entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)
      .size();
}

QByteArray AllByteValues() {
  QByteArray bytes;
  for (int i = 0; i < 256; ++i) bytes.append(static_cast<char>(i));
  return bytes;
}

// A pseudo-terminal: the link opens the slave by its name, the test plays the
// device on the master.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
      return;
    }
    slave_ = QString::fromLocal8Bit(name);
  }
  ~Pty() { CloseMaster(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const QString& SlaveName() const { return slave_; }
  int Master() const { return master_; }

  void Send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ASSERT_GT(n, 0) << std::strerror(errno);
      done += n;
    }
  }

  // What the link wrote: reads until `count` bytes came or nothing more comes
  // for `quiet`.
  QByteArray Receive(qsizetype count, std::chrono::milliseconds quiet = 500ms) {
    QByteArray bytes;
    while (bytes.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
      char chunk[4096];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      bytes.append(chunk, n);
    }
    return bytes;
  }

  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  QString slave_;
};

class TermiosLinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }

  void SetUp() override {
    ASSERT_FALSE(pty_.SlaveName().isEmpty());
    link_.OnRxChar = [this](int count) {
      ++rxEvents_;
      lastCount_ = count;
    };
    link_.OnHangup = [this] { ++hangups_; };
    ASSERT_NO_THROW(link_.Open(pty_.SlaveName(), kPlainLine));
  }

  static constexpr LineSettings kPlainLine{9600, Parity::None, 8, 1};

  Pty pty_;
  TermiosLink link_;
  int rxEvents_ = 0;
  int lastCount_ = -1;
  int hangups_ = 0;
};

TEST_F(TermiosLinkTest, ReadAvailableTakesEverythingThatCameWhileNobodyLooked) {
  // Every byte value, control characters included, must pass unchanged: no
  // line editing, signals, flow control, CR/LF translation or stripping.
  const QByteArray sent = AllByteValues();
  pty_.Send(sent);
  std::this_thread::sleep_for(100ms);  // no event loop runs meanwhile

  EXPECT_EQ(link_.ReadAvailable(), sent);
  EXPECT_EQ(link_.ReadAvailable(), QByteArray());
  // Nothing was echoed back to the device.
  EXPECT_EQ(pty_.Receive(1, 50ms), QByteArray());
  // The readiness seen before the read must not turn into an empty event.
  Spin(100ms);
  EXPECT_EQ(rxEvents_, 0);
}

TEST_F(TermiosLinkTest, ReadIntoTakesFromTheFrontAndPurgeDiscardsBothQueues) {
  pty_.Send("HELLO");
  std::this_thread::sleep_for(50ms);
  char buffer[16] = {};
  ASSERT_EQ(link_.ReadInto(buffer, 2), 2);
  EXPECT_EQ(QByteArray(buffer, 2), "HE");
  ASSERT_EQ(link_.ReadInto(buffer, sizeof buffer), 3);
  EXPECT_EQ(QByteArray(buffer, 3), "LLO");
  EXPECT_EQ(link_.ReadInto(buffer, sizeof buffer), 0);

  // "AB" is moved into the link's queue by the event, "CD" is still in the
  // system's; a purge drops both, and reception goes on afterwards.
  pty_.Send("AB");
  ASSERT_TRUE(SpinUntil([&] { return rxEvents_ == 1; }));
  pty_.Send("CD");
  std::this_thread::sleep_for(50ms);
  link_.Purge();
  EXPECT_EQ(link_.ReadAvailable(), QByteArray());
  pty_.Send("EF");
  ASSERT_TRUE(SpinUntil([&] { return rxEvents_ == 2; }));
  EXPECT_EQ(lastCount_, 2);
  EXPECT_EQ(link_.ReadAvailable(), "EF");
}

// A reader that takes only the count its event announced leaves what the
// read drained from the device meanwhile; that gets an event of its own.
TEST_F(TermiosLinkTest, BytesAReadTookInAndLeftAreAnnouncedAgain) {
  QByteArray read;
  link_.OnRxChar = [&](int count) {
    ++rxEvents_;
    if (rxEvents_ == 1) {
      pty_.Send("B");
      std::this_thread::sleep_for(50ms);
    }
    char buffer[8] = {};
    read.append(buffer, link_.ReadInto(buffer, count));
  };
  pty_.Send("A");
  ASSERT_TRUE(SpinUntil([&] { return read == "AB"; })) << read.toStdString();
  EXPECT_EQ(rxEvents_, 2);
}

TEST_F(TermiosLinkTest, WritesArriveUnchanged) {
  const QByteArray text = AllByteValues();
  EXPECT_TRUE(link_.WriteText(text));
  EXPECT_TRUE(link_.WriteByte(0x0A));  // not turned into CR LF
  EXPECT_TRUE(link_.WriteText(QByteArray()));
  EXPECT_EQ(pty_.Receive(257), text + "\n");
  EXPECT_EQ(pty_.Receive(1, 50ms), QByteArray());
}

TEST_F(TermiosLinkTest, ALongWriteWaitsForRoomAndAStuckOneGivesUpAfterASecond) {
  // The device takes the bytes at its own pace: the write keeps going until
  // everything is out.
  QByteArray big(256 * 1024, '\0');
  for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  QByteArray received;
  std::thread reader([&] { received = pty_.Receive(big.size(), 2000ms); });
  EXPECT_TRUE(link_.WriteText(big));
  reader.join();
  EXPECT_EQ(received, big);

  // Nobody reads: once the system's queue is full the write ends unfinished.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link_.WriteText(QByteArray(1024 * 1024, 'x')));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 950ms);
  EXPECT_LT(took, 3000ms);
}

TEST_F(TermiosLinkTest, RtsOnADeviceWithoutModemLinesIsIgnored) {
  EXPECT_NO_THROW(link_.SetRts(true));
  EXPECT_TRUE(link_.WriteByte(0x10));
  EXPECT_NO_THROW(link_.DrainOutput());
  EXPECT_NO_THROW(link_.SetRts(false));
  EXPECT_EQ(pty_.Receive(1), "\x10");
}

TEST_F(TermiosLinkTest, RxCharIsRaisedOncePerArrivalWhileTheBytesWait) {
  pty_.Send("abc");
  ASSERT_TRUE(SpinUntil([&] { return rxEvents_ >= 1; }));
  Spin(100ms);  // the bytes stay unread
  EXPECT_EQ(rxEvents_, 1);
  EXPECT_EQ(lastCount_, 3);

  pty_.Send("de");
  ASSERT_TRUE(SpinUntil([&] { return rxEvents_ >= 2; }));
  Spin(50ms);
  EXPECT_EQ(rxEvents_, 2);
  EXPECT_EQ(lastCount_, 5);  // the number waiting, not the number new
  EXPECT_EQ(link_.ReadAvailable(), "abcde");
}

TEST_F(TermiosLinkTest, AFullInputQueueDropsTheNewestBytes) {
  QByteArray sent(6000, '\0');
  for (qsizetype i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i % 251);
  pty_.Send(sent.left(3000));
  ASSERT_TRUE(SpinUntil([&] { return lastCount_ == 3000; }));
  pty_.Send(sent.mid(3000));
  ASSERT_TRUE(SpinUntil([&] { return lastCount_ == TermiosLink::kInputQueueSize; }));
  Spin(50ms);

  EXPECT_EQ(link_.ReadAvailable(), sent.left(TermiosLink::kInputQueueSize));
  pty_.Send("Z");
  ASSERT_TRUE(SpinUntil([&] { return lastCount_ == 1; }));
  EXPECT_EQ(link_.ReadAvailable(), "Z");
}

TEST_F(TermiosLinkTest, OpenPutsTheDeviceIntoRawModeAtTheChosenRate) {
  // A second descriptor of the same terminal shows what the link set. (A
  // pseudo-terminal drops parity and data bits, but keeps the rest.)
  const int probe = ::open(QFile::encodeName(pty_.SlaveName()).constData(), O_RDWR | O_NOCTTY);
  ASSERT_GE(probe, 0) << std::strerror(errno);
  link_.Close();
  ASSERT_NO_THROW(link_.Open(pty_.SlaveName(), {2400, Parity::Odd, 8, 2}));
  termios t{};
  ASSERT_EQ(tcgetattr(probe, &t), 0);
  ::close(probe);

  EXPECT_EQ(cfgetispeed(&t), speed_t{B2400});
  EXPECT_EQ(cfgetospeed(&t), speed_t{B2400});
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INPCK | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & (CSTOPB | PARODD | CLOCAL | CREAD | CRTSCTS),
            tcflag_t{CSTOPB | PARODD | CLOCAL | CREAD});
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST_F(TermiosLinkTest, AFrameTheDeviceCannotCarryStillOpensEveryTime) {
  // A pseudo-terminal keeps 8 data bits and no parity whatever it is asked,
  // as many USB adapters do for mark, space or 7 data bits. The system
  // reports that only when nothing else changed, which is the case from the
  // second opening with the same settings on.
  link_.Close();
  const LineSettings frames[] = {
      {2400, Parity::Even, 8, 1},  {2400, Parity::Odd, 8, 1},  {2400, Parity::Mark, 8, 1},
      {2400, Parity::Space, 8, 1}, {2400, Parity::Even, 7, 2}, {2400, Parity::None, 8, 1},
  };
  for (const LineSettings& frame : frames) {
    for (int opening = 1; opening <= 10; ++opening) {
      SCOPED_TRACE(QStringLiteral("parity %1, %2 data bits, opening %3")
                       .arg(int(frame.parity))
                       .arg(frame.dataBits)
                       .arg(opening)
                       .toStdString());
      ASSERT_NO_THROW(link_.Open(pty_.SlaveName(), frame));
      EXPECT_TRUE(link_.WriteByte(0x5B));
      EXPECT_EQ(pty_.Receive(1), "\x5B");
      link_.Close();
    }
  }
}

TEST_F(TermiosLinkTest, AnOpeningStartsWithNothingLeftOver) {
  // Bytes that reached the device while it was closed are no part of the
  // first reply after the opening.
  link_.Close();
  pty_.Send("stale");
  std::this_thread::sleep_for(50ms);
  ASSERT_NO_THROW(link_.Open(pty_.SlaveName(), kPlainLine));
  EXPECT_EQ(link_.ReadAvailable(), QByteArray());
  pty_.Send("new");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(link_.ReadAvailable(), "new");
}

TEST_F(TermiosLinkTest, TheDeviceIsHeldUntilClosed) {
  TermiosLinkFactory factory;
  TermiosLink second;
  // The lock holds off root as well; without root privileges TIOCEXCL
  // already refuses the opening.
  try {
    second.Open(pty_.SlaveName(), kPlainLine);
    ADD_FAILURE() << "a second opening succeeded";
  } catch (const SerialError& e) {
    EXPECT_TRUE(e.Text().startsWith("Cannot lock " + pty_.SlaveName() + ": ") ||
                e.Text().startsWith("Cannot open " + pty_.SlaveName() + ": "))
        << e.Text().toStdString();
  }
  EXPECT_FALSE(factory.Probe(pty_.SlaveName()));
  EXPECT_TRUE(factory.ProbeFailure().endsWith("(another program is using the device)"))
      << factory.ProbeFailure().toStdString();
  // The failed attempts did not disturb the holder.
  pty_.Send("ok");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(link_.ReadAvailable(), "ok");

  link_.Close();
  link_.Close();
  EXPECT_TRUE(factory.Probe(pty_.SlaveName()));
  EXPECT_EQ(factory.ProbeFailure(), "");
  // Probing released the device again.
  const std::unique_ptr<SerialLink> created = factory.Create(pty_.SlaveName());
  ASSERT_NO_THROW(created->Open(pty_.SlaveName(), kPlainLine));
  EXPECT_TRUE(created->WriteText("hi"));
  EXPECT_EQ(pty_.Receive(2), "hi");
  EXPECT_FALSE(factory.Probe(QStringLiteral("/nonexistent/ttyTarvio0")));
  EXPECT_EQ(factory.ProbeFailure(),
            "Cannot open /nonexistent/ttyTarvio0: No such file or directory (the device does not "
            "exist)");
}

TEST(OpenFailure, NamesTheSystemsCauseAndWhatToDo) {
  const struct {
    int error;
    const char* line;
  } cases[] = {
      {ENOENT, "Cannot open /dev/ttyUSB0: No such file or directory (the device does not exist)"},
      {EACCES,
       "Cannot open /dev/ttyUSB0: Permission denied (the user must be in the group \"uucp\" that "
       "owns the device, for example with: sudo usermod -aG uucp $USER, then log in again)"},
      {EBUSY,
       "Cannot open /dev/ttyUSB0: Device or resource busy (another program is using the device)"},
      {EIO, "Cannot open /dev/ttyUSB0: Input/output error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenFailure("/dev/ttyUSB0", c.error, "uucp"), c.line);
  }
}

TEST_F(TermiosLinkTest, AFailedOpeningNamesTheStepAndLeavesNothingOpen) {
  link_.Close();
  struct Case {
    QString name;
    LineSettings line;
    QString message;
  };
  const Case cases[] = {
      {"/nonexistent/ttyTarvio0", kPlainLine,
       "Cannot open /nonexistent/ttyTarvio0: No such file or directory"},
      {"/dev/null", kPlainLine,
       "Cannot get exclusive use of /dev/null: Inappropriate ioctl for device"},
      {pty_.SlaveName(),
       {1234, Parity::None, 8, 1},
       "Cannot set the bit rate 1234: Invalid argument"},
      {pty_.SlaveName(), {9600, Parity::None, 9, 1}, "Cannot set 9 data bits: Invalid argument"},
      {pty_.SlaveName(), {9600, Parity::None, 8, 3}, "Cannot set 3 stop bits: Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    const int before = OpenDescriptorCount();
    try {
      link_.Open(c.name, c.line);
      ADD_FAILURE() << "opened";
    } catch (const SerialError& e) {
      EXPECT_EQ(e.Text(), c.message);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_FALSE(link_.WriteByte(0x00));
    EXPECT_EQ(link_.ReadAvailable(), QByteArray());
  }
  // Nothing of the failed openings holds the device.
  EXPECT_TRUE(TermiosLinkFactory().Probe(pty_.SlaveName()));
}

TEST_F(TermiosLinkTest, AHangupIsReportedOnceAndTheLinkStaysQuiet) {
  pty_.CloseMaster();
  const double cpuBefore = CpuMilliseconds();
  Spin(200ms);
  const double cpuUsed = CpuMilliseconds() - cpuBefore;

  EXPECT_EQ(hangups_, 1);
  // A notifier left watching the dead descriptor would keep the loop busy.
  EXPECT_LT(cpuUsed, 50.0);
  // Using the link after the hang-up neither fails loudly nor reports again.
  EXPECT_FALSE(link_.WriteByte(0x10));
  EXPECT_NO_THROW(link_.SetRts(true));
  EXPECT_NO_THROW(link_.DrainOutput());
  EXPECT_NO_THROW(link_.Purge());
  EXPECT_EQ(link_.ReadAvailable(), QByteArray());
  Spin(50ms);
  EXPECT_EQ(hangups_, 1);
  EXPECT_EQ(rxEvents_, 0);
}

TEST_F(TermiosLinkTest, AHangupFoundByAReadIsReportedAfterTheReaderReturned) {
  pty_.CloseMaster();
  EXPECT_EQ(link_.ReadAvailable(), QByteArray());
  EXPECT_EQ(hangups_, 0);
  Spin(100ms);
  EXPECT_EQ(hangups_, 1);
}

TEST_F(TermiosLinkTest, AReportStillQueuedIsDroppedWithTheLinkOrItsClosing) {
  pty_.CloseMaster();
  char byte = 0;
  EXPECT_EQ(link_.ReadInto(&byte, 1), 0);
  link_.Close();
  Spin(100ms);
  EXPECT_EQ(hangups_, 0);

  Pty other;
  int otherHangups = 0;
  {
    TermiosLink doomed;
    doomed.OnHangup = [&] { ++otherHangups; };
    doomed.Open(other.SlaveName(), kPlainLine);
    other.CloseMaster();
    EXPECT_EQ(doomed.ReadAvailable(), QByteArray());
  }
  Spin(100ms);
  EXPECT_EQ(otherHangups, 0);
}

TEST(TermiosPortOwner, ClosingThePortInsideTheHangupReportIsSafe) {
  // The way the program uses it: the port object closes in the report, and
  // the next opening releases the old link.
  EnsureApplication();
  SerialPort port;
  int hangups = 0;
  port.OnHangup = [&] {
    ++hangups;
    port.Close();
  };
  Pty first;
  port.Open(std::make_unique<TermiosLink>(), first.SlaveName());
  first.CloseMaster();
  ASSERT_TRUE(SpinUntil([&] { return hangups == 1; }));
  EXPECT_FALSE(port.IsOpen());

  Pty second;
  port.Open(std::make_unique<TermiosLink>(), second.SlaveName());
  Spin(50ms);
  EXPECT_EQ(hangups, 1);
  EXPECT_TRUE(port.WriteText("again"));
  EXPECT_EQ(second.Receive(5), "again");
}

TEST(LineTermios, FrameAndRateBits) {
  // Start from a terminal in its usual line-editing state with everything
  // set that a serial line must not have.
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON | IXOFF | INPCK | ISTRIP | BRKINT | PARMRK;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  cooked.c_cflag = CS7 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
  cooked.c_cc[VMIN] = 0;
  cooked.c_cc[VTIME] = 5;

  struct Case {
    LineSettings line;
    speed_t speed;
    tcflag_t frame;
  };
  const Case cases[] = {
      {{300, Parity::None, 8, 1}, B300, CS8},
      {{1200, Parity::Even, 8, 1}, B1200, CS8 | PARENB},
      {{2400, Parity::Odd, 7, 1}, B2400, CS7 | PARENB | PARODD},
      {{4800, Parity::Mark, 8, 2}, B4800, CS8 | PARENB | PARODD | CMSPAR | CSTOPB},
      {{9600, Parity::Space, 7, 2}, B9600, CS7 | PARENB | CMSPAR | CSTOPB},
      {{115200, Parity::None, 8, 1}, B115200, CS8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.baud);
    const termios t = LineTermios(cooked, c.line);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD),
              c.frame | CLOCAL | CREAD);
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }

  const LineSettings refused[] = {
      {0, Parity::None, 8, 1},    {-300, Parity::None, 8, 1}, {1234, Parity::None, 8, 1},
      {9600, Parity::None, 4, 1}, {9600, Parity::None, 9, 1}, {9600, Parity::None, 8, 0},
  };
  for (const LineSettings& line : refused) {
    EXPECT_THROW(LineTermios(cooked, line), SerialError) << line.baud << " " << line.dataBits;
  }
}

TEST(PortNames, FittedUartsAndUsbAdaptersInNaturalOrder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString dev = root.filePath("dev");
  const QString sys = root.filePath("sys");
  const auto touch = [](const QString& path, const QByteArray& text = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyUSB10", "ttyUSB2", "ttyUSB0",
                           "ttyACM0", "tty0", "tty", "console", "ttySAC0", "ttyUSB"}) {
    touch(dev + "/" + name);
  }
  touch(dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0");
  ASSERT_TRUE(QFile::link(dev + "/ttyUSB9", dev + "/serial/by-id/usb-gone-if00-port0"));
  QDir().mkpath(sys + "/class/tty/ttyS0/device");
  touch(sys + "/class/tty/ttyS0/type", "4\n");
  QDir().mkpath(sys + "/class/tty/ttyS1/device");  // listed, but no UART there
  touch(sys + "/class/tty/ttyS1/type", "0\n");
  QDir().mkpath(sys + "/class/tty/ttyS2");          // no device at all
  QDir().mkpath(sys + "/class/tty/ttyS10/device");  // no type to judge by

  const QStringList expected = {
      dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0",
      dev + "/ttyACM0",
      dev + "/ttyS0",
      dev + "/ttyS10",
      dev + "/ttyUSB0",
      dev + "/ttyUSB2",
      dev + "/ttyUSB10",
  };
  EXPECT_EQ(AvailablePortNames(dev, sys), expected);
  EXPECT_EQ(AvailablePortNames(root.filePath("none"), root.filePath("none")), QStringList());
}

}  // namespace
}  // namespace tarvio
