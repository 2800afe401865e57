// The real program in-process on a game folder made by the tools: every
// component joined as the game joins them, the dummy video and audio
// drivers. A hook around the frame presentation drives the game with posted
// window messages, as a player would: the message window's auto and skip
// buttons switch their modes, the wheel opens the backlog and a drag of its
// scroll bar scrolls the view, two choice lists are chosen by a click and
// by keys and branch the story, a slider dragged by the pointer sets its
// variable; then the script ends the program through the engine stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/app_main.h"
#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/base/arc_pack.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "graphics/gfx_device.h"
#include "platform/plat_window.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/trans_core.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/thum_file.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/pack_writer.h"
#include "tools/script_asm.h"
#include "tools/tool_common.h"
#include "ui/ui_msgbars.h"
#include "ui/ui_services.h"

namespace ui_program_test {

namespace fs = std::filesystem;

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
  void (*present)() = nullptr;
  int32_t frames = 0;
  int32_t held = 0;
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

void Post(uint32_t m, uintptr_t w, intptr_t l) { PlatWin_PostMessage(g_MainWindow, m, w, l); }
intptr_t Pos(int32_t x, int32_t y) { return PlatWin_MakeLParam(x, y + kWindowBand); }
// The pointer arrives in one frame and clicks in the next: the game takes
// moves once per pass, after the queued messages.
bool g_clickPending = false;
int32_t g_clickX = 0, g_clickY = 0;
void Click(int32_t x, int32_t y) {
  Post(kWmMouseMove, 0, Pos(x, y));
  g_clickPending = true;
  g_clickX = x;
  g_clickY = y;
}

bool PageWaits() {
  return g_WaitState == kWaitMessagePage && g_MessageWindow && g_MessageWindow->QueuedCount() > 0 &&
         g_MessageWindow->Command(0).kind == kMsgCmdPageWait;
}

bool Held(bool state, int32_t frames = 2) {
  Watch& w = g_Watch;
  w.held = state ? w.held + 1 : 0;
  if (w.held < frames) return false;
  w.held = 0;
  return true;
}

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
  w.present();
  ++w.frames;
  if (g_clickPending) {
    g_clickPending = false;
    Post(kWmLButtonDown, kMkLButton, Pos(g_clickX, g_clickY));
    Post(kWmLButtonUp, 0, Pos(g_clickX, g_clickY));
    return;
  }
  if (g_clickPending) {
    g_clickPending = false;
    Post(kWmLButtonDown, kMkLButton, Pos(g_clickX, g_clickY));
    Post(kWmLButtonUp, 0, Pos(g_clickX, g_clickY));
    return;
  }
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
      if (!Held(PageWaits())) break;
      w.barsActive = MsgBar_Group(0) && MsgBar_Group(0)->IsActive();
      Click(697 + 60 + 15, 421);  // the auto button
      w.step = kAutoOn;
      break;
    case kAutoOn:
      if (!Held(true, 1)) break;
      w.autoOn = (g_ModeWord & kModeAutoBit) != 0;
      w.autoChecked = MsgBar_Group(0) && MsgBar_Group(0)->IsChecked(kMsgButtonAuto);
      Click(697 + 60 + 15, 421);
      w.step = kAutoOff;
      break;
    case kAutoOff:
      if (!Held(true, 1)) break;
      w.autoOff = (g_ModeWord & kModeAutoBit) == 0;
      w.step = kTurnPages;
      break;
    case kTurnPages:
      if (!Held(PageWaits())) break;
      if (++w.pages < kLines) {
        Post(kWmKeyDown, kVkReturn, 0);
        break;
      }
      Post(kWmMouseWheel, uintptr_t{120} << 16, 0);  // away from the player: the backlog
      w.step = kBacklogOpen;
      break;
    case kBacklogOpen: {
      if (!Held(g_InBacklogLevel == 1 && Log_IsViewOpen())) break;
      w.logRange = Log_GetScrollRange();
      w.slotYBefore = NewestSlotY();
      // The pointer on the thumb (at the bottom of its track); it is
      // pressed in the next frame and pulled up in the one after.
      Post(kWmMouseMove, 0, Pos(1006, 400));
      w.step = kBacklogDragged;
      break;
    }
    case kBacklogDragged:
      if (!Held(true, 1)) break;
      if (g_MouseCursor && g_MouseCursor->PressState() == 0 && w.barPosition == -1) {
        Post(kWmLButtonDown, kMkLButton, Pos(1006, 400));
        w.barPosition = -2;
        break;
      }
      if (g_MouseCursor && g_MouseCursor->PressState() == 2 && w.barPosition == -2) {
        for (int32_t y : {380, 340, 300}) Post(kWmMouseMove, 0, Pos(1006, y));
        w.barPosition = -3;
        break;
      }
      w.logPosition = Log_GetScrollPosition();
      w.barPosition = LogView_ScrollBar() ? LogView_ScrollBar()->Position() : -1;
      w.slotYAfter = NewestSlotY();
      Post(kWmLButtonUp, 0, Pos(1006, 300));
      Post(kWmRButtonDown, 0, Pos(500, 300));
      Post(kWmRButtonUp, 0, Pos(500, 300));
      w.step = kBacklogLeft;
      break;
    case kBacklogLeft:
      if (!Held(g_InBacklogLevel == 0 && PageWaits())) break;
      w.logLeft = true;
      Click(697 + 90 + 15, 421);  // the skip button
      w.step = kSkipOn;
      break;
    case kSkipOn:
      if (!Held(g_WaitState == kWaitChoiceList && g_ChoiceList && g_ChoiceList->IsOpen())) break;
      w.skipOn = (g_ModeWord & kModeSkipUserBits) != 0;
      MsgWin_SkipControl(kMsgSkipStop);
      Click(512, 340);  // the second line
      w.step = kFirstChoice;
      break;
    case kFirstChoice:
      if (!Held(g_WaitState == kWaitChoiceList && g_ChoiceList && g_ChoiceList->IsOpen())) break;
      w.firstAnswer = g_VarBank1[0];
      Post(kWmMouseMove, 0, Pos(10, 10));
      for (int32_t key : {kVkDown, kVkDown, kVkReturn}) Post(kWmKeyDown, static_cast<uintptr_t>(key), 0);
      w.step = kSecondChoice;
      break;
    case kSecondChoice:
      if (!Held(g_ScriptScrollBars[0] && g_ScriptScrollBars[0]->IsShown() && g_WaitState == kWaitTimed)) break;
      w.secondAnswer = g_VarBank1[1];
      Post(kWmMouseMove, 0, Pos(110, 310));
      w.step = kSlider;
      break;
    case kSlider:
      if (!Held(true, 1)) break;
      if (g_MouseCursor && g_MouseCursor->PressState() == 0 && w.sliderValue < 0) {
        Post(kWmLButtonDown, kMkLButton, Pos(110, 310));
        for (int32_t x : {140, 180, 210}) Post(kWmMouseMove, 0, Pos(x, 311));
        w.sliderValue = 0;
        break;
      }
      w.sliderValue = g_VarBank1[10];
      Post(kWmLButtonUp, 0, Pos(210, 311));
      w.step = kSliderReleased;
      break;
    case kSliderReleased:
      if (!Held(true, 1)) break;
      w.releaseKeptWait = g_WaitState == kWaitTimed;
      Click(600, 100);  // ends the wait
      w.step = kDone;
      break;
    case kDone:
      break;
  }
  if (w.frames >= kMaxFrames && !w.gaveUp) {
    w.gaveUp = true;
    PlatWin_Destroy(g_MainWindow);
  }
}

