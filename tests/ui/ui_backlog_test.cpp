// The backlog view's scroll bar in the real program: after fourteen lines the
// wheel opens the view; its bar and thumb stand on the right, the five items
// rest invisible over the bar's own picture of them; the pointer on an item
// makes it pulse and slides its caption plate in (with the plate's turning
// arrow and its line), and leaving puts both back, so a second hover slides
// the plate from the same place. The read-back frame of the hovered bar is
// compared with a golden image.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "scene/draw_list.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"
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

namespace ui_backlog_test {

namespace fs = std::filesystem;

constexpr int32_t kMaxFrames = 1200;
constexpr int32_t kLines = 14;
// The strip of the screen the golden image keeps: the bar, its items and
// the widest caption plate with its arrow.
constexpr int32_t kCropX = 740, kCropW = 1024 - kCropX, kCropH = 614;
// Frames the pointer stays on the item before the picture is read: the
// plate's slide (15 frames) is over, the pulse is on its way down.
constexpr int32_t kHoverFrames = 20;
constexpr int32_t kItem = 1;  // the line-up item at (996, 52)

std::string Script() {
  std::string s = ".readflags 64\n";
  for (int i = 1; i <= kLines; ++i) {
    s += "  msg =0, text\"Ren\", text\"Line " + std::to_string(i) + " of the story.\", =" + std::to_string(i) +
         ", =0x10000, 0\n";
  }
  s += "  end\n";
  return s;
}

enum Step { kTurnPages, kOpen, kHover, kAway, kHoverAgain, kLeave, kDone };

struct ItemView {
  int32_t alpha = -1;
  float plateX = 0, arrowRotZ = 0;
  bool plateDrawn = false;
};

struct Watch {
  void (*present)() = nullptr;
  int32_t frames = 0, held = 0, pages = 0, stepFrames = 0;
  Step step = kTurnPages;
  bool gaveUp = false;
  bool barShown = false;
  int32_t restAlphaMax = -1;
  ItemView rest, hover, away, again;
  std::vector<uint32_t> hoverFrame;
};
Watch g_Watch;

void Post(uint32_t m, uintptr_t w, intptr_t l) { PlatWin_PostMessage(g_MainWindow, m, w, l); }
intptr_t Pos(int32_t x, int32_t y) { return PlatWin_MakeLParam(x, y + kWindowBand); }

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

bool InDrawList(const Sprite* s) {
  if (!g_DrawList) return false;
  for (const DrawListEntry* list : {g_DrawList->lowEntries, g_DrawList->highEntries})
    for (const DrawListEntry* e = list; e; e = e->next)
      if (e->sprite == s) return true;
  return false;
}

ItemView ViewItem(int32_t index) {
  ItemView v;
  const CScrollBar* bar = LogView_ScrollBar();
  const ScrollItemRecord* it = bar ? bar->Item(index) : nullptr;
  if (!it || !it->sprite) return v;
  v.alpha = it->sprite->state.alpha;  // the transient part included
  if (const Sprite* plate = it->hoverSprite) {
    v.plateX = plate->state.x;
    v.plateDrawn = InDrawList(plate);
    if (plate->childCount > 0 && plate->children[0])
      v.arrowRotZ = plate->children[0]->state.rotZ;
  }
  return v;
}

std::vector<uint32_t> Crop() {
  const int32_t w = g_DisplayMapping.backBufferWidth, h = g_DisplayMapping.backBufferHeight;
  const std::vector<uint32_t> all = vstest::ReadBackBufferRgb(g_Renderer.device, w, h);
  std::vector<uint32_t> out;
  if (w < 1024 || h < kWindowBand + kCropH) return out;
  out.reserve(size_t(kCropW) * kCropH);
  for (int32_t y = 0; y < kCropH; ++y)
    for (int32_t x = kCropX; x < 1024; ++x) out.push_back(all[size_t(y + kWindowBand) * w + x]);
  return out;
}

void WatchPresent() {
  Watch& w = g_Watch;
  w.present();
  ++w.frames;
  ++w.stepFrames;
  const auto next = [&](Step s) {
    w.step = s;
    w.stepFrames = 0;
  };
  switch (w.step) {
    case kTurnPages:
      if (!Held(PageWaits())) break;
      if (++w.pages < kLines) {
        Post(kWmKeyDown, kVkReturn, 0);
        break;
      }
      Post(kWmMouseMove, 0, Pos(500, 300));
      Post(kWmMouseWheel, uintptr_t{120} << 16, 0);  // away from the player: the backlog
      next(kOpen);
      break;
    case kOpen:
      if (!Held(g_InBacklogLevel == 1 && Log_IsViewOpen(), 3)) break;
      w.barShown = LogView_ScrollBar() && LogView_ScrollBar()->IsShown();
      w.restAlphaMax = 0;
      for (int32_t i = 0; i < 5; ++i) w.restAlphaMax = std::max(w.restAlphaMax, ViewItem(i).alpha);
      w.rest = ViewItem(kItem);
      Post(kWmMouseMove, 0, Pos(1006, 67));
      next(kHover);
      break;
    case kHover:
      if (w.stepFrames < kHoverFrames) break;
      w.hover = ViewItem(kItem);
      w.hoverFrame = Crop();
      Post(kWmMouseMove, 0, Pos(500, 300));
      next(kAway);
      break;
    case kAway:
      if (w.stepFrames < 3) break;
      w.away = ViewItem(kItem);
      Post(kWmMouseMove, 0, Pos(1006, 67));
      next(kHoverAgain);
      break;
    case kHoverAgain:
      if (w.stepFrames < kHoverFrames) break;
      w.again = ViewItem(kItem);
      Post(kWmMouseMove, 0, Pos(500, 300));
      Post(kWmRButtonDown, 0, Pos(500, 300));
      Post(kWmRButtonUp, 0, Pos(500, 300));
      next(kLeave);
      break;
    case kLeave:
      if (!Held(g_InBacklogLevel == 0 && PageWaits())) break;
      Post(kWmKeyDown, kVkReturn, 0);  // the last page: the script ends
      next(kDone);
      break;
    case kDone:
      break;
  }
  if (w.frames >= kMaxFrames && !w.gaveUp) {
    w.gaveUp = true;
    PlatWin_Destroy(g_MainWindow);
  }
}

// A sheet whose every pixel tells where it was cut from.
std::vector<uint32_t> Pattern(int32_t w, int32_t h, uint32_t blue) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      px[size_t(y) * w + x] = 0xFF000000u | uint32_t(x * 7 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | blue;
  return px;
}

class UiBacklog : public testing::Test {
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

