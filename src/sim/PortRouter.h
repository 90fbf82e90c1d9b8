#pragma once

#include "core/Clock.h"
#include "serial/SerialLink.h"
#include "sim/Bus.h"
#include "sim/Network.h"

#include <QString>

#include <memory>

namespace tarvio::sim {

// The link factory of a composition root: the port name "SIM" (any case)
// opens the simulated bus of this router, every other name goes to the
// factory of real devices. The serial folder thus never needs to know the
// simulator.
class PortRouter : public LinkFactory {
 public:
  static bool IsSimName(const QString& name);

  PortRouter(LinkFactory& devices, Network network, Clock& clock, TimerFactory& timers);

  // "SIM" is always there: the program has one port, so nothing else can hold
  // the simulated bus.
  bool Probe(const QString& name) override;
  QString ProbeFailure() const override { return devices_.ProbeFailure(); }
  std::unique_ptr<SerialLink> Create(const QString& name) override;

  // The simulated segment; its devices keep their state across openings.
  Bus& SimBus() { return bus_; }

 private:
  LinkFactory& devices_;
  Bus bus_;
  Clock& clock_;
  TimerFactory& timers_;
};

}  // namespace tarvio::sim
