/*
 * Implements the "program" command. The first argument picks one step from a fixed table, and the
 * remaining arguments are taken as port, row, tariff or value options, with each value checked
 * against the choices of its combo box. An option the chosen step does not list is refused, and
 * every option it lists must be present. RunBusJob then fills the station's tables with the rows,
 * hands the values to the programming job in the order a user would pick them, and calls the
 * step's starter. A starter that starts no bus job closes the port and ends the command with an
 * Error.
 */
#include "cli/CliCounterValues.h"
#include "cli/CliRows.h"
#include "cli/Commands.h"
#include "core/Errors.h"
#include "core/RecordingFeedback.h"

#include <QMap>

namespace tarvio::cli {
namespace {

using Starter = void (ProgrammingJob::*)();

// A step of the programming job: its starter and the options it takes.
struct Step {
  // The word the user gives as STEP; Program compares it with args[0].
  const char* name;
  // Member of ProgrammingJob that is called on the station's job once the port is open.
  Starter starter;
  // Options this step both accepts and requires. "--tariff" counts as given through
  // TariffOptions::given; every other entry must end up as a key of the values map.
  QStringList options;
};

// Program scans this table without stopping at a match, so with two equal names the later entry
// would win.
const Step kSteps[] = {
    {"medium", &ProgrammingJob::Butt_set_mediumClick, {"--medium"}},
    {"unit", &ProgrammingJob::Butt_typeClick, {"--medium", "--unit", "--volume"}},
    {"baud", &ProgrammingJob::Butt_baudClick, {"--counter-baud"}},
    {"parity", &ProgrammingJob::Butt_parityClick, {"--counter-parity"}},
    {"pulse", &ProgrammingJob::Butt_pulseClick, {"--pulse"}},
    {"date", &ProgrammingJob::Butt_set_dateClick, {}},
    {"tariffs", &ProgrammingJob::BitBtn27Click, {"--tariff"}},
    {"lock", &ProgrammingJob::Butt_lockClick, {}},
    {"unlock", &ProgrammingJob::Butt_unlockClick, {}},
};

// The combo box each value option stands for.
const QMap<QString, const QStringList*>& ValueOptions() {
  // Built on the first call. It keeps the addresses of the lists the ProgrammingChoices functions
  // return, so those lists must outlive the map. Its keys are exactly the value options:
  // "--tariff" and "--yes" are handled before the lookup in Program.
  static const QMap<QString, const QStringList*> kOptions = {
      {"--medium", &ProgrammingChoices::Media()},
      {"--unit", &ProgrammingChoices::Units()},
      {"--volume", &ProgrammingChoices::Volumes()},
      {"--counter-baud", &ProgrammingChoices::BaudRates()},
      {"--counter-parity", &ProgrammingChoices::Parities()},
      {"--pulse", &ProgrammingChoices::PulseWidths()},
  };
  return kOptions;
}

int Program(const QStringList& args, const Options& global, Io& io) {
  if (args.isEmpty()) throw Usage{"program needs a STEP (see program --help)"};
  const Step* step = nullptr;
  for (const Step& s : kSteps) {
    // No break: the last entry with this name is kept.
    if (args[0] == s.name) step = &s;
  }
  if (!step) throw Usage{QStringLiteral("unknown step '%1' (see program --help)").arg(args[0])};

  // A copy of the global options, so port options given after the command override those given
  // before it.
  Options options = global;
  RowOptions rowOptions;
  QMap<QString, QString> values;
  TariffOptions tariffs;
  bool yes = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString option = args[i];
    // Port and row options are accepted for every step and are taken before the step's own list is
    // checked.
    if (TakePortOption(args, i, options) || TakeRowOption(args, i, rowOptions)) continue;
    const bool forStep = step->options.contains(option) ||
                         (option == "--yes" && QLatin1String(step->name) == "lock");
    if (!forStep) {
      throw Usage{QStringLiteral("program %1 does not take '%2'").arg(step->name, option)};
    }
    // The tariff option is consumed here, only after it has passed the step check.
    if (TakeTariffOption(args, i, tariffs)) continue;
    if (option == "--yes") {
      yes = true;
      continue;
    }
    // Choice checks the text against the option's combo-box list. For example, "program pulse
    // --pulse 20ms" stores values["--pulse"] = "20ms".
    values[option] = Choice(Value(args, i), *ValueOptions().value(option), option);
  }
  for (const QString& option : step->options) {
    // For example, "program unit --medium Gas --unit l" fails here with "program unit needs
    // --volume".
    if (option == "--tariff" ? tariffs.given == 0 : !values.contains(option)) {
      throw Usage{QStringLiteral("program %1 needs %2").arg(step->name, option)};
    }
  }
  // Throws Usage unless exactly one of --addresses and --orv was given, and reads a device-table
  // file now, before any port is opened.
  const TableRows rows(rowOptions, "program");

