/*
 * Implements the "scan-secondary" command. It parses port, fast-bus, export and --mask options,
 * runs the station's secondary search through RunBusJob, and reports each device the search
 * confirmed as one JSON object. --margin without --fast is refused, and without --fast the fast
 * bus is paced by the response delay.
 */
#include "cli/Commands.h"
#include "sim/Device.h"

namespace tarvio::cli {
namespace {

// The devices the search confirmed, each once.
JobRows FoundRows(const Station& station) {
  // allAnswered keeps JobRows' default; only the rows are filled here.
  JobRows out;
  for (const SecondaryDevice& device : station.secondarySearch.Found()) {
    // The manufacturer is held packed, and sim::UnpackManufacturer turns it into the three letters
    // printed.
    out.rows.append(QJsonObject{{"ID", device.id},
                                {"Manufacturer", sim::UnpackManufacturer(device.manufacturer)},
                                {"Version", device.version},
                                {"Medium", device.medium},
                                {"Address", device.address}});
  }
  return out;
}

int ScanSecondary(const QStringList& args, const Options& global, Io& io) {
  Options options = global;
  // All eight digits are wildcards, so by default every ID is searched.
  QString mask = "FFFFFFFF";
  ExportOptions exportOptions;
  FastOptions fast;
  for (qsizetype i = 0; i < args.size(); ++i) {
    // Export, port and fast-bus options are taken first; after them only --mask is accepted, and
    // any other argument is a Usage error.
    if (TakeExportOption(args, i, exportOptions) || TakePortOption(args, i, options) ||
        TakeFastOption(args, i, fast)) {
      continue;
    } else if (args[i] == "--mask") {
      mask = Value(args, i);
      // The mask must have eight characters, each a digit or F; for example, "3100FFFF" searches
      // 31000000 to 31009999.
      if (!SecondarySearchJob::IsMask(mask)) {
        throw Usage{
            QStringLiteral("--mask takes eight characters, each a digit 0 to 9 or F, not '%1'")
                .arg(mask)};
      }
    } else {
      throw Usage{QStringLiteral("scan-secondary does not take '%1'").arg(args[i])};
    }
  }
  // Checked after all arguments are read, so --separator may come before --export.
  CheckExportOptions(exportOptions);
  // margin is optional, so only a margin actually given without --fast is refused.
  if (!fast.fast && fast.margin) throw Usage{"--margin is an option of scan-secondary --fast"};

  return RunBusJob(
      options, exportOptions, io,
      [&](Station& station) {
        // Only the fast-bus fields that were given overwrite the FastBus defaults.
        ApplyFastOptions(fast, station.fast);
        // Without --fast every answer is judged one response delay after its
        // request, as the window's jobs judge.
        if (!fast.fast) station.fast.controls.pacedMs = options.delay;
      },
      [&](Station& station) { station.secondarySearch.Start(mask); }, FoundRows);
}

}  // namespace

// Ties the command name, its summary, its full help and its handler together.
const Command kScanSecondaryCommand = {
    "scan-secondary",
    "  scan-secondary [--mask MASK] [--fast [--margin MS]] [--retries N]\n"
    "                 [--export FILE [--separator S]]\n"
    "      find every device by its secondary address (also those at primary address 0\n"
    "      or sharing one) and print them as JSON\n",
    "usage: tarvio-cli [PORT OPTIONS] scan-secondary [--mask MASK] [--fast [--margin MS]]\n"
    "                  [--retries N] [--export FILE [--separator S]]\n"
    "\n"
    "Finds the devices by their secondary addresses (IDs) with wildcard selections\n"
    "(SND_UD to FD, CI 52; an ID digit F matches any digit, manufacturer, version and\n"
    "medium are wildcards): no answer means no device in the mask, a single E5 one device,\n"
    "anything else a collision, after which the next digit is fixed to 0 to 9 in turn,\n"
    "from the last digit on. Each device found is confirmed by a selection of its own\n"
    "ID, manufacturer, version and medium and a REQ_UD2 to FD whose reply must check, then\n"
    "deselected (SND_NKE to FD). Devices without a primary address (0) and devices that\n"
    "share one are found alike. The device table is filled as a search fills it (that is\n"
    "what --export writes). Prints a JSON array of objects, one per device, each once:\n"
    "  \"ID\"            the eight digits of its secondary address\n"
    "  \"Manufacturer\"  its three letters\n"
    "  \"Version\"       the version byte, 0 to 255\n"
    "  \"Medium\"        the medium byte, 0 to 255 (4 heat, 7 water, ...)\n"
    "  \"Address\"       its primary address as its reply gives it, 0 for none\n"
    "The lines of the log memo go to stderr; a device that acknowledged but did not\n"
    "confirm is named there and not printed.\n"
    "\n"
    "  --mask MASK       the IDs to search: eight characters, each a digit or F\n"
    "                    (default FFFFFFFF, every ID); 3100FFFF searches 31000000 to\n"
    "                    31009999\n"
    "  --fast            each answer is judged the moment it is complete, or once the line\n"
    "                    has stayed silent for 330 bit times + 50 ms + the margin; without\n"
    "                    it each answer is judged one response delay (--delay) after its\n"
    "                    request\n"
    "  --margin MS       with --fast: added to the silence for the converter's own delay,\n"
    "                    0 to 5000 (default 20, 30 on a tcp:// port)\n"
    "  --retries N       how often a garbled answer is asked for again where a collision\n"
    "                    cannot be parted any further, and in the confirmation, 0 to 5\n"
    "                    (default 1)\n"
    "  --export FILE     also write the device table for a spreadsheet\n"
    "  --separator S     the export's separator, at most one character (default ;)\n"
    "\n"
    "The port options may also follow the command.\n"
    "\n"
    "exit codes: 0 the search ran to its end (also when it found nothing: []), 1 the port\n"
    "did not open or went away, 2 bad arguments, 130 or 143 stopped by SIGINT or SIGTERM\n"
    "(the devices confirmed so far are printed and exported)\n",
    ScanSecondary};

}  // namespace tarvio::cli
