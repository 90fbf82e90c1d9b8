/*
 * Builds and parses the simulator's own bus frames: the single E5 acknowledgement, short frames
 * and long frames with an additive checksum. The two builders assemble outgoing frames.
 * FrameParser keeps incoming bytes in a buffer. ScanFront judges the bytes at its front, and Feed
 * either takes a whole frame off the buffer or drops one byte, repeating until only an incomplete
 * start of a frame is left.
 */
#include "sim/Frame.h"

namespace tarvio::sim {
namespace {

// Reads a byte as unsigned; every caller checks the index against the buffer size first.
quint8 At(const QByteArray& bytes, qsizetype i) {
  return static_cast<quint8>(bytes[i]);
}

}  // namespace

quint8 Checksum(const QByteArray& bytes) {
  quint8 sum = 0;
  // The cast wraps the sum at 256, so 0xF0 + 0x20 adds up to 0x10.
  for (char b : bytes) sum = static_cast<quint8>(sum + static_cast<quint8>(b));
  return sum;
}

QByteArray ShortFrame(quint8 c, quint8 a) {
  QByteArray frame;
  frame.append(char(kShortStart)).append(char(c)).append(char(a));
  frame.append(char(quint8(c + a))).append(char(kStop));
  return frame;
}

QByteArray LongFrame(quint8 c, quint8 a, quint8 ci, const QByteArray& data) {
  Q_ASSERT(data.size() <= 252);
  QByteArray body;
  body.append(char(c)).append(char(a)).append(char(ci)).append(data);
  const auto length = static_cast<char>(body.size());
  QByteArray frame;
  frame.append(char(kLongStart)).append(length).append(length).append(char(kLongStart));
  frame.append(body).append(char(Checksum(body))).append(char(kStop));
  return frame;
}

// Looks at the bytes at the front of the buffer: Bad as soon as one of them
// rules out a frame, Incomplete while they still could start one.
FrameParser::Scan FrameParser::ScanFront(Frame& frame, qsizetype& length) const {
  const qsizetype n = buffer_.size();
  switch (At(buffer_, 0)) {
    case kAck:
      frame = Frame{Frame::Kind::Ack, 0, 0, 0, {}};
      length = 1;
      return Scan::Done;
    case kShortStart:
      if (n < 5) return Scan::Incomplete;
      if (At(buffer_, 4) != kStop) return Scan::Bad;
      if (quint8(At(buffer_, 1) + At(buffer_, 2)) != At(buffer_, 3)) return Scan::Bad;
      frame = Frame{Frame::Kind::Short, At(buffer_, 1), At(buffer_, 2), 0, {}};
      length = 5;
      return Scan::Done;
    case kLongStart: {
      if (n < 2) return Scan::Incomplete;
      const quint8 l = At(buffer_, 1);
      if (l < 3) return Scan::Bad;  // C, A and CI at least
      if (n < 3) return Scan::Incomplete;
      if (At(buffer_, 2) != l) return Scan::Bad;
      if (n < 4) return Scan::Incomplete;
      if (At(buffer_, 3) != kLongStart) return Scan::Bad;
      // A long frame is four header bytes, L body bytes, the checksum and the stop byte, l + 6 in
      // all, so l = 3 needs 9 bytes.
      if (n < l + 6) return Scan::Incomplete;
      if (At(buffer_, l + 5) != kStop) return Scan::Bad;
      // The checksum covers C, A, CI and the data, the l bytes from offset 4.
      if (Checksum(buffer_.mid(4, l)) != At(buffer_, l + 4)) return Scan::Bad;
      frame = Frame{Frame::Kind::Long, At(buffer_, 4), At(buffer_, 5), At(buffer_, 6),
                    buffer_.mid(7, l - 3)};
      length = l + 6;
      return Scan::Done;
    }
    default:
      return Scan::Bad;
  }
}

std::vector<Frame> FrameParser::Feed(quint8 byte) {
  buffer_.append(char(byte));
  std::vector<Frame> frames;
  while (!buffer_.isEmpty()) {
    Frame frame;
    qsizetype length = 0;
    const Scan scan = ScanFront(frame, length);
    if (scan == Scan::Incomplete) break;
    // Dropping one byte at a time rescans from each later offset, so a start byte buried in
    // garbage is still found.
    if (scan == Scan::Bad) {
      buffer_.remove(0, 1);
      ++dropped_;
      continue;
    }
    buffer_.remove(0, length);
    frames.push_back(std::move(frame));
  }
  return frames;
}

void FrameParser::Reset() {
  // The dropped count is kept; only the buffered bytes go.
  buffer_.clear();
}

}  // namespace tarvio::sim
