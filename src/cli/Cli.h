#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarvio::cli {

// Runs one command line (without the program name). The result goes to `out`
// (a hex line or JSON), every message to `err`. Returns the exit code: 0 for
// success, 1 when the work failed (a port that will not open), 2 for bad
// arguments.
int Run(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace tarvio::cli