  return RunBusJob(
      options, ExportOptions{}, io,
      [&](Station& station) {
        rows.Put(station);
        // The devices are the maker's counters.
        station.controls.Check_type = true;
        ProgrammingJob& job = station.program;
        // As the user picks the values: medium first, as it proposes a unit.
        if (values.contains("--medium")) job.Combo_mediumChange(values["--medium"]);
        if (values.contains("--unit")) job.Combo_unitChange(values["--unit"]);
        if (values.contains("--volume")) job.Combo_volumeChange(values["--volume"]);
        if (values.contains("--counter-baud")) job.Combo_mbus_baudChange(values["--counter-baud"]);
        if (values.contains("--counter-parity")) {
          job.Combo_mbus_parityChange(values["--counter-parity"]);
        }
        if (values.contains("--pulse")) job.Combo_mbus_pulseChange(values["--pulse"]);
        // Set for every step, so steps other than tariffs get whatever TariffOptions holds by
        // default.
        job.controls.Edit_start_time = tariffs.startTimes;
        job.controls.Edit_duration = tariffs.durations;
        // Without --yes both questions of the lock are answered No.
        if (!yes) {
          // The answers are only preset when the station's feedback is a RecordingFeedback; the
          // two entries answer the lock's two questions.
          if (auto* recording = dynamic_cast<RecordingFeedback*>(&station.seams.feedback)) {
            recording->answers = {false, false};
          }
        }
      },
      [&](Station& station) {
        (station.program.*(step->starter))();
        if (!station.program.BusJobRunning()) {
          // Nothing to wait for and nothing to print: the port closes as
          // after a job, and the refusal ends the command.
          station.port.TogglePort(options.port, options.baud, options.parity, "8", "1");
          // The throw leaves RunBusJob before its wait loop, so no device table is printed or
          // exported. The session's destructor then finds the port already closed.
          throw Error(QStringLiteral("program %1 was not started").arg(step->name));
        }
      },
      DeviceTableRows);
}

}  // namespace

// Ties the command name, its one-entry summary, its full help and its handler together.
const Command kProgramCommand = {
    "program",
    "  program STEP [VALUES] --addresses A,B,...|--orv FILE\n"
    "      program the maker's counters at these rows and print the device table as JSON\n",
    "usage: tarvio-cli [PORT OPTIONS] program STEP [VALUES] --addresses A,B,...|--orv FILE\n"
    "\n"
    "Runs the window's batch programming of the maker's counters (\"Velmora counters\" on)\n"
    "over a device table made of the given primary addresses (1 to 250), or loaded from a\n"
    "device-table file, every row checked: one telegram per row, its answer checked one\n"
    "response delay later, a valid answer refreshing the row. Prints the device table as JSON\n"
    "(the keys of scan), appends a record per telegram to \"log.txt\" in the settings folder\n"
    "(TARVIO_HOME when set), and writes the lines of the log memo to stderr.\n"
    "\n"
    "STEP and its VALUES, as the window's combo boxes and edits hold them:\n"
    "  medium --medium MEDIUM          ID, manufacturer and medium; the ID is each row's\n"
    "                                  own, so this step wants --orv (rows without an\n"
    "                                  eight-digit ID are reported and skipped)\n"
    "  unit --medium MEDIUM --unit UNIT --volume VOLUME\n"
    "                                  unit and pulse value\n"
    "  baud --counter-baud BAUD        the counters' bit rate; each acknowledges at the old\n"
    "                                  rate and then talks at the new one only\n"
    "  parity --counter-parity TEXT    the counters' line parity\n"
    "  pulse --pulse TEXT              the input pulse width\n"
    "  date                            the counters' clock, from this computer's\n"
    "  tariffs --tariff K START DURATION [--tariff ...]\n"
    "                                  the tariff plan: K 1 to 4, START and DURATION 0 to 99\n"
    "  lock --yes                      lock the counters: they refuse every programming\n"
    "                                  telegram until unlocked. Without --yes both questions\n"
    "                                  are answered No and nothing is sent\n"
    "  unlock                          unlock them again\n"
    "\n"
    "  MEDIUM  \"Electricity\", \"Hot water\", \"Cold water\", \"Heat cost allocator\",\n"
    "          \"Heat meter\", \"Cold meter\", \"Gas\" or \"Other\"\n"
    "  UNIT    l, Wh, kJ or N/A       VOLUME  0.001, 0.01, 0.1, 1, 10, 100, 1000 or 10000\n"
    "  BAUD    300, 2400, 4800 or 9600\n"
    "  parity  \"Not changed\", Odd, Even or None\n"
    "  pulse   \"Not changed\", 5ms, 10ms, 20ms, 50ms or 100ms\n"
    "\n"
    "exit codes: 0 the job ran to the end of its rows (a device that did not answer is only\n"
    "reported), 1 the job was not started (a starter refused, the lock was not confirmed, the\n"
    "port did not open) or the port went away, 2 bad arguments.\n"
    "The port options may also follow the command.\n"
    "\n"
    "example: tarvio-cli program pulse --pulse 20ms --addresses 7,8\n",
    Program};

}  // namespace tarvio::cli
