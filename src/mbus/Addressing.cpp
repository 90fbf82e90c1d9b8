#include "mbus/Addressing.h"

#include "mbus/Telegrams.h"
#include "serial/PortControl.h"

namespace tarvio {

Addressing::Addressing(MbusLink& link, SerialPort& comm, const PortControl& port,
                       const Controls& controls, Clock& clock, Feedback& feedback,
                       JobTimer& timerSelect)
    : link_(link),
      comm_(comm),
      port_(port),
      controls_(controls),
      clock_(clock),
      feedback_(feedback),
      timerSelect_(timerSelect) {}

void Addressing::RequestData(quint8 address) {
  const QByteArray telegram = RequestDataTelegram(address);
  link_.Expect_long = true;
  link_.Expect_from = address;
  link_.SendTelegram(telegram);
}

void Addressing::SendNke(quint8 address) {
  // Devices answer SND_NKE with E5, but nothing checks that answer: it stays
  // queued, and so does the armed expectation, for the next check.
  const QByteArray telegram = SndNkeTelegram(address);
  link_.Expect_long = true;
  link_.Expect_from.reset();
  link_.SendTelegram(telegram);
}

void Addressing::ApplicationReset(quint8 address) {
  const QByteArray telegram = ApplicationResetTelegram(address);
  link_.Expect_ack = true;
  link_.SendTelegram(telegram);
}

void Addressing::SendSelection(const QString& id) {
  const QByteArray telegram = SelectTelegram(id);  // a bad ID throws before anything is sent
  link_.Expect_ack = true;
  // A leftover E5 (the unchecked answer to a deselection) would be read
  // together with this selection's acknowledgement and make a device that
  // answered look absent.
  comm_.Purge();
  link_.SendTelegram(telegram);
}

void Addressing::SelectBySecondary(const QString& id) {
  SendSelection(id);
  // Not when the port went away while the telegram was written: no answer
  // can come, and the job was never started.
  if (port_.Port_open) timerSelect_.Start();
}

void Addressing::SelectBySecondaryWait(const QString& id) {
  SendSelection(id);
  clock_.Pause(controls_.UD_delay);
  // The port went away during the wait (the window and the command line learn
  // of it inside a pause): there is no answer to judge.
  if (!port_.Port_open) return;
  link_.CheckReply();
}

void Addressing::ArmForSetAddress() {
  // The maker's counters answer a new address with a long frame, other
  // devices with E5.
  link_.Expect_long = controls_.Check_type;
  link_.Expect_ack = !controls_.Check_type;
  // The address a stopped request armed is not this answer's.
  link_.Expect_from.reset();
  // As before a selection: the tail of an earlier answer that came late
  // would be read with this one and make a change that worked look failed.
  comm_.Purge();
}

void Addressing::SetPrimaryAddress(quint8 newAddress) {
  if (!port_.Port_open) {
    feedback_.ShowMessage("You are not connected to any serial port");
    return;
  }
  const QByteArray telegram = SetAddressTelegram(newAddress);
  ArmForSetAddress();
  link_.SendTelegram(telegram);
  Address_pending = true;
  Select_pending = false;
  if (port_.Port_open) timerSelect_.Start();
}

void Addressing::SetPrimaryAddressWait(quint8 newAddress) {
  const QByteArray telegram = SetAddressTelegram(newAddress);
  ArmForSetAddress();
  link_.SendTelegram(telegram);
  clock_.Pause(controls_.UD_delay);
  if (port_.Port_open) link_.CheckReply();
  link_.LogTelegram("Sent, Changing primary address, ", telegram);
}

}  // namespace tarvio
