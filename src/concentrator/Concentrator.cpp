/*
 * Builds the concentrator on one station. Members are initialised in their declared order, so both
 * timers exist before the entry jobs take them, and the chained run ends by calling
 * functions.BitBtn43Click.
 */
#include "concentrator/Concentrator.h"

namespace tarvio {

Concentrator::Concentrator(Station& s)
    : station(s),
      port(s.port, s.Comm1, s.seams.feedback),
      console(s.Comm1, s.seams.feedback),
      entries(controls, s.seams.feedback),
      functions(port, controls, entries, s.seams.clock, s.seams.feedback),
      Timer_auto(s.seams.timers.CreateTimer()),
      Timer_all(s.seams.timers.CreateTimer()),
      jobs(entries, port, s.controls, s.seams.feedback, *Timer_auto, *Timer_all, s.busJobs,
           [this] { functions.BitBtn43Click(); }) {
  station.busJobs.Register(jobs);
  station.Comm1.OnRxChar = [this](int count) { console.Comm1RxChar(count); };
}

// The receive handler, which captures this, is cleared and the jobs are unregistered before the
// members go away.
Concentrator::~Concentrator() {
  station.Comm1.OnRxChar = nullptr;
  station.busJobs.Unregister(jobs);
}

void Concentrator::BitBtn55Click() {
  entries.BitBtn55Click(station.tables.Grid_devices);
}

void Concentrator::BitBtn57Click() {
  station.exports.ExportTable(entries.Grid_devices2);
}

void Concentrator::BitBtn60Click() {
  entries.BitBtn60Click(station.controls.Edit_separator);
}

}  // namespace tarvio
