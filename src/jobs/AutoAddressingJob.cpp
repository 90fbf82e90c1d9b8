/*
 * Gives each listed device, in table order, the next primary address after selecting it by its
 * eight-digit ID, all within one blocking call. BitBtn25Click checks the port, duplicate IDs among
 * counters, and whether the bus is free. Then, for each row, it calls Select and the address
 * telegram, reading the MbusLink flags set by each reply. For counters, AddInputRows writes one
 * scratch row per input with consecutive addresses, and those rows replace the device table at the
 * end. AbortBusJob sets aborted_, which the run checks after every waiting call.
 */
#include "jobs/AutoAddressingJob.h"

#include <algorithm>

namespace tarvio {
namespace {

constexpr int kSelectAttempts = 3;
// A run ends once the next address would be this or more.
constexpr int kLastAddress = 250;

// An ID the selection telegram can carry: exactly 8 decimal digits.
bool IsId(const QString& id) {
  return id.size() == 8 && std::all_of(id.begin(), id.end(),
                                       [](QChar c) { return c >= QChar('0') && c <= QChar('9'); });
}

// Sets a flag for as long as it lives, also when the run ends by an error.
class Holding {
 public:
  explicit Holding(bool& flag) : flag_(flag) { flag_ = true; }
  ~Holding() { flag_ = false; }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;

