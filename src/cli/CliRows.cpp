/*
 * Parses --addresses and --orv into RowOptions and turns them into a device table. TableRows
 * checks the pair and reads the file when it is constructed, Put writes the rows into a station's
 * grids, and Addresses lists the primary addresses a job will use.
 */
#include "cli/CliRows.h"

#include "core/Text.h"

namespace tarvio::cli {

bool TakeRowOption(const QStringList& args, qsizetype& i, RowOptions& rows) {
  if (args[i] == "--addresses") {
    for (const QString& a : Value(args, i).split(',')) {
      // Each comma-separated entry is trimmed and checked to be 1 to 250, and a repeated
      // --addresses appends. For example, "7, 8" gives {7, 8}.
      rows.addresses.append(ParseNumber(a.trimmed(), 1, 250, "an address"));
    }
    return true;
  }
  if (args[i] == "--orv") {
    rows.orv = Value(args, i);
    if (rows.orv.isEmpty()) throw Usage{"--orv needs a file name"};
    return true;
  }
  return false;
}

TableRows::TableRows(const RowOptions& rows, const QString& command) : addresses_(rows.addresses) {
  if (!rows.addresses.isEmpty() && !rows.orv.isEmpty()) {
    throw Usage{command + " takes --addresses or --orv, not both"};
  }
  if (rows.addresses.isEmpty() && rows.orv.isEmpty()) {
    throw Usage{command + " needs --addresses A,B,... or --orv FILE"};
  }
  // Checked before any file is read.
  if (rows.addresses.size() > DeviceTable::kMaxRows) throw Usage{"at most 250 addresses"};
  if (!rows.orv.isEmpty()) records_ = ReadRecords(rows.orv);
}

void TableRows::Put(Station& station) const {
  DeviceTable& tables = station.tables;
  // File rows go through PutRecords. Addresses fill both grids, sized to the count plus one so
  // that row 0 stays for the headers.
  if (addresses_.isEmpty()) {
    PutRecords(tables, records_, CountersMedium::Fill);
  } else {
    tables.Grid_devices.SetRowCount(int(addresses_.size()) + 1);
    tables.Grid_tarriff.SetRowCount(int(addresses_.size()) + 1);
    for (int row = 1; row <= addresses_.size(); ++row) {
      const QString address = QString::number(addresses_[row - 1]);
      tables.Grid_devices.SetCell(kColAddress, row, address);
      tables.Grid_tarriff.SetCell(kColAddress, row, address);
    }
  }
  tables.BitBtn1Click();
}

QList<int> TableRows::Addresses(QTextStream& err) const {
  if (!addresses_.isEmpty()) return addresses_;
  QList<int> addresses;
  for (size_t row = 0; row < records_.size(); ++row) {
    // Addresses above 250, text that is not a number, and 0 are all skipped with a line on err.
    // The row number in that line is 1-based.
    const std::optional<int> address = BoundedNumber(records_[row].Address.trimmed(), 250);
    if (address && *address >= 1) {
      addresses.append(*address);
    } else {
      err << "Error in device primary address at row " << row + 1 << ", skipping" << Qt::endl;
    }
  }
  return addresses;
}

}  // namespace tarvio::cli
