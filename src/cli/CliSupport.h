#pragma once

#include "core/FakeClock.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/RecordingFeedback.h"
#include "jobs/Station.h"
#include "table/StringGrid.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

// What the commands of tarvio-cli share: argument parsing, JSON output, and
// stations to run the core on.
namespace tarvio::cli {

// Bad arguments: a one-line message and exit code 2.
struct Usage {
  QString text;
};

// The options before the command, which every bus command also takes after
// it.
struct Options {
  QString port = "SIM";
  QString baud = "2400";
  QString parity = "Even";
  int delay = 1200;
  QString network;
  bool velmora = false;  // "Velmora counters"
  bool echo = false;     // the converter echoes what is sent
};

// Where a command reads and writes.
struct Io {
  QTextStream& in;
  QTextStream& out;
  QTextStream& err;
};

// One command of tarvio-cli. `synopsis` is its lines in the overview of
// --help, `help` the text of "COMMAND --help".
struct Command {
  const char* name;
  const char* synopsis;
  const char* help;
  int (*run)(const QStringList& args, const Options& options, Io& io);
};

int ParseNumber(const QString& text, int low, int high, const QString& what);
// Takes the value of an option at args[i], moving i past it.
QString Value(const QStringList& args, qsizetype& i);
// Takes a port option (--port, --baud, --parity, --delay, --network,
// --velmora, --echo) at args[i] into `options`; false for any other argument.
bool TakePortOption(const QStringList& args, qsizetype& i, Options& options);

// --fast, --margin MS and --retries N of the commands on the fast bus engine.
struct FastOptions {
  bool fast = false;
  std::optional<int> margin;
  std::optional<int> retries;
};
// Takes one of them at args[i]; false for any other argument.
bool TakeFastOption(const QStringList& args, qsizetype& i, FastOptions& options);
// The margin and retries given into the engine's control values.
void ApplyFastOptions(const FastOptions& options, FastBus& fast);

// --export FILE --separator S of the bus jobs.
struct ExportOptions {
  QString path;  // empty: no export
  QString separator = ";";
  bool separatorGiven = false;
};
// Takes --export or --separator at args[i]; false for any other argument.
bool TakeExportOption(const QStringList& args, qsizetype& i, ExportOptions& options);
void CheckExportOptions(const ExportOptions& options);

// One line of compact JSON.
void Print(QTextStream& out, const QJsonValue& value);
// The device table as JSON: one object per body row that holds anything (a
// search that found nothing gives an empty array), keyed by the headers.
QJsonArray DeviceRows(const DeviceTable& tables);
// What a reading found at a row, as the keys "status" ("ok", "no response"
// or "error"), "verdict", "reply_ID", "reply_MFR" and "id_mismatch".
QJsonObject OutcomeKeys(const RowOutcome& outcome);
// One row of a grid as an object keyed by `headers`.
QJsonObject RowObject(const StringGrid& grid, int row, const QStringList& headers);

// A factory for a station that never opens a device by name.
class NoPorts : public LinkFactory {
 public:
  bool Probe(const QString&) override { return false; }
  std::unique_ptr<SerialLink> Create(const QString&) override { return nullptr; }
};

// A station with no port of its own: the bytes given on the command line are
// what the reply check finds waiting, at the time given.
struct ReplayStation {
  ReplayStation(const QByteArray& received, const QDateTime& now);

  FakeClock clock;
  RecordingFeedback feedback;
  SystemFormats formats;
  FolderPlatform platform;
  NoPorts links;
  Station station;
};

// What a bus command prints when its job has run: its rows, and whether every
// device in them answered.
struct JobRows {
  QJsonArray rows;
  bool allAnswered = true;
};

// The whole device table, as a search or a programming job leaves it; the job
// itself reports no device as failed.
JobRows DeviceTableRows(const Station& station);

// Runs a bus job of the window on the real clock: opens the port, lets
// `prepare` fill the station and `start` begin the job, serves the event loop
// until no bus job runs, and closes the port; then exports the device table
// when asked and prints the rows `report` makes of the station. Questions are
// answered Yes; every line goes to stderr. Returns 0 when every device in the
// rows answered, 1 when one did not, the port did not open, a starter
// refused, or the port went away. SIGINT or SIGTERM stops the job where it
// is: what was found so far is exported and printed, and the return is 130
// or 143 (128 and the signal's number, as a shell reports it).
int RunBusJob(const Options& options, const ExportOptions& exportOptions, Io& io,
              const std::function<void(Station&)>& prepare,
              const std::function<void(Station&)>& start,
              const std::function<JobRows(const Station&)>& report);

}  // namespace tarvio::cli
