// Glyph drawing on the software device: the two passes of one owner key in a
// small golden image, uploads, plain mode and device loss.
//
// The golden image is tests/data/text/glyph_two_pass.ppm; run the test with
// VS_UPDATE_GOLDEN=1 to write it again after an intended change.
#include "core/app/app_wiring.h"
#include "tests/support/engine_fixture.h"
#include "text/glyph_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "scene/draw_list.h"
#include "screens/scr_services.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "tests/text/glyph_device.h"
#include "text/font_data.h"
#include "text/font_data_format.h"
#include "text/glyph_cells.h"
#include "tools/font_writer.h"
#include "tests/support/gpu_levels.h"

namespace glyph_draw_test {

constexpr int kW = 48, kH = 24;
constexpr int kSize = 12;
constexpr uint16_t kSquare = kGlyphCustomBase + 1;  // an 8 x 8 solid square, 2 in from the top-left
constexpr uint16_t kBar = kGlyphCustomBase + 2;     // a 2-pixel vertical bar in the middle
constexpr uint16_t kBlank = kGlyphCustomBase + 3;   // nothing inked
constexpr uint16_t kDots = kGlyphCustomBase + 4;    // two soft dots, far apart, off the centre

// Each glyph's own strips, the pixels the glyph passes must give: every
// outline under the outline blend, then every face.
void DrawEachGlyph(const std::vector<GlyphSprite*>& glyphs) {
  Gfx_SetBlendMode(kGlyphBlendOutline);
  for (GlyphSprite* g : glyphs) Font_DrawGlyphOutlined(g, false);
  Gfx_SetBlendMode(kGlyphBlendFace);
  for (GlyphSprite* g : glyphs) Font_DrawGlyphGradient(g, false);
}

class GlyphDrawTest : public vstest::EngineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(glyphtest::StartDevice(kW, kH));
    g_PConfigWord = 0;

    Font_FreePrerenderedData();
    CFontDataWriter w(kSize);
    std::vector<uint8_t> square(kSize * kSize, 0), bar(kSize * kSize, 0);
    for (int y = 2; y < 10; ++y)
      for (int x = 2; x < 10; ++x) square[y * kSize + x] = 255;
    for (int y = 0; y < kSize; ++y) bar[y * kSize + 5] = bar[y * kSize + 6] = 255;
    std::vector<uint8_t> blank(kSize * kSize, 0), dots(kSize * kSize, 0);
    dots[3 * kSize + 1] = 90;
    dots[3 * kSize + 2] = 255;
    dots[9 * kSize + 10] = 40;
    w.Add(kSquare, square);
    w.Add(kBar, bar);
    w.Add(kBlank, blank);
    w.Add(kDots, dots);
    const auto bytes = w.Serialize();
    ASSERT_TRUE(Font_LoadPrerenderedDataWith([&](const std::string& name, std::vector<uint8_t>& out) {
      if (name != "fontdata.000") return FontDataRead::Missing;
      out = bytes;
      return FontDataRead::Found;
    }));
    ASSERT_TRUE(Font_StartupAtlas());
  }
  void TearDown() override {
    Font_ShutdownAtlas();
    Font_FreePrerenderedData();
    glyphtest::StopDevice();
  }

  GlyphSprite* Make(uint16_t code, uint32_t face, uint32_t outline, int owner, int x, int y) {
    const uint32_t f[4] = {face, face, face, face};
    const uint32_t o[4] = {outline, outline, outline, outline};
    GlyphSprite* g = Txt_CreateGlyphSprite(code, f, o, nullptr, kSize, 1, owner);
    EXPECT_NE(g, nullptr);
    Txt_SetGlyphPosition(g, x, y);
    return g;
  }

  // Draws the passes given and reads the back buffer back (0x00RRGGBB).
  // An empty owner list reads the back buffer as it stands.
  std::vector<uint32_t> Render(std::initializer_list<int> owners, bool current = true) {
    CGpuDevice* d = g_Renderer.device;
    if (owners.size() > 0) {
      d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
      d->BeginScene();
      for (int owner : owners) Font_DrawLayerGlyphs(owner, current, false);
      d->EndScene();
    }
    return vstest::ReadBackBufferRgb(d, kW, kH);
  }
};

