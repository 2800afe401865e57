// The real program run in-process on a small game folder made by the tools:
// every component joined as the game program joins them, the dummy video and
// audio drivers, a script that shows a picture, a text layer and two message
// lines that wait. A hook around the frame presentation watches the frames,
// reads the back buffer while the first page waits, and drives the game
// through window messages: a click ends the first page, the wheel opens the
// backlog and closes it again, Enter ends the second page; the script then
// ends the program through the whole engine stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/app_main.h"
#include "core/vm/vm_ops.h"
#include "core/app/app_wiring.h"
#include "core/base/arc_pack.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/app/win_main.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "platform/plat_window.h"
#include "scene/gfx_front.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "tests/support/engine_fixture.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "text/tlayer_layer.h"
#include "tools/img_convert.h"
#include "tools/pack_writer.h"
#include "tools/script_asm.h"
#include "tools/tool_common.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBackground = 0x336699;  // 0x00RRGGBB
constexpr int32_t kMaxFrames = 600;          // a run that never reaches its end gives up here

// Sprite 1 the background; text layer 40 in the block font (kind 9); a named
// message line that shows at once and waits for a click; then the end.
constexpr const char kScript[] =
    ".readflags 16\n"
    "top:\n"
    "  op 0x04000004 1, file\"pic\", 0\n"
    "  op 0x0300000B 40, 24, 16, 600, 40, 16, 16, 16, =0xFFFFFF, 9\n"
    "  op 0x03000303 40, text\"AB\"\n"
    "  op 0x03000903 40, 1\n"
    "  op 0x80000307 =0, text\"Ren\", text\"Hello\", =11, =0x10000, 1\n"
    "  op 0x80000307 =0, text\"Mio\", text\"Again\", =12, =0x10000, 1\n"
    "  end\n";

// The steps the hook drives, in order.
enum Step { kFirstPage, kSecondPage, kBacklogOpen, kBacklogClosed, kDone };

// What the presentation hook saw.
struct Watch {
  void (*present)() = nullptr;  // the front end's presentation
  int32_t frames = 0;
  int32_t stepFrames = 0;
  Step step = kFirstPage;
  bool gaveUp = false;
  bool backlogOpened = false, backlogLeft = false;
  std::string secondText;
  uint32_t sprites = 0;
  std::string layerText, windowText;
  std::vector<uint32_t> frame;  // the back buffer while the page waited
  int32_t width = 0, height = 0;
};
Watch g_Watch;

bool PageWaits() {
  return g_WaitState == kWaitMessagePage && g_MessageWindow && g_MessageWindow->QueuedCount() > 0 &&
         g_MessageWindow->Command(0).kind == kMsgCmdPageWait;
}

void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  PlatWin_PostMessage(g_MainWindow, message, wparam, lparam);
}

// Each step waits until its state has held for two frames, then sends the
// input that leads to the next.
bool Held(bool state) {
  Watch& w = g_Watch;
  w.stepFrames = state ? w.stepFrames + 1 : 0;
  if (w.stepFrames < 2) return false;
  w.stepFrames = 0;
  return true;
}

