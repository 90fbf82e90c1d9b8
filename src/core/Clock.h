#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace tarvio {

// Time as the program sees it: the local wall clock for log records and the
// status bar, a monotonic count for line timing, and the blocking pause that a
// few routines use on purpose (waiting telegrams, the per-byte send pause).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime Now() const = 0;
  virtual qint64 MonoNs() const = 0;
  // Blocks the calling thread; no timer fires meanwhile, as on the real thread.
  virtual void Pause(int ms) = 0;
};

// A window timer: a periodic tick while enabled. Setting the interval of a
// running timer restarts its wait. An interval of 0 never fires.
class JobTimer {
 public:
  virtual ~JobTimer() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  void SetOnTick(std::function<void()> tick) { onTick_ = std::move(tick); }

 protected:
  void Fire() {
    if (onTick_) onTick_();
  }

 private:
  std::function<void()> onTick_;
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  virtual std::unique_ptr<JobTimer> CreateTimer() = 0;
};

}  // namespace tarvio
