#pragma once

#include "core/Errors.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tarvio {

enum class Parity { None, Even, Odd, Mark, Space };

struct LineSettings {
  int baud = 1200;
  Parity parity = Parity::None;
  int dataBits = 8;
  int stopBits = 1;
};

// An operating-system failure of the port. The text names the step and the
// system's error, for example "Cannot set line settings: Invalid argument".
class SerialError : public Error {
 public:
  using Error::Error;
};

// The port operations the rest of the program uses. Every call is made on the
// user-interface thread; the events are raised there too.
class SerialLink {
 public:
  virtual ~SerialLink() = default;

  // Opens the device exclusively with the line settings. Throws SerialError
  // naming the failed step and leaves the link closed.
  virtual void Open(const QString& name, const LineSettings& settings) = 0;
  // Releases the device; does nothing when not open.
  virtual void Close() = 0;
  // Writes one byte, waiting at most 1000 ms for the system to take it.
  // False when it was not written.
  virtual bool WriteByte(quint8 byte) = 0;
  // Writes all bytes in one write, with the same wait.
  virtual bool WriteText(const QByteArray& text) = 0;
  // Raises or drops RTS at once. A device without modem lines ignores it.
  virtual void SetRts(bool on) = 0;
  // Returns once every byte written has left the line. A write only hands the
  // bytes to the system, which may still hold them: RTS dropped before this
  // would cut the end of a telegram off at an RTS-keyed level converter.
  virtual void DrainOutput() = 0;
  // Every byte waiting at this moment, without waiting; the queue is empty
  // afterwards.
  virtual QByteArray ReadAvailable() = 0;
  // Copies up to `count` waiting bytes into `buffer`; returns how many.
  virtual int ReadInto(char* buffer, int count) = 0;
  // Discards everything in the input and output queues.
  virtual void Purge() = 0;

  // Raised when characters have arrived, with the number waiting then. It
  // takes nothing out of the queue.
  std::function<void(int count)> OnRxChar;
  // Raised once when the device went away (adapter pulled, far end closed).
  // The link stops watching the device; the owner closes it.
  std::function<void()> OnHangup;
};

// Maps a port name to a link. The composition root decides which names are
// simulated; this folder knows nothing of the simulator.
class LinkFactory {
 public:
  virtual ~LinkFactory() = default;
  // Opens the named device for reading and writing, not shared, and releases
  // it again. False when that fails for any reason.
  virtual bool Probe(const QString& name) = 0;
  // Why the last Probe that failed could not open the device, as the system
  // gave it and with what the user can do about it; empty when not known.
  virtual QString ProbeFailure() const { return {}; }
  virtual std::unique_ptr<SerialLink> Create(const QString& name) = 0;
};

}  // namespace tarvio
