// The message window's sprites on the real factories and graphic cache: what
// is made at which layer, the art picture written into the window image, the
// wait icon put into the scene by the masks, and nothing left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/file_layer.h"

#include "core/app/app_wiring.h"
#include "scene/anm_player.h"
#include "scene/spr_store.h"
#include "screens/scr_services.h"
#include "tests/scene/scene_fixture.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"

namespace {

class MsgWinSpritesTest : public scenetest::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    WriteImage("sys_tm_files01.EPA", 700, 620, scenetest::Solid(700, 620, 0xFF808080u));
    WriteImage("sys_mw_w10.EPA", 800, 200, scenetest::Solid(800, 200, 0xFF000080u));
    WriteImage("sys_mw_w0100w.EPA", 4, 4, scenetest::Solid(4, 4, 0xFF112233u));
    App_WireMessageWindow();
    App_WireMessageWindowPictures();
  }
  void TearDown() override {
    MsgWin_Destroy();
    Spr_DestroyAll();
    SceneFixture::TearDown();
  }
  static int32_t LayerCount(int32_t layer) {
    int32_t n = 0;
    for (uint32_t i = 0; i < g_SpriteCount; ++i)
      if (g_SpriteList[i] && g_SpriteList[i]->layer == layer) ++n;
    return n;
  }
};

TEST_F(MsgWinSpritesTest, PiecesAreMadeHiddenAndEnterTheSceneByStyleAndMasks) {
  MsgWin_Create();
  ASSERT_TRUE(g_MessageWindow);
  Sprite* a = g_MessageWindow->ImageA();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->layer, 13);
  EXPECT_EQ(a->width, 852);
  EXPECT_EQ(a->height, 262);
  EXPECT_EQ(g_SpriteCount, 0u);  // nothing listed before a style is set

  g_MessageWindow->SetStyle(0, 0, 0, false);
  EXPECT_EQ(LayerCount(13), 1);
  EXPECT_EQ(LayerCount(12), 1);
  EXPECT_FLOAT_EQ(a->state.x, 124.0f);
  EXPECT_FLOAT_EQ(a->state.y, 338.0f);
  EXPECT_EQ(a->state.show & kSprShowLayer, 0u);  // the window mask is not complete yet
  MsgWin_Show(1, 0);
  EXPECT_NE(a->state.show & kSprShowLayer, 0u);

  // The page wait puts the wait icon (index 0 -> icon 3) into the scene;
  // auto mode swaps it for the auto set's icon.
  MsgWin_SetText(nullptr, nullptr, 0, 0);
  MsgWin_QueueLine(1, false, false);
  EXPECT_EQ(g_MessageWindow->CurrentWaitIcon(), 3);
  EXPECT_EQ(LayerCount(21), 1);
  MsgWin_AutoControl(kMsgAutoEnter);
  EXPECT_EQ(g_MessageWindow->CurrentWaitIcon(), 6 + 3);
  EXPECT_EQ(LayerCount(21), 1);
  MsgWin_FinishCommand();
  EXPECT_EQ(g_MessageWindow->CurrentWaitIcon(), -1);
  EXPECT_EQ(LayerCount(21), 0);

  // Style 3 swaps the two images for the single picture.
  g_MessageWindow->SetStyle(3, 0, 0, false);
  EXPECT_EQ(LayerCount(12), 0);
  EXPECT_EQ(LayerCount(13), 1);
  MsgWin_Destroy();
  EXPECT_EQ(g_SpriteCount, 0u);
}

TEST_F(MsgWinSpritesTest, ArtPictureIsWrittenIntoTheWindowImage) {
  MsgWin_Create();
  Sprite* a = g_MessageWindow->ImageA();
  ASSERT_TRUE(a && a->graphic);
  g_MessageWindow->SetStyle(0, 0, 0, false);
  const GraphicCacheEntry* e = a->graphic;
  const int32_t o = (e->flags & kTexNoBorder) ? 0 : 1;
  const uint32_t* px = static_cast<const uint32_t*>(e->pixels);
  EXPECT_EQ(px[size_t(o + 1) * e->stride + o + 1], 0xFF112233u);
  EXPECT_NE(px[size_t(o + 10) * e->stride + o + 10], 0xFF112233u);
}

