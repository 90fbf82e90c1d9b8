// The secondary-addressing group and "Address devices automatically" of the
// window, on the command line: select, set-address, deselect, auto-address.
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "table/DeviceFile.h"

#include <QRegularExpression>

#include <optional>

namespace tarvio::cli {
namespace {

// The pattern is anchored at both ends and uses ASCII digits. "01234567" is returned as text with
// its leading zero kept, while "1234567" or "1234567a" throw Usage naming `what`.
QString ParseId(const QString& text, const QString& what) {
  static const QRegularExpression kId("^[0-9]{8}$");
  if (!kId.match(text).hasMatch()) {
    throw Usage{QStringLiteral("%1 must be 8 decimal digits, not '%2'").arg(what, text)};
  }
  return text;
}

// An empty value is refused with the option's own name in the message, for example "--save needs a
// file name".
QString FileName(const QStringList& args, qsizetype& i) {
  const QString option = args[i];
  const QString name = Value(args, i);
  if (name.isEmpty()) throw Usage{option + " needs a file name"};
  return name;
}

// "Select" and, when the device answered, the reading of its data into the
// measurement view. True when the device acknowledged its selection.
bool SelectDevice(BusSession& session, const QString& id) {
  // The ID is put where the window's ID field keeps it, then the Select button's handler is run as
  // a click would run it.
  Station& station = session.station;
  station.controls.Edit_ID = id;
  station.secondary.BitBtn17Click();
  // Serve drives the bus work the click started. If it returns false, Device_selected is not
  // looked at and the result is false.
  return session.Serve() && station.secondary.Device_selected;
}

// A label's caption as the window would show it: the layout's text until the
// job sets one.
QString Label(const RecordingFeedback& feedback, const QString& name, const QString& layout) {
  // A label the job never set is absent from the feedback's map, so the layout text comes back. In
  // select this is "Not tested" for Label_exist.
  return feedback.labels.value(name, layout);
}

// The port options may come before or after the command. Those after it override those before,
// because options starts as a copy of global.
int Select(const QStringList& args, const Options& global, Io& io) {
  Options options = global;
  std::optional<QString> id;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakePortOption(args, i, options)) continue;
    // A second positional argument, or any other "--" argument, is refused: in "select 12345678
    // 87654321" the second ID throws.
    if (args[i].startsWith("--") || id) {
      throw Usage{QStringLiteral("select does not take '%1'").arg(args[i])};
    }
    id = ParseId(args[i], "the ID");
  }
  // Without an ID the command stops before a session exists, so no port is touched.
  if (!id) throw Usage{"select needs an ID of 8 digits"};

  BusSession session(options, io);
  // A port that does not open gives 1, and nothing is printed on out.
  if (!session.Open()) return 1;
  const bool selected = SelectDevice(session, *id);
  QJsonObject result;
  result["selected"] = selected;
  result["Label_exist"] = Label(session.feedback, "Label_exist", "Not tested");
  result["Label_status"] = Label(session.feedback, "Label_status", "Status: unknown");
  // This is row 1 of the measurement grid, keyed by the measurement headers. Its cells are empty
  // texts when nothing was decoded.
  result["measurement"] =
      RowObject(session.station.tables.Grid_measurement, 1, DeviceTable::MeasurementHeaders());
  Print(io.out, result);
  // The JSON is printed in both cases; only the exit code tells a refused selection from an
  // accepted one.
  return selected ? 0 : 1;
}

int SetAddress(const QStringList& args, const Options& global, Io& io) {
  Options options = global;
  std::optional<int> address;
  std::optional<QString> id;
  QString orv;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakePortOption(args, i, options)) {
      continue;
    } else if (args[i] == "--id") {
      id = ParseId(Value(args, i), "--id");
    } else if (args[i] == "--orv") {
      orv = FileName(args, i);
    } else if (!args[i].startsWith("--") && !address) {
      // Only the first positional argument is the address, checked to lie between 1 and
      // DeviceTable::kMaxRows. A second positional argument falls through to the refusal below.
      address = ParseNumber(args[i], 1, DeviceTable::kMaxRows, "the address");
    } else {
      throw Usage{QStringLiteral("set-address does not take '%1'").arg(args[i])};
    }
  }
  // An address is required. --id and --orv are optional.
  if (!address) throw Usage{"set-address needs the new address N (1 to 250)"};
  // Read before the port opens, so a file that cannot be read touches no port.
  const std::vector<DeviceRecord> records =
      orv.isEmpty() ? std::vector<DeviceRecord>{} : ReadRecords(orv);

  BusSession session(options, io);
  Station& station = session.station;
  // The records go into the device table before the port opens. With no --orv the list is empty,
  // so there is no table to compare the new address with.
  PutRecords(station.tables, records, CountersMedium::Fill);
  if (!session.Open()) return 1;
  QJsonObject result;
  // Without --id the device selected before (by an earlier run, on a bus
  // that keeps it) is the one addressed; this run did not select anything.
  result["selected"] = QJsonValue::Null;
  if (id) {
    const bool selected = SelectDevice(session, *id);
    result["selected"] = selected;
    // When the selection was refused, nothing more is sent. The bus status panel's text is
    // reported with changed set to false, and the exit code is 1.
    if (!selected) {
      result["changed"] = false;
      result["status"] = session.feedback.Status(kPanelBus);
      Print(io.out, result);
      return 1;
    }
  }
  SecondaryAddressingJob& secondary = station.secondary;
  // The field's text and the up-down value are both set, for example "17" and 17, so both places
  // hold the same address when the Set handler runs.
  secondary.Edit_primary = QString::number(*address);
  secondary.UD_set_address = *address;
  secondary.BitBtn18Click();
  // Serve's result is not checked here; the outcome is read from Address_changed instead, and that
  // also sets the exit code.
  session.Serve();
  result["changed"] = secondary.Address_changed;
  result["status"] = session.feedback.Status(kPanelBus);
  Print(io.out, result);
  return secondary.Address_changed ? 0 : 1;
}

