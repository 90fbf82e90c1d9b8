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

// The real clock for a program whose blocking jobs must still see what the
// event loop brings: its pause serves the loop (timers, and posted calls such
// as a port's report that the device went away, so a blocking job learns of it
// at its next pause), but no socket notifier (a port's bytes stay queued for
// the job's own reply check) and no job tick, as a blocked thread would run
// none. The command line's sessions use it; the window's clock adds to it.
class ServingClock : public SystemClock {
 public:
  void Pause(int ms) override;
};

}  // namespace tarvio
