#pragma once

#include "core/SystemClock.h"

namespace tarvio::app {

// The window's clock. Its pause (the per-byte pause of a telegram, the wait
// of the waiting telegrams in automatic addressing) blocks the handler that
// called it just as the system clock's does, but serves the event loop
// meanwhile, so the window goes on painting and answering the desktop and
// never looks hung. Nothing else runs inside a pause: user input (mouse,
// keys, wheel, touch) and requests to close a window are dropped, socket
// notifiers wait (a port's received bytes stay queued), and the job timers
// skip their ticks (TicksHeld). Timers that are no job, such as the status
// bar's clock, keep running, and so do posted calls: a hang-up that a read or
// write of the port found is reported inside the pause, and its message box,
// opened there, takes the user's answer.
class WindowClock : public ServingClock {
 public:
  void Pause(int ms) override;
};

}  // namespace tarvio::app
