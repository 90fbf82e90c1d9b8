#pragma once

#include "core/BusJobState.h"
#include "core/Controls.h"
#include "core/Feedback.h"
#include "jobs/BusJobs.h"
#include "mbus/Addressing.h"
#include "mbus/MbusLink.h"
#include "serial/PortControl.h"
#include "table/DeviceTable.h"

#include <functional>

namespace tarvio {

// "Address devices automatically": every device listed in the device table
// is selected by its ID (up to three attempts) and given the next primary
// address, counting up from "starting from  No.". The maker's counters take
// one address per input; for them the table is rebuilt with one row per
// input in the scratch table Grid_devices_temp.
//
// The whole run happens inside the click: it waits for each answer with the
// waiting telegrams of Addressing, which pause through the clock. Its
// replies go to the measurement view only, never into a table row.
class AutoAddressingJob : public BusJob {
 public:
  AutoAddressingJob(DeviceTable& tables, BusJobState& job, const Controls& controls, MbusLink& mbus,
                    Addressing& addressing, const PortControl& port, Feedback& feedback,
                    BusJobs& busJobs);

  // The run. False when it refused to start (port closed, duplicate IDs of
  // counters, the bus busy); true when it went through its rows, whatever
  // each device did.
  bool BitBtn25Click();

  // "starting from  No.": the first address handed out, 1..250.
  int UD_from = 1;

  QString BusJobName() const override { return QStringLiteral("the automatic addressing"); }
  bool BusJobRunning() const override { return running_; }
  // Ends the run after the telegram under way.
  void AbortBusJob() override { aborted_ = true; }

 private:
  bool HasDuplicateIds() const;
  // Up to three selections of `id`; true when one was acknowledged. False
  // also when the run was aborted meanwhile.
  bool Select(const QString& id);
  // The scratch rows of a counter that took address `address` from row
  // `row`; returns the next address.
  int AddInputRows(int row, const QString& id, int address, int* scratch);

  DeviceTable& tables_;
  BusJobState& job_;
  const Controls& controls_;
  MbusLink& mbus_;
  Addressing& addressing_;
  const PortControl& port_;
  Feedback& feedback_;
  BusJobs& busJobs_;
  bool running_ = false;
  bool aborted_ = false;
};

}  // namespace tarvio
