/*
 * Checks tick arithmetic on a fake clock and then the system clock.
 */
#include "platform/plat_time.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatTime, FakeClockMovesOnlyWhenTold) {
  // The start is 16 ticks below the wrap, so 25 ticks later the counter reads 9; unsigned
  // subtraction still gives 25.
  CFakeClock clock(0xFFFFFFF0u);  // near the wrap, as the real timer gets
  CScopedClock scope(&clock);
  uint32_t start = Plat_GetTicks();
  Plat_Sleep(20);
  clock.Advance(5);
  EXPECT_EQ(static_cast<uint32_t>(Plat_GetTicks() - start), 25u);
  EXPECT_EQ(clock.SleepCalls(), 1u);
}

TEST(PlatTime, SystemClockAdvancesAcrossASleep) {
  uint32_t start = Plat_GetTicks();
  Plat_Sleep(2);
  EXPECT_GE(static_cast<uint32_t>(Plat_GetTicks() - start), 2u);
  PlatLocalTime t;
  ASSERT_TRUE(Plat_GetLocalTime(&t));
  EXPECT_GE(t.year, 2000);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
}

}  // namespace
