// The real program on a tool-made game folder of the first title, driven by
// posted window messages: a right click on the first page opens the save
// screen, a click on a slot saves there (its picture is the scene of that
// page), a right click leaves; a click goes on to the second page, the right
// arrow key (a jump handler of the script) opens the load screen, a click on
// the slot loads it and the game stands on the first page again. Then the up
// arrow quick-saves, a click goes on, the down arrow quick-loads: the first
// page once more. The save screen and the load screen are checked against
// golden images (a saved slot, a damaged one, empty ones). The second title
// runs the same road through the message window's own buttons and the list
// screen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/app/win_main.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_context.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "scene/gfx_render.h"
#include "screens/sav_grid.h"
#include "screens/sav_list.h"
#include "screens/sav_picture.h"
#include "screens/sav_screen.h"
#include "screens/scr_services.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/program_fixture.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/sys_art.h"
#include "ui/ui_button.h"
#include "ui/ui_msgbars.h"

namespace app_savescreen_test {

namespace fs = std::filesystem;

constexpr uint32_t kLeftColour = 0xCC3322, kRightColour = 0x2244AA;  // the first page's picture
constexpr uint32_t kSecondColour = 0x22AA44;                          // the second page's
constexpr int32_t kMaxFrames = 1500;

// Two pages; the right arrow opens the load screen, the up arrow quick-saves
// and the down arrow quick-loads, each from a jump handler of level 0.
constexpr const char kScript[] =
    ".readflags 16\n"
    "  saveon\n"
    "  loadon\n"
    "  bar2on\n"
    "  handler 4, #openload\n"
    "  handler 5, #qsave\n"
    "  handler 6, #qload\n"
    "  op 0x04000004 1, file\"pica\", 0\n"
    "  op 0x80000307 =0, text\"Ren\", text\"First\", =11, =0x10000, 1\n"
    "  op 0x04000004 1, file\"picb\", 0\n"
    "  op 0x80000307 =0, text\"Mio\", text\"Second\", =12, =0x10000, 1\n"
    "  end\n"
    "openload:\n"
    "  loadscreen\n"
    "  ret\n"
    "qsave:\n"
    "  quicksave\n"
    "  ret\n"
    "qload:\n"
    "  quickload\n"
    "  ret\n";

enum Step {
  kFirstPage,
  kSaveOpen,
  kSaved,
  kLeftSave,
  kSecondPage,
  kLoadOpen,
  kLoaded,
  kQuickSaved,
  kSecondAgain,
  kQuickLoaded,
  kDone
};

struct Watch {
  int32_t frames = 0;
  vstest::HoldCounter hold;
  vstest::WidgetClick press;
  Step step = kFirstPage;
  bool gaveUp = false;
  std::vector<uint32_t> saveFrame, loadFrame;
  int32_t width = 0, height = 0;
  std::string loadedText, quickLoadedText;
  int32_t loadedLevel = -1, quickLoadedLevel = -1;
  int32_t loadedQueue = -1;  // the message window's commands on the loaded page
  uint32_t loadedLeft = 0, quickLoadedLeft = 0;
  bool thumbShowsScene = false;
  int32_t savedSlotState = -1, damagedSlotState = -1;
};
Watch g_Watch;

using vstest::PostToGame;

void Click(int32_t x, int32_t y) {
  PostToGame(kWmLButtonDown, 0, vstest::GamePoint(x, y));
  PostToGame(kWmLButtonUp, 0, vstest::GamePoint(x, y));
}
void RightClick() {
  PostToGame(kWmRButtonDown, 0, vstest::GamePoint(512, 300));
  PostToGame(kWmRButtonUp, 0, vstest::GamePoint(512, 300));
}
void Key(int32_t key) { PostToGame(kWmKeyDown, static_cast<uintptr_t>(key), 0); }

// A click on a widget: the pointer arrives in one frame (the game takes moves
// once per pass) and presses in the next.
void ClickWidget(int32_t x, int32_t y) { g_Watch.press.Start(x, y); }
bool PressPendingClick() { return g_Watch.press.Finish(); }

// The message window's second bar, all five buttons shown, placed from the
// right: quick save, quick load, save, load, options.
constexpr int32_t kBarY = 581 + 16;
constexpr int32_t kQuickSaveX = 582 + 43, kQuickLoadX = 669 + 43, kSaveX = 756 + 43, kLoadX = 843 + 43;

std::string WindowText() { return opstest::LayerText(MsgWin_GetTextLayer(1)); }

bool PageWaits(const char* text) { return vstest::MessagePageWaits() && WindowText() == text; }

bool Held(bool state) { return g_Watch.hold.Held(state, 3); }

std::vector<uint32_t> Frame() {
  Watch& w = g_Watch;
  w.width = g_DisplayMapping.backBufferWidth;
  w.height = g_DisplayMapping.backBufferHeight;
  return vstest::ReadBackBufferRgb(g_Renderer.device, w.width, w.height);
}

uint32_t Pixel(const std::vector<uint32_t>& f, int32_t x, int32_t y) {
  return f[static_cast<size_t>(y + kWindowBand) * g_Watch.width + x] & 0xFFFFFF;
}

bool ScreenShown(uint32_t mode) {
  return g_WaitState == kWaitSaveScreen && (Ui_SaveScreenState() & kSavModeMask) == mode &&
         Sav_QuestionOf(Ui_SaveScreenState()) == kSavAskNone;
}

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  SaveGridScreen* grid = Ui_GridScreen();
  const SavCell slot4 = SaveGridScreen::SlotRect(4);
  switch (w.step) {
    case kFirstPage:
      if (!Held(PageWaits("First"))) break;
      RightClick();  // the right-click setting opens the save screen
      w.step = kSaveOpen;
      break;
    case kSaveOpen:
      if (!Held(ScreenShown(kSaveScreenSave))) break;
      Click(slot4.x + 100, slot4.y + 60);
      w.step = kSaved;
      break;
    case kSaved:
      if (!Held(grid && grid->slotState(4) == SaveGridScreen::kSlotUsed && ScreenShown(kSaveScreenSave))) break;
      w.saveFrame = Frame();
      w.savedSlotState = grid->slotState(4);
      w.damagedSlotState = grid->slotState(5);
      {
        SavImage page;
        // The slot picture is the first page's picture made small: red on its left, blue on its right.
        w.thumbShowsScene = Sav_ReadPageFile(0, &page) &&
                            (page.At(slot4.x + 60, slot4.y + 80) & 0xFFFFFF) == kLeftColour &&
                            (page.At(slot4.x + 200, slot4.y + 80) & 0xFFFFFF) == kRightColour;
      }
      RightClick();  // leaves the screen
      w.step = kLeftSave;
      break;
    case kLeftSave:
      if (!Held(PageWaits("First") && g_ScriptLevel == 0)) break;
      Click(512, 300);
      w.step = kSecondPage;
      break;
    case kSecondPage:
      if (!Held(PageWaits("Second"))) break;
      Key(kVkRight);
      w.step = kLoadOpen;
      break;
    case kLoadOpen:
      if (!Held(ScreenShown(kSaveScreenLoad))) break;
      w.loadFrame = Frame();
      Click(slot4.x + 100, slot4.y + 60);  // no dialog in the program: the load runs at once
      w.step = kLoaded;
      break;
    case kLoaded:
      if (!Held(PageWaits("First"))) break;
      w.loadedText = WindowText();
      w.loadedLevel = g_ScriptLevel;
      w.loadedLeft = Pixel(Frame(), 100, 300);
      Key(kVkUp);  // quick save
      w.step = kQuickSaved;
      break;
    case kQuickSaved:
      if (!Held(PageWaits("First") && Sav_SlotExists(90) && g_ScriptLevel == 0)) break;
      Click(512, 300);
      w.step = kSecondAgain;
      break;
    case kSecondAgain:
      if (!Held(PageWaits("Second"))) break;
      Key(kVkDown);  // quick load
      w.step = kQuickLoaded;
      break;
    case kQuickLoaded:
      if (!Held(PageWaits("First"))) break;
      w.quickLoadedText = WindowText();
      w.quickLoadedLevel = g_ScriptLevel;
      w.quickLoadedLeft = Pixel(Frame(), 100, 300);
      w.step = kDone;
      PlatWin_Destroy(g_MainWindow);
      break;
    case kDone:
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

// --- the second title: the list screen -------------------------------------------------
enum ListStep {
  kLFirst,
  kLSaveOpen,
  kLMoved,
  kLAsked,
  kLSaved,
  kLLeft,
  kLSecond,
  kLLoadOpen,
  kLLoadAsked,
  kLLoaded,
  kLQuickSaved,
  kLSecondAgain,
  kLQuickLoaded,
  kLDone
};
ListStep g_ListStep = kLFirst;

uint32_t ListQuestion() { return Sav_QuestionOf(Ui_SaveScreenState()); }

// Up moves to the next slot, Enter asks, Left hovers "yes", Enter answers.
void ListPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  SaveListScreen* list = Ui_ListScreen();
  if (!list || PressPendingClick()) return;
  switch (g_ListStep) {
    case kLFirst:
      if (!Held(PageWaits("First") && MsgBar_Group(1) && MsgBar_Group(1)->IsActive())) break;
      ClickWidget(kSaveX, kBarY);  // the message window's save button
      g_ListStep = kLSaveOpen;
      break;
    case kLSaveOpen:
      if (!Held(ScreenShown(kSaveScreenSave))) break;
      Key(kVkUp);
      g_ListStep = kLMoved;
      break;
    case kLMoved:
      if (!Held(list->selected() == 2 && !list->sliding())) break;
      Key(kVkReturn);
      g_ListStep = kLAsked;
      break;
    case kLAsked:
      if (!Held(ListQuestion() == kSavAskSaveEmpty)) break;
      Key(kVkLeft);
      Key(kVkReturn);
      g_ListStep = kLSaved;
      break;
    case kLSaved:
      if (!Held(list->info(2).state == SaveListScreen::kSlotUsed && ListQuestion() == kSavAskNone)) break;
      w.savedSlotState = list->info(2).state;
      w.damagedSlotState = list->info(3).state;
      RightClick();
      g_ListStep = kLLeft;
      break;
    case kLLeft:
      if (!Held(PageWaits("First") && g_ScriptLevel == 0)) break;
      ClickWidget(512, 300);
      g_ListStep = kLSecond;
      break;
    case kLSecond:
      if (!Held(PageWaits("Second"))) break;
      ClickWidget(kLoadX, kBarY);  // the load button
      g_ListStep = kLLoadOpen;
      break;
    case kLLoadOpen:
      if (!Held(ScreenShown(kSaveScreenLoad) && !list->sliding())) break;
      w.loadFrame = Frame();
      Key(kVkReturn);
      g_ListStep = kLLoadAsked;
      break;
    case kLLoadAsked:
      if (!Held(ListQuestion() == kSavAskLoad)) break;
      Key(kVkLeft);
      Key(kVkReturn);
      g_ListStep = kLLoaded;
      break;
    case kLLoaded:
      if (!Held(PageWaits("First"))) break;
      w.loadedText = WindowText();
      w.loadedLevel = g_ScriptLevel;
      w.loadedQueue = g_MessageWindow->QueuedCount();
      w.loadedLeft = Pixel(Frame(), 100, 300);
      ClickWidget(kQuickSaveX, kBarY);  // the quick save button
      g_ListStep = kLQuickSaved;
      break;
    case kLQuickSaved:
      if (!Held(PageWaits("First") && Sav_SlotExists(0) && g_ScriptLevel == 0)) break;
      ClickWidget(512, 300);
      g_ListStep = kLSecondAgain;
      break;
    case kLSecondAgain:
      if (!Held(PageWaits("Second"))) break;
      ClickWidget(kQuickLoadX, kBarY);  // the quick load button
      g_ListStep = kLQuickLoaded;
      break;
    case kLQuickLoaded:
      if (!Held(PageWaits("First"))) break;
      w.quickLoadedText = WindowText();
      w.quickLoadedLevel = g_ScriptLevel;
      w.quickLoadedLeft = Pixel(Frame(), 100, 300);
      g_ListStep = kLDone;
      PlatWin_Destroy(g_MainWindow);
      break;
    case kLDone:
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

bool FixedSlotTime(int32_t slot, PlatLocalTime* t) {
  if (!Sav_SlotExists(slot)) return false;
  *t = PlatLocalTime{2023, 11, 2, 21, 7, 0};
  return true;
}

bool FixedClock(PlatLocalTime* t) {
  *t = PlatLocalTime{2024, 5, 17, 9, 41, 0};
  return true;
}

// The game area of a whole back buffer, halved by averaging 2 x 2 blocks.
std::vector<uint32_t> HalfGameArea(const std::vector<uint32_t>& f, int32_t w, int32_t* hw, int32_t* hh) {
  *hw = kScreenWidth / 2;
  *hh = kScreenHeight / 2;
  std::vector<uint32_t> out(static_cast<size_t>(*hw) * *hh);
  for (int32_t y = 0; y < *hh; ++y)
    for (int32_t x = 0; x < *hw; ++x) {
      uint32_t sum[3] = {};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint32_t p = f[static_cast<size_t>(kWindowBand + 2 * y + dy) * w + 2 * x + dx];
          for (int c = 0; c < 3; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
        }
      out[static_cast<size_t>(y) * *hw + x] = (sum[0] / 4) | (sum[1] / 4) << 8 | (sum[2] / 4) << 16;
    }
  return out;
}

class AppSaveScreen : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
    g_ListStep = kLFirst;
    // A real program starts with no save caption and zero script registers;
    // an earlier run in this process (a script's saveinfo) leaves them set,
    // and the slot picture draws both.
    Vm_ClearContext();
  }
  void TearDown() override {
    Sav_ResetDialogHooks();
    Sav_ScreenClockHook() = Plat_GetLocalTime;
    Sav_SlotTimeHook() = Sav_GetSlotFileTime;
    ProgramTest::TearDown();
  }

  void WritePicture(const char* name, uint32_t left, uint32_t right) {
    WriteBackground(name, vstest::PaintPicture(kScreenWidth, kScreenHeight, [=](int32_t x, int32_t) {
                      return 0xFF000000u | (x < kScreenWidth / 2 ? left : right);
                    }));
  }

  void BuildGame(const char* gamemode = "mrc") {
    WritePackedScript(kScript, std::string("gametitle = \"Save Screen\"\ngamemode = ") + gamemode + "\n");
    WritePicture("pica", kLeftColour, kRightColour);
    WritePicture("picb", kSecondColour, kSecondColour);
    WriteBlockFonts();
    std::string error;
    ASSERT_TRUE(SysArt_Write(SysArt_SaveScreenSheets(), (game_.path() / "graph").string(), &error)) << error;
    // The message window's button pictures.
    WriteMessageBarPictures();
    // Slots 3 and 5 hold a file that is no saved game.
    game_.Write("save/save003.sav", "this is not a saved game");
    game_.Write("save/save005.sav", "this is not a saved game");
  }

  int Run(void (*present)() = WatchPresent) {
    std::memset(g_VarBank1, 0, sizeof g_VarBank1);
    return RunProgram(present, [] {
      // The test's own settings, kept: no first-start reset to the option
      // pages' defaults.
      g_OptionWord &= ~kOptResetToDefaults;
      g_RightClickAction = 2;  // an unclaimed right click opens the save screen
      Sav_ScreenClockHook() = FixedClock;
      Sav_SlotTimeHook() = FixedSlotTime;
    });
  }
};

TEST_F(AppSaveScreen, SaveLeaveLoadAndQuickSaveAndLoadThroughPostedInput) {
  BuildGame("mrc");
  ASSERT_EQ(Run(), 0);
  const Watch& w = g_Watch;
  ASSERT_EQ(w.step, kDone) << "the run stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_TRUE(fs::exists(game_.path() / "save" / "save004.sav"));
  EXPECT_TRUE(fs::exists(game_.path() / "save" / "thumb000.gra"));
  EXPECT_TRUE(w.thumbShowsScene) << "the slot picture shows the scene of the saved page";
  EXPECT_EQ(w.savedSlotState, SaveGridScreen::kSlotUsed);
  EXPECT_EQ(w.damagedSlotState, SaveGridScreen::kSlotDamaged);

  EXPECT_EQ(w.loadedText, "First") << "the load stands on the saved page";
  EXPECT_EQ(w.loadedLevel, 0);
  EXPECT_EQ(w.loadedLeft, kLeftColour) << "with the saved page's picture";
  EXPECT_TRUE(fs::exists(game_.path() / "save" / "save090.sav")) << "the quick save went to the ring's first slot";
  EXPECT_TRUE(fs::exists(game_.path() / "save" / "thumb010.gra"));
  EXPECT_EQ(w.quickLoadedText, "First") << "the quick load returns to the quick-saved page";
  EXPECT_EQ(w.quickLoadedLevel, 0);
  EXPECT_EQ(w.quickLoadedLeft, kLeftColour);

  ASSERT_FALSE(w.saveFrame.empty());
  ASSERT_FALSE(w.loadFrame.empty());
  int32_t hw = 0, hh = 0;
  const std::vector<uint32_t> save = HalfGameArea(w.saveFrame, w.width, &hw, &hh);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "core" / "savescreen_save.ppm", save, hw, hh);
  const std::vector<uint32_t> load = HalfGameArea(w.loadFrame, w.width, &hw, &hh);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "core" / "savescreen_load.ppm", load, hw, hh);
}

