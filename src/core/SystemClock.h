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

 private:
  QElapsedTimer elapsed_;
};

}  // namespace tarvio