 private:
  bool& flag_;
};

}  // namespace

AutoAddressingJob::AutoAddressingJob(DeviceTable& tables, BusJobState& job,
                                     const Controls& controls, MbusLink& mbus,
                                     Addressing& addressing, const PortControl& port,
                                     Feedback& feedback, BusJobs& busJobs)
    : tables_(tables),
      job_(job),
      controls_(controls),
      mbus_(mbus),
      addressing_(addressing),
      port_(port),
      feedback_(feedback),
      busJobs_(busJobs) {}

bool AutoAddressingJob::HasDuplicateIds() const {
  const StringGrid& devices = tables_.Grid_devices;
  const int last = devices.RowCount() - 1;
  // Compares every pair of rows from row 1 on, so 3 rows give the pairs (1,2), (1,3) and (2,3).
  for (int i = 1; i <= last; ++i) {
    for (int j = i + 1; j <= last; ++j) {
      // Two empty ID cells are equal too.
      if (devices.Cell(kColId, i) == devices.Cell(kColId, j)) return true;
    }
  }
  return false;
}

bool AutoAddressingJob::Select(const QString& id) {
  for (int attempt = 0; attempt < kSelectAttempts && !aborted_; ++attempt) {
    // Cleared first so that an acknowledgement left over from an earlier telegram is not taken for
    // this selection.
    mbus_.Ack_received = false;
    addressing_.SelectBySecondaryWait(id);
    // An abort during the wait ends the attempts at once, without a failure line.
    if (aborted_) return false;
    if (mbus_.Ack_received) {
      feedback_.AddLine(Memo::Current, id + " device selecting...success");
      return true;
    }
    feedback_.AddLine(Memo::Current, id + " device selecting...failed");
  }
  return false;
}

int AutoAddressingJob::AddInputRows(int row, const QString& id, int address, int* scratch) {
  const StringGrid& devices = tables_.Grid_devices;
  StringGrid& temp = tables_.Grid_devices_temp;
  const int inputs = job_.Input_count;
  // A counter that reports no inputs still uses one address, but it gets no scratch row.
  if (inputs == 0) {
    feedback_.AddLine(Memo::Current, "Incorrect number of inputs read...");
    return address + 1;
  }
  for (int k = 0; k < inputs; ++k) {
    temp.SetCell(kColId, *scratch, id);
    // Addresses are consecutive: address 5 with 3 inputs writes rows for 5, 6 and 7 and returns 8.
    temp.SetCell(kColAddress, *scratch, QString::number(address + k));
    // A single input keeps what its row said about the device.
    if (inputs == 1) {
      for (int col = kColMeasuring; col <= kColMfr; ++col) {
        temp.SetCell(col, *scratch, devices.Cell(col, row));
      }
    }
    ++*scratch;
    // The scratch table always keeps one row past the last one written, starting from 2 rows for
    // scratch row 1.
    temp.SetRowCount(temp.RowCount() + 1);
  }
  return address + inputs;
}

bool AutoAddressingJob::BitBtn25Click() {
  if (!port_.Port_open) {
    feedback_.ShowMessage("You are not connected to any serial port!");
    return false;
  }
  const bool counters = controls_.Check_type;
  if (counters && HasDuplicateIds()) {
    feedback_.ShowMessage(
        "Duplicate ID numbers in the table. Correct errors before using this function");
    feedback_.AddLine(Memo::Current,
                      "Duplicate ID numbers in the table. Correct errors using this function, "
                      "exiting...");
    return false;
  }
  // Asked before Holding sets running_, so a refused start leaves the flag untouched.
  if (!busJobs_.MayStart(*this)) return false;
  const Holding running(running_);
  const ProgressScope progress(feedback_, kPanelBus);
  aborted_ = false;
  const ViewOnlyScope viewOnly(job_);

  StringGrid& devices = tables_.Grid_devices;
  StringGrid& temp = tables_.Grid_devices_temp;
  temp.ClearBody();
  temp.SetRowCount(2);
  int scratch = 1;
  int next = UD_from;

  const int rows = devices.RowCount() - 1;
  for (int i = 1; i <= rows; ++i) {
    feedback_.SetProgress(kPanelBus, i, rows);
    const QString id = devices.Cell(kColId, i);
    // An ID of other characters is as wrong as one of another length: the
    // selection telegram cannot carry it.
    if (!IsId(id)) {
      feedback_.AddLine(
          Memo::Current,
          QStringLiteral("Device ID %1 at row %2 is wrong...aborting").arg(id).arg(i));
      continue;
    }
    if (!Select(id)) {
      // An abort returns true at once, and the counter rows below are then not copied back.
      if (aborted_) return true;
      feedback_.AddLine(Memo::Current,
                        "Device " + id + " has a problem, aborting address changing");
      continue;
    }

    const int address = next;
    mbus_.Ack_received = false;
    // The clamp only fits the address into the telegram byte; the loop ends before next reaches
    // 250.
    addressing_.SetPrimaryAddressWait(quint8(std::clamp(address, 0, 255)));
    if (aborted_) return true;
    // Counters are judged by the absence of a reply error, other devices by an acknowledgement.
    const bool changed = counters ? !mbus_.Reply_error : mbus_.Ack_received;
    if (!changed) {
      feedback_.AddLine(Memo::Current, "Device " + id + " network address not changed");
      // A failed change writes 0 and keeps next, so the following device is offered the same
      // address.
      devices.SetCell(kColAddress, i, "0");
      continue;
    }
    feedback_.AddLine(
        Memo::Current,
        QStringLiteral("Device %1 network address changed to %2").arg(id).arg(address));
    devices.SetCell(kColAddress, i, QString::number(address));
    next = counters ? AddInputRows(i, id, address, &scratch) : address + 1;
    // Returning here skips the rebuild below.
    if (next >= kLastAddress) {
      feedback_.AddLine(Memo::Current, "Auto addressing number reached 250...exiting");
      return true;
    }
  }

  if (counters) {
    // One row per input of every counter that took its address, in table
    // order, without the empty row at the end.
    devices.SetRowCount(temp.RowCount());
    for (int row = 1; row < temp.RowCount(); ++row) devices.SetRow(row, temp.Row(row));
    // For example, two counters with two inputs each leave temp with 6 rows: rows 1..4 filled and
    // row 5 empty. The device table is copied to 6 rows and then cut to 5.
    if (devices.RowCount() > 2) devices.SetRowCount(devices.RowCount() - 1);
  }
  return true;
}

}  // namespace tarvio
