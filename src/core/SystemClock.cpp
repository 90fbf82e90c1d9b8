/*
 * Real time sources: SystemClock reads the wall clock, counts monotonic nanoseconds from its
 * construction and sleeps the thread, while ServingClock's pause runs a nested event loop and
 * raises ticksHeld_ for its length. Each job timer keeps a reference to its clock and checks that
 * count at every timeout, so the clock must outlive its timers.
 */
#include "core/SystemClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace tarvio {
namespace {

class QtJobTimer : public JobTimer {
 public:
  explicit QtJobTimer(const SystemClock& clock) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this, &clock] {
      // A tick during a serving pause is dropped, not delayed; the QTimer keeps running, so the
      // next tick comes one interval later.
      if (!clock.TicksHeld()) Fire();
    });
  }
  void Start() override {
    // An interval of 0 leaves the timer stopped but marked running, so a later SetInterval starts
    // it.
    if (timer_.interval() > 0) timer_.start();
    enabled_ = true;
  }
  void Stop() override {
    timer_.stop();
    enabled_ = false;
  }
  bool IsRunning() const override { return enabled_; }
  void SetInterval(int ms) override {
    timer_.setInterval(ms);
    if (enabled_) {
      timer_.stop();
      // A new interval restarts a running timer, so its next tick is a whole new interval away.
      if (ms > 0) timer_.start();
    }
  }
  int Interval() const override { return timer_.interval(); }

 private:
  QTimer timer_;
  bool enabled_ = false;  // a timer with interval 0 is enabled but never ticks
};

}  // namespace

SystemClock::SystemClock() {
  elapsed_.start();
}

QDateTime SystemClock::Now() const {
  return QDateTime::currentDateTime();
}

qint64 SystemClock::MonoNs() const {
  return elapsed_.nsecsElapsed();
}

void SystemClock::Pause(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

void ServingClock::Pause(int ms) {
  if (ms <= 0) return;
  // Without an application object there is no event loop to serve, so the thread sleeps.
  if (QCoreApplication::instance() == nullptr) {
    SystemClock::Pause(ms);
    return;
  }
  // A guard object does the counting, so nested pauses add up and the count drops again however
  // the loop ends.
  struct Holding {
    int& held;
    explicit Holding(int& h) : held(h) { ++held; }
    ~Holding() { --held; }
  } holding(ticksHeld_);
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  // Socket notifiers stay out, leaving a port's bytes queued for the job's own reply check.
  loop.exec(QEventLoop::ExcludeSocketNotifiers);
}

std::unique_ptr<JobTimer> SystemClock::CreateTimer() {
  return std::make_unique<QtJobTimer>(*this);
}

}  // namespace tarvio
