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

namespace tarvio {

// Searching the bus by primary address and reading the rows of the device
// table: one loop on Timer_UART whose ticks alternate between sending a
// REQ_UD2 and checking the reply one response delay later.
class SearchReadJob : public BusJob {
 public:
  SearchReadJob(DeviceTable& tables, BusJobState& job, const Controls& controls, MbusLink& mbus,
                Addressing& addressing, SerialPort& comm, const PortControl& port,
                Feedback& feedback, JobTimer& timer, BusJobs& busJobs);

  void Butt_searchClick();  // "Search m-bus net"
  void Butt_readClick();    // "Stop search"
  void BitBtn10Click();     // "Read selected row"
  void BitBtn16Click();     // "Read all checked"
  void Timer_UARTTimer();

  QString BusJobName() const override;
  bool BusJobRunning() const override { return timer_.IsRunning(); }
  void AbortBusJob() override;

 private:
  // Stops the reading: the timer and the storing of decoded values.
  void EndReading();
  void SendTick();
  void CheckTick();
  void EndSearch();
  // Sends REQ_UD2 to `address` with nothing left waiting from before.
  void Request(int address);
  // Drops the empty row that the search leaves after the last device it
  // appended; a table filled to its last row has none to drop.
  bool DropTrailingEmptyRow();

  DeviceTable& tables_;
  BusJobState& job_;
  const Controls& controls_;
  MbusLink& mbus_;
  Addressing& addressing_;
  SerialPort& comm_;
  const PortControl& port_;
  Feedback& feedback_;
  JobTimer& timer_;
  BusJobs& busJobs_;
};

}  // namespace tarvio
