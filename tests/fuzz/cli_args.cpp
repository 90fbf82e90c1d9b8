// The command line's hex and number arguments, through the commands that
// take them without a port: telegram, check and decode (also --full).
#include "FuzzInput.h"

#include "cli/Cli.h"
#include "core/Text.h"

using namespace tarvio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  static const char* const kCommands[] = {"telegram", "check", "decode", "decode"};
  const quint8 command = in.Byte();
  QStringList args{kCommands[command % 4]};
  if (command % 4 == 3) args << "--full";
  for (const QByteArray& arg : in.RestSplit('\0')) args << QString::fromUtf8(arg);

  QString input, output, errors;
  QTextStream in_(&input), out(&output), err(&errors);
  (void)cli::Run(args, in_, out, err);
  // The hex parser alone, on the same words.
  QString error;
  (void)ParseHexArgs(args.mid(1), &error);
  return 0;
}