int Deselect(const QStringList& args, const Options& global, Io& io) {
  Options options = global;
  // Stays empty without --id: the ID only names the device in the log line and is not needed to
  // address it.
  QString id;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakePortOption(args, i, options)) {
      continue;
    } else if (args[i] == "--id") {
      id = ParseId(Value(args, i), "--id");
    } else {
      throw Usage{QStringLiteral("deselect does not take '%1'").arg(args[i])};
    }
  }
  BusSession session(options, io);
  if (!session.Open()) return 1;
  session.station.controls.Edit_ID = id;
  session.station.secondary.BitBtn21Click();
  // Nothing checks the answer, but the telegram must have left the port and
  // the device have answered before the port closes.
  session.clock.Pause(options.delay);
  QJsonObject result;
  result["deselected"] = true;
  Print(io.out, result);
  // The answer is never checked, so once the port has opened the result is always 0.
  return 0;
}

// Loads a device table, runs the automatic addressing from the start number and prints the table
// afterwards, optionally saving it as a file.
int AutoAddress(const QStringList& args, const Options& global, Io& io) {
  Options options = global;
  QString orv, save;
  std::optional<int> from;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakePortOption(args, i, options)) {
      continue;
    } else if (args[i] == "--orv") {
      orv = FileName(args, i);
    } else if (args[i] == "--from") {
      from = ParseNumber(Value(args, i), 1, DeviceTable::kMaxRows, "--from");
    } else if (args[i] == "--save") {
      save = FileName(args, i);
    } else {
      throw Usage{QStringLiteral("auto-address does not take '%1'").arg(args[i])};
    }
  }
  // Both --orv and --from are required; --save is optional.
  if (orv.isEmpty() || !from) throw Usage{"auto-address needs --orv FILE --from N"};
  // The file is read before the session is made, so a file that cannot be read leaves the port
  // untouched.
  const std::vector<DeviceRecord> records = ReadRecords(orv);

  BusSession session(options, io);
  Station& station = session.station;
  // The table is filled from the file before the port opens, so the job finds its rows ready when
  // it starts.
  PutRecords(station.tables, records, CountersMedium::Fill);
  if (!session.Open()) return 1;
  station.autoAddressing.UD_from = *from;
  // Exit code 1 comes from the job refusing to start or from a port no longer open after the run.
  // In both cases no table is saved or printed.
  if (!station.autoAddressing.BitBtn25Click() || !station.port.Port_open) return 1;
  if (!save.isEmpty()) {
    QString reason;
    // SaveRows reports why it failed through the pointer, and that reason is passed on to err.
    // When saving fails the table is not printed.
    if (!SaveRows(save, station.tables.Grid_devices, &reason)) {
      io.err << "tarvio-cli: cannot write " << save << ": " << reason << Qt::endl;
      return 1;
    }
  }
  // The printed table is the device grid as the run left it.
  Print(io.out, DeviceRows(station.tables));
  return 0;
}

}  // namespace

