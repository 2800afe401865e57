// The real program in-process on a game folder made by the tools: every
// component joined as the game joins them, the dummy video and audio
// drivers. A hook around the frame presentation drives the game with posted
// window messages, as a player would: the message window's auto and skip
// buttons switch their modes, the wheel opens the backlog and a drag of its
// scroll bar scrolls the view, two choice lists are chosen by a click and
// by keys and branch the story, a slider dragged by the pointer sets its
// variable; then the script ends the program through the engine stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_value.h"
#include "graphics/gfx_device.h"
#include "platform/plat_window.h"
#include "tests/support/program_fixture.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "ui/ui_msgbars.h"
#include "ui/ui_services.h"

namespace ui_program_test {

constexpr int32_t kMaxFrames = 1500;
constexpr int32_t kLines = 14;

std::string Script() {
  std::string s = ".readflags 64\n";
  for (int i = 1; i <= kLines; ++i) {
    s += "  msg =0, text\"Ren\", text\"Line " + std::to_string(i) + " of the story.\", =" + std::to_string(i) +
         ", =0x10000, 0\n";
  }
  s +=
      "  choicestyle.hover file\"line\", file\"lineh\", =0xFFFFFF, =0xFFFF00, =0xFF4040\n"
      "  choicenew\n"
      "  choice text\"Left\", @left\n"
      "  choice text\"Right\", @right\n"
      "  choiceopen\n"
      "  end\n"
      "left:\n"
      "  set b1[0], 1\n"
      "  jump @second\n"
      "right:\n"
      "  set b1[0], 2\n"
      "second:\n"
      "  choicenew\n"
      "  choice text\"Up\", @up\n"
      "  choice text\"Down\", @down\n"
      "  choiceopen\n"
      "  end\n"
      "up:\n"
      "  set b1[1], 1\n"
      "  jump @slide\n"
      "down:\n"
      "  set b1[1], 2\n"
      "slide:\n"
      "  slider.full 0, file\"bar\", file\"thumb\", 100, 300, 0, 0, 220, 20, 100, 300, 0, 0, 20, 20, 200, 0, 1000, "
      "10, 100, 1, 1, =0x1000000A\n"
      "  slidershow 0\n"
      "  wait -1\n"
      "  sliderhide 0\n"
      "  end\n";
  return s;
}

enum Step {
  kFirstPage,
  kAutoOn,
  kAutoOff,
  kTurnPages,
  kBacklogOpen,
  kBacklogDragged,
  kBacklogLeft,
  kSkipOn,
  kFirstChoice,
  kSecondChoice,
  kSlider,
  kSliderReleased,
  kDone
};

struct Watch {
  int32_t frames = 0;
  vstest::HoldCounter hold;
  vstest::WidgetClick click;
  Step step = kFirstPage;
  bool gaveUp = false;
  int32_t pages = 0;
  bool barsActive = false, autoOn = false, autoOff = false, autoChecked = false, skipOn = false;
  int32_t logRange = -1, logPosition = -1, barPosition = -1;
  float slotYBefore = 0, slotYAfter = 0;
  bool logLeft = false;
  int32_t firstAnswer = -1, secondAnswer = -1, sliderValue = -1;
  bool releaseKeptWait = false;
};
Watch g_Watch;

using vstest::MessagePageWaits;
using vstest::PostToGame;
using vstest::GamePoint;

// The placed slot of the newest committed line (the smallest number).
float NewestSlotY() {
  const BacklogViewSlot* newest = nullptr;
  for (int32_t i = 0; i < kLogViewSlots; ++i) {
    const BacklogViewSlot* s = Log_GetViewSlot(i);
    if (s && (!newest || s->number < newest->number)) newest = s;
  }
  return newest ? newest->y : -9999;
}

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  // The pointer arrives in one frame and clicks in the next.
  if (w.click.Finish()) return;
  if (getenv("UI_DEBUG") && w.frames % 10 == 0) {
    CButton* b = MsgBar_Group(0);
    fprintf(stderr, "frame %d step %d wait %d level %d mode %x bar %p active %d hovered %d regions %d\n", w.frames,
            int(w.step), g_WaitState, g_ScriptLevel, g_ModeWord, (void*)b, b ? b->IsActive() : -1,
            b ? b->HoveredItem() : -9, Hit_Count());
    for (CHitRegion* r = Hit_First(); r; r = Hit_Next(r))
      fprintf(stderr, "  region kind %d prio %d level %d disabled %d\n", r->OwnerKind(), r->Priority(), r->Level(),
              r->Disabled());
  }
  switch (w.step) {
    case kFirstPage:
      if (!w.hold.Held(MessagePageWaits())) break;
      w.barsActive = MsgBar_Group(0) && MsgBar_Group(0)->IsActive();
      w.click.Start(697 + 60 + 15, 421);  // the auto button
      w.step = kAutoOn;
      break;
    case kAutoOn:
      if (!w.hold.Held(true, 1)) break;
      w.autoOn = (g_ModeWord & kModeAutoBit) != 0;
      w.autoChecked = MsgBar_Group(0) && MsgBar_Group(0)->IsChecked(kMsgButtonAuto);
      w.click.Start(697 + 60 + 15, 421);
      w.step = kAutoOff;
      break;
    case kAutoOff:
      if (!w.hold.Held(true, 1)) break;
      w.autoOff = (g_ModeWord & kModeAutoBit) == 0;
      w.step = kTurnPages;
      break;
    case kTurnPages:
      if (!w.hold.Held(MessagePageWaits())) break;
      if (++w.pages < kLines) {
        PostToGame(kWmKeyDown, kVkReturn, 0);
        break;
      }
      PostToGame(kWmMouseWheel, uintptr_t{120} << 16, 0);  // away from the player: the backlog
      w.step = kBacklogOpen;
      break;
    case kBacklogOpen: {
      if (!w.hold.Held(g_InBacklogLevel == 1 && Log_IsViewOpen())) break;
      w.logRange = Log_GetScrollRange();
      w.slotYBefore = NewestSlotY();
      // The pointer on the thumb (at the bottom of its track); it is
      // pressed in the next frame and pulled up in the one after.
      PostToGame(kWmMouseMove, 0, GamePoint(1006, 400));
      w.step = kBacklogDragged;
      break;
    }
    case kBacklogDragged:
      if (!w.hold.Held(true, 1)) break;
      if (g_MouseCursor && g_MouseCursor->PressState() == 0 && w.barPosition == -1) {
        PostToGame(kWmLButtonDown, kMkLButton, GamePoint(1006, 400));
        w.barPosition = -2;
        break;
      }
      if (g_MouseCursor && g_MouseCursor->PressState() == 2 && w.barPosition == -2) {
        for (int32_t y : {380, 340, 300}) PostToGame(kWmMouseMove, 0, GamePoint(1006, y));
        w.barPosition = -3;
        break;
      }
      w.logPosition = Log_GetScrollPosition();
      w.barPosition = LogView_ScrollBar() ? LogView_ScrollBar()->Position() : -1;
      w.slotYAfter = NewestSlotY();
      PostToGame(kWmLButtonUp, 0, GamePoint(1006, 300));
      PostToGame(kWmRButtonDown, 0, GamePoint(500, 300));
      PostToGame(kWmRButtonUp, 0, GamePoint(500, 300));
      w.step = kBacklogLeft;
      break;
    case kBacklogLeft:
      if (!w.hold.Held(g_InBacklogLevel == 0 && MessagePageWaits())) break;
      w.logLeft = true;
      w.click.Start(697 + 90 + 15, 421);  // the skip button
      w.step = kSkipOn;
      break;
    case kSkipOn:
      if (!w.hold.Held(g_WaitState == kWaitChoiceList && g_ChoiceList && g_ChoiceList->IsOpen())) break;
      w.skipOn = (g_ModeWord & kModeSkipUserBits) != 0;
      MsgWin_SkipControl(kMsgSkipStop);
      w.click.Start(512, 340);  // the second line
      w.step = kFirstChoice;
      break;
    case kFirstChoice:
      if (!w.hold.Held(g_WaitState == kWaitChoiceList && g_ChoiceList && g_ChoiceList->IsOpen())) break;
      w.firstAnswer = g_VarBank1[0];
      PostToGame(kWmMouseMove, 0, GamePoint(10, 10));
      for (int32_t key : {kVkDown, kVkDown, kVkReturn}) PostToGame(kWmKeyDown, static_cast<uintptr_t>(key), 0);
      w.step = kSecondChoice;
      break;
    case kSecondChoice:
      if (!w.hold.Held(g_ScriptScrollBars[0] && g_ScriptScrollBars[0]->IsShown() && g_WaitState == kWaitTimed)) break;
      w.secondAnswer = g_VarBank1[1];
      PostToGame(kWmMouseMove, 0, GamePoint(110, 310));
      w.step = kSlider;
      break;
    case kSlider:
      if (!w.hold.Held(true, 1)) break;
      if (g_MouseCursor && g_MouseCursor->PressState() == 0 && w.sliderValue < 0) {
        PostToGame(kWmLButtonDown, kMkLButton, GamePoint(110, 310));
        for (int32_t x : {140, 180, 210}) PostToGame(kWmMouseMove, 0, GamePoint(x, 311));
        w.sliderValue = 0;
        break;
      }
      w.sliderValue = g_VarBank1[10];
      PostToGame(kWmLButtonUp, 0, GamePoint(210, 311));
      w.step = kSliderReleased;
      break;
    case kSliderReleased:
      if (!w.hold.Held(true, 1)) break;
      w.releaseKeptWait = g_WaitState == kWaitTimed;
      w.click.Start(600, 100);  // ends the wait
      w.step = kDone;
      break;
    case kDone:
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class UiProgram : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
    BuildGame();
  }

