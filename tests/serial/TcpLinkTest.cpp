// The link to a serial-to-Ethernet gateway: its port names, a connection
// that carries the bytes both ways, and a far end that goes away in the
// middle of a bus job.
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/RecordingFeedback.h"
#include "core/SystemClock.h"
#include "jobs/Station.h"
#include "serial/SystemLink.h"
#include "serial/TcpLink.h"
#include "support/Application.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

namespace tarvio {
namespace {

// A gateway played by the test: a listening socket on the loopback
// interface and the one connection it takes.
class Gateway {
 public:
  Gateway() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::listen(listen_, 1) == 0 &&
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~Gateway() {
    Hangup();
    if (listen_ >= 0) ::close(listen_);
  }
  QString Name() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }
  bool Accept() {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return false;
    client_ = ::accept(listen_, nullptr, nullptr);
    return client_ >= 0;
  }
  void Send(const QByteArray& bytes) {
    ASSERT_EQ(::write(client_, bytes.data(), size_t(bytes.size())), bytes.size());
  }
  // Waits at most `waitMs` for each part.
  QByteArray Receive(int count, int waitMs = 2000) {
    QByteArray got;
    while (got.size() < count) {
      pollfd p{client_, POLLIN, 0};
      if (::poll(&p, 1, waitMs) != 1) break;
      char buffer[256];
      const ssize_t n = ::read(client_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, n);
    }
    return got;
  }
  void Hangup() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }

 private:
  int listen_ = -1;
  int client_ = -1;
  int port_ = 0;
};

bool SpinUntil(const std::function<bool()>& done, int ms = 2000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return done();
}

TEST(TcpPortNames, HostAndPortOrNothing) {
  struct Case {
    const char* name;
    const char* host;  // nullptr: not a name of a gateway
    int port;
  };
  const Case cases[] = {
      {"tcp://192.168.1.20:10001", "192.168.1.20", 10001},
      {"TCP://gateway.local:4001", "gateway.local", 4001},
      {"tcp://[fe80::1]:502", "fe80::1", 502},
      {"tcp://host", nullptr, 0},
      {"tcp://host:0", nullptr, 0},
      {"tcp://host:65536", nullptr, 0},
      {"tcp://:4001", nullptr, 0},
      {"tcp://a b:4001", nullptr, 0},
      {"/dev/ttyUSB0", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TcpAddress> address = ParseTcpPortName(c.name);
    ASSERT_EQ(address.has_value(), c.host != nullptr);
    EXPECT_EQ(IsTcpPortName(c.name), QString(c.name).startsWith("tcp", Qt::CaseInsensitive));
    if (!address) continue;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
}

TEST(TcpLink, CarriesTheBytesBothWaysAndKeepsWhatCameWhileNobodyRead) {
  test::EnsureApplication();
  Gateway gateway;
  TcpLink link;
  int events = 0;
  link.OnRxChar = [&](int) { ++events; };
  link.Open(gateway.Name(), {});
  ASSERT_TRUE(gateway.Accept());

  for (char b : QByteArray::fromHex("105B05 6016")) EXPECT_TRUE(link.WriteByte(quint8(b)));
  EXPECT_EQ(gateway.Receive(5).toHex(' '), "10 5b 05 60 16");

  gateway.Send("\xE5");
  ASSERT_TRUE(SpinUntil([&] { return events > 0; }));
  gateway.Send("\x68\x03");
  ::usleep(50000);  // nobody reads: the bytes wait
  EXPECT_EQ(link.ReadAvailable().toHex(), "e56803");
  EXPECT_EQ(link.ReadAvailable(), QByteArray());
  gateway.Send("\x01\x02");
  ::usleep(50000);
  link.Purge();
  EXPECT_EQ(link.ReadAvailable(), QByteArray());
  link.Close();
}

TEST(TcpLink, AGatewayThatIsNotThereIsAnErrorOfTheOpening) {
  test::EnsureApplication();
  int port = 0;
  {
    Gateway gone;
    port = ParseTcpPortName(gone.Name())->port;
  }
  TcpLink link;
  try {
    link.Open(QStringLiteral("tcp://127.0.0.1:%1").arg(port), {});
    FAIL() << "opened";
  } catch (const SerialError& e) {
    EXPECT_EQ(e.Text(),
              QStringLiteral("Cannot connect to tcp://127.0.0.1:%1: Connection refused").arg(port));
  }
  SystemLinkFactory links;
  EXPECT_TRUE(links.Probe("tcp://127.0.0.1:1"));  // a name is all a probe looks at
  EXPECT_FALSE(links.Probe("tcp://nowhere"));
  EXPECT_TRUE(links.ProbeFailure().contains("tcp://HOST:PORT"))
      << links.ProbeFailure().toStdString();
}

// The far end closes while the fast search runs: as a pulled adapter, one
// message, the port closed and the job stopped, and nothing more after.
TEST(TcpLink, AGatewayThatHangsUpStopsTheRunningJobOnce) {
  test::EnsureApplication();
  Gateway gateway;
  QTemporaryDir home;
  SystemClock clock;
  RecordingFeedback feedback;
  FixedFormats formats;
  FolderPlatform platform(home.path());
  SystemLinkFactory links;
  Station station({clock, clock, feedback, formats, platform, links});
  station.port.TogglePort(gateway.Name(), "9600", "Even", "8", "1");
  ASSERT_TRUE(station.port.Port_open);
  ASSERT_TRUE(gateway.Accept());
  station.controls.UD_count_min = 1;
  station.controls.UD_count = 250;
  station.controls.Edit_count = "250";
  station.fastScan.Start();
  ASSERT_TRUE(station.fastScan.BusJobRunning());
  // Two requests go out, the event loop running the job meanwhile.
  QByteArray requests;
  EXPECT_TRUE(SpinUntil([&] {
    requests += gateway.Receive(10 - int(requests.size()), 0);
    return requests.size() >= 10;
  }));
  EXPECT_EQ(requests.toHex(' '), "10 5b 01 5c 16 10 5b 02 5d 16");

  gateway.Hangup();
  ASSERT_TRUE(SpinUntil([&] { return !station.port.Port_open; }));
  test::SpinEvents(300);
  EXPECT_FALSE(station.busJobs.Running());
  ASSERT_EQ(feedback.messages.size(), 1);
  EXPECT_TRUE(feedback.messages[0].startsWith("The connection to " + gateway.Name() + " was lost"));
  EXPECT_EQ(
      feedback.Lines(Memo::Current).count("Stopped the fast search of the bus: the port was lost."),
      1);
  EXPECT_EQ(feedback.Status(kPanelPort), gateway.Name() + " is closed");
}

}  // namespace
}  // namespace tarvio
