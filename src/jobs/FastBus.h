#pragma once

#include "core/Clock.h"
#include "mbus/MbusLink.h"
#include "serial/PortControl.h"
#include "serial/SerialPort.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace tarvio {

// The fast bus engine's control values.
struct FastBusControls {
  // Added to the longest time a slave may take to start its answer, for the
  // delay of the converter (a USB adapter's latency, a gateway's network and
  // packing). Unset: kSerialMarginMs on a serial port, kTcpMarginMs over TCP.
  std::optional<int> marginMs;
  // How often a garbled answer is asked for again.
  int retries = 1;
  // Set: every answer is judged this long after its request whatever came
  // meanwhile, as the window's jobs judge after their response delay (for a
  // converter whose timing cannot be trusted). Unset: as fast as the line.
  std::optional<int> pacedMs;

  static constexpr int kSerialMarginMs = 20;
  static constexpr int kTcpMarginMs = 30;
};

// One request and its answer at a time, as fast as the line allows. The
// answer is judged the moment a complete frame has arrived (E5 is one byte,
// a short frame five, a long frame as many as its length field says, after
// the echo of an echoing converter), or once the line has stayed silent for
// the longest time EN 13757-2 gives a slave to start its answer (330 bit
// times + 50 ms) plus the converter's margin: never after a fixed wait sized
// for the longest reply. Bytes are taken as the port's received-characters
// event announces them; the silence is a one-shot job timer, so the engine
// runs on the fake clock and the simulated bus as the other jobs do.
//
// The engine is no job of its own: the bus jobs that use it (FastScanJob,
// SecondarySearchJob) hold the bus; it serves one of them at a time.
class FastBus {
 public:
  FastBus(SerialPort& comm, const PortControl& port, MbusLink& mbus, Clock& clock, JobTimer& timer);
  ~FastBus();

  FastBusControls controls;

  // One request and its answer.
  struct Exchange {
    // Arms the reply check and writes the telegram (a telegram routine).
    std::function<void()> send;
    // Judges what arrived, the echo included (empty: silence), with a reply
    // check; true when the answer was garbled and is worth asking for again.
    std::function<bool(const QByteArray& received)> judge;
    // After the last judgement.
    std::function<void()> then;
    // How often a garbled answer is asked for again.
    int retries = 0;
  };
  // Sends the request now; whatever waits in the port is dropped first. An
  // exchange under way is given up.
  void Run(Exchange exchange);
  // Gives up the exchange under way: nothing of it is called any more.
  void Stop();
  bool Busy() const { return busy_; }

  // The margin in use on the open port.
  int MarginMs() const;
  // How long the line must stay silent after the request before the engine
  // takes it that nobody answers: 330 bit times at the line's rate + 50 ms +
  // the margin.
  qint64 SilenceNs() const;

 private:
  enum class Phase { Awaiting, Settling };
  void Send();
  void Arrived();
  // Starts the timer for the silence that ends the phase, measured from the
  // request's end or the last byte that came, whichever is later.
  void ArmSilence();
  void Silent();
  // `atSilence`: the line has been quiet since the last byte.
  void Judge(bool atSilence);
  // A complete frame after the echo; false while more must come.
  bool Complete() const;
  qint64 CharNs() const;

  SerialPort& comm_;
  const PortControl& port_;
  MbusLink& mbus_;
  Clock& clock_;
  JobTimer& timer_;
  Exchange exchange_;
  bool busy_ = false;
  Phase phase_ = Phase::Awaiting;
  int attempt_ = 0;
  // Counts exchanges, so that a callback that starts the next one is not
  // taken for the one that called it.
  quint64 generation_ = 0;
  qint64 requestEndNs_ = 0;
  qint64 lastByteNs_ = 0;
  QByteArray received_;
};

}  // namespace tarvio
