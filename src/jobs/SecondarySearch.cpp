/*
 * Runs the wildcard search by secondary address as a chain of callbacks on the fast bus engine.
 * Start seeds a stack of masks and Next pops one. Probe selects that mask and, by how many
 * answered, settles it, parts it with Descend, or goes on to Identify and Confirm, each of which
 * ends in Next either directly or through Deselect. The mask stack, the confirmed devices and the
 * covered count are the state every step shares, and the search ends in Finish when the stack is
 * empty or the port closed. Settled adds the IDs a mask covers, so progress reaches the whole only
 * when every part of the first mask has been settled once.
 */
#include "jobs/SecondarySearch.h"

#include "mbus/Telegrams.h"

#include <algorithm>
#include <memory>

namespace tarvio {
namespace {

constexpr quint8 kAck = 0xE5;
constexpr quint8 kLongHeader = 0x72;  // CI of a reply with the fixed data header
constexpr quint16 kAnyManufacturer = 0xFFFF;
constexpr quint8 kAny = 0xFF;

// Counts uppercase F only; masks reach it uppercased by Start or built by Descend, so every
// wildcard counts. Each one stands for ten IDs: "1234FFFF" has 4, that is 10^4 IDs.
int Wildcards(const QString& mask) {
  return int(mask.count('F'));
}

// Compares the eight positions of a mask with an eight-digit ID, an F passing any digit:
// "1234FFFF" covers "12345678" but not "12355678".
bool Covers(const QString& mask, const QString& id) {
  for (int i = 0; i < 8; ++i) {
    if (mask[i] != 'F' && mask[i] != id[i]) return false;
  }
  return true;
}

// Two uppercase hex digits, zero-padded: 0x5 gives "05", so a BCD byte 0x12 reads as the digits
// "12".
QString Hex2(quint8 byte) {
  return QString::number(byte, 16).toUpper().rightJustified(2, '0');
}

}  // namespace

SecondarySearchJob::SecondarySearchJob(SearchReadJob& search, BusJobState& job, MbusLink& mbus,
                                       const PortControl& port, Feedback& feedback, FastBus& fast,
                                       BusJobs& busJobs)
    : search_(search),
      job_(job),
      mbus_(mbus),
      port_(port),
      feedback_(feedback),
      fast_(fast),
      busJobs_(busJobs) {}

bool SecondarySearchJob::IsMask(const QString& mask) {
  // Lowercase f passes here; Start uppercases the mask before it is counted or compared.
  return mask.size() == 8 && std::all_of(mask.begin(), mask.end(), [](QChar c) {
           return (c >= '0' && c <= '9') || c == 'F' || c == 'f';
         });
}

bool SecondarySearchJob::Start(const QString& mask) {
  if (running_) return false;
  if (!port_.Port_open) {
    feedback_.ShowMessage("You are not connected to any serial port!");
    return false;
  }
  if (!IsMask(mask)) {
    feedback_.ShowMessage(
        QStringLiteral("\"%1\" is no ID mask: eight characters, each a digit 0 to 9 or F")
            .arg(mask));
    return false;
  }
  // The tables are cleared only after every check and the confirmation have passed, so a refusal
  // leaves them as they were.
  if (!busJobs_.MayStart(*this)) return false;
  if (!feedback_.Ask("Search confirmation",
                     "This will clear devices in the table, are you sure?")) {
    return false;
  }
  search_.ClearTables();
  job_.Found_count = 0;
  found_.clear();
  masks_ = {mask.toUpper()};
  covered_ = 0;
  total_ = 1;
  // total_ is 10 to the number of wildcards, 10^8 for FFFFFFFF, so covered_ * 1000 in Permille
  // stays well inside qint64.
  for (int i = 0; i < Wildcards(masks_.front()); ++i) total_ *= 10;
  running_ = true;
  // Next pops the only mask and probes it; the rest of the search runs from the callbacks each
  // step hands to the fast bus engine.
  Next();
  return true;
}

void SecondarySearchJob::Stop() {
  // Guarded by running_, so a second Stop, from Finish or a later AbortBusJob, does nothing.
  if (!running_) return;
  fast_.Stop();
  running_ = false;
  job_.Found_count = int(found_.size());
  search_.EndSearchTables();
  if (OnFinished) OnFinished();
}

void SecondarySearchJob::Finish() {
  feedback_.AddLine(
      Memo::Current,
      QStringLiteral("Found %1 devices by their secondary addresses").arg(found_.size()));
  Stop();
}

void SecondarySearchJob::Next() {
  // A port that closed mid-search ends it as an empty stack does, reporting what was confirmed so
  // far.
  if (!port_.Port_open || masks_.empty()) {
    Finish();
    return;
  }
  // Last in, first out: the children Descend pushed are probed before any sibling of their parent,
  // depth first.
  const QString mask = masks_.back();
  masks_.pop_back();
  Probe(mask);
}

bool SecondarySearchJob::Descend(const QString& mask) {
  // The last wildcard is fixed first: "FFFFFFFF" parts into "FFFFFFF0" to "FFFFFFF9", each
  // covering 10^7 IDs.
  const qsizetype digit = mask.lastIndexOf('F');
  if (digit < 0) return false;
  // Pushed from 9 down, so that 0 is probed first.
  for (int value = 9; value >= 0; --value) {
    QString next = mask;
    next[digit] = QChar('0' + value);
    masks_.push_back(next);
  }
  return true;
}

void SecondarySearchJob::Settled(const QString& mask) {
  // Adds the 10^wildcards IDs the mask covers: settling "FFFFFFF3" under FFFFFFFF adds 10^7 of
  // 10^8, that is 100 permille. A parted mask is never settled itself; its ten children add up to
  // the same amount.
  qint64 ids = 1;
  for (int i = 0; i < Wildcards(mask); ++i) ids *= 10;
  covered_ += ids;
  feedback_.SetProgress(kPanelBus, Permille(), 1000);
  if (OnProgress) OnProgress();
}

void SecondarySearchJob::Select(const QString& mask, quint16 manufacturer, quint8 version,
                                quint8 medium, const std::function<void(int answers)>& then,
                                int retries) {
  // 0: silence; 1: one acknowledgement; 2: anything else, a collision.
  auto answers = std::make_shared<int>(0);
  fast_.Run(
      {[=, this] { mbus_.SendTelegram(SelectMaskTelegram(mask, manufacturer, version, medium)); },
       [this, answers](const QByteArray& received) {
         // The echo of the selection is taken off first, so a converter that echoes is not read as
         // a collision.
         const QByteArray in = mbus_.TakeEcho(received);
         *answers = in.isEmpty() ? 0 : in.size() == 1 && quint8(in[0]) == kAck ? 1 : 2;
         // Only a collision counts for a retry; silence and a single E5 end the exchange.
         return *answers == 2;
       },
       [then, answers] { then(*answers); }, retries});
}

void SecondarySearchJob::Read(const std::function<void(bool valid)>& then, int retries) {
  fast_.Run({[this] { mbus_.SendTelegram(RequestDataTelegram(frame::kSelected)); },
             [this](const QByteArray& received) {
               // Only the measurement view shows what a read finds; a device
               // goes into the tables when it is confirmed.
               const ViewOnlyScope viewOnly(job_);
               job_.Search_mode = false;
               mbus_.Expect_long = true;
               mbus_.Expect_ack = false;
               mbus_.Expect_from = frame::kSelected;
               mbus_.CheckReadReply(received);
               // A garbled or headerless frame counts for a retry; silence, a foreign reply or a
               // valid one does not.
               return mbus_.Last_verdict == MbusLink::Verdict::BadFrame ||
                      mbus_.Last_verdict == MbusLink::Verdict::WrongHeader;
             },
             [this, then] { then(mbus_.Last_verdict == MbusLink::Verdict::Valid); }, retries});
}

void SecondarySearchJob::Probe(const QString& mask) {
  feedback_.SetStatus(kPanelBus, "Searching IDs " + mask);
  // A collision where no digit is left to fix is asked about again on a
  // quiet line: it may have been a late byte of an earlier answer.
  const int retries = Wildcards(mask) > 0 ? 0 : fast_.controls.retries;
  Select(
      mask, kAnyManufacturer, kAny, kAny,
      [this, mask](int answers) {
        if (answers == 1) {
          Identify(mask);
          return;
        }
        // Silence settles the mask. A collision settles it only where no digit is left to fix,
        // after it has been reported, while a parted mask leaves its settling to its ten children.
        if (answers == 2 && !Descend(mask)) Unresolved(mask);
        if (answers != 2 || Wildcards(mask) == 0) Settled(mask);
        Next();
      },
      retries);
}

void SecondarySearchJob::Identify(const QString& mask) {
  const int retries = Wildcards(mask) > 0 ? 0 : fast_.controls.retries;
  Read(
      [this, mask](bool valid) {
        SecondaryDevice device;
        // The ID read must lie inside the probed mask; a valid reply that names another ID is
        // treated like a garbled one.
        if (valid && ReplyDevice(&device) && Covers(mask, device.id)) {
          Confirm(mask, device, mbus_.Last_reply);
          return;
        }
        // Several devices acknowledged at the same instant and then talked
        // over each other.
        if (Descend(mask)) {
          Next();
          return;
        }
        // A whole ID that cannot be read is reported and settled; Deselect then moves on through
        // Next.
        Unresolved(mask);
        Settled(mask);
        Deselect();
      },
      retries);
}

void SecondarySearchJob::Unresolved(const QString& id) {
  feedback_.AddLine(Memo::Current,
                    QStringLiteral("No single valid answer at ID %1 (several devices may share "
                                   "it): not listed")
                        .arg(id));
}

void SecondarySearchJob::Confirm(const QString& mask, const SecondaryDevice& candidate,
                                 const QString& firstReply) {
  // Confirmation always uses the full retries, whatever wildcards the mask has.
  const int retries = fast_.controls.retries;
  Select(
      candidate.id, candidate.manufacturer, candidate.version, candidate.medium,
      [this, mask, candidate, firstReply, retries](int answers) {
        // Anything but a single E5 to the exact selection, silence or a collision, leaves the
        // candidate unlisted and the mask settled.
        if (answers != 1) {
          feedback_.AddLine(
              Memo::Current,
              QStringLiteral("The device with ID %1 did not answer its own selection: not listed")
                  .arg(candidate.id));
          Settled(mask);
          Deselect();
          return;
        }
        Read(
            [this, mask, candidate, firstReply](bool valid) {
              SecondaryDevice device;
              // Only the ID, manufacturer, version and medium are compared with the candidate; the
              // primary address is not.
              const bool confirmed = valid && ReplyDevice(&device) && device.id == candidate.id &&
                                     device.manufacturer == candidate.manufacturer &&
                                     device.version == candidate.version &&
                                     device.medium == candidate.medium;
              if (!confirmed) {
                feedback_.AddLine(Memo::Current,
                                  QStringLiteral("The device with ID %1 did not confirm its reply: "
                                                 "not listed")
                                      .arg(candidate.id));
              } else if (std::find(found_.begin(), found_.end(), device) == found_.end()) {
                // The duplicate test uses the full equality, the primary address included.
                Found(device);
              }
              // Answers that came at the same instant are combined bit by bit
              // on the wire and can make a frame that checks: when the device
              // alone answered otherwise than all under the mask did, another
              // hides there, and the mask is parted after all.
              const bool parted =
                  confirmed && !SameReading(firstReply, mbus_.Last_reply) && Descend(mask);
              // When the mask is parted its children settle it instead; Deselect runs either way,
              // and its Next pops the first child.
              if (!parted) Settled(mask);
              Deselect();
            },
            retries);
      },
      retries);
}

void SecondarySearchJob::Found(const SecondaryDevice& device) {
  found_.push_back(device);
  // Updated at once, so the count follows each device rather than waiting for Stop.
  job_.Found_count = int(found_.size());
  // Appended as the search appends a device that answered.
  const bool searching = job_.Search_mode;
  // Search_mode is set only around the decode and restored after it, so the mode the reads left is
  // untouched.
  job_.Search_mode = true;
  job_.Send_phase = false;
  // Goes through the decode hook with the reply of the confirming read, the one Confirm has just
  // checked.
  if (mbus_.DecodeReply) mbus_.DecodeReply(mbus_.Last_reply);
  job_.Search_mode = searching;
  feedback_.AddLine(Memo::Current, QStringLiteral("Found device with ID %1 at primary address %2")
                                       .arg(device.id)
                                       .arg(device.address));
  if (OnProgress) OnProgress();
}

void SecondarySearchJob::Deselect() {
  // SND_NKE to FD with no retries and no judged answer; Next follows whatever came back.
  fast_.Run({[this] { mbus_.SendTelegram(SndNkeTelegram(frame::kSelected)); },
             [](const QByteArray&) { return false; }, [this] { Next(); }, 0});
}

bool SecondarySearchJob::SameReading(const QString& first, const QString& second) {
  const QByteArray a = QByteArray::fromHex(first.toLatin1());
  const QByteArray b = QByteArray::fromHex(second.toLatin1());
  // Replies of different lengths never match.
  if (a.size() != b.size()) return false;
  // The access number counts each reply, and the checksum follows it.
  constexpr qsizetype kAccess = 15;
  for (qsizetype i = 0; i < a.size(); ++i) {
    // Index 15 follows 68 L L 68 C A CI, the ID (4), manufacturer (2), version and medium, as laid
    // out in ReplyDevice; size - 2 is the checksum.
    if (i != kAccess && i != a.size() - 2 && a[i] != b[i]) return false;
  }
  return true;
}

bool SecondarySearchJob::ReplyDevice(SecondaryDevice* device) const {
  const QByteArray reply = QByteArray::fromHex(mbus_.Last_reply.toLatin1());
  // 68 L L 68 C A CI, then ID (4, BCD, least significant first), manufacturer
  // (2), version, medium: a valid reply is at least that long.
  if (reply.size() < 15 || quint8(reply[6]) != kLongHeader) return false;
  QString id;
  // Bytes 10 down to 7, most significant first: 78 56 34 12 gives "12345678".
  for (int i = 10; i >= 7; --i) id += Hex2(quint8(reply[i]));
  // A byte that is no BCD, such as 0x1A, yields a letter, and such a reply names no device.
  if (!std::all_of(id.begin(), id.end(), [](QChar c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  device->id = id;
  // Little-endian: byte 11 is the low byte, byte 12 the high one.
  device->manufacturer = quint16(quint8(reply[11]) | (quint8(reply[12]) << 8));
  device->version = quint8(reply[13]);
  device->medium = quint8(reply[14]);
  // The A field, byte 5: the primary address the reply came from.
  device->address = quint8(reply[5]);
  return true;
}

}  // namespace tarvio
