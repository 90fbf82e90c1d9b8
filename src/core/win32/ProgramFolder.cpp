#include "core/win32/ProgramFolder.h"

#include "core/win32/WindowsApi.h"

namespace tarvio::win32 {

std::wstring ProgramFilePath() {
  // A path may exceed MAX_PATH; a buffer that was too small comes back full.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) return {};
    if (length < size) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};  // longer than any path can be
    path.resize(path.size() * 2);
  }
}

bool FolderTakesNewFiles(const std::wstring& folder) {
  if (folder.empty()) return false;
  std::wstring probe = folder;
  if (probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
  probe += L".tarvio-write-test-" + std::to_wstring(GetCurrentProcessId());
  // Gone again when closed, even if the program stops in between.
  const HANDLE file = CreateFileW(
      probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace tarvio::win32