// Two overlapping squares: the red-outlined white one first, then the
// blue-outlined green one 6 pixels to the right, and a bar of owner key 1.
// All outlines of the pass go down before any face, so the second glyph's
// outline stays under the first glyph's face.
TEST_F(GlyphDrawTest, OutlinesOfAPassGoUnderEveryFace) {
  Make(kSquare, 0xFFFFFF, 0xFF0000, 0, 4, 6);
  Make(kSquare, 0x00FF00, 0x0000FF, 0, 10, 6);
  Make(kBar, 0xFFFF00, 0xFF00FF, 1, 30, 6);
  const std::vector<uint32_t> px = Render({0});
  auto at = [&](int x, int y) { return px[y * kW + x]; };
  // Squares cover x 6..13 and 12..19, rows 8..15 (cell + 2 pixels in).
  EXPECT_EQ(at(8, 11), 0xFFFFFFu) << "inside the first face";
  EXPECT_EQ(at(16, 11), 0x00FF00u) << "inside the second face";
  EXPECT_EQ(at(11, 11), 0xFFFFFFu) << "the second outline must not cover the first face";
  EXPECT_EQ(at(12, 11), 0x00FF00u) << "the second face lies over the first";
  EXPECT_NE(at(5, 11) & 0xFF0000u, 0u) << "red outline left of the first square";
  EXPECT_NE(at(20, 11) & 0x0000FFu, 0u) << "blue outline right of the second square";
  EXPECT_EQ(at(2, 2), 0u);
  for (int y = 0; y < kH; ++y) EXPECT_EQ(at(36, y), 0u) << "owner key 1 is another pass";

  vstest::ExpectMatchesGolden(vstest::DataDir() / "text" / "glyph_two_pass.ppm", px, kW, kH);
}

// A pass sends the outlines of a page as one triangle list (big enough for the
// worker threads); it must give exactly the pixels of each glyph's own strips,
// drawn one by one, at any thread count.
TEST_F(GlyphDrawTest, BatchedOutlinesEqualGlyphByGlyphStrips) {
  Font_ShutdownAtlas();
  glyphtest::StopDevice();
  constexpr int w = 320, h = 160;
  ASSERT_NO_FATAL_FAILURE(glyphtest::StartDevice(w, h));
  ASSERT_TRUE(Font_StartupAtlas());
  const int32_t threadsBefore = Gpu_GetWorkerThreads();
  std::vector<GlyphSprite*> glyphs;
  for (int i = 0; i < 200; ++i) {
    uint32_t face = 0x102030u * static_cast<uint32_t>(i + 1) & 0xFFFFFFu;
    uint32_t outline = 0xFFFFFFu - face;
    glyphs.push_back(Make(i % 3 ? kSquare : kBar, face, outline, 0, (i % 25) * 12 + i / 25, (i / 25) * 18 + i % 7));
  }
  CGpuDevice* d = g_Renderer.device;
  for (int threads : {1, 8}) {
    Gpu_SetWorkerThreads(threads);
    const std::vector<uint32_t> batched = [&] {
      d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
      d->BeginScene();
      Font_DrawLayerGlyphs(0, true, false);
      d->EndScene();
      return vstest::ReadBackBufferRgb(d, w, h);
    }();
    d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    DrawEachGlyph(glyphs);
    d->EndScene();
    const std::vector<uint32_t> single = vstest::ReadBackBufferRgb(d, w, h);
    EXPECT_EQ(batched, single) << threads << " thread(s)";
    EXPECT_NE(std::count(batched.begin(), batched.end(), 0u), static_cast<long>(batched.size()));
  }
  Gpu_SetWorkerThreads(threadsBefore);
}

