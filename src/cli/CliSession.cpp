#include "cli/CliSession.h"

#include "sim/Network.h"

#include <QEventLoop>
#include <QTimer>

namespace tarvio::cli {
namespace {

sim::Network NetworkOf(const Options& options) {
  return options.network.isEmpty() ? sim::DefaultNetwork() : sim::LoadNetwork(options.network);
}

}  // namespace

BusSession::BusSession(const Options& options, Io& io)
    : router(devices, NetworkOf(options), clock, clock),
      station({clock, clock, feedback, formats, platform, router}),
      options_(options) {
  feedback.echo = [&io](const QString& line) { io.err << line << Qt::endl; };
  station.SetResponseDelay(options.delay);
  station.controls.Check_type = options.velmora;
  station.Comm1.Echo = options.echo;
}

BusSession::~BusSession() {
  if (station.port.Port_open) {
    station.port.TogglePort(options_.port, options_.baud, options_.parity, "8", "1");
  }
}

bool BusSession::Open() {
  station.port.TogglePort(options_.port, options_.baud, options_.parity, "8", "1");
  return station.port.Port_open;
}

bool BusSession::Serve() {
  QEventLoop loop;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (station.busJobs.Running() == nullptr || !station.port.Port_open) loop.quit();
  });
  watch.start(20);
  if (station.busJobs.Running() != nullptr && station.port.Port_open) loop.exec();
  return station.port.Port_open;
}

}  // namespace tarvio::cli
