#include "cli/CliFull.h"

#include "cli/CliRows.h"
#include "core/JsonWriter.h"
#include "core/Text.h"
#include "decode/full/FullReply.h"

#include <QJsonArray>

namespace tarvio::cli {

int DecodeFull(const QStringList& args, Io& io) {
  for (const QString& arg : args) {
    if (arg.startsWith("--")) {
      throw Usage{QStringLiteral("decode --full takes hex bytes only, not '%1'").arg(arg)};
    }
  }
  QString error;
  const std::optional<QByteArray> received = ParseHexArgs(args, &error);
  if (!received) throw Usage{error};

  // The bytes go through the reply check as on the bus; the records of a
  // frame it accepts are decoded in full.
  ReplayStation replay(*received, QDateTime::currentDateTime());
  Station& station = replay.station;
  QString reply;
  station.mbus.DecodeReply = [&](const QString& text) { reply = text; };
  station.mbus.Expect_long = true;
  station.mbus.CheckReadReply();
  if (reply.isEmpty()) {
    Print(io.out,
          QJsonObject{{"valid", false},
                      {"status", replay.feedback.Status(kPanelBus)},
                      {"memo", QJsonArray::fromStringList(replay.feedback.Lines(Memo::Current))}});
    return 3;
  }
  io.out << full::ReplyJson(full::DecodeFrame(QByteArray::fromHex(reply.toLatin1()))) << "\n";
  return 0;
}

namespace {

// The JSON line of one meter: the keys of decode --full and the reading's
// own, all in alphabetical order as in decode --full.
QByteArray ReadingJson(const FullReading& reading) {
  const full::FullReply reply = full::DecodeFrames(reading.telegrams);
  QStringList errors;
  if (!reading.problem.isEmpty()) errors << reading.problem;
  if (!reply.error.isEmpty() && !reading.telegrams.empty()) errors << reply.error;
  JsonWriter json;
  json.BeginObject();
  json.Key("address");
  json.Integer(reading.address);
  if (!errors.isEmpty()) {
    json.Key("error");
    json.String(errors.join("; "));
  }
  json.Key("header");
  full::WriteHeaderJson(json, reply.header);
  json.Key("records");
  full::WriteRecordsJson(json, reply);
  json.Key("status");
  json.String(reading.status);
  json.Key("telegrams");
  json.Integer(qint64(reading.telegrams.size()));
  json.Key("verdict");
  json.String(reading.verdict);
  json.EndObject();
  return json.Take();
}

}  // namespace

int ReadFull(const QStringList& args, const Options& global, Io& io) {
  Options options = global;
  RowOptions rowOptions;
  int maxFrames = 8;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (TakePortOption(args, i, options) || TakeRowOption(args, i, rowOptions)) {
      continue;
    } else if (args[i] == "--max-frames") {
      maxFrames = ParseNumber(Value(args, i), 1, 250, "--max-frames");
    } else {
      throw Usage{QStringLiteral("read --full does not take '%1'").arg(args[i])};
    }
  }
  const QList<int> addresses = TableRows(rowOptions, "read").Addresses(io.err);
  if (addresses.isEmpty()) return 0;

  // The job streams a line per meter; the (empty) rows that the shared runner
  // prints at the end are not part of this output.
  QString unused;
  QTextStream discard(&unused);
  Io runnerIo{io.in, discard, io.err};
  bool allAnswered = true;
  return RunBusJob(
      options, ExportOptions{}, runnerIo,
      [&](Station& station) {
        station.fullRead.OnReading = [&](const FullReading& reading) {
          allAnswered = allAnswered && reading.status == "ok";
          io.out << ReadingJson(reading) << "\n";
          io.out.flush();
        };
      },
      [&](Station& station) { station.fullRead.Start(addresses, maxFrames); },
      [&](const Station&) {
        return JobRows{{}, allAnswered};
      });
}

}  // namespace tarvio::cli
