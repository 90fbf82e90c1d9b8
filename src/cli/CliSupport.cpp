/*
 * Shared argument parsing and output for the CLI commands. The Take helpers each consume an option
 * at args[i], move i onto its value and throw Usage on bad input, returning false for arguments
 * they do not own. Device-table rows are printed as JSON, and ReplayStation feeds given bytes to
 * offline checks. RunBusJob, used by the bus commands, prepares a BusSession, opens its port,
 * starts a job, waits in an event loop for the job to end or a signal to arrive, then optionally
 * exports the table and prints the report.
 */
#include "cli/CliSupport.h"

#include "cli/CliSession.h"
#include "core/SignalBridge.h"
#include "serial/MemoryLink.h"
#include "table/Export.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>

namespace tarvio::cli {

int ParseNumber(const QString& text, int low, int high, const QString& what) {
  // At most nine digits, so toInt cannot overflow an int; signs and spaces fail the pattern. For
  // example, "0042" passes as 42, while "10000" fails when the upper bound is 9900.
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

QString Value(const QStringList& args, qsizetype& i) {
  // Moves i onto the value. An option given as the last argument is a Usage error.
  if (i + 1 >= args.size()) throw Usage{QStringLiteral("%1 needs a value").arg(args[i])};
  return args[++i];
}

// Returns true when the option was consumed; i is then left on its value, if it had one.
bool TakePortOption(const QStringList& args, qsizetype& i, Options& options) {
  const QString& option = args[i];
  if (option == "--port") {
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
    // The response delay in milliseconds, 100 to 9900.
    options.delay = ParseNumber(Value(args, i), 100, 9900, "--delay");
  } else if (option == "--network") {
    options.network = Value(args, i);
  } else if (option == "--velmora") {
    options.velmora = true;
  } else if (option == "--echo") {
    options.echo = true;
  } else {
    return false;
  }
  return true;
}

bool TakeFastOption(const QStringList& args, qsizetype& i, FastOptions& options) {
  if (args[i] == "--fast") {
    options.fast = true;
  } else if (args[i] == "--margin") {
    options.margin = ParseNumber(Value(args, i), 0, 5000, "--margin");
  } else if (args[i] == "--retries") {
    options.retries = ParseNumber(Value(args, i), 0, 5, "--retries");
  } else {
    return false;
  }
  return true;
}

void ApplyFastOptions(const FastOptions& options, FastBus& fast) {
  // Fields left unset keep the FastBus defaults.
  if (options.margin) fast.controls.marginMs = *options.margin;
  if (options.retries) fast.controls.retries = *options.retries;
}

bool TakeExportOption(const QStringList& args, qsizetype& i, ExportOptions& options) {
  if (args[i] == "--export") {
    options.path = Value(args, i);
    if (options.path.isEmpty()) throw Usage{"--export needs a file name"};
    return true;
  }
  if (args[i] == "--separator") {
    options.separator = Value(args, i);
    options.separatorGiven = true;
    // An empty separator passes this check, since only sizes above one are refused.
    if (options.separator.size() > 1) {
      throw Usage{QStringLiteral("--separator takes at most one character, not '%1'")
                      .arg(options.separator)};
    }
    return true;
  }
  return false;
}

void CheckExportOptions(const ExportOptions& options) {
  // Checked after parsing, so the order of --separator and --export does not matter.
  if (options.separatorGiven && options.path.isEmpty()) throw Usage{"--separator needs --export"};
}

void Print(QTextStream& out, const QJsonValue& value) {
  const QJsonDocument doc =
      value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
  out << doc.toJson(QJsonDocument::Compact) << "\n";
}

QJsonArray DeviceRows(const DeviceTable& tables) {
  QJsonArray rows;
  const StringGrid& devices = tables.Grid_devices;
  for (int row = 1; row < devices.RowCount(); ++row) {
    // The empty row a search leaves for the next device is no device.
    if (devices.Row(row).join(QString()).isEmpty()) continue;
    rows.append(RowObject(devices, row, DeviceTable::DeviceHeaders()));
  }
  return rows;
}

QJsonObject OutcomeKeys(const RowOutcome& outcome) {
  // Every status other than Ok and NoResponse is printed as "error".
  const char* status = outcome.status == RowOutcome::Status::Ok           ? "ok"
                       : outcome.status == RowOutcome::Status::NoResponse ? "no response"
                                                                          : "error";
  return {{"status", status},
          {"verdict", outcome.verdict},
          {"reply_ID", outcome.replyId},
          {"reply_MFR", outcome.replyMfr},
          {"id_mismatch", outcome.idMismatch}};
}

QJsonObject RowObject(const StringGrid& grid, int row, const QStringList& headers) {
  QJsonObject object;
  // Columns beyond the headers get the key "" from QList::value, so the last such column wins.
  for (int col = 0; col < grid.ColCount(); ++col) object[headers.value(col)] = grid.Cell(col, row);
  return object;
}

ReplayStation::ReplayStation(const QByteArray& received, const QDateTime& now)
    : clock(now), platform(QString{}), station({clock, clock, feedback, formats, platform, links}) {
  auto link = std::make_unique<MemoryLink>();
  link->input = received;
  station.Comm1.Open(std::move(link), "received bytes");
}

JobRows DeviceTableRows(const Station& station) {
  // Reports every row of the device table and marks the job as fully answered.
  return {DeviceRows(station.tables), true};
}

int RunBusJob(const Options& options, const ExportOptions& exportOptions, Io& io,
              const std::function<void(Station&)>& prepare,
              const std::function<void(Station&)>& start,
              const std::function<JobRows(const Station&)>& report) {
  BusSession session(options, io);
  Station& station = session.station;
  RecordingFeedback& feedback = session.feedback;
  // prepare runs before the signal bridge and before the port opens, so it only sets up the
  // station.
  prepare(station);

  // From here on an interruption ends the job, not the program.
  int signal = 0;
  QEventLoop loop;
  // The first signal is kept for the exit code; later signals only quit the loop again.
  SignalBridge bridge([&](int received) {
    if (signal == 0) signal = received;
    loop.quit();
  });

  // A port that does not open ends the command with 1 before anything is started or printed.
  if (!session.Open()) return 1;
  // Messages recorded before the job starts are not counted. Any message added by the starter or
  // the job makes the exit code 1 when no signal arrived.
  const qsizetype refusals = feedback.messages.size();
  start(station);

  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (station.busJobs.Running() == nullptr || !station.port.Port_open) loop.quit();
  });
  watch.start(20);
  // A signal that arrives during Open or start skips the wait altogether.
  if (signal == 0) loop.exec();

  if (signal != 0) {
    // Stopped as the device going away stops a job: the rows found so far
    // stay as they are.
    if (BusJob* running = station.busJobs.Running()) running->AbortBusJob();
    io.err << (signal == SIGINT ? "Interrupted" : "Terminated") << Qt::endl;
  }
  // Read before Close, because Close would close the port as well and hide a hang-up.
  const bool hungUp = !station.port.Port_open;
  session.Close();
  // On this early return nothing is exported and nothing is printed.
  if (signal == 0 && (feedback.messages.size() > refusals || hungUp)) return 1;
  if (!exportOptions.path.isEmpty()) {
    WriteExport(exportOptions.path, station.tables.Grid_devices, exportOptions.separator);
  }
  const JobRows rows = report(station);
  Print(io.out, rows.rows);
  // Exit codes follow the shell convention: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
  if (signal != 0) return 128 + signal;
  return rows.allAnswered ? 0 : 1;
}

}  // namespace tarvio::cli
