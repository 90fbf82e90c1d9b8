#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarvio::cli {

// Runs one command line (without the program name). Input a command reads
// (the records of "orv write") comes from `in`, the result goes to `out` (a
// hex line or JSON), every message to `err`. Returns the exit code: 0 for
// success, 1 when the work failed (a port that will not open, a file that
// cannot be read or written), 2 for bad arguments or bad input.
int Run(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err);

}  // namespace tarvio::cli
