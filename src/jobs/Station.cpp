/*
 * Builds the station's services and jobs and wires them together. Members are constructed in their
 * declaration order, not in the order written below, so any member handed another member or a
 * dereferenced timer needs that one declared earlier, as Timer_select is before addressing and
 * secondary, which share it.
 */
#include "jobs/Station.h"

namespace tarvio {

Station::Station(const Seams& s)
    : seams(s),
      busJobs(s.feedback),
      tables(controls, s.feedback),
      files(tables, s.feedback),
      exports(tables, controls, s.feedback),
      decoder(tables, job, controls, s.clock, s.feedback, s.formats),
      port(Comm1, s.links, s.clock, s.feedback),
      mbus(Comm1, controls, s.clock, s.feedback, s.formats, s.platform),
      Timer_select(s.timers.CreateTimer()),
      addressing(mbus, Comm1, port, controls, s.clock, s.feedback, *Timer_select),
      Timer_UART(s.timers.CreateTimer()),
      search(tables, job, controls, mbus, addressing, Comm1, port, s.feedback, *Timer_UART,
             busJobs),
      programming(mbus, port, s.clock, s.feedback),
      Timer_program(s.timers.CreateTimer()),
      program(tables, job, mbus, programming, addressing, Comm1, port, s.feedback, *Timer_program,
              busJobs),
      Timer_full(s.timers.CreateTimer()),
      fullRead(Comm1, port, controls, s.clock, s.feedback, s.formats, s.platform, *Timer_full,
               busJobs),
      secondary(tables, job, controls, mbus, addressing, port, s.feedback, *Timer_select, busJobs),
      autoAddressing(tables, job, controls, mbus, addressing, port, s.feedback, busJobs),
      Timer_fast(s.timers.CreateTimer()),
      fast(Comm1, port, mbus, s.clock, *Timer_fast),
      fastScan(search, job, controls, mbus, addressing, port, s.clock, s.feedback, fast),
      secondarySearch(search, job, mbus, port, s.feedback, fast, busJobs) {
  // Every job is registered, so MayStart and AbortOnPortLost see all seven, the secondary search
  // included.
  busJobs.Register(search);
  busJobs.Register(program);
  busJobs.Register(fullRead);
  busJobs.Register(secondary);
  busJobs.Register(autoAddressing);
  busJobs.Register(fastScan);
  busJobs.Register(secondarySearch);
  // Clearing the table also calls ClearTakenAddresses on the secondary addressing job.
  tables.onClearTable = [this] { secondary.ClearTakenAddresses(); };
  // A device that went away stops whichever job was working on it.
  port.OnPortLost = [this] { busJobs.AbortOnPortLost(); };
  // Every reply that passes a reply check is decoded into the tables.
  mbus.DecodeReply = [this](const QString& reply) {
    // Each reply that reaches the hook is kept for the record view before it is decoded.
    replies.Keep(reply);
    decoder.DecodeReply(reply);
  };
  // Applies the starting delay to the four job timers; Timer_fast is not among those
  // SetResponseDelay retimes.
  SetResponseDelay(controls.UD_delay);
}

void Station::SetResponseDelay(int ms) {
  // The control value and the timers' interval change together, so the waiting routines and the
  // timed jobs use the same delay.
  controls.UD_delay = ms;
  Timer_select->SetInterval(ms);
  Timer_UART->SetInterval(ms);
  Timer_program->SetInterval(ms);
  Timer_full->SetInterval(ms);
}

}  // namespace tarvio
