#pragma once

// Plain C++ without Qt or <windows.h>: the port names of the Windows link, so
// that this rule is tested on every system.

#include <string>
#include <string_view>

namespace tarvio::win32 {

// The path CreateFile opens for a port name. The system only knows "COM1" to
// "COM9" by their bare names; "COM10" and above exist only in the device
// namespace as "\\.\COM10". Every "COM<digits>" (any case) therefore gets the
// "\\.\" prefix, which is valid for the low numbers too. A name that already
// starts with a backslash, or is not of that form (a typed device name of a
// virtual port driver, "COM3:"), is handed over unchanged.
std::string CommDevicePath(std::string_view name);

}  // namespace tarvio::win32
