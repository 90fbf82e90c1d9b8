/*
 * Routes port names: "SIM" in any letter case opens a SimLink on the router's own simulated bus,
 * and every other name goes to the real-device factory. The bus is built once from the Network.
 */
#include "sim/PortRouter.h"

#include "sim/SimLink.h"

namespace tarvio::sim {

bool PortRouter::IsSimName(const QString& name) {
  return name.compare(QLatin1String("SIM"), Qt::CaseInsensitive) == 0;
}

PortRouter::PortRouter(LinkFactory& devices, Network network, Clock& clock, TimerFactory& timers)
    : devices_(devices), bus_(std::move(network.devices)), clock_(clock), timers_(timers) {
  bus_.Kvx() = std::move(network.concentrator);
  bus_.SetEcho(network.echo);
}

bool PortRouter::Probe(const QString& name) {
  return IsSimName(name) || devices_.Probe(name);
}

std::unique_ptr<SerialLink> PortRouter::Create(const QString& name) {
  // Each opening gets a new SimLink, but all of them share bus_, so the devices keep their state
  // when the port is closed and reopened.
  if (IsSimName(name)) return std::make_unique<SimLink>(bus_, clock_, timers_);
  return devices_.Create(name);
}

}  // namespace tarvio::sim
