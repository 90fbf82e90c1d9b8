/*
 * Reads each listed meter in full over a link of its own. SendNke starts a meter, and the first
 * tick after it sends REQ_UD2 with the FCB set. Every later tick runs CheckReply, which asks once
 * more, toggles the FCB for the next telegram, or calls Finish. Finish hands the reading to
 * OnReading and starts the next address. VerdictFeedback stands between the link and the station's
 * feedback so the bus-panel status the check writes can be read back as the verdict. DecodeReply
 * is replaced so that a good reply's hex text lands in replyText_.
 */
#include "jobs/FullReadJob.h"

#include "decode/full/FullReply.h"
#include "mbus/Telegrams.h"

namespace tarvio {
namespace {

// Compared with the captured verdict to tell silence from a garbled first telegram.
const QString kNoResponse = QStringLiteral("No response, timeout expired");
constexpr quint8 kReqUd2Fcb = 0x7B;  // REQ_UD2 with FCV and FCB set

}  // namespace

// Passes everything on to the station's feedback and keeps what the reply
// check last wrote to the bus panel: that text is the verdict.
class FullReadJob::VerdictFeedback : public Feedback {
 public:
  explicit VerdictFeedback(Feedback& to) : to_(to) {}

  void SetStatus(int panel, const QString& text) override {
    // Only the bus panel's text is kept; every call is still passed on.
    if (panel == kPanelBus) busStatus = text;
    to_.SetStatus(panel, text);
  }
  void RepaintWindow() override { to_.RepaintWindow(); }
  void AddLine(Memo memo, const QString& line) override { to_.AddLine(memo, line); }
  void ShowMessage(const QString& text) override { to_.ShowMessage(text); }
  bool Ask(const QString& title, const QString& text) override { return to_.Ask(title, text); }
  void SetEnabled(const QString& control, bool enabled) override {
    to_.SetEnabled(control, enabled);
  }
  void SetLabel(const QString& label, const QString& text, const QString& color) override {
    to_.SetLabel(label, text, color);
  }

  QString busStatus;

