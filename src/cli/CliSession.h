#pragma once

#include "cli/CliSupport.h"
#include "core/SystemClock.h"
#include "serial/SystemLink.h"
#include "sim/PortRouter.h"

namespace tarvio::cli {

// A station on the real clock for the bus commands: the port and settings of
// the options, every line of `echoMemo` echoed to stderr (with a progress
// line below them when stderr is a terminal), questions answered Yes. A
// command runs one job (RunBusJob), or several steps of the window's jobs one
// after another (a selection and the reading it starts, then an address
// change). The port is closed when the session ends. The simulated bus of a
// session starts as its network file says, while a real bus (or tarvio-sim)
// keeps its state from one run to the next, a selection included.
class BusSession {
 public:
  // Throws Error when the network file cannot be read.
  BusSession(const Options& options, Io& io, Memo echoMemo = Memo::Current);
  ~BusSession();
  BusSession(const BusSession&) = delete;
  BusSession& operator=(const BusSession&) = delete;

  // Opens the port; false when it did not open (the reason is on stderr).
  bool Open();
  // Closes the port when it is still open (it is not after a hang-up).
  void Close();
  // Serves the event loop until no bus job runs. False when the port went
  // away meanwhile.
  bool Serve();

  // Its pauses serve the event loop, so that a port that goes away during
  // the blocking automatic addressing stops it at the next pause.
  ServingClock clock;
  RecordingFeedback feedback;
  SystemFormats formats;
  SystemPlatform platform;
  SystemLinkFactory devices;
  sim::PortRouter router;
  Station station;

 private:
  class TerminalProgress;
  Options options_;
  std::unique_ptr<TerminalProgress> progress_;
};

}  // namespace tarvio::cli
