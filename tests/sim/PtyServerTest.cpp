#include "SimTestSupport.h"

#include <QProcess>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

// Reads from `fd` until `count` bytes came or `ms` passed.
QByteArray ReadFor(int fd, int count, int ms) {
  QByteArray got;
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, n);
  }
  return got;
}

// The served pseudo-terminal behaves as a bus to a program that opens it as
// a serial device, across closing and reopening, and the server stops
// cleanly on SIGTERM.
TEST(SimPtyServer, ServesTheDefaultNetworkUntilTerminated) {
  QProcess server;
  server.start(TARVIO_SIM_BINARY, {"--pty", "--baud", "9600"});
  ASSERT_TRUE(server.waitForStarted(5000));
  ASSERT_TRUE(server.waitForReadyRead(5000)) << server.readAllStandardError().toStdString();
  const QByteArray path = server.readLine().trimmed();
  ASSERT_TRUE(path.startsWith("/dev/")) << path.toStdString();

  for (int round = 0; round < 2; ++round) {
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON), 0u) << "the server leaves the terminal raw";

    const QByteArray request = Hex("10 5B 05 60 16");
    ASSERT_EQ(::write(fd, request.constData(), size_t(request.size())), request.size());
    const QByteArray reply = ReadFor(fd, 27, 2000);
    EXPECT_EQ(HexOf(reply.left(11)), "68 15 15 68 08 05 72 05 02 00 42");
    EXPECT_EQ(reply.size(), 27);
    EXPECT_EQ(quint8(reply[15]), round);  // the access number counts on
    EXPECT_EQ(ReadFor(fd, 1, 100).size(), 0);
    ::close(fd);
  }

  server.terminate();  // SIGTERM
  ASSERT_TRUE(server.waitForFinished(5000));
  EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.exitCode(), 0);
  EXPECT_TRUE(server.readAllStandardError().contains("stopped"));
}

// On TCP as a gateway serves: one connection after the other gets the line,
// the devices keep their state between them, and with --echo every request
// comes back ahead of its answer.
TEST(SimTcpServer, ServesEachConnectionInTurnAndEchoesWhenAsked) {
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo);
    QProcess server;
    server.start(TARVIO_SIM_BINARY, QStringList{"--tcp", "0", "--baud", "9600"} +
                                        (echo ? QStringList{"--echo"} : QStringList{}));
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(server.waitForReadyRead(5000)) << server.readAllStandardError().toStdString();
    const QByteArray name = server.readLine().trimmed();
    ASSERT_TRUE(name.startsWith("tcp://127.0.0.1:")) << name.toStdString();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(name.mid(name.lastIndexOf(':') + 1).toInt()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    for (int round = 0; round < 2; ++round) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      const QByteArray request = Hex("10 5B 05 60 16");
      ASSERT_EQ(::write(fd, request.constData(), size_t(request.size())), request.size());
      const QByteArray got = ReadFor(fd, echo ? 32 : 27, 2000);
      const QByteArray reply = echo ? got.mid(5) : got;
      EXPECT_EQ(HexOf(got.left(echo ? 5 : 0)), echo ? "10 5B 05 60 16" : "");
      EXPECT_EQ(HexOf(reply.left(11)), "68 15 15 68 08 05 72 05 02 00 42");
      EXPECT_EQ(reply.size(), 27);
      EXPECT_EQ(quint8(reply[15]), round);  // the same devices, the access number counts on
      ::close(fd);
    }
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(5000));
    EXPECT_EQ(server.exitCode(), 0);
  }
}

TEST(SimPtyServer, RefusesABadNetworkFileWithItsReason) {
  QProcess server;
  server.start(TARVIO_SIM_BINARY, {"--pty", "--network", "/nonexistent/net.json"});
  ASSERT_TRUE(server.waitForFinished(5000));
  EXPECT_EQ(server.exitCode(), 1);
  EXPECT_TRUE(server.readAllStandardOutput().isEmpty());
  EXPECT_TRUE(
      server.readAllStandardError().contains("Cannot read the network file /nonexistent/net.json"));
}

}  // namespace
}  // namespace tarvio::sim
