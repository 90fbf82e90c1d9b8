#pragma once

// The line settings and error rules of Comm as functions of their own, so that
// they are checked without a port. Needs <windows.h>: include it only from
// Win32 code that is not also Qt code.

#include "core/win32/WindowsApi.h"
#include "serial/win32/Win32Comm.h"

#include <string>
#include <string_view>

namespace tarvio::win32 {

// The line events the event thread waits for. Only the received characters
// are acted on; errors, an empty transmit queue and the first provider event
// are watched as well, so the wait also ends for them.
inline constexpr DWORD kWatchedEvents = EV_ERR | EV_RXCHAR | EV_TXEMPTY | EV_EVENT1;

// `current` turned into the line the program needs: binary, received
// characters not checked for parity (the bit is only generated on sending),
// no flow control of any kind, DTR and RTS not driven by the system (RTS
// changes only when the program sets it), line errors not stopping transfers,
// and the bit rate, parity, data bits and stop bits of `settings`. Throws
// CommError for a rate or frame the system cannot produce.
DCB LineDcb(const DCB& current, const CommSettings& settings);

// Reads that return at once with what the driver holds, even nothing; writes
// without a timeout of the driver's (Comm waits and cancels itself).
COMMTIMEOUTS NonWaitingTimeouts();

// Errors by which a call learns that the device has gone (a USB adapter
// pulled, its driver stopped).
bool IsGoneError(DWORD error);

// "<step>: <the system's text> (error N)".
std::string CommErrorText(std::string_view step, DWORD error);

// UTF-8 to the system's wide characters; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view text);

}  // namespace tarvio::win32