// A page's glyphs are shaded once into cells and blended from them after
// that. Frame after frame, after a glyph moves by whole pixels, changes its
// alpha or colours, and with a glyph cut by the frame's edge (drawn directly),
// the pass must give the pixels of each glyph's own strips.
TEST_F(GlyphDrawTest, CachedCellsGiveTheDirectPixelsAcrossChanges) {
  Font_ShutdownAtlas();
  glyphtest::StopDevice();
  constexpr int w = 200, h = 80;
  ASSERT_NO_FATAL_FAILURE(glyphtest::StartDevice(w, h));
  ASSERT_TRUE(Font_StartupAtlas());
  std::vector<GlyphSprite*> glyphs;
  for (int i = 0; i < 30; ++i) {
    uint32_t face = 0x405060u * static_cast<uint32_t>(i + 3) & 0xFFFFFFu;
    glyphs.push_back(Make(i % 2 ? kSquare : kBar, face, 0xFFFFFFu - face, 0, 4 + (i % 15) * 12, 6 + (i / 15) * 30));
  }
  CGpuDevice* d = g_Renderer.device;
  auto pass = [&] {
    d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    d->BeginScene();
    Font_DrawLayerGlyphs(0, true, false);
    d->EndScene();
    return vstest::ReadBackBufferRgb(d, w, h);
  };
  auto direct = [&] {
    d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    d->BeginScene();
    DrawEachGlyph(glyphs);
    d->EndScene();
    return vstest::ReadBackBufferRgb(d, w, h);
  };
  const uint64_t before = GlyphCells_ShadedCount();
  EXPECT_EQ(pass(), direct()) << "first frame";
  const uint64_t shaded = GlyphCells_ShadedCount();
  EXPECT_EQ(shaded - before, 90u) << "two outline cells and a face cell per glyph";
  EXPECT_EQ(pass(), direct()) << "second frame";
  EXPECT_EQ(GlyphCells_ShadedCount(), shaded) << "an unchanged page shades nothing again";
  Txt_MoveGlyph(glyphs[3], 1, 2);
  EXPECT_EQ(pass(), direct()) << "moved by whole pixels";
  EXPECT_EQ(GlyphCells_ShadedCount(), shaded) << "a move reuses the cells";
  Txt_SetGlyphAlpha(glyphs[4], 0x80, 0x40, 0xFF, 0x10);
  const uint32_t c[4] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
  Txt_SetGlyphColours(glyphs[5], c);
  EXPECT_EQ(pass(), direct()) << "new alpha and colours";
  EXPECT_GT(GlyphCells_ShadedCount(), shaded);
  Txt_SetGlyphPosition(glyphs[6], -5, 70);  // cut by the left and bottom edges
  EXPECT_EQ(pass(), direct()) << "a glyph cut by the frame";
}

