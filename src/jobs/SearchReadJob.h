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
#include <optional>

namespace tarvio {

// What a reading found at one row of the device table.
struct RowOutcome {
  enum class Status { Ok, NoResponse, Error };
  Status status = Status::NoResponse;
  // The reply check's status text; for a row whose address cell cannot be
  // read, the line that reported it.
  QString verdict;
  // The ID and manufacturer the answering device sent; empty when no reply
  // was taken.
  QString replyId;
  QString replyMfr;
  // The answer came with another ID than the row's: the meter at that
  // address is not the one the row names.
  bool idMismatch = false;
};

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

  // What "Search m-bus net" does before its first request, for `starter`
  // (this job, or the fast search): the checks and refusals, the question,
  // and the tables and the count cleared; false when it is not to run.
  bool BeginSearch(const BusJob& starter);
  // The tables as a search starts them: no rows, no check marks, an empty
  // measurement view.
  void ClearTables();
  // The end of a search that went through its addresses: the progress
  // hidden, "Total devices found = ", and the empty rows the appending
  // leaves dropped.
  void EndSearchTables();
  // The answer at `Search_address` counted as a search counts it (a reply of
  // more than 20 bytes is a device, even garbled), and on to the next address.
  void CountSearchAnswer();

  // What the last reading found at `row`; none for a row it did not reach
  // (unchecked, or after the reading was stopped).
  const std::optional<RowOutcome>& Outcome(int row) const;

  QString BusJobName() const override;
  bool BusJobRunning() const override { return timer_.IsRunning(); }
  void AbortBusJob() override;

 private:
  // Stops the reading: the timer and the storing of decoded values.
  void EndReading();
  // The reading has gone through its rows.
  void FinishReading();
  void SendTick();
  void CheckTick();
  void EndSearch();
  // Sends REQ_UD2 to `address` with nothing left waiting from before.
  // False when the job was stopped meanwhile: the port went away while the
  // telegram was written (a hang-up is reported inside the window's pauses).
  bool Request(int address);
  // After a job that found nothing, or garbled replies: a line suggesting a
  // longer response delay when the one set is shorter than the longest reply
  // takes at the line's rate.
  void SuggestDelay(int found);
  // Keeps what the check tick found for the row being read.
  void RecordOutcome(int row);
  void SetOutcome(int row, const RowOutcome& outcome);
  // Drops the empty row that the search leaves after the last device it
  // appended; a table filled to its last row has none to drop.
  bool DropTrailingEmptyRow();

  // The first address of the running search, for its progress.
  int firstAddress_ = 1;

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
  // The send tick put a request on the line for the coming check tick.
  bool requested_ = false;
  // Replies of the running job that failed their check (stop byte, length
  // or checksum): often the tail of a reply that the delay cut off.
  int badFrames_ = 0;
  std::array<std::optional<RowOutcome>, DeviceTable::kMaxRows + 1> outcomes_;
};

}  // namespace tarvio
