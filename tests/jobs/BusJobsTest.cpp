/*
 * Tests the arbiter that lets one registered job hold the bus at a time. A fake job whose running
 * flag the test sets by hand shows who holds the bus, who may restart, and what port loss stops.
 * The real search and table reading are then shown refusing while another job holds it. A refusal
 * is written to the memo passed to MayStart; no memo passed means the current one.
 */
#include "core/RecordingFeedback.h"
#include "jobs/BusJobs.h"
#include "support/SimBench.h"

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// Stands in for a job whose running state the test sets directly; aborting clears that state and
// counts the call, so the test sees which job was stopped and how often.
struct FakeJob : BusJob {
  explicit FakeJob(QString name) : name(std::move(name)) {}
  QString BusJobName() const override { return name; }
  bool BusJobRunning() const override { return running; }
  void AbortBusJob() override {
    running = false;
    ++aborts;
  }
  QString name;
  bool running = false;
  int aborts = 0;
};

TEST(BusJobs, OneJobHoldsTheBusAndOnlyItMayRestartWhileItRuns) {
  RecordingFeedback feedback;
  BusJobs jobs(feedback);
  FakeJob search("the search"), program("the programming");
  jobs.Register(search);
  jobs.Register(program);

  EXPECT_EQ(jobs.Running(), nullptr);
  EXPECT_TRUE(jobs.MayStart(program));
  search.running = true;
  EXPECT_EQ(jobs.Running(), &search);
  EXPECT_TRUE(jobs.MayStart(search));
  // The refusal goes to the memo given here, which is why the current memo stays empty below.
  EXPECT_FALSE(jobs.MayStart(program, Memo::LogKvx));
  EXPECT_EQ(feedback.Lines(Memo::LogKvx),
            QStringList{"The bus is busy with the search; the programming was not started."});
  EXPECT_TRUE(feedback.Lines(Memo::Current).isEmpty());

  // Only the job reported running is aborted; once it stops, the bus is free for the other.
  jobs.AbortOnPortLost();
  EXPECT_EQ(search.aborts, 1);
  EXPECT_EQ(program.aborts, 0);
  EXPECT_EQ(feedback.Lines(Memo::Current), QStringList{"Stopped the search: the port was lost."});
  EXPECT_TRUE(jobs.MayStart(program));
}

TEST(BusJobs, TheSearchRefusesToStartWhileAnotherJobHoldsTheBus) {
  test::SimBench bench;
  FakeJob other("the selection");
  bench.station.busJobs.Register(other);
  bench.Open();
  bench.SetRange(1, 3);
  bench.tables.Grid_devices.SetCell(kColAddress, 1, "5");
  other.running = true;
  // Both the bus search and the table reading are tried. Each is refused with one memo line, so
  // two lines are expected and the UART timer never starts.
  bench.station.search.Butt_searchClick();
  bench.station.search.BitBtn16Click();
  EXPECT_FALSE(bench.station.Timer_UART->IsRunning());
  EXPECT_TRUE(bench.feedback.questions.isEmpty());
  ASSERT_EQ(bench.Memo().size(), 2);
  for (const QString& line : bench.Memo()) {
    EXPECT_TRUE(line.startsWith("The bus is busy with the selection;")) << line.toStdString();
  }
}

}  // namespace
}  // namespace tarvio
