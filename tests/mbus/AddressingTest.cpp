#include "core/Errors.h"
#include "core/Text.h"
#include "mbus/Telegrams.h"
#include "support/Files.h"
#include "support/MemoryBench.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace tarvio {
namespace {

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(SendTelegram, RtsAroundTheBytesAndAPauseAfterEveryByte) {
  test::MemoryBench bench;
  MemoryLink& wire = bench.Open();
  bench.controls.UD_timeout = 100;
  bench.controls.rts_control = true;
  const QByteArray telegram = LongFrame(0x53, 0xFD, 0x51, QByteArray("\x01\x02\x03\x04", 4));
  ASSERT_EQ(telegram.size(), 13);
  bench.link.SendTelegram(telegram);
  EXPECT_EQ(bench.clock.PausedMs(), 1300);
  ASSERT_EQ(wire.trace.size(), 16);
  EXPECT_EQ(wire.trace.front(), "0 RTS on");
  EXPECT_EQ(wire.trace[1], "0 68");
  EXPECT_EQ(wire.trace[13], "1200 16");
  // RTS drops one pause after the last byte, once the output has drained.
  EXPECT_EQ(wire.trace.mid(14), (QStringList{"1300 drain", "1300 RTS off"}));

  // Without "Control RTS" the line is still dropped afterwards, and nothing
  // waits for the output.
  wire.trace.clear();
  bench.controls.rts_control = false;
  bench.controls.UD_timeout = 0;
  bench.link.SendTelegram(RequestDataTelegram(5));
  EXPECT_EQ(wire.trace,
            (QStringList{"1300 10", "1300 5B", "1300 05", "1300 60", "1300 16", "1300 RTS off"}));
}

TEST(Addressing, EachRoutineArmsItsExpectationAndLeavesTheOther) {
  struct Case {
    const char* routine;
    bool checkType;
    bool ack, expectLong;  // after the call, starting from the opposite of what it arms
  };
  const Case cases[] = {
      {"RequestData", false, true, true},        {"SendNke", false, true, true},
      {"ApplicationReset", false, true, true},   {"SelectBySecondary", false, true, true},
      {"SetPrimaryAddress", false, true, false}, {"SetPrimaryAddress", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 Check_type=%2").arg(c.routine).arg(c.checkType).toStdString());
    test::MemoryBench bench;
    bench.Open();
    bench.controls.Check_type = c.checkType;
    const QString r = c.routine;
    // The routines that arm Expect_long start with only Expect_ack set and
    // vice versa, so what a routine leaves alone shows.
    const bool armsLong = r == "RequestData" || r == "SendNke";
    bench.link.Expect_ack = armsLong || r == "SetPrimaryAddress";
    bench.link.Expect_long = !armsLong;
    if (r == "RequestData") bench.addressing.RequestData(5);
    if (r == "SendNke") bench.addressing.SendNke(253);
    if (r == "ApplicationReset") bench.addressing.ApplicationReset(5);
    if (r == "SelectBySecondary") bench.addressing.SelectBySecondary("12345678");
    if (r == "SetPrimaryAddress") bench.addressing.SetPrimaryAddress(5);
    EXPECT_EQ(bench.link.Expect_ack, c.ack);
    EXPECT_EQ(bench.link.Expect_long, c.expectLong);
  }
}

TEST(Addressing, SetPrimaryAddressNeedsAnOpenPortAndHandsOverToTimerSelect) {
  test::MemoryBench bench;
  bench.addressing.SetPrimaryAddress(5);
  EXPECT_EQ(bench.feedback.messages, QStringList{"You are not connected to any serial port"});
  EXPECT_FALSE(bench.timerSelect.IsRunning());
  EXPECT_FALSE(bench.addressing.Address_pending);

  MemoryLink& wire = bench.Open();
  bench.addressing.Select_pending = true;
  bench.addressing.SetPrimaryAddress(5);
  EXPECT_EQ(HexWords(wire.written), "68 06 06 68 53 FD 51 01 7A 05 21 16");
  EXPECT_TRUE(bench.addressing.Address_pending);
  EXPECT_FALSE(bench.addressing.Select_pending);
  EXPECT_TRUE(bench.timerSelect.IsRunning());
}

TEST(Addressing, ABadIdSendsNothing) {
  test::MemoryBench bench;
  MemoryLink& wire = bench.Open();
  EXPECT_THROW(bench.addressing.SelectBySecondary("1234567X"), Error);
  EXPECT_THROW(bench.addressing.SelectBySecondaryWait("123"), Error);
  EXPECT_TRUE(wire.written.isEmpty());
  EXPECT_FALSE(bench.link.Expect_ack);
  EXPECT_FALSE(bench.timerSelect.IsRunning());
}

TEST(Addressing, SelectionPurgesTheLeftoverAckOfADeselection) {
  test::MemoryBench bench;
  MemoryLink& wire = bench.Open();
  // "Deselect device": the device answers E5, which nobody reads.
  bench.addressing.SendNke(253);
  wire.input = *ParseHexArgs({"E5"});

  // The selection throws the leftover away just before it sends, so the
  // device's own acknowledgement is read alone.
  wire.onWrite = [&](quint8 b) {
    if (b == 0x16) wire.input.append('\xE5');
  };
  bench.addressing.SelectBySecondary("12345678");
  EXPECT_LT(wire.trace.indexOf("0 purge"), wire.trace.indexOf("0 68"));
  bench.link.CheckReply();
  EXPECT_TRUE(bench.link.Ack_received);

  // So does an address change: a late byte of an earlier answer would make
  // the acknowledgement look like no answer.
  wire.input = *ParseHexArgs({"16"});
  wire.trace.clear();
  bench.addressing.SetPrimaryAddress(5);
  EXPECT_LT(wire.trace.indexOf("0 purge"), wire.trace.indexOf("0 68"));
  bench.link.CheckReply();
  EXPECT_TRUE(bench.link.Ack_received);

  // A read right after a deselection still meets the leftover E5 (the
  // unchecked Expect_long armed by SendNke is served by this check as well).
  wire.onWrite = nullptr;
  bench.addressing.SendNke(253);
  wire.input = *ParseHexArgs({"E5"});
  bench.addressing.RequestData(5);
  wire.input += *ParseHexArgs({"68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 01 00 00 00 E3 16"});
  bench.link.CheckReadReply();
  EXPECT_EQ(bench.feedback.Status(kPanelBus), "Error in last byte or CRC");
}

TEST(Addressing, WaitingRoutinesPauseForTheResponseDelayThenCheck) {
  for (bool checkType : {false, true}) {
    SCOPED_TRACE(checkType ? "maker's counters" : "standard devices");
    test::MemoryBench bench;
    MemoryLink& wire = bench.Open();
    bench.controls.Check_type = checkType;
    bench.controls.UD_delay = 700;
    wire.onWrite = [&](quint8 b) {
      if (b == 0x16) wire.input.append('\xE5');
    };
    bench.addressing.SetPrimaryAddressWait(9);
    EXPECT_EQ(bench.clock.PausedMs(), 700);
    // The reply is read after the pause; a long-frame verdict is followed by
    // a purge, an acknowledgement is not.
    EXPECT_EQ(wire.trace.indexOf("700 read"), wire.trace.size() - (checkType ? 2 : 1));
    // A counter answers with a long frame, so a lone E5 is no answer.
    EXPECT_EQ(bench.link.Ack_received, !checkType);
    EXPECT_EQ(bench.link.Reply_error, checkType);
    EXPECT_EQ(bench.feedback.Status(kPanelBus),
              checkType ? "No response, timeout expired" : "Received ACK - E5h");

    wire.input.clear();
    bench.addressing.SelectBySecondaryWait("00000001");
    EXPECT_EQ(bench.clock.PausedMs(), 1400);
    EXPECT_TRUE(bench.link.Ack_received);
    EXPECT_FALSE(bench.timerSelect.IsRunning());
  }
}

TEST(TelegramLog, RecordBytesAndAppending) {
  test::MemoryBench bench;
  bench.Open();
  const QString log = bench.home.filePath("log.txt");
  {
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier record without a line break");
  }
  // The record is written after the reply check, at the time of writing.
  bench.controls.UD_delay = 1200;
  bench.addressing.SetPrimaryAddressWait(5);
  bench.link.LogTelegram("Sent, Test, ", QByteArray("\xE5", 1));
  EXPECT_EQ(ReadFile(log),
            QByteArray("earlier record without a line break\r\n"
                       "Sent, Changing primary address, 14:05:10,  06.12.2026, 12 bytes total\r\n"
                       " 68 06 06 68 53 FD 51 01 7A 05 21 16\r\n"
                       "\r\r\n"
                       "Sent, Test, 14:05:10,  06.12.2026, 1 bytes total\r\n"
                       " E5\r\n"
                       "\r\r\n"));
}

TEST(TelegramLog, TwoWritersAtOnceLoseAndMixNoRecord) {
  // Two windows on two ports share the program's folder and its log.
  test::MemoryBench bench;
  MbusLink other(bench.comm, bench.controls, bench.clock, bench.feedback, bench.formats,
                 bench.platform);
  constexpr int kEach = 1500;
  const auto write = [](MbusLink& link, char tag) {
    for (int i = 0; i < kEach; ++i) link.LogTelegram("Sent, Test, ", QByteArray(8, tag));
  };
  std::thread first(write, std::ref(bench.link), '\x11');
  std::thread second(write, std::ref(other), '\x22');
  first.join();
  second.join();

  // The file is nothing but whole records of the two writers.
  const QByteArray head = "Sent, Test, 14:05:09,  06.12.2026, 8 bytes total\r\n";
  const QByteArray records[2] = {head + " 11 11 11 11 11 11 11 11\r\n\r\r\n",
                                 head + " 22 22 22 22 22 22 22 22\r\n\r\r\n"};
  const QByteArray log = ReadFile(bench.home.filePath("log.txt"));
  int tagged[2] = {0, 0};
  qsizetype at = 0;
  while (at < log.size()) {
    const int k = log.mid(at, records[0].size()) == records[0]   ? 0
                  : log.mid(at, records[1].size()) == records[1] ? 1
                                                                 : -1;
    ASSERT_GE(k, 0) << "a damaged record at byte " << at << ": " << log.mid(at, 120).toStdString();
    ++tagged[k];
    at += records[k].size();
  }
  EXPECT_EQ(tagged[0], kEach);
  EXPECT_EQ(tagged[1], kEach);
}

TEST(TelegramLog, ALogThatCannotBeWrittenIsAnErrorAfterTheTelegramWasSent) {
  test::MemoryBench bench;
  MemoryLink& wire = bench.Open();
  // A program folder below a regular file: nothing can be created there,
  // even by root.
  QFile blocker(bench.home.filePath("plain-file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  FolderPlatform broken(bench.home.filePath("plain-file/folder"));
  MbusLink link(bench.comm, bench.controls, bench.clock, bench.feedback, bench.formats, broken);
  EXPECT_THROW(link.LogTelegram("Sent, Test, ", QByteArray("\xE5", 1)), LogWriteError);
  try {
    link.EnsureFileExists("log.txt");
  } catch (const Error& e) {
    EXPECT_TRUE(e.Text().contains("log.txt")) << e.Text().toStdString();
  }
  EXPECT_TRUE(wire.written.isEmpty());
}

// A full disk or a file size limit stops the write of a record part-way:
// the part is taken off again, so the log ends with its last whole record,
// and the next record that fits follows it cleanly.
TEST(TelegramLog, AWriteCutShortLeavesNoTornRecord) {
  test::MemoryBench bench;
  const QString log = bench.home.filePath("log.txt");
  bench.link.LogTelegram("Sent, Test, ", QByteArray("\xE5", 1));
  const QByteArray whole = test::ReadAll(log);
  {
    const test::FileSizeLimit limit(whole.size() + 20);
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_THROW(bench.link.LogTelegram("Sent, Changing primary address, ", QByteArray(12, 'x')),
                   LogWriteError);
      EXPECT_EQ(test::ReadAll(log), whole);
    }
  }
  bench.link.LogTelegram("Sent, Test, ", QByteArray("\xE5", 1));
  EXPECT_EQ(test::ReadAll(log), whole + whole);
}

TEST(TelegramLog, EnsureFileExistsCreatesAnEmptyFileAndKeepsAnExistingOne) {
  test::MemoryBench bench;
  const QString path = bench.link.EnsureFileExists("new.txt");
  EXPECT_EQ(ReadFile(path), QByteArray());
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
  }
  bench.link.EnsureFileExists("new.txt");
  EXPECT_EQ(ReadFile(path), QByteArray("kept"));
}

}  // namespace
}  // namespace tarvio
