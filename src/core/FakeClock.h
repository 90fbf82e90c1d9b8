#pragma once

#include "core/Clock.h"

#include <vector>

namespace tarvio {

// Virtual time for tests and benchmarks. Pause() moves time on without firing
// anything (the thread is blocked); Advance() plays the event loop: it moves
// time on and fires every timer that falls due, in time order.
class FakeClock : public Clock, public TimerFactory {
 public:
  explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 6), QTime(14, 5, 9)));
  ~FakeClock() override;

  QDateTime Now() const override;
  qint64 MonoNs() const override { return nowNs_; }
  void Pause(int ms) override;
  std::unique_ptr<JobTimer> CreateTimer() override;

  void Advance(qint64 ms);
  // Fires due timers until none is running or `limitMs` of virtual time passed.
  // Returns true when all timers stopped.
  bool RunUntilIdle(qint64 limitMs);
  void SetNow(const QDateTime& wall);
  qint64 PausedMs() const { return pausedNs_ / 1000000; }

 private:
  class Timer;
  friend class Timer;
  Timer* NextDue(qint64 limitNs) const;

  QDateTime start_;
  qint64 nowNs_ = 0;
  qint64 pausedNs_ = 0;
  std::vector<Timer*> timers_;
};

}  // namespace tarvio
