#pragma once

#include "serial/SerialLink.h"
#include "sim/Concentrator.h"
#include "sim/Device.h"
#include "sim/Frame.h"

#include <QByteArray>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tarvio::sim {

// One bus segment with its devices, timed as the real line is. The bus is
// passive: the master's bytes are handed in with the time at which each has
// fully arrived, and the devices' answers are scheduled in virtual
// nanoseconds for the caller to take when its clock gets there. So the same
// bus runs under a fake clock in tests and under the real clock in the pty
// server.
//
// Timing: every character takes 11 bit times at the master's rate (start, 8
// data, parity, stop; the simulator uses 11 whatever the parity and stop
// settings are). A device starts to answer its latency after the last byte
// of the frame, but never sooner than one character time (11 bit times), so
// its first byte has arrived one character time after that start, each
// further byte one character time later.
//
// Frames: the master's characters go out in its frame (Line()) and each
// device receives them in its own (Device::parity, dataBits); a parity or
// stop bit error turns a character into a wrong one for the device, so it
// does not understand the frame. The answers go out in each device's frame
// and the master samples them in its own without checking parity, as the
// program's port does.
class Bus {
 public:
  Bus() = default;
  explicit Bus(std::vector<Device> devices) : devices_(std::move(devices)) {}

  void SetLine(const LineSettings& line);
  const LineSettings& Line() const { return line_; }
  // A level converter that echoes: every character of the master comes back
  // to it as it leaves, in the master's own frame, as a converter that
  // reflects its transmit line does. Off unless the network asks for it.
  void SetEcho(bool on) { echo_ = on; }
  bool Echo() const { return echo_; }
  // One character at the master's rate, rounded to whole nanoseconds.
  qint64 CharNs() const { return CharNs(line_.baud); }
  static qint64 CharNs(int baud);

  // A byte of the master has fully arrived at `doneNs`. When it completes a
  // frame, the devices react at once and their answer is scheduled.
  // Completion times must not go backwards.
  void MasterByte(quint8 byte, qint64 doneNs);
  // Removes and returns the answer bytes that have arrived by `nowNs`.
  QByteArray TakeArrived(qint64 nowNs);
  // When the next answer byte arrives, or the concentrator's command ends
  // (which schedules its answer); nullopt when neither is under way.
  std::optional<qint64> NextArrivalNs() const;

  std::vector<Device>& Devices() { return devices_; }
  const std::vector<Device>& Devices() const { return devices_; }
  // The first device with this primary address / ID; nullptr if none.
  Device* FindByAddress(int address);
  const Device* FindByAddress(int address) const;
  Device* FindById(quint32 id);
  const Device* FindById(quint32 id) const;

  // Told about every frame the devices heard, with the bytes put on the line
  // in answer (empty for silence); devices on another frame than the rest
  // hear their own. For logging.
  std::function<void(const Frame& frame, const QByteArray& answer)> OnFrame;

  // The concentrator on this segment, if there is one. It hears the master's
  // bytes in the frame of kConcentratorParity and 8 data bits, and a command
  // of its ends when the line has been quiet for kCommandQuietChars character
  // times after the last byte, and it starts to answer one character time
  // after that. The M-Bus devices forget what they held of a frame when
  // the concentrator took the bytes as its command (printable text can start
  // a frame but never end one), and the concentrator does not answer M-Bus
  // frames.
  static constexpr int kCommandQuietChars = 5;
  static constexpr Parity kConcentratorParity = Parity::Even;
  std::optional<Concentrator>& Kvx() { return concentrator_; }
  const std::optional<Concentrator>& Kvx() const { return concentrator_; }
  // Told about every command the concentrator answered, with its answer.
  std::function<void(const QByteArray& command, const QByteArray& answer)> OnCommand;

 private:
  struct Pending {
    qint64 doneNs;
    quint16 bits;  // the character's levels, see CharacterBits
  };
  // Devices with the same frame hear the same bytes.
  using FrameKey = std::pair<Parity, int>;
  void Schedule(const Device& device, const QByteArray& answer, qint64 frameDoneNs);
  // Puts an answer on the line in the given frame, its first character
  // starting at `startNs`.
  void Put(const QByteArray& answer, qint64 startNs, Parity parity, int dataBits);
  // Ends the concentrator's command when the line has been quiet long enough
  // by `nowNs`.
  void EndCommandBy(qint64 nowNs);
  std::optional<qint64> CommandEndNs() const;

  std::vector<Device> devices_;
  LineSettings line_{2400, Parity::Even, 8, 1};
  std::map<FrameKey, FrameParser> parsers_;
  std::deque<Pending> pending_;  // in time order
  std::optional<Concentrator> concentrator_;
  bool echo_ = false;
  qint64 lastMasterNs_ = 0;  // when the master's last byte had arrived
};

}  // namespace tarvio::sim
