#include "sim/Bus.h"

#include "sim/Character.h"

#include <algorithm>

namespace tarvio::sim {

qint64 Bus::CharNs(int baud) {
  const qint64 rate = std::max(1, baud);
  return (11 * qint64(1000000000) + rate / 2) / rate;
}

void Bus::SetLine(const LineSettings& line) {
  // Whatever was half received at the old settings is noise at the new ones.
  if (line.baud != line_.baud) parsers_.clear();
  line_ = line;
}

void Bus::MasterByte(quint8 byte, qint64 doneNs) {
  const quint16 sent = CharacterBits(byte, line_.parity, line_.dataBits);
  // The echo has arrived when the character has left the master; an answer
  // the master talks over garbles it as it garbles the answer.
  if (echo_) Put(QByteArray(1, char(byte)), doneNs - CharNs(), line_.parity, line_.dataBits);
  if (concentrator_) {
    // A byte that began after a quiet line starts a new command.
    EndCommandBy(doneNs - CharNs());
    const Received received = ReceiveCharacter(sent, kConcentratorParity, 8);
    concentrator_->Hear(received.error ? quint8(0) : received.byte);
    lastMasterNs_ = doneNs;
  }
  // The frames each group of devices with one frame made out of this byte.
  std::map<FrameKey, std::vector<Frame>> heard;
  for (const Device& device : devices_) {
    const FrameKey key{device.parity, device.dataBits};
    if (heard.count(key)) continue;
    const Received received = ReceiveCharacter(sent, device.parity, device.dataBits);
    // A character with a parity or stop bit error is a wrong one.
    heard[key] = parsers_[key].Feed(received.error ? quint8(0) : received.byte);
  }
  for (auto& [key, frames] : heard) {
    for (const Frame& frame : frames) {
      // Every device that hears the frame reacts to it, even when its answer
      // will be lost in a collision; together they pull the line as a wired
      // AND (see Schedule).
      QByteArray answer;
      for (Device& device : devices_) {
        if (FrameKey{device.parity, device.dataBits} != key) continue;
        // A device fixed at another rate hears only noise.
        if (device.baud != 0 && device.baud != line_.baud) continue;
        const QByteArray reply = device.Hear(frame);
        Schedule(device, reply, doneNs);
        for (qsizetype i = 0; i < reply.size(); ++i) {
          if (i < answer.size()) {
            answer[i] = char(answer[i] & reply[i]);
          } else {
            answer.append(reply[i]);
          }
        }
      }
      if (OnFrame) OnFrame(frame, answer);
    }
  }
}

void Bus::Schedule(const Device& device, const QByteArray& answer, qint64 frameDoneNs) {
  Put(answer, frameDoneNs + std::max(CharNs(), qint64(device.latencyMs) * 1000000), device.parity,
      device.dataBits);
}

void Bus::Put(const QByteArray& answer, qint64 startNs, Parity parity, int dataBits) {
  const qint64 ch = CharNs();
  for (qsizetype i = 0; i < answer.size(); ++i) {
    const qint64 doneNs = startNs + ch * (1 + i);
    const quint16 bits = CharacterBits(quint8(answer[i]), parity, dataBits);
    // Another answer under way (a device at the same address, or one the
    // master talked over): a character that overlaps one of its characters
    // garbles both, bit by bit.
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
      return p.doneNs > doneNs - ch && p.doneNs < doneNs + ch;
    });
    if (it != pending_.end()) {
      it->bits &= bits;
      continue;
    }
    auto at = std::upper_bound(pending_.begin(), pending_.end(), doneNs,
                               [](qint64 t, const Pending& p) { return t < p.doneNs; });
    pending_.insert(at, Pending{doneNs, bits});
  }
}

std::optional<qint64> Bus::CommandEndNs() const {
  if (!concentrator_ || !concentrator_->Hearing()) return std::nullopt;
  return lastMasterNs_ + kCommandQuietChars * CharNs();
}

void Bus::EndCommandBy(qint64 nowNs) {
  const auto endNs = CommandEndNs();
  if (!endNs || nowNs < *endNs) return;
  QByteArray answer;
  const QByteArray command = concentrator_->EndOfCommand(answer);
  if (answer.isEmpty()) return;
  // The meters drop what they held of the command's text.
  parsers_.clear();
  // It answers one character time after the command's end.
  Put(answer, *endNs + CharNs(), kConcentratorParity, 8);
  if (OnCommand) OnCommand(command, answer);
}

QByteArray Bus::TakeArrived(qint64 nowNs) {
  EndCommandBy(nowNs);
  QByteArray arrived;
  while (!pending_.empty() && pending_.front().doneNs <= nowNs) {
    // The master samples in its own frame and does not check parity.
    arrived.append(
        char(ReceiveCharacter(pending_.front().bits, line_.parity, line_.dataBits).byte));
    pending_.pop_front();
  }
  return arrived;
}

std::optional<qint64> Bus::NextArrivalNs() const {
  std::optional<qint64> next = CommandEndNs();
  if (!pending_.empty() && (!next || pending_.front().doneNs < *next)) {
    next = pending_.front().doneNs;
  }
  return next;
}

Device* Bus::FindByAddress(int address) {
  auto it = std::find_if(devices_.begin(), devices_.end(),
                         [&](const Device& d) { return d.address == address; });
  return it == devices_.end() ? nullptr : &*it;
}

const Device* Bus::FindByAddress(int address) const {
  return const_cast<Bus*>(this)->FindByAddress(address);
}

Device* Bus::FindById(quint32 id) {
  auto it =
      std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.id == id; });
  return it == devices_.end() ? nullptr : &*it;
}

const Device* Bus::FindById(quint32 id) const {
  return const_cast<Bus*>(this)->FindById(id);
}

}  // namespace tarvio::sim