// Cells keep only the box of their pixels that are not clear, their rows
// padded with clear texels to whole vectors, and draw that box (padded where
// the frame has room); a repeated pass is drawn as runs, quads that share no
// pixel copied side by side and drawn as one. At every SIMD level, on one
// thread and several, in a recorded frame and drawn at once over what the
// last frame left, a new pass, the same pass again (runs made) and once more
// must give the pixels of each glyph's own strips: sparse and blank glyphs,
// glyphs overlapping, glyphs apart, and glyphs against the right edge where
// the padding does not fit.
TEST_F(GlyphDrawTest, TrimmedCellsGiveTheDirectPixelsAtEveryLevel) {
  Font_ShutdownAtlas();
  glyphtest::StopDevice();
  constexpr int w = 150, h = 60;
  ASSERT_NO_FATAL_FAILURE(glyphtest::StartDevice(w, h));
  ASSERT_TRUE(Font_StartupAtlas());
  const uint16_t codes[] = {kSquare, kDots, kBar, kBlank, kDots, kSquare};
  std::vector<GlyphSprite*> glyphs;
  for (int i = 0; i < 24; ++i) {
    const uint32_t face = 0x30A0F0u * static_cast<uint32_t>(i + 5) & 0xFFFFFFu;
    glyphs.push_back(Make(codes[i % 6], face, 0xFFFFFFu - face, 0, 4 + i % 12 * 10 + i / 12, 4 + i / 12 * 22 + i % 3));
  }
  // Against the right edge: the footprint fits, its padded rows do not.
  glyphs.push_back(Make(kSquare, 0xFF8040u, 0x2040FFu, 0, w - kSize - 3, 30));
  glyphs.push_back(Make(kDots, 0x80FF40u, 0x402080u, 0, w - kSize - 4, 8));
  for (int i = 0; i < 8; ++i)  // a line of glyphs apart
    glyphs.push_back(Make(codes[i % 3], 0xFFFFFFu - static_cast<uint32_t>(i), 0x000080u * static_cast<uint32_t>(i + 1), 0,
                          2 + i * 16, 46));
  Txt_SetGlyphAlpha(glyphs[7], 0x80, 0xFF, 0x40, 0xC0);
  CGpuDevice* d = g_Renderer.device;
  const GpuRect whole{0, 0, w, h};
  // recorded: a frame that starts with a clear of the whole back buffer;
  // else a clear of a rectangle (drawn at once) and then the draws over it,
  // drawn twice so that the second one blends over what the first left.
  auto pass = [&](bool recorded) {
    d->Clear(recorded ? 0 : 1, recorded ? nullptr : &whole, GPUCLEAR_TARGET, 0xFF304050u, 1.0f, 0);
    d->BeginScene();
    for (int k = recorded ? 1 : 2; k > 0; --k) Font_DrawLayerGlyphs(0, true, false);
    d->EndScene();
    return vstest::ReadBackBufferRgb(d, w, h);
  };
  auto direct = [&](bool recorded) {
    d->Clear(recorded ? 0 : 1, recorded ? nullptr : &whole, GPUCLEAR_TARGET, 0xFF304050u, 1.0f, 0);
    d->BeginScene();
    for (int k = recorded ? 1 : 2; k > 0; --k) DrawEachGlyph(glyphs);
    d->EndScene();
    return vstest::ReadBackBufferRgb(d, w, h);
  };
  const uint64_t shadedBefore = GlyphCells_ShadedCount();
  pass(true);
  ASSERT_EQ(GlyphCells_ShadedCount() - shadedBefore, 3u * glyphs.size()) << "every quad goes through a cell";
  const int32_t threadsBefore = Gpu_GetWorkerThreads();
  const GpuSimdLevel levelBefore = Gpu_ActiveSimdLevel();
  for (GpuSimdLevel level : vstest::SimdLevels()) {
    Gpu_SetSimdLevel(level);
    SCOPED_TRACE(level);
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      Gpu_SetWorkerThreads(threads);
      for (bool recorded : {true, false}) {
        SCOPED_TRACE(recorded);
        Txt_MoveGlyph(glyphs[0], 1, 0);  // passes not seen before
        const std::vector<uint32_t> want = direct(recorded);
        uint64_t quads[4];
        quads[0] = d->GetStats().fastQuads;
        EXPECT_EQ(pass(recorded), want) << "cells made in this frame or found";
        quads[1] = d->GetStats().fastQuads;
        EXPECT_EQ(pass(recorded), want) << "the same passes again: runs made";
        quads[2] = d->GetStats().fastQuads;
        EXPECT_EQ(pass(recorded), want) << "and drawn";
        quads[3] = d->GetStats().fastQuads;
        if (recorded) {
          EXPECT_LT(quads[3] - quads[2], quads[1] - quads[0]) << "the repeated passes are drawn as runs";
        }
        EXPECT_NE(std::count(want.begin(), want.end(), 0x304050u), static_cast<long>(want.size()));
      }
    }
  }
  Gpu_SetSimdLevel(levelBefore);
  Gpu_SetWorkerThreads(threadsBefore);
}

