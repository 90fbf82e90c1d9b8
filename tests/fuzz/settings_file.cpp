// The settings file reader. Whatever a file holds: reading it and writing
// it back as it was read, without a change, must give a file that reads the
// same and is written back byte for byte the same; and the program's own
// read-and-write at close must be just as stable.
#include "FuzzInput.h"

#include "app/settings/SettingsFile.h"
#include "core/IniFile.h"

#include <cstdio>
#include <cstdlib>

using namespace tarvio;

namespace {

[[noreturn]] void Fail(const char* what, const QByteArray& a, const QByteArray& b) {
  std::fprintf(stderr, "%s\n first:  %s\n second: %s\n", what, a.toHex(' ').constData(),
               b.toHex(' ').constData());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const QByteArray file = in.Rest();

  // Unchanged: the second reading and writing give the first one's bytes.
  const QByteArray once = IniFile::Parse(file).Bytes();
  const QByteArray twice = IniFile::Parse(once).Bytes();
  if (twice != once) Fail("an unchanged file does not read back the same", once, twice);

  // Start and close: every key is read, and written back with what was read.
  IniFile ini = IniFile::Parse(file);
  const Settings read = ReadSettings(ini);
  WriteSettings(ini, read);
  const QByteArray closed = ini.Bytes();
  IniFile again = IniFile::Parse(closed);
  if (!(ReadSettings(again) == read)) Fail("the settings read back differently", file, closed);
  WriteSettings(again, read);
  if (again.Bytes() != closed) Fail("a second close wrote another file", closed, again.Bytes());
  return 0;
}
