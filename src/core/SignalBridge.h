#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tarvio {

// Turns SIGTERM and SIGINT into a call on the thread of the event loop: the
// handler only writes the signal's number into a pipe, which a socket
// notifier watches.
// Install() may run before the application object exists; a signal that
// comes before a bridge listens waits in the pipe and is delivered then. The
// bridge's end gives the two signals their default action back.
class SignalBridge : public QObject {
 public:
  static void Install();

  // Calls `onSignal` once for each signal received, with its number.
  explicit SignalBridge(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
  ~SignalBridge() override;

 private:
  void Drain();

  std::function<void(int signal)> onSignal_;
  QSocketNotifier* notifier_;
};

}  // namespace tarvio
