/*
 * Runs the search's primary-address scan through the fast bus engine. Start claims the search with
 * BeginSearch and calls Next, which sends REQ_UD2 to job_.Search_address. The engine then calls
 * Judge on what arrived and Answered after its last judgement. Answered counts the answer and
 * calls Next again, which reads Search_address and the end address afresh. Finish, reached once
 * the port is closed or the address is past the end, logs how many addresses were stepped through
 * and how long it took.
 */
#include "jobs/FastBusScan.h"

#include "table/DeviceTable.h"

#include <algorithm>

namespace tarvio {

FastScanJob::FastScanJob(SearchReadJob& search, BusJobState& job, const Controls& controls,
                         MbusLink& mbus, Addressing& addressing, const PortControl& port,
                         Clock& clock, Feedback& feedback, FastBus& fast)
    : search_(search),
      job_(job),
      controls_(controls),
      mbus_(mbus),
      addressing_(addressing),
      port_(port),
      clock_(clock),
      feedback_(feedback),
      fast_(fast) {}

void FastScanJob::Start() {
  // running_ blocks a second start; when BeginSearch refuses, nothing is set and no request goes
  // out.
  if (running_ || !search_.BeginSearch(*this)) return;
  running_ = true;
  // first_ keeps the start address for the progress bar and the final count.
  first_ = job_.Search_address;
  startNs_ = clock_.MonoNs();
  Next();
}

void FastScanJob::Next() {
  // The end address is read at every step, as the search reads it.
  const int last = std::min(controls_.UD_count, int(DeviceTable::kMaxRows));
  if (!port_.Port_open || job_.Search_address > last) {
    Finish();
    return;
  }
  const int address = job_.Search_address;
  const QString line = "Testing device " + QString::number(address);
  feedback_.SetStatus(kPanelBus, line);
  // The total uses max(last, address), so a lowered end address never puts the position past the
  // total. Example: first 1, last 5, address 3 shows 3 of 5.
  feedback_.SetProgress(kPanelBus, address - first_ + 1, std::max(last, address) - first_ + 1);
  feedback_.AddLine(Memo::Current, line);
  fast_.Run({[this, address] { addressing_.RequestData(quint8(address)); },
             [this](const QByteArray& received) { return Judge(received); }, [this] { Answered(); },
             fast_.controls.retries});
}

bool FastScanJob::Judge(const QByteArray& received) {
  // Decoded as the search's check tick decodes: a valid reply is appended.
  job_.Send_phase = false;
  mbus_.Expect_long = true;
  mbus_.Expect_ack = false;
  mbus_.CheckReadReply(received);
  const MbusLink::Verdict verdict = mbus_.Last_verdict;
  // Only these garbled verdicts return true, and each true makes the engine ask again; every other
  // verdict ends the exchange.
  return verdict == MbusLink::Verdict::BadFrame || verdict == MbusLink::Verdict::WrongHeader ||
         verdict == MbusLink::Verdict::ForeignReply;
}

void FastScanJob::Answered() {
  search_.CountSearchAnswer();
  Next();
}

void FastScanJob::Stop() {
  if (!running_) return;
  fast_.Stop();
  running_ = false;
  search_.EndSearchTables();
}

void FastScanJob::Finish() {
  // Taken before Stop. Example: first_ 1 and Search_address 11 give 10 addresses searched.
  const int searched = job_.Search_address - first_;
  Stop();
  const double seconds = double(clock_.MonoNs() - startNs_) / 1e9;
  feedback_.AddLine(
      Memo::Current,
      QStringLiteral("Searched %1 addresses in %2 s").arg(searched).arg(seconds, 0, 'f', 3));
}

}  // namespace tarvio
