#pragma once

#include "core/Clock.h"
#include "serial/SerialLink.h"
#include "sim/Bus.h"

#include <QByteArray>

#include <memory>

namespace tarvio::sim {

// The link behind the port name "SIM": the simulated bus in the same process,
// with the line's timing on the given clock.
//
// A written byte goes on the line as soon as the previous one has left it and
// has arrived at the devices one character time later. Answer bytes become
// readable when they have fully arrived; the received-characters event is
// raised by a job timer that is due when the next byte arrives, so under a
// fake clock it fires in Advance() and never during Pause(), as on the real
// user-interface thread.
class SimLink : public SerialLink {
 public:
  // The driver's input queue; bytes arriving while it is full are lost.
  static constexpr int kInputQueueSize = 4096;

  SimLink(Bus& bus, Clock& clock, TimerFactory& timers);
  ~SimLink() override;

  // Sets the bus to the master's line settings; never fails.
  void Open(const QString& name, const LineSettings& settings) override;
  void Close() override;
  bool WriteByte(quint8 byte) override;
  bool WriteText(const QByteArray& text) override;
  void SetRts(bool) override {}  // the simulated line has no modem lines
  // Pauses the clock until the last written byte has left the master.
  void DrainOutput() override;
  QByteArray ReadAvailable() override;
  int ReadInto(char* buffer, int count) override;
  // Empties the input queue. Bytes still on their way arrive later, as on a
  // real line; bytes already written are not called back.
  void Purge() override;

  bool IsOpen() const { return open_; }

 private:
  qsizetype Collect();  // bytes that arrived, whether the queue had room or not
  void Arm();
  void Tick();

  Bus& bus_;
  Clock& clock_;
  std::unique_ptr<JobTimer> timer_;
  bool open_ = false;
  // A read took in bytes and left some queued: the next tick raises the
  // event for them, as the driver raises one for every arrival.
  bool owed_ = false;
  qint64 lineFreeNs_ = 0;  // when the last written byte has left the master
  QByteArray input_;
};

}  // namespace tarvio::sim
