// Scene renderer: image geometry (rotation, 3-D flip, scale), repeated
// images, the band order around the two glyph passes, the battle's bands,
// hooks of the per-frame work, and the thumbnail pass.
#include <gtest/gtest.h>

#include <climits>

#include <vector>

#include "tests/scene/scene_fixture.h"

namespace {

using scenetest::Solid;

// Checks the scene renderer at three depths. The geometry cases build an image that is not drawn
// and read tile 0's corners through Corner. The drawing cases put coloured sprites on chosen
// layers, call Render and probe single pixels to see which layer won. The hook cases replace
// entries of Dx_RenderHooks with small lambdas that paint or record their calls. Those lambdas
// capture nothing, so what they record goes into variables at namespace scope, which each case
// clears before use.
class GfxRenderTest : public scenetest::SceneFixture {
 protected:
  // No pixels are passed, as only the geometry matters. Each test that calls this ends with
  // Spr_Destroy on the result.
  static Sprite* Image(int32_t w, int32_t h) {
    Sprite* s = Spr_CreateFromPixels(nullptr, w, h, 5, false);
    EXPECT_TRUE(s);
    return s;
  }
  // Corner c (0 TL, 1 TR, 2 BL, 3 BR) of tile 0 after the geometry is built.
  static SpritePoint Corner(Sprite* s, int c) {
    // The build comes first on every call, so a change made to the sprite since the last call
    // shows in the corners.
    Dx_BuildSpriteGeometry(s);
    float* p = nullptr;
    EXPECT_TRUE(Dx_TileCorners(s, 0, &p));
    return p ? SpritePoint{p[c], p[4 + c]} : SpritePoint{0, 0};
  }
};

TEST_F(GfxRenderTest, Rotation90AboutTheCentre) {
  Sprite* s = Image(100, 50);
  Spr_SetCentre(s, 50, 25);
  Spr_SetRotation(s, 90, false);
  // From the centre (50, 25) the corner lies at (-50, -25). The quarter turn takes (x, y) to (y,
  // -x), here (-25, 50), and adding the centre back gives (25, 75).
  const SpritePoint tl = Corner(s, 0);
  EXPECT_NEAR(tl.x, 25, 1e-3);
  EXPECT_NEAR(tl.y, 75, 1e-3);
  Spr_Destroy(s, true);
}

// Source offsets and clips near the 32-bit limits (from animations or saves)
// make an empty source rectangle, not an overflow: nothing is drawn and the
// frame goes on. (The sanitizer build fails on the overflow itself.)
TEST_F(GfxRenderTest, ExtremeSourceOffsetsAndClipsDrawNothing) {
  struct Case {
    int32_t srcX, srcY, clipRight, clipBottom;
  } cases[] = {{INT32_MAX - 5, 0, 8, 8}, {0, INT32_MAX, 8, 8}, {INT32_MIN, 0, 8, 8}, {0, 0, INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    Sprite* s = AddPixels(scenetest::Solid(8, 8, 0xFFFF0000u), 8, 8, 5, 10, 10);
    ASSERT_TRUE(s);
    Spr_SetSrcOffset(s, c.srcX, c.srcY, false);
    Spr_SetClip(s, SpriteRect{0, 0, c.clipRight, c.clipBottom}, false);
    const std::vector<uint32_t> frame = Render();
    // With no source offset the image may be drawn, so the last case only has to get through
    // Render.
    if (c.srcX != 0 || c.srcY != 0) {
      EXPECT_EQ(At(frame, 12, 12), 0u) << c.srcX << " " << c.srcY;
    }
    Spr_Delete(s);
    Gfx_CommitFrame(0);
  }
}

TEST_F(GfxRenderTest, RotX180MirrorsVertically) {
  Sprite* s = Image(20, 10);  // one tile
  Spr_SetCentre(s, 10, 5);
  Spr_SetRotationXYZ(s, 180, 0, 0, false);
  // A half turn about the x axis keeps x and mirrors y about the centre's 5, so 0 becomes 10 and
  // 10 becomes 0. With a single tile, its corners 0 and 3 are those of the whole image.
  const SpritePoint tl = Corner(s, 0), br = Corner(s, 3);
  ASSERT_EQ(Dx_TileQuadCount(s), 1);
  EXPECT_NEAR(tl.x, 0, 1e-2);
  EXPECT_NEAR(tl.y, 10, 1e-2);
  EXPECT_NEAR(br.x, 20, 1e-2);
  EXPECT_NEAR(br.y, 0, 1e-2);
  Spr_Destroy(s, true);
}

TEST_F(GfxRenderTest, ScaleAboutTheCentreAndOnlyRebuiltWhenDirty) {
  Sprite* s = Image(40, 20);
  Spr_SetCentre(s, 40, 20);
  Spr_SetScale(s, 50, false);
  // At 50 percent the corner's distance from the centre halves: x = 40 - 40 * 0.5 = 20 and y = 20
  // - 20 * 0.5 = 10.
  EXPECT_NEAR(Corner(s, 0).x, 20, 1e-4);
  EXPECT_NEAR(Corner(s, 0).y, 10, 1e-4);
  // Moving costs no rebuild: the corners are relative to the position.
  Spr_SetPos(s, 300, 200, false);
  EXPECT_NEAR(Corner(s, 0).x, 20, 1e-4);
  Spr_Destroy(s, true);
}

TEST_F(GfxRenderTest, RepeatedImageStartsLeftOfTheScreenAndCoversIt) {
  std::vector<uint32_t> px(300 * 2);
  // Each column's colour is its own number, in both rows, so a pixel read back tells which source
  // column landed there.
  for (int32_t x = 0; x < 300; ++x) px[size_t(x)] = px[size_t(300 + x)] = 0xFF000000u | uint32_t(x);
  Sprite* s = AddPixels(px, 300, 2, 5, 100, 10);
  ASSERT_TRUE(s);
  // Position 100 steps back one width to -200. Four copies would end at x = 1000, short of the
  // right edge at 1023, so a fifth is needed.
  s->chainMode = 1;
  const auto out = Render();
  // Starts at -200: screen x shows column (x + 200) mod 300, five copies across.
  for (int32_t x : {0, 99, 100, 399, 700, 1023}) EXPECT_EQ(At(out, x, 10), uint32_t((x + 200) % 300)) << x;
  EXPECT_EQ(At(out, 5, 12), 0u) << "not repeated down";
}

// Band order: owner-key-0 glyphs come after layer 29 and before layer 30, the
// key-1 glyphs after layer 59 and before 60. Each hook paints its half.
void PaintHalf(int32_t key) {
  // Key 0 covers columns 0 to 49, other keys columns 50 to 99, both in rows 0 to 9. The half pixel
  // taken off each coordinate puts the quad's edges between Direct3D 9 pixel centres, so exactly
  // these pixels are filled.
  const float x0 = key == 0 ? 0.0f : 50.0f;
  const uint32_t colour = key == 0 ? 0xFF111111u : 0xFF222222u;
  SpriteVertex v[4] = {{x0 - 0.5f, -0.5f, 0, 1, colour, 0, 0, 0},
                       {x0 + 49.5f, -0.5f, 0, 1, colour, 0, 0, 0},
                       {x0 - 0.5f, 9.5f, 0, 1, colour, 0, 0, 0},
                       {x0 + 49.5f, 9.5f, 0, 1, colour, 0, 0, 0}};
  // The vertices are already in screen pixels. The push must be matched by the pop below, or later
  // drawing would keep the raw coordinates.
  Gfx_PushRawCoords();
  const int32_t count = 2;
  Dx_DrawVertexList(0x13010008u, GPUPT_TRIANGLESTRIP, v, &count);
  Gfx_PopRawCoords();
}

TEST_F(GfxRenderTest, GlyphPassesSitBetweenTheBands) {
  Dx_RenderHooks().drawLayerGlyphs = [](int32_t key, bool, bool) {
    PaintHalf(key);
    return 1;
  };
  // Layers 29 and 30 lie under the key-0 half and layers 59 and 60 under the key-1 half, without
  // overlapping each other, so each probe compares one sprite with one glyph pass.
  ASSERT_TRUE(AddPixels(Solid(20, 10, 0xFF0000FFu), 20, 10, 29, 0, 0));
  ASSERT_TRUE(AddPixels(Solid(20, 10, 0xFF00FF00u), 20, 10, 30, 25, 0));
  ASSERT_TRUE(AddPixels(Solid(20, 10, 0xFFFF0000u), 20, 10, 59, 55, 0));
  ASSERT_TRUE(AddPixels(Solid(20, 10, 0xFFFFFFFFu), 20, 10, 60, 80, 0));
  const auto out = Render();
  EXPECT_EQ(At(out, 10, 5), 0x111111u) << "layer 29 under the first glyph pass";
  EXPECT_EQ(At(out, 35, 5), 0x00FF00u) << "layer 30 over it";
  EXPECT_EQ(At(out, 65, 5), 0x222222u) << "layer 59 under the second glyph pass";
  EXPECT_EQ(At(out, 90, 5), 0xFFFFFFu) << "layer 60 over it";
}

int g_GlyphKeys[2];
bool g_Suspended;

TEST_F(GfxRenderTest, BattleStandsInForTheLowBands) {
  g_GlyphKeys[0] = g_GlyphKeys[1] = 0;
  g_Suspended = false;
  DxRenderHooks& h = Dx_RenderHooks();
  h.drawLayerGlyphs = [](int32_t key, bool, bool) {
    // The mask keeps the index within the two counters.
    ++g_GlyphKeys[key & 1];
    return 1;
  };
  h.battleDrawing = [] { return true; };
  h.battleSuspended = [] { return g_Suspended; };
  ASSERT_TRUE(AddPixels(Solid(4, 4, 0xFF0000FFu), 4, 4, 5, 0, 0));
  ASSERT_TRUE(AddPixels(Solid(4, 4, 0xFF00FF00u), 4, 4, 30, 10, 0));
  auto out = Render();
  EXPECT_EQ(At(out, 1, 1), 0u) << "scene below layer 30 is not drawn while the battle runs";
  EXPECT_EQ(At(out, 11, 1), 0x00FF00u);
  EXPECT_EQ(g_GlyphKeys[0], 0);
  EXPECT_EQ(g_GlyphKeys[1], 1);
  // The counters are not cleared between the frames, so the final 1 for key 0 means its pass ran
  // in the second frame only.
  g_Suspended = true;
  out = Render();
  EXPECT_EQ(At(out, 1, 1), 0x0000FFu) << "suspended for a script event: the normal bands follow";
  EXPECT_EQ(g_GlyphKeys[0], 1);
}

std::vector<int> g_Calls;

TEST_F(GfxRenderTest, PreworkAndEffectHooksRunInOrder) {
  g_Calls.clear();
  DxRenderHooks& h = Dx_RenderHooks();
  // The numbers group the stages: 1 to 4 pre-work, 10 to 12 effects, 20 plus the key for glyphs,
  // 30 and 31 for menu and cursor. The expected vector therefore checks order and count together.
  h.txtUpdateReveals = [] { g_Calls.push_back(1); };
  h.snowUpdate = [] { g_Calls.push_back(2); };
  h.menuStepAll = [] { g_Calls.push_back(3); };
  h.cursorUpdate = [] { g_Calls.push_back(4); };
  h.snowDrawBack = [](bool) { g_Calls.push_back(10); };
  h.frameOverlayDraw = [](bool, bool) { g_Calls.push_back(11); };
  h.snowDrawFront = [](bool) { g_Calls.push_back(12); };
  h.drawLayerGlyphs = [](int32_t key, bool, bool) {
    g_Calls.push_back(20 + key);
    return 1;
  };
  h.menuDrawAll = [] { g_Calls.push_back(30); };
  h.cursorDraw = [] { g_Calls.push_back(31); };
  Dx_RenderFrame(true, true, true);
  EXPECT_EQ(g_Calls, (std::vector<int>{1, 2, 3, 4, 10, 11, 12, 20, 21, 30, 31}));
  g_Calls.clear();
  Dx_RenderFrame(false, true, true);
  EXPECT_EQ(g_Calls, (std::vector<int>{10, 11, 12, 20, 21})) << "no pre-work and no overlays";
  EXPECT_FALSE(Dx_PreworkActive());
}

TEST_F(GfxRenderTest, ThumbnailSkipsMiddleLayersAndScales) {
  ASSERT_TRUE(AddPixels(Solid(1024, 614, 0xFF0000FFu), 1024, 614, 1, 0, 0));
  ASSERT_TRUE(AddPixels(Solid(512, 614, 0xFFFF0000u), 512, 614, 15, 0, 0));  // skipped
  ASSERT_TRUE(AddPixels(Solid(512, 307, 0xFF00FF00u), 512, 307, 27, 512, 307));
  // An eighth of 1024 x 614 is 128 x 76.75, rounded up to 77 rows. The capture takes its row pitch
  // in bytes, hence 128 * 4.
  std::vector<uint32_t> thumb(128 * 77);
  EXPECT_EQ(Gfx_CaptureScene(thumb.data(), 128, 77, 128 * 4), 1);
  // Thumbnail pixel (10, 10) is scene pixel (80, 80), inside the red layer-15 sprite. Blue there
  // shows that this layer was left out. Pixel (100, 60) is scene (800, 480), inside the green one.
  EXPECT_EQ(thumb[size_t(10) * 128 + 10] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(thumb[size_t(60) * 128 + 100] & 0xFFFFFF, 0x00FF00u) << "layer 27, scaled by 1/8";
  EXPECT_EQ(thumb[size_t(60) * 128 + 10] & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
