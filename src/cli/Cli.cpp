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
#include "table/DeviceFile.h"
#include "table/Export.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <iterator>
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
    "  decode [--velmora] [--digits N] [--no-store] [--row R] [--search] [--now ISO] [HEX...]\n"
    "      check the bytes as a reply to REQ_UD2, decode them into fresh tables, print JSON\n"
    "  scan --from A --to B [--export FILE [--separator S]]\n"
    "      search addresses A to B (1 to 250) and print the device table as JSON\n"
    "  read --addresses A,B,...|--orv FILE [--export FILE [--separator S]]\n"
    "      read the devices at these addresses, or every device of a device-table file,\n"
    "      and print the device table as JSON\n"
    "  orv dump FILE\n"
    "      print the records of a device-table file as a JSON array of objects with the\n"
    "      keys ID, Address, Measuring, MFR and Description\n"
    "  orv write FILE\n"
    "      read such a JSON array on stdin (a missing key is an empty text, other keys are\n"
    "      ignored, so the output of scan and read fits) and write one record per element\n"
    "\n"
    "--export FILE writes the device table the job filled to FILE for a spreadsheet, each\n"
    "  cell followed by the separator S (at most one character, may be empty; default ;)\n"
    "\n"
    "port options (scan, read): --port NAME or SIM for the built-in simulated bus (default SIM),\n"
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

// --export FILE --separator S of the bus jobs.
struct ExportOptions {
  QString path;  // empty: no export
  QString separator = ";";
  bool separatorGiven = false;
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

// Takes --export or --separator at args[i]; false for any other argument.
bool TakeExportOption(const QStringList& args, qsizetype& i, ExportOptions& options) {
  if (args[i] == "--export") {
    options.path = Value(args, i);
    if (options.path.isEmpty()) throw Usage{"--export needs a file name"};
    return true;
  }
  if (args[i] == "--separator") {
    options.separator = Value(args, i);
    options.separatorGiven = true;
    if (options.separator.size() > 1) {
      throw Usage{QStringLiteral("--separator takes at most one character, not '%1'")
                      .arg(options.separator)};
    }
    return true;
  }
  return false;
}

void CheckExportOptions(const ExportOptions& options) {
  if (options.separatorGiven && options.path.isEmpty()) throw Usage{"--separator needs --export"};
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

// A station with no port of its own: the bytes given on the command line are
// what the reply check finds waiting, at the time given.
struct ReplayStation {
  ReplayStation(const QByteArray& received, const QDateTime& now)
      : clock(now),
        platform(QString{}),
        station({clock, clock, feedback, formats, platform, links}) {
    auto link = std::make_unique<MemoryLink>();
    link->input = received;
    station.Comm1.Open(std::move(link), "received bytes");
  }

  FakeClock clock;
  RecordingFeedback feedback;
  SystemFormats formats;
  FolderPlatform platform;
  NoPorts links;
  Station station;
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

  ReplayStation replay(*received, QDateTime::currentDateTime());
  Station& station = replay.station;
  RecordingFeedback& feedback = replay.feedback;

  QJsonValue reply;  // null unless a valid frame was handed on
  const auto decode = station.mbus.DecodeReply;
  station.mbus.DecodeReply = [&](const QString& text) {
    reply = text;
    decode(text);
  };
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

// The device table as JSON: one object per body row, keyed by the headers.
QJsonArray DeviceRows(const DeviceTable& tables) {
  QJsonArray rows;
  const StringGrid& devices = tables.Grid_devices;
  for (int row = 1; row < devices.RowCount(); ++row) {
    QJsonObject object;
    for (int col = 0; col < devices.ColCount(); ++col) {
      object[DeviceTable::DeviceHeaders()[col]] = devices.Cell(col, row);
    }
    rows.append(object);
  }
  return rows;
}

// Runs a bus job of the window on the real clock: opens the port, lets
// `start` begin the job, serves the event loop until Timer_UART stops, and
// closes the port; then exports the device table when asked. Questions are
// answered Yes; every line goes to stderr.
int RunBusJob(const Options& options, const ExportOptions& exportOptions, QTextStream& out,
              QTextStream& err, const std::function<void(Station&)>& prepare,
              const std::function<void(Station&)>& start) {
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
  prepare(station);

  station.port.TogglePort(options.port, options.baud, options.parity, "8", "1");
  if (!station.port.Port_open) return 1;
  const qsizetype refusals = feedback.messages.size();
  start(station);

  QEventLoop loop;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (!station.Timer_UART->IsRunning() || !station.port.Port_open) loop.quit();
  });
  watch.start(20);
  loop.exec();

  const bool hungUp = !station.port.Port_open;
  if (!hungUp) station.port.TogglePort(options.port, options.baud, options.parity, "8", "1");
  if (feedback.messages.size() > refusals || hungUp) return 1;
  if (!exportOptions.path.isEmpty()) {
    WriteExport(exportOptions.path, station.tables.Grid_devices, exportOptions.separator);
  }
  Print(out, DeviceRows(station.tables));
  return 0;
}

int Scan(const QStringList& args, const Options& options, QTextStream& out, QTextStream& err) {
  std::optional<int> from, to;
  ExportOptions exportOptions;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakeExportOption(args, i, exportOptions)) {
      continue;
    } else if (args[i] == "--from") {
      from = ParseNumber(Value(args, i), 1, 250, "--from");
    } else if (args[i] == "--to") {
      to = ParseNumber(Value(args, i), 1, 250, "--to");
    } else {
      throw Usage{QStringLiteral("scan does not take '%1'").arg(args[i])};
    }
  }
  if (!from || !to) throw Usage{"scan needs --from A --to B"};
  if (*from > *to) throw Usage{"--from must not be greater than --to"};
  CheckExportOptions(exportOptions);

  return RunBusJob(
      options, exportOptions, out, err,
      [&](Station& station) {
        station.controls.UD_count_min = *from;
        station.controls.Edit_count_min = QString::number(*from);
        station.controls.UD_count = *to;
        station.controls.Edit_count = QString::number(*to);
      },
      [](Station& station) { station.search.Butt_searchClick(); });
}

