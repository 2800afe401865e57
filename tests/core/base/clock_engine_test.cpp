#include "core/base/clock_engine.h"

#include <gtest/gtest.h>

#include "platform/plat_time.h"

namespace {


class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_ResetClock();
    g_TotalPlayTime = {0, 0};
    g_GamePlayTime = {0, 0};
  }
  CFakeClock clock_{1000};
  CScopedClock scope_{&clock_};
};

TEST_F(ClockTest, StartsAtSeventeenAfterResetAdvanceAndTick) {
  Sys_AdvanceClock();
  Sys_TickPlayCounters();
  EXPECT_EQ(Sys_GetGameTime(), 17u);
  EXPECT_EQ(Sys_GetSkippedTicks(), 0);
  EXPECT_EQ(g_TotalPlayTime.ms, 17u);
}

TEST_F(ClockTest, StallIsCaughtUpInSkippedTicks) {
  clock_.Advance(100);
  const uint32_t deadline = Sys_AdvanceClock();
  // Steps until base + t + 17 - now >= 3: t = 85 gives 2, t = 102 gives 19.
  EXPECT_EQ(Sys_GetSkippedTicks(), 6);
  EXPECT_EQ(Sys_GetGameTime(), 102u);
  EXPECT_EQ(deadline, 119u);
  // Within the margin (deadline 2 ms ahead) one more tick is skipped.
  clock_.Set(1000 + 117);
  Sys_AdvanceClock();
  EXPECT_EQ(Sys_GetSkippedTicks(), 1);
  // On time: nothing skipped, and the count is reset.
  clock_.Set(1000 + 119);
  Sys_AdvanceClock();
  EXPECT_EQ(Sys_GetSkippedTicks(), 0);
}

TEST_F(ClockTest, PauseRemovesPausedSpanAndNestsOnce) {
  Sys_TickPlayCounters();
  clock_.Advance(10);
  Sys_PauseClock(true);
  clock_.Advance(2000);
  Sys_PauseClock(true);  // second pause: start not moved
  clock_.Advance(3000);
  Sys_PauseClock(false);
  Sys_PauseClock(false);  // second resume: base not moved again
  EXPECT_FALSE(Sys_IsClockPaused());
  EXPECT_EQ(Sys_GetRealElapsed(), 10u);
  EXPECT_EQ(Sys_GetGameTime(), 17u);
  Sys_AdvanceClock();
  EXPECT_EQ(Sys_GetSkippedTicks(), 0);
}

TEST_F(ClockTest, HourCarriesOnlyAboveAnHour) {
  g_GamePlayTime = {2, kHourMs - 17};
  Sys_TickPlayCounters();
  EXPECT_EQ(g_GamePlayTime.hours, 2u);
  EXPECT_EQ(g_GamePlayTime.ms, kHourMs);
  Sys_TickPlayCounters();
  EXPECT_EQ(g_GamePlayTime.hours, 3u);
  EXPECT_EQ(g_GamePlayTime.ms, 17u);
}

TEST_F(ClockTest, AccumulateCountsLagOnlyInTotal) {
  clock_.Advance(5000);
  Sys_AccumulatePlayTime();
  EXPECT_EQ(g_TotalPlayTime.ms, 5000u);
  EXPECT_EQ(g_GamePlayTime.ms, 0u);
  EXPECT_EQ(Sys_GetGameTime(), 5000u);
  Sys_AdvanceClock();
  EXPECT_EQ(Sys_GetSkippedTicks(), 0);
  // A lag of several hours is carried whole.
  clock_.Advance(3 * kHourMs + 5);
  Sys_AccumulatePlayTime();
  EXPECT_EQ(g_TotalPlayTime.hours, 3u);
  EXPECT_EQ(g_TotalPlayTime.ms, 5005u);
}

TEST_F(ClockTest, WaitFrame) {
  clock_.Set(1005);
  EXPECT_EQ(Win_WaitFrame(1), 0);  // already passed
  EXPECT_EQ(Win_WaitFrame(5), 0);
  EXPECT_EQ(static_cast<int>(clock_.SleepCalls()), 0);
  clock_.Set(1000);
  EXPECT_EQ(Win_WaitFrame(1), 1);  // 1 ms ahead: no sleep
  EXPECT_EQ(static_cast<int>(clock_.SleepCalls()), 0);
  EXPECT_EQ(Win_WaitFrame(17), 1);  // returns with 1 ms left, after one sleep
  EXPECT_EQ(static_cast<int>(clock_.SleepCalls()), 1);
  EXPECT_EQ(Sys_GetRealElapsed(), 16u);
}

}  // namespace