void WatchPresent() {
  Watch& w = g_Watch;
  w.present();
  ++w.frames;
  const auto windowText = [] { return opstest::LayerText(MsgWin_GetTextLayer(1)); };
  switch (w.step) {
    case kFirstPage:
      if (!Held(PageWaits())) break;
      w.sprites = g_SpriteCount;
      w.layerText = opstest::LayerText(Txt_FindLayer(40));
      w.windowText = windowText();
      w.width = g_DisplayMapping.backBufferWidth;
      w.height = g_DisplayMapping.backBufferHeight;
      w.frame = vstest::ReadBackBufferRgb(g_Renderer.device, w.width, w.height);
      {
        // A click in the middle of the client area.
        const intptr_t pos = intptr_t{512} | (intptr_t{300} << 16);
        Post(kWmLButtonDown, 0, pos);
        Post(kWmLButtonUp, 0, pos);
      }
      w.step = kSecondPage;
      break;
    case kSecondPage:
      if (!Held(PageWaits() && windowText() == "Again")) break;
      w.secondText = windowText();
      Post(kWmMouseWheel, uintptr_t{120} << 16, 0);  // away from the player: the backlog
      w.step = kBacklogOpen;
      break;
    case kBacklogOpen:
      if (!Held(g_InBacklogLevel == 1 && Log_IsViewOpen())) break;
      w.backlogOpened = true;
      Post(kWmMouseWheel, uintptr_t{0xFF88} << 16, 0);  // toward the player at the newest line: back
      w.step = kBacklogClosed;
      break;
    case kBacklogClosed:
      if (!Held(g_InBacklogLevel == 0 && !Log_IsViewOpen() && PageWaits())) break;
      w.backlogLeft = true;
      Post(kWmKeyDown, kVkReturn, 0);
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

class AppDemo : public vstest::EngineTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_Watch = Watch{};
    cwd_ = fs::current_path();
    folder_ = File_GetProgramFolder();
    BuildGame();
  }
  void TearDown() override {
    fs::current_path(cwd_);
    File_SetProgramFolder(folder_.c_str());
  }

  static std::vector<uint8_t> Bytes(const fs::path& p) {
    std::vector<unsigned char> b;
    EXPECT_TRUE(Tool::ReadFile(p.string(), b)) << p;
    return std::vector<uint8_t>(b.begin(), b.end());
  }

  // archive.dat with the script and GAME.ini, the picture and its definition
  // in graph\, block fonts for the text layer and the message window.
  void BuildGame() {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(kScript, &images, &error)) << error;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage_.path().string(), &error)) << error;
    std::vector<PackWriterEntry> entries;
    for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"})
      entries.push_back({name, Bytes(stage_.path() / name)});
    const std::string ini = "gametitle = \"App Demo\"\ngamemode = vlm\n";
    entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
        << error;

    ImgPicture pic;
    pic.width = kScreenWidth;
    pic.height = kWindowClientHeight - kWindowBand;
    pic.pixels.assign(size_t(pic.width) * pic.height, 0xFF000000u | kBackground);
    const std::vector<uint8_t> epa = ImgTool_EncodePicture(pic, ImgOutFormat::Epa, 0, &error);
    ASSERT_FALSE(epa.empty()) << error;
    game_.Write("graph/pic.epa", std::string(epa.begin(), epa.end()));
    game_.Write("graph/pic.def",
                "type = background\nsrc = pic.epa\nlayer = l_none\nxcenter = 0\nycenter = 0\nxpos = 0\nypos = 0\n");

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
};

TEST_F(AppDemo, ShowsPictureTextAndMessagesAndAnswersClickWheelAndKey) {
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
  EXPECT_FALSE(w.gaveUp) << "the script did not reach its end in " << kMaxFrames << " frames";
  ASSERT_GT(w.step, kFirstPage) << "no page waited; frames: " << w.frames;
  EXPECT_EQ(w.secondText, "Again") << "the click did not end the first page";
  EXPECT_TRUE(w.backlogOpened) << "the wheel did not open the backlog";
  EXPECT_TRUE(w.backlogLeft) << "the wheel did not close the backlog";
  EXPECT_EQ(w.step, kDone);
  EXPECT_GE(w.sprites, 1u);
  EXPECT_EQ(w.layerText, "AB");
  EXPECT_EQ(w.windowText, "Hello");
  ASSERT_EQ(w.frame.size(), size_t(w.width) * size_t(w.height));
  ASSERT_EQ(w.width, kScreenWidth);
  auto px = [&](int32_t x, int32_t y) { return w.frame[size_t(y + kWindowBand) * size_t(w.width) + size_t(x)]; };
  // The background where nothing covers it, and white block glyphs where the
  // text layer's first character stands.
  EXPECT_EQ(px(900, 40), kBackground);
  EXPECT_EQ(px(24 + 4, 16 + 8), 0xFFFFFFu);

  // The whole engine stop ran.
  EXPECT_EQ(g_GraphicsReady, 0);
  EXPECT_FALSE(Txt_IsStarted());
  EXPECT_EQ(g_ScriptBase, nullptr);
  EXPECT_EQ(g_MessageWindow, nullptr);
  EXPECT_EQ(g_MainWindow, nullptr);
}

}  // namespace