int Read(const QStringList& args, const Options& options, QTextStream& out, QTextStream& err) {
  QList<int> addresses;
  QString orv;
  ExportOptions exportOptions;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakeExportOption(args, i, exportOptions)) {
      continue;
    } else if (args[i] == "--addresses") {
      for (const QString& a : Value(args, i).split(',')) {
        addresses.append(ParseNumber(a.trimmed(), 1, 250, "an address"));
      }
    } else if (args[i] == "--orv") {
      orv = Value(args, i);
      if (orv.isEmpty()) throw Usage{"--orv needs a file name"};
    } else {
      throw Usage{QStringLiteral("read does not take '%1'").arg(args[i])};
    }
  }
  if (!addresses.isEmpty() && !orv.isEmpty())
    throw Usage{"read takes --addresses or --orv, not both"};
  if (addresses.isEmpty() && orv.isEmpty())
    throw Usage{"read needs --addresses A,B,... or --orv FILE"};
  if (addresses.size() > DeviceTable::kMaxRows) throw Usage{"at most 250 addresses"};
  CheckExportOptions(exportOptions);

  if (!orv.isEmpty()) {
    // Read before the port opens, so a file that cannot be read touches no port.
    const std::vector<DeviceRecord> records = ReadRecords(orv);
    return RunBusJob(
        options, exportOptions, out, err,
        [&](Station& station) {
          PutRecords(station.tables, records, CountersMedium::Fill);
          station.tables.BitBtn1Click();
        },
        [](Station& station) { station.search.BitBtn16Click(); });
  }
  return RunBusJob(
      options, exportOptions, out, err,
      [&](Station& station) {
        DeviceTable& tables = station.tables;
        tables.Grid_devices.SetRowCount(int(addresses.size()) + 1);
        tables.Grid_tarriff.SetRowCount(int(addresses.size()) + 1);
        for (int row = 1; row <= addresses.size(); ++row) {
          const QString address = QString::number(addresses[row - 1]);
          tables.Grid_devices.SetCell(kColAddress, row, address);
          tables.Grid_tarriff.SetCell(kColAddress, row, address);
        }
        tables.BitBtn1Click();
      },
      [](Station& station) { station.search.BitBtn16Click(); });
}

// The state a reply is decoded under, from the options of "decode".
struct DecodeOptions {
  bool velmora = false;
  int digits = 3;
  bool store = true;
  int row = 1;
  bool search = false;
  QDateTime now = QDateTime::currentDateTime();
};

QJsonObject RowObject(const StringGrid& grid, int row, const QStringList& headers) {
  QJsonObject object;
  for (int col = 0; col < grid.ColCount(); ++col) object[headers.value(col)] = grid.Cell(col, row);
  return object;
}

