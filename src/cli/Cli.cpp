#include "cli/Cli.h"

#include "core/FakeClock.h"
#include "core/RecordingFeedback.h"
#include "core/SystemClock.h"
#include "core/Text.h"
#include "jobs/Station.h"
#include "mbus/Telegrams.h"
#include "serial/MemoryLink.h"
#include "serial/TermiosLink.h"
#include "sim/Network.h"
#include "sim/PortRouter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

namespace tarvio::cli {
namespace {

const char* const kUsage =
    "usage: tarvio-cli [--port NAME|SIM] [--baud N] [--parity P] [--delay MS] [--network FILE] COMMAND ...\n"
    "\n"
    "commands:\n"
    "  telegram request-data|snd-nke|app-reset|set-address ADDRESS\n"
    "  telegram select ID\n"
    "      print the telegram as hex bytes (ADDRESS 0 to 255, ID eight digits)\n"
    "  check --expect ack|long [--addressing] [HEX...]\n"
    "      run the reply check on the bytes given as received and print its verdict as JSON\n"
    "  scan --from A --to B\n"
    "      send REQ_UD2 to addresses A to B and print the devices that answered as JSON\n"
    "\n"
    "port options (scan): --port NAME or SIM for the built-in simulated bus (default SIM),\n"
    "  --baud 300|2400|4800|9600 (default 2400), --parity None|Even|Odd|Mark|Space (default Even),\n"
    "  --delay response delay in ms, 100 to 9900 (default 1200),\n"
    "  --network FILE a network description for SIM instead of the built-in one\n";

// Bad arguments: a one-line message and exit code 2.
struct Usage {
  QString text;
};

struct Options {
  QString port = "SIM";
  QString baud = "2400";
  QString parity = "Even";
  int delay = 1200;
  QString network;
};

int ParseNumber(const QString& text, int low, int high, const QString& what) {
  static const QRegularExpression kDigits("^[0-9]{1,9}$");
  if (!kDigits.match(text).hasMatch() || text.toInt() < low || text.toInt() > high) {
    throw Usage{QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
                    .arg(what)
                    .arg(low)
                    .arg(high)
                    .arg(text)};
  }
  return text.toInt();
}

// Takes the value of an option at args[i], moving i past it.
QString Value(const QStringList& args, qsizetype& i) {
  if (i + 1 >= args.size()) throw Usage{QStringLiteral("%1 needs a value").arg(args[i])};
  return args[++i];
}

void Print(QTextStream& out, const QJsonValue& value) {
  const QJsonDocument doc =
      value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
  out << doc.toJson(QJsonDocument::Compact) << "\n";
}

int Telegram(const QStringList& args, QTextStream& out) {
  if (args.size() != 2) throw Usage{"telegram takes a kind and one argument"};
  const QString& kind = args[0];
  if (kind == "select") {
    static const QRegularExpression kId("^[0-9]{8}$");
    if (!kId.match(args[1]).hasMatch()) {
      throw Usage{QStringLiteral("the ID must be exactly eight digits, not '%1'").arg(args[1])};
    }
    out << HexWords(SelectTelegram(args[1])) << "\n";
    return 0;
  }
  using Builder = QByteArray (*)(quint8);
  const std::pair<const char*, Builder> kinds[] = {{"request-data", RequestDataTelegram},
                                                   {"snd-nke", SndNkeTelegram},
                                                   {"app-reset", ApplicationResetTelegram},
                                                   {"set-address", SetAddressTelegram}};
  for (const auto& [name, build] : kinds) {
    if (kind == name) {
      const int address = ParseNumber(args[1], 0, 255, "the address");
      out << HexWords(build(static_cast<quint8>(address))) << "\n";
      return 0;
    }
  }
  throw Usage{QStringLiteral("unknown telegram '%1'").arg(kind)};
}

// A factory for a station that never opens a device by name.
class NoPorts : public LinkFactory {
 public:
  bool Probe(const QString&) override { return false; }
  std::unique_ptr<SerialLink> Create(const QString&) override { return nullptr; }
};

int Check(const QStringList& args, QTextStream& out) {
  std::optional<bool> expectAck;
  bool addressing = false;
  QStringList hex;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == "--expect") {
      const QString what = Value(args, i);
      if (what != "ack" && what != "long") throw Usage{"--expect takes ack or long"};
      expectAck = what == "ack";
    } else if (args[i] == "--addressing") {
      addressing = true;
    } else {
      hex.append(args[i]);
    }
  }
  if (!expectAck) throw Usage{"check needs --expect ack|long"};
  QString error;
  const std::optional<QByteArray> received = ParseHexArgs(hex, &error);
  if (!received) throw Usage{error};

  FakeClock clock;
  RecordingFeedback feedback;
  FixedFormats formats;
  FolderPlatform platform(QString{});
  NoPorts links;
  Station station({clock, clock, feedback, formats, platform, links});
  auto link = std::make_unique<MemoryLink>();
  link->input = *received;
  station.Comm1.Open(std::move(link), "received bytes");

