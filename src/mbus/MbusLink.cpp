#include "mbus/MbusLink.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "mbus/Telegrams.h"

#include <QDir>
#include <QFile>

#include <sys/file.h>

#include <utility>

namespace tarvio {
namespace {

// A long reply is at least a fixed data header: fewer bytes count as none.
constexpr qsizetype kMinLongReply = 21;
// The start byte is looked for among the first bytes only.
constexpr qsizetype kStartSearch = 10;
// The highest primary address; above it lie the selected device and the
// broadcasts.
constexpr quint8 kMaxPrimaryAddress = 250;

const QString kNoResponse = QStringLiteral("No response, timeout expired");

}  // namespace

MbusLink::MbusLink(SerialPort& comm, const Controls& controls, Clock& clock, Feedback& feedback,
                   const Formats& formats, const Platform& platform)
    : comm_(comm),
      controls_(controls),
      clock_(clock),
      feedback_(feedback),
      formats_(formats),
      platform_(platform) {}

void MbusLink::SendTelegram(const QByteArray& telegram) {
  sent_ = telegram;
  if (controls_.rts_control) comm_.SetRts(true);
  for (char byte : telegram) {
    comm_.WriteByte(static_cast<quint8>(byte));  // a byte not taken is not retried
    clock_.Pause(controls_.UD_timeout);
  }
  // The system may still hold the last bytes; RTS keys the converter's
  // transmitter, so it stays up until they are out.
  if (controls_.rts_control) comm_.DrainOutput();
  comm_.SetRts(false);
}

QString MbusLink::EnsureFileExists(const QString& name) {
  const QString path = QDir(platform_.ProgramFolder()).filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    throw Error(QStringLiteral("Cannot open file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(path), file.errorString()));
  }
  return path;
}

QByteArray MbusLink::LogRecord(const QString& description, const QByteArray& telegram) const {
  const QDateTime now = clock_.Now();
  const QString header = description + formats_.LongTime(now.time()) + ",  " +
                         formats_.ShortDate(now.date()) + ", " + QString::number(telegram.size()) +
                         " bytes total";
  return ToCp1252(header) + "\r\n" + ToCp1252(HexSpaced(telegram)) + "\r\n" + "\r\r\n";
}

void MbusLink::LogTelegram(const QString& description, const QByteArray& telegram) {
  QString path;
  try {
    path = EnsureFileExists("log.txt");
  } catch (const Error& e) {
    throw LogWriteError(e.Text());
  }
  // Appended by the system (O_APPEND) in one write: two programs that share
  // the folder (two windows on two ports) can neither write at the same
  // offset nor interleave parts of their records, and what the log held
  // before is never rewritten.
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
    throw LogWriteError(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
  }
  // The lock keeps another writer's record from being half written while
  // the end is looked at (a long write becomes visible a page at a time), and
  // from being appended behind a torn record of ours before it is taken off.
  ::flock(file.handle(), LOCK_EX);
  QByteArray record = LogRecord(description, telegram);
  const qint64 before = file.size();
  // Records start on a line of their own even when someone left the log
  // without a final line break.
  if (before > 0 && file.seek(before - 1) && !file.read(1).endsWith('\n')) {
    record.prepend("\r\n");
  }
  if (file.write(record) != record.size()) {
    const QString why = file.errorString();
    // A full disk or a file size limit stops a write part-way: what went in
    // of this record goes again, so the log ends with its last whole one.
    // Shortening needs no room, and is allowed above a size limit.
    file.resize(before);
    throw LogWriteError(
        QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(path), why));
  }
}

void MbusLink::SetStatus(const QString& text) {
  Last_status = text;
  feedback_.SetStatus(kPanelBus, text);
}

void MbusLink::NoResponse() {
  Last_verdict = Verdict::NoResponse;
  SetStatus(kNoResponse);
  feedback_.AddLine(Memo::Current, kNoResponse);
}

qsizetype MbusLink::EchoLength(QByteArrayView received) const {
  return !sent_.isEmpty() && received.startsWith(sent_) ? sent_.size() : 0;
}

bool MbusLink::MayBeEcho(QByteArrayView received) const {
  return received.size() < sent_.size() && QByteArrayView(sent_).startsWith(received);
}

QByteArray MbusLink::TakeEcho(const QByteArray& in) {
  const qsizetype echo = EchoLength(in);
  // Taken off once: a later check of the same telegram reads only what came
  // after it.
  sent_.clear();
  if (echo == 0) return in;
  if (!comm_.Echo) {
    comm_.Echo = true;
    feedback_.AddLine(Memo::Current,
                      "The converter echoes what is sent; the echo is taken off every reply");
  }
  return in.sliced(echo);
}

void MbusLink::Check(bool addressing, const QByteArray* received) {
  SetStatus(QString());
  Last_verdict = Verdict::None;
  Last_reply.clear();
  Long_received = false;
  Ack_received = false;

  if (Expect_ack) {
    const QByteArray in = TakeEcho(received ? *received : comm_.ReadAvailable());
    Expect_ack = false;
    if (in.size() == 1 && static_cast<quint8>(in[0]) == frame::kAck) {
      Last_verdict = Verdict::Ack;
      SetStatus("Received ACK - E5h");
      Ack_received = true;
    } else {
      NoResponse();
    }
    // Expect_long stays armed for a later check.
    return;
  }

  if (Expect_long) {
    Expect_long = false;
    Reply_error = false;
    const std::optional<quint8> from = std::exchange(Expect_from, std::nullopt);
    const QByteArray in = TakeEcho(received ? *received : comm_.ReadAvailable());
    const qsizetype n = in.size();
    if (n >= kMinLongReply) {
      const qsizetype p = in.left(kStartSearch).indexOf(char(frame::kLongStart));
      if (p < 0) {
        Last_verdict = Verdict::WrongHeader;
        SetStatus("Wrong header");
        feedback_.RepaintWindow();
        Reply_error = true;
        return;
      }
      Long_received = true;
      const QString replyText = HexPlain(in.sliced(p));
      const auto length = static_cast<quint8>(in[p + 1]);
      const auto cs = static_cast<quint8>(in[n - 2]);
      // C, A, CI and the data. Bytes before the start byte count in n, so
      // a reply behind a stray byte fails the length test.
      const quint8 sum = Checksum(QByteArrayView(in).sliced(p + 4, n - 2 - (p + 4)));
      if (addressing && controls_.Check_mbus_show) feedback_.AddLine(Memo::Current, replyText);
      const bool valid =
          static_cast<quint8>(in[n - 1]) == frame::kStop && n == length + 6 && cs == sum;
      // p is at most 9 and n at least 21: the address byte is there.
      const auto address = static_cast<quint8>(in[p + 5]);
      if (valid && from && *from <= kMaxPrimaryAddress && address != *from) {
        // Another device's reply, or a late one to an earlier request: it is
        // no answer of the device polled, whatever it holds.
        const QString text =
            QStringLiteral("Reply from address %1 while address %2 was polled, not taken")
                .arg(address)
                .arg(*from);
        Last_verdict = Verdict::ForeignReply;
        SetStatus(text);
        feedback_.AddLine(Memo::Current, text);
        Long_received = false;
        Reply_error = true;
      } else if (valid) {
        Last_verdict = Verdict::Valid;
        Last_reply = replyText;
        if (DecodeReply) DecodeReply(replyText);
        if (addressing) {
          SetStatus("Device readed successfully");
          feedback_.AddLine(Memo::Current, "Device readed successfully");
        }
      } else {
        Last_verdict = Verdict::BadFrame;
        SetStatus("Error in last byte or CRC");
        feedback_.AddLine(Memo::Current, "Error in last_byte or CRC");
        Reply_error = true;
      }
    } else {
      NoResponse();
      Reply_error = true;
    }
    if (addressing) comm_.Purge();
    return;
  }

  if (addressing) comm_.Purge();
}

}  // namespace tarvio
