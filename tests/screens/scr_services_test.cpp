#include "screens/scr_services.h"

#include <gtest/gtest.h>

namespace {

class SystemData : public testing::Test {
 protected:
  void TearDown() override { Sav_FreeSystemData(); }
};

TEST_F(SystemData, FlagsStayInsideTheLayout) {
  ASSERT_EQ(Sav_LoadSystemData({2000, 40, 33}), 1);
  ASSERT_NE(Sav_GetBank2(), nullptr);
  EXPECT_EQ(Sav_GetBank2Size(), 2000);
  EXPECT_EQ(Sav_SetReadFlag(39), 1);
  EXPECT_EQ(Sav_TestReadFlag(39), 1);
  EXPECT_EQ(Sav_TestReadFlag(38), 0);
  EXPECT_EQ(Sav_SetReadFlag(40), 0);  // beyond the reserved count
  EXPECT_EQ(Sav_TestReadFlag(40), 0);
  // Seen-file flags are 1-based: n = 33 is bit 0 of word 1.
  EXPECT_EQ(Sav_SetUnlockFlag(0), 0);
  EXPECT_EQ(Sav_SetUnlockFlag(33), 1);
  EXPECT_EQ(Sav_TestUnlockFlag(33), 1);
  EXPECT_EQ(Sav_TestUnlockFlag(32), 0);
  EXPECT_EQ(Sav_SetUnlockFlag(34), 0);
}

TEST_F(SystemData, WithoutSystemDataEverythingAnswersZero) {
  EXPECT_EQ(Sav_SetReadFlag(0), 0);
  EXPECT_EQ(Sav_TestUnlockFlag(1), 0);
  EXPECT_EQ(Sav_GetBank2(), nullptr);
  // A layout a damaged script header could ask for is refused, not allocated.
  EXPECT_EQ(Sav_LoadSystemData({2000, 0xFFFFFFFFu, 0}), 0);
  EXPECT_EQ(Sav_LoadSystemData({0, 0, 0}), 0);
  EXPECT_FALSE(Sav_SystemDataLoaded());
}

TEST_F(SystemData, DefaultsCentreTheWindowAndKeepEffectsOn) {
  ASSERT_EQ(Sav_LoadSystemData({2000, 0, 0}), 1);
  EXPECT_EQ(g_WindowPos, 0xFFFFFFFFu);
  EXPECT_NE(g_OptionWord & kOptScreenEffects, 0u);
  EXPECT_EQ(g_OptionWord & kOptFullScreen, 0u);
  // Full screen scales the game to the desktop unless the player picks another layout.
  EXPECT_EQ(DisplayState, 1);
  EXPECT_EQ(Sav_WriteSystemData(), 0);  // not stored yet: reported, not faked
}

}  // namespace
