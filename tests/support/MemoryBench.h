#pragma once

#include "core/Controls.h"
#include "core/FakeClock.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/RecordingFeedback.h"
#include "jobs/Station.h"
#include "serial/MemoryLink.h"
#include "serial/PortControl.h"

#include <QTemporaryDir>

namespace tarvio::test {

// Hands out MemoryLinks and remembers the last one.
class MemoryLinkFactory : public LinkFactory {
 public:
  bool Probe(const QString& name) override {
    probed.append(name);
    return probeSucceeds;
  }
  std::unique_ptr<SerialLink> Create(const QString&) override {
    if (openError) return std::make_unique<FailingLink>();
    auto link = std::make_unique<MemoryLink>();
    last = link.get();
    return link;
  }

  // A device whose opening fails in the system.
  class FailingLink : public MemoryLink {
   public:
    void Open(const QString&, const LineSettings&) override {
      throw SerialError("Cannot set line settings: Input/output error");
    }
  };

  bool probeSucceeds = true;
  bool openError = false;
  QStringList probed;
  MemoryLink* last = nullptr;
};

// A station on MemoryLinks, a fake clock, fixed formats and a temporary
// program folder.
struct MemoryBench {
  MemoryBench()
      : platform(home.path()),
        station({clock, clock, feedback, formats, platform, links}),
        controls(station.controls),
        comm(station.Comm1),
        port(station.port),
        link(station.mbus),
        timerSelect(*station.Timer_select),
        addressing(station.addressing) {
    link.DecodeReply = [this, decode = link.DecodeReply](const QString& text) {
      decoded.append(text);
      decode(text);
    };
  }

  // Opens the port on a MemoryLink whose trace carries the fake time in ms.
  MemoryLink& Open() {
    port.TogglePort("COM3", "2400", "Even", "8", "1");
    links.last->now = [this] { return clock.MonoNs() / 1000000; };
    links.last->trace.clear();
    return *links.last;
  }

  QTemporaryDir home;
  FakeClock clock;
  RecordingFeedback feedback;
  FixedFormats formats;
  FolderPlatform platform;
  MemoryLinkFactory links;
  Station station;
  Controls& controls;
  SerialPort& comm;
  PortControl& port;
  MbusLink& link;
  JobTimer& timerSelect;
  Addressing& addressing;
  QStringList decoded;
};

}  // namespace tarvio::test