// Each command holds its name, the synopsis line for the overview, its full help and the function
// that runs it.
const Command kSelectCommand = {
    "select",
    "  select ID\n"
    "      select the device with this ID (8 digits), read its data and print the outcome\n",
    "usage: tarvio-cli [PORT OPTIONS] select ID\n"
    "\n"
    "Runs the window's \"Select\" for the device whose secondary address is ID (8 decimal\n"
    "digits): the selection telegram, its answer checked one response delay later and, when\n"
    "the device acknowledged it, a REQ_UD2 to the selected device (address 253) whose answer\n"
    "is checked one response delay after that and decoded into the measurement view. Prints\n"
    "one JSON object:\n"
    "\n"
    "  {\"selected\": true|false, \"Label_exist\": TEXT, \"Label_status\": TEXT,\n"
    "   \"measurement\": {\"ID\": .., \"Address\": .., \"Measuring\": .., \"Version\": ..,\n"
    "                   \"Manufacturer\": .., \"Type\": ..}}\n"
    "\n"
    "\"Label_exist\" and \"Label_status\" are the captions of the window's two labels;\n"
    "\"measurement\" is the measurement view, empty texts when nothing was decoded. The\n"
    "lines of the log memo go to stderr. The device stays selected on the bus after the\n"
    "program ends (a real bus or tarvio-sim; the built-in SIM starts afresh every run), so\n"
    "a following set-address without --id reaches it.\n"
    "\n"
    "The port options may also follow the command.\n"
    "exit codes: 0 selected, 1 not selected or the port did not open, 2 bad arguments\n",
    Select};

// In the help, N is given as 1 to 250. The parser checks it against DeviceTable::kMaxRows.
const Command kSetAddressCommand = {
    "set-address",
    "  set-address N [--id ID] [--orv FILE]\n"
    "      give the selected device (or first select the device ID) the primary address N\n",
    "usage: tarvio-cli [PORT OPTIONS] set-address N [--id ID] [--orv FILE]\n"
    "\n"
    "Runs the window's \"Set\": the set-address telegram for the new primary address N (1 to\n"
    "250) to the selected device (address 253), its answer checked one response delay later:\n"
    "E5 from standard devices, a long frame from the maker's counters (--velmora). Prints\n"
    "\n"
    "  {\"selected\": true|false|null, \"changed\": true|false, \"status\": TEXT}\n"
    "\n"
    "\"status\" is the window's status panel 1 (\"Current device address changed\", \"Address\n"
    "not changed\", ...).\n"
    "\n"
    "  --id ID       first run select for ID, as the select command does; when the device does\n"
    "                not acknowledge it nothing more is sent. Without --id, \"selected\" is null:\n"
    "                the device selected before (by an earlier run) is addressed.\n"
    "  --orv FILE    load this device-table file first; an address that its \"Address\" column\n"
    "                already holds is refused (\"This address is already taken. Please, choose\n"
    "                another.\" on stderr) and nothing is sent\n"
    "\n"
    "The lines of the log memo go to stderr. The port options may also follow the command.\n"
    "exit codes: 0 changed, 1 not selected, not changed, refused or the port did not open,\n"
    "2 bad arguments\n",
    SetAddress};

// Deselect is the only command here that prints a fixed result and does not check the device's
// answer.
const Command kDeselectCommand = {
    "deselect",
    "  deselect [--id ID]\n"
    "      deselect the selected device\n",
    "usage: tarvio-cli [PORT OPTIONS] deselect [--id ID]\n"
    "\n"
    "Runs the window's \"Deselect device\": SND_NKE to the selected device (address 253).\n"
    "Its answer is not checked; the program waits one response delay before it closes the\n"
    "port. Prints {\"deselected\": true}. --id ID only names the device in the log memo's line\n"
    "(\"Device ID de-selecting...success\"), which goes to stderr.\n"
    "\n"
    "The port options may also follow the command.\n"
    "exit codes: 0 sent, 1 the port did not open, 2 bad arguments\n",
    Deselect};

// The exit codes in this help separate a run that went through its rows (0) from one that did not
// start, lost the port or failed on a file (1).
const Command kAutoAddressCommand = {
    "auto-address",
    "  auto-address --orv FILE --from N [--save FILE]\n"
    "      give every device of a device-table file a primary address, counting up from N,\n"
    "      and print the resulting device table as JSON\n",
    "usage: tarvio-cli [PORT OPTIONS] auto-address --orv FILE --from N [--save FILE]\n"
    "\n"
    "Loads the device table from FILE and runs the window's \"Address devices automatically\"\n"
    "from the start number N (1 to 250): every row's device is selected by its ID (up to\n"
    "three attempts) and given the next primary address. With --velmora the devices are the\n"
    "maker's counters: the table must not list an ID twice, each counter takes one address\n"
    "per input, and the table is rebuilt with one row per input. The run ends early when the\n"
    "next address would be 250 or more. Each address change is logged in \"log.txt\".\n"
    "\n"
    "Prints the resulting device table as a JSON array of objects keyed by the table's\n"
    "headers, as scan does. The lines of the log memo go to stderr.\n"
    "\n"
    "  --save FILE   also write the resulting table as a device-table file\n"
    "\n"
    "The port options may also follow the command.\n"
    "exit codes: 0 the run went through its rows (whatever each device did), 1 it refused to\n"
    "start (duplicate IDs, the port did not open), the port went away, or a file could not\n"
    "be read or written, 2 bad arguments\n",
    AutoAddress};

}  // namespace tarvio::cli
