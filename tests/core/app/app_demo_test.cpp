// The real program run in-process on a small game folder made by the tools:
// every component joined as the game program joins them, the dummy video and
// audio drivers, a script that shows a picture, a text layer and two message
// lines that wait. A hook around the frame presentation watches the frames,
// reads the back buffer while the first page waits, and drives the game
// through window messages: a click ends the first page, the wheel opens the
// backlog and closes it again, Enter ends the second page; the script then
// ends the program through the whole engine stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_script.h"
#include "core/app/win_main.h"
#include "platform/plat_window.h"
#include "scene/gfx_render.h"
#include "scene/spr_store.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/program_fixture.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "text/tlayer_layer.h"

namespace {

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
  int32_t frames = 0;
  vstest::HoldCounter hold;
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

using vstest::MessagePageWaits;
using vstest::PostToGame;

// Each step waits until its state has held for two frames, then sends the
// input that leads to the next.
bool Held(bool state) { return g_Watch.hold.Held(state, 2); }

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  const auto windowText = [] { return opstest::LayerText(MsgWin_GetTextLayer(1)); };
  switch (w.step) {
    case kFirstPage:
      if (!Held(MessagePageWaits())) break;
      w.sprites = g_SpriteCount;
      w.layerText = opstest::LayerText(Txt_FindLayer(40));
      w.windowText = windowText();
      w.width = g_DisplayMapping.backBufferWidth;
      w.height = g_DisplayMapping.backBufferHeight;
      w.frame = vstest::ReadBackBufferRgb(g_Renderer.device, w.width, w.height);
      {
        // A click in the middle of the client area.
        const intptr_t pos = intptr_t{512} | (intptr_t{300} << 16);
        PostToGame(kWmLButtonDown, 0, pos);
        PostToGame(kWmLButtonUp, 0, pos);
      }
      w.step = kSecondPage;
      break;
    case kSecondPage:
      if (!Held(MessagePageWaits() && windowText() == "Again")) break;
      w.secondText = windowText();
      PostToGame(kWmMouseWheel, uintptr_t{120} << 16, 0);  // away from the player: the backlog
      w.step = kBacklogOpen;
      break;
    case kBacklogOpen:
      if (!Held(g_InBacklogLevel == 1 && Log_IsViewOpen())) break;
      w.backlogOpened = true;
      PostToGame(kWmMouseWheel, uintptr_t{0xFF88} << 16, 0);  // toward the player at the newest line: back
      w.step = kBacklogClosed;
      break;
    case kBacklogClosed:
      if (!Held(g_InBacklogLevel == 0 && !Log_IsViewOpen() && MessagePageWaits())) break;
      w.backlogLeft = true;
      PostToGame(kWmKeyDown, kVkReturn, 0);
      w.step = kDone;
      break;
    case kDone:
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class AppDemo : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
    BuildGame();
  }

  // archive.dat with the script and GAME.ini, the picture and its definition
  // in graph\, block fonts for the text layer and the message window.
  void BuildGame() {
    WritePackedScript(kScript, "gametitle = \"App Demo\"\ngamemode = vlm\n");
    WriteBackground("pic", vstest::PaintPicture(kScreenWidth, kWindowClientHeight - kWindowBand,
                                                [](int32_t, int32_t) { return 0xFF000000u | kBackground; }));
    WriteBlockFonts();
  }

  // Every engine-wide word and table back to its start, before and after.
  vstest::ScopedEngineState engine_;
};

TEST_F(AppDemo, ShowsPictureTextAndMessagesAndAnswersClickWheelAndKey) {
  EXPECT_EQ(RunProgram(WatchPresent), 0);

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
