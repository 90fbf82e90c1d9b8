#pragma once

#include "core/Clock.h"
#include "core/Controls.h"
#include "core/Feedback.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "jobs/BusJobs.h"
#include "mbus/MbusLink.h"
#include "serial/PortControl.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace tarvio {

// What reading one meter whole brought.
struct FullReading {
  int address = 0;
  // "ok", "no response" or "error".
  QString status;
  // The reply check's status text of the telegram that decided the status:
  // empty for a good reply, "No response, timeout expired", "Wrong header",
  // "Error in last byte or CRC".
  QString verdict;
  // Every good telegram, in the order the meter sent them.
  std::vector<QByteArray> telegrams;
  // What went wrong beyond the reply check ("" when nothing did).
  QString problem;
};

// Reads meters whole, every telegram of their reply, for scripts. For each
// address: SND_NKE, so that the meter starts its sequence of telegrams from
// the first; one response delay later REQ_UD2 with the FCB set (7B); while a
// reply's last record is DIF 1F ("more records follow"), REQ_UD2 again with
// the FCB toggled (5B, 7B, ...), as EN 13757-2 prescribes, up to a limit of
// telegrams. A follow-up telegram that does not come, or comes garbled, is
// asked for once more with the same FCB, which makes the meter repeat it.
// Each tick of its timer checks the reply of the last request and sends the
// next one, so a meter of n telegrams takes n + 1 response delays.
//
// The job uses a link of its own on the station's port: its replies do not
// go to the display decoder and the window's tables.
class FullReadJob : public BusJob {
 public:
  FullReadJob(SerialPort& comm, const PortControl& port, const Controls& controls, Clock& clock,
              Feedback& feedback, const Formats& formats, const Platform& platform, JobTimer& timer,
              BusJobs& busJobs);
  ~FullReadJob() override;

  // Starts reading the meters at `addresses` (primary addresses), each with
  // at most `maxTelegrams` telegrams. Refused, and false, when the port is
  // closed, there is nothing to read or another job holds the bus.
  bool Start(const QList<int>& addresses, int maxTelegrams);

  // Receives each meter's reading as soon as it is complete.
  std::function<void(const FullReading&)> OnReading;

  QString BusJobName() const override;
  bool BusJobRunning() const override { return timer_.IsRunning(); }
  void AbortBusJob() override;

 private:
  class VerdictFeedback;

  void Tick();
  void SendNke();
  void SendRequest();
  // Checks the reply to the last REQ_UD2 and decides what comes next.
  void CheckReply();
  void Finish(const QString& status, const QString& problem = {});

  SerialPort& comm_;
  const PortControl& port_;
  Feedback& feedback_;
  JobTimer& timer_;
  BusJobs& busJobs_;
  std::unique_ptr<VerdictFeedback> verdictFeedback_;
  MbusLink link_;
  QString replyText_;  // the last good reply, "" when the check found none

  QList<int> addresses_;
  int maxTelegrams_ = 8;
  qsizetype next_ = 0;  // index of the meter being read
  bool nkeSent_ = false;
  bool fcb_ = true;
  bool retried_ = false;
  FullReading reading_;
};

}  // namespace tarvio
