/*
 * Keeps the registered bus jobs and decides, from each job's own running state, whether a new one
 * may start, writing the refusal line when it may not.
 */
#include "jobs/BusJobs.h"

namespace tarvio {

BusJob* BusJobs::Running() const {
  for (BusJob* job : jobs_) {
    if (job->BusJobRunning()) return job;
  }
  return nullptr;
}

bool BusJobs::MayStart(const BusJob& starter, const QString& action, Memo memo) {
  const BusJob* running = Running();
  // A job may restart itself; only a different running job blocks the start.
  if (running == nullptr || running == &starter) return true;
  Refuse(*running, action, memo);
  return false;
}

void BusJobs::Refuse(const BusJob& running, const QString& action, Memo memo) {
  feedback_.AddLine(memo, QStringLiteral("The bus is busy with %1; %2 was not started.")
                              .arg(running.BusJobName(), action));
}

void BusJobs::AbortOnPortLost() {
  // Aborts every job that reports itself running, not just the first one that Running would
  // return.
  for (BusJob* job : jobs_) {
    if (!job->BusJobRunning()) continue;
    // Named before it stops: a stopped job may no longer know what it was.
    const QString name = job->BusJobName();
    job->AbortBusJob();
    feedback_.AddLine(Memo::Current, QStringLiteral("Stopped %1: the port was lost.").arg(name));
  }
}

}  // namespace tarvio
