#include "serial/win32/Win32Comm.h"

#include "serial/win32/CommLine.h"
#include "serial/win32/CommPath.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

namespace tarvio::win32 {

static_assert(std::is_same_v<HANDLE, void*>, "Comm keeps its handles as void*");
static_assert(std::is_same_v<DWORD, unsigned long>, "Comm's thread entry returns a DWORD");

namespace {

// How long a read may take: the timeouts make it return at once, so this only
// bounds a driver that ignores them.
constexpr DWORD kReadGuardMs = 1000;

// A handle that is closed when it goes out of scope, unless released.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~OwnedHandle() {
    if (h_) CloseHandle(h_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE release() { return std::exchange(h_, nullptr); }

 private:
  HANDLE h_;
};

HANDLE OpenDevice(std::string_view name) {
  const std::wstring path = Widen(CommDevicePath(name));
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OVERLAPPED, nullptr);
}

// A manual-reset event for one kind of overlapped transfer.
HANDLE NewEvent() {
  return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void CloseIfOpen(void*& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}

}  // namespace

DCB LineDcb(const DCB& current, const CommSettings& settings) {
  if (settings.baud == 0)
    throw CommError(CommErrorText("Cannot set the bit rate 0", ERROR_INVALID_PARAMETER));
  if (settings.dataBits < 5 || settings.dataBits > 8) {
    throw CommError(CommErrorText("Cannot set " + std::to_string(settings.dataBits) + " data bits",
                                  ERROR_INVALID_PARAMETER));
  }
  if (settings.stopBits != 1 && settings.stopBits != 2) {
    throw CommError(CommErrorText("Cannot set " + std::to_string(settings.stopBits) + " stop bits",
                                  ERROR_INVALID_PARAMETER));
  }
  DCB dcb = current;
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = settings.baud;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  // A framing error or overrun must not stop reception until someone clears
  // it: the reply check judges what arrived.
  dcb.fAbortOnError = FALSE;
  dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
  switch (settings.parity) {
    case CommParity::None:
      dcb.Parity = NOPARITY;
      break;
    case CommParity::Even:
      dcb.Parity = EVENPARITY;
      break;
    case CommParity::Odd:
      dcb.Parity = ODDPARITY;
      break;
    case CommParity::Mark:
      dcb.Parity = MARKPARITY;
      break;
    case CommParity::Space:
      dcb.Parity = SPACEPARITY;
      break;
  }
  dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  return dcb;
}

COMMTIMEOUTS NonWaitingTimeouts() {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = 0;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = 0;
  return t;
}

bool IsGoneError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:  // a pulled USB adapter, with many drivers
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
      return true;
    default:
      return false;
  }
}

std::string CommErrorText(std::string_view step, DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    if (size > 0) {
      text.resize(static_cast<std::size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr,
                          nullptr);
    }
  }
  if (buffer) LocalFree(buffer);
  // The system's texts end in a line break.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "Unknown error";
  return std::string(step) + ": " + text + " (error " + std::to_string(error) + ")";
}

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int in = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), in, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), in, wide.data(), size);
  return wide;
}

bool ProbeComm(std::string_view name) {
  const OwnedHandle probe(OpenDevice(name));
  return probe.get() != nullptr;
}

Comm::~Comm() {
  Close();
}

void Comm::Open(std::string_view name, const CommSettings& settings) {
  Close();
  const std::string label(name);
  OwnedHandle port(OpenDevice(name));
  if (!port.get()) throw CommError(CommErrorText("Cannot open " + label, GetLastError()));
  const auto fail = [&label](const std::string& step) {
    return CommError(CommErrorText(step + label, GetLastError()));
  };
  if (!SetupComm(port.get(), kInputQueue, kOutputQueue))
    throw fail("Cannot set the queue sizes of ");
  DCB current{};
  current.DCBlength = sizeof(DCB);
  if (!GetCommState(port.get(), &current)) throw fail("Cannot read the line settings of ");
  DCB wanted = LineDcb(current, settings);
  if (!SetCommState(port.get(), &wanted)) throw fail("Cannot set the line settings of ");
  COMMTIMEOUTS timeouts = NonWaitingTimeouts();
  if (!SetCommTimeouts(port.get(), &timeouts)) throw fail("Cannot set the timeouts of ");
  // Start with empty queues: nothing left over from an earlier session is
  // taken for a reply.
  if (!PurgeComm(port.get(), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR))
    throw fail("Cannot purge ");
  if (!SetCommMask(port.get(), kWatchedEvents)) throw fail("Cannot watch the line events of ");
  OwnedHandle stop(NewEvent());
  OwnedHandle eventDone(NewEvent());
  OwnedHandle readDone(NewEvent());
  OwnedHandle writeDone(NewEvent());
  if (!stop.get() || !eventDone.get() || !readDone.get() || !writeDone.get())
    throw fail("Cannot create the events of ");

  port_ = port.release();
  stop_ = stop.release();
  eventDone_ = eventDone.release();
  readDone_ = readDone.release();
  writeDone_ = writeDone.release();
  name_ = label;
  gone_ = false;
  thread_ = CreateThread(nullptr, 0, &Comm::Watch, this, 0, nullptr);
  if (!thread_) {
    const DWORD error = GetLastError();
    Close();
    throw CommError(CommErrorText("Cannot start the event thread of " + label, error));
  }
}

void Comm::Close() {
  if (!port_) return;
  if (thread_) {
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseIfOpen(thread_);
  }
  CloseIfOpen(port_);
  CloseIfOpen(stop_);
  CloseIfOpen(eventDone_);
  CloseIfOpen(readDone_);
  CloseIfOpen(writeDone_);
  gone_ = false;
}

