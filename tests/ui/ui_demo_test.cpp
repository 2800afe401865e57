// The demo's choice scene (demo/ui) in the real program, its pictures and
// definitions converted from the demo sources as demo/build converts them:
// the message window's buttons show with their pictures and the auto button
// works, the choice list shows the two answers (the frame read back against
// a golden image), a click on the second answer takes the story up the hill,
// and the scene runs to the end of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_context.h"
#include "platform/plat_window.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/program_fixture.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "ui/ui_msgbars.h"
#include "ui/ui_services.h"

namespace ui_demo_test {

namespace fs = std::filesystem;

using vstest::DemoDir;
using vstest::GamePoint;
using vstest::MessagePageWaits;
using vstest::PostToGame;
using vstest::ReadText;

constexpr int32_t kMaxFrames = 900;

enum Step { kQuestion, kAutoOn, kAutoOff, kChoice, kAnswer, kDone };

struct Watch {
  int32_t frames = 0;
  vstest::HoldCounter hold;
  vstest::WidgetClick click;
  Step step = kQuestion;
  bool gaveUp = false;
  bool barPictures = false, autoOn = false, autoOff = false;
  std::string question, answer;
  std::vector<uint32_t> choiceFrame;
};
Watch g_Watch;

std::string WindowText() { return opstest::LayerText(MsgWin_GetTextLayer(1)); }

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  // The pointer arrives in one frame and clicks in the next.
  if (w.click.Finish()) return;
  switch (w.step) {
    case kQuestion: {
      if (!w.hold.Held(MessagePageWaits())) break;
      w.question = WindowText();
      CButton* main = MsgBar_Group(0);
      CButton* sub = MsgBar_Group(1);
      w.barPictures = main && sub && main->IsActive();
      for (int32_t n = 0; n < 10 && w.barPictures; ++n) {
        const Sprite* s = (n < 5 ? main : sub)->GetButtonSprite(n);
        w.barPictures = s && s->width > 0 && s->graphic;
      }
      w.click.Start(697 + 60 + 15, 421);  // auto
      w.step = kAutoOn;
      break;
    }
    case kAutoOn:
      if (!w.hold.Held(true, 1)) break;
      w.autoOn = (g_ModeWord & kModeAutoBit) != 0;
      w.click.Start(697 + 60 + 15, 421);
      w.step = kAutoOff;
      break;
    case kAutoOff:
      if (!w.hold.Held(true, 1)) break;
      w.autoOff = (g_ModeWord & kModeAutoBit) == 0;
      PostToGame(kWmKeyDown, kVkReturn, 0);  // the page ends: the choice
      w.step = kChoice;
      break;
    case kChoice: {
      if (!w.hold.Held(g_WaitState == kWaitChoiceList && g_ChoiceList && g_ChoiceList->IsOpen(), 3)) break;
      const HitRect* line = g_ChoiceList->LineRect(1);
      const HitRect* first = g_ChoiceList->LineRect(0);
      w.choiceFrame = vstest::ReadGameRect(first->left, first->top, 480, 116);
      w.click.Start((line->left + line->right) / 2, (line->top + line->bottom) / 2);
      w.step = kAnswer;
      break;
    }
    case kAnswer:
      if (!w.hold.Held(MessagePageWaits())) break;
      w.answer = WindowText();
      PostToGame(kWmKeyDown, kVkReturn, 0);
      w.step = kDone;
      break;
    case kDone:
      if (MessagePageWaits() && w.hold.Held(true, 2)) PostToGame(kWmKeyDown, kVkReturn, 0);
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class UiDemo : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
    BuildGame();
  }

  void Convert(const fs::path& png) {
    ImgPicture pic;
    std::string error;
    const std::string bytes = ReadText(png);
    ASSERT_TRUE(ImgTool_ReadPicture(std::vector<uint8_t>(bytes.begin(), bytes.end()), &pic, &error)) << png << error;
    WriteEpa(png.stem().string() + ".epa", pic);
  }

  void BuildGame() {
    const fs::path demo = DemoDir();
    ASSERT_TRUE(fs::exists(demo / "ui" / "ui.vsa")) << demo;
    WritePackedScript(ReadText(demo / "ui" / "ui.vsa") + "  end\n", ReadText(demo / "pack" / "GAME.ini"));
    for (const auto& e : fs::directory_iterator(demo / "ui" / "images")) Convert(e.path());
    Convert(demo / "images" / "bg01.png");
    for (const fs::path& d : {demo / "ui" / "graphdef", demo / "graphdef"}) {
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().extension() == ".def") game_.Write("graph/" + e.path().filename().string(), ReadText(e.path()));
    }
    WriteBlockFonts();
  }
};

TEST_F(UiDemo, TheChoiceBranchesTheStoryAndTheWindowsButtonsWork) {
  EXPECT_EQ(RunProgram(WatchPresent, [] {
    // The settings of the system data's table: no first-start reset to the
    // option pages' defaults (which would let the pointer glide to buttons).
    g_OptionWord &= ~kOptResetToDefaults;
  }), 0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);
  EXPECT_EQ(w.question, "The rain has stopped. Where shall we go?");
  EXPECT_TRUE(w.barPictures) << "every bar button shows its picture";
  EXPECT_TRUE(w.autoOn);
  EXPECT_TRUE(w.autoOff);
  EXPECT_EQ(w.answer, "From the hill you can see the whole town shine after the rain.") << "the second answer";
  ASSERT_EQ(w.choiceFrame.size(), size_t(480) * 116);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "demo_choice.ppm", w.choiceFrame, 480, 116,
                              vstest::LooseRows{0, 116, 2});
}

}  // namespace ui_demo_test
