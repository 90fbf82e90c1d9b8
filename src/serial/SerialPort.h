#pragma once

#include "serial/SerialLink.h"

#include <QString>

#include <functional>
#include <memory>

namespace tarvio {

// The program's one port object. It keeps the line settings between openings
// (a speed text that names no known rate keeps the rate used before) and
// forwards the operations to the link of the device that is open. While no
// device is open the operations do nothing: reads are empty, writes fail.
class SerialPort {
 public:
  const LineSettings& Settings() const { return settings_; }
  LineSettings& Settings() { return settings_; }
  bool IsOpen() const { return link_ != nullptr; }

  void Open(std::unique_ptr<SerialLink> link, const QString& name);  // throws SerialError
  void Close();

  bool WriteByte(quint8 byte) { return link_ && link_->WriteByte(byte); }
  bool WriteText(const QByteArray& text) { return link_ && link_->WriteText(text); }
  void SetRts(bool on) {
    if (link_) link_->SetRts(on);
  }
  void DrainOutput() {
    if (link_) link_->DrainOutput();
  }
  QByteArray ReadAvailable() { return link_ ? link_->ReadAvailable() : QByteArray(); }
  int ReadInto(char* buffer, int count) { return link_ ? link_->ReadInto(buffer, count) : 0; }
  void Purge() {
    if (link_) link_->Purge();
  }

  std::function<void(int count)> OnRxChar;
  std::function<void()> OnHangup;
  // Raised before OnRxChar for the bus job that waits for its answer as the
  // bytes come (the fast bus engine), so that the console's handler keeps
  // OnRxChar to itself.
  std::function<void(int count)> OnRxCharBus;

  // The level converter on this port echoes what the master sends; the link
  // layer takes that echo off before it checks a reply. Kept between
  // openings, as the line settings are.
  bool Echo = false;

 private:
  LineSettings settings_;
  std::unique_ptr<SerialLink> link_;
  std::unique_ptr<SerialLink> retired_;
};

}  // namespace tarvio
