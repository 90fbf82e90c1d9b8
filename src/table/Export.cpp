/*
 * Turns a StringGrid into text lines and writes them to a file in one piece. ExportLines builds
 * one line per row, header row included, ExportBytes encodes each line with ToCp1252 and ends it
 * with CR LF, and WriteLines writes the bytes, turning a failed write into a thrown Error. Exports
 * ties this to the buttons: ExportTable checks the separator, asks for a file name, keeps the
 * lines in Memo_export2, then writes them.
 */
#include "table/Export.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "table/DeviceFile.h"

#include <QDir>

namespace tarvio {
namespace {

void WriteLines(const QString& path, const QStringList& lines) {
  QString reason;
  // The failure text names the path in native separators and appends the reason WriteWholeFile
  // gave.
  if (!WriteWholeFile(path, ExportBytes(lines), &reason)) {
    throw Error(QStringLiteral("Cannot create file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(path), reason));
  }
}

}  // namespace

QStringList ExportLines(const StringGrid& grid, const QString& separator) {
  QStringList lines;
  lines.reserve(grid.RowCount());
  for (int row = 0; row < grid.RowCount(); ++row) {
    QString line;
    // The separator follows every cell, the last one too: cells "7" and "8" with ";" give "7;8;".
    for (int col = 0; col < grid.ColCount(); ++col) line += grid.Cell(col, row) + separator;
    lines.append(line);
  }
  return lines;
}

QByteArray ExportBytes(const QStringList& lines) {
  QByteArray out;
  // Every line gets CR LF, the last one included, so a grid of 2 rows ends in two CR LF pairs.
  for (const QString& line : lines) out += ToCp1252(line) + "\r\n";
  return out;
}

void WriteExport(const QString& path, const StringGrid& grid, const QString& separator) {
  WriteLines(path, ExportLines(grid, separator));
}

Exports::Exports(DeviceTable& tables, const Controls& controls, Feedback& feedback)
    : tables_(tables), controls_(controls), feedback_(feedback) {}

void Exports::BitBtn4Click() {
  ExportTable(tables_.Grid_devices);
}

void Exports::BitBtn61Click() {
  ExportTable(tables_.Grid_tarriff);
}

void Exports::ExportTable(const StringGrid& grid) {
  const QString separator = controls_.Edit_separator;
  // An empty separator runs the export only after the user confirms it.
  if (separator.isEmpty() &&
      !feedback_.Ask("Export confirmation",
                     "There is no export separator chosen. Are you sure you want to make export "
                     "to Excel without data separator?")) {
    return;
  }
  const QString name = feedback_.AskSaveFileName("*.csv", "");
  // Cancelling the dialog returns before Memo_export2 is touched.
  if (NoFileChosen(name, "*.csv")) return;
  // Memo_export2 is replaced, not added to; if the write throws, it still holds these lines.
  Memo_export2 = ExportLines(grid, separator);
  WriteLines(name, Memo_export2);
}

}  // namespace tarvio
