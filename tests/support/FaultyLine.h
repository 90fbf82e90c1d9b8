#pragma once

#include "serial/SerialLink.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvio::test {

// What a faulty line or level converter does to the bytes between the master
// and the simulated bus. The simulated bus itself plays the faults of the
// devices (collisions, another rate or frame, a late answer, an answer cut
// off by a short response delay); these are the faults of the wire.
struct LineFaults {
  // Bytes the line adds before and after an answer.
  QByteArray noiseBefore;
  QByteArray noiseAfter;
  // The byte at this index of an answer is lost.
  std::optional<int> dropAt;
  // Every acknowledgement (E5) arrives twice.
  bool doubleAck = false;
  // The converter echoes every byte the master writes.
  bool echo = false;
  // Only the answers to frames addressed to this primary address are
  // spoiled; every answer when unset.
  std::optional<quint8> onlyAddress;
};

// A link between the master and the simulated bus's own link that spoils
// what the master receives as `faults` says, and can be pulled like a USB
// adapter: the device goes away under the program.
class FaultyLink : public SerialLink {
 public:
  FaultyLink(std::unique_ptr<SerialLink> inner, const LineFaults& faults)
      : inner_(std::move(inner)), faults_(faults) {
    inner_->OnRxChar = [this](int count) {
      if (OnRxChar && !pulled_) OnRxChar(count);
    };
  }

  void Open(const QString& name, const LineSettings& settings) override {
    inner_->Open(name, settings);
  }
  void Close() override { inner_->Close(); }
  bool WriteByte(quint8 byte) override {
    if (pulled_) return false;
    // What comes back after this frame is its answer.
    if (FrameComplete()) written_.clear();
    written_.append(char(byte));
    answerStarted_ = false;
    if (faults_.echo) echo_.append(char(byte));
    const bool written = inner_->WriteByte(byte);
    if (onWrite) onWrite();
    return written;
  }
  bool WriteText(const QByteArray& text) override {
    if (pulled_) return false;
    if (faults_.echo) echo_.append(text);
    return inner_->WriteText(text);
  }
  void SetRts(bool on) override { inner_->SetRts(on); }
  void DrainOutput() override { inner_->DrainOutput(); }
  QByteArray ReadAvailable() override {
    if (pulled_) return {};
    QByteArray answer = inner_->ReadAvailable();
    if (!answer.isEmpty() && !answerStarted_ && Spoiled()) answer = Spoil(answer);
    if (!answer.isEmpty()) answerStarted_ = true;
    return std::exchange(echo_, {}) + answer;
  }
  int ReadInto(char* buffer, int count) override {
    return pulled_ ? 0 : inner_->ReadInto(buffer, count);
  }
  void Purge() override {
    echo_.clear();
    if (!pulled_) inner_->Purge();
  }

  // Called after every byte the master wrote.
  std::function<void()> onWrite;

  // The adapter goes away: nothing more is read or written, and the hang-up
  // is reported as the system's link reports it.
  void Pull() {
    if (pulled_) return;
    pulled_ = true;
    if (OnHangup) OnHangup();
  }

 private:
  bool FrameComplete() const {
    if (written_.startsWith(char(0x10))) return written_.size() >= 5;
    if (written_.startsWith(char(0x68))) {
      return written_.size() >= 4 && written_.size() >= quint8(written_[1]) + 6;
    }
    return true;
  }
  bool Spoiled() const {
    if (!faults_.onlyAddress) return true;
    const qsizetype at = written_.startsWith(char(0x68)) ? 5 : 2;
    return written_.size() > at && quint8(written_[at]) == *faults_.onlyAddress;
  }
  QByteArray Spoil(QByteArray answer) const {
    if (faults_.dropAt && *faults_.dropAt < answer.size()) answer.remove(*faults_.dropAt, 1);
    if (faults_.doubleAck && answer == QByteArray(1, char(0xE5))) answer.append(char(0xE5));
    return faults_.noiseBefore + answer + faults_.noiseAfter;
  }

  std::unique_ptr<SerialLink> inner_;
  const LineFaults& faults_;
  QByteArray written_;  // the master's last frame, or the part of it written
  QByteArray echo_;
  bool answerStarted_ = false;
  bool pulled_ = false;
};

// Puts a FaultyLink between the station and every link `inner` creates, and
// remembers the last one so that a test can pull it.
class FaultyLineFactory : public LinkFactory {
 public:
  explicit FaultyLineFactory(LinkFactory& inner) : inner_(inner) {}

  bool Probe(const QString& name) override { return inner_.Probe(name); }
  QString ProbeFailure() const override { return inner_.ProbeFailure(); }
  std::unique_ptr<SerialLink> Create(const QString& name) override {
    std::unique_ptr<SerialLink> link = inner_.Create(name);
    if (!link) return link;
    auto faulty = std::make_unique<FaultyLink>(std::move(link), faults);
    last = faulty.get();
    return faulty;
  }

  LineFaults faults;
  FaultyLink* last = nullptr;

 private:
  LinkFactory& inner_;
};

}  // namespace tarvio::test
