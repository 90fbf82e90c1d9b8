#pragma once

#include "core/Feedback.h"

#include <QString>

#include <vector>

namespace tarvio {

// A job that talks on the bus: the search and read loop, secondary and
// automatic addressing, batch programming, the concentrator's jobs. Every such
// job shares the one port and its one input queue, so only one may run at a
// time; otherwise one job would read another's replies.
class BusJob {
 public:
  virtual ~BusJob() = default;
  // What the job does, for the lines that name it ("a search of the bus").
  virtual QString BusJobName() const = 0;
  // Whether the job holds the bus now: its timer runs, or its blocking run is
  // under way. Derived from the job's own state, never kept apart from it.
  virtual bool BusJobRunning() const = 0;
  // Stops the job at once, without its closing lines: the port has gone.
  virtual void AbortBusJob() = 0;
};

// Knows every bus job of a station and tells a starter whether the bus is
// free.
class BusJobs {
 public:
  explicit BusJobs(Feedback& feedback) : feedback_(feedback) {}

  void Register(BusJob& job) { jobs_.push_back(&job); }
  // For a job that goes before the station does.
  void Unregister(const BusJob& job) { std::erase(jobs_, &job); }
  // The job that holds the bus; nullptr when it is free.
  BusJob* Running() const;
  // True when `starter` may start: the bus is free, or `starter` itself holds
  // it (a job may restart itself). Otherwise adds one line naming the job
  // that holds the bus to `memo`, and returns false.
  bool MayStart(const BusJob& starter, Memo memo = Memo::Current) {
    return MayStart(starter, starter.BusJobName(), memo);
  }
  // The same for a job with several starters: `action` names the one that
  // was not started.
  bool MayStart(const BusJob& starter, const QString& action, Memo memo = Memo::Current);
  // The line that refuses `action` while `running` holds the bus (also for a
  // job that must not restart itself while it waits for an answer).
  void Refuse(const BusJob& running, const QString& action, Memo memo = Memo::Current);
  // The port went away: stops whichever job holds the bus, with one line in
  // the memo of the first tab.
  void AbortOnPortLost();

 private:
  Feedback& feedback_;
  std::vector<BusJob*> jobs_;
};

}  // namespace tarvio
