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

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app/app_main.h"
#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/app/win_main.h"
#include "core/base/arc_pack.h"
#include "core/base/cfg_settings.h"
#include "core/base/file_layer.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "graphics/gfx_device.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"
#include "screens/sav_grid.h"
#include "screens/sav_list.h"
#include "screens/sav_picture.h"
#include "screens/sav_screen.h"
#include "screens/scr_services.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "tests/support/thum_file.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/img_convert.h"
#include "tools/pack_writer.h"
#include "tools/script_asm.h"
#include "tools/sysart_save.h"
#include "tools/tool_common.h"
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
  void (*present)() = nullptr;
  int32_t frames = 0, held = 0;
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

void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) { PlatWin_PostMessage(g_MainWindow, message, wparam, lparam); }

// Client coordinates of a screen point (the window's band lies above the game).
intptr_t At(int32_t x, int32_t y) { return intptr_t{x} | (intptr_t{y + kWindowBand} << 16); }

void Click(int32_t x, int32_t y) {
  Post(kWmLButtonDown, 0, At(x, y));
  Post(kWmLButtonUp, 0, At(x, y));
}
void RightClick() {
  Post(kWmRButtonDown, 0, At(512, 300));
  Post(kWmRButtonUp, 0, At(512, 300));
}
void Key(int32_t key) { Post(kWmKeyDown, static_cast<uintptr_t>(key), 0); }

// A click on a widget: the pointer arrives in one frame (the game takes moves
// once per pass) and presses in the next.
bool g_PressPending = false;
int32_t g_PressX = 0, g_PressY = 0;
void ClickWidget(int32_t x, int32_t y) {
  Post(kWmMouseMove, 0, At(x, y));
  g_PressPending = true;
  g_PressX = x;
  g_PressY = y;
}
bool PressPendingClick() {
  if (!g_PressPending) return false;
  g_PressPending = false;
  Post(kWmLButtonDown, kMkLButton, At(g_PressX, g_PressY));
  Post(kWmLButtonUp, 0, At(g_PressX, g_PressY));
  return true;
}

// The message window's second bar, all five buttons shown, placed from the
// right: quick save, quick load, save, load, options.
constexpr int32_t kBarY = 581 + 16;
constexpr int32_t kQuickSaveX = 582 + 43, kQuickLoadX = 669 + 43, kSaveX = 756 + 43, kLoadX = 843 + 43;

std::string WindowText() { return opstest::LayerText(MsgWin_GetTextLayer(1)); }

bool PageWaits(const char* text) {
  return g_WaitState == kWaitMessagePage && g_MessageWindow && g_MessageWindow->QueuedCount() > 0 &&
         g_MessageWindow->Command(0).kind == kMsgCmdPageWait && WindowText() == text;
}

bool Held(bool state) {
  Watch& w = g_Watch;
  w.held = state ? w.held + 1 : 0;
  if (w.held < 3) return false;
  w.held = 0;
  return true;
}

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
  w.present();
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
  if (w.frames >= kMaxFrames && !w.gaveUp) {
    w.gaveUp = true;
    PlatWin_Destroy(g_MainWindow);
  }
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
  w.present();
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
  if (w.frames >= kMaxFrames && !w.gaveUp) {
    w.gaveUp = true;
    PlatWin_Destroy(g_MainWindow);
  }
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

void (*g_Present)() = nullptr;

