// Checks of the Qt-free Windows seams: the serial port on the Win32
// communications API, the autostart value in the registry and the program's
// file. A console program of its own, cross-compiled with MinGW-w64 where no Qt
// for Windows can be built, and run on Windows or under Wine.
//
//   win32-check.exe                  everything that needs no serial device
//   win32-check.exe --port NAME      also the link against tarvio-sim on NAME
//
// Exit code 0 when every check passed.

#include "app/settings/win32/RegistryAutostart.h"
#include "core/win32/ProgramFolder.h"
#include "serial/win32/CommLine.h"
#include "serial/win32/CommPath.h"
#include "serial/win32/Win32Comm.h"

#include <atomic>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

using namespace tarvio::win32;

namespace {

// Counts every failed check across all groups; main turns a nonzero count into exit code 1.
int g_failures = 0;

// Only failures are printed, so a passing run shows nothing but the summary line from main.
void Check(bool ok, const std::string& what) {
  if (ok) return;
  ++g_failures;
  std::printf("FAILED: %s\n", what.c_str());
}

// A text shorter than the prefix yields a shorter substring that compares unequal, so no size test
// is needed here.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The size guard is required because substr throws std::out_of_range when its start lies past the
// end.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The starting DCB has every flag LineDcb should clear switched on, so each check below proves the
// flag is actively cleared rather than inherited as zero.
void CheckLineSettings() {
  DCB cooked{};
  cooked.DCBlength = sizeof(DCB);
  // Everything a previous program may have left switched on.
  cooked.fParity = cooked.fOutxCtsFlow = cooked.fOutxDsrFlow = TRUE;
  cooked.fDsrSensitivity = cooked.fTXContinueOnXoff = TRUE;
  cooked.fOutX = cooked.fInX = cooked.fErrorChar = cooked.fNull = cooked.fAbortOnError = TRUE;
  cooked.fDtrControl = DTR_CONTROL_HANDSHAKE;
  cooked.fRtsControl = RTS_CONTROL_TOGGLE;
  // XonLim is a marker for a field outside LineDcb's concern; the check further down expects the 7
  // to survive unchanged.
  cooked.XonLim = 7;

  struct Case {
    CommSettings settings;
    BYTE parity;
    BYTE stopBits;
  };
  // The cases cover each of the five parities, both stop bit counts and both 7 and 8 data bits,
  // each at a distinct baud so failure messages tell them apart.
  const Case cases[] = {
      {{2400, CommParity::Even, 8, 1}, EVENPARITY, ONESTOPBIT},
      {{300, CommParity::None, 8, 2}, NOPARITY, TWOSTOPBITS},
      {{9600, CommParity::Odd, 7, 1}, ODDPARITY, ONESTOPBIT},
      {{4800, CommParity::Mark, 8, 1}, MARKPARITY, ONESTOPBIT},
      {{1200, CommParity::Space, 7, 2}, SPACEPARITY, TWOSTOPBITS},
  };
  for (const Case& c : cases) {
    const DCB d = LineDcb(cooked, c.settings);
    const std::string at = "line settings at " + std::to_string(c.settings.baud);
    Check(d.DCBlength == sizeof(DCB), at + ": DCBlength");
    Check(d.BaudRate == c.settings.baud, at + ": BaudRate");
    Check(d.ByteSize == c.settings.dataBits, at + ": ByteSize");
    Check(d.Parity == c.parity, at + ": Parity");
    Check(d.StopBits == c.stopBits, at + ": StopBits");
    Check(d.fBinary && !d.fParity, at + ": binary, received parity not checked");
    Check(!d.fOutxCtsFlow && !d.fOutxDsrFlow && !d.fOutX && !d.fInX,
          at + ": no flow control of any kind");
    Check(d.fDtrControl == DTR_CONTROL_DISABLE && d.fRtsControl == RTS_CONTROL_DISABLE,
          at + ": DTR and RTS left to the program");
    Check(!d.fDsrSensitivity && !d.fTXContinueOnXoff, at + ": DSR sensitivity, continue on XOFF");
    Check(!d.fErrorChar && !d.fNull && !d.fAbortOnError, at + ": received bytes unchanged");
    Check(d.XonLim == 7, at + ": what the program does not set is kept");
  }

  // Each entry breaks one rule: zero baud, 9 data bits, 4 data bits, 3 stop bits.
  const CommSettings wrong[] = {{0, CommParity::None, 8, 1},
                                {2400, CommParity::None, 9, 1},
                                {2400, CommParity::None, 4, 1},
                                {2400, CommParity::None, 8, 3}};
  for (const CommSettings& s : wrong) {
    // thrown stays false both when nothing is thrown and when the message lacks the "Cannot set "
    // prefix; any other exception type escapes and ends the program.
    bool thrown = false;
    try {
      LineDcb(cooked, s);
    } catch (const CommError& e) {
      thrown = StartsWith(e.what(), "Cannot set ");
    }
    Check(thrown, "line settings " + std::to_string(s.baud) + "/" + std::to_string(s.dataBits) +
                      "/" + std::to_string(s.stopBits) + " are refused with the step named");
  }

  // MAXDWORD as interval with zero multiplier and constant is the Win32 combination that makes
  // ReadFile return immediately with whatever bytes are already buffered.
  const COMMTIMEOUTS t = NonWaitingTimeouts();
  Check(t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
            t.ReadTotalTimeoutConstant == 0,
        "reads return at once with what is there");
  // Only these four bits are required; the mask may contain others.
  Check((kWatchedEvents & EV_RXCHAR) && (kWatchedEvents & EV_ERR) &&
            (kWatchedEvents & EV_TXEMPTY) && (kWatchedEvents & EV_EVENT1),
        "the watched line events");
}

void CheckErrors() {
  // These codes must all be treated as a vanished device, the others below as ordinary failures.
  for (const DWORD gone : {ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND, ERROR_GEN_FAILURE,
                           ERROR_DEVICE_REMOVED, ERROR_DEVICE_NOT_CONNECTED}) {
    Check(IsGoneError(gone), "error " + std::to_string(gone) + " means the device has gone");
  }
  for (const DWORD other : {ERROR_IO_PENDING, ERROR_INVALID_PARAMETER, ERROR_OPERATION_ABORTED,
                            ERROR_INVALID_FUNCTION}) {
    Check(!IsGoneError(other), "error " + std::to_string(other) + " does not mean gone");
  }
  // ERROR_FILE_NOT_FOUND is 2, hence the expected " (error 2)" ending; the newline and "Unknown"
  // tests require the system message to be found and trimmed.
  const std::string text = CommErrorText("Cannot open COM8", ERROR_FILE_NOT_FOUND);
  Check(StartsWith(text, "Cannot open COM8: ") && EndsWith(text, " (error 2)") &&
            text.find('\n') == std::string::npos && text.find("Unknown") == std::string::npos,
        "error text names step and system error: " + text);
  // The two-byte UTF-8 sequence must become a single wide character, not two.
  Check(Widen("Z\xC3\xA4hler") == L"Z\u00E4hler", "UTF-8 names are widened");
}

// COM250 is assumed absent on any test machine, so opening must fail.
void CheckClosedAndMissingPorts() {
  Check(!ProbeComm("COM250"), "a port that does not exist cannot be probed");
  Comm comm;
  std::string error;
  try {
    comm.Open("COM250", {2400, CommParity::Even, 8, 1});
  } catch (const CommError& e) {
    error = e.what();
  }
  Check(StartsWith(error, "Cannot open COM250: "), "a failed opening names the step: " + error);
  Check(!comm.IsOpen(), "a failed opening leaves the port closed");
  char buffer[4];
  Check(!comm.Write("x", 1) && comm.Read(buffer, sizeof buffer) == 0 && comm.Waiting() == 0,
        "a closed port writes and reads nothing");
  // On a closed port these calls must return quietly; the check passes simply by the program
  // carrying on.
  comm.SetRts(true);
  comm.Drain();
  comm.Purge();
  comm.Close();
}

std::wstring ReadValue(const std::wstring& key, const std::wstring& name) {
  wchar_t data[512] = {};
  // RegGetValueW takes the buffer size in bytes, not characters.
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, data,
                   &size) != ERROR_SUCCESS) {
    return L"<none>";
  }
  return data;
}

