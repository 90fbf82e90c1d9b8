#pragma once

#include "concentrator/EntryTable.h"
#include "concentrator/KvxLine.h"
#include "core/Clock.h"
#include "core/Controls.h"
#include "core/Feedback.h"
#include "jobs/BusJobs.h"

#include <functional>

namespace tarvio {

// The concentrator's batch jobs: one command per checked row of the entry
// table, one row per tick of Timer_auto, paced by the response delay; and the
// chained run on Timer_all that starts the seven setting jobs one after the
// other and ends with the readout.
//
// The chained run is a sequence of these same jobs, sharing their state
// (All_step), and a job started by its button replaces the running one, also
// one the chain started; so the jobs and the chain are one bus job, which
// holds the bus while either timer runs.
class EntryJobs : public BusJob {
 public:
  enum class Job { None, Active, Unit, Multiplier, Divider, Initial, Number, Text, Delete };

  // The interval of Timer_all.
  static constexpr int kAllIntervalMs = 3333;

  // `readout` is "Set READOUT", the last step of the chained run.
  EntryJobs(EntryTable& table, KvxPort& port, const Controls& controls, Feedback& feedback,
            JobTimer& Timer_auto, JobTimer& Timer_all, BusJobs& busJobs,
            std::function<void()> readout);

  // The job buttons: port guard, for DELETE the question, then the job
  // starts; its first row is handled one response delay later.
  void Start(Job job);
  void BitBtn34Click() { Start(Job::Active); }      // "Set selected ACTIVE"
  void BitBtn35Click() { Start(Job::Unit); }        // "Set selected units"
  void BitBtn36Click() { Start(Job::Multiplier); }  // "Set selected MULTIPLIER"
  void BitBtn37Click() { Start(Job::Divider); }     // "Set selected DIVIDER"
  void BitBtn38Click() { Start(Job::Initial); }     // "Set selected INITIAL VALUE"
  void BitBtn39Click() { Start(Job::Number); }      // "Set selected USER NUMBER"
  void BitBtn40Click() { Start(Job::Text); }        // "Set selected FREE TEXT"
  void BitBtn42Click() { Start(Job::Delete); }      // "Delete selected entries"
  // One row of the running job.
  void Timer_autoTimer();

  // "Set consequently ALL PARAMETERS".
  void BitBtn41Click();
  // One step of the chained run.
  void Timer_allTimer();

  QString BusJobName() const override;
  bool BusJobRunning() const override { return timer_.IsRunning() || allTimer_.IsRunning(); }
  void AbortBusJob() override;

  Job Entry_job = Job::None;
  int Entry_job_row = 1;  // the next row to look at
  // The step of the chained run: 0 while a job runs, set by each job as it
  // finishes (1 ACTIVE ... 7 TEXT, 9 DELETE).
  int All_step = 0;

 private:
  // The job's work for one row whose address passed its check.
  void DoRow(int row, const QString& address);
  void Finish();

  // What the lines about the bus call the job being started or run.
  QString name_;

  EntryTable& table_;
  KvxPort& port_;
  const Controls& controls_;
  Feedback& feedback_;
  JobTimer& timer_;
  JobTimer& allTimer_;
  BusJobs& busJobs_;
  std::function<void()> readout_;
};

}  // namespace tarvio
