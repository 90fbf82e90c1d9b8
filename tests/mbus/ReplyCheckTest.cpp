/*
 * Drives MbusLink's two reply checks, CheckReply for addressing and CheckReadReply for reading,
 * against bytes queued on a MemoryBench wire. Each test arms Expect_ack or Expect_long, or polls
 * an address through Addressing, then queues the reply and runs one check. It then reads the
 * verdict, the bus panel status, the memo lines, the received and error flags, the decoded texts,
 * and whether the wire saw a read or a purge. Further tests cover the sender's address, a
 * converter's echo of the sent telegram, both expectations armed at once, and when the reply text
 * is shown.
 */
#include "core/Text.h"
#include "mbus/Telegrams.h"
#include "support/MemoryBench.h"

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// A minimal RSP_UD: fixed data header, no records (21 bytes).
constexpr const char* kValid = "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 00 E3 16";
// The same frame as unspaced upper-case hex, the form in which a valid reply reaches
// bench.decoded.
constexpr const char* kValidText = "680F0F68080572785634124304010701000000E316";

// Whether the wire saw the operation, whatever the time stamp in front.
bool Saw(const MemoryLink& wire, const QString& what) {
  // Trace entries put a time stamp and a space before the operation, so a match after a space
  // finds it at any time; an entry with no stamp matches as a whole.
  return std::any_of(wire.trace.begin(), wire.trace.end(),
                     [&](const QString& t) { return t == what || t.endsWith(" " + what); });
}

// Both arms Expect_ack and Expect_long together; Nothing leaves both clear.
enum class Expect { Nothing, Ack, Long, Both };

struct Case {
  const char* name;
  Expect expect;
  bool addressing;  // CheckReply instead of CheckReadReply
  const char* received;
  const char* status;
  // Memo lines after the first one, which the bench writes when the port opens.
  QStringList memo;
  bool ack, longReceived, replyError;  // Reply_error starts true: "unchanged" shows as true
  // decoded means exactly one text reached bench.decoded; purged means the wire trace holds a
  // purge.
  bool decoded, purged;
};

