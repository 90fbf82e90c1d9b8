/*
 * Searches the bus by primary address and reads rows of the device table, both driven by one timer
 * whose ticks alternate between a send tick and a check tick through Send_phase in the shared
 * BusJobState. A send tick purges the port and sends a data request. The following check tick
 * judges the reply. In search mode the check counts answers address by address and ends past the
 * end address or past 250. In reading mode it walks the checked rows (or one selected row),
 * records a RowOutcome per row, and finishes with a response delay suggestion when nothing
 * answered or frames were garbled. Starters check the port, the controls and BusJobs before
 * setting Send_phase and starting the timer.
 */
#include "jobs/SearchReadJob.h"

#include "core/Text.h"

#include <algorithm>

namespace tarvio {
namespace {

const QString kNotConnected = QStringLiteral("You are not connected to any serial port!");

}  // namespace

SearchReadJob::SearchReadJob(DeviceTable& tables, BusJobState& job, const Controls& controls,
                             MbusLink& mbus, Addressing& addressing, SerialPort& comm,
                             const PortControl& port, Feedback& feedback, JobTimer& timer,
                             BusJobs& busJobs)
    : tables_(tables),
      job_(job),
      controls_(controls),
      mbus_(mbus),
      addressing_(addressing),
      comm_(comm),
      port_(port),
      feedback_(feedback),
      timer_(timer),
      busJobs_(busJobs) {
  // Every tick goes through Timer_UARTTimer; a starter sets Send_phase before Start so that the
  // first tick sends.
  timer_.SetOnTick([this] { Timer_UARTTimer(); });
}

void SearchReadJob::Butt_searchClick() {
  // BeginSearch does the checks and the clearing; it is shared with the fast search, which passes
  // itself as the starter.
  if (!BeginSearch(*this)) return;
  job_.Send_phase = true;
  timer_.Start();
}

bool SearchReadJob::BeginSearch(const BusJob& starter) {
  if (!port_.Port_open) {
    feedback_.ShowMessage(kNotConnected);
    return false;
  }
  // An empty count field refuses without any message.
  if (controls_.Edit_count.isEmpty()) return false;
  if (!HoldsNumber(controls_.Edit_count) || !HoldsNumber(controls_.Edit_count_min) ||
      controls_.UD_count > DeviceTable::kMaxRows ||
      controls_.UD_count_min > DeviceTable::kMaxRows) {
    feedback_.ShowMessage("Maximum allowed search count is 250 devices!");
    return false;
  }
  // Example: start address 10 with end address 5 is refused here.
  if (controls_.UD_count < controls_.UD_count_min) {
    feedback_.ShowMessage("Start address is greater than End address!");
    return false;
  }
  if (!busJobs_.MayStart(starter)) return false;
  if (!feedback_.Ask("Search confirmation",
                     "This will clear devices in the table, are you sure?")) {
    return false;
  }
  job_.Found_count = 0;
  badFrames_ = 0;
  job_.Search_mode = true;
  // The search begins at the start address; firstAddress_ keeps it for the progress bar while
  // Search_address moves on.
  job_.Search_address = controls_.UD_count_min;
  firstAddress_ = job_.Search_address;
  ClearTables();
  return true;
}

void SearchReadJob::ClearTables() {
  StringGrid& devices = tables_.Grid_devices;
  // Check marks are cleared while the row count still covers every body row.
  for (int row = 1; row < devices.RowCount(); ++row) tables_.SetChecked(row, false);
  devices.ClearBody();
  tables_.Grid_tarriff.ClearBody();
  // One header row and one empty body row remain for the search to fill.
  devices.SetRowCount(2);
  tables_.Grid_tarriff.SetRowCount(2);
  tables_.Grid_measurement.ClearBody();
  tables_.BitBtn24Click();
}

void SearchReadJob::Butt_readClick() {
  timer_.Stop();
  feedback_.SetProgress(kPanelBus, 0, 0);
  job_.Send_phase = false;
  feedback_.SetStatus(kPanelBus, "Total devices found = " + QString::number(job_.Found_count));
  // Only the device table loses its empty row: the Counters Data table keeps
  // one more after a stopped search.
  if (job_.Search_mode) DropTrailingEmptyRow();
  job_.Search_mode = false;
}

void SearchReadJob::BitBtn10Click() {
  if (!port_.Port_open) {
    feedback_.ShowMessage(kNotConnected);
    return;
  }
  // An empty address cell at the selected row means no device is listed there.
  if (tables_.Grid_devices.Cell(kColAddress, tables_.Selected_row).isEmpty()) {
    feedback_.AddLine(Memo::Current, "Nothing to read...");
    return;
  }
  if (!busJobs_.MayStart(*this)) return;
  // Outcomes are emptied so that Outcome() gives none for rows this reading never reaches.
  outcomes_.fill(std::nullopt);
  badFrames_ = 0;
  job_.Store_values = true;
  job_.Read_row = tables_.Selected_row;
  job_.Job_row = tables_.Selected_row;
  job_.Single_row = true;
  job_.Send_phase = true;
  timer_.Start();
}

void SearchReadJob::BitBtn16Click() {
  if (!port_.Port_open) {
    feedback_.ShowMessage(kNotConnected);
    return;
  }
  const StringGrid& devices = tables_.Grid_devices;
  // A table with only the header and one empty row counts as having nothing to read.
  if (devices.RowCount() == 2 && devices.Cell(kColAddress, 1).isEmpty()) {
    feedback_.AddLine(Memo::Current, "Nothing to read...");
    return;
  }
  if (!busJobs_.MayStart(*this)) return;
  outcomes_.fill(std::nullopt);
  badFrames_ = 0;
  job_.Store_values = true;
  job_.Read_row = 1;
  job_.Job_row = 1;
  job_.Search_mode = false;
  job_.Single_row = false;
  job_.Send_phase = true;
  timer_.Start();
}

void SearchReadJob::Timer_UARTTimer() {
  if (job_.Send_phase) {
    SendTick();
  } else {
    CheckTick();
  }
}

void SearchReadJob::SendTick() {
  // Send_phase is cleared first so the next tick checks even when this tick returns early.
  // requested_ stays false for a row skipped below, so its check records no reply.
  job_.Send_phase = false;
  requested_ = false;
  if (job_.Search_mode) {
    // False means the timer was stopped while sending; nothing more is shown.
    if (!Request(job_.Search_address)) return;
    const QString line = "Testing device " + QString::number(job_.Search_address);
    feedback_.SetStatus(kPanelBus, line);
    // The end address may change while the search runs; the search never
    // passes 250.
    const int last =
        std::max(std::min(controls_.UD_count, int(DeviceTable::kMaxRows)), job_.Search_address);
    // Example: first address 5, current 7, end 20 shows progress 3 of 16.
    feedback_.SetProgress(kPanelBus, job_.Search_address - firstAddress_ + 1,
                          last - firstAddress_ + 1);
    feedback_.AddLine(Memo::Current, line);
    return;
  }

  const StringGrid& devices = tables_.Grid_devices;
  if (!job_.Single_row) {
    // Unchecked rows are skipped, with Job_row and Read_row kept equal.
    while (!tables_.Checked(job_.Job_row) && job_.Job_row < devices.RowCount()) {
      ++job_.Job_row;
      ++job_.Read_row;
    }
    // Running past the last row ends the reading without another request.
    if (job_.Job_row >= devices.RowCount()) {
      FinishReading();
      return;
    }
  }

  if (!job_.Single_row) feedback_.SetProgress(kPanelBus, job_.Job_row, devices.RowCount() - 1);
  const QString cell = devices.Cell(kColAddress, job_.Job_row);
  const QString row = QString::number(job_.Job_row);
  if (cell.isEmpty()) {
    const QString line = "Error in device primary address at row " + row;
    feedback_.AddLine(Memo::Current, line);
    // This error outcome stays, because CheckTick records only when requested_ is true.
    SetOutcome(job_.Job_row, {RowOutcome::Status::Error, line, {}, {}, false});
    return;
  }
  // Leading zeros are allowed ("0007" is 7); a number too long for an int is
  // above 250 as well.
  const std::optional<int> address = BoundedNumber(cell, DeviceTable::kMaxRows);
  if (!address) {
    const QString line = "Error in device primary address at row " + row + ", skipping";
    feedback_.AddLine(Memo::Current, line);
    SetOutcome(job_.Job_row, {RowOutcome::Status::Error, line, {}, {}, false});
    return;
  }
  // A single-row read sends even when the row is unchecked.
  if (job_.Single_row || tables_.Checked(job_.Job_row)) {
    if (!Request(*address)) return;
    feedback_.AddLine(Memo::Current, "Reading device with primary address " + cell);
  }
}

bool SearchReadJob::Request(int address) {
  // A reply that came after its check tick (a slow device, one that answers
  // twice) would otherwise be taken for this device's.
  comm_.Purge();
  addressing_.RequestData(static_cast<quint8>(address));
  requested_ = true;
  // The result reflects whether the timer is still running after the telegram was written.
  return timer_.IsRunning();
}

void SearchReadJob::CountSearchAnswer() {
  // A long frame or an E5 acknowledgement counts as a found device; the address advances in every
  // case.
  if (mbus_.Long_received || mbus_.Ack_received) {
    ++job_.Found_count;
    feedback_.AddLine(
        Memo::Current,
        QStringLiteral("Found device with address %1...reading").arg(job_.Search_address));
  }
  ++job_.Read_row;
  ++job_.Search_address;
}

const std::optional<RowOutcome>& SearchReadJob::Outcome(int row) const {
  static const std::optional<RowOutcome> kNone;
  // The header row 0 and out-of-range rows give a shared empty optional; index 0 of outcomes_ is
  // never set.
  return row >= 1 && row < int(outcomes_.size()) ? outcomes_[size_t(row)] : kNone;
}

void SearchReadJob::SetOutcome(int row, const RowOutcome& outcome) {
  if (row >= 1 && row < int(outcomes_.size())) outcomes_[size_t(row)] = outcome;
}

void SearchReadJob::RecordOutcome(int row) {
  RowOutcome outcome;
  outcome.verdict = mbus_.Last_status;
  switch (mbus_.Last_verdict) {
    case MbusLink::Verdict::Valid:
      outcome.status = RowOutcome::Status::Ok;
      // The measurement view holds what the reply itself said.
      outcome.replyId = tables_.Grid_measurement.Cell(0, 1);
      outcome.replyMfr = tables_.Grid_measurement.Cell(4, 1);
      break;
    case MbusLink::Verdict::NoResponse:
      outcome.status = RowOutcome::Status::NoResponse;
      break;
    default:
      outcome.status = RowOutcome::Status::Error;
      break;
  }
  // The reading never writes the ID column, so a meter swapped at this
  // address would be billed under the old one's ID: say so.
  const QString rowId = tables_.Grid_devices.Cell(kColId, row);
  // Only two non-empty, differing IDs flag a mismatch; no reply, or a row without an ID, never
  // does.
  outcome.idMismatch = !outcome.replyId.isEmpty() && !rowId.isEmpty() && outcome.replyId != rowId;
  if (outcome.idMismatch) {
    feedback_.AddLine(Memo::Current,
                      QStringLiteral("The device at primary address %1 answered with ID %2; "
                                     "row %3 holds ID %4")
                          .arg(tables_.Grid_devices.Cell(kColAddress, row), outcome.replyId)
                          .arg(row)
                          .arg(rowId));
  }
  SetOutcome(row, outcome);
}

void SearchReadJob::CheckTick() {
  // Every check expects a long frame, never an acknowledgement.
  mbus_.Expect_long = true;
  mbus_.Expect_ack = false;
  mbus_.CheckReadReply();
  job_.Send_phase = true;
  // Garbled frames are counted for the delay suggestion at the end of the job.
  if (mbus_.Last_verdict == MbusLink::Verdict::BadFrame) ++badFrames_;

  if (job_.Search_mode) {
    CountSearchAnswer();
    // The end address is read at every tick. Passing it (also after it was
    // lowered below the address under test) or passing the last primary
    // address ends the search: it never runs on, and never sends to 251.
    if (job_.Search_address > controls_.UD_count || job_.Search_address > DeviceTable::kMaxRows) {
      EndSearch();
    }
    return;
  }

  // A row that got no request keeps the error outcome SendTick set.
  if (requested_) RecordOutcome(job_.Job_row);
  ++job_.Job_row;
  ++job_.Read_row;
  // A single-row read ends after its one check.
  if (job_.Job_row >= tables_.Grid_devices.RowCount() || job_.Single_row) FinishReading();
}

void SearchReadJob::FinishReading() {
  EndReading();
  int answered = 0;
  // Only Ok outcomes count as answers; empty entries and other statuses add nothing.
  for (const std::optional<RowOutcome>& outcome : outcomes_) {
    answered += outcome && outcome->status == RowOutcome::Status::Ok ? 1 : 0;
  }
  SuggestDelay(answered);
}

void SearchReadJob::SuggestDelay(int found) {
  // No suggestion when something answered and no frame was garbled.
  if (found > 0 && badFrames_ == 0) return;
  // The longest reply: a long frame with 252 bytes after CI, 261 bytes of 11
  // bits each. The request and the device's own latency come on top.
  const int baud = std::max(1, comm_.Settings().baud);
  // Example: at 2400 Bd, 2871000 / 2400 rounds up to 1197 ms; the suggestion below rounds that up
  // to 1200 ms. The max with 1 keeps a zero baud from dividing by zero.
  const int needMs = (261 * 11 * 1000 + baud - 1) / baud;
  if (controls_.UD_delay >= needMs) return;
  // The delay is set in steps of 100 ms.
  const int suggestMs = std::min(9900, (needMs + 99) / 100 * 100);
  feedback_.AddLine(
      Memo::Current,
      QStringLiteral("The response delay of %1 ms is shorter than the longest reply takes at %2 Bd "
                     "(%3 ms): replies may be cut off or missed. Try a response delay of %4 ms.")
          .arg(controls_.UD_delay)
          .arg(baud)
          .arg(needMs)
          .arg(suggestMs));
}

void SearchReadJob::EndReading() {
  timer_.Stop();
  job_.Store_values = false;
  feedback_.SetProgress(kPanelBus, 0, 0);
}

QString SearchReadJob::BusJobName() const {
  return job_.Search_mode ? QStringLiteral("the search of the bus")
                          : QStringLiteral("the reading of the device table");
}

void SearchReadJob::AbortBusJob() {
  // As "Stop search" leaves the tables, without its status line.
  EndReading();
  job_.Send_phase = false;
  // Unlike Butt_readClick, an aborted search also takes one row off the Counters Data table when
  // the device table lost one.
  if (job_.Search_mode && DropTrailingEmptyRow()) {
    tables_.Grid_tarriff.SetRowCount(tables_.Grid_tarriff.RowCount() - 1);
  }
  job_.Search_mode = false;
}

void SearchReadJob::EndSearch() {
  timer_.Stop();
  EndSearchTables();
  // The search's suggestion rests on its found count, not on the outcomes of a reading.
  SuggestDelay(job_.Found_count);
}

void SearchReadJob::EndSearchTables() {
  feedback_.SetProgress(kPanelBus, 0, 0);
  feedback_.SetStatus(kPanelBus, "Total devices found = " + QString::number(job_.Found_count));
  job_.Search_mode = false;
  // Both tables lose a row together so their row numbers stay matched.
  if (DropTrailingEmptyRow()) {
    tables_.Grid_tarriff.SetRowCount(tables_.Grid_tarriff.RowCount() - 1);
  }
}

bool SearchReadJob::DropTrailingEmptyRow() {
  StringGrid& devices = tables_.Grid_devices;
  const int last = devices.RowCount() - 1;
  // Only a row whose cells all join to empty is dropped, and the single body row of a two-row
  // table is kept. Example: header, three devices and an empty row (5 rows) become 4 rows.
  if (devices.RowCount() <= 2 || !devices.Row(last).join(QString()).isEmpty()) return false;
  devices.SetRowCount(last);
  return true;
}

}  // namespace tarvio
