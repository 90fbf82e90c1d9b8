/*
 * Two offline commands that treat the hex bytes given on the command line as received from the
 * bus, through a ReplayStation whose link holds only those bytes. "check" runs the station's reply
 * check with an E5 or a long frame expected and prints the check's flags together with the text
 * handed to the decoder. "decode" sets the job state a reading would have, runs the long-reply
 * check and, when a frame reaches the decoder, prints the rows the decoder filled. Both replace
 * station.mbus.DecodeReply with a lambda that records the call and then calls the saved original,
 * so decoding still happens as usual.
 */
#include "cli/CliFull.h"
#include "cli/Commands.h"
#include "core/Text.h"

#include <QJsonArray>

#include <optional>

namespace tarvio::cli {
namespace {

int Check(const QStringList& args, const Options&, Io& io) {
  // Optional, so a missing --expect can be told apart from one given; the command refuses to run
  // without it.
  std::optional<bool> expectAck;
  bool addressing = false;
  QStringList hex;
  for (qsizetype i = 0; i < args.size(); ++i) {
    // Flags may appear anywhere among the bytes; every argument that is not a flag is taken as
    // hex.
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
  // An empty result means the arguments were not valid hex, and error then holds the message used
  // for Usage.
  const std::optional<QByteArray> received = ParseHexArgs(hex, &error);
  if (!received) throw Usage{error};

  ReplayStation replay(*received, QDateTime::currentDateTime());
  Station& station = replay.station;
  RecordingFeedback& feedback = replay.feedback;

  QJsonValue reply;  // null unless a valid frame was handed on
  // The original handler is copied before it is replaced, so the lambda calls this copy and not
  // itself.
  const auto decode = station.mbus.DecodeReply;
  station.mbus.DecodeReply = [&](const QString& text) {
    reply = text;
    decode(text);
  };
  // Exactly one of the two expectations is set, and it selects the check.
  station.mbus.Expect_ack = *expectAck;
  station.mbus.Expect_long = !*expectAck;
  // The addressing check and the reading check are different station methods over the same
  // received bytes.
  addressing ? station.mbus.CheckReply() : station.mbus.CheckReadReply();

  // The verdict is carried in the JSON only; the exit code is 0 whatever the check decided.
  Print(io.out, QJsonObject{{"status", feedback.Status(kPanelBus)},
                            {"memo", QJsonArray::fromStringList(feedback.Lines(Memo::Current))},
                            {"Ack_received", station.mbus.Ack_received},
                            {"Long_received", station.mbus.Long_received},
                            {"Reply_error", station.mbus.Reply_error},
                            {"reply", reply}});
  return 0;
}

// The state a reply is decoded under, from the options of "decode".
struct DecodeOptions {
  // Copied into controls.Check_type, so the maker's counters are decoded as such.
  bool velmora = false;
  // Digits after the decimal point, 0 to 6 from --digits, copied into UD_digits.
  int digits = 3;
  // Copied into Store_values; false with --no-store.
  bool store = true;
  // Device-table row that receives the values, 1 to DeviceTable::kMaxRows; it is also the row
  // printed as device_row and counters_row.
  int row = 1;
  // Copied into Search_mode.
  bool search = false;
  // Taken when the options are built, unless --now replaces it; the replay clock starts at this
  // time.
  QDateTime now = QDateTime::currentDateTime();
};

int Decode(const QStringList& args, const Options&, Io& io) {
  // --full anywhere diverts the whole command: every occurrence is removed and the remaining
  // arguments, flags included, go to DecodeFull.
  if (args.contains("--full")) {
    QStringList rest = args;
    rest.removeAll("--full");
    return DecodeFull(rest, io);
  }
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
      // Only Qt's ISO 8601 form is accepted; a string that does not parse gives an invalid
      // QDateTime and a Usage error.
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
  // The job flags are set before the check, because the decoder runs inside CheckReadReply and
  // reads them there.
  station.job.Send_phase = true;
  station.job.Store_values = options.store;
  station.job.Search_mode = options.search;
  station.job.Read_row = options.row;

  bool valid = false;
  const auto decode = station.mbus.DecodeReply;
  station.mbus.DecodeReply = [&](const QString& text) {
    // Set only when the check hands a frame to the decoder, which is the test for a valid reply
    // below.
    valid = true;
    decode(text);
  };
  // A reply to REQ_UD2 is always a long frame, so only that expectation is set.
  station.mbus.Expect_long = true;
  station.mbus.CheckReadReply();

  const QJsonArray memo = QJsonArray::fromStringList(feedback.Lines(Memo::Current));
  if (!valid) {
    Print(io.out,
          QJsonObject{{"valid", false}, {"status", feedback.Status(kPanelBus)}, {"memo", memo}});
    // Exit code 3 tells a failed check apart from bad arguments (2); only status and memo are
    // printed.
    return 3;
  }
  const DeviceTable& tables = station.tables;
  Print(
      io.out,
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

}  // namespace

const Command kCheckCommand = {
    "check",
    "  check --expect ack|long [--addressing] [HEX...]\n"
    "      run the reply check on the bytes given as received and print its verdict as JSON\n",
    "usage: tarvio-cli check --expect ack|long [--addressing] [HEX...]\n"
    "\n"
    "Runs the reply check on the bytes given as received (hex, with or without spaces) and\n"
    "prints its verdict as one JSON object: \"status\" (the status line), \"memo\" (the lines\n"
    "of the log memo), \"Ack_received\", \"Long_received\", \"Reply_error\", and \"reply\" (the\n"
    "reply text handed to the decoder, null unless the frame was valid).\n"
    "\n"
    "  --expect ack     the check of a telegram answered by E5\n"
    "  --expect long    the check of a telegram answered by a long frame\n"
    "  --addressing     the check of the addressing jobs (it also reports a good frame)\n"
    "\n"
    "exit codes: 0 the check ran (whatever its verdict), 2 bad arguments\n",
    Check};

const Command kDecodeCommand = {
    "decode",
    "  decode [--velmora] [--digits N] [--no-store] [--row R] [--search] [--now ISO] [HEX...]\n"
    "      check the bytes as a reply to REQ_UD2, decode them into fresh tables, print JSON\n"
    "  decode --full [HEX...]\n"
    "      check the bytes as a reply to REQ_UD2 and print every record as JSON\n",
    "usage: tarvio-cli decode [--velmora] [--digits N] [--no-store] [--row R] [--search]\n"
    "                         [--now ISO] [HEX...]\n"
    "\n"
    "Checks the bytes as the reply to a REQ_UD2, decodes a valid reply into fresh tables and\n"
    "prints one JSON object: \"measurement\", \"device_row\" and \"counters_row\" (keyed by the\n"
    "tables' headers), \"memo\", \"meter_memo\", \"Input_count\" and \"rows\".\n"
    "\n"
    "  --velmora      decode as the maker's counters (\"Velmora counters\" checked)\n"
    "  --digits N     digits after the decimal point, 0 to 6 (default 3)\n"
    "  --no-store     do not store the values in a device-table row\n"
    "  --row R        the device-table row that receives the values (default 1)\n"
    "  --search       decode as during a search (the device is appended)\n"
    "  --now ISO      the time of reading, e.g. 2026-12-06T14:05:09 (default now)\n"
    "\n"
    "exit codes: 0 decoded, 3 the reply check failed (the JSON then has \"valid\": false,\n"
    "\"status\" and \"memo\"), 2 bad arguments\n"
    "\n"
    "usage: tarvio-cli decode --full [HEX...]\n"
    "\n"
    "Checks the bytes as the reply to a REQ_UD2 and decodes every record as EN 13757-3\n"
    "defines it. Prints one JSON object:\n"
    "  \"header\": {\"id\", \"manufacturer\", \"version\", \"medium\", \"access\", \"status\",\n"
    "             \"signature\"}   (text, or numbers; \"\" or null where the reply has none)\n"
    "  \"records\": [{\"function\", \"storage\", \"tariff\", \"subunit\", \"quantity\", \"value\",\n"
    "               \"unit\", \"raw\"}, ...]\n"
    "  \"error\": what could not be decoded (only when something could not; the records\n"
    "           before it are still given)\n"
    "\"value\" is a JSON number in the record's unit, its power of ten applied (\"Wh\",\n"
    "\"m^3\", \"W\", \"m^3/h\", \"°C\", \"K\", \"bar\", \"s\", ...); text for plain text, a date\n"
    "or time in ISO 8601 (the meter's local time), hex bytes for the maker's data; null when\n"
    "the record has no value or an invalid one. \"raw\" is the record's bytes in hex.\n"
    "Same exit codes as decode.\n",
    Decode};

}  // namespace tarvio::cli
