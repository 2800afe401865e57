#include "core/clock_engine.h"

#include <gtest/gtest.h>

namespace {

uint32_t g_now = 0;
int g_sleeps = 0;
const ClockSource kFakeClock = {[] { return g_now; },
                                [](uint32_t ms) {
                                  g_now += ms;
                                  ++g_sleeps;
                                }};

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    g_sleeps = 0;
    Sys_SetClockSource(&kFakeClock);
    Sys_ResetClock();
    g_TotalPlayTime = {0, 0};
    g_GamePlayTime = {0, 0};
  }
  void TearDown() override { Sys_SetClockSource(nullptr); }
};

TEST_F(ClockTest, StartsAtSeventeenAfterResetAdvanceAndTick) {
  Sys_AdvanceClock();
  Sys_TickPlayCounters();
  EXPECT_EQ(Sys_GetGameTime(), 17u);
  EXPECT_EQ(Sys_GetSkippedTicks(), 0);
  EXPECT_EQ(g_TotalPlayTime.ms, 17u);
}

TEST_F(ClockTest, StallIsCaughtUpInSkippedTicks) {
  g_now += 100;
  const uint32_t deadline = Sys_AdvanceClock();
  // Steps until base + t + 17 - now >= 3: t = 85 gives 2, t = 102 gives 19.
  EXPECT_EQ(Sys_GetSkippedTicks(), 6);
  EXPECT_EQ(Sys_GetGameTime(), 102u);
  EXPECT_EQ(deadline, 119u);
  // Within the margin (deadline 2 ms ahead) one more tick is skipped.
  g_now = 1000 + 117;
  Sys_AdvanceClock();
  EXPECT_EQ(Sys_GetSkippedTicks(), 1);
  // On time: nothing skipped, and the count is reset.
  g_now = 1000 + 119;
  Sys_AdvanceClock();
  EXPECT_EQ(Sys_GetSkippedTicks(), 0);
}

TEST_F(ClockTest, PauseRemovesPausedSpanAndNestsOnce) {
  Sys_TickPlayCounters();
  g_now += 10;
  Sys_PauseClock(true);
  g_now += 2000;
  Sys_PauseClock(true);  // second pause: start not moved
  g_now += 3000;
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
  g_now += 5000;
  Sys_AccumulatePlayTime();
  EXPECT_EQ(g_TotalPlayTime.ms, 5000u);
  EXPECT_EQ(g_GamePlayTime.ms, 0u);
  EXPECT_EQ(Sys_GetGameTime(), 5000u);
  Sys_AdvanceClock();
  EXPECT_EQ(Sys_GetSkippedTicks(), 0);
  // A lag of several hours is carried whole.
  g_now += 3 * kHourMs + 5;
  Sys_AccumulatePlayTime();
  EXPECT_EQ(g_TotalPlayTime.hours, 3u);
  EXPECT_EQ(g_TotalPlayTime.ms, 5005u);
}

TEST_F(ClockTest, WaitFrame) {
  g_now = 1005;
  EXPECT_EQ(Win_WaitFrame(1), 0);  // already passed
  EXPECT_EQ(Win_WaitFrame(5), 0);
  EXPECT_EQ(g_sleeps, 0);
  g_now = 1000;
  EXPECT_EQ(Win_WaitFrame(1), 1);  // 1 ms ahead: no sleep
  EXPECT_EQ(g_sleeps, 0);
  EXPECT_EQ(Win_WaitFrame(17), 1);
  EXPECT_EQ(g_sleeps, 16);
  EXPECT_EQ(Sys_GetRealElapsed(), 16u);
}

}  // namespace
