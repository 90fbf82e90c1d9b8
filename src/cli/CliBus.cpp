/*
 * Implements the bus commands scan and read on top of RunBusJob. Each command parses its arguments
 * into port, export and command-specific options, and throws Usage on anything unknown or
 * inconsistent. It then hands RunBusJob three callbacks: one that fills the station before the
 * job, one that presses the matching window button, and one that turns the station's tables into
 * the JSON rows to print. Scan collects its rows with DeviceTableRows, read with ReadRows, which
 * also merges each row's outcome. read --full is passed on to ReadFull without its flag.
 */
#include "cli/CliFull.h"
#include "cli/CliRows.h"
#include "cli/Commands.h"
#include "table/DeviceFile.h"

#include <optional>

namespace tarvio::cli {
namespace {

// The rows the reading reached, each with what happened to its device.
JobRows ReadRows(const Station& station) {
  // Each row only ANDs into allAnswered, so a single row whose status is not Ok leaves it false
  // for the whole job.
  JobRows out;
  const StringGrid& devices = station.tables.Grid_devices;
  // The loop starts at 1, so row 0 of the grid never becomes an output object.
  for (int row = 1; row < devices.RowCount(); ++row) {
    // A row without an outcome was not reached by the reading; skipping it means a run stopped
    // early prints only the rows already done.
    const std::optional<RowOutcome>& outcome = station.search.Outcome(row);
    // A row with nothing in it (the empty last record of a saved list) is no
    // device.
    if (!outcome || devices.Row(row).join(QString()).isEmpty()) continue;
    // The row's cells are keyed by the device headers, then the outcome's keys are merged in; on a
    // clash of names the outcome's value replaces the cell's.
    QJsonObject object = RowObject(devices, row, DeviceTable::DeviceHeaders());
    const QJsonObject keys = OutcomeKeys(*outcome);
    for (auto it = keys.begin(); it != keys.end(); ++it) object[it.key()] = it.value();
    out.rows.append(object);
    out.allAnswered = out.allAnswered && outcome->status == RowOutcome::Status::Ok;
  }
  return out;
}

// Both bounds are required, and ParseNumber limits each to 1..250. For example, --from 5 --to 3
// passes parsing but is refused by the order check below.
int Scan(const QStringList& args, const Options& global, Io& io) {
  Options options = global;
  std::optional<int> from, to;
  ExportOptions exportOptions;
  FastOptions fast;
  // The shared option takers are tried first; only an argument that none of them claims reaches
  // the scan-specific checks.
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakeExportOption(args, i, exportOptions) || TakePortOption(args, i, options) ||
        TakeFastOption(args, i, fast)) {
      continue;
    } else if (args[i] == "--from") {
      from = ParseNumber(Value(args, i), 1, 250, "--from");
    } else if (args[i] == "--to") {
      to = ParseNumber(Value(args, i), 1, 250, "--to");
    } else {
      throw Usage{QStringLiteral("scan does not take '%1'").arg(args[i])};
    }
  }
  // A missing bound is a usage error rather than a default range.
  if (!from || !to) throw Usage{"scan needs --from A --to B"};
  if (*from > *to) throw Usage{"--from must not be greater than --to"};
  CheckExportOptions(exportOptions);
  // --margin or --retries without --fast is refused instead of silently ignored.
  if (!fast.fast && (fast.margin || fast.retries)) {
    throw Usage{"--margin and --retries are options of scan --fast"};
  }

  // The lambdas capture by reference, which holds because RunBusJob is called and finished inside
  // this function.
  return RunBusJob(
      options, exportOptions, io,
      [&](Station& station) {
        // The up-down values and their edit texts are both set, so they agree. For example, --from
        // 3 --to 7 gives UD_count_min 3, Edit_count_min "3", UD_count 7 and Edit_count "7".
        station.controls.UD_count_min = *from;
        station.controls.Edit_count_min = QString::number(*from);
        station.controls.UD_count = *to;
        station.controls.Edit_count = QString::number(*to);
        // This runs even without --fast; the fast settings then carry no user values, since
        // --margin and --retries were refused above.
        ApplyFastOptions(fast, station.fast);
      },
      [&](Station& station) {
        // --fast starts the fast scanner; otherwise the search button's handler runs the ordinary
        // search.
        if (fast.fast) {
          station.fastScan.Start();
        } else {
          station.search.Butt_searchClick();
        }
      },
      DeviceTableRows);
}

// Any --full among the arguments hands the whole command to ReadFull. Every --full is removed
// first so that ReadFull's parser does not refuse it.
int Read(const QStringList& args, const Options& global, Io& io) {
  if (args.contains("--full")) {
    QStringList rest = args;
    rest.removeAll("--full");
    return ReadFull(rest, global, io);
  }
  Options options = global;
  RowOptions rowOptions;
  ExportOptions exportOptions;
  // Only shared takers are tried here, so any argument that is not a port, export or row option is
  // a usage error.
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakeExportOption(args, i, exportOptions) || TakePortOption(args, i, options) ||
        TakeRowOption(args, i, rowOptions)) {
      continue;
    }
    throw Usage{QStringLiteral("read does not take '%1'").arg(args[i])};
  }
  // The rows are built from the parsed row options before the port job; Put gives them to the
  // station in the setup callback.
  const TableRows rows(rowOptions, "read");
  CheckExportOptions(exportOptions);
  // BitBtn16Click starts the read over the rows Put supplied, and ReadRows then builds the output
  // with each row's outcome.
  return RunBusJob(
      options, exportOptions, io, [&](Station& station) { rows.Put(station); },
      [](Station& station) { station.search.BitBtn16Click(); }, ReadRows);
}

}  // namespace

