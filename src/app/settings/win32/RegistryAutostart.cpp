/*
 * Writes or removes one string value under a registry key through the Win32 calls. Each call opens
 * the key, does one step and closes it again before it returns.
 */
#include "app/settings/win32/RegistryAutostart.h"

#include "core/win32/WindowsApi.h"

namespace tarvio::win32 {

namespace {

// Any hive other than LocalMachine maps to the current user's hive.
HKEY Root(Hive hive) {
  return hive == Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

bool WriteRunValue(const std::wstring& name, const std::wstring& data, Hive hive,
                   const std::wstring& key) {
  // REG_SZ data is counted in bytes with its terminating zero.
  const std::size_t bytes = (data.size() + 1) * sizeof(wchar_t);
  // RegSetValueExW takes the size as a DWORD, so data too long for it is refused instead of being
  // cut by the cast below. With a 2-byte wchar_t, 10 characters give (10 + 1) * 2 = 22 bytes.
  if (bytes > MAXDWORD) return false;
  HKEY run = nullptr;
  if (RegCreateKeyExW(Root(hive), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &run, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS set =
      RegSetValueExW(run, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>(bytes));
  // The key is closed whether or not the write worked, so the result is kept in set and checked
  // only afterwards.
  RegCloseKey(run);
  return set == ERROR_SUCCESS;
}

void DeleteRunValue(const std::wstring& name, Hive hive, const std::wstring& key) {
  HKEY run = nullptr;
  // Only KEY_SET_VALUE is asked for, and a missing key is not created: there is then nothing to
  // delete.
  if (RegOpenKeyExW(Root(hive), key.c_str(), 0, KEY_SET_VALUE, &run) != ERROR_SUCCESS) return;
  // The delete's result is ignored, so a missing value and a failed delete both end quietly.
  RegDeleteValueW(run, name.c_str());
  RegCloseKey(run);
}

}  // namespace tarvio::win32
