// The demo's quit question (demo/confirm) in the real program, its pictures
// drawn from the demo's recipes as demo/build draws them: the question shows
// "Quit the game?" over the window with its two buttons (the frame read back
// against a golden image), "no" plays the demo again from the start (the
// question comes back), "yes" ends the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app/sys_session.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_context.h"
#include "platform/plat_window.h"
#include "tests/support/golden_image.h"
#include "tests/support/program_fixture.h"
#include "tools/pic_recipe.h"
#include "ui/dlg_confirm.h"

namespace dlg_demo_test {

namespace fs = std::filesystem;

constexpr int32_t kMaxFrames = 900;

using vstest::DemoDir;
using vstest::ReadText;

constexpr int32_t kWinX = 211, kWinY = 338, kWinW = 604, kWinH = 154;

enum Step { kFirstAsk, kSecondAsk, kDone };

struct Watch {
  void (*voice)(int32_t) = nullptr;
  int32_t frames = 0;
  vstest::HoldCounter hold;
  vstest::WidgetClick click;
  Step step = kFirstAsk;
  bool gaveUp = false;
  int32_t asks = 0;
  std::vector<uint32_t> frame;
};
Watch g_Watch;

bool Asking() { return g_WaitState == kWaitConfirmDialog && Dlg_GetType() == kDlgTypeQuit; }

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  if (w.click.Finish()) return;
  switch (w.step) {
    case kFirstAsk:
      if (!w.hold.Held(Asking(), 4)) break;
      w.frame = vstest::ReadGameRect(kWinX, kWinY, kWinW, kWinH);
      w.click.Start(652, 434);  // no: the demo starts again
      w.step = kSecondAsk;
      break;
    case kSecondAsk:
      if (!w.hold.Held(Asking() && w.asks == 2)) break;
      w.click.Start(375, 434);  // yes: the end
      w.step = kDone;
      break;
    case kDone:
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class DlgDemo : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
    BuildGame();
  }

  void BuildGame() {
    const fs::path demo = DemoDir();
    ASSERT_TRUE(fs::exists(demo / "confirm" / "confirm.vsa")) << demo;
    WritePackedScript(ReadText(demo / "confirm" / "confirm.vsa") + "  end\n", ReadText(demo / "pack" / "GAME.ini"));
    for (const char* name : {"sys_k_win", "sys_k_files01", "sys_k_files02"}) {
      ImgPicture pic;
      std::string error;
      ASSERT_TRUE(Tool::PicRecipe_Draw(ReadText(demo / "confirm" / (std::string(name) + ".txt")), &pic, &error))
          << name << ": " << error;
      WriteEpa(std::string(name) + ".EPA", pic);
    }
    WriteBlockFonts();
  }
};

TEST_F(DlgDemo, TheQuitQuestionAsksAgainAfterNoAndEndsTheDemoOnYes) {
  EXPECT_EQ(RunProgram(WatchPresent, [] {
    // The settings the test was written for: no first-start reset to the
    // option pages' defaults (the pointer does not glide to the buttons).
    g_OptionWord &= ~kOptResetToDefaults;
    g_Watch.voice = Dlg_Services().playSystemVoice;
    Dlg_Services().playSystemVoice = [](int32_t event) {
      if (event == 0) ++g_Watch.asks;
      if (g_Watch.voice) g_Watch.voice(event);
    };
  }), 0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);
  EXPECT_EQ(w.asks, 2) << "no played the demo again, and it asked again";
  EXPECT_EQ(g_MainWindow, nullptr) << "yes ended it";
  ASSERT_EQ(w.frame.size(), size_t(kWinW) * kWinH);
  // The message is drawn text: a channel may differ by a little.
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "demo_confirm.ppm", w.frame, kWinW, kWinH,
                              vstest::LooseRows{0, kWinH, 2});
}

}  // namespace dlg_demo_test
