#include "serial/PortControl.h"

namespace tarvio {

PortControl::PortControl(SerialPort& comm, LinkFactory& links, Clock& clock, Feedback& feedback)
    : comm_(comm), links_(links), clock_(clock), feedback_(feedback) {
  comm_.OnHangup = [this] { HungUp(); };
}

const QStringList& PortControl::SettingsControls() {
  static const QStringList kControls = {"Combo_com_name", "Combo_com_speed", "Combo_com_parity",
                                        "Combo_com_bits", "Combo_com_stop",  "Edit_timeout",
                                        "rts_control"};
  return kControls;
}

void PortControl::SetControlsEnabled(bool enabled) {
  for (const QString& control : SettingsControls()) feedback_.SetEnabled(control, enabled);
}

void PortControl::TogglePort(const QString& name, const QString& speed, const QString& parity,
                             const QString& bits, const QString& stop) {
  if (Port_open) {
    Closing();
    return;
  }
  name_ = name;
  if (!links_.Probe(name)) {
    // The box says the same for every cause; the memo names the one the
    // system gave, so a missing device or a missing permission can be told
    // from a port in use.
    const QString cause = links_.ProbeFailure();
    if (!cause.isEmpty()) feedback_.AddLine(Memo::Current, cause);
    feedback_.ShowMessage("This serial port is already in use!");
    feedback_.SetStatus(kPanelPort, name + " is closed");
    return;
  }

  LineSettings& line = comm_.Settings();
  bool isNumber = false;
  const int rate = speed.trimmed().toInt(&isNumber);
  if (!isNumber) throw ConversionError(speed);
  if (rate == 300 || rate == 2400 || rate == 4800 || rate == 9600) line.baud = rate;

  if (parity == "None") line.parity = Parity::None;
  if (parity == "Even") line.parity = Parity::Even;
  if (parity == "Odd") line.parity = Parity::Odd;
  if (parity == "Mark") line.parity = Parity::Mark;
  if (parity == "Space") line.parity = Parity::Space;

  if (stop == "1") line.stopBits = 1;
  if (stop == "2") line.stopBits = 2;
  if (bits == "7") line.dataBits = 7;
  if (bits == "8") line.dataBits = 8;

  comm_.Open(links_.Create(name), name);

  feedback_.SetStatus(kPanelPort, name + " is open");
  Port_open = true;
  feedback_.AddLine(Memo::LogKvx, "Serial port opened");
  feedback_.AddLine(Memo::Current, "Serial port opened");
  SetControlsEnabled(false);
}

void PortControl::Closing() {
  feedback_.SetStatus(kPanelPort, name_ + " is closed");
  Port_open = false;
  clock_.Pause(30);
  comm_.Close();
  SetControlsEnabled(true);
  feedback_.AddLine(Memo::LogKvx, "Serial port closed");
  feedback_.AddLine(Memo::Current, "Serial port closed");
}

void PortControl::HungUp() {
  if (!Port_open) return;
  // Close first: the message box runs its own event loop, and the port must
  // already be in its closed state while it is shown.
  Closing();
  if (OnPortLost) OnPortLost();
  feedback_.ShowMessage(
      QStringLiteral(
          "The connection to %1 was lost (the device was removed or its far end closed). The port has been closed.")
          .arg(name_));
}

}  // namespace tarvio
