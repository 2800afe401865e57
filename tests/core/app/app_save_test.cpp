// The real program, run in-process twice on one tool-made game folder: the
// first run shows a picture, a text layer and a message line, saves to slot 3
// and ends; the second run loads slot 3 and stands on the same page with the
// same sprites, text and variables. The back buffer read while each run waits
// after the line must be the same picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/sys_session.h"
#include "core/app/win_main.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_value.h"
#include "platform/plat_window.h"
#include "scene/gfx_render.h"
#include "scene/spr_store.h"
#include "screens/scr_services.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/program_fixture.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "text/tlayer_layer.h"

namespace app_save_test {

namespace fs = std::filesystem;

constexpr uint32_t kBackground = 0x336699;

// b2[0] tells the runs apart, b2[21] counts how often the page after the
// line was reached, b2[20] is 1 when variable bank 1 held the first run's
// value there; b2[30] is set only when a load fails.
constexpr const char kScript[] =
    ".readflags 16\n"
    "  jz b2[0], @first\n"
    "  set b1[3], 5\n"
    "  op 0x01030102 3\n"
    "  set b2[30], 99\n"
    "  end\n"
    "first:\n"
    "  set b2[0], 1\n"
    "  set b1[3], 77\n"
    "  op 0x04000004 1, file\"pic\", 0\n"
    "  op 0x0300000B 40, 24, 16, 600, 40, 16, 16, 16, =0xFFFFFF, 9\n"
    "  op 0x03000303 40, text\"AB\"\n"
    "  op 0x03000903 40, 1\n"
    "  op 0x80000307 =0, text\"Ren\", text\"Hello\", =11, =0, 1\n"
    "  wait 400\n"
    "  set b2[20], b1[3]\n"
    "  eq b2[20], 77\n"
    "  add b2[21], 1\n"
    "  op 0x01030002 3\n"
    "  end\n";

struct Watch {
  std::vector<uint32_t> frame;  // the last frame of the timed wait
  int32_t width = 0, height = 0;
  uint32_t sprites = 0;
  std::string layerText, windowText;
  int32_t frames = 0;
};
Watch g_Watch;

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  if (++w.frames > 600) PlatWin_Destroy(g_MainWindow);
  if (g_WaitState != kWaitTimed) return;
  w.width = g_DisplayMapping.backBufferWidth;
  w.height = g_DisplayMapping.backBufferHeight;
  w.frame = vstest::ReadBackBufferRgb(g_Renderer.device, w.width, w.height);
  w.sprites = g_SpriteCount;
  if (getenv("VS_DEBUG_SPRITES")) {
    for (uint32_t i = 0; i < g_SpriteCount; ++i)
      if (Sprite* sp = g_SpriteList[i]) fprintf(stderr, "sprite %u layer %d kind %d name %s id %x\n", i, sp->layer, sp->kind, sp->name, sp->id);
    fprintf(stderr, "--\n");
  }
  w.layerText = opstest::LayerText(Txt_FindLayer(40));
  w.windowText = opstest::LayerText(MsgWin_GetTextLayer(1));
}

class AppSave : public vstest::ProgramTest {
 protected:
  // The script's files and GAME.ini stand loose in the game folder.
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(WriteLooseScript(kScript, "gametitle = \"Save\"\n"));
    WriteBackground("pic", vstest::PaintPicture(kScreenWidth, kWindowClientHeight - kWindowBand,
                                                [](int32_t, int32_t) { return 0xFF000000u | kBackground; }));
    WriteBlockFonts();
  }
  void TearDown() override {
    Sav_FreeSystemData();
    Sav_SetSystemDefaults();
    ProgramTest::TearDown();
  }
  Watch Run() {
    g_Watch = Watch{};
    std::memset(g_VarBank1, 0, sizeof g_VarBank1);
    EXPECT_EQ(RunProgram(WatchPresent), 0);
    return g_Watch;
  }

  // Every engine-wide word and table back to its start, before and after.
  vstest::ScopedEngineState engine_;
};

TEST_F(AppSave, ASecondRunLoadsSlotThreeOntoTheSamePage) {
  const Watch first = Run();
  ASSERT_TRUE(fs::exists(game_.path() / "save" / "save003.sav"));
  ASSERT_FALSE(first.frame.empty()) << "the first run never waited after its line";
  EXPECT_EQ(first.layerText, "AB");
  EXPECT_EQ(first.windowText, "Hello");

  const Watch second = Run();
  ASSERT_FALSE(second.frame.empty()) << "the second run never stood on the saved page";
  EXPECT_EQ(second.sprites, first.sprites);
  EXPECT_EQ(second.layerText, "AB");
  EXPECT_EQ(second.windowText, "Hello");
  ASSERT_EQ(second.width, first.width);
  ASSERT_EQ(second.height, first.height);
  size_t differing = 0;
  for (size_t i = 0; i < first.frame.size(); ++i) differing += first.frame[i] != second.frame[i];
  EXPECT_EQ(differing, 0u) << "the loaded page differs from the saved one";

  ASSERT_EQ(Sav_LoadSystemData({kBankSize, 16, 0}), 1);
  EXPECT_EQ(g_VarBank2[21], 2) << "both runs reached the page after the line";
  EXPECT_EQ(g_VarBank2[20], 1) << "bank 1 came back with the save";
  EXPECT_EQ(g_VarBank2[30], 0) << "the load failed";
}

}  // namespace app_save_test
