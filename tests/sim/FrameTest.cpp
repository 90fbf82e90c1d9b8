#include "sim/Frame.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

TEST(SimFrame, BuildsShortControlAndLongFrames) {
  struct Case {
    QByteArray built;
    const char* expected;
  };
  const Case cases[] = {
      {ShortFrame(0x5B, 0x05), "10 5B 05 60 16"},
      {ShortFrame(0x40, 0xFD), "10 40 FD 3D 16"},
      {LongFrame(0x53, 0x05, 0x50), "68 03 03 68 53 05 50 A8 16"},
      // checksum wraps past 255
      {LongFrame(0x53, 0xFD, 0x52, Hex("78563412FFFFFFFF")),
       "68 0B 0B 68 53 FD 52 78 56 34 12 FF FF FF FF B2 16"},
      {LongFrame(0x53, 0xFD, 0x51, Hex("017A05")), "68 06 06 68 53 FD 51 01 7A 05 21 16"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexOf(c.built), c.expected);
  EXPECT_EQ(Checksum(Hex("FF FF 03")), 0x01);
}

// Each stream is fed byte by byte; a frame must be reported exactly at its
// last byte (the devices' answer timing hangs on that), and garbage in front
// of or inside a false start must not hide a real frame behind it.
TEST(SimFrame, ParserFindsFramesAndResynchronisesAfterGarbage) {
  struct Expected {
    int atByte;  // index of the byte whose Feed reports the frame
    Frame frame;
  };
  const Frame reqUd2{Frame::Kind::Short, 0x5B, 0x05, 0, {}};
  const Frame reset{Frame::Kind::Long, 0x53, 0x05, 0x50, {}};
  const Frame ack{Frame::Kind::Ack, 0, 0, 0, {}};
  struct Case {
    const char* name;
    const char* stream;
    std::vector<Expected> frames;
    qint64 dropped;
  };
  const std::vector<Case> cases = {
      {"single ack", "E5", {{0, ack}}, 0},
      {"short", "10 5B 05 60 16", {{4, reqUd2}}, 0},
      {"control", "68 03 03 68 53 05 50 A8 16", {{8, reset}}, 0},
      {"long with data",
       "68 06 06 68 53 FD 51 01 7A 05 21 16",
       {{11, Frame{Frame::Kind::Long, 0x53, 0xFD, 0x51, Hex("017A05")}}},
       0},
      {"back to back", "E5 10 5B 05 60 16 E5", {{0, ack}, {5, reqUd2}, {6, ack}}, 0},
      {"leading noise", "00 FF 16 3D 10 5B 05 60 16", {{8, reqUd2}}, 4},
      {"short with bad checksum", "10 5B 05 61 16 10 5B 05 60 16", {{9, reqUd2}}, 5},
      {"short with bad stop byte", "10 5B 05 60 17 10 5B 05 60 16", {{9, reqUd2}}, 5},
      // a stray 68 whose "length" does not repeat
      {"stray 68", "68 10 5B 05 60 16", {{5, reqUd2}}, 1},
      {"length below three", "68 02 02 68 10 5B 05 60 16", {{8, reqUd2}}, 4},
      {"no second 68", "68 03 03 00 68 03 03 68 53 05 50 A8 16", {{12, reset}}, 4},
      {"long with bad checksum",
       "68 03 03 68 53 05 50 A9 16 68 03 03 68 53 05 50 A8 16",
       {{17, reset}},
       9},
      // A false long header that swallows a whole short frame: the short
      // frame is found when the false one fails at its stop byte.
      {"frame inside a false start", "68 04 04 68 10 5B 05 60 16 00", {{9, reqUd2}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameParser parser;
    std::vector<Expected> got;
    const QByteArray bytes = Hex(c.stream);
    for (int i = 0; i < bytes.size(); ++i) {
      for (Frame& f : parser.Feed(quint8(bytes[i]))) got.push_back({i, f});
    }
    ASSERT_EQ(got.size(), c.frames.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].atByte, c.frames[k].atByte) << "frame " << k;
      EXPECT_TRUE(got[k].frame == c.frames[k].frame) << "frame " << k;
    }
    EXPECT_EQ(parser.Dropped(), c.dropped);
    EXPECT_EQ(parser.Pending(), 0);
  }
}

TEST(SimFrame, ParserWaitsForTheRestOfALongFrame) {
  FrameParser parser;
  const QByteArray frame = Hex("68 06 06 68 53 FD 51 01 7A 05 21 16");
  for (int i = 0; i + 1 < frame.size(); ++i) EXPECT_TRUE(parser.Feed(quint8(frame[i])).empty());
  EXPECT_EQ(parser.Pending(), frame.size() - 1);
  EXPECT_EQ(parser.Feed(0x16).size(), 1u);
  EXPECT_EQ(parser.Dropped(), 0);
}

}  // namespace
}  // namespace tarvio::sim
