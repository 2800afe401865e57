// The confirm dialog in the real program, in-process on a game folder made
// by the tools: every component joined as the game joins them, the dialog
// made by the interpreter's start, the dummy video and audio drivers. A hook
// around the frame presentation answers the script's questions with posted
// window messages, as a player would: a click on "yes", a click on "no", Esc;
// then the script ends the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/sys_session.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_value.h"
#include "platform/plat_window.h"
#include "scene/draw_list.h"
#include "tests/support/program_fixture.h"
#include "ui/dlg_confirm.h"
#include "ui/ui_button.h"

namespace dlg_program_test {

constexpr int32_t kMaxFrames = 900;

constexpr const char kScript[] =
    "  setres 7\n"
    "  confirm 2\n"
    "  set b1[0], res\n"
    "  setres 7\n"
    "  confirm 3\n"
    "  set b1[1], res\n"
    "  setres 7\n"
    "  confirm 6\n"
    "  set b1[2], res\n"
    "  end\n";

enum Step { kQuitQuestion, kYesClicked, kSecondQuestion, kThirdQuestion, kDone };

struct Watch {
  void (*voice)(int32_t) = nullptr;
  int32_t frames = 0;
  vstest::HoldCounter hold;
  vstest::WidgetClick click;
  Step step = kQuitQuestion;
  bool gaveUp = false;
  bool made = false, groupShown = false, pendingAfterClick = false;
  int32_t level = -1;
  std::vector<int32_t> voices;
  int32_t answers[3] = {-1, -1, -1};
};
Watch g_Watch;

bool Asking(int32_t type) { return g_WaitState == kWaitConfirmDialog && Dlg_GetType() == type; }

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  // The pointer arrives in one frame and clicks in the next.
  if (w.click.Finish()) return;
  switch (w.step) {
    case kQuitQuestion:
      if (!w.hold.Held(Asking(2))) break;
      w.made = Dlg_Exists();
      w.groupShown = DrawList_IsGroupVisible(kDrawGroupConfirm) && Dlg_Buttons() && Dlg_Buttons()->IsActive();
      w.level = g_ScriptLevel;
      w.click.Start(375, 434);  // yes
      w.step = kYesClicked;
      break;
    case kYesClicked:
      if (!w.hold.Held(true, 1)) break;
      // The press plays before the answer is reported.
      w.pendingAfterClick = Asking(2) && Dlg_GetAnswer() == kDlgPending;
      w.step = kSecondQuestion;
      break;
    case kSecondQuestion:
      if (!w.hold.Held(Asking(3))) break;
      w.answers[0] = g_VarBank1[0];
      w.click.Start(652, 434);  // no
      w.step = kThirdQuestion;
      break;
    case kThirdQuestion:
      if (!w.hold.Held(Asking(6))) break;
      w.answers[1] = g_VarBank1[1];
      vstest::PostToGame(kWmKeyDown, kVkEscape, 0);
      vstest::PostToGame(kWmKeyUp, kVkEscape, 0);
      w.step = kDone;
      break;
    case kDone:
      w.answers[2] = g_VarBank1[2];
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class DlgProgram : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
    BuildGame();
  }

  void BuildGame() {
    WritePackedScript(kScript, "gametitle = \"Questions\"\ngamemode = vlm\n");
    WriteSolidThum("sys_k_win.EPA", 604, 154, 0xFF203050u);
    WriteSolidThum("sys_k_files01.EPA", 512, 648, 0xFF808080u);
    WriteSolidThum("sys_k_files02.EPA", 512, 456, 0xFF606060u);
    WriteBlockFonts();
  }
};

TEST_F(DlgProgram, TheScriptsQuestionsAreAnsweredByAClickOnYesOnNoAndByEsc) {
  EXPECT_EQ(RunProgram(WatchPresent, [] {
    // The settings the test was written for: no first-start reset to the
    // option pages' defaults (the pointer does not glide to the buttons).
    g_OptionWord &= ~kOptResetToDefaults;
    // The voices go on to the sound; the test notes which events spoke.
    g_Watch.voice = Dlg_Services().playSystemVoice;
    Dlg_Services().playSystemVoice = [](int32_t event) {
      g_Watch.voices.push_back(event);
      if (g_Watch.voice) g_Watch.voice(event);
    };
  }), 0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);
  EXPECT_TRUE(w.made) << "the engine start made the dialog";
  EXPECT_TRUE(w.groupShown);
  EXPECT_EQ(w.level, 1);
  EXPECT_TRUE(w.pendingAfterClick);
  EXPECT_EQ(w.answers[0], 1) << "yes";
  EXPECT_EQ(w.answers[1], 0) << "no";
  EXPECT_EQ(g_VarBank1[2], 0) << "Esc";
  EXPECT_EQ(w.voices, (std::vector<int32_t>{0, 2})) << "the quit question and type 6 speak";
  EXPECT_FALSE(Dlg_Exists()) << "the engine stop deleted the dialog";
  EXPECT_EQ(g_MainWindow, nullptr);
}

}  // namespace dlg_program_test