 private:
  Feedback& to_;
};

FullReadJob::FullReadJob(SerialPort& comm, const PortControl& port, const Controls& controls,
                         Clock& clock, Feedback& feedback, const Formats& formats,
                         const Platform& platform, JobTimer& timer, BusJobs& busJobs)
    : comm_(comm),
      port_(port),
      feedback_(feedback),
      timer_(timer),
      busJobs_(busJobs),
      verdictFeedback_(std::make_unique<VerdictFeedback>(feedback)),
      link_(comm, controls, clock, *verdictFeedback_, formats, platform) {
  // The link's good reply ends up here instead of in a decoder; an empty replyText_ after a check
  // means no good reply.
  link_.DecodeReply = [this](const QString& reply) { replyText_ = reply; };
  timer_.SetOnTick([this] { Tick(); });
}

FullReadJob::~FullReadJob() = default;

bool FullReadJob::Start(const QList<int>& addresses, int maxTelegrams) {
  if (!port_.Port_open) {
    feedback_.ShowMessage("You are not connected to any serial port!");
    return false;
  }
  if (addresses.isEmpty()) {
    feedback_.AddLine(Memo::Current, "Nothing to read...");
    return false;
  }
  if (!busJobs_.MayStart(*this)) return false;
  addresses_ = addresses;
  // 0 or a negative limit becomes 1 telegram.
  maxTelegrams_ = qMax(1, maxTelegrams);
  next_ = 0;
  // The SND_NKE goes out before the timer starts, so the first tick finds nkeSent_ set.
  SendNke();
  timer_.Start();
  return true;
}

QString FullReadJob::BusJobName() const {
  return QStringLiteral("the full reading of meters");
}

void FullReadJob::AbortBusJob() {
  // Stops between requests; OnReading is not called for the meter being read.
  timer_.Stop();
  feedback_.SetProgress(kPanelBus, 0, 0);
}

void FullReadJob::Tick() {
  if (nkeSent_) {
    // The meter's E5 is not needed: what counts is the answer to REQ_UD2.
    comm_.Purge();
    nkeSent_ = false;
    fcb_ = true;
    SendRequest();
    return;
  }
  CheckReply();
}

void FullReadJob::SendNke() {
  reading_ = FullReading{};
  reading_.address = addresses_[next_];
  // The progress is 1-based: the first meter shows 1 of n.
  feedback_.SetProgress(kPanelBus, int(next_) + 1, int(addresses_.size()));
  // The retry allowance is reset for each meter.
  retried_ = false;
  comm_.Purge();
  link_.SendTelegram(SndNkeTelegram(quint8(reading_.address)));
  nkeSent_ = true;
}

void FullReadJob::SendRequest() {
  const int number = int(reading_.telegrams.size()) + 1;
  feedback_.AddLine(Memo::Current, QStringLiteral("Reading telegram %1 of the device with primary "
                                                  "address %2")
                                       .arg(number)
                                       .arg(reading_.address));
  comm_.Purge();
  link_.Expect_long = true;
  link_.Expect_ack = false;
  // fcb_ true sends 0x7B; false sends 0x7B & ~0x20 = 0x5B.
  const quint8 c = fcb_ ? kReqUd2Fcb : quint8(kReqUd2Fcb & ~0x20);
  link_.SendTelegram(ShortFrame(c, quint8(reading_.address)));
}

void FullReadJob::CheckReply() {
  replyText_.clear();
  // Both are cleared so that nothing left from an earlier check is taken for this one.
  verdictFeedback_->busStatus.clear();
  link_.Expect_long = true;
  link_.CheckReadReply();
  const QString verdict = verdictFeedback_->busStatus;

  if (replyText_.isEmpty()) {
    reading_.verdict = verdict;
    // A follow-up telegram is asked for once more with the same FCB.
    if (!reading_.telegrams.empty() && !retried_) {
      retried_ = true;
      SendRequest();
      return;
    }
    // A first telegram that fails ends the meter at once, as "no response" only when the verdict
    // is the timeout text.
    if (reading_.telegrams.empty()) {
      Finish(verdict == kNoResponse ? "no response" : "error");
    } else {
      Finish("error", QStringLiteral("Telegram %1 did not come: %2")
                          .arg(reading_.telegrams.size() + 1)
                          .arg(verdict));
    }
    return;
  }

  // Byte 5 of a long frame (68 L L 68 C A ...) is the address field, which must match the meter
  // asked.
  const QByteArray telegram = QByteArray::fromHex(replyText_.toLatin1());
  reading_.verdict = verdict;
  if (quint8(telegram.at(5)) != reading_.address) {
    Finish("error", QStringLiteral("The reply came from address %1").arg(quint8(telegram.at(5))));
    return;
  }
  reading_.telegrams.push_back(telegram);
  // A good telegram restores the retry for the next one.
  retried_ = false;
  if (!full::DecodeFrame(telegram).moreRecordsFollow) {
    Finish("ok");
    return;
  }
  // At the limit the status is still "ok", with the problem text. Example: a limit of 1 gives
  // "More records follow after 1 telegram".
  if (int(reading_.telegrams.size()) >= maxTelegrams_) {
    Finish("ok", QStringLiteral("More records follow after %1 telegram%2")
                     .arg(maxTelegrams_)
                     .arg(maxTelegrams_ == 1 ? "" : "s"));
    return;
  }
  fcb_ = !fcb_;
  SendRequest();
}

void FullReadJob::Finish(const QString& status, const QString& problem) {
  reading_.status = status;
  reading_.problem = problem;
  if (OnReading) OnReading(reading_);
  // next_ is advanced before the comparison; after the last meter the timer stops and the progress
  // is cleared.
  if (++next_ < addresses_.size()) {
    SendNke();
  } else {
    timer_.Stop();
    feedback_.SetProgress(kPanelBus, 0, 0);
  }
}

}  // namespace tarvio
