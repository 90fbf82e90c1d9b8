#include "sim/Bus.h"

#include <algorithm>

namespace tarvio::sim {

qint64 Bus::CharNs(int baud) {
  const qint64 rate = std::max(1, baud);
  return (11 * qint64(1000000000) + rate / 2) / rate;
}

void Bus::SetLine(const LineSettings& line) {
  // Whatever was half received at the old settings is noise at the new ones.
  if (line.baud != line_.baud) parser_.Reset();
  line_ = line;
}

void Bus::MasterByte(quint8 byte, qint64 doneNs) {
  if (concentrator_) {
    // A byte that began after a quiet line starts a new command.
    EndCommandBy(doneNs - CharNs());
    concentrator_->Hear(byte);
    lastMasterNs_ = doneNs;
  }
  for (const Frame& frame : parser_.Feed(byte)) {
    // Every device that hears the frame reacts to it, even when its answer
    // will be lost in a collision; together they pull the line as a wired
    // AND: a bit is 1 only while no device sends a 0. Beyond the shortest
    // answer the longer ones pass alone.
    QByteArray answer;
    for (Device& device : devices_) {
      // A device fixed at another rate hears only noise.
      if (device.baud != 0 && device.baud != line_.baud) continue;
      const QByteArray reply = device.Hear(frame);
      for (qsizetype i = 0; i < reply.size(); ++i) {
        if (i < answer.size()) {
          answer[i] = char(answer[i] & reply[i]);
        } else {
          answer.append(reply[i]);
        }
      }
    }
    if (OnFrame) OnFrame(frame, answer);
    Schedule(answer, doneNs);
  }
}

void Bus::Schedule(const QByteArray& answer, qint64 frameDoneNs) {
  const qint64 ch = CharNs();
  for (qsizetype i = 0; i < answer.size(); ++i) {
    const qint64 doneNs = frameDoneNs + ch * (2 + i);
    const auto byte = quint8(answer[i]);
    // The master talked over an answer still under way: a character of the
    // new answer that overlaps one of the old garbles both.
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
      return p.doneNs > doneNs - ch && p.doneNs < doneNs + ch;
    });
    if (it != pending_.end()) {
      it->byte &= byte;
      continue;
    }
    auto at = std::upper_bound(pending_.begin(), pending_.end(), doneNs,
                               [](qint64 t, const Pending& p) { return t < p.doneNs; });
    pending_.insert(at, Pending{doneNs, byte});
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
  parser_.Reset();
  Schedule(answer, *endNs);
  if (OnCommand) OnCommand(command, answer);
}

QByteArray Bus::TakeArrived(qint64 nowNs) {
  EndCommandBy(nowNs);
  QByteArray arrived;
  while (!pending_.empty() && pending_.front().doneNs <= nowNs) {
    arrived.append(char(pending_.front().byte));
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
