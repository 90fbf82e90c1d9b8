#pragma once

#include "core/BusJobState.h"
#include "core/Clock.h"
#include "core/Controls.h"
#include "core/Feedback.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "decode/Decoder.h"
#include "jobs/AutoAddressingJob.h"
#include "jobs/BusJobs.h"
#include "jobs/FastBus.h"
#include "jobs/FastBusScan.h"
#include "jobs/FullReadJob.h"
#include "jobs/ProgrammingJob.h"
#include "jobs/Replies.h"
#include "jobs/SearchReadJob.h"
#include "jobs/SecondaryAddressingJob.h"
#include "jobs/SecondarySearch.h"
#include "mbus/Addressing.h"
#include "mbus/MbusLink.h"
#include "mbus/Programming.h"
#include "serial/PortControl.h"
#include "serial/SerialPort.h"
#include "table/DeviceFile.h"
#include "table/DeviceTable.h"
#include "table/Export.h"

#include <memory>

namespace tarvio {

// What the core needs from the outside world.
struct Seams {
  Clock& clock;
  TimerFactory& timers;
  Feedback& feedback;
  const Formats& formats;
  const Platform& platform;
  LinkFactory& links;
};

// The bus master's working state and services, without a window: the port,
// the link layer, the telegram routines, the job timers and the control values
// they read. The window, the command line and the tests each build one.
class Station {
 public:
  explicit Station(const Seams& seams);

  // Sets the response delay and retimes the bus timers (a running timer
  // restarts its wait).
  void SetResponseDelay(int ms);

  Seams seams;
  Controls controls;
  // Which bus job holds the port; every job is registered here.
  BusJobs busJobs;
  DeviceTable tables;
  DeviceFiles files;
  Exports exports;
  BusJobState job;
  Decoder decoder;
  SerialPort Comm1;
  PortControl port;
  MbusLink mbus;
  std::unique_ptr<JobTimer> Timer_select;
  Addressing addressing;
  std::unique_ptr<JobTimer> Timer_UART;
  SearchReadJob search;
  Programming programming;
  std::unique_ptr<JobTimer> Timer_program;
  ProgrammingJob program;
  // The last reply of each device, for the record view.
  Replies replies;
  // Every telegram of meters' replies, for scripts (tarvio-cli read --full).
  std::unique_ptr<JobTimer> Timer_full;
  FullReadJob fullRead;
  SecondaryAddressingJob secondary;  // on Timer_select
  AutoAddressingJob autoAddressing;
  // The fast bus engine and the jobs on it: the search at the line's speed
  // and the search by secondary address.
  std::unique_ptr<JobTimer> Timer_fast;
  FastBus fast;
  FastScanJob fastScan;
  SecondarySearchJob secondarySearch;
};

}  // namespace tarvio
