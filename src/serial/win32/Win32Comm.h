#pragma once

// A serial port on the Win32 communications API, in plain C++ without Qt, so
// that it builds (and its checks run) with a MinGW cross compiler where no Qt
// for Windows exists. Win32Link puts the program's SerialLink on top of it.
// <windows.h> stays out of this header: its macros would leak into every Qt
// file that includes the link.

#include <atomic>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvio::win32 {

enum class CommParity { None, Even, Odd, Mark, Space };

struct CommSettings {
  unsigned long baud = 1200;
  CommParity parity = CommParity::None;
  int dataBits = 8;
  int stopBits = 1;
};

// A failure of the system. The text names the step and the system's error,
// for example "Cannot open COM8: The system cannot find the file specified.
// (error 2)".
class CommError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens the named port (UTF-8) for reading and writing, not shared, for
// overlapped use, and releases it again. False when that fails for any reason.
bool ProbeComm(std::string_view name);

// One open port. Every call but the two callbacks is made on one thread (the
// user-interface thread); a background thread waits for the line events.
class Comm {
 public:
  static constexpr unsigned long kInputQueue = 4096;
  static constexpr unsigned long kOutputQueue = 2048;
  // How long a write waits for the system to take its bytes.
  static constexpr unsigned long kWriteWaitMs = 1000;

  Comm() = default;
  ~Comm();
  Comm(const Comm&) = delete;
  Comm& operator=(const Comm&) = delete;

  // Set before Open, left alone while open. Both may be called on the event
  // thread and must not wait for the thread that calls Close (it waits for
  // the event thread to end), so they only post a note to that thread.
  // Characters have arrived; called again for each further arrival.
  std::function<void()> onRxChar;
  // The device went away (adapter pulled, driver failing). Called once per
  // opening, from the event thread or from the call that found it; the link
  // then watches nothing more and every call is a no-op until Close.
  std::function<void()> onGone;

  // Opens `name` (UTF-8) exclusively with the line settings, the queue sizes
  // and timeouts that make reads return at once, empties both queues and
  // starts the event thread. Throws CommError naming the failed step and
  // leaves the port closed.
  void Open(std::string_view name, const CommSettings& settings);
  // Ends the event thread and releases the device; nothing when not open.
  void Close();
  bool IsOpen() const { return port_ != nullptr; }

  // Writes every byte, waiting at most kWriteWaitMs for the system to take
  // them; a write not done by then is cancelled. False when not all written.
  bool Write(const char* data, std::size_t size);
  // Raises or drops RTS at once. A port without modem lines ignores it.
  void SetRts(bool on);
  // Waits until the output queue has gone out on the line.
  void Drain();
  // The bytes waiting in the input queue; 0 when the system cannot say.
  std::size_t Waiting();
  // Copies up to `count` waiting bytes into `buffer` without waiting for more.
  std::size_t Read(char* buffer, std::size_t count);
  // Discards both queues and aborts pending transfers.
  void Purge();

 private:
  static unsigned long __stdcall Watch(void* self);
  void WatchLoop();
  void MarkGone();
  // Ends a failed call: a device that went away is reported, any other error
  // is thrown with `step`.
  void Fail(const char* step, unsigned long error);
  // Waits at most `waitMs` for an overlapped transfer, cancels it after that
  // and always waits for its end, since its OVERLAPPED is on the caller's
  // stack. Returns the system's error (0 when done) and the bytes moved.
  unsigned long Finish(void* overlapped, unsigned long waitMs, unsigned long& moved);

  // HANDLEs, kept as void* so that this header needs no <windows.h>.
  void* port_ = nullptr;
  void* stop_ = nullptr;       // set by Close: the event thread ends
  void* eventDone_ = nullptr;  // completion of WaitCommEvent
  void* readDone_ = nullptr;
  void* writeDone_ = nullptr;
  void* thread_ = nullptr;
  std::string name_;
  std::atomic<bool> gone_{false};
};

}  // namespace tarvio::win32
