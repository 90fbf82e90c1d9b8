#pragma once

// The link factory of the system's own serial devices, for the composition
// roots: the Win32 port on Windows, termios everywhere else.

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "serial/Win32Link.h"
#else
#include "serial/TcpLink.h"
#include "serial/TermiosLink.h"
#endif

namespace tarvio {

#ifdef Q_OS_WIN
using SystemLinkFactory = Win32LinkFactory;
#else
// tcp://HOST:PORT opens a connection to a serial-to-Ethernet gateway, every
// other name a serial device.
class SystemLinkFactory final : public LinkFactory {
 public:
  bool Probe(const QString& name) override {
    probed_ = IsTcpPortName(name) ? static_cast<LinkFactory*>(&tcp_) : &serial_;
    return probed_->Probe(name);
  }
  QString ProbeFailure() const override { return probed_->ProbeFailure(); }
  std::unique_ptr<SerialLink> Create(const QString& name) override {
    return IsTcpPortName(name) ? tcp_.Create(name) : serial_.Create(name);
  }

 private:
  TermiosLinkFactory serial_;
  TcpLinkFactory tcp_;
  LinkFactory* probed_ = &serial_;
};
#endif

}  // namespace tarvio
