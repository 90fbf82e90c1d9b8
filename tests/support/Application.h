#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tarvio::test {

// Socket notifiers and timers need an application object; it stays for the
// whole test process.
inline void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char arg0[] = "tarvio-test";
  static char* argv[] = {arg0, nullptr};
  new QCoreApplication(argc, argv);
}

// Runs the event loop for `ms` milliseconds.
inline void SpinEvents(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, int(deadline.remainingTime()));
  }
}

}  // namespace tarvio::test
