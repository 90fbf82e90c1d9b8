#include "sim/SimLink.h"

#include <algorithm>
#include <cstring>

namespace tarvio::sim {

SimLink::SimLink(Bus& bus, Clock& clock, TimerFactory& timers)
    : bus_(bus), clock_(clock), timer_(timers.CreateTimer()) {
  timer_->SetOnTick([this] { Tick(); });
}

SimLink::~SimLink() {
  timer_->Stop();
}

void SimLink::Open(const QString&, const LineSettings& settings) {
  bus_.SetLine(settings);
  // What arrived while the port was closed went nowhere.
  bus_.TakeArrived(clock_.MonoNs());
  input_.clear();
  lineFreeNs_ = clock_.MonoNs();
  open_ = true;
  Arm();
}

void SimLink::Close() {
  timer_->Stop();
  input_.clear();
  open_ = false;
  owed_ = false;
}

bool SimLink::WriteByte(quint8 byte) {
  if (!open_) return false;
  const qint64 startNs = std::max(clock_.MonoNs(), lineFreeNs_);
  lineFreeNs_ = startNs + bus_.CharNs();
  bus_.MasterByte(byte, lineFreeNs_);
  Arm();
  return true;
}

bool SimLink::WriteText(const QByteArray& text) {
  if (!open_) return false;
  for (char b : text) WriteByte(quint8(b));
  return true;
}

void SimLink::DrainOutput() {
  if (!open_) return;
  const qint64 leftNs = lineFreeNs_ - clock_.MonoNs();
  if (leftNs > 0) clock_.Pause(int((leftNs + 999999) / 1000000));
}

qsizetype SimLink::Collect() {
  if (!open_) return 0;
  const QByteArray arrived = bus_.TakeArrived(clock_.MonoNs());
  const qsizetype room = std::max<qsizetype>(kInputQueueSize - input_.size(), 0);
  input_.append(arrived.left(room));
  return arrived.size();
}

QByteArray SimLink::ReadAvailable() {
  Collect();
  QByteArray out;
  out.swap(input_);
  return out;
}

int SimLink::ReadInto(char* buffer, int count) {
  const bool arrived = Collect() > 0;
  const int n = int(std::min<qsizetype>(std::max(count, 0), input_.size()));
  std::memcpy(buffer, input_.constData(), size_t(n));
  input_.remove(0, n);
  if (arrived && !input_.isEmpty()) {
    owed_ = true;
    Arm();
  }
  return n;
}

void SimLink::Purge() {
  Collect();
  input_.clear();
}

// Due when the next answer byte arrives. A job timer counts whole
// milliseconds, so it is rounded up: the event never comes before the byte.
void SimLink::Arm() {
  const auto next = bus_.NextArrivalNs();
  if (!open_ || (!next && !owed_)) {
    timer_->Stop();
    return;
  }
  const qint64 waitNs = owed_ ? 0 : *next - clock_.MonoNs();
  const qint64 waitMs = std::max<qint64>(1, (waitNs + 999999) / 1000000);
  timer_->SetInterval(int(std::min<qint64>(waitMs, 1000000000)));
  timer_->Start();
}

void SimLink::Tick() {
  const qsizetype arrived = Collect();
  const bool owed = owed_ && !input_.isEmpty();
  owed_ = false;
  Arm();
  // Raised for new characters only, as the driver's event is; bytes lost to
  // a full queue still count as an arrival.
  if ((arrived > 0 || owed) && OnRxChar) OnRxChar(int(input_.size()));
}

}  // namespace tarvio::sim
