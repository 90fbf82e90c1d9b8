#include "jobs/Station.h"

namespace tarvio {

Station::Station(const Seams& s)
    : seams(s),
      tables(controls, s.feedback),
      port(Comm1, s.links, s.clock, s.feedback),
      mbus(Comm1, controls, s.clock, s.feedback, s.formats, s.platform),
      Timer_select(s.timers.CreateTimer()),
      addressing(mbus, Comm1, port, controls, s.clock, s.feedback, *Timer_select) {
  SetResponseDelay(controls.UD_delay);
}

void Station::SetResponseDelay(int ms) {
  controls.UD_delay = ms;
  Timer_select->SetInterval(ms);
}

}  // namespace tarvio
