#include "jobs/FastBus.h"

#include "serial/PortNames.h"

#include <algorithm>

namespace tarvio {
namespace {

constexpr quint8 kAck = 0xE5;
constexpr quint8 kShortStart = 0x10;
constexpr quint8 kLongStart = 0x68;
constexpr qsizetype kShortFrameBytes = 5;
// Start, two length bytes, start, checksum and stop around the L bytes.
constexpr qsizetype kLongFrameFrame = 6;
// EN 13757-2: a slave starts its answer within 330 bit times + 50 ms.
constexpr qint64 kAnswerBits = 330;
constexpr qint64 kAnswerExtraNs = 50'000'000;

}  // namespace

FastBus::FastBus(SerialPort& comm, const PortControl& port, MbusLink& mbus, Clock& clock,
                 JobTimer& timer)
    : comm_(comm), port_(port), mbus_(mbus), clock_(clock), timer_(timer) {
  timer_.SetOnTick([this] { Silent(); });
  comm_.OnRxCharBus = [this](int) {
    if (busy_) Arrived();
  };
}

FastBus::~FastBus() {
  Stop();
  comm_.OnRxCharBus = nullptr;
}

int FastBus::MarginMs() const {
  return controls.marginMs.value_or(IsTcpPortName(port_.PortName())
                                        ? FastBusControls::kTcpMarginMs
                                        : FastBusControls::kSerialMarginMs);
}

qint64 FastBus::CharNs() const {
  return 11 * qint64(1'000'000'000) / std::max(1, comm_.Settings().baud);
}

qint64 FastBus::SilenceNs() const {
  const qint64 bitsNs = kAnswerBits * qint64(1'000'000'000) / std::max(1, comm_.Settings().baud);
  return bitsNs + kAnswerExtraNs + qint64(MarginMs()) * 1'000'000;
}

void FastBus::Run(Exchange exchange) {
  Stop();
  exchange_ = std::move(exchange);
  attempt_ = 0;
  busy_ = true;
  Send();
}

void FastBus::Stop() {
  timer_.Stop();
  busy_ = false;
  ++generation_;
}

void FastBus::Send() {
  phase_ = Phase::Awaiting;
  received_.clear();
  // A late answer to an earlier request must not be taken for this one's.
  comm_.Purge();
  const quint64 generation = generation_;
  try {
    exchange_.send();
  } catch (...) {
    Stop();
    throw;
  }
  if (generation != generation_) return;
  // The telegram may still be on its way out (a write hands it to the
  // system, the simulated line carries it in its own time): its last byte
  // has left the master at the latest this long after the call returned.
  requestEndNs_ = clock_.MonoNs() + mbus_.SentTelegram().size() * CharNs();
  lastByteNs_ = requestEndNs_;
  if (controls.pacedMs) {
    timer_.SetInterval(std::max(1, *controls.pacedMs));
    timer_.Start();
    return;
  }
  ArmSilence();
}

void FastBus::ArmSilence() {
  const qint64 dueNs = std::max(requestEndNs_, lastByteNs_) + SilenceNs();
  const qint64 waitNs = std::max<qint64>(0, dueNs - clock_.MonoNs());
  // A job timer counts whole milliseconds: rounded up, never early.
  timer_.SetInterval(int(std::max<qint64>(1, (waitNs + 999'999) / 1'000'000)));
  timer_.Start();
}

bool FastBus::Complete() const {
  const qsizetype echo = mbus_.EchoLength(received_);
  if (echo == 0 && mbus_.MayBeEcho(received_)) return false;
  const QByteArrayView frame = QByteArrayView(received_).sliced(echo);
  if (frame.isEmpty()) return false;
  switch (quint8(frame[0])) {
    case kAck:
      return true;
    case kShortStart:
      return frame.size() >= kShortFrameBytes;
    case kLongStart:
      return frame.size() >= 2 && frame.size() >= quint8(frame[1]) + kLongFrameFrame;
    default:
      // Garbled from its first byte on: judged when the line is quiet again.
      return false;
  }
}

void FastBus::Arrived() {
  const QByteArray bytes = comm_.ReadAvailable();
  if (bytes.isEmpty()) return;
  lastByteNs_ = clock_.MonoNs();
  if (phase_ == Phase::Settling) {
    ArmSilence();  // still talking: wait for the quiet before asking again
    return;
  }
  received_.append(bytes);
  if (controls.pacedMs) return;  // judged when the delay is up
  if (Complete()) {
    Judge(false);
  } else {
    ArmSilence();
  }
}

void FastBus::Silent() {
  timer_.Stop();
  if (phase_ == Phase::Settling) {
    Send();
    return;
  }
  // What came since the last event (the paced wait reads at its end).
  received_.append(comm_.ReadAvailable());
  Judge(true);
}

void FastBus::Judge(bool atSilence) {
  timer_.Stop();
  const quint64 generation = generation_;
  const bool garbled = exchange_.judge(received_);
  if (generation != generation_) return;  // the judge stopped it or started another
  if (garbled && attempt_ < exchange_.retries) {
    ++attempt_;
    if (atSilence) {
      Send();
    } else {
      // Judged on a frame that came complete: more may follow (a second
      // device, the rest of a collision). Asked again on a quiet line.
      phase_ = Phase::Settling;
      ArmSilence();
    }
    return;
  }
  busy_ = false;
  const std::function<void()> then = exchange_.then;
  if (then) then();
}

}  // namespace tarvio
