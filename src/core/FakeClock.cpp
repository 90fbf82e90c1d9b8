/*
 * Provides a test clock that moves only when told to. nowNs_ counts nanoseconds from start_, and
 * Now() adds that count to the wall time. Each timer it creates registers in timers_ and fires
 * only inside Advance or RunUntilIdle, earliest due first. Pause moves time forward but fires no
 * timer.
 */
#include "core/FakeClock.h"

#include <algorithm>
#include <limits>

namespace tarvio {

class FakeClock::Timer : public JobTimer {
 public:
  explicit Timer(FakeClock* clock) : clock_(clock) { clock_->timers_.push_back(this); }
  ~Timer() override {
    // The timer unregisters itself; after the clock is destroyed, Detach has cleared clock_ so
    // nothing is touched.
    if (clock_) std::erase(clock_->timers_, this);
  }
  void Start() override {
    // Starting a running timer keeps its due time; only a stopped timer counts a fresh interval
    // from now.
    if (!running_) dueNs_ = clock_->nowNs_ + IntervalNs();
    running_ = true;
  }
  void Stop() override { running_ = false; }
  bool IsRunning() const override { return running_; }
  void SetInterval(int ms) override {
    intervalMs_ = ms;
    // A new interval restarts the wait, whether the timer runs or not.
    dueNs_ = clock_->nowNs_ + IntervalNs();
  }
  int Interval() const override { return intervalMs_; }

  // An interval of 0 is never due, so such a timer never fires.
  bool Due(qint64 limitNs) const { return running_ && intervalMs_ > 0 && dueNs_ <= limitNs; }
  qint64 DueNs() const { return dueNs_; }
  void Tick() {
    // Ticks missed while the thread was paused are not made up, as with a
    // window timer: the next one falls one interval after this one.
    dueNs_ = clock_->nowNs_ + IntervalNs();
    Fire();
  }
  void Detach() { clock_ = nullptr; }

 private:
  qint64 IntervalNs() const { return qint64(intervalMs_) * 1000000; }
  FakeClock* clock_;
  int intervalMs_ = 1000;
  bool running_ = false;
  qint64 dueNs_ = 0;
};

FakeClock::FakeClock(QDateTime start) : start_(std::move(start)) {}

FakeClock::~FakeClock() {
  for (Timer* t : timers_) t->Detach();
}

QDateTime FakeClock::Now() const {
  // Division truncates, so sub-millisecond time does not show in Now().
  return start_.addMSecs(nowNs_ / 1000000);
}

void FakeClock::Pause(int ms) {
  if (ms <= 0) return;
  nowNs_ += qint64(ms) * 1000000;
  pausedNs_ += qint64(ms) * 1000000;
}

std::unique_ptr<JobTimer> FakeClock::CreateTimer() {
  return std::make_unique<Timer>(this);
}

FakeClock::Timer* FakeClock::NextDue(qint64 limitNs) const {
  Timer* next = nullptr;
  for (Timer* t : timers_) {
    if (t->Due(limitNs) && (!next || t->DueNs() < next->DueNs())) next = t;
  }
  return next;
}

void FakeClock::Advance(qint64 ms) {
  const qint64 target = nowNs_ + ms * 1000000;
  // A 1000 ms timer started at 0, advanced by 2500 ms, ticks at 1000 and 2000 and ends at 2500.
  while (Timer* t = NextDue(target)) {
    // A tick may pause, which moves time past the due point of others.
    nowNs_ = std::max(nowNs_, t->DueNs());
    t->Tick();
  }
  nowNs_ = std::max(nowNs_, target);
}

bool FakeClock::RunUntilIdle(qint64 limitMs) {
  const qint64 limit = nowNs_ + limitMs * 1000000;
  while (Timer* t = NextDue(limit)) {
    nowNs_ = std::max(nowNs_, t->DueNs());
    t->Tick();
  }
  // True when no running timer with a positive interval is left; a periodic timer still running
  // when the limit is reached gives false.
  return std::none_of(timers_.begin(), timers_.end(),
                      [](const Timer* t) { return t->IsRunning() && t->Interval() > 0; });
}

void FakeClock::SetNow(const QDateTime& wall) {
  // Moves only the wall origin, so Now() returns `wall` while nowNs_ and the due times of timers
  // stay as they were.
  start_ = wall.addMSecs(-(nowNs_ / 1000000));
}

}  // namespace tarvio
