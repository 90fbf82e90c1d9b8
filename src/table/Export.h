#pragma once

#include "core/Controls.h"
#include "core/Feedback.h"
#include "table/DeviceTable.h"
#include "table/StringGrid.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarvio {

// The lines of a table's export for a spreadsheet: one per row from the header
// row 0 to the last row, empty rows included; each line is every cell's text
// followed by the separator. Nothing is quoted: a cell holding the separator,
// a quotation mark or a line break is written as it is.
QStringList ExportLines(const StringGrid& grid, const QString& separator);
// The lines as the file holds them: Windows-1252, CR LF after every line, the
// last one included.
QByteArray ExportBytes(const QStringList& lines);
// Writes the export of `grid` to `path`, replacing any file of that name only
// once the new one is complete. Throws Error when the file cannot be written;
// a previous file then stays whole.
void WriteExport(const QString& path, const StringGrid& grid, const QString& separator);

// "Export for Excel" and the Counters Data table's "Export".
class Exports {
 public:
  Exports(DeviceTable& tables, const Controls& controls, Feedback& feedback);

  // Exports the device table.
  void BitBtn4Click();
  // Exports the Counters Data table.
  void BitBtn61Click();
  // Exports `grid` as these buttons do (the concentrator's entry table too):
  // the question when no separator is chosen, the save dialog, the file.
  void ExportTable(const StringGrid& grid);

  // The lines of the last export, gathered before they are written in one
  // piece; emptied at the start of every export.
  QStringList Memo_export2;

 private:
  DeviceTable& tables_;
  const Controls& controls_;
  Feedback& feedback_;
};

}  // namespace tarvio
