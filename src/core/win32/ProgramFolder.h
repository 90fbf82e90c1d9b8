#pragma once

// The running program's file and whether a folder takes new files, on Windows,
// in plain C++ without Qt, so that it builds with a MinGW cross compiler where
// no Qt for Windows exists.

#include <string>

namespace tarvio::win32 {

// The full path of the running program file (GetModuleFileNameW, however long
// the path); empty when the system cannot say.
std::wstring ProgramFilePath();

// Whether a new file can be created in `folder`. Trying is the only reliable
// test there: the read-only attribute of a folder says nothing about the
// rights on it, so "C:\Program Files\..." looks writable to an ordinary user.
bool FolderTakesNewFiles(const std::wstring& folder);

}  // namespace tarvio::win32