// The second title, opened from the message window's buttons: the save button
// opens the list, Up, Enter, Left, Enter saves into slot 2; the load button
// opens it with slot 2 still selected and loads it the same way; the quick
// save button writes slot 0 and the quick load button takes it back.
TEST_F(AppSaveScreen, TheListScreenOfTheSecondTitleSavesLoadsAndQuickLoadsItsQuickSave) {
  BuildGame("vlm");
  ASSERT_EQ(Run(ListPresent), 0);
  const Watch& w = g_Watch;
  ASSERT_EQ(g_ListStep, kLDone) << "the run stopped at step " << g_ListStep << " after " << w.frames << " frames";
  EXPECT_TRUE(fs::exists(game_.path() / "save" / "save002.sav"));
  EXPECT_EQ(w.savedSlotState, SaveListScreen::kSlotUsed);
  EXPECT_EQ(w.damagedSlotState, SaveListScreen::kSlotDamaged);
  EXPECT_EQ(w.loadedText, "First");
  EXPECT_EQ(w.loadedLevel, 0);
  EXPECT_EQ(w.loadedLeft, kLeftColour);
  EXPECT_EQ(w.loadedQueue, 1) << "the interrupted page's commands went with the load: one click goes on";
  EXPECT_TRUE(fs::exists(game_.path() / "save" / "save000.sav")) << "the quick save is slot 0";
  EXPECT_FALSE(fs::exists(game_.path() / "save" / "qsave.sav"));
  EXPECT_EQ(w.quickLoadedText, "First") << "the quick load returns to the quick-saved page";
  EXPECT_EQ(w.quickLoadedLevel, 0);
  EXPECT_EQ(w.quickLoadedLeft, kLeftColour);

  ASSERT_FALSE(w.loadFrame.empty());
  int32_t hw = 0, hh = 0;
  const std::vector<uint32_t> load = HalfGameArea(w.loadFrame, w.width, &hw, &hh);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "core" / "savelist_load.ppm", load, hw, hh);
}

}  // namespace app_savescreen_test
