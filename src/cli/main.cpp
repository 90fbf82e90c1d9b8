/*
 * Hands the arguments, without the program's own name, and the standard streams to the
 * command-line runner.
 */
#include "cli/Cli.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream in(stdin);
  QTextStream out(stdout);
  QTextStream err(stderr);
  QStringList args = app.arguments();
  args.removeFirst();
  return tarvio::cli::Run(args, in, out, err);
}