// In this table an ACK check accepts exactly one E5, and two E5 or another byte count as no
// response. A long-frame check calls a 20-byte frame no response and a frame with no 68 in the
// first ten bytes a wrong header. A stray E5 ahead of a valid frame, a bad checksum or a bad stop
// byte each give the CRC error with Long_received set. Only the two valid frames clear
// Reply_error, and only the addressing check reports success or purges.
TEST(ReplyCheck, VerdictsAndFlags) {
  const QString noResponse = "No response, timeout expired";
  const QString crc = "Error in last_byte or CRC";
  const Case cases[] = {
      {"single E5",
       Expect::Ack,
       false,
       "E5",
       "Received ACK - E5h",
       {},
       true,
       false,
       true,
       false,
       false},
      {"two E5 (two devices)",
       Expect::Ack,
       true,
       "E5 E5",
       "No response, timeout expired",
       {noResponse},
       false,
       false,
       true,
       false,
       false},
      {"nothing for an ACK",
       Expect::Ack,
       false,
       "",
       "No response, timeout expired",
       {noResponse},
       false,
       false,
       true,
       false,
       false},
      {"another byte",
       Expect::Ack,
       false,
       "E6",
       "No response, timeout expired",
       {noResponse},
       false,
       false,
       true,
       false,
       false},
      {"20-byte long frame",
       Expect::Long,
       false,
       "68 0E 0E 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 E3 16",
       "No response, timeout expired",
       {noResponse},
       false,
       false,
       true,
       false,
       false},
      {"nothing for a long frame",
       Expect::Long,
       true,
       "",
       "No response, timeout expired",
       {noResponse},
       false,
       false,
       true,
       false,
       true},
      {"no 68 in the first ten",
       Expect::Long,
       true,
       "E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 68 0F 0F 68 08 05 72 78 56 34 12",
       "Wrong header",
       {},
       false,
       false,
       true,
       false,
       false},
      {"valid frame behind a stray E5",
       Expect::Long,
       false,
       "E5 68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 00 E3 16",
       "Error in last byte or CRC",
       {crc},
       false,
       true,
       true,
       false,
       false},
      {"checksum off by one",
       Expect::Long,
       true,
       "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 00 E4 16",
       "Error in last byte or CRC",
       {crc},
       false,
       true,
       true,
       false,
       true},
      {"bad stop byte",
       Expect::Long,
       false,
       "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 00 E3 17",
       "Error in last byte or CRC",
       {crc},
       false,
       true,
       true,
       false,
       false},
      {"valid, reading check",
       Expect::Long,
       false,
       kValid,
       "",
       {},
       false,
       true,
       false,
       true,
       false},
      {"valid, addressing check",
       Expect::Long,
       true,
       kValid,
       "Device readed successfully",
       {"Device readed successfully"},
       false,
       true,
       false,
       true,
       true},
      {"nothing expected, addressing",
       Expect::Nothing,
       true,
       "E5",
       "",
       {},
       false,
       false,
       true,
       false,
       true},
      {"nothing expected, reading",
       Expect::Nothing,
       false,
       "E5",
       "",
       {},
       false,
       false,
       true,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryBench bench;
    MemoryLink& wire = bench.Open();
    // Each case's bytes are queued before the check, which reads them from the wire.
    wire.input = *ParseHexArgs({c.received});
    bench.link.Expect_ack = c.expect == Expect::Ack || c.expect == Expect::Both;
    bench.link.Expect_long = c.expect == Expect::Long || c.expect == Expect::Both;
    bench.link.Reply_error = true;
    bench.link.Ack_received = bench.link.Long_received = true;  // cleared by every check
    if (c.addressing) {
      bench.link.CheckReply();
    } else {
      bench.link.CheckReadReply();
    }
    // The status is compared as text, so an empty status means the check reported nothing on the
    // bus panel.
    EXPECT_EQ(bench.feedback.Status(kPanelBus), c.status);
    EXPECT_EQ(bench.feedback.Lines(Memo::Current).mid(1), c.memo);  // after "Serial port opened"
    EXPECT_EQ(bench.link.Ack_received, c.ack);
    EXPECT_EQ(bench.link.Long_received, c.longReceived);
    EXPECT_EQ(bench.link.Reply_error, c.replyError);
    EXPECT_EQ(bench.decoded.size(), c.decoded ? 1 : 0);
    EXPECT_EQ(Saw(wire, "purge"), c.purged);
    // A read happens only when something was expected; with Expect::Nothing the wire sees no read
    // at all.
    EXPECT_EQ(Saw(wire, "read"), c.expect != Expect::Nothing);
    // Whatever the verdict, every check leaves both expectations cleared.
    EXPECT_FALSE(bench.link.Expect_ack);
    EXPECT_FALSE(bench.link.Expect_long);
  }
}

TEST(ReplyCheck, ValidFrameBecomesReplyTextFromItsStartByte) {
  test::MemoryBench bench;
  MemoryLink& wire = bench.Open();
  // Fewer than ten stray bytes before the frame would fail the length test;
  // without them the text starts at 68 and ends at 16.
  wire.input = *ParseHexArgs({kValid});
  bench.link.Expect_long = true;
  bench.link.CheckReadReply();
  // Exactly one text reaches bench.decoded, and it equals kValidText.
  ASSERT_EQ(bench.decoded.size(), 1);
  EXPECT_EQ(bench.decoded[0], kValidText);
}

// RequestData arms the polled address together with Expect_long, and a valid frame from any other
// address becomes ForeignReply: it is not decoded and Reply_error stays set. Address 0 gets no
// exception, while 253, 254 and a check with no address armed take the reply from 5.
TEST(ReplyCheck, AValidReplyIsTakenOnlyFromTheAddressPolled) {
  // kValid comes from address 5.
  const QString foreign = "Reply from address 5 while address 6 was polled, not taken";
  const struct {
    const char* what;
    int polled;  // -1: nothing polled by address
    const char* received;
    MbusLink::Verdict verdict;
    QString status;
    bool longReceived, replyError;
  } cases[] = {
      {"the address polled", 5, kValid, MbusLink::Verdict::Valid, "", true, false},
      {"another address", 6, kValid, MbusLink::Verdict::ForeignReply, foreign, false, true},
      {"address 0 polled", 0, kValid, MbusLink::Verdict::ForeignReply,
       "Reply from address 5 while address 0 was polled, not taken", false, true},
      {"the selected device", 253, kValid, MbusLink::Verdict::Valid, "", true, false},
      {"the answering broadcast", 254, kValid, MbusLink::Verdict::Valid, "", true, false},
      {"no address armed", -1, kValid, MbusLink::Verdict::Valid, "", true, false},
      // A frame that fails its check says nothing reliable about its sender.
      {"a bad frame", 6, "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 00 E4 16",
       MbusLink::Verdict::BadFrame, "Error in last byte or CRC", true, true},
      {"nothing", 6, "", MbusLink::Verdict::NoResponse, "No response, timeout expired", false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryBench bench;
    MemoryLink& wire = bench.Open();
    // Polling through RequestData arms the address; the -1 case arms only Expect_long, so no
    // sender is required.
    if (c.polled >= 0) {
      bench.addressing.RequestData(quint8(c.polled));
    } else {
      bench.link.Expect_long = true;
    }
    wire.input = *ParseHexArgs({c.received});
    bench.link.CheckReadReply();
    // Last_verdict and Last_status keep the outcome after the check, and the status matches what
    // the bus panel shows.
    EXPECT_EQ(bench.link.Last_verdict, c.verdict);
    EXPECT_EQ(bench.link.Last_status, c.status);
    EXPECT_EQ(bench.feedback.Status(kPanelBus), c.status);
    EXPECT_EQ(bench.link.Long_received, c.longReceived);
    EXPECT_EQ(bench.link.Reply_error, c.replyError);
    EXPECT_EQ(bench.decoded.size(), c.verdict == MbusLink::Verdict::Valid ? 1 : 0);
    // The memo line is matched by its exact text, so only the case that polls 6 can contain it.
    EXPECT_EQ(bench.feedback.Lines(Memo::Current).contains(foreign),
              c.verdict == MbusLink::Verdict::ForeignReply && c.polled == 6);
    // The expectation is spent: the next check takes any address.
    EXPECT_FALSE(bench.link.Expect_from.has_value());
  }
}

// A converter that echoes puts the telegram just sent in front of the reply:
// the check judges what came after it, found by itself or announced.
TEST(ReplyCheck, TheEchoOfTheTelegramSentIsTakenOffFirst) {
  // Memo line written when the check finds the echo by itself; an echo already announced through
  // comm.Echo adds no line.
  const QString found = "The converter echoes what is sent; the echo is taken off every reply";
  const struct {
    const char* what;
    bool ack;  // a selection answered by E5; else REQ_UD2 to 5
    // announced sets comm.Echo before the send, as if the echo were already known.
    bool announced;
    const char* received;
    MbusLink::Verdict verdict;
    // comm.Echo after the check: finding an echo sets it, and an announced echo stays set even
    // when the reply has none.
    bool echoAfter;
  } cases[] = {
      {"echo and reply", false, false,
       "10 5B 05 60 16 68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 "
       "07 01 00 00 00 E3 16",
       MbusLink::Verdict::Valid, true},
      {"echo alone", false, false, "10 5B 05 60 16", MbusLink::Verdict::NoResponse, true},
      {"echo and acknowledgement", true, false,
       "68 0B 0B 68 53 FD 52 78 56 34 12 FF FF FF FF B2 16 E5", MbusLink::Verdict::Ack, true},
      {"announced, and none came", false, true, kValid, MbusLink::Verdict::Valid, true},
      {"no echo", false, false, kValid, MbusLink::Verdict::Valid, false},
      // Only the whole telegram is an echo: a part of it is a stray byte.
      {"a part of an echo", false, false,
       "10 5B 05 68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 "
       "01 00 00 00 E3 16",
       MbusLink::Verdict::BadFrame, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryBench bench;
    MemoryLink& wire = bench.Open();
    bench.comm.Echo = c.announced;
    // The acknowledgement case sends the selection telegram itself, so the 17 bytes to strip are
    // that selection, and the E5 after them is the reply.
    if (c.ack) {
      bench.link.Expect_ack = true;
      bench.link.SendTelegram(SelectTelegram("12345678"));
    } else {
      bench.addressing.RequestData(5);
    }
    wire.input = *ParseHexArgs({c.received});
    // All cases go through the addressing check, so only the bytes and the announced flag differ
    // between them.
    bench.link.CheckReply();
    EXPECT_EQ(bench.link.Last_verdict, c.verdict);
    EXPECT_EQ(bench.comm.Echo, c.echoAfter);
    // The discovery line appears once when the check found the echo, and never when it was
    // announced or absent.
    EXPECT_EQ(bench.feedback.Lines(Memo::Current).count(found),
              c.echoAfter && !c.announced ? 1 : 0);
  }
}

// With both expectations armed, an E5 serves the acknowledgement, Expect_long stays armed and
// nothing is purged. The long frame that follows is then taken by the reading check.
TEST(ReplyCheck, WithBothExpectationsTheAckIsServedAndTheLongOneWaits) {
  test::MemoryBench bench;
  MemoryLink& wire = bench.Open();
  bench.link.Expect_ack = bench.link.Expect_long = true;
  wire.input = *ParseHexArgs({"E5"});
  bench.link.CheckReply();
  EXPECT_TRUE(bench.link.Ack_received);
  EXPECT_TRUE(bench.link.Expect_long);
  EXPECT_FALSE(Saw(wire, "purge"));

  wire.input = *ParseHexArgs({kValid});
  bench.link.CheckReadReply();
  EXPECT_TRUE(bench.link.Long_received);
  EXPECT_EQ(bench.decoded.size(), 1);
}

// With Check_mbus_show set, the addressing check writes the received bytes as hex to the memo
// ahead of its verdict line, while the reading check writes the verdict alone.
TEST(ReplyCheck, ShowsTheReplyTextOnlyInTheAddressingCheckWhenAsked) {
  test::MemoryBench bench;
  MemoryLink& wire = bench.Open();
  bench.controls.Check_mbus_show = true;
  for (bool addressing : {false, true}) {
    // The same bad-checksum frame is queued for each pass, so the text is shown even for a frame
    // that fails its check.
    wire.input = *ParseHexArgs({"68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 00 E4 16"});
    bench.link.Expect_long = true;
    addressing ? bench.link.CheckReply() : bench.link.CheckReadReply();
  }
  EXPECT_EQ(bench.feedback.Lines(Memo::Current).mid(1),
            (QStringList{"Error in last_byte or CRC", "680F0F68080572785634124304010701000000E416",
                         "Error in last_byte or CRC"}));
}

}  // namespace
}  // namespace tarvio