// Two owner keys' pages repeating: four passes, more than the run texture
// has regions for, so runs are made again and taken from one another's
// passes, which then draw from their cells. Frame after frame the pixels
// must be those of each glyph's own strips.
TEST_F(GlyphDrawTest, PassesThatLoseTheirRunsDrawFromTheirCells) {
  std::vector<GlyphSprite*> owner[2];
  owner[0] = {Make(kSquare, 0xFFFFFF, 0xFF0000, 0, 2, 2), Make(kDots, 0x00FF00, 0x0000FF, 0, 14, 6)};
  owner[1] = {Make(kBar, 0xFFFF00, 0xFF00FF, 1, 26, 4), Make(kSquare, 0x8080FF, 0x00FFFF, 1, 34, 8)};
  CGpuDevice* d = g_Renderer.device;
  auto direct = [&] {
    d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    for (const std::vector<GlyphSprite*>& glyphs : owner) DrawEachGlyph(glyphs);
    d->EndScene();
    return vstest::ReadBackBufferRgb(d, kW, kH);
  };
  const std::vector<uint32_t> want = direct();
  for (int frame = 0; frame < 6; ++frame) EXPECT_EQ(Render({0, 1}), want) << "frame " << frame;
  Txt_MoveGlyph(owner[1][0], 1, 1);
  const std::vector<uint32_t> moved = direct();
  for (int frame = 0; frame < 4; ++frame) EXPECT_EQ(Render({0, 1}), moved) << "after a move, frame " << frame;
}

// A pass drawn directly because one of its glyphs is cut by the frame's edge
// must leave no cell behind unshaded: once that glyph is back inside, the
// other glyphs' cells are found and blended.
TEST_F(GlyphDrawTest, APassDrawnDirectlyLeavesNoUnshadedCell) {
  GlyphSprite* a = Make(kSquare, 0xFFFFFF, 0xFF0000, 0, 4, 6);
  GlyphSprite* b = Make(kBar, 0x00FF00, 0x0000FF, 0, -6, 6);
  const std::vector<GlyphSprite*> glyphs = {a, b};
  CGpuDevice* d = g_Renderer.device;
  auto direct = [&] {
    d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    DrawEachGlyph(glyphs);
    d->EndScene();
    return vstest::ReadBackBufferRgb(d, kW, kH);
  };
  EXPECT_EQ(Render({0}), direct()) << "b cut by the left edge";
  Txt_SetGlyphPosition(b, 24, 6);
  EXPECT_EQ(Render({0}), direct()) << "b inside again";
  EXPECT_EQ(Render({0}), direct()) << "and once more";
}

TEST_F(GlyphDrawTest, EachOwnerKeyDrawsOnlyItsGlyphs) {
  Make(kBar, 0xFFFFFF, 0x000000, 1, 30, 6);
  const std::vector<uint32_t> none = Render({0});
  for (uint32_t p : none) ASSERT_EQ(p, 0u);
  const std::vector<uint32_t> px = Render({1});
  EXPECT_EQ(px[11 * kW + 30 + 5], 0xFFFFFFu);
}

TEST_F(GlyphDrawTest, PreviousFrameKeepsReleasedGlyphsAndSkipsNewOnes) {
  GlyphSprite* old = Make(kBar, 0xFFFFFF, 0, 0, 0, 6);
  Font_CommitGlyphs();
  Txt_FreeGlyphSprite(old);
  Make(kBar, 0x00FF00, 0, 0, 20, 6);
  const int oldX = 5, newX = 25, y = 12;
  const std::vector<uint32_t> current = Render({0}, true);
  EXPECT_EQ(current[y * kW + oldX], 0u);
  EXPECT_EQ(current[y * kW + newX], 0x00FF00u);
  const std::vector<uint32_t> previous = Render({0}, false);
  EXPECT_EQ(previous[y * kW + oldX], 0xFFFFFFu);
  EXPECT_EQ(previous[y * kW + newX], 0u);
}

TEST_F(GlyphDrawTest, PlainModeDrawsWhiteWithoutOutline) {
  g_PConfigWord = kPConfigPlainGlyphs;
  Make(kSquare, 0x00FF00, 0xFF0000, 0, 4, 6);
  const std::vector<uint32_t> px = Render({0});
  EXPECT_EQ(px[11 * kW + 8], 0xFFFFFFu);
  EXPECT_EQ(px[11 * kW + 5], 0u) << "no outline";
}

TEST_F(GlyphDrawTest, CornerAlphasFadeTheFace) {
  GlyphSprite* g = Make(kSquare, 0xFFFFFF, 0, 0, 4, 6);
  Txt_SetGlyphAlpha(g, 0, 0, 0, 0);
  for (uint32_t p : Render({0})) ASSERT_EQ(p, 0u) << "alpha 0 is not drawn";
  Txt_SetGlyphAlpha(g, 128, 128, 128, 128);
  const uint32_t p = Render({0})[11 * kW + 8];
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 2);
}

