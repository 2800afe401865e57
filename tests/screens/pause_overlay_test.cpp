// The Esc pause overlay on the headless device: the picture sets of mode 0
// and their redraw at every hide, mode 1's two pictures and the scrolling
// line of the rarer one, the muting, the preview, the other modes, the bands
// of the line's copies, and a golden picture of picture B with its line.
#include "screens/pause_overlay.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/sys_util.h"
#include "scene/draw_list.h"
#include "scene/gfx_front.h"
#include "sound/snd_services.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/screens/pause_art.h"
#include "tests/support/golden_image.h"
#include "text/font_data.h"
#include "tools/font_writer.h"

namespace pause_overlay_test {

constexpr const char kLineUtf8[] = "おにいちゃんはねえー、妹にしかよくじょ～しない、変態さんなんだよ～～";

// Every character of the line as a hollow square with a bar whose height
// follows the character code, so the copies show which glyph is where.
std::vector<uint8_t> LineFont(int size) {
  CFontDataWriter w(size);
  const std::string sjis = SJIS(kLineUtf8);
  std::set<uint16_t> codes;
  for (size_t i = 0; i + 1 < sjis.size(); i += 2)
    codes.insert(static_cast<uint16_t>(uint8_t(sjis[i]) | (uint8_t(sjis[i + 1]) << 8)));
  for (uint16_t code : codes) {
    const int width = w.CellWidthOf(code);
    std::vector<uint8_t> px(static_cast<size_t>(width) * size, 0);
    const int bar = 10 + (code >> 8) % 60;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < width; ++x) {
        const bool edge = x < 8 || y < 8 || x >= width - 8 || y >= size - 8;
        const bool inBar = x >= width / 2 - 6 && x < width / 2 + 6 && y >= size - 8 - bar;
        if (edge || inBar) px[static_cast<size_t>(y) * width + x] = 255;
      }
    w.Add(code, px);
  }
  return w.Serialize();
}

using pausetest::Background;

class PauseOverlayTest : public opstest::OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    Start(true);
    Font_FreePrerenderedData();
    ASSERT_TRUE(Font_LoadPrerenderedDataWith([](const std::string& name, std::vector<uint8_t>& out) {
      if (name != "fontdata.007") return FontDataRead::Missing;
      out = LineFont(100);
      return FontDataRead::Found;
    }));
    for (int n = 0; n < 5; ++n) WriteImage("sys_eg_bg0" + std::to_string(n + 1) + ".EPA", 1024, 614, Background(n));
    WriteImage("sys_eg_files01.EPA", 512, 512, pausetest::PieceSheet());
    App_WireScreens();
    saved_background_ = g_BackgroundWord;
    g_BackgroundWord = 0;
    g_TextStyle = 0;
    Snd_SetMuteReason(false, kMutePauseOverlay);
    // The same draws whichever tests ran before.
    Sys_SeedRandomWith(0x5EED);
  }
  void TearDown() override {
    Pause_Shutdown();
    DrawList_Hooks().pauseStep = nullptr;
    g_BackgroundWord = saved_background_;
    OpsTest::TearDown();
  }

  static int32_t PictureCount() {
    int32_t n = 0;
    for (const Sprite* s : g_PauseOverlay->pictures) n += s != nullptr;
    return n;
  }
  static bool Shown(const Sprite* s) { return s && (s->state.show & kSprShowLayer) != 0; }

  // Pauses until picture B with the line is up (about one pause in ten).
  static bool ShowPictureB() {
    for (int i = 0; i < 400; ++i) {
      EXPECT_TRUE(Pause_Show(0));
      if (g_PauseOverlay->variant == 1) return true;
      Pause_Hide();
    }
    return false;
  }

  uint32_t saved_background_ = 0;
};

