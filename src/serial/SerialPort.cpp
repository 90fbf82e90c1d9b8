#include "serial/SerialPort.h"

namespace tarvio {

void SerialPort::Open(std::unique_ptr<SerialLink> link, const QString& name) {
  Close();
  retired_.reset();
  link->OnRxChar = [this](int count) {
    if (OnRxCharBus) OnRxCharBus(count);
    if (OnRxChar) OnRxChar(count);
  };
  link->OnHangup = [this] {
    if (OnHangup) OnHangup();
  };
  link->Open(name, settings_);
  link_ = std::move(link);
}

void SerialPort::Close() {
  if (!link_) return;
  link_->Close();
  // A hang-up closes the port from inside the link's own event, so the link
  // object must outlive this call; it is released at the next opening.
  retired_ = std::move(link_);
}

}  // namespace tarvio
