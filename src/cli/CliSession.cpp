/*
 * Builds the station a bus command runs on. A router joins the system link factory with the
 * network from the options, and feedback lines are echoed to stderr while a one-line progress
 * counter stays on the terminal's last line. Open and Close toggle the same port with the same
 * settings, and Serve runs an event loop until no bus job runs or the port closes.
 */
#include "cli/CliSession.h"

#include "sim/Network.h"

#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

namespace tarvio::cli {
namespace {

sim::Network NetworkOf(const Options& options) {
  // Without --network the simulated bus starts from the default network.
  return options.network.isEmpty() ? sim::DefaultNetwork() : sim::LoadNetwork(options.network);
}

}  // namespace

// "12 / 250" on the last line of a terminal, kept below the log lines.
class BusSession::TerminalProgress {
 public:
  TerminalProgress(QTextStream& err, bool terminal) : err_(err), terminal_(terminal) {}
  ~TerminalProgress() { Clear(); }
  void Set(int done, int total) {
    // A total of 0 leaves the text empty, so Show writes nothing and the counter disappears after
    // Clear.
    text_ = total > 0 ? QStringLiteral("%1 / %2").arg(done).arg(total) : QString();
    Clear();
    Show();
  }
  void Clear() {
    if (!shown_) return;
    // A carriage return followed by the erase-to-end-of-line escape wipes the counter in place.
    err_ << "\r\x1b[K" << Qt::flush;
    shown_ = false;
  }
  void Show() {
    // When stderr is not a terminal, progress is never drawn, so Clear never has anything to
    // erase.
    if (!terminal_ || text_.isEmpty()) return;
    err_ << text_ << Qt::flush;
    shown_ = true;
  }

 private:
  QTextStream& err_;
  bool terminal_;
  QString text_;
  bool shown_ = false;
};

BusSession::BusSession(const Options& options, Io& io, Memo echoMemo)
    : router(devices, NetworkOf(options), clock, clock),
      station({clock, clock, feedback, formats, platform, router}),
      options_(options),
      progress_(std::make_unique<TerminalProgress>(io.err, isatty(STDERR_FILENO) == 1)) {
  feedback.echoMemo = echoMemo;
  // Each log line first erases the counter, then is written, then the counter is drawn again below
  // it.
  feedback.echo = [this, &io](const QString& line) {
    progress_->Clear();
    io.err << line << Qt::endl;
    progress_->Show();
  };
  feedback.echoProgress = [this](int, int done, int total) { progress_->Set(done, total); };
  station.SetResponseDelay(options.delay);
  station.controls.Check_type = options.velmora;
  station.Comm1.Echo = options.echo;
}

BusSession::~BusSession() {
  Close();
}

bool BusSession::Open() {
  station.port.TogglePort(options_.port, options_.baud, options_.parity, "8", "1");
  return station.port.Port_open;
}

void BusSession::Close() {
  // The port is toggled only while it is open, so the destructor's Close never reopens a port that
  // has already closed.
  if (station.port.Port_open) {
    station.port.TogglePort(options_.port, options_.baud, options_.parity, "8", "1");
  }
}

bool BusSession::Serve() {
  QEventLoop loop;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    // Polled every 20 ms: the loop ends when the job finishes or the port goes away.
    if (station.busJobs.Running() == nullptr || !station.port.Port_open) loop.quit();
  });
  watch.start(20);
  // The loop is not entered when there is already nothing to wait for.
  if (station.busJobs.Running() != nullptr && station.port.Port_open) loop.exec();
  return station.port.Port_open;
}

}  // namespace tarvio::cli
