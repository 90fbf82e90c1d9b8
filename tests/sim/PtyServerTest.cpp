#include "SimTestSupport.h"

#include <QProcess>

#include <fcntl.h>
#include <poll.h>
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
