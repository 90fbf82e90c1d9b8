#pragma once

#include "core/BusJobState.h"
#include "core/Clock.h"
#include "core/Feedback.h"
#include "jobs/BusJobs.h"
#include "jobs/FastBus.h"
#include "jobs/SearchReadJob.h"
#include "mbus/MbusLink.h"
#include "serial/PortControl.h"

#include <QString>

#include <functional>
#include <vector>

namespace tarvio {

// A device found by its secondary address, as its confirmed reply gives it.
struct SecondaryDevice {
  QString id;                // eight digits
  quint16 manufacturer = 0;  // packed code
  quint8 version = 0;
  quint8 medium = 0;
  quint8 address = 0;  // the primary address its reply came from
  bool operator==(const SecondaryDevice&) const = default;
};

// Finds every device by its secondary address, also the ones at primary
// address 0 and the ones that share a primary address: selection with
// wildcards (SND_UD to FD, CI 52; an ID digit F matches any digit;
// manufacturer, version and medium always wildcards), each answer taken
// through the fast bus engine. Silence: no device in the mask. A single E5:
// one device, or several whose acknowledgements came at the same instant;
// a REQ_UD2 to FD tells, for only one device answers it with a valid frame.
// Anything else: a collision, and the next digit is fixed to 0..9 in turn.
// The digits are fixed from the last one on, so consecutive serial numbers
// part at the first step. Every device so found is confirmed before it
// counts: an exact selection (its ID, manufacturer, version and medium) and
// a REQ_UD2 to FD whose reply must pass the reply check and name the same
// device; then it is deselected (SND_NKE to FD). A confirmed device is
// appended to the device table as the search appends, each device once.
class SecondarySearchJob : public BusJob {
 public:
  SecondarySearchJob(SearchReadJob& search, BusJobState& job, MbusLink& mbus,
                     const PortControl& port, Feedback& feedback, FastBus& fast, BusJobs& busJobs);

  // Eight characters, each a digit or F (f): an ID mask.
  static bool IsMask(const QString& mask);

  // Starts searching the IDs that `mask` covers: refused with a message when
  // the port is closed or the mask is not one, with a memo line while
  // another job holds the bus; asks before it clears the tables as the
  // search does. False when it did not start.
  bool Start(const QString& mask = QStringLiteral("FFFFFFFF"));
  // Stops where it is; what was confirmed stays.
  void Stop();

  // The devices confirmed by the running or last search, in the order found.
  const std::vector<SecondaryDevice>& Found() const { return found_; }
  // How much of the IDs the mask covers has been searched, in thousandths;
  // the same goes to the bus panel's progress.
  int Permille() const { return int(covered_ * 1000 / total_); }
  // Told when the progress moved or a device was found.
  std::function<void()> OnProgress;
  // Told when a search has ended, by itself or stopped.
  std::function<void()> OnFinished;

  QString BusJobName() const override { return QStringLiteral("the search by secondary address"); }
  bool BusJobRunning() const override { return running_; }
  void AbortBusJob() override { Stop(); }

 private:
  // The next mask from the stack, or the end.
  void Next();
  // The masks that part a collision at `mask`: its last wildcard fixed to 0
  // to 9; false when it has none left.
  bool Descend(const QString& mask);
  // A mask that needs no more probes.
  void Settled(const QString& mask);
  void Select(const QString& mask, quint16 manufacturer, quint8 version, quint8 medium,
              const std::function<void(int answers)>& then, int retries);
  void Read(const std::function<void(bool valid)>& then, int retries);
  void Probe(const QString& mask);
  void Identify(const QString& mask);
  // Confirms the device that `firstReply` named when `mask` was read.
  void Confirm(const QString& mask, const SecondaryDevice& candidate, const QString& firstReply);
  // A whole ID whose answers stay garbled.
  void Unresolved(const QString& id);
  // Two replies of one device read one after the other: the same but for
  // the access number and the checksum.
  static bool SameReading(const QString& first, const QString& second);
  // A confirmed device that was not found before: kept and appended.
  void Found(const SecondaryDevice& device);
  void Deselect();
  void Finish();
  // The device the last valid reply names; false for a reply without the
  // long header that carries it.
  bool ReplyDevice(SecondaryDevice* device) const;

  SearchReadJob& search_;
  BusJobState& job_;
  MbusLink& mbus_;
  const PortControl& port_;
  Feedback& feedback_;
  FastBus& fast_;
  BusJobs& busJobs_;
  bool running_ = false;
  std::vector<QString> masks_;  // still to probe; the last is next
  std::vector<SecondaryDevice> found_;
  // IDs the settled masks cover, of all the mask given covers.
  qint64 covered_ = 0;
  qint64 total_ = 1;
};

}  // namespace tarvio