unsigned long __stdcall Comm::Watch(void* self) {
  static_cast<Comm*>(self)->WatchLoop();
  return 0;
}

void Comm::WatchLoop() {
  const HANDLE waits[2] = {stop_, eventDone_};
  int cutShort = 0;  // waits ended by the driver in a row
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = eventDone_;
    DWORD mask = 0;
    DWORD error = 0;
    ResetEvent(eventDone_);
    if (!WaitCommEvent(port_, &mask, &overlapped)) error = GetLastError();
    while (error == ERROR_IO_PENDING) {
      const DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      DWORD ignored = 0;
      if (which != WAIT_OBJECT_0 + 1) {
        // Close (or a failed wait): end the pending wait before the thread,
        // since the system writes into `overlapped` and `mask`.
        CancelIoEx(port_, &overlapped);
        GetOverlappedResult(port_, &overlapped, &ignored, TRUE);
        return;
      }
      error = GetOverlappedResult(port_, &overlapped, &ignored, FALSE) ? 0 : GetLastError();
      if (error != ERROR_IO_INCOMPLETE) break;
      // Signalled before the wait was done (Wine does this after a wait the
      // driver cut short). Look once more after the reset, so that a
      // completion in between is not missed.
      ResetEvent(eventDone_);
      error = GetOverlappedResult(port_, &overlapped, &ignored, FALSE) ? 0 : GetLastError();
      if (error == ERROR_IO_INCOMPLETE) error = ERROR_IO_PENDING;
    }
    if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return;
    if (error == ERROR_OPERATION_ABORTED) {
      // Nothing on this side cancels the wait, but some drivers end it on a
      // purge, or whenever they cannot read the modem lines. Wait again; after
      // a few in a row only every 50 ms, so that such a driver cannot keep the
      // thread spinning. The reads still find every byte.
      if (++cutShort > 3 && WaitForSingleObject(stop_, 50) == WAIT_OBJECT_0) return;
      continue;
    }
    cutShort = 0;
    if (error != 0) {
      // A healthy port does not fail the wait: the device has gone. Waiting
      // again would only fail again.
      MarkGone();
      return;
    }
    if ((mask & EV_RXCHAR) && onRxChar) onRxChar();
  }
}

void Comm::MarkGone() {
  if (!gone_.exchange(true) && onGone) onGone();
}

void Comm::Fail(const char* step, unsigned long error) {
  if (IsGoneError(error)) {
    MarkGone();
    return;
  }
  throw CommError(CommErrorText(step + name_, error));
}

unsigned long Comm::Finish(void* overlapped, unsigned long waitMs, unsigned long& moved) {
  auto* ov = static_cast<OVERLAPPED*>(overlapped);
  if (WaitForSingleObject(ov->hEvent, waitMs) != WAIT_OBJECT_0) CancelIoEx(port_, ov);
  return GetOverlappedResult(port_, ov, &moved, TRUE) ? 0 : GetLastError();
}

bool Comm::Write(const char* data, std::size_t size) {
  if (!port_ || gone_ || (data == nullptr && size > 0)) return false;
  if (size == 0) return true;
  if (size > MAXDWORD) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = writeDone_;
  DWORD written = 0;
  DWORD error = 0;
  ResetEvent(writeDone_);
  if (!WriteFile(port_, data, static_cast<DWORD>(size), &written, &overlapped)) {
    error = GetLastError();
    if (error == ERROR_IO_PENDING) error = Finish(&overlapped, kWriteWaitMs, written);
  }
  // A byte the system did not take counts as not written; only a device that
  // went away is worth a report.
  if (error != 0 && IsGoneError(error)) MarkGone();
  return error == 0 && written == size;
}

void Comm::SetRts(bool on) {
  if (!port_ || gone_) return;
  if (EscapeCommFunction(port_, on ? SETRTS : CLRRTS)) return;
  const DWORD error = GetLastError();
  // A virtual port without modem lines.
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return;
  Fail("Cannot set RTS on ", error);
}

void Comm::Drain() {
  if (!port_ || gone_) return;
  if (FlushFileBuffers(port_)) return;
  const DWORD error = GetLastError();
  // A driver that cannot tell has sent what it can; RTS still has to drop.
  if (IsGoneError(error)) MarkGone();
}

std::size_t Comm::Waiting() {
  if (!port_ || gone_) return 0;
  DWORD errors = 0;
  COMSTAT status{};
  if (ClearCommError(port_, &errors, &status)) return status.cbInQue;
  if (IsGoneError(GetLastError())) MarkGone();
  return 0;
}

std::size_t Comm::Read(char* buffer, std::size_t count) {
  if (!port_ || gone_ || buffer == nullptr || count == 0) return 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
  OVERLAPPED overlapped{};
  overlapped.hEvent = readDone_;
  DWORD got = 0;
  DWORD error = 0;
  ResetEvent(readDone_);
  if (!ReadFile(port_, buffer, wanted, &got, &overlapped)) {
    error = GetLastError();
    if (error == ERROR_IO_PENDING) error = Finish(&overlapped, kReadGuardMs, got);
  }
  if (error == 0) return got;
  // A read cut short by the guard above still hands over what it got.
  if (error == ERROR_OPERATION_ABORTED) return got;
  Fail("Cannot read from ", error);
  return 0;
}

void Comm::Purge() {
  if (!port_ || gone_) return;
  if (PurgeComm(port_, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR)) return;
  Fail("Cannot purge ", GetLastError());
}

}  // namespace tarvio::win32
