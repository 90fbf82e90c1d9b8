/*
 * Implements the korvex command, which works the concentrator tab over a real port. Korvex parses
 * the options and the action word, refuses options that belong to another action, and maps the
 * action to a prepare callback and a press callback for RunKorvex. RunKorvex builds a Station on
 * the system clock and the routed ports, then runs prepare before opening the port and press
 * after. While a job runs it spins a Qt event loop; when the job ends it waits for answers, then
 * closes the port and prints the collected console lines. Fixed-command buttons are looked up in
 * kButtons, batch jobs in kJobs.
 */
#include "cli/Commands.h"
#include "concentrator/Concentrator.h"
#include "core/SystemClock.h"
#include "serial/SystemLink.h"
#include "sim/Network.h"
#include "sim/PortRouter.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <optional>

namespace tarvio::cli {
namespace {

// The command line's feedback for the concentrator: the log window's lines,
// messages and questions go to stderr as they happen.
class KorvexFeedback : public RecordingFeedback {
 public:
  // Every line is recorded. Only lines of the concentrator log memo are echoed, and only when an
  // echo callback is set.
  void AddLine(Memo memo, const QString& line) override {
    Lines(memo).append(line);
    if (memo == Memo::LogKvx && echo) echo(line);
  }
};

// Runs one button of the concentrator's tab on the real clock with its tab
// shown: `prepare` fills the tab before the port opens (false: nothing to
// do), `press` presses the button once the port is open and says whether it
// wrote a command or started its job; a question is answered `yes`. The
// console lines received until the job has ended and `waitMs` more have
// passed are printed as a JSON array. Returns 1 when the port did not open,
// nothing was written or started, or the port went away.
int RunKorvex(const Options& options, int waitMs, bool yes, Io& io,
              const std::function<bool(Concentrator&)>& prepare,
              const std::function<bool(Concentrator&)>& press) {
  // Without a network option the default network is routed; otherwise the named network file is
  // loaded.
  sim::Network network =
      options.network.isEmpty() ? sim::DefaultNetwork() : sim::LoadNetwork(options.network);
  SystemClock clock;
  KorvexFeedback feedback;
  feedback.echo = [&io](const QString& line) { io.err << line << Qt::endl; };
  // One queued answer serves the question a job may ask. Callers pass true for every action except
  // job, where the value follows --yes.
  feedback.answers.assign(1, yes);
  SystemFormats formats;
  SystemPlatform platform;
  SystemLinkFactory devices;
  sim::PortRouter router(devices, std::move(network), clock, clock);
  Station station({clock, clock, feedback, formats, platform, router});
  // The response delay comes from the global options and also serves as the default --wait.
  station.SetResponseDelay(options.delay);
  Concentrator kvx(station);
  // The tab is marked shown so that the console reads answers; onLine appends each answer line to
  // the array that is printed at the end.
  kvx.console.Page_shown = true;
  QJsonArray lines;
  kvx.console.onLine = [&lines](const QString& line) { lines.append(line); };
  // prepare runs before the port is opened, so a failed import returns 1 without touching the
  // port.
  if (!prepare(kvx)) return 1;

  // TogglePort opens the port here; Port_open then tells whether that worked.
  station.port.TogglePort(options.port, options.baud, options.parity, "8", "1");
  if (!station.port.Port_open) return 1;
  const bool pressed = press(kvx);
  // When press wrote nothing, no event loop runs: the port is closed at once and 1 is returned.
  if (pressed) {
    // The job's ticks, then the answers to its last command.
    QEventLoop loop;
    // watch polls every 20 ms. Once no bus job runs, it stops and starts the single-shot answers
    // timer, whose timeout quits the loop. With --wait 500 after one written command, the loop
    // ends about 520 ms later.
    QTimer watch;
    QTimer answers;
    answers.setSingleShot(true);
    QObject::connect(&answers, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
      // A port that went away quits the loop; the rest of the handler may still start the answers
      // timer, but exec has already been told to return.
      if (!station.port.Port_open) loop.quit();
      if (kvx.jobs.BusJobRunning()) return;
      watch.stop();
      answers.start(waitMs);
    });
    watch.start(20);
    loop.exec();
  }
  // The port is toggled only while it is still open, so it is closed and a port that went away is
  // never reopened.
  const bool hungUp = !station.port.Port_open;
  if (!hungUp) station.port.TogglePort(options.port, options.baud, options.parity, "8", "1");
  Print(io.out, lines);
  // The result is 0 only when press succeeded and the port stayed open to the end; the lines are
  // printed in either case.
  return pressed && !hungUp ? 0 : 1;
}

// The buttons that send one fixed command.
const std::pair<const char*, bool (KvxFunctions::*)()> kButtons[] = {
    {"get-main", &KvxFunctions::BitBtn28Click},      {"get-service", &KvxFunctions::BitBtn29Click},
    {"get-addresses", &KvxFunctions::BitBtn30Click}, {"readout", &KvxFunctions::BitBtn43Click},
    {"lock", &KvxFunctions::BitBtn46Click},          {"set-time", &KvxFunctions::BitBtn45Click},
    {"set-date", &KvxFunctions::BitBtn44Click},      {"sort-table", &KvxFunctions::BitBtn56Click},
};

// Batch jobs by name. "all" is not listed; Korvex handles it with the button that runs every job.
const std::pair<const char*, EntryJobs::Job> kJobs[] = {
    {"active", EntryJobs::Job::Active},
    {"units", EntryJobs::Job::Unit},
    {"multipliers", EntryJobs::Job::Multiplier},
    {"dividers", EntryJobs::Job::Divider},
    {"initial", EntryJobs::Job::Initial},
    {"numbers", EntryJobs::Job::Number},
    {"texts", EntryJobs::Job::Text},
    {"delete", EntryJobs::Job::Delete},
};

// Options may appear anywhere in the arguments. Every other word is collected in order: the first
// is the action, the rest are its operands.
int Korvex(const QStringList& args, const Options& global, Io& io) {
  Options options = global;
  std::optional<int> wait;
  QStringList words;
  QString by, parameter, csv, separator = ";";
  bool yes = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakePortOption(args, i, options)) continue;
    const QString& arg = args[i];
    if (arg == "--wait") {
      // The wait is limited to 0..600000 ms; without it, waitMs falls back to the response delay.
      wait = ParseNumber(Value(args, i), 0, 600000, "--wait");
    } else if (arg == "--by") {
      by = Value(args, i);
      if (by != "address" && by != "user") {
        throw Usage{QStringLiteral("--by must be address or user, not '%1'").arg(by)};
      }
    } else if (arg == "--parameter") {
      parameter = Value(args, i);
      if (parameter != "0" && parameter != "1" && parameter != "2") {
        throw Usage{QStringLiteral("--parameter must be 0, 1 or 2, not '%1'").arg(parameter)};
      }
    } else if (arg == "--csv") {
      csv = Value(args, i);
      if (csv.isEmpty()) throw Usage{"--csv needs a file name"};
    } else if (arg == "--separator") {
      // An empty separator passes this check, since only lengths above one are refused.
      separator = Value(args, i);
      if (separator.size() > 1) {
        throw Usage{
            QStringLiteral("--separator takes at most one character, not '%1'").arg(separator)};
      }
    } else if (arg == "--yes") {
      yes = true;
    } else if (arg.startsWith("--")) {
      throw Usage{QStringLiteral("korvex does not take '%1'").arg(arg)};
    } else {
      words << arg;
    }
  }
  // With no action word there is nothing to run.
  if (words.isEmpty()) throw Usage{"korvex needs an action (try korvex --help)"};
  const QString action = words.takeFirst();
  const int waitMs = wait.value_or(options.delay);
  // Each action demands an exact operand count and reports its own usage line on a mismatch.
  auto expectWords = [&](qsizetype count, const char* usage) {
    if (words.size() != count) throw Usage{QStringLiteral("usage: korvex %1").arg(usage)};
  };
  auto nothingToPrepare = [](Concentrator&) { return true; };
  // Job options are detected by their values, so a separator is noticed only when it differs from
  // the default ";".
  const bool jobOptions = !csv.isEmpty() || yes || separator != ";";
  if (action != "job" && jobOptions) {
    throw Usage{"--csv, --separator and --yes belong to korvex job"};
  }
  if (action != "sort" && !by.isEmpty()) throw Usage{"--by belongs to korvex sort"};
  if (action != "entry" && !parameter.isEmpty()) throw Usage{"--parameter belongs to korvex entry"};

  // Each fixed button takes no operands and answers yes. The init-capture copies the member
  // pointer, because a C++17 structured binding cannot be captured directly.
  for (const auto& [name, button] : kButtons) {
    if (action != name) continue;
    expectWords(0, name);
    return RunKorvex(options, waitMs, true, io, nothingToPrepare,
                     [button = button](Concentrator& kvx) { return (kvx.functions.*button)(); });
  }
  // The text is placed in the command edit as given; BitBtn59Click's result tells whether it was
  // written.
  if (action == "send") {
    expectWords(1, "send TEXT [--wait MS]");
    if (words[0].isEmpty()) throw Usage{"send needs a command text"};
    return RunKorvex(options, waitMs, true, io, nothingToPrepare, [&](Concentrator& kvx) {
      kvx.controls.Edit_kvx_command = words[0];
      return kvx.functions.BitBtn59Click();
    });
  }
  // --by is required here and sets exactly one of the two sort check boxes.
  if (action == "sort") {
    expectWords(0, "sort --by address|user");
    if (by.isEmpty()) throw Usage{"sort needs --by address|user"};
    return RunKorvex(options, waitMs, true, io, nothingToPrepare, [&](Concentrator& kvx) {
      kvx.controls.Check_sort_address = by == "address";
      kvx.controls.Check_sort_user = by == "user";
      return kvx.functions.BitBtn49Click();
    });
  }
  // SECONDS is passed as text to the refresh edit; only emptiness is checked here.
  if (action == "refresh") {
    expectWords(1, "refresh SECONDS");
    if (words[0].isEmpty()) throw Usage{"refresh needs SECONDS"};
    return RunKorvex(options, waitMs, true, io, nothingToPrepare, [&](Concentrator& kvx) {
      kvx.controls.Edit_kvx_refresh = words[0];
      return kvx.functions.BitBtn58Click();
    });
  }
  // The entry's address goes into row 1 of the entry grid's address column, and that cell is
  // selected before the button is pressed. The parameter check boxes are set so that only the one
  // named by --parameter is on.
  if (action == "entry") {
    expectWords(1, "entry ADDRESS --parameter 0|1|2");
    if (words[0].isEmpty()) throw Usage{"entry needs an ADDRESS"};
    if (parameter.isEmpty()) throw Usage{"entry needs --parameter 0|1|2"};
    return RunKorvex(options, waitMs, true, io, nothingToPrepare, [&](Concentrator& kvx) {
      kvx.entries.Grid_devices2.SetCell(kEntAddress, 1, words[0]);
      kvx.entries.Grid_devices2SelectCell(kEntAddress, 1);
      kvx.controls.Check_param0 = parameter == "0";
      kvx.controls.Check_param1 = parameter == "1";
      kvx.controls.Check_param2 = parameter == "2";
      return kvx.functions.BitBtn31Click();
    });
  }
  // A job kind needs exactly one operand and --csv; --separator and --yes are optional.
  if (action == "job") {
    const char* usage =
        "job active|units|multipliers|dividers|initial|numbers|texts|delete|all "
        "--csv FILE [--separator S] [--yes]";
    expectWords(1, usage);
    const QString kind = words[0];
    std::optional<EntryJobs::Job> job;
    for (const auto& [name, value] : kJobs) {
      // This is a linear search over kJobs. No match leaves job empty, which is accepted only for
      // "all".
      if (kind == name) job = value;
    }
    if (!job && kind != "all") throw Usage{QStringLiteral("usage: korvex %1").arg(usage)};
    if (csv.isEmpty()) throw Usage{"job needs --csv FILE"};
    return RunKorvex(
        options, waitMs, yes, io,
        [&](Concentrator& kvx) {
          // A failed import makes prepare return false, so RunKorvex returns 1 before the port
          // opens. BitBtn32Click then checks every imported row.
          if (!kvx.entries.ImportFile(csv, separator)) return false;
          kvx.entries.BitBtn32Click();
          return true;
        },
        [&](Concentrator& kvx) {
          // A named job is started directly; without one, the "all" button is pressed.
          if (job) {
            kvx.jobs.Start(*job);
          } else {
            kvx.jobs.BitBtn41Click();
          }
          // Success means a bus job is running right after the start, so a start the job code
          // refuses reads as exit code 1.
          return kvx.jobs.BusJobRunning();
        });
  }
  // An action that matched nothing above is a usage error.
  throw Usage{QStringLiteral("korvex does not know '%1' (try korvex --help)").arg(action)};
}

}  // namespace