TEST_F(PauseOverlayTest, ModeZeroShowsOneSetAndDrawsAnotherAtEveryHide) {
  Pause_Init();
  ASSERT_NE(g_PauseOverlay, nullptr);
  EXPECT_EQ(g_PauseOverlay->mode, 0);
  EXPECT_FALSE(DrawList_IsGroupVisible(kDrawGroupPause));
  const int32_t kPieces[kPauseMode0Sets] = {6, 4, 3};
  std::set<int32_t> seen;
  for (int pause = 0; pause < 60; ++pause) {
    const int32_t set = g_PauseOverlay->set;
    ASSERT_GE(set, 0);
    ASSERT_LT(set, kPauseMode0Sets);
    seen.insert(set);
    EXPECT_EQ(PictureCount(), 1 + kPieces[set]) << "set " << set;
    ASSERT_TRUE(Pause_Show(0));
    EXPECT_TRUE(Pause_IsShown());
    EXPECT_TRUE(DrawList_IsGroupVisible(kDrawGroupPause));
    EXPECT_NE(Snd_GetMuteMask() & kMutePauseOverlay, 0u);
    for (const Sprite* s : g_PauseOverlay->pictures)
      if (s) {
        EXPECT_TRUE(Shown(s));
      }
    // Opened by Esc: only Esc closes it.
    EXPECT_FALSE(Pause_HideIfShown());
    EXPECT_TRUE(Pause_IsShown());
    Pause_Hide();
    EXPECT_FALSE(Pause_IsShown());
    EXPECT_FALSE(DrawList_IsGroupVisible(kDrawGroupPause));
    EXPECT_EQ(Snd_GetMuteMask() & kMutePauseOverlay, 0u);
  }
  EXPECT_EQ(seen.size(), size_t(kPauseMode0Sets)) << "every set is drawn sooner or later";
}

TEST_F(PauseOverlayTest, ModeOneShowsPictureBWithTheLineAboutOncein10) {
  Pause_Init();
  g_BackgroundWord = 1u << 12;
  int32_t withLine = 0;
  for (int pause = 0; pause < 1000; ++pause) {
    ASSERT_TRUE(Pause_Show(0));
    EXPECT_EQ(g_PauseOverlay->mode, 1);
    EXPECT_EQ(PictureCount(), 2);
    const bool b = g_PauseOverlay->variant == 1;
    withLine += b;
    EXPECT_EQ(Shown(g_PauseOverlay->pictures[0]), !b);
    EXPECT_EQ(Shown(g_PauseOverlay->pictures[1]), b);
    EXPECT_EQ(g_PauseOverlay->scroller != nullptr, b);
    EXPECT_EQ(DrawList_IsGroupVisible(kDrawGroupPauseScroll), b);
    Pause_Hide();
    EXPECT_EQ(g_PauseOverlay->scroller, nullptr) << "the line lives only while picture B is up";
    EXPECT_FALSE(DrawList_IsGroupVisible(kDrawGroupPauseScroll));
    EXPECT_FALSE(Shown(g_PauseOverlay->pictures[0]));
    EXPECT_FALSE(Shown(g_PauseOverlay->pictures[1]));
  }
  EXPECT_GT(withLine, 60);
  EXPECT_LT(withLine, 140);
  // A change of the pause mode shows at the next pause.
  g_BackgroundWord = 0;
  ASSERT_TRUE(Pause_Show(0));
  EXPECT_EQ(g_PauseOverlay->mode, 0);
  EXPECT_GE(PictureCount(), 4);
}

TEST_F(PauseOverlayTest, ThePreviewClosesOnAnyInputAndOtherModesOnlyMute) {
  Pause_Init();
  ASSERT_TRUE(Pause_Show(1));
  EXPECT_TRUE(Pause_HideIfShown());
  EXPECT_FALSE(Pause_IsShown());
  EXPECT_EQ(Snd_GetMuteMask() & kMutePauseOverlay, 0u);
  EXPECT_FALSE(Pause_HideIfShown()) << "nothing left to close";

  g_BackgroundWord = 5u << 12;
  ASSERT_TRUE(Pause_Show(0));
  EXPECT_EQ(PictureCount(), 0);
  EXPECT_TRUE(DrawList_IsGroupVisible(kDrawGroupPause));
  EXPECT_NE(Snd_GetMuteMask() & kMutePauseOverlay, 0u);
  Pause_Hide();
  EXPECT_EQ(Snd_GetMuteMask() & kMutePauseOverlay, 0u);

  // Without the overlay nothing opens and the caller keeps its wait.
  Pause_Shutdown();
  EXPECT_FALSE(Pause_Show(0));
  EXPECT_FALSE(Pause_HideIfShown());
  EXPECT_FALSE(Pause_Step());
  EXPECT_EQ(Snd_GetMuteMask() & kMutePauseOverlay, 0u);
}

