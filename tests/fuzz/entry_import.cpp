// The import of the concentrator's entry table: any file with any separator
// fills the table without harm, and the table's own export imports back into
// the same table.
#include "FuzzInput.h"

#include "concentrator/EntryTable.h"
#include "core/RecordingFeedback.h"
#include "core/Text.h"
#include "table/Export.h"

#include <cstdlib>

using namespace tarvio;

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

  EntryTable again(controls, feedback);
  const QByteArray exported = ExportBytes(ExportLines(table.Grid_devices2, separator));
  if (!again.ImportBytes(exported, separator)) {
    // One row and no body row exports as a single line, which is "empty".
    if (table.Grid_devices2.RowCount() > 1) std::abort();
    return 0;
  }
  if (again.Grid_devices2.RowCount() != table.Grid_devices2.RowCount()) std::abort();
  for (int row = 0; row < table.Grid_devices2.RowCount(); ++row) {
    if (again.Grid_devices2.Row(row) != table.Grid_devices2.Row(row)) std::abort();
  }
  return 0;
}