bool KeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

void CheckRegistry() {
  // The same calls as on the Run key of HKEY_LOCAL_MACHINE, on a key of our
  // own under the user's hive that needs no rights and is removed afterwards.
  const std::wstring parent = L"Software\\Tarvio-check";
  const std::wstring key = parent + L"\\Run";
  const std::wstring name = L"Orvand reader";
  // Removing the whole tree first keeps leftovers from an interrupted earlier run from affecting
  // the checks.
  RegDeleteTreeW(HKEY_CURRENT_USER, parent.c_str());

  DeleteRunValue(name, Hive::CurrentUser, key);
  Check(!KeyExists(key), "deleting from a missing key creates nothing");

  Check(WriteRunValue(name, L"C:\\Program Files\\Tarvio\\tarvio.exe", Hive::CurrentUser, key),
        "the value is written, the key created");
  Check(ReadValue(key, name) == L"C:\\Program Files\\Tarvio\\tarvio.exe", "the value reads back");
  Check(WriteRunValue(name, L"D:\\t\\tarvio.exe", Hive::CurrentUser, key) &&
            ReadValue(key, name) == L"D:\\t\\tarvio.exe",
        "writing again replaces the path");
  DeleteRunValue(name, Hive::CurrentUser, key);
  Check(ReadValue(key, name) == L"<none>", "the value is deleted");
  // The second delete targets a value already gone; it must neither fail loudly nor take the key
  // with it.
  DeleteRunValue(name, Hive::CurrentUser, key);
  Check(KeyExists(key), "deleting a missing value leaves the key");

  // A key name longer than the registry allows cannot be created.
  Check(!WriteRunValue(name, L"x", Hive::CurrentUser, parent + L"\\" + std::wstring(300, L'k')),
        "a key that cannot be opened is a failure");
  // Cleanup runs regardless of results, so nothing of the test stays in the user's hive.
  RegDeleteTreeW(HKEY_CURRENT_USER, parent.c_str());
}