TEST_F(PauseOverlayTest, ShuttingDownWhilePausedUnmutes) {
  Pause_Init();
  ASSERT_TRUE(Pause_Show(0));
  Pause_Shutdown();
  EXPECT_EQ(g_PauseOverlay, nullptr);
  EXPECT_FALSE(DrawList_IsGroupVisible(kDrawGroupPause));
  EXPECT_EQ(Snd_GetMuteMask() & kMutePauseOverlay, 0u);
}

TEST_F(PauseOverlayTest, CopiesStartAtTheRightEdgeInBandsOfTheirOwn) {
  ScrollLine probe;
  probe.Init(100, 60);
  EXPECT_EQ(probe.x[0], 1024.0f);
  EXPECT_EQ(probe.x[1], 1084.0f);
  EXPECT_EQ(probe.x[2], 1024.0f);
  EXPECT_EQ(probe.x[3], 1084.0f);
  EXPECT_EQ(probe.Top(), 100.0f);
  EXPECT_EQ(probe.Bottom(), 160.0f);
  EXPECT_GE(probe.speed, 0.05f * 60 - 1e-4f);
  EXPECT_LE(probe.speed, 0.2f * 60 + 1e-4f);
  EXPECT_FLOAT_EQ(probe.shadowX, 3.0f);
  EXPECT_FLOAT_EQ(probe.advance, 0.82f * 60);

  PauseScroller* s = PauseScroller::Create();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->layer, nullptr);
  int32_t glyphs = 0;
  for (const GlyphSprite* g : s->layer->glyphs) glyphs += g != nullptr;
  EXPECT_EQ(glyphs, 34) << "every character of the line has a glyph";
  EXPECT_EQ(s->layer->visible, 0);
  // The first step makes the first copy at once.
  s->Step();
  ASSERT_EQ(s->LineCount(), 1);
  const ScrollLine* head = s->head;
  const float h = head->Bottom() - head->Top();
  EXPECT_GE(h, 48.0f);
  EXPECT_LT(h, 96.0f);
  EXPECT_GE(head->Top(), 0.0f);
  EXPECT_LE(head->Bottom(), 614.0f);
  // The next step moves it by its speed.
  const float x0 = head->x[0], speed = head->speed;
  s->Step();
  EXPECT_FLOAT_EQ(s->head->x[0], x0 - speed);

  // A new copy never meets the band of another while a free band exists.
  s->head->y[0] = s->head->y[1] = 0;
  s->head->y[2] = s->head->y[3] = 200;
  while (s->LineCount() > 1) {
    ScrollLine* second = s->head->next;
    s->head->next = second->next;
    delete second;
  }
  for (int i = 0; i < 20; ++i) {
    s->AddLine();
    ASSERT_EQ(s->LineCount(), 2);
    EXPECT_GT(s->head->next->Top(), 200.0f);
    ScrollLine* second = s->head->next;
    s->head->next = nullptr;
    delete second;
  }
  // With no free band left it is placed anyway after the hundredth draw.
  s->head->y[2] = s->head->y[3] = 614;
  s->AddLine();
  EXPECT_EQ(s->LineCount(), 2);
  EXPECT_EQ(s->head->next->prev, s->head);

  // A copy whose last glyph passed the left edge is dropped; the head moves on.
  for (float& x : s->head->x) x = -0.82f * 96.0f * 34 - 100.0f;
  s->Draw();
  EXPECT_EQ(s->LineCount(), 1);
  EXPECT_EQ(s->head->prev, nullptr);
  delete s;
}

TEST_F(PauseOverlayTest, PictureBWithItsScrollingLineMatchesTheGoldenPicture) {
  g_BackgroundWord = 1u << 12;
  Pause_Init();
  ASSERT_TRUE(ShowPictureB());
  ASSERT_NE(g_PauseOverlay->scroller, nullptr);
  // The copies move once per drawn frame, from the draw list.
  for (int frame = 0; frame < 40; ++frame) Gfx_CommitFrame(0);
  EXPECT_GE(g_PauseOverlay->scroller->LineCount(), 1);
  const std::vector<uint32_t> area = GameArea(ReadBack());
  // Picture B's background at the top left, where no copy runs this early.
  EXPECT_EQ(At(ReadBack(), 2, 2), Background(4)[2 * 1024 + 2] & 0xFFFFFFu);
  int w = 0, h = 0;
  const std::vector<uint32_t> quarter = vstest::QuarterGameArea(area, &w, &h);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "screens" / "pause_line.ppm", quarter, w, h);
}

}  // namespace pause_overlay_test
