// A script's message lines through the interpreter, the frame driver, the
// message window and the input handlers: the page waits until a click or
// Enter, and the Ctrl key skips it in one frame.
#include <gtest/gtest.h>

#include <string>

#include "core/app/app_wiring.h"
#include "core/base/clock_engine.h"
#include "core/app/input_route.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"
#include "platform/plat_time.h"
#include "screens/scr_services.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tests/core/vm/vm_fixture.h"
#include "tools/script_asm.h"
#include "core/base/cfg_config.h"
#include "tests/support/test_support.h"

namespace {

bool g_ctrl = false;

class MsgLineTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    if (HasFatalFailure()) return;
    Sav_SetFieldDefaults();
    g_OptionWord2 = 0;
    App_WireMessageWindow();
    g_InputServices.isSkipKeyDown = [] { return g_ctrl; };
    g_ctrl = false;
    ASSERT_TRUE(MsgWin_Create() || g_MessageWindow);
  }
  void TearDown() override {
    MsgWin_Destroy();
    VmTest::TearDown();
  }
  void Load(const std::string& source) { LoadText(source); }
  // One main-loop pass: the Ctrl key, the frame, then the script.
  bool Pass() {
    Inp_PollSkipKey();
    Vm_RunFrame(Sys_GetGameTime(), 0);
    return Vm_RunUntilWait();
  }
};

TEST_F(MsgLineTest, PagesWaitForAClickOrEnterAndCtrlSkips) {
  Load(
      "  op 0x80000307 =0, text\"Aya\", text\"one\", =1, =0x10000, 0\n"
      "  op 0x80000307 =0, text\"Aya\", text\"two\", =2, =0x30000, 0\n"
      "  op 0x80000307 =0, text\"Aya\", text\"three\", =3, =0x10000, 0\n"
      "  set b1[0], 7\n"
      "  end\n");
  ASSERT_FALSE(Vm_RunUntilWait());
  ASSERT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_TRUE(MsgWin_IsShown());
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(Pass());
  EXPECT_EQ(g_WaitState, kWaitMessagePage);  // still on page one

  Inp_OnLeftButtonUp(0, 0);  // page one ends
  ASSERT_FALSE(Pass());
  EXPECT_EQ(g_WaitState, kWaitMessagePage);  // page two
  ASSERT_FALSE(Pass());  // no text layer here: the reveal wait ends at once
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  Inp_OnAdvance();  // Enter ends the page
  ASSERT_FALSE(Pass());
  EXPECT_EQ(g_WaitState, kWaitMessagePage);  // page three

  g_ctrl = true;  // Ctrl: the page ends in one pass and the script runs on to its end
  Pass();
  EXPECT_EQ(g_VarBank1[0], 7);
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
}

// Skip set to "read text only" runs over the lines an earlier run showed and
// stops at the first line no run has shown: the read flags come back from
// "syssave.dat".
TEST_F(MsgLineTest, SkippingReadTextStopsAtTheFirstUnreadLineOfAnEarlierRun) {
  vstest::TempDir game;
  const std::string savedFolder = Cfg_GetProgramFolder();
  Cfg_SetProgramFolder(game.path().string() + "/");
  Cfg_InitSaveFolder();
  const auto lines = [](int count) {
    std::string s;
    for (int id = 1; id <= count; ++id) {
      s += "  op 0x80000307 =0, text\"Aya\", text\"line\", =" + std::to_string(id) + ", =0x10000, 0\n";
      s += "  set b1[0], " + std::to_string(id) + "\n";
    }
    return s + "  end\n";
  };

  // First run: two lines, clicked through.
  Sav_LoadSystemData({kBankSize, 16, 0});
  Load(lines(2));
  ASSERT_FALSE(Vm_RunUntilWait());
  for (int i = 0; i < 2; ++i) {
    Inp_OnLeftButtonUp(0, 0);
    Pass();
  }
  EXPECT_EQ(g_VarBank1[0], 2);
  ASSERT_EQ(Sav_WriteSystemData(), 1);
  Sav_FreeSystemData();

  // Second run: four lines, skip of read text started on the first page.
  EXPECT_EQ(Sav_LoadSystemData({kBankSize, 16, 0}), 1);
  g_VarBank1[0] = 0;
  LoadText("set.skipmode 1\n" + lines(4));
  ASSERT_FALSE(Vm_RunUntilWait());
  MsgWin_SkipControl(kMsgSkipToggle);  // the skip button
  EXPECT_NE(g_ModeWord & 0x2u, 0u);
  for (int i = 0; i < 10; ++i) Pass();
  EXPECT_EQ(g_VarBank1[0], 2) << "the skip stopped on line 3";
  EXPECT_EQ(g_ModeWord & 0xFu, 0u);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);

  Sav_FreeSystemData();
  Cfg_SetProgramFolder(savedFolder);
  Cfg_InitSaveFolder();
}

}  // namespace