  void BuildGame() {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(Script(), &images, &error)) << error;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage_.path().string(), &error)) << error;
    std::vector<PackWriterEntry> entries;
    for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"})
      entries.push_back({name, Bytes(stage_.path() / name)});
    const std::string ini = "gametitle = \"Backlog\"\ngamemode = vlm\n";
    entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
        << error;
    game_.Write("graph/sys_log_base.EPA", vstest::ThumFile(64, 640, Pattern(64, 640, 0x50)));
    game_.Write("graph/sys_log_files01.EPA", vstest::ThumFile(256, 256, Pattern(256, 256, 0xC0)));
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

TEST_F(UiBacklog, TheBarsItemsPulseAndTheirCaptionPlatesSlideInWhileHovered) {
  // Frames step by exactly 17 ms of game time, whatever the machine's speed,
  // so every frame is presented and the animations' frames are counted.
  CFakeClock clock(100000);
  CScopedClock scope(&clock);
  AppOptions options;
  options.program_folder = game_.path().string();
  options.lock_folder = locks_.path().string();
  options.install_components = true;
  options.after_install = [] {
    g_Watch.present = g_EngineHooks.gfxPresentFrame;
    g_EngineHooks.gfxPresentFrame = WatchPresent;
  };
  EXPECT_EQ(App_Run(options), 0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);
  EXPECT_TRUE(w.barShown) << "fourteen lines are more than a screen";
  // At rest the items are invisible and their plates are not drawn.
  EXPECT_EQ(w.restAlphaMax, 0);
  EXPECT_FALSE(w.rest.plateDrawn);
  EXPECT_FLOAT_EQ(w.rest.plateX, 769.0f);
  // Hovered: the item is on its pulse, the plate has slid 20 pixels in and
  // its arrow turns.
  EXPECT_GT(w.hover.alpha, 0);
  EXPECT_LE(w.hover.alpha, 128);
  EXPECT_TRUE(w.hover.plateDrawn);
  EXPECT_FLOAT_EQ(w.hover.plateX, 749.0f);
  EXPECT_NE(w.hover.arrowRotZ, 0.0f);
  // Left: both back at rest.
  EXPECT_EQ(w.away.alpha, 0);
  EXPECT_FALSE(w.away.plateDrawn);
  EXPECT_FLOAT_EQ(w.away.plateX, 769.0f);
  EXPECT_FLOAT_EQ(w.away.arrowRotZ, 0.0f);
  // Hovered again: the same picture as the first time, from the same place.
  EXPECT_EQ(w.again.alpha, w.hover.alpha);
  EXPECT_FLOAT_EQ(w.again.plateX, 749.0f);
  ASSERT_EQ(w.hoverFrame.size(), size_t(kCropW) * kCropH);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "backlog_bar_hover.ppm", w.hoverFrame, kCropW, kCropH);
}

}  // namespace ui_backlog_test
