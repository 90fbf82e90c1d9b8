/*
 * Implements the orv command, which converts device-table files to and from JSON. dump reads the
 * records with ReadRecords and prints five text fields per record. write parses a JSON array from
 * stdin, encodes each object as a record and writes all bytes in one WriteWholeFile call. Both
 * directions pair kRecordKeys by index with an array of DeviceRecord field pointers in the same
 * order.
 */
#include "cli/Commands.h"
#include "core/SafeFile.h"
#include "table/DeviceFile.h"

#include <QJsonDocument>

#include <iterator>

namespace tarvio::cli {
namespace {

// The order must match the field pointer arrays in OrvDump and OrvWrite, which pair each key with
// the field at the same index.
const char* const kRecordKeys[] = {"ID", "Address", "Measuring", "MFR", "Description"};

int OrvDump(const QString& path, Io& io) {
  QJsonArray array;
  for (const DeviceRecord& record : ReadRecords(path)) {
    const QString* texts[] = {&record.ID, &record.Address, &record.Measuring, &record.MFR,
                              &record.Description};
    QJsonObject object;
    // Every key is written for each record, so an empty field appears as an empty string, not a
    // missing key.
    for (size_t k = 0; k < std::size(kRecordKeys); ++k) object[kRecordKeys[k]] = *texts[k];
    array.append(object);
  }
  Print(io.out, array);
  return 0;
}

int OrvWrite(const QString& path, Io& io) {
  QJsonParseError parseError;
  // All of stdin is read before parsing, so the input must be complete before anything is written.
  const QJsonDocument doc = QJsonDocument::fromJson(io.in.readAll().toUtf8(), &parseError);
  // The parser's offset is reported so that the bad spot in a large input can be found.
  if (parseError.error != QJsonParseError::NoError) {
    throw Usage{QStringLiteral("the input is not JSON: %1 at offset %2")
                    .arg(parseError.errorString())
                    .arg(parseError.offset)};
  }
  if (!doc.isArray()) throw Usage{"the input must be a JSON array of objects"};
  QByteArray bytes;
  const QJsonArray array = doc.array();
  for (qsizetype n = 0; n < array.size(); ++n) {
    // The element's index n is named in the error; any element that is not an object stops the
    // whole write before the file is touched.
    if (!array[n].isObject()) {
      throw Usage{QStringLiteral("element %1 of the input is not an object").arg(n)};
    }
    const QJsonObject object = array[n].toObject();
    DeviceRecord record;
    QString* texts[] = {&record.ID, &record.Address, &record.Measuring, &record.MFR,
                        &record.Description};
    for (size_t k = 0; k < std::size(kRecordKeys); ++k) {
      const QJsonValue value = object.value(kRecordKeys[k]);
      // A missing key leaves that field at its DeviceRecord default; keys not in kRecordKeys are
      // never read, which lets scan and read output pass through.
      if (value.isUndefined()) continue;
      if (!value.isString()) {
        throw Usage{
            QStringLiteral("\"%1\" of element %2 is not a string").arg(kRecordKeys[k]).arg(n)};
      }
      *texts[k] = value.toString();
    }
    // Records are concatenated in array order; an empty array gives empty content.
    bytes += EncodeRecord(record);
  }
  // A failed write returns 1 and leaves only the message on stderr.
  if (!WriteWholeFile(path, bytes)) {
    io.err << "tarvio-cli: Can not create file, may be you dont have write permissions" << Qt::endl;
    return 1;
  }
  io.err << "Data saved to file successfully" << Qt::endl;
  return 0;
}

int Orv(const QStringList& args, const Options&, Io& io) {
  // Exactly two arguments are accepted: the subcommand and the file name.
  if (args.size() != 2 || (args[0] != "dump" && args[0] != "write")) {
    throw Usage{"orv takes dump FILE or write FILE"};
  }
  if (args[1].isEmpty()) throw Usage{"orv needs a file name"};
  return args[0] == "dump" ? OrvDump(args[1], io) : OrvWrite(args[1], io);
}

}  // namespace

const Command kOrvCommand = {
    "orv",
    "  orv dump FILE\n"
    "      print the records of a device-table file as a JSON array of objects with the\n"
    "      keys ID, Address, Measuring, MFR and Description\n"
    "  orv write FILE\n"
    "      read such a JSON array on stdin (a missing key is an empty text, other keys are\n"
    "      ignored, so the output of scan and read fits) and write one record per element\n",
    "usage: tarvio-cli orv dump FILE\n"
    "       tarvio-cli orv write FILE\n"
    "\n"
    "dump prints the records of a device-table file (*.orv) as a JSON array of objects\n"
    "with the keys \"ID\", \"Address\", \"Measuring\", \"MFR\" and \"Description\".\n"
    "\n"
    "write reads such a JSON array on stdin and writes one record per element; a missing\n"
    "key is an empty text and other keys are ignored, so the output of scan and read fits.\n"
    "The file is replaced only when the whole new content was written.\n"
    "\n"
    "exit codes: 0 done, 1 the file could not be read or written, 2 bad arguments or input\n",
    Orv};

}  // namespace tarvio::cli