// The draw list's glyph nodes go through the hooks the atlas installs.
TEST_F(GlyphDrawTest, DrawListGlyphNodesAreDrawnThroughTheAtlas) {
  App_WireGlyphAtlas();
  ASSERT_TRUE(DrawList_Create());
  DrawList_Hooks().setBlend = [](uint32_t code) { Gfx_SetBlendMode(code); };
  GlyphSprite* g = Txt_CreateUnregisteredGlyph(kSquare, nullptr, nullptr, nullptr, kSize, 1, 0);
  ASSERT_NE(g, nullptr);
  const uint32_t red[4] = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
  Txt_SetGlyphColours(g, red);
  Txt_SetGlyphPosition(g, 4, 6);
  ASSERT_TRUE(DrawList_AddText(g));
  CGpuDevice* d = g_Renderer.device;
  d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  d->BeginScene();
  Gfx_PushRawCoords();
  DrawList_DrawAll();
  Gfx_PopRawCoords();
  d->EndScene();
  const std::vector<uint32_t> px = Render({});
  EXPECT_EQ(px[11 * kW + 8], 0xFF0000u);
  DrawList_RemoveText(g);
  DrawList_Destroy();
  Txt_FreeUnregisteredGlyph(g);
  Font_ShutdownAtlas();
}

TEST_F(GlyphDrawTest, PagesComeBackAfterDeviceLoss) {
  Make(kSquare, 0xFFFFFF, 0, 0, 4, 6);
  EXPECT_EQ(Render({0})[11 * kW + 8], 0xFFFFFFu);
  EXPECT_EQ(GlyphAtlas_Page(0)->state, kGlyphPageUploaded);
  Font_ReleaseAtlasTextures();
  EXPECT_EQ(Font_AtlasTexture(0), nullptr);
  for (uint32_t p : Render({0})) ASSERT_EQ(p, 0u) << "nothing to draw with";
  ASSERT_TRUE(Font_RestoreAtlas());
  EXPECT_EQ(GlyphAtlas_Page(0)->state, kGlyphPageDirty);
  EXPECT_EQ(Render({0})[11 * kW + 8], 0xFFFFFFu);
}

TEST_F(GlyphDrawTest, UnregisteredGlyphsAreDrawnByTheirOwner) {
  const uint32_t f[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  GlyphSprite* g = Txt_CreateUnregisteredGlyph(kSquare, f, f, nullptr, kSize, 1, 0);
  ASSERT_NE(g, nullptr);
  Txt_SetGlyphPosition(g, 4, 6);
  for (uint32_t p : Render({0})) ASSERT_EQ(p, 0u) << "not in the table";
  EXPECT_EQ(Font_DrawGlyphOutlined(nullptr, false), 0);
  EXPECT_EQ(Font_DrawGlyphGradient(nullptr, false), 0);
  // The owner's own quad, inside a raw-coordinate section (no mapping).
  SpriteVertex v[4];
  for (int i = 0; i < 4; ++i) {
    const float x = (i & 1) ? static_cast<float>(g->right) : static_cast<float>(g->left);
    const float y = (i & 2) ? static_cast<float>(g->bottom) : static_cast<float>(g->top);
    v[i] = SpriteVertex{x - 0.5f, y - 0.5f, 0.0f, 1.0f, 0xFF00FFFFu, 0u, g->u[i], g->v[i]};
  }
  CGpuDevice* d = g_Renderer.device;
  d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  d->BeginScene();
  Gfx_SetBlendMode(kGlyphBlendFace);
  Gfx_PushRawCoords();
  EXPECT_TRUE(Font_DrawGlyphQuad(g, v));
  Gfx_PopRawCoords();
  d->EndScene();
  Txt_FreeUnregisteredGlyph(g);
  const std::vector<uint32_t> px = Render({});
  EXPECT_EQ(px[11 * kW + 8], 0x00FFFFu);
  EXPECT_EQ(px[11 * kW + 4], 0u);
}

}  // namespace glyph_draw_test