void CheckProgramFolder() {
  const std::wstring program = Lower(ProgramFilePath());
  // The second character being ':' demands a drive-letter path; 16 is the length of
  // "\win32-check.exe", so the check fails if the program is renamed.
  Check(program.size() > 3 && program[1] == L':' && program.size() >= 16 &&
            program.substr(program.size() - 16) == L"\\win32-check.exe",
        "the program's full path");

  wchar_t temp[MAX_PATH + 1] = {};
  // The buffer holds MAX_PATH characters plus the terminator; the temp path ends in a backslash,
  // so the next line names a subfolder.
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  Check(length > 0 && FolderTakesNewFiles(temp), "the temporary folder takes new files");
  Check(!FolderTakesNewFiles(std::wstring(temp) + L"no-such-folder"), "a missing folder does not");
  Check(!FolderTakesNewFiles(L""), "no folder does not");
  // The name, made unique by the process id, must not remain on disk after the probes above.
  const std::wstring probe =
      std::wstring(temp) + L".tarvio-write-test-" + std::to_wstring(GetCurrentProcessId());
  Check(GetFileAttributesW(probe.c_str()) == INVALID_FILE_ATTRIBUTES, "the probe file is gone");
}

// Wine runs the program but cannot give a device exclusively, nor wait for
// line events on a pseudo-terminal (it has no modem lines to read).
bool UnderWine() {
  // Only Wine's ntdll exports wine_get_version, so its presence identifies Wine.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A request to the primary address 1 of the simulated network, and its reply,
// through a real port.
void CheckLink(const std::string& port) {
  const bool wine = UnderWine();
  Check(ProbeComm(port), "the port can be probed: " + port);
  // The counters are atomic because the callbacks may run on another thread than this one.
  std::atomic<int> events{0};
  std::atomic<int> gone{0};
  // Auto-reset and initially unsignalled: each SetEvent from onRxChar wakes one wait below.
  const HANDLE arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Comm comm;
  comm.onRxChar = [&] {
    ++events;
    SetEvent(arrived);
  };
  comm.onGone = [&] { ++gone; };
  try {
    comm.Open(port, {2400, CommParity::None, 8, 1});
  } catch (const CommError& e) {
    Check(false, std::string("the port opens: ") + e.what());
    // The event handle is closed on this early return too.
    CloseHandle(arrived);
    return;
  }
  if (!wine) Check(!ProbeComm(port), "an open port is held exclusively");
  // RTS goes up for the request and comes down only after Drain.
  comm.SetRts(true);
  const char request[] = {0x10, 0x5B, 0x01, 0x5C, 0x16};
  Check(comm.Write(request, sizeof request), "the request is written");
  comm.Drain();
  comm.SetRts(false);

  // The reply takes about half a second at 2400 Bd.
  std::vector<char> reply;
  // At most 40 waits of 250 ms, ten seconds in all; a timed-out wait still reads, so a missed
  // event costs only a delay.
  for (int i = 0; i < 40; ++i) {
    WaitForSingleObject(arrived, 250);
    char chunk[512];
    const std::size_t n = comm.Read(chunk, sizeof chunk);
    reply.insert(reply.end(), chunk, chunk + n);
    // The byte at index 1 gives the length: with reply[1] equal to 31, the loop stops once 37
    // bytes have arrived.
    if (reply.size() > 4 && reply.size() >= static_cast<unsigned char>(reply[1]) + 6u) break;
  }
  if (!wine) Check(events > 0, "received characters are reported");
  Check(reply.size() > 10 && static_cast<unsigned char>(reply.front()) == 0x68 &&
            reply.size() == static_cast<unsigned char>(reply[1]) + 6u && reply.back() == 0x16,
        "the whole reply is read, " + std::to_string(reply.size()) + " bytes");
  char none[4];
  Check(comm.Read(none, sizeof none) == 0, "an empty queue reads nothing at once");

  Check(comm.Write(request, sizeof request), "a second request is written");
  // The pause lets the second reply arrive without being read.
  Sleep(1500);
  Check(comm.Waiting() > 0, "its reply waits in the queue");
  comm.Purge();
  Check(comm.Waiting() == 0 && comm.Read(none, sizeof none) == 0, "a purge empties the input");
  Check(gone == 0, "a healthy port is not reported gone");
  comm.Close();
  // A successful probe after Close shows the exclusive hold was released.
  Check(!comm.IsOpen() && ProbeComm(port), "the port is free after closing");
  CloseHandle(arrived);
}

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  for (int i = 1; i < argc; ++i) {
    // A trailing --port without a name is ignored, as are unknown arguments; a repeated --port
    // keeps the last name.
    if (std::string_view(argv[i]) == "--port" && i + 1 < argc) port = argv[++i];
  }
  CheckLineSettings();
  CheckErrors();
  CheckClosedAndMissingPorts();
  CheckRegistry();
  CheckProgramFolder();
  // Without a port only the checks that need no serial device run.
  if (!port.empty()) CheckLink(port);
  std::printf("win32-check: %d failed\n", g_failures);
  return g_failures == 0 ? 0 : 1;
}
