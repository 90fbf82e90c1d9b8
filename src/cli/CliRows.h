#pragma once

#include "cli/CliSupport.h"
#include "table/DeviceFile.h"

#include <vector>

// The rows a bus command works on: --addresses A,B,... or --orv FILE, every
// row checked.
namespace tarvio::cli {

struct RowOptions {
  QList<int> addresses;
  QString orv;
};
// Takes --addresses or --orv at args[i]; false for any other argument.
bool TakeRowOption(const QStringList& args, qsizetype& i, RowOptions& rows);

// The device table the options describe, ready to be put into a station. The
// file is read at once, so a file that cannot be read touches no port.
// Throws Usage unless exactly one of the two options was given.
class TableRows {
 public:
  TableRows(const RowOptions& rows, const QString& command);
  // Fills the station's tables and checks every row.
  void Put(Station& station) const;
  // The primary addresses of the rows, in order. A file's row whose address
  // cell holds no address is left out with a line on `err`.
  QList<int> Addresses(QTextStream& err) const;

 private:
  QList<int> addresses_;
  std::vector<DeviceRecord> records_;
};

}  // namespace tarvio::cli
