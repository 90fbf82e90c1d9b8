/*
 * Runs the command-line tool. Run calls Dispatch and turns whatever it throws into an exit code:
 * Usage gives 2, Error and other standard exceptions give 1. Dispatch handles the global options
 * that come before the command, finds the command by name in kCommands and passes it the remaining
 * arguments together with the port options gathered so far.
 */
#include "cli/Cli.h"

#include "cli/Commands.h"
#include "core/Errors.h"
#include "core/Version.h"

#include <exception>

namespace tarvio::cli {
namespace {

// Every command, in the order --help lists them.
const Command* const kCommands[] = {
    &kTelegramCommand,      &kCheckCommand,      &kDecodeCommand,   &kScanCommand,
    &kScanSecondaryCommand, &kReadCommand,       &kProgramCommand,  &kOrvCommand,
    &kSelectCommand,        &kSetAddressCommand, &kDeselectCommand, &kAutoAddressCommand,
    &kKorvexCommand,
};

// The overview is this head, then each command's synopsis in table order, then kUsageTail.
const char* const kUsageHead =
    "usage: tarvio-cli [PORT OPTIONS] COMMAND [ARGUMENTS]\n"
    "       tarvio-cli COMMAND --help\n"
    "       tarvio-cli --help | --help-all | --version\n"
    "\n"
    "commands:\n";

const char* const kUsageTail =
    "\n"
    "port options (bus commands; before the command or after it):\n"
    "  --port NAME      a serial device, tcp://HOST:PORT for a serial-to-Ethernet gateway\n"
    "                   (whose own settings give the line; --baud names its rate for the\n"
    "                   timing), or SIM for the built-in simulated bus (default SIM)\n"
    "  --baud N         300, 2400, 4800 or 9600 (default 2400)\n"
    "  --parity P       None, Even, Odd, Mark or Space (default Even)\n"
    "  --delay MS       the response delay, 100 to 9900 ms (default 1200)\n"
    "  --network FILE   a network description for SIM instead of the built-in one\n"
    "  --velmora        the devices are the maker's counters (\"Velmora counters\")\n"
    "  --echo           the level converter echoes what is sent: the echo is taken off\n"
    "                   every reply (found by itself too, when the first bytes read are\n"
    "                   the telegram just sent)\n"
    "\n"
    "Results go to stdout (a hex line or JSON), messages and the log memo's lines to stderr.\n"
    "exit codes: 0 success, 1 the work failed (a port that does not open, a file that cannot\n"
    "be read or written, a failed job, a device that did not answer a read), 2 bad arguments\n"
    "or input, 130 or 143 a scan or read stopped by SIGINT or SIGTERM; see COMMAND --help.\n";

// Both --help and --help-all print this text; --help-all adds every command's full help after it.
QString Overview() {
  QString text = kUsageHead;
  for (const Command* command : kCommands) text += command->synopsis;
  return text + kUsageTail;
}

int Dispatch(const QStringList& args, Io& io) {
  Options options;
  qsizetype i = 0;
  // Only arguments that start with "--" are taken as options here. The first argument without that
  // prefix ends the loop and is used as the command name.
  for (; i < args.size() && args[i].startsWith("--"); ++i) {
    if (args[i] == "--help") {
      io.out << Overview();
      return 0;
    }
    if (args[i] == "--help-all") {
      // The overview and every command's help, for the manual page.
      io.out << Overview();
      for (const Command* command : kCommands) io.out << "\n" << command->help;
      return 0;
    }
    if (args[i] == "--version") {
      io.out << "tarvio-cli " << kVersion << "\n";
      return 0;
    }
    // Any "--" argument before the command that is not a port option, --help, --help-all or
    // --version throws Usage, so no port is opened.
    if (!TakePortOption(args, i, options)) {
      throw Usage{QStringLiteral("unknown option '%1'").arg(args[i])};
    }
  }
  if (i >= args.size()) throw Usage{"no command given (try --help)"};
  const QString name = args[i];
  const QStringList rest = args.mid(i + 1);
  for (const Command* command : kCommands) {
    if (name != command->name) continue;
    // A --help anywhere after the command prints that command's help and runs nothing, whatever
    // else the arguments hold.
    if (rest.contains("--help")) {
      io.out << command->help;
      return 0;
    }
    return command->run(rest, options, io);
  }
  // Reached only when no entry in kCommands has this name.
  throw Usage{QStringLiteral("unknown command '%1' (try --help)").arg(name)};
}

}  // namespace

int Run(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err) {
  Io io{in, out, err};
  int code = 1;
  try {
    code = Dispatch(args, io);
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
  // Both streams are flushed on every path, including after a caught exception, so what a command
  // wrote before it failed is not lost.
  out.flush();
  err.flush();
  return code;
}

}  // namespace tarvio::cli
