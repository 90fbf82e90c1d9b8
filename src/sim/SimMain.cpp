// tarvio-sim: the simulated bus on a pseudo-terminal or on TCP.
//
//   tarvio-sim --pty|--tcp PORT [--network FILE] [--baud N] [--parity P]
//              [--data-bits N] [--echo] [--verbose]
//
// Prints the port name to open (the terminal device's path, or
// tcp://127.0.0.1:PORT) as one line on stdout, then serves the network until
// SIGTERM or SIGINT (Ctrl+C). Standard input is not read, so the server can
// run in the background with it closed. Messages go to stderr.

#include "core/Errors.h"
#include "core/SystemClock.h"
#include "core/Version.h"
#include "sim/Bus.h"
#include "sim/Network.h"
#include "sim/PtyServer.h"
#include "sim/TcpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMap>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t gStop = 0;
void RequestStop(int) {
  gStop = 1;
}

void Say(const QString& text) {
  std::fprintf(stderr, "tarvio-sim: %s\n", qPrintable(text));
  std::fflush(stderr);
}

QString Hex(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray FrameBytes(const tarvio::sim::Frame& frame) {
  using tarvio::sim::Frame;
  switch (frame.kind) {
    case Frame::Kind::Ack:
      return QByteArray(1, char(tarvio::sim::kAck));
    case Frame::Kind::Short:
      return tarvio::sim::ShortFrame(frame.c, frame.a);
    case Frame::Kind::Long:
      return tarvio::sim::LongFrame(frame.c, frame.a, frame.ci, frame.data);
  }
  return {};
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("tarvio-sim");
  QCoreApplication::setApplicationVersion(tarvio::kVersion);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Simulated M-Bus segment for trying the program without hardware.\n"
      "With --pty it creates a pseudo-terminal, prints its path on stdout and\n"
      "serves the devices there until SIGTERM or SIGINT. With --tcp PORT it\n"
      "serves them on TCP as a serial-to-Ethernet gateway does, one connection\n"
      "at a time, and prints the port name tcp://127.0.0.1:PORT. Without\n"
      "--network it serves the built-in network (the same as\n"
      "networks/default.json).");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption pty("pty", "Serve the bus on a new pseudo-terminal.");
  const QCommandLineOption tcp("tcp",
                               "Serve the bus on TCP port PORT of the loopback interface (0: a "
                               "free port, printed).",
                               "PORT");
  const QCommandLineOption echo("echo",
                                "Echo every byte of the master back to it first, as a level "
                                "converter that echoes does (also the network's \"echo\").");
  const QCommandLineOption network("network", "Devices from a network file (JSON).", "FILE");
  const QCommandLineOption baud("baud",
                                "Line rate for the timing of the answers (default 2400). "
                                "Devices with a fixed rate hear only this rate.",
                                "N", "2400");
  // A pseudo-terminal carries the bytes and not the frame they were sent in:
  // the master's parity and data bits are said here, as its rate is.
  const QCommandLineOption parity("parity",
                                  "The master's parity, which a pseudo-terminal does not carry: "
                                  "None, Even, Odd, Mark or Space (default Even). Devices on "
                                  "another frame hear it with errors.",
                                  "P", "Even");
  const QCommandLineOption dataBits(
      "data-bits", "The master's data bits, 7 or 8 (default 8), likewise.", "N", "8");
  const QCommandLineOption verbose("verbose", "Log every frame and answer on stderr.");
  parser.addOptions({pty, tcp, network, baud, parity, dataBits, echo, verbose});
  parser.process(app);

  if (parser.isSet(pty) == parser.isSet(tcp)) {
    Say("give either --pty or --tcp PORT (see --help)");
    return 2;
  }
  bool isPort = false;
  const int tcpPort = parser.value(tcp).toInt(&isPort);
  if (parser.isSet(tcp) && (!isPort || tcpPort < 0 || tcpPort > 65535)) {
    Say(QStringLiteral("--tcp must be a port from 0 to 65535, not \"%1\"").arg(parser.value(tcp)));
    return 2;
  }
  bool isNumber = false;
  const int rate = parser.value(baud).toInt(&isNumber);
  if (!isNumber || rate < 50 || rate > 115200) {
    Say(QStringLiteral("--baud must be a rate from 50 to 115200, not \"%1\"")
            .arg(parser.value(baud)));
    return 2;
  }

  const QMap<QString, tarvio::Parity> parities = {{"None", tarvio::Parity::None},
                                                  {"Even", tarvio::Parity::Even},
                                                  {"Odd", tarvio::Parity::Odd},
                                                  {"Mark", tarvio::Parity::Mark},
                                                  {"Space", tarvio::Parity::Space}};
  if (!parities.contains(parser.value(parity))) {
    Say(QStringLiteral("--parity must be None, Even, Odd, Mark or Space, not \"%1\"")
            .arg(parser.value(parity)));
    return 2;
  }
  if (parser.value(dataBits) != "7" && parser.value(dataBits) != "8") {
    Say(QStringLiteral("--data-bits must be 7 or 8, not \"%1\"").arg(parser.value(dataBits)));
    return 2;
  }

  try {
    tarvio::sim::Network devices = parser.isSet(network)
                                       ? tarvio::sim::LoadNetwork(parser.value(network))
                                       : tarvio::sim::DefaultNetwork();
    const auto count = devices.devices.size();
    // The servers echo what they read themselves: a pty or a socket has no
    // line time to place the echo on.
    const bool echoing = devices.echo || parser.isSet(echo);
    tarvio::sim::Bus bus(std::move(devices.devices));
    bus.Kvx() = std::move(devices.concentrator);
    bus.SetLine(tarvio::LineSettings{rate, parities.value(parser.value(parity)),
                                     parser.value(dataBits).toInt(), 1});
    if (parser.isSet(verbose)) {
      bus.OnFrame = [&bus](const tarvio::sim::Frame& frame, const QByteArray& answer) {
        Say(QStringLiteral("heard %1; answer %2")
                .arg(Hex(FrameBytes(frame)), answer.isEmpty() ? "none" : Hex(answer)));
        // What a counter made of a programming telegram: parity, for one,
        // shows nowhere else.
        for (tarvio::sim::Device& device : bus.Devices()) {
          if (device.setup.lastChange.isEmpty()) continue;
          Say(QStringLiteral("counter %1 at %2: %3")
                  .arg(device.id, 8, 10, QChar('0'))
                  .arg(device.address)
                  .arg(device.setup.lastChange));
          device.setup.lastChange.clear();
        }
      };
      bus.OnCommand = [](const QByteArray& command, const QByteArray& answer) {
        Say(QStringLiteral("concentrator heard \"%1\"; answer %2")
                .arg(QString::fromLatin1(command), Hex(answer)));
      };
    }

    // The stop signals stay blocked except inside the server's wait, which
    // unblocks them atomically; a signal can thus not slip in between the
    // test of the flag and the wait.
    sigset_t stopSignals;
    sigset_t waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    // A master that closes its connection while an answer is written must
    // not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    tarvio::SystemClock clock;
    const QString served = QStringLiteral("%1 devices%2 at %3 baud%4")
                               .arg(count)
                               .arg(bus.Kvx() ? " and the concentrator" : "")
                               .arg(rate)
                               .arg(echoing ? " (echoing)" : "");
    if (parser.isSet(pty)) {
      tarvio::sim::PtyServer server(bus, clock, echoing);
      const QString path = server.Open();
      std::printf("%s\n", qPrintable(path));
      std::fflush(stdout);
      Say(QStringLiteral("serving %1 on %2").arg(served, path));
      server.Run(waitMask, gStop);
    } else {
      tarvio::sim::TcpServer server(bus, clock, echoing);
      const QString name = QStringLiteral("tcp://127.0.0.1:%1").arg(server.Listen(tcpPort));
      if (parser.isSet(verbose)) server.OnConnection = [](const QString& event) { Say(event); };
      std::printf("%s\n", qPrintable(name));
      std::fflush(stdout);
      Say(QStringLiteral("serving %1 on %2").arg(served, name));
      server.Run(waitMask, gStop);
    }
    Say("stopped");
    return 0;
  } catch (const tarvio::Error& e) {
    Say(e.Text());
    return 1;
  }
}
