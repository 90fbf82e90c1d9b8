/*
 * Programs one setting into each checked row of the device table. A starter checks the port, its
 * control and the table, stores the step's code and calls Start, which resets the rows and starts
 * the timer. Ticks alternate on job_.Send_phase between SendTick and CheckTick. SendTick skips
 * unchecked rows, validates the address cell, purges the port and sends through SendStep.
 * CheckTick sets the expected reply, checks checked rows and moves both row counters on. The combo
 * handlers keep the texts the starters read and turn parity and pulse width into list positions.
 */
#include "jobs/ProgrammingJob.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "decode/Dictionaries.h"

#include <optional>
#include <utility>

namespace tarvio {
namespace {

const QString kNothingToProgram = QStringLiteral("Nothing to program...");

// The primary address in an Address cell of digits only (leading zeros
// allowed) up to 250; nullopt for any other text.
// The item's position in the list, 0 ("Not changed") for any other text.
quint8 CodeOf(const QStringList& items, const QString& text) {
  // A missing text (index -1) gives 0, the same code as "Not changed". Example: "Even" in Parities
  // gives 2.
  const qsizetype index = items.indexOf(text);
  return index < 0 ? 0 : quint8(index);
}

QString ItemOrEmpty(const QStringList& items, const QString& text) {
  // A text outside the list becomes empty, which the starters take as nothing chosen.
  return items.contains(text) ? text : QString();
}

}  // namespace

const QStringList& ProgrammingChoices::Media() {
  static const QStringList kItems = {
      "Electricity", "Hot water",  "Cold water", "Heat cost allocator",
      "Heat meter",  "Cold meter", "Gas",        "Other"};
  return kItems;
}

const QStringList& ProgrammingChoices::Units() {
  static const QStringList kItems = {"l", "Wh", "kJ", "N/A"};
  return kItems;
}

const QStringList& ProgrammingChoices::Volumes() {
  static const QStringList kItems = {"0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000"};
  return kItems;
}

const QStringList& ProgrammingChoices::BaudRates() {
  static const QStringList kItems = {"300", "2400", "4800", "9600"};
  return kItems;
}

// A position is the code CodeOf gives: Odd 1, Even 2, None 3.
const QStringList& ProgrammingChoices::Parities() {
  static const QStringList kItems = {"Not changed", "Odd", "Even", "None"};
  return kItems;
}

// As with parities, the position is the code: "5ms" 1 up to "100ms" 5.
const QStringList& ProgrammingChoices::PulseWidths() {
  static const QStringList kItems = {"Not changed", "5ms", "10ms", "20ms", "50ms", "100ms"};
  return kItems;
}

// Any other text, "Other" and "Heat cost allocator" included, gives "N/A".
QString ProgrammingChoices::ProposedUnit(const QString& medium) {
  if (medium == "Electricity") return "Wh";
  if (medium == "Cold water" || medium == "Hot water" || medium == "Gas") return "l";
  if (medium == "Heat meter" || medium == "Cold meter") return "kJ";
  return "N/A";
}

ProgrammingJob::ProgrammingJob(DeviceTable& tables, BusJobState& job, MbusLink& mbus,
                               Programming& programming, Addressing& addressing, SerialPort& comm,
                               const PortControl& port, Feedback& feedback, JobTimer& timer,
                               BusJobs& busJobs)
    : tables_(tables),
      job_(job),
      mbus_(mbus),
      programming_(programming),
      addressing_(addressing),
      comm_(comm),
      port_(port),
      feedback_(feedback),
      timer_(timer),
      busJobs_(busJobs) {
  timer_.SetOnTick([this] { Timer_programTimer(); });
}

bool ProgrammingJob::PortOpen(const QString& message) {
  if (port_.Port_open) return true;
  feedback_.ShowMessage(message);
  return false;
}

bool ProgrammingJob::TableEmpty() const {
  const StringGrid& devices = tables_.Grid_devices;
  // Counted as empty when there are at most two rows and row 1, the first row the job sends to,
  // has no address.
  return devices.RowCount() <= 2 && devices.Cell(kColAddress, 1).isEmpty();
}

void ProgrammingJob::Refuse(const QString& line) {
  feedback_.AddLine(Memo::Current, line);
  feedback_.SetStatus(kPanelBus, line);
}

void ProgrammingJob::Start(Step step) {
  Program_step = step;
  // The rows restart at 1 even when a run is under way, so a new step starts again from the top.
  job_.Read_row = 1;
  job_.Job_row = 1;
  job_.Store_values = true;
  job_.Send_phase = true;
  job_.Single_row = false;
  logFailureShown_ = false;
  timer_.Start();
}

void ProgrammingJob::Stop() {
  timer_.Stop();
  job_.Store_values = false;
  feedback_.SetProgress(kPanelBus, 0, 0);
}

void ProgrammingJob::Butt_set_mediumClick() {
  if (!PortOpen()) return;
  if (controls.Combo_medium.isEmpty()) return Refuse("Select medium for meters...");
  if (TableEmpty()) return feedback_.AddLine(Memo::Current, kNothingToProgram);
  if (!busJobs_.MayStart(*this)) return;
  // The step's code is stored only after the bus has been granted.
  Medium_code = MediumCode(controls.Combo_medium);
  Start(kSetMedium);
}

void ProgrammingJob::Butt_typeClick() {
  if (!PortOpen()) return;
  if (controls.Combo_volume.isEmpty()) {
    return feedback_.AddLine(Memo::Current, "First select volume...");
  }
  if (controls.Combo_unit.isEmpty())
    return feedback_.AddLine(Memo::Current, "First select unit...");
  if (!ProgrammingChoices::Units().contains(controls.Combo_unit)) {
    return feedback_.AddLine(Memo::Current, "Incorrect unit. Allowable units are l,Wh,kJ,N/A.");
  }
  // An empty medium ends here without any line in the memo.
  if (controls.Combo_medium.isEmpty()) return;
  if (TableEmpty()) return feedback_.AddLine(Memo::Current, kNothingToProgram);
  if (!busJobs_.MayStart(*this)) return;
  Medium_code = MediumCode(controls.Combo_medium);
  Unit_vif = UnitVolumeVif(controls.Combo_volume, controls.Combo_unit);
  Start(kUnitAndVolume);
}

void ProgrammingJob::Butt_baudClick() {
  if (!PortOpen()) return;
  if (TableEmpty()) return feedback_.AddLine(Memo::Current, kNothingToProgram);
  quint8 code = 0;
  bool found = false;
  // BaudCode fills code and found through its references; an unknown rate is refused.
  BaudCode(controls.Combo_mbus_baud, code, found);
  if (!found) return Refuse("Wrong baud rate defined...");
  if (!busJobs_.MayStart(*this)) return;
  Baud_code = code;
  Start(kBaud);
}

void ProgrammingJob::Butt_parityClick() {
  if (!PortOpen("Open serial port first")) return;
  if (controls.Combo_mbus_parity.isEmpty()) return Refuse("Select parity...");
  if (TableEmpty()) return feedback_.AddLine(Memo::Current, kNothingToProgram);
  if (!busJobs_.MayStart(*this)) return;
  // Parity_code was already set by Combo_mbus_parityChange; nothing is prepared here.
  Start(kParity);
}

void ProgrammingJob::Butt_pulseClick() {
  if (!PortOpen()) return;
  if (controls.Combo_mbus_pulse.isEmpty()) return Refuse("Select pulse width...");
  if (TableEmpty()) return feedback_.AddLine(Memo::Current, kNothingToProgram);
  if (!busJobs_.MayStart(*this)) return;
  Start(kPulseWidth);
}

void ProgrammingJob::Butt_lockClick() {
  if (!PortOpen()) return;
  // Asked only when the bus is free to carry the lock out.
  if (!busJobs_.MayStart(*this)) return;
  const QString title = "Lock confirmation";
  if (!feedback_.Ask(title,
                     "If this device is locked you can not program it any more, are you sure?")) {
    return;
  }
  if (!feedback_.Ask(title, "Are you really sure? There is no turning back?")) return;
  Start(kLock);
}

void ProgrammingJob::Butt_set_dateClick() {
  if (!PortOpen()) return;
  if (TableEmpty()) return feedback_.AddLine(Memo::Current, kNothingToProgram);
  if (!busJobs_.MayStart(*this)) return;
  Start(kSetDate);
}

void ProgrammingJob::Butt_unlockClick() {
  if (!PortOpen()) return;
  if (TableEmpty()) return feedback_.AddLine(Memo::Current, "Nothing to unlock...");
  if (!busJobs_.MayStart(*this)) return;
  Start(kUnlock);
}

void ProgrammingJob::BitBtn27Click() {
  if (!PortOpen()) return;
  if (TableEmpty()) return feedback_.AddLine(Memo::Current, kNothingToProgram);
  // An empty result means no tariff could be built from the start times and durations.
  const QByteArray data = BuildTariffData(controls.Edit_start_time, controls.Edit_duration);
  if (data.isEmpty()) return feedback_.AddLine(Memo::Current, "Not any tarriff defined...");
  if (!busJobs_.MayStart(*this)) return;
  Tariff_data = data;
  Start(kTariffs);
}

void ProgrammingJob::Combo_mediumChange(const QString& text) {
  controls.Combo_medium = text;
  controls.Combo_unit = ProgrammingChoices::ProposedUnit(text);
}

void ProgrammingJob::Combo_unitChange(const QString& text) {
  controls.Combo_unit = ItemOrEmpty(ProgrammingChoices::Units(), text);
}

void ProgrammingJob::Combo_volumeChange(const QString& text) {
  controls.Combo_volume = ItemOrEmpty(ProgrammingChoices::Volumes(), text);
}

void ProgrammingJob::Combo_mbus_baudChange(const QString& text) {
  controls.Combo_mbus_baud = ItemOrEmpty(ProgrammingChoices::BaudRates(), text);
}

void ProgrammingJob::Combo_mbus_parityChange(const QString& text) {
  controls.Combo_mbus_parity = text;
  Parity_code = CodeOf(ProgrammingChoices::Parities(), text);
}

void ProgrammingJob::Combo_mbus_pulseChange(const QString& text) {
  controls.Combo_mbus_pulse = text;
  Pulse_code = CodeOf(ProgrammingChoices::PulseWidths(), text);
}

void ProgrammingJob::Timer_programTimer() {
  // A tick is no handler of the window: an error is shown here, and the job
  // goes on with its next tick.
  try {
    // Each tick does one half of a row's work: send, then check one response delay later.
    if (job_.Send_phase) {
      SendTick();
    } else {
      CheckTick();
    }
  } catch (const Error& error) {
    feedback_.ShowMessage(error.Text());
  }
}

void ProgrammingJob::SendTick() {
  // Flipped first, so every exit below, the skips included, leads to a check tick next; sentTo_ is
  // cleared so the check tick knows whether anything went out.
  job_.Send_phase = false;
  sentTo_.clear();
  const StringGrid& devices = tables_.Grid_devices;
  // Unchecked rows cost no tick of their own.
  while (job_.Job_row < devices.RowCount() && !tables_.Checked(job_.Job_row)) {
    ++job_.Job_row;
    ++job_.Read_row;
  }
  if (job_.Job_row >= devices.RowCount()) return Stop();
  // The total is RowCount() - 1 because device rows start at 1.
  feedback_.SetProgress(kPanelBus, job_.Job_row, devices.RowCount() - 1);

  const QString cell = devices.Cell(kColAddress, job_.Job_row);
  const QString row = QString::number(job_.Job_row);
  if (cell.isEmpty()) {
    return feedback_.AddLine(Memo::Current, "Error in device primary address at row " + row);
  }
  // A non-number, or a number above kMaxRows, is skipped with its own line.
  const std::optional<int> address = BoundedNumber(cell, DeviceTable::kMaxRows);
  if (!address) {
    return feedback_.AddLine(Memo::Current,
                             "Error in device primary address at row " + row + ", skipping");
  }
  QString id;
  if (Program_step == kSetMedium) {
    // The ID is converted pair by pair: a short one would be read past its end.
    id = devices.Cell(kColId, job_.Job_row);
    if (id.size() != 8 || !AllDigits(id)) {
      return feedback_.AddLine(Memo::Current, "Error in device ID at row " + row + ", skipping");
    }
  }
  // Whatever came in late for an earlier telegram would spoil this reply.
  comm_.Purge();
  sentTo_ = cell;
  // A sender that refuses has found the port closed: every further row would
  // refuse again, each with its own message box.
  QString logFailure;
  try {
    // A refusing sender stops the whole job, not just this row.
    if (!SendStep(quint8(*address), id)) return Stop();
  } catch (const LogWriteError& error) {
    // The telegram has gone out, so the row still gets its line below.
    logFailure = error.Text();  // the telegram has gone out
  }
  // The port went away while the telegram was written (a hang-up is reported
  // inside the window's pauses): the job has been stopped with its line.
  if (!timer_.IsRunning()) return;

  static const char* const kLines[] = {
      "",
      "Programming medium of device ",
      "Programming volume&unit of device ",
      "Programming baud rate of device ",
      "Programming parity of device ",
      "Programming pulse width of device ",
      "Locking device ",
      "Setting date&time of device ",
      "Unlocking device ",
      "Programming tarriffs in device ",
  };
  // Indexed by Program_step, with the empty entry for kNone. Example: kBaud (3) gives "Programming
  // baud rate of device " plus the cell.
  feedback_.AddLine(Memo::Current, kLines[Program_step] + cell);
  // std::exchange sets the flag and returns its old value, so only the first log failure of a run
  // opens a message box.
  if (!logFailure.isEmpty() && !std::exchange(logFailureShown_, true)) {
    feedback_.ShowMessage(logFailure);
  }
}

bool ProgrammingJob::SendStep(quint8 address, const QString& id) {
  switch (Program_step) {
    case kSetMedium:
      return programming_.SendIdentification(address, Medium_code, id);
    case kUnitAndVolume:
      return programming_.SendTypeAndValue(address, Medium_code, Unit_vif);
    case kBaud:
      return programming_.SendBaudChange(address, Baud_code, BaudText(Baud_code));
    case kParity:
      return programming_.SendParity(address, Parity_code);
    case kPulseWidth:
      return programming_.SendPulseWidth(address, Pulse_code);
    case kLock:
      addressing_.ApplicationReset(address);
      // The lock is an application reset through the addressing and never counts as refused.
      return true;
    case kSetDate:
      return programming_.SendDateTime(address);
    case kUnlock:
      return programming_.SendUnlock(address);
    case kTariffs:
      return programming_.SendTariffs(address, Tariff_data);
    default:
      // kNone or any other value refuses, which stops the job.
      return false;
  }
}

void ProgrammingJob::CheckTick() {
  // A counter acknowledges the baud-rate switch (at its old rate, before it
  // changes) and the lock with a single E5; every other step with its data.
  mbus_.Expect_ack = ExpectsAck();
  mbus_.Expect_long = !ExpectsAck();
  job_.Send_phase = true;
  // Unchecked rows are not checked; SendTick's loop normally leaves Job_row on a checked row.
  if (tables_.Checked(job_.Job_row)) {
    mbus_.CheckReadReply();
    // A non-empty sentTo_ means this tick's telegram really went out to that row.
    if (Program_step == kBaud && mbus_.Ack_received && !sentTo_.isEmpty()) {
      const QString rate = BaudText(Baud_code);
      feedback_.AddLine(Memo::Current,
                        QStringLiteral("Device %1 acknowledged: it now talks at %2 baud; set the "
                                       "port to %2 baud to reach it")
                            .arg(sentTo_, rate));
    }
  }
  ++job_.Job_row;
  ++job_.Read_row;
  // Single_row stops after one row; Start clears it, so a full run walks to the end.
  if (job_.Job_row >= tables_.Grid_devices.RowCount() || job_.Single_row) Stop();
}

}  // namespace tarvio