  void BuildGame() {
    WritePackedScript(Script(), "gametitle = \"Widgets\"\ngamemode = vlm\n");
    WritePlacedThum("line", 400, 60, 0xFF204060u);
    WritePlacedThum("lineh", 400, 60, 0xFF60A0E0u);
    WritePlacedThum("bar", 220, 20, 0xFF406040u);
    WritePlacedThum("thumb", 20, 20, 0xFFE0E0E0u);
    WriteMessageBarPictures();
    // The backlog's sheets (the bar and thumb are cut out of them).
    WriteSolidThum("sys_log_base.EPA", 64, 640, 0xFF303050u);
    WriteSolidThum("sys_log_files01.EPA", 256, 256, 0xFFC0C0C0u);
    WriteBlockFonts();
  }
};

TEST_F(UiProgram, BarsBacklogBarChoicesAndASliderWorkInTheRealProgram) {
  EXPECT_EQ(RunProgram(WatchPresent, [] {
    // The settings of the system data's table: no first-start reset to the
    // option pages' defaults (which would let the pointer glide to buttons).
    g_OptionWord &= ~kOptResetToDefaults;
  }), 0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);
  EXPECT_TRUE(w.barsActive) << "the main bar shows with the window";
  EXPECT_TRUE(w.autoOn) << "the auto button entered auto mode";
  EXPECT_TRUE(w.autoChecked);
  EXPECT_TRUE(w.autoOff) << "and left it again";
  EXPECT_GT(w.logRange, 0) << "enough lines for a scroll bar";
  EXPECT_GT(w.logPosition, 0) << "the drag scrolled the view";
  EXPECT_EQ(w.logPosition, w.barPosition);
  EXPECT_GT(w.slotYAfter, w.slotYBefore) << "the newest line moved down";
  EXPECT_TRUE(w.logLeft);
  EXPECT_TRUE(w.skipOn) << "the skip button entered skip mode";
  EXPECT_EQ(w.firstAnswer, 2) << "the click chose the second answer";
  EXPECT_EQ(w.secondAnswer, 2) << "Down, Down, Enter chose the second line";
  EXPECT_EQ(w.sliderValue, 500) << "100 pixels of a 200-pixel track over 0..1000";
  EXPECT_TRUE(w.releaseKeptWait) << "letting go of the thumb is no click";
  EXPECT_EQ(g_GraphicsReady, 0);
  EXPECT_EQ(g_MainWindow, nullptr);
  EXPECT_EQ(MsgBar_Group(0), nullptr) << "the bars went with the window";
}

}  // namespace ui_program_test
