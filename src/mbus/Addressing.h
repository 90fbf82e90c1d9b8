#pragma once

#include "mbus/MbusLink.h"

namespace tarvio {

class PortControl;

// The telegrams that reach a device: read by primary address, select and
// deselect by ID, set a primary address, application reset. Each arms its
// reply expectation and sends; the asynchronous ones leave the reply to the
// caller's timer, the waiting ones pause for the response delay and check it
// themselves.
class Addressing {
 public:
  Addressing(MbusLink& link, SerialPort& comm, const PortControl& port, const Controls& controls,
             Clock& clock, Feedback& feedback, JobTimer& timerSelect);

  void RequestData(quint8 address);
  void SendNke(quint8 address);
  void ApplicationReset(quint8 address);
  void SelectBySecondary(const QString& id);
  void SelectBySecondaryWait(const QString& id);
  void SetPrimaryAddress(quint8 newAddress);
  void SetPrimaryAddressWait(quint8 newAddress);

  // What Timer_select is finishing.
  bool Select_pending = false;
  bool Address_pending = false;

 private:
  // Arms the reply flag by the counters switch and purges the port.
  void ArmForSetAddress();
  void SendSelection(const QString& id);

  MbusLink& link_;
  SerialPort& comm_;
  const PortControl& port_;
  const Controls& controls_;
  Clock& clock_;
  Feedback& feedback_;
  JobTimer& timerSelect_;
};

}  // namespace tarvio
