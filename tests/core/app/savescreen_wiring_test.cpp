// The save screens as the composition root joins them: the message window's
// system commands (save screen, load screen, quick save, quick load) and the
// confirm dialog's stand-in, on a grid screen over a temporary save folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/base/cfg_config.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_services.h"
#include "screens/sav_grid.h"
#include "screens/sav_screen.h"
#include "screens/sav_snapshot.h"
#include "screens/sav_sysdata.h"
#include "tests/screens/sav_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_support.h"

namespace savescreen_wiring_test {

namespace fs = std::filesystem;

class SaveScreenWiring : public savtest::SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    if (HasFatalFailure()) return;
    g_SwitchWord = 3;
    ASSERT_EQ(Sav_BuildSnapshot(1), 1);
    App_WireVmServices();
    App_WireSaveScreens();
    App_WireInputReceivers();
    Ui_SetSavedCursor(nullptr);  // no cursor left by an earlier test
    ASSERT_TRUE(Ui_CreateSaveScreen(0));
    g_ScriptLevel = 0;
    g_WaitState = kWaitMessagePage;
  }
  void TearDown() override {
    Ui_DestroySaveScreen();
    g_SwitchWord = 0;
    g_ScriptLevel = 0;
    g_WaitState = 0;
    SaveFolderTest::TearDown();
  }

  // Every engine-wide word and table back to its start, before and after.
  vstest::ScopedEngineState engine_;
};

TEST_F(SaveScreenWiring, TheMessageWindowsButtonsOpenTheScreensOneLevelDeeper) {
  EXPECT_EQ(Vm_RunSystemCommand(0xFF030008u), kWaitSaveScreen);
  EXPECT_EQ(g_ScriptLevel, 1);
  EXPECT_EQ(Ui_SaveScreenState(), kSaveScreenSave);
  EXPECT_EQ(Ui_CloseSaveScreen(), kWaitMessagePage) << "the screen returns to the page it interrupted";
  g_ScriptLevel = 0;
  EXPECT_EQ(Vm_RunSystemCommand(0xFF030009u), kWaitSaveScreen);
  EXPECT_EQ(Ui_SaveScreenState(), kSaveScreenLoad);
  Ui_CloseSaveScreen();

  g_ScriptLevel = 0;
  g_SwitchWord = 0;  // saving and loading forbidden: nothing opens, the level stays
  EXPECT_EQ(Vm_RunSystemCommand(0xFF030008u), 0);
  EXPECT_EQ(g_ScriptLevel, 0);
}

TEST_F(SaveScreenWiring, QuickSaveAndQuickLoadGoThroughTheScreen) {
  EXPECT_EQ(Vm_RunSystemCommand(0xFF030007u), 0) << "no quick save to load";
  EXPECT_EQ(Vm_RunSystemCommand(0xFF030006u), kWaitSaveScreen);
  EXPECT_EQ(g_ScriptLevel, 1);
  EXPECT_TRUE(Sav_SlotExists(90));
  EXPECT_EQ(g_VmServices.saveScreenUpdate(), kSavUpdateClosed) << "the notice frame, then closed";
  EXPECT_EQ(g_VmServices.saveScreenClose(), kWaitMessagePage);

  g_ScriptLevel = 0;
  // The confirm dialog is not in the program: the quick load asks nothing.
  EXPECT_EQ(Vm_RunSystemCommand(0xFF030007u), kWaitSaveScreen);
  EXPECT_EQ(g_VmServices.saveScreenUpdate(), kSavUpdateQuickLoad);
  EXPECT_EQ(g_VmServices.saveScreenCursor(), 90);
}

TEST_F(SaveScreenWiring, AClickInTheScreenReachesItsHitTest) {
  ASSERT_TRUE(Ui_OpenSaveScreen(kSaveScreenSave, 1, kWaitMessagePage));
  const SavCell slot = SaveGridScreen::SlotRect(2);
  EXPECT_TRUE(g_InputServices.saveScreenClick(slot.x + 4, slot.y + 4));
  Ui_UpdateSaveScreen();
  EXPECT_TRUE(Sav_SlotExists(2));
  EXPECT_TRUE(g_InputServices.saveScreenBack() == false) << "the right button in a mode closes the screen";
}

}  // namespace savescreen_wiring_test
