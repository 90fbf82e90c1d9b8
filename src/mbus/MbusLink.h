#pragma once

#include "core/Clock.h"
#include "core/Controls.h"
#include "core/Errors.h"
#include "core/Feedback.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tarvio {

// "log.txt" could not be written: the telegram has gone out all the same, and
// the log holds every earlier record whole.
class LogWriteError : public Error {
 public:
  using Error::Error;
};

// Sending telegrams, the telegram log, and the two reply checks. A sender arms
// Expect_ack or Expect_long; the next check serves the expectation, leaves its
// verdict in the flags, the status bar and the log memo, and hands a valid
// long frame to DecodeReply as reply text.
class MbusLink {
 public:
  MbusLink(SerialPort& comm, const Controls& controls, Clock& clock, Feedback& feedback,
           const Formats& formats, const Platform& platform);

  // Writes the telegram byte by byte with the per-byte pause; RTS is raised
  // around it when "Control RTS" is on, held until the output has drained, and
  // dropped afterwards in any case.
  void SendTelegram(const QByteArray& telegram);

  // The full path of the named file in the program's folder, created empty
  // when it does not exist. Throws Error when it can be neither opened nor
  // created.
  QString EnsureFileExists(const QString& name);
  // Appends one record to "log.txt". Throws LogWriteError when the file
  // cannot be written; a record that was written only in part is taken off
  // again, so the log never ends in a torn record.
  void LogTelegram(const QString& description, const QByteArray& telegram);
  // The three lines of a log record as they go into the file.
  QByteArray LogRecord(const QString& description, const QByteArray& telegram) const;

  // The check of the reading and programming jobs.
  void CheckReadReply() { Check(false, nullptr); }
  // The check of the addressing jobs: it also reports a good frame, and
  // purges the port after a long-frame verdict and when nothing was expected.
  void CheckReply() { Check(true, nullptr); }
  // The same checks of bytes a job has already read from the port itself (the
  // fast bus engine, which reads as they come).
  void CheckReadReply(const QByteArray& received) { Check(false, &received); }
  void CheckReply(const QByteArray& received) { Check(true, &received); }

  // Echoing converters. A level converter that echoes returns the telegram
  // just sent ahead of the reply. The checks take that echo off first, so
  // they see what came after it, whether or not the port's Echo is set:
  // when it is not, the first echo found sets it and says so in the memo. No
  // reply can be taken for an echo, as a device never sends a frame with the
  // master's control field.
  // How many of the first bytes of `received` are the echo of the telegram
  // just sent: all of it, or 0.
  qsizetype EchoLength(QByteArrayView received) const;
  // True when `received` is a first part of that telegram: what follows
  // decides whether it is an echo.
  bool MayBeEcho(QByteArrayView received) const;
  // The telegram just sent, until a check has taken its echo off.
  const QByteArray& SentTelegram() const { return sent_; }
  // `received` without the echo of the telegram just sent, as the checks see
  // it (for a job that judges a bare acknowledgement itself).
  QByteArray TakeEcho(const QByteArray& received);

  // Receives the reply text of every valid long frame.
  std::function<void(const QString& replyText)> DecodeReply;

  bool Expect_ack = false;
  bool Expect_long = false;
  bool Ack_received = false;
  bool Long_received = false;
  bool Reply_error = false;
  // The primary address (0..250) that the long reply armed with Expect_long
  // must come from; consumed by the next long-frame check. A valid frame from
  // any other address is a late or foreign reply: it is reported and never
  // decoded. Unset, or 253 (the selected device answers with its own
  // address) and the broadcasts: any address is taken.
  std::optional<quint8> Expect_from;

  // What the last check found, for the jobs that report each device.
  enum class Verdict { None, Ack, NoResponse, WrongHeader, BadFrame, ForeignReply, Valid };
  Verdict Last_verdict = Verdict::None;
  // The text the last check left in status panel 1.
  QString Last_status;
  // The reply text of the frame the last check found valid; empty otherwise.
  QString Last_reply;

 private:
  void Check(bool addressing, const QByteArray* received);
  void NoResponse();
  void SetStatus(const QString& text);

  SerialPort& comm_;
  const Controls& controls_;
  Clock& clock_;
  Feedback& feedback_;
  const Formats& formats_;
  const Platform& platform_;
  // The last telegram sent, until a check has taken its echo off.
  QByteArray sent_;
};

}  // namespace tarvio