class UiProgram : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_Watch = Watch{};
    cwd_ = fs::current_path();
    folder_ = File_GetProgramFolder();
    savedOptions_ = g_OptionWord;
    BuildGame();
  }
  void TearDown() override {
    Sys_ResetEngineHooks();
    Vm_ResetServices();
    App_WireVmServices();
    MsgWin_ResetServices();
    Log_ResetServices();
    Inp_ResetServices();
    Vm_ResetResumeServices();
    Dx_ResetRenderHooks();
    Gfx_SetDeviceHooks(GfxDeviceHooks{});
    Gfx_FrontHooks() = GfxFrontHooks{};
    Trans_Services() = TransServices{};
    g_OptionWord = savedOptions_;
    g_ModeWord = 0;
    fs::current_path(cwd_);
    File_SetProgramFolder(folder_.c_str());
  }

  static std::vector<uint8_t> Bytes(const fs::path& p) {
    std::vector<unsigned char> b;
    EXPECT_TRUE(Tool::ReadFile(p.string(), b)) << p;
    return std::vector<uint8_t>(b.begin(), b.end());
  }
  void Picture(const std::string& name, int32_t w, int32_t h, uint32_t colour, int32_t x = 0, int32_t y = 0) {
    game_.Write("graph/" + name + ".th", vstest::ThumFile(w, h, std::vector<uint32_t>(size_t(w) * h, colour)));
    game_.Write("graph/" + name + ".def", "src = " + name + ".th\nxpos = " + std::to_string(x) + "\nypos = " +
                                              std::to_string(y) + "\nxcenter = 0\nycenter = 0\n");
  }

  void BuildGame() {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(Script(), &images, &error)) << error;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage_.path().string(), &error)) << error;
    std::vector<PackWriterEntry> entries;
    for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"})
      entries.push_back({name, Bytes(stage_.path() / name)});
    const std::string ini = "gametitle = \"Widgets\"\ngamemode = vlm\n";
    entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
        << error;
    Picture("line", 400, 60, 0xFF204060u);
    Picture("lineh", 400, 60, 0xFF60A0E0u);
    Picture("bar", 220, 20, 0xFF406040u);
    Picture("thumb", 20, 20, 0xFFE0E0E0u);
    for (int n = 0; n < 5; ++n) {
      Picture("sys_mw_b0" + std::to_string(n + 1) + "nh", 30, 25, 0xFF8080C0u, 697 + 30 * n, 409);
      Picture("sys_mb_b0" + std::to_string(n + 1), 87, 33, 0xFF8080C0u, 582 + 87 * n, 581);
    }
    // The backlog's sheets (the bar and thumb are cut out of them).
    game_.Write("graph/sys_log_base.EPA", vstest::ThumFile(64, 640, std::vector<uint32_t>(64 * 640, 0xFF303050u)));
    game_.Write("graph/sys_log_files01.EPA",
                vstest::ThumFile(256, 256, std::vector<uint32_t>(256 * 256, 0xFFC0C0C0u)));
    const struct {
      const char* name;
      int size;
    } kFonts[] = {{"fontdata.005", 29}, {"fontdata.006", 42}, {"fontdata.007", 100},
                  {"fontdata.008", 26}, {"fontdata.009", opstest::kBlockSize}};
    for (const auto& f : kFonts) {
      const std::vector<uint8_t> font = opstest::BlockFont(f.size);
      game_.Write(f.name, std::string(font.begin(), font.end()));
    }
  }

  vstest::TempDir game_, stage_, locks_;
  fs::path cwd_;
  std::string folder_;
  uint32_t savedOptions_ = 0;
};

TEST_F(UiProgram, BarsBacklogBarChoicesAndASliderWorkInTheRealProgram) {
  AppOptions options;
  options.program_folder = game_.path().string();
  options.lock_folder = locks_.path().string();
  options.install_components = true;
  options.after_install = [] {
    // The settings of the system data's table: no first-start reset to the
    // option pages' defaults (which would let the pointer glide to buttons).
    g_OptionWord &= ~kOptResetToDefaults;
    g_Watch.present = g_EngineHooks.gfxPresentFrame;
    g_EngineHooks.gfxPresentFrame = WatchPresent;
  };
  EXPECT_EQ(App_Run(options), 0);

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
