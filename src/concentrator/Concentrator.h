#pragma once

#include "concentrator/EntryJobs.h"
#include "concentrator/EntryTable.h"
#include "concentrator/KvxControls.h"
#include "concentrator/KvxFunctions.h"
#include "concentrator/KvxLine.h"
#include "jobs/Station.h"

#include <memory>

namespace tarvio {

// Everything the concentrator's tab does, without a window, built on a
// station: its port, clock, feedback, device table, exports and bus jobs.
// It takes the port's received-characters event for its console and
// registers its batch jobs with the station's bus jobs, so they never run
// together with a search, a reading, an addressing or a programming job.
class Concentrator {
 public:
  explicit Concentrator(Station& station);
  ~Concentrator();
  Concentrator(const Concentrator&) = delete;
  Concentrator& operator=(const Concentrator&) = delete;

  // "GET DATA FROM TARVIO TABLE": the entry table from the device table.
  void BitBtn55Click();
  // The export of the entry table (the toolbar's export on any tab but the
  // first).
  void BitBtn57Click();
  // "Import", with the separator of the exports.
  void BitBtn60Click();

  Station& station;
  KvxControls controls;
  KvxPort port;
  KvxConsole console;
  EntryTable entries;
  KvxFunctions functions;
  std::unique_ptr<JobTimer> Timer_auto;
  std::unique_ptr<JobTimer> Timer_all;
  EntryJobs jobs;
};

}  // namespace tarvio
