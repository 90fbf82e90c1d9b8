#pragma once

#include "cli/CliSupport.h"
#include "core/SystemClock.h"
#include "serial/SystemLink.h"
#include "sim/PortRouter.h"

namespace tarvio::cli {

// A station on the real clock for the commands that run several steps of the
// window's jobs one after another (a selection and the reading it starts,
// then an address change): the port and settings of the options, every line
// echoed to stderr, questions answered Yes. The port is closed when the
// session ends. The simulated bus of a session starts as its network file
// says, while a real bus (or tarvio-sim) keeps its state from one run to the
// next, a selection included.
class BusSession {
 public:
  // Throws Error when the network file cannot be read.
  BusSession(const Options& options, Io& io);
  ~BusSession();
  BusSession(const BusSession&) = delete;
  BusSession& operator=(const BusSession&) = delete;

  // Opens the port; false when it did not open (the reason is on stderr).
  bool Open();
  // Serves the event loop until no bus job runs. False when the port went
  // away meanwhile.
  bool Serve();

  SystemClock clock;
  RecordingFeedback feedback;
  SystemFormats formats;
  SystemPlatform platform;
  SystemLinkFactory devices;
  sim::PortRouter router;
  Station station;

 private:
  Options options_;
};

}  // namespace tarvio::cli
