#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tarvio::sim {

// The simulator's own framing code. It deliberately shares nothing with the
// master's telegram builders and reply checks: a simulated device that built
// its frames with the master's code would repeat the master's mistakes instead
// of exposing them.

inline constexpr quint8 kAck = 0xE5;
inline constexpr quint8 kShortStart = 0x10;
inline constexpr quint8 kLongStart = 0x68;
inline constexpr quint8 kStop = 0x16;

// Arithmetic sum of the bytes, modulo 256.
quint8 Checksum(const QByteArray& bytes);

// 10 C A CS 16
QByteArray ShortFrame(quint8 c, quint8 a);
// 68 L L 68 C A CI data CS 16, with L = 3 + data bytes (at most 252 data
// bytes). With no data this is the control frame 68 03 03 68 C A CI CS 16.
QByteArray LongFrame(quint8 c, quint8 a, quint8 ci, const QByteArray& data = {});

struct Frame {
  enum class Kind { Ack, Short, Long };
  Kind kind = Kind::Ack;
  quint8 c = 0;
  quint8 a = 0;
  quint8 ci = 0;    // long frames only
  QByteArray data;  // long frames: the bytes between CI and CS

  bool operator==(const Frame&) const = default;
};

// The receiving side of a device: takes the line's bytes one at a time and
// reports every well-formed E5, short and long frame. When the bytes at the
// front cannot start a frame (wrong start byte, stop byte, second 68, unequal
// length bytes, length below 3, checksum), the first byte is dropped and the
// rest is scanned again, so a frame that follows garbage is still found.
//
// There is no inter-character timeout on purpose: the master may pause up to
// a second after every byte it writes, so a gap says nothing about framing.
class FrameParser {
 public:
  // Usually none or one frame; several when dropping a byte uncovers a frame
  // that was already complete in the buffer.
  std::vector<Frame> Feed(quint8 byte);
  void Reset();
  // Bytes held for a frame not yet complete.
  qsizetype Pending() const { return buffer_.size(); }
  // Bytes discarded while resynchronising, since construction.
  qint64 Dropped() const { return dropped_; }

 private:
  enum class Scan { Incomplete, Bad, Done };
  Scan ScanFront(Frame& frame, qsizetype& length) const;

  QByteArray buffer_;
  qint64 dropped_ = 0;
};

}  // namespace tarvio::sim
