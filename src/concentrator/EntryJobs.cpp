/*
 * Runs the concentrator's batch jobs over the checked rows of the entry table. Start arms
 * Timer_auto; each tick finds the next checked row, checks its address and writes one command
 * through DoRow; Finish stops the timer and records the job's step in All_step. BitBtn41Click also
 * runs Timer_all, whose ticks read All_step to start the next job, so the chain advances only
 * after a job has finished. AbortBusJob stops both timers and clears the state.
 */
#include "concentrator/EntryJobs.h"

#include "concentrator/KvxCommands.h"
#include "core/Text.h"

namespace tarvio {
namespace {

using Job = EntryJobs::Job;

// Per job: the text of status panel 2 while it runs, its closing line, its
// name in the lines about the bus. The step of the chained run a job leaves
// behind is its number, DELETE's 9.
struct JobTexts {
  const char* status;
  const char* closing;
  const char* name;
};

JobTexts TextsOf(Job job) {
  switch (job) {
    case Job::Active:
      return {"Setting entries...", "Setting entry finished!", "the activation of KORVEX entries"};
    case Job::Unit:
      return {"Setting units...", "Setting units finished!", "the setting of KORVEX units"};
    case Job::Multiplier:
      return {"Setting multipliers...", "Setting multipliers finished!",
              "the setting of KORVEX multipliers"};
    case Job::Divider:
      return {"Setting dividers...", "Setting dividers finished!",
              "the setting of KORVEX dividers"};
    case Job::Initial:
      return {"Setting initial values...", "Setting initial values finished!",
              "the setting of KORVEX initial values"};
    case Job::Number:
      return {"Setting user numbers...", "Setting user numbers finished!",
              "the setting of KORVEX user numbers"};
    case Job::Text:
      return {"Setting free texts...", "Setting free text finished!",
              "the setting of KORVEX free texts"};
    case Job::Delete:
      return {"Deleting entries...", "Deleting devices finished!",
              "the deletion of KORVEX entries"};
    case Job::None:
      break;
  }
  return {"", "", "a KORVEX job"};
}

// The step is the job's position in the enum, ACTIVE 1 to TEXT 7; DELETE, at position 8, leaves 9.
// Example: UNIT finishing leaves 2, and the next tick of Timer_all starts MULTIPLIER (3).
int StepAfter(Job job) {
  return job == Job::Delete ? 9 : int(job);
}

const QString kChainName = QStringLiteral("the setting of all KORVEX parameters");

// An entry's address: digits only, at most 250. A digit string too long to
// convert counts as greater.
bool ValidAddress(const QString& address) {
  return BoundedNumber(address, 250).has_value();
}

}  // namespace

EntryJobs::EntryJobs(EntryTable& table, KvxPort& port, const Controls& controls, Feedback& feedback,
                     JobTimer& Timer_auto, JobTimer& Timer_all, BusJobs& busJobs,
                     std::function<void()> readout)
    : table_(table),
      port_(port),
      controls_(controls),
      feedback_(feedback),
      timer_(Timer_auto),
      allTimer_(Timer_all),
      busJobs_(busJobs),
      readout_(std::move(readout)) {
  timer_.SetOnTick([this] { Timer_autoTimer(); });
  allTimer_.SetInterval(kAllIntervalMs);
  allTimer_.SetOnTick([this] { Timer_allTimer(); });
}

QString EntryJobs::BusJobName() const {
  return allTimer_.IsRunning() ? kChainName : name_;
}

void EntryJobs::Start(Job job) {
  if (job == Job::None || !port_.Guard()) return;
  // Outside the chain, BusJobName gives name_, so name_ is set before the job is offered to
  // MayStart.
  name_ = TextsOf(job).name;
  if (!busJobs_.MayStart(*this, Memo::LogKvx)) return;
  // The question comes only after the bus is granted; answering No leaves the job state as it was.
  if (job == Job::Delete &&
      !feedback_.Ask("Close confirmation",
                     "This will delete selected devices from KORVEX memory, are you sure?")) {
    return;
  }
  Entry_job = job;
  // All_step 0 keeps a running chain from starting its next job until this one finishes; row 0 is
  // the header, so rows start at 1.
  All_step = 0;
  Entry_job_row = 1;
  feedback_.SetStatus(kPanelConcentrator, TextsOf(job).status);
  timer_.SetInterval(controls_.UD_delay);
  timer_.Start();
}

void EntryJobs::Timer_autoTimer() {
  // Unchecked rows are passed over within one tick, so each tick spends the delay on at most one
  // checked row.
  const StringGrid& grid = table_.Grid_devices2;
  while (Entry_job_row < grid.RowCount() && !table_.Checked(Entry_job_row)) ++Entry_job_row;
  // At or past the end: rows may have been deleted while the job ran.
  if (Entry_job_row >= grid.RowCount()) {
    Finish();
    return;
  }
  const int row = Entry_job_row;
  feedback_.SetProgress(kPanelConcentrator, row, grid.RowCount() - 1);
  const QString address = grid.Cell(kEntAddress, row);
  const QString error = "Error in device address at row " + QString::number(row);
  if (address.isEmpty()) {
    feedback_.AddLine(Memo::LogKvx, error);
  } else if (!ValidAddress(address)) {
    feedback_.AddLine(Memo::LogKvx, error + ", skipping");
  } else {
    DoRow(row, address);
  }
  // A row with an empty or invalid address is still used up. Example: four grid rows with rows 1
  // and 3 checked: the first tick sends row 1; the second passes row 2, sends row 3, and finishes
  // in the same tick because the next row, 4, reaches RowCount.
  ++Entry_job_row;
  if (Entry_job_row >= grid.RowCount()) Finish();
}

void EntryJobs::DoRow(int row, const QString& address) {
  const StringGrid& grid = table_.Grid_devices2;
  auto cell = [&](int col, const QString& fallback) {
    const QString text = grid.Cell(col, row);
    return text.isEmpty() ? fallback : text;
  };
  // Either the command and then its line, or only the line that skips it.
  auto send = [&](const QByteArray& command, const QString& what) {
    port_.Write(command);
    feedback_.AddLine(Memo::LogKvx, what + address + "...");
  };
  auto skip = [&](const QString& what) {
    feedback_.AddLine(Memo::LogKvx, "Skipping " + what + " of device " + address + "...wrong");
  };

  switch (Entry_job) {
    case Job::Active:
      send(kvx::SetEntry(address), "Activating device ");
      break;
    case Job::Unit: {
      const QString unit = grid.Cell(kEntUnit, row);
      // An empty unit is still sent, with an empty code; any other text than kWh, m3 and kJ, such
      // as "l", skips the row.
      const QString code = unit == "kWh" ? "1" : unit == "m3" ? "2" : unit == "kJ" ? "3" : "";
      if (!unit.isEmpty() && code.isEmpty()) {
        skip("unit");
      } else {
        send(kvx::SetUnit(address, code), "Setting unit of device ");
      }
      break;
    }
    case Job::Multiplier:
    case Job::Divider: {
      const bool multiplier = Entry_job == Job::Multiplier;
      const QString what = multiplier ? "multiplier" : "divider";
      // An empty cell sends 1; a value longer than four characters, such as "12345", is skipped
      // without a command.
      const QString value = cell(multiplier ? kEntMultiplier : kEntDivider, "1");
      if (value.size() > 4) {
        skip(what);
      } else {
        send(multiplier ? kvx::SetMultiplier(address, value) : kvx::SetDivider(address, value),
             "Setting " + what + " of device ");
      }
      break;
    }
    case Job::Initial:
      send(kvx::SetInitial(address, cell(kEntInitial, "0")), "Setting initial value of device ");
      break;
    case Job::Number: {
      const QString value = grid.Cell(kEntNumber, row);
      // The user number has no fallback: empty, or longer than three characters, skips the row.
      if (value.isEmpty() || value.size() > 3) {
        skip("user number");
      } else {
        send(kvx::SetNumber(address, value), "Setting user number of device ");
      }
      break;
    }
    case Job::Text:
      // An empty text is sent as one space, and any text is cut to its first 20 characters.
      send(kvx::SetText(address, cell(kEntText, " ").left(20)), "Setting free text of device ");
      break;
    case Job::Delete:
      send(kvx::DeleteEntry(address), "Deleting device ");
      break;
    case Job::None:
      break;
  }
}

void EntryJobs::Finish() {
  timer_.Stop();
  feedback_.AddLine(Memo::LogKvx, TextsOf(Entry_job).closing);
  // StepAfter reads Entry_job, so the step is recorded before the job is cleared; the chain's next
  // tick then sees it.
  All_step = StepAfter(Entry_job);
  Entry_job = Job::None;
  feedback_.SetStatus(kPanelConcentrator, "");
  feedback_.SetProgress(kPanelConcentrator, 0, 0);
}

void EntryJobs::BitBtn41Click() {
  if (!port_.Guard()) return;
  // Timer_all is not running yet, so BusJobName still reads name_, which is set here to the
  // chain's name before the bus is asked for.
  name_ = kChainName;
  if (!busJobs_.MayStart(*this, Memo::LogKvx)) return;
  feedback_.AddLine(Memo::LogKvx, "Setting all parameters consequently...");
  allTimer_.SetInterval(kAllIntervalMs);
  allTimer_.Start();
  Start(Job::Active);
}

void EntryJobs::Timer_allTimer() {
  // Ticks that come while a job runs find All_step 0 and do nothing; steps 1 to 6 start the job
  // after the one that finished, and step 7, after TEXT, ends the chain with the readout.
  if (All_step >= 1 && All_step <= 6) {
    Start(Job(All_step + 1));
  } else if (All_step == 7) {
    feedback_.AddLine(Memo::LogKvx, "All done!");
    allTimer_.Stop();
    if (readout_) readout_();
  } else if (All_step == StepAfter(Job::Delete) && !timer_.IsRunning()) {
    // "Delete selected entries" replaced the job the chain had started; no
    // step follows a deletion, and the chain would hold the bus for ever.
    allTimer_.Stop();
  }
}

void EntryJobs::AbortBusJob() {
  // With both timers stopped, BusJobRunning turns false; Entry_job_row is left as it is, since
  // Start resets it.
  timer_.Stop();
  allTimer_.Stop();
  Entry_job = Job::None;
  All_step = 0;
  feedback_.SetStatus(kPanelConcentrator, "");
  feedback_.SetProgress(kPanelConcentrator, 0, 0);
}

}  // namespace tarvio
