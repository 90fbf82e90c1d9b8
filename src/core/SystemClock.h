#pragma once

#include "core/Clock.h"

#include <QElapsedTimer>

namespace tarvio {

// The real clock: wall time, a monotonic counter, a real sleep, and QTimer
// based job timers (precise, on the thread that creates them).
class SystemClock : public Clock, public TimerFactory {
 public:
  SystemClock();
  QDateTime Now() const override;
  qint64 MonoNs() const override;
  void Pause(int ms) override;
  std::unique_ptr<JobTimer> CreateTimer() override;

  // True while a pause is under way. A pause that serves the event loop (the
  // window's) must still run no job: the job timers skip a tick that falls
  // due meanwhile, as a blocked thread would not run it; a running timer
  // ticks again one interval later.
  bool TicksHeld() const { return ticksHeld_ > 0; }

 protected:
  // Pauses that serve the event loop count themselves here.
  int ticksHeld_ = 0;

 private:
  QElapsedTimer elapsed_;
};

}  // namespace tarvio
