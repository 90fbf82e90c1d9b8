#pragma once

// The autostart entry in the Windows registry, in plain C++ without Qt, so
// that it builds with a MinGW cross compiler where no Qt for Windows exists.

#include <string>

namespace tarvio::win32 {

// The key whose string values the system starts at logon.
inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

enum class Hive { LocalMachine, CurrentUser };

// Opens `key` under `hive` for full access, creating it when missing, writes
// the string value `name` = `data` and closes the key. False when any step
// fails (no right to write under HKEY_LOCAL_MACHINE without elevation).
bool WriteRunValue(const std::wstring& name, const std::wstring& data,
                   Hive hive = Hive::LocalMachine, const std::wstring& key = kRunKey);

// Opens `key` without creating it; when it opened, deletes the value `name`
// (nothing when there is none) and closes the key.
void DeleteRunValue(const std::wstring& name, Hive hive = Hive::LocalMachine,
                    const std::wstring& key = kRunKey);

}  // namespace tarvio::win32
