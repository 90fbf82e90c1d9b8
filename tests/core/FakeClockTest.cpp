/*
 * Tests for the fake clock's timers. Advance moves virtual time and fires each due timer in time
 * order, while Pause moves time and fires nothing; a timer paused past its tick fires once, then
 * keeps its cadence. A zero interval or a stopped timer never fires, and setting an interval on a
 * running timer restarts its wait.
 */
#include "core/FakeClock.h"

#include <gtest/gtest.h>

namespace tarvio {
namespace {

TEST(FakeClock, AdvanceFiresTimersInTimeOrderAndPauseFiresNothing) {
  FakeClock clock;
  auto fast = clock.CreateTimer();
  auto slow = clock.CreateTimer();
  QStringList order;
  fast->SetInterval(100);
  slow->SetInterval(250);
  fast->SetOnTick([&] { order << QString("fast@%1").arg(clock.MonoNs() / 1000000); });
  slow->SetOnTick([&] { order << QString("slow@%1").arg(clock.MonoNs() / 1000000); });
  fast->Start();
  slow->Start();

  // The clock stands at 1000 ms afterwards, which the ticks below show.
  clock.Pause(1000);  // a blocked thread: no tick
  EXPECT_TRUE(order.isEmpty());

  clock.Advance(300);
  // Ticks missed while paused are not made up: each timer fires once, then
  // keeps its cadence from there.
  EXPECT_EQ(order, (QStringList{"fast@1000", "slow@1000", "fast@1100", "fast@1200", "slow@1250",
                                "fast@1300"}));
}

TEST(FakeClock, StoppedAndZeroIntervalTimersNeverFire) {
  FakeClock clock;
  auto timer = clock.CreateTimer();
  int ticks = 0;
  timer->SetOnTick([&] {
    // The timer stops itself from inside its own tick on the third.
    if (++ticks == 3) timer->Stop();
  });
  timer->SetInterval(0);
  timer->Start();
  clock.Advance(10000);
  EXPECT_EQ(ticks, 0);

  timer->SetInterval(50);
  // RunUntilIdle returns true once no timer runs: three ticks at 50 ms, then the stop.
  EXPECT_TRUE(clock.RunUntilIdle(100000));
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer->IsRunning());
}

TEST(FakeClock, ChangingIntervalOfRunningTimerRestartsTheWait) {
  FakeClock clock;
  auto timer = clock.CreateTimer();
  qint64 firedAt = -1;
  timer->SetOnTick([&] {
    firedAt = clock.MonoNs() / 1000000;
    timer->Stop();
  });
  timer->SetInterval(1000);
  timer->Start();
  clock.Advance(900);
  // The same interval set at 900 ms restarts the wait, so the tick comes at 900 + 1000 = 1900, not
  // at 1000.
  timer->SetInterval(1000);
  clock.Advance(5000);
  EXPECT_EQ(firedAt, 1900);
}

}  // namespace
}  // namespace tarvio