  QJsonValue reply;  // null unless a valid frame was handed on
  station.mbus.DecodeReply = [&](const QString& text) { reply = text; };
  station.mbus.Expect_ack = *expectAck;
  station.mbus.Expect_long = !*expectAck;
  addressing ? station.mbus.CheckReply() : station.mbus.CheckReadReply();

  Print(out, QJsonObject{{"status", feedback.Status(kPanelBus)},
                         {"memo", QJsonArray::fromStringList(feedback.Lines(Memo::Current))},
                         {"Ack_received", station.mbus.Ack_received},
                         {"Long_received", station.mbus.Long_received},
                         {"Reply_error", station.mbus.Reply_error},
                         {"reply", reply}});
  return 0;
}

int Scan(const QStringList& args, const Options& options, QTextStream& out, QTextStream& err) {
  std::optional<int> from, to;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == "--from") {
      from = ParseNumber(Value(args, i), 0, 250, "--from");
    } else if (args[i] == "--to") {
      to = ParseNumber(Value(args, i), 0, 250, "--to");
    } else {
      throw Usage{QStringLiteral("scan does not take '%1'").arg(args[i])};
    }
  }
  if (!from || !to) throw Usage{"scan needs --from A --to B"};
  if (*from > *to) throw Usage{"--from must not be greater than --to"};

  sim::Network network =
      options.network.isEmpty() ? sim::DefaultNetwork() : sim::LoadNetwork(options.network);
  SystemClock clock;
  RecordingFeedback feedback;
  feedback.echo = [&err](const QString& line) { err << line << Qt::endl; };
  SystemFormats formats;
  SystemPlatform platform;
  TermiosLinkFactory devices;
  sim::PortRouter router(devices, std::move(network), clock, clock);
  Station station({clock, clock, feedback, formats, platform, router});
  station.SetResponseDelay(options.delay);

  station.port.TogglePort(options.port, options.baud, options.parity, "8", "1");
  if (!station.port.Port_open) return 1;

  QString reply;
  station.mbus.DecodeReply = [&](const QString& text) { reply = text; };
  QJsonArray found;
  for (int address = *from; address <= *to; ++address) {
    reply.clear();
    station.addressing.RequestData(static_cast<quint8>(address));
    clock.Pause(options.delay);
    station.mbus.CheckReadReply();
    if (!reply.isEmpty()) {
      found.append(QJsonObject{{"Address", QString::number(address)}, {"reply", reply}});
    }
  }
  station.port.TogglePort(options.port, options.baud, options.parity, "8", "1");
  Print(out, found);
  return 0;
}

int Dispatch(const QStringList& args, QTextStream& out, QTextStream& err) {
  Options options;
  qsizetype i = 0;
  for (; i < args.size() && args[i].startsWith("--"); ++i) {
    const QString& option = args[i];
    if (option == "--help") {
      out << kUsage;
      return 0;
    } else if (option == "--port") {
      options.port = Value(args, i);
      if (options.port.isEmpty()) throw Usage{"--port needs a name"};
    } else if (option == "--baud") {
      options.baud = Value(args, i);
      if (!QStringList{"300", "2400", "4800", "9600"}.contains(options.baud)) {
        throw Usage{
            QStringLiteral("--baud must be 300, 2400, 4800 or 9600, not '%1'").arg(options.baud)};
      }
    } else if (option == "--parity") {
      options.parity = Value(args, i);
      if (!QStringList{"None", "Even", "Odd", "Mark", "Space"}.contains(options.parity)) {
        throw Usage{QStringLiteral("--parity must be None, Even, Odd, Mark or Space, not '%1'")
                        .arg(options.parity)};
      }
    } else if (option == "--delay") {
      options.delay = ParseNumber(Value(args, i), 100, 9900, "--delay");
    } else if (option == "--network") {
      options.network = Value(args, i);
    } else {
      throw Usage{QStringLiteral("unknown option '%1'").arg(option)};
    }
  }
  if (i >= args.size()) throw Usage{"no command given (try --help)"};
  const QString command = args[i];
  const QStringList rest = args.mid(i + 1);
  if (command == "telegram") return Telegram(rest, out);
  if (command == "check") return Check(rest, out);
  if (command == "scan") return Scan(rest, options, out, err);
  throw Usage{QStringLiteral("unknown command '%1' (try --help)").arg(command)};
}

}  // namespace

int Run(const QStringList& args, QTextStream& out, QTextStream& err) {
  int code = 1;
  try {
    code = Dispatch(args, out, err);
  } catch (const Usage& usage) {
    err << "tarvio-cli: " << usage.text << Qt::endl;
    code = 2;
  } catch (const Error& error) {
    err << "tarvio-cli: " << error.Text() << Qt::endl;
    code = 1;
  } catch (const std::exception& error) {
    err << "tarvio-cli: " << error.what() << Qt::endl;
    code = 1;
  }
  out.flush();
  err.flush();
  return code;
}

}  // namespace tarvio::cli