const Command kKorvexCommand = {
    "korvex",
    "  korvex send TEXT | get-main | get-service | get-addresses | readout | lock | set-time |\n"
    "         set-date | sort --by address|user | sort-table | refresh SECONDS |\n"
    "         entry ADDRESS --parameter 0|1|2 [--wait MS]\n"
    "      a button of the KORVEX tab; prints the concentrator's answer lines as JSON\n"
    "  korvex job active|units|multipliers|dividers|initial|numbers|texts|delete|all\n"
    "         --csv FILE [--separator S] [--yes] [--wait MS]\n"
    "      import the entry table from FILE and run that batch job (all: every job and\n"
    "      the readout)\n",
    "usage: tarvio-cli [PORT OPTIONS] korvex ACTION [ARGUMENTS] [--wait MS]\n"
    "\n"
    "Works the KORVEX concentrator on the bus as its tab in the window does, with the tab\n"
    "shown, so that the console reads its answers. The log window's lines go to stderr;\n"
    "the console lines received (each answer line as the log window shows it, control\n"
    "characters as <STX>, <ETX>, ...) are printed as a JSON array of strings.\n"
    "\n"
    "  send TEXT                 \"Send command\": writes TEXT as it is, nothing added\n"
    "  get-main                  \"Get main info\" (GET MAIN)\n"
    "  get-service               \"Get service info\" (GET SERV)\n"
    "  get-addresses             \"Get addresses\" (GET ADDR)\n"
    "  readout                   \"Set READOUT\" (SET READ)\n"
    "  lock                      \"Lock\" (SET LOCK)\n"
    "  set-time                  \"Set TIME\": this computer's time (SET TIME=HH:MM)\n"
    "  set-date                  \"Set DATE\": this computer's date (SET DATE=DD/MM/YY)\n"
    "  sort --by address|user    \"Sort\" (SET SRTP=0 or 1)\n"
    "  sort-table                \"Create sort table\" (SET SORT)\n"
    "  refresh SECONDS           \"Refresh time\" (SET REFR=SECONDS; one character gets a\n"
    "                            leading 0; otherwise sent as given)\n"
    "  entry ADDRESS --parameter 0|1|2\n"
    "                            \"Get entry info\" for the entry ADDRESS (GET ENTR=ADDRESS,P)\n"
    "  job KIND --csv FILE       imports the entry table from FILE as the tab's \"Import\"\n"
    "                            does (a file its export wrote: the header line, then one\n"
    "                            line per entry), checks every row and runs the batch job:\n"
    "                            active, units, multipliers, dividers, initial, numbers,\n"
    "                            texts or delete, one command per row and response delay;\n"
    "                            all runs \"Set consequently ALL PARAMETERS\": every setting\n"
    "                            job in turn, then the readout\n"
    "\n"
    "  --wait MS          after the command, or after the job's end, collect answers for MS\n"
    "                     milliseconds, 0 to 600000 (default the response delay, --delay)\n"
    "  --separator S      the file's separator, at most one character (default ;)\n"
    "  --yes              answers Yes to the question of delete; without it the answer is\n"
    "                     No and nothing is deleted\n"
    "\n"
    "exit codes: 0 the command was written or the job ran to its end; 1 the port did not\n"
    "open, nothing was written (the button's own checks refused it, the file has no entry,\n"
    "the bus is busy, No to the question) or the port went away; 2 bad arguments.\n"
    "The port options may also follow the command.\n",
    Korvex};

}  // namespace tarvio::cli
