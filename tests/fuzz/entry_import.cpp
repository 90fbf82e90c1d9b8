// The import of the concentrator's entry table: any file with any separator
// fills the table without harm, and the table's own export imports back into
// the same table (unless a cell holds the separator).
#include "FuzzInput.h"

#include "concentrator/EntryTable.h"
#include "core/RecordingFeedback.h"
#include "core/Text.h"
#include "table/Export.h"

#include <cstdio>
#include <cstdlib>

using namespace tarvio;

namespace {

[[noreturn]] void Fail(const char* what, const QStringList& a, const QStringList& b) {
  std::fprintf(stderr, "%s\n first:  %s\n second: %s\n", what,
               a.join('|').toUtf8().toHex(' ').constData(),
               b.join('|').toUtf8().toHex(' ').constData());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  // The separator as typed: none, or one character of the code page.
  const quint8 mark = in.Byte();
  const QString separator = mark == 0 ? QString() : FromCp1252(QByteArray(1, char(mark)));
  const QByteArray file = in.Rest();

  KvxControls controls;
  RecordingFeedback feedback;
  EntryTable table(controls, feedback);
  if (!table.ImportBytes(file, separator)) return 0;

  // A cell that holds the separator (a header such as "ID" with separator D)
  // cannot come back from a file without quoting, which the format has not;
  // nor can a line whose separator ends lines (no edit takes one).
  if (separator == "\r" || separator == "\n") return 0;
  for (int row = 0; row < table.Grid_devices2.RowCount(); ++row) {
    for (const QString& cell : table.Grid_devices2.Row(row)) {
      if (!separator.isEmpty() && cell.contains(separator)) return 0;
    }
  }

  EntryTable again(controls, feedback);
  const QByteArray exported = ExportBytes(ExportLines(table.Grid_devices2, separator));
  if (!again.ImportBytes(exported, separator)) {
    // One row and no body row exports as a single line, which is "empty".
    if (table.Grid_devices2.RowCount() > 1) Fail("the export is not imported", {}, {});
    return 0;
  }
  if (again.Grid_devices2.RowCount() != table.Grid_devices2.RowCount()) {
    Fail("the export imports another number of rows",
         {QString::number(table.Grid_devices2.RowCount())},
         {QString::number(again.Grid_devices2.RowCount())});
  }
  for (int row = 0; row < table.Grid_devices2.RowCount(); ++row) {
    if (again.Grid_devices2.Row(row) != table.Grid_devices2.Row(row)) {
      Fail("a row of the export imports differently", table.Grid_devices2.Row(row),
           again.Grid_devices2.Row(row));
    }
  }
  return 0;
}