// The two window images are two blanks of one size; each holds its own art,
// so the window shows the window art over the picture behind it, each
// blended once over the sky.
TEST_F(MsgWinSpritesTest, WindowArtIsBlendedOnceOverThePictureBehindIt) {
  constexpr uint32_t kSky = 0xFFC8E0F8u, kArtW = 0xB4102040u, kArtB = 0x6E080A18u;
  WriteImage("sys_mw_w0100w.EPA", 852, 262, scenetest::Solid(852, 262, kArtW));
  WriteImage("sys_mw_w0100b.EPA", 852, 262, scenetest::Solid(852, 262, kArtB));
  ASSERT_TRUE(AddPixels(scenetest::Solid(1024, 614, kSky), 1024, 614, 0, 0, 0));
  MsgWin_Create();
  Sprite* a = g_MessageWindow->ImageA();
  Sprite* b = g_MessageWindow->ImageB();
  ASSERT_TRUE(a && b && a->graphic && b->graphic);
  EXPECT_NE(a->graphic, b->graphic) << "two blanks of one size are two graphics";
  g_MessageWindow->SetStyle(0, 0, 0, false);
  MsgWin_Show(1, 0);
  const std::vector<uint32_t> frame = Render();
  auto over = [](uint32_t src, uint32_t dst) {
    const uint32_t al = src >> 24;
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
      const uint32_t s = (src >> sh) & 0xFF, d = (dst >> sh) & 0xFF;
      out |= ((s * al + d * (255 - al) + 127) / 255) << sh;
    }
    return out;
  };
  const uint32_t want = over(kArtW, over(kArtB, kSky)) & 0x00FFFFFFu;
  const uint32_t got = At(frame, 124 + 400, 338 + 100);
  for (int sh = 0; sh <= 16; sh += 8)
    EXPECT_NEAR(int((got >> sh) & 0xFF), int((want >> sh) & 0xFF), 2)
        << std::hex << "got " << got << " want " << want;
  EXPECT_EQ(At(frame, 20, 20), kSky & 0x00FFFFFFu);
}

// Missing window art and a missing parts sheet (the wait icons' pictures)
// say so on stderr, once per name; the window goes on without them.
TEST_F(MsgWinSpritesTest, MissingWindowArtAndIconPicturesAreReported) {
  File_ForgetReports();
  std::filesystem::remove(dir_.path() / "graph" / "sys_tm_files01.EPA");
  testing::internal::CaptureStderr();
  MsgWin_Create();
  ASSERT_TRUE(g_MessageWindow);
  g_MessageWindow->SetStyle(0, 1, 2, false);
  g_MessageWindow->SetStyle(0, 1, 2, false);
  MsgWin_Show(1, 0);
  MsgWin_QueueLine(1, false, false);
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* line : {"graph\\sys_mw_w0202w.EPA: missing\n", "graph\\sys_mw_w0202b.EPA: missing\n",
                           "graph\\sys_tm_files01.EPA: missing\n"}) {
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << line << " in " << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said twice: " << line;
  }
  EXPECT_TRUE(g_MessageWindow->ImageA()) << "the window goes on";
}

TEST_F(MsgWinSpritesTest, HoverCursorHasTwoChildrenAndShowsTheButtonCaption) {
  MsgWin_Create();
  g_NoticeWord = 1;
  Sprite* h = g_MessageWindow->MoveHoverCursor(3);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->layer, 33);
  EXPECT_EQ(h->childCount, 2u);
  EXPECT_EQ(h->state.srcY, 565);
  EXPECT_EQ(h->state.alpha, 0);
  g_NoticeWord = 0;
  EXPECT_EQ(g_MessageWindow->MoveHoverCursor(3), nullptr);
}

// Row 0 opens from 30 % of its height to the full height in 166 ms; without
// the opening the window shows at full size at once.
TEST_F(MsgWinSpritesTest, OpeningAnimationGrowsTheWindow) {
  MsgWin_Create();
  Sprite* a = g_MessageWindow->ImageA();
  ASSERT_TRUE(a);
  g_MessageWindow->SetStyle(0, 0, 2, true);
  EXPECT_FLOAT_EQ(a->state.scaleY, 30.0f);
  EXPECT_TRUE(MsgWin_IsWindowAnimRunning());
  for (int i = 0; i < 12; ++i) Anm_UpdateAll();
  EXPECT_FLOAT_EQ(a->state.scaleY, 100.0f);
  EXPECT_FLOAT_EQ(a->state.scaleYTransient, 70.0f);  // animated, not saved
  EXPECT_FALSE(MsgWin_IsWindowAnimRunning());
  g_MessageWindow->SetStyle(0, 1, 2, false);
  EXPECT_FLOAT_EQ(a->state.scaleY, 100.0f);
  EXPECT_FALSE(MsgWin_IsWindowAnimRunning());
}

TEST_F(MsgWinSpritesTest, WaitIconsAnimateWhileShown) {
  MsgWin_Create();
  g_MessageWindow->SetStyle(0, 0, 1, false);
  MsgWin_Show(1, 0);
  MsgWin_QueueLine(1, false, false);
  ASSERT_EQ(g_MessageWindow->CurrentWaitIcon(), 1);
  Sprite* icon = nullptr;
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (g_SpriteList[i]->layer == 21) icon = g_SpriteList[i];
  ASSERT_TRUE(icon && icon->anims[0]);
  EXPECT_EQ(icon->anims[0]->TrackCount(), 1);  // the blinking icon: one track
  for (int i = 0; i < 40; ++i) Anm_UpdateAll();  // past 500 ms: the second picture
  EXPECT_EQ(icon->state.srcX, 281);
  MsgWin_AutoControl(kMsgAutoEnter);
  Sprite* spin = nullptr;
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (g_SpriteList[i]->layer == 21) spin = g_SpriteList[i];
  ASSERT_TRUE(spin && spin != icon && spin->anims[0]);
  Anm_UpdateAll();  // the first step starts the second track
  EXPECT_EQ(spin->anims[0]->TrackCount(), 2);  // two turning tracks
  EXPECT_EQ(icon->anims[0]->TrackCount(), 0);
}

}  // namespace