// This entry pairs the name with the one-entry summary, the full help and the handler.
const Command kScanCommand = {
    "scan",
    "  scan --from A --to B [--fast [--margin MS] [--retries N]] [--export FILE [--separator S]]\n"
    "      search addresses A to B (1 to 250) and print the device table as JSON\n",
    "usage: tarvio-cli [PORT OPTIONS] scan --from A --to B [--fast [--margin MS] [--retries N]]\n"
    "                  [--export FILE [--separator S]]\n"
    "\n"
    "Runs the window's \"Search m-bus net\" over the primary addresses A to B (1 to 250):\n"
    "one REQ_UD2 per address, the reply checked one response delay later. Prints the device\n"
    "table it filled as a JSON array of objects keyed by the table's headers (\"ID\",\n"
    "\"Address\", \"Measuring\", \"Value\", \"Unit\", \"MFR\", \"Description\", \"Time\", \"Date\",\n"
    "\"Type\", \"Pulses\", \"Pulse width\", \"Battery\"), one per device found: [] when\n"
    "nothing answered. The lines of the log memo go to stderr.\n"
    "\n"
    "  --fast            at the speed of the line instead of two response delays per\n"
    "                    address: each reply is checked the moment it is complete (its\n"
    "                    length field says when), an address without a device once the\n"
    "                    line has stayed silent for 330 bit times + 50 ms + the margin;\n"
    "                    the same output and device table. 1 to 250 at 2400 Bd takes\n"
    "                    about a minute instead of ten\n"
    "  --margin MS       with --fast: added to the silence for the converter's own delay,\n"
    "                    0 to 5000 (default 20, 30 on a tcp:// port)\n"
    "  --retries N       with --fast: how often a garbled reply is asked for again, 0 to 5\n"
    "                    (default 1)\n"
    "  --export FILE     also write the table for a spreadsheet\n"
    "  --separator S     the export's separator, at most one character (default ;)\n"
    "\n"
    "The port options may also follow the command.\n"
    "\n"
    "exit codes: 0 the search ran to its end, 1 the port did not open or went away,\n"
    "2 bad arguments, 130 or 143 stopped by SIGINT or SIGTERM (the devices found so far\n"
    "are printed and exported)\n",
    Scan};

// The full help also carries the usage of read --full, because Read forwards that form to
// ReadFull.
const Command kReadCommand = {
    "read",
    "  read --addresses A,B,...|--orv FILE [--export FILE [--separator S]]\n"
    "      read the devices at these addresses, or every device of a device-table file,\n"
    "      and print the device table as JSON\n"
    "  read --full --addresses A,B,...|--orv FILE [--max-frames N]\n"
    "      read every telegram of each meter and print all its records, a JSON line per meter\n",
    "usage: tarvio-cli [PORT OPTIONS] read --addresses A,B,...|--orv FILE\n"
    "                  [--export FILE [--separator S]]\n"
    "\n"
    "Runs the window's \"Read all checked\" over a device table made of the given primary\n"
    "addresses (1 to 250), or loaded from a device-table file, every row checked. Prints the\n"
    "device table as JSON, keyed as scan's, one object per row that is not empty, and in\n"
    "each what happened to that device:\n"
    "  \"status\"       \"ok\" (a valid reply from the address polled), \"no response\" or\n"
    "                 \"error\" (a garbled reply, a reply from another address, an address\n"
    "                 cell that cannot be read)\n"
    "  \"verdict\"      the reply check's status text, e.g. \"No response, timeout expired\",\n"
    "                 \"Error in last byte or CRC\", \"Wrong header\" (empty for \"ok\")\n"
    "  \"reply_ID\", \"reply_MFR\"\n"
    "                 the ID and manufacturer the answering device sent (\"\" when none)\n"
    "  \"id_mismatch\"  true when the row has an ID and the device answered with another:\n"
    "                 the meter at that address was replaced\n"
    "The lines of the log memo go to stderr.\n"
    "\n"
    "  --export FILE     also write the table for a spreadsheet\n"
    "  --separator S     the export's separator, at most one character (default ;)\n"
    "\n"
    "The port options may also follow the command.\n"
    "\n"
    "exit codes: 0 every device answered, 1 at least one did not (or the port did not\n"
    "open, went away, or the file could not be read), 2 bad arguments, 130 or 143 stopped\n"
    "by SIGINT or SIGTERM (the rows read so far are printed and exported)\n\n"
    "\n"
    "usage: tarvio-cli [PORT OPTIONS] read --full --addresses A,B,...|--orv FILE\n"
    "                  [--max-frames N]\n"
    "\n"
    "Reads each meter whole: SND_NKE, then REQ_UD2 with the FCB set, and while a reply's\n"
    "last record is DIF 1F (\"more records follow\") REQ_UD2 again with the FCB toggled\n"
    "(7B, 5B, 7B, ...), at most N telegrams per meter (--max-frames, 1 to 250, default 8).\n"
    "A follow-up telegram that does not come is asked for once more with the same FCB.\n"
    "Prints one JSON object per line as each meter is read (JSON Lines), with the keys of\n"
    "decode --full (\"header\", \"records\" joined over the telegrams, \"error\") and\n"
    "  \"address\"    the primary address read\n"
    "  \"status\"     \"ok\", \"no response\" or \"error\"\n"
    "  \"verdict\"    the reply check's status text (\"\" for a good reply, \"No response,\n"
    "               timeout expired\", \"Error in last byte or CRC\", \"Wrong header\")\n"
    "  \"telegrams\"  the number of telegrams read\n"
    "\n"
    "The port options may also follow the command.\n"
    "\n"
    "exit codes: 0 every meter answered, 1 at least one did not (or the port did not open,\n"
    "went away, or the file could not be read), 2 bad arguments\n",
    Read};

}  // namespace tarvio::cli
