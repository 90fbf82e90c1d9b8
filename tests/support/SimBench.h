#pragma once

#include "core/FakeClock.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/RecordingFeedback.h"
#include "jobs/Station.h"
#include "sim/Frame.h"
#include "sim/Network.h"
#include "sim/PortRouter.h"
#include "support/FaultyLine.h"

#include <QTemporaryDir>

#include <vector>

namespace tarvio::test {

// A station on the simulated bus: "SIM" opens the router's bus (through a
// line whose faults a test can set), every other port name is refused. Timers and the line run on a
// fake clock, so a job of many response delays takes milliseconds.
struct SimBench {
  // Refuses every device name: the bench talks to the simulated bus only.
  class NoDevices : public LinkFactory {
   public:
    bool Probe(const QString&) override { return false; }
    std::unique_ptr<SerialLink> Create(const QString&) override { return nullptr; }
  };

  explicit SimBench(sim::Network network = sim::DefaultNetwork())
      : platform(home.path()),
        router(devices, std::move(network), clock, clock),
        line(router),
        station({clock, clock, feedback, formats, platform, line}),
        controls(station.controls),
        tables(station.tables),
        job(station.job) {
    // Every master frame the devices heard, REQ_UD2 (C = 5B or 7B) by address.
    router.SimBus().OnFrame = [this](const sim::Frame& frame, const QByteArray&) {
      ++framesHeard;
      if (frame.kind == sim::Frame::Kind::Short && (frame.c & 0xDF) == 0x5B) {
        requested.push_back(frame.a);
      }
    };
  }

  // Opens "SIM" and forgets what the opening said, so that the memo and the
  // status panels show the job alone.
  void Open(const QString& baud = "2400", const QString& parity = "Even",
            const QString& dataBits = "8") {
    station.port.TogglePort("SIM", baud, parity, dataBits, "1");
    feedback.memos.clear();
    feedback.status.clear();
  }

  // The adapter goes away under the program, as when a USB adapter is
  // pulled: the hang-up is reported once, from the event loop.
  void Pull() { line.last->Pull(); }

  // Sets "Start address" and "End address" as the user types them.
  void SetRange(int start, int end) {
    controls.UD_count_min = start;
    controls.Edit_count_min = QString::number(start);
    controls.UD_count = end;
    controls.Edit_count = QString::number(end);
  }

  // Plays the event loop until every timer has stopped; false when one still
  // runs after `limitMs` of virtual time.
  bool Run(qint64 limitMs = 24LL * 3600 * 1000) { return clock.RunUntilIdle(limitMs); }

  qint64 NowMs() const { return clock.MonoNs() / 1000000; }
  QStringList& Memo() { return feedback.Lines(tarvio::Memo::Current); }
  QString Status() const { return feedback.Status(kPanelBus); }

  // The given columns of a device-table row.
  QStringList DeviceCells(int row, std::initializer_list<int> cols) const {
    QStringList cells;
    for (int col : cols) cells << tables.Grid_devices.Cell(col, row);
    return cells;
  }

  QTemporaryDir home;
  FakeClock clock;
  RecordingFeedback feedback;
  FixedFormats formats;
  FolderPlatform platform;
  NoDevices devices;
  sim::PortRouter router;
  // Between the station and the simulated bus: the faults of the wire, and
  // the adapter that can be pulled.
  FaultyLineFactory line;
  Station station;
  Controls& controls;
  DeviceTable& tables;
  BusJobState& job;
  std::vector<int> requested;  // addresses of the REQ_UD2 frames on the wire
  int framesHeard = 0;         // every master frame on the wire
};

}  // namespace tarvio::test