class AppSaveScreen : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_Watch = Watch{};
    cwd_ = fs::current_path();
    folder_ = File_GetProgramFolder();
    saved_options_ = g_OptionWord;
    g_ListStep = kLFirst;
    g_PressPending = false;
    // A real program starts with no save caption and zero script registers;
    // an earlier run in this process (a script's saveinfo) leaves them set,
    // and the slot picture draws both.
    Vm_ClearContext();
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
    Sav_ResetDialogHooks();
    Sav_ScreenClockHook() = Plat_GetLocalTime;
    Sav_SlotTimeHook() = Sav_GetSlotFileTime;
    g_OptionWord = saved_options_;
    g_ModeWord = 0;
    fs::current_path(cwd_);
    File_SetProgramFolder(folder_.c_str());
  }

  static std::vector<uint8_t> Bytes(const fs::path& p) {
    std::vector<unsigned char> b;
    EXPECT_TRUE(Tool::ReadFile(p.string(), b)) << p;
    return std::vector<uint8_t>(b.begin(), b.end());
  }

  void WritePicture(const char* name, uint32_t left, uint32_t right) {
    ImgPicture pic;
    pic.width = kScreenWidth;
    pic.height = kScreenHeight;
    pic.pixels.resize(size_t(pic.width) * pic.height);
    for (uint32_t y = 0; y < pic.height; ++y)
      for (uint32_t x = 0; x < pic.width; ++x)
        pic.pixels[y * pic.width + x] = 0xFF000000u | (x < pic.width / 2 ? left : right);
    std::string error;
    const std::vector<uint8_t> epa = ImgTool_EncodePicture(pic, ImgOutFormat::Epa, 0, &error);
    ASSERT_FALSE(epa.empty()) << error;
    game_.Write(std::string("graph/") + name + ".epa", std::string(epa.begin(), epa.end()));
    game_.Write(std::string("graph/") + name + ".def", std::string("type = background\nsrc = ") + name +
                                                           ".epa\nlayer = l_none\nxcenter = 0\nycenter = 0\nxpos = "
                                                           "0\nypos = 0\n");
  }

  void BarPicture(const std::string& name, int32_t w, int32_t h, int32_t x, int32_t y) {
    game_.Write("graph/" + name + ".th", vstest::ThumFile(w, h, std::vector<uint32_t>(size_t(w) * h, 0xFF8080C0u)));
    game_.Write("graph/" + name + ".def", "src = " + name + ".th\nxpos = " + std::to_string(x) + "\nypos = " +
                                              std::to_string(y) + "\nxcenter = 0\nycenter = 0\n");
  }

  void BuildGame(const char* gamemode = "mrc") {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(kScript, &images, &error)) << error;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage_.path().string(), &error)) << error;
    std::vector<PackWriterEntry> entries;
    for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"})
      entries.push_back({name, Bytes(stage_.path() / name)});
    const std::string ini = std::string("gametitle = \"Save Screen\"\ngamemode = ") + gamemode + "\n";
    entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
        << error;
    WritePicture("pica", kLeftColour, kRightColour);
    WritePicture("picb", kSecondColour, kSecondColour);
    const struct {
      const char* name;
      int size;
    } kFonts[] = {{"fontdata.005", 29}, {"fontdata.006", 42}, {"fontdata.007", 100},
                  {"fontdata.008", 26}, {"fontdata.009", opstest::kBlockSize}};
    for (const auto& f : kFonts) {
      const std::vector<uint8_t> font = opstest::BlockFont(f.size);
      game_.Write(f.name, std::string(font.begin(), font.end()));
    }
    ASSERT_TRUE(SysArt_WriteSaveScreenSheets(game_.path().string(), &error)) << error;
    // The message window's button pictures.
    for (int n = 0; n < 5; ++n) {
      BarPicture("sys_mw_b0" + std::to_string(n + 1) + "nh", 30, 25, 697 + 30 * n, 409);
      BarPicture("sys_mb_b0" + std::to_string(n + 1), 87, 33, 582 + 87 * n, 581);
    }
    // Slots 3 and 5 hold a file that is no saved game.
    game_.Write("save/save003.sav", "this is not a saved game");
    game_.Write("save/save005.sav", "this is not a saved game");
  }

  int Run(void (*present)() = WatchPresent) {
    g_Present = present;
    AppOptions options;
    options.program_folder = game_.path().string();
    options.lock_folder = locks_.path().string();
    options.install_components = true;
    options.after_install = [] {
      g_Watch.present = g_EngineHooks.gfxPresentFrame;
      g_EngineHooks.gfxPresentFrame = g_Present;
      // The test's own settings, kept: no first-start reset to the option
      // pages' defaults.
      g_OptionWord &= ~kOptResetToDefaults;
      g_RightClickAction = 2;  // an unclaimed right click opens the save screen
      Sav_ScreenClockHook() = FixedClock;
      Sav_SlotTimeHook() = FixedSlotTime;
    };
    std::memset(g_VarBank1, 0, sizeof g_VarBank1);
    return App_Run(options);
  }

  vstest::TempDir game_, stage_, locks_;
  fs::path cwd_;
  std::string folder_;
  uint32_t saved_options_ = 0;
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