int Decode(const QStringList& args, QTextStream& out) {
  DecodeOptions options;
  QStringList hex;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == "--velmora") {
      options.velmora = true;
    } else if (args[i] == "--digits") {
      options.digits = ParseNumber(Value(args, i), 0, 6, "--digits");
    } else if (args[i] == "--no-store") {
      options.store = false;
    } else if (args[i] == "--row") {
      options.row = ParseNumber(Value(args, i), 1, DeviceTable::kMaxRows, "--row");
    } else if (args[i] == "--search") {
      options.search = true;
    } else if (args[i] == "--now") {
      const QString text = Value(args, i);
      options.now = QDateTime::fromString(text, Qt::ISODate);
      if (!options.now.isValid()) {
        throw Usage{
            QStringLiteral("--now takes a date and time such as 2026-12-06T14:05:09, not '%1'")
                .arg(text)};
      }
    } else {
      hex.append(args[i]);
    }
  }
  QString error;
  const std::optional<QByteArray> received = ParseHexArgs(hex, &error);
  if (!received) throw Usage{error};

  ReplayStation replay(*received, options.now);
  Station& station = replay.station;
  RecordingFeedback& feedback = replay.feedback;
  station.controls.Check_type = options.velmora;
  station.controls.UD_digits = options.digits;
  station.job.Send_phase = true;
  station.job.Store_values = options.store;
  station.job.Search_mode = options.search;
  station.job.Read_row = options.row;

  bool valid = false;
  const auto decode = station.mbus.DecodeReply;
  station.mbus.DecodeReply = [&](const QString& text) {
    valid = true;
    decode(text);
  };
  station.mbus.Expect_long = true;
  station.mbus.CheckReadReply();

  const QJsonArray memo = QJsonArray::fromStringList(feedback.Lines(Memo::Current));
  if (!valid) {
    Print(out,
          QJsonObject{{"valid", false}, {"status", feedback.Status(kPanelBus)}, {"memo", memo}});
    return 3;
  }
  const DeviceTable& tables = station.tables;
  Print(
      out,
      QJsonObject{
          {"measurement", RowObject(tables.Grid_measurement, 1, DeviceTable::MeasurementHeaders())},
          {"device_row", RowObject(tables.Grid_devices, options.row, DeviceTable::DeviceHeaders())},
          {"counters_row",
           RowObject(tables.Grid_tarriff, options.row, DeviceTable::CountersHeaders())},
          {"memo", memo},
          {"meter_memo", QJsonArray::fromStringList(feedback.Lines(Memo::Meter))},
          {"Input_count", station.job.Input_count},
          {"rows", tables.Grid_devices.RowCount() - 1}});
  return 0;
}

const char* const kRecordKeys[] = {"ID", "Address", "Measuring", "MFR", "Description"};

int OrvDump(const QString& path, QTextStream& out) {
  QJsonArray array;
  for (const DeviceRecord& record : ReadRecords(path)) {
    const QString* texts[] = {&record.ID, &record.Address, &record.Measuring, &record.MFR,
                              &record.Description};
    QJsonObject object;
    for (size_t k = 0; k < std::size(kRecordKeys); ++k) object[kRecordKeys[k]] = *texts[k];
    array.append(object);
  }
  Print(out, array);
  return 0;
}

int OrvWrite(const QString& path, QTextStream& in, QTextStream& err) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(in.readAll().toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    throw Usage{QStringLiteral("the input is not JSON: %1 at offset %2")
                    .arg(parseError.errorString())
                    .arg(parseError.offset)};
  }
  if (!doc.isArray()) throw Usage{"the input must be a JSON array of objects"};
  QByteArray bytes;
  const QJsonArray array = doc.array();
  for (qsizetype n = 0; n < array.size(); ++n) {
    if (!array[n].isObject()) {
      throw Usage{QStringLiteral("element %1 of the input is not an object").arg(n)};
    }
    const QJsonObject object = array[n].toObject();
    DeviceRecord record;
    QString* texts[] = {&record.ID, &record.Address, &record.Measuring, &record.MFR,
                        &record.Description};
    for (size_t k = 0; k < std::size(kRecordKeys); ++k) {
      const QJsonValue value = object.value(kRecordKeys[k]);
      if (value.isUndefined()) continue;
      if (!value.isString()) {
        throw Usage{
            QStringLiteral("\"%1\" of element %2 is not a string").arg(kRecordKeys[k]).arg(n)};
      }
      *texts[k] = value.toString();
    }
    bytes += EncodeRecord(record);
  }
  if (!WriteWholeFile(path, bytes)) {
    err << "tarvio-cli: Can not create file, may be you dont have write permissions" << Qt::endl;
    return 1;
  }
  err << "Data saved to file successfully" << Qt::endl;
  return 0;
}

int Orv(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err) {
  if (args.size() != 2 || (args[0] != "dump" && args[0] != "write")) {
    throw Usage{"orv takes dump FILE or write FILE"};
  }
  if (args[1].isEmpty()) throw Usage{"orv needs a file name"};
  return args[0] == "dump" ? OrvDump(args[1], out) : OrvWrite(args[1], in, err);
}

int Dispatch(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err) {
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
  if (command == "read") return Read(rest, options, out, err);
  if (command == "decode") return Decode(rest, out);
  if (command == "orv") return Orv(rest, in, out, err);
  throw Usage{QStringLiteral("unknown command '%1' (try --help)").arg(command)};
}

}  // namespace

int Run(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err) {
  int code = 1;
  try {
    code = Dispatch(args, in, out, err);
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
