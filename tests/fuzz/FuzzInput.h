#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

namespace tarvio::fuzz {

// Takes a fuzzer's bytes apart: a few leading bytes choose settings, the rest
// is the input under test. Past the end every byte reads as 0.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size)
      : bytes_(reinterpret_cast<const char*>(data), qsizetype(size)) {}

  quint8 Byte() { return pos_ < bytes_.size() ? quint8(bytes_[pos_++]) : 0; }
  QByteArray Take(qsizetype n) {
    const QByteArray part = bytes_.mid(pos_, n);
    pos_ += part.size();
    return part;
  }
  QByteArray Rest() { return Take(bytes_.size() - pos_); }
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // The rest cut at every `separator`.
  QList<QByteArray> RestSplit(char separator) { return Rest().split(separator); }

 private:
  QByteArray bytes_;
  qsizetype pos_ = 0;
};

}  // namespace tarvio::fuzz
