#pragma once

#include "core/BusJobState.h"
#include "core/Clock.h"
#include "core/Controls.h"
#include "core/Feedback.h"
#include "jobs/BusJobs.h"
#include "jobs/FastBus.h"
#include "jobs/SearchReadJob.h"
#include "mbus/Addressing.h"
#include "mbus/MbusLink.h"
#include "serial/PortControl.h"

namespace tarvio {

// "Search m-bus net" at the speed of the line (tarvio-cli scan --fast): the
// same addresses ("Start address" to "End address"), refusals, question,
// tables and lines as the search, but each REQ_UD2 is answered through the
// fast bus engine instead of two response delays. A reply is checked and
// decoded as the search checks it, so the rows it appends are the search's.
// A garbled reply is asked for again (the engine's retries); one still
// garbled counts as found, as in the search, but adds no row.
class FastScanJob : public BusJob {
 public:
  FastScanJob(SearchReadJob& search, BusJobState& job, const Controls& controls, MbusLink& mbus,
              Addressing& addressing, const PortControl& port, Clock& clock, Feedback& feedback,
              FastBus& fast);

  // Starts after the checks and the question of "Search m-bus net".
  void Start();
  // Stops where it is; the tables stay as a search that ended leaves them.
  void Stop();

  QString BusJobName() const override { return QStringLiteral("the fast search of the bus"); }
  bool BusJobRunning() const override { return running_; }
  void AbortBusJob() override { Stop(); }

 private:
  void Next();
  bool Judge(const QByteArray& received);
  void Answered();
  void Finish();

  SearchReadJob& search_;
  BusJobState& job_;
  const Controls& controls_;
  MbusLink& mbus_;
  Addressing& addressing_;
  const PortControl& port_;
  Clock& clock_;
  Feedback& feedback_;
  FastBus& fast_;
  bool running_ = false;
  int first_ = 1;
  qint64 startNs_ = 0;
};

}  // namespace tarvio
