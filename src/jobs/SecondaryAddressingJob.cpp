#include "jobs/SecondaryAddressingJob.h"

#include <algorithm>

namespace tarvio {
namespace {

const QString kNotConnected = QStringLiteral("You are not connected to any serial port!");
const QString kTaken = QStringLiteral("This address is already taken. Please, choose another.");
constexpr quint8 kSelectedDevice = 253;
// Selected_row when the ID belongs to no row of the table.
constexpr int kNoRow = DeviceTable::kMaxRows + 1;

}  // namespace

SecondaryAddressingJob::SecondaryAddressingJob(DeviceTable& tables, BusJobState& job,
                                               Controls& controls, MbusLink& mbus,
                                               Addressing& addressing, const PortControl& port,
                                               Feedback& feedback, JobTimer& timer,
                                               BusJobs& busJobs)
    : tables_(tables),
      job_(job),
      controls_(controls),
      mbus_(mbus),
      addressing_(addressing),
      port_(port),
      feedback_(feedback),
      timer_(timer),
      busJobs_(busJobs) {
  timer_.SetOnTick([this] { Timer_selectTimer(); });
}

bool SecondaryAddressingJob::MayStart(const QString& action) {
  if (BusJobRunning()) {
    busJobs_.Refuse(*this, action);
    return false;
  }
  return busJobs_.MayStart(*this, action);
}

void SecondaryAddressingJob::BitBtn17Click() {
  if (!port_.Port_open) {
    feedback_.ShowMessage(kNotConnected);
    return;
  }
  const QString id = controls_.Edit_ID;
  if (id.isEmpty()) return;
  if (id.size() != 8) {
    feedback_.ShowMessage("ID number is always 8!");
    return;
  }
  if (!MayStart("the selection of a device")) return;
  Device_selected = false;
  sentId_ = id;
  addressing_.Address_pending = false;
  addressing_.Select_pending = true;
  addressing_.SelectBySecondary(id);
}

void SecondaryAddressingJob::BitBtn21Click() {
  if (!port_.Port_open) {
    feedback_.ShowMessage(kNotConnected);
    return;
  }
  if (!MayStart("the deselection")) return;
  addressing_.SendNke(kSelectedDevice);
  // The answer is not awaited: the line is written in any case.
  feedback_.AddLine(Memo::Current, "Device " + controls_.Edit_ID + " de-selecting...success");
  Device_selected = false;
  selectedId_.clear();
  controls_.Edit_ID.clear();
  feedback_.SetLabel("Label_status", "");
  feedback_.SetLabel("Label_exist", "Device not found", "red");
  tables_.Id_from_table = false;
  tables_.Selected_row = kNoRow;
}

bool SecondaryAddressingJob::Taken(int address) const {
  return address >= 1 && address <= DeviceTable::kMaxRows && Taken_addresses[size_t(address)];
}

void SecondaryAddressingJob::BitBtn18Click() {
  if (!port_.Port_open) {
    feedback_.ShowMessage(kNotConnected);
    return;
  }
  if (Taken(UD_set_address)) {
    feedback_.ShowMessage(kTaken);
    return;
  }
  const StringGrid& devices = tables_.Grid_devices;
  for (int row = 1; row < devices.RowCount(); ++row) {
    if (devices.Cell(kColAddress, row) == Edit_primary) {
      feedback_.ShowMessage(kTaken);
      return;
    }
  }
  if (!MayStart("the address change")) return;
  mbus_.Ack_received = false;
  Address_changed = false;
  sentAddress_ = UD_set_address;
  sentText_ = Edit_primary;
  sentRow_ = tables_.Id_from_table ? tables_.Selected_row : 0;
  addressing_.SetPrimaryAddress(quint8(std::clamp(UD_set_address, 0, 255)));
}

void SecondaryAddressingJob::Timer_selectTimer() {
  timer_.Stop();
  const ViewOnlyScope viewOnly(job_);
  if (collecting_) {
    // The selected device's answer to RequestData: shown in the measurement
    // view and reported like every reply of this job.
    collecting_ = false;
    mbus_.CheckReply();
    return;
  }
  mbus_.Reply_error = false;
  mbus_.CheckReply();
  if (addressing_.Select_pending) FinishSelection();
  if (addressing_.Address_pending) FinishAddressChange();
}

void SecondaryAddressingJob::FinishSelection() {
  if (mbus_.Ack_received) {
    Device_selected = true;
    selectedId_ = sentId_;
    feedback_.SetLabel("Label_exist", "Device online and running", "green");
    feedback_.SetLabel("Label_status", "Device selected", "green");
    addressing_.RequestData(kSelectedDevice);
    feedback_.AddLine(Memo::Current, "Device " + controls_.Edit_ID + " selecting...success");
    // The port may have gone away while the request was written.
    if (!port_.Port_open) return;
    collecting_ = true;
    timer_.Start();
  } else {
    feedback_.SetLabel("Label_exist", "Device not found", "red");
    feedback_.SetLabel("Label_status", "", "black");
    feedback_.AddLine(Memo::Current, "Device " + controls_.Edit_ID + " selecting failed");
  }
}

void SecondaryAddressingJob::FinishAddressChange() {
  // The maker's counters answer the new address with a long frame, other
  // devices with E5.
  const bool changed = controls_.Check_type ? !mbus_.Reply_error : mbus_.Ack_received;
  Address_changed = changed;
  const QString device = "Device " + controls_.Edit_ID;
  if (!changed) {
    feedback_.SetStatus(kPanelBus, "Address not changed");
    feedback_.AddLine(Memo::Current, device + (controls_.Check_type ? " adress changing...failed"
                                                                    : " adress changing failed"));
    return;
  }
  if (sentAddress_ >= 1 && sentAddress_ <= DeviceTable::kMaxRows) {
    Taken_addresses[size_t(sentAddress_)] = true;
  }
  feedback_.SetStatus(kPanelBus, "Current device address changed");
  feedback_.AddLine(Memo::Current, device + " adress changing...success");
  // The measurement view shows the selected device with the address it had
  // (an acknowledgement brings no data), so that "Add to table" would list it
  // where it no longer is. Its first columns are ID and Address, as the
  // device table's.
  StringGrid& view = tables_.Grid_measurement;
  const int shown = view.RowCount() - 1;
  if (!selectedId_.isEmpty() && view.Cell(kColId, shown) == selectedId_) {
    view.SetCell(kColAddress, shown, QString::number(sentAddress_));
  }
  if (sentRow_ >= 1) {
    // The Counters Data table keeps the same address as the device table.
    tables_.Grid_devices.SetCell(kColAddress, sentRow_, sentText_);
    tables_.Grid_tarriff.SetCell(kColAddress, sentRow_, sentText_);
  }
}

void SecondaryAddressingJob::BitBtn19Click() {
  StringGrid& devices = tables_.Grid_devices;
  StringGrid& counters = tables_.Grid_tarriff;
  const StringGrid& view = tables_.Grid_measurement;
  for (int row = 1; row < devices.RowCount(); ++row) {
    if (devices.Cell(kColId, row) == controls_.Edit_ID ||
        devices.Cell(kColAddress, row) == Edit_primary) {
      feedback_.ShowMessage("Device with this ID already found. Will not be duplicated.");
      return;
    }
  }
  const int shown = view.RowCount() - 1;
  // The device goes into the empty row at the end of the table. A table
  // loaded from a file ends with a device instead, which must stay: then the
  // new one goes into a row after it.
  int row = devices.RowCount() - 1;
  if (row < 1 || !devices.Row(row).join(QString()).isEmpty()) ++row;
  if (row > DeviceTable::kMaxRows) {
    feedback_.AddLine(Memo::Current,
                      QStringLiteral("Device table is full, device at address %1 not added")
                          .arg(view.Cell(1, shown)));
    return;
  }
  if (row >= devices.RowCount()) {
    devices.SetRowCount(row + 1);
    tables_.SetChecked(row, false);
  }
  devices.SetCell(kColId, row, view.Cell(0, shown));
  devices.SetCell(kColAddress, row, view.Cell(1, shown));
  devices.SetCell(kColMeasuring, row, view.Cell(2, shown));
  devices.SetCell(kColMfr, row, view.Cell(4, shown));
  // The device's row of the Counters Data table has the same number, also
  // when that table has a row more or fewer (a stopped search).
  counters.SetRowCount(std::max(counters.RowCount(), row + 1));
  counters.SetCell(kColId, row, view.Cell(0, shown));
  counters.SetCell(kColAddress, row, view.Cell(1, shown));
  // An empty row follows, as after every appended device; none after row
  // 250, the last one the table holds.
  if (row < DeviceTable::kMaxRows) {
    devices.SetRowCount(row + 2);
    counters.SetRowCount(std::max(counters.RowCount(), row + 2));
  }
}

QString SecondaryAddressingJob::BusJobName() const {
  if (collecting_) return QStringLiteral("the reading of the selected device");
  if (addressing_.Address_pending) return QStringLiteral("the address change");
  return QStringLiteral("the selection of a device");
}

void SecondaryAddressingJob::AbortBusJob() {
  timer_.Stop();
  collecting_ = false;
}

}  // namespace tarvio
