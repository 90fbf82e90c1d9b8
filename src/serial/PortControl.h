#pragma once

#include "core/Clock.h"
#include "core/Feedback.h"
#include "serial/SerialPort.h"

#include <QStringList>

#include <functional>

namespace tarvio {

// Opening and closing the port from the window's serial settings.
class PortControl {
 public:
  PortControl(SerialPort& comm, LinkFactory& links, Clock& clock, Feedback& feedback);

  // The seven controls that are disabled while the port is open.
  static const QStringList& SettingsControls();

  // Opens the named port with the given texts, or closes it when open. An
  // error of the system while opening propagates as SerialError (the caller's
  // general handler shows it) and the port stays closed.
  void TogglePort(const QString& name, const QString& speed, const QString& parity,
                  const QString& bits, const QString& stop);

  bool Port_open = false;
  QString PortName() const { return name_; }

  // Raised once when the open device went away, after the port has been
  // closed and before the message is shown: whoever runs on the port stops.
  std::function<void()> OnPortLost;

 private:
  void Closing();
  void HungUp();
  void SetControlsEnabled(bool enabled);

  SerialPort& comm_;
  LinkFactory& links_;
  Clock& clock_;
  Feedback& feedback_;
  QString name_;
};

}  // namespace tarvio
