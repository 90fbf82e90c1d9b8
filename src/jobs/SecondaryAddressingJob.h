#pragma once

#include "core/BusJobState.h"
#include "core/Clock.h"
#include "core/Controls.h"
#include "core/Feedback.h"
#include "jobs/BusJobs.h"
#include "mbus/Addressing.h"
#include "mbus/MbusLink.h"
#include "serial/PortControl.h"
#include "table/DeviceTable.h"

#include <array>

namespace tarvio {

// Reaching one device by its ID: "Select", "Set" (a new primary address for
// the selected device), "Deselect device", and "Add to table" for the device
// the measurement view shows. Each bus step sends one telegram of Addressing;
// Timer_select finishes it one response delay later and shows the outcome in
// the two labels, status panel 1 and the log memo.
//
// A selection that was acknowledged asks the device for its data
// (RequestData to FD); one more response delay later the same timer checks
// that reply and decodes it into the measurement view, so that the view shows
// the selected device and "Add to table" adds it. The replies of this job go
// to the measurement view only, never into a table row.
//
// While an answer is awaited the job holds the bus: another Select, Set or
// Deselect is refused with a memo line, so no answer is ever judged as
// another request's.
class SecondaryAddressingJob : public BusJob {
 public:
  SecondaryAddressingJob(DeviceTable& tables, BusJobState& job, Controls& controls, MbusLink& mbus,
                         Addressing& addressing, const PortControl& port, Feedback& feedback,
                         JobTimer& timer, BusJobs& busJobs);

  void BitBtn17Click();  // "Select"
  void BitBtn21Click();  // "Deselect device"
  void BitBtn18Click();  // "Set"
  // "Add to table"; BitBtn22, its twin in the measurement group, does the
  // same.
  void BitBtn19Click();
  void Timer_selectTimer();

  // Forgets every primary address handed out ("Clear table").
  void ClearTakenAddresses() { Taken_addresses.fill(false); }

  // "Set primary address": the field's text and its up-down's position
  // (1..250; the up-down keeps it there).
  QString Edit_primary = "1";
  int UD_set_address = 1;

  // Primary addresses 1..250 that a successful "Set" handed out since the
  // start or the last "Clear table"; index 0 is unused.
  std::array<bool, DeviceTable::kMaxRows + 1> Taken_addresses{};

  // What the last answers said, for callers that do not read the labels (the
  // command line): the last selection was acknowledged; the last address
  // change succeeded.
  bool Device_selected = false;
  bool Address_changed = false;

  QString BusJobName() const override;
  bool BusJobRunning() const override { return timer_.IsRunning(); }
  void AbortBusJob() override;

 private:
  // The starters' common last check: refused while this job waits for an
  // answer or another job holds the bus.
  bool MayStart(const QString& action);
  void FinishSelection();
  void FinishAddressChange();
  bool Taken(int address) const;

  DeviceTable& tables_;
  BusJobState& job_;
  Controls& controls_;
  MbusLink& mbus_;
  Addressing& addressing_;
  const PortControl& port_;
  Feedback& feedback_;
  JobTimer& timer_;
  BusJobs& busJobs_;

  // The selected device's data is awaited.
  bool collecting_ = false;
  // The ID of the selection being answered, and the one whose selection was
  // acknowledged last (empty after a deselection).
  QString sentId_;
  QString selectedId_;
  // The "Set" being answered: the address sent, the field's text then, and
  // the table row that the ID came from then (0: none). The answer belongs to
  // these, whatever the user changes meanwhile.
  int sentAddress_ = 0;
  QString sentText_;
  int sentRow_ = 0;
};

}  // namespace tarvio
