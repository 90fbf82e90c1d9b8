#pragma once

#include "app/settings/Settings.h"
#include "core/IniFile.h"

#include <QString>

#include <optional>

namespace tarvio {

// The settings file's name: the program file's name with ".ini" in place of
// its extension ("tarvio" and "tarvio.exe" both give "tarvio.ini").
QString SettingsFileName(const QString& programPath);

// Makes sure the settings file exists: a file that can be opened for reading
// is left as it is, a missing one is created empty. False when there is no
// readable file afterwards; a file that exists but cannot be read is never
// replaced.
bool EnsureSettingsFile(const QString& path);

// Every key in file order; a missing key, or an integer or boolean key that
// holds no whole number, gives the value of a first start. "Timeout" is kept
// as the stored text: the window converts it.
Settings ReadSettings(const IniFile& ini);

// Every key in file order, each in place when the file has it, otherwise at
// the end of its section (a new file gets its sections in the order of their
// first key). Without `writePort` the stored "Com port" keys are left as they
// are, and the ones the file lacks get a first start's values.
void WriteSettings(IniFile& ini, const Settings& settings, bool writePort = true);

// Reads the settings file at `path`; empty when it cannot be read.
std::optional<Settings> LoadSettings(const QString& path);

// Writes the settings into the file at `path`, keeping every line it holds
// that is not a setting. The new file replaces the old one only when it is
// complete; otherwise throws Error "Unable to write to <path>" and the old
// file stays as it was.
void SaveSettings(const QString& path, const Settings& settings, bool writePort = true);

}  // namespace tarvio
