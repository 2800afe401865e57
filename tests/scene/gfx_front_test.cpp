// Graphics front end: start-up results, the frame commit's purge and
// snapshot order, clearing the saved scene, the spiral table, the corner
// mesh and the engine hooks.
#include <gtest/gtest.h>

#include <set>

#include "core/app/app_wiring.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_services.h"
#include "graphics/gfx_device.h"
#include "scene/scene_save.h"
#include "tests/scene/scene_fixture.h"

namespace scenetest {
namespace {

// Drives the graphics system through its public calls and judges it by pixels read back from the
// device or by the global sprite lists. The drawing cases share one path: AddPixels puts a solid
// sprite in the scene, a frame commit draws and snapshots it, and ReadBack fetches the result. The
// corner mesh cases draw nothing and compare the corner arrays that Dx_BuildSpriteGeometry fills.
// The cases that start the system again wire the cache, glyph, scene and device-reset hooks before
// they call Gfx_InitSystem.
class GfxFrontTest : public SceneFixture {};

TEST_F(GfxFrontTest, DeletedSpriteIsGoneFromTheFrameKeptForThePreviousAndFreedNextCommit) {
  Sprite* s = AddPixels(Solid(8, 8, 0xFFFF0000u), 8, 8, 5, 0, 0);
  ASSERT_TRUE(s);
  Gfx_CommitFrame(0);
  Spr_Delete(s);
  // The delete only marks the sprite. This commit leaves it out of the picture but still holds its
  // record in the previous list, so the pointer s may be compared below; after the next commit it
  // may not be used.
  Gfx_CommitFrame(0);
  const auto px = ReadBack();
  // ReadBack's rows start above the game area, so row 2 of the scene is row kWindowBand + 2 here.
  EXPECT_EQ(At(px, 2, kWindowBand + 2), 0u) << "not drawn by the commit after the delete";
  bool inPrev = false;
  for (uint32_t i = 0; i < g_PrevSpriteCount; ++i) inPrev |= g_PrevSpriteList[i] == s;
  EXPECT_TRUE(inPrev);
  Gfx_CommitFrame(0);
  EXPECT_EQ(g_SpriteCount, 0u);
  EXPECT_EQ(g_PrevSpriteCount, 0u);
}

TEST_F(GfxFrontTest, ClearSceneRemovesSavedLayersAndKeepsUi) {
  for (int32_t layer = 1; layer <= 10; ++layer) ASSERT_TRUE(AddPixels(Solid(2, 2, ~0u), 2, 2, layer, 0, 0));
  ASSERT_NE(Spr_AddColourFilter(kSprFilterSepiaBlend, 9, 0), 0u);
  Sprite* button = AddPixels(Solid(2, 2, ~0u), 2, 2, 40, 0, 0);
  Sprite* generated22 = AddPixels(Solid(2, 2, ~0u), 2, 2, 22, 0, 0);
  // The last argument asks for sprite id 7. The two layer-22 sprites differ only in that, and it
  // alone decides which of them the clear removes.
  Sprite* requested22 = AddPixels(Solid(2, 2, ~0u), 2, 2, 22, 0, 0, 7);
  ASSERT_TRUE(button && generated22 && requested22);
  Gfx_CommitFrame(0);
  Gfx_ClearScene();
  // Fourteen entries went in: ten layers, one filter, the button and two on layer 22. Twelve must
  // go.
  ASSERT_EQ(g_SpriteCount, 2u) << "the button and the generated layer-22 sprite stay; the filter's copy goes too";
  EXPECT_TRUE(Spr_IsInScene(button));
  EXPECT_TRUE(Spr_IsInScene(generated22));
  EXPECT_EQ(Spr_FindById(7), nullptr);
}

TEST_F(GfxFrontTest, SpiralTable) {
  const int32_t (*t)[2] = Gfx_SpiralTable();
  ASSERT_NE(t, nullptr);
  // The first 16 blocks run along the top edge in steps of 64, from x = 0 to 960. The path then
  // turns down: block 16 keeps x = 960 and its y is -45 + 64 = 19.
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(t[i][0], 64 * i);
    EXPECT_EQ(t[i][1], -45);
  }
  EXPECT_EQ(t[16][0], 960);
  EXPECT_EQ(t[16][1], 19);
  EXPECT_EQ(t[kGfxSpiralBlocks - 1][0], 640);
  EXPECT_EQ(t[kGfxSpiralBlocks - 1][1], 275);
  // Every block of the grid exactly once.
  std::set<std::pair<int32_t, int32_t>> seen;
  for (int32_t i = 0; i < kGfxSpiralBlocks; ++i) seen.insert({t[i][0], t[i][1]});
  // A set drops duplicates, so a block visited twice would leave fewer entries than
  // kGfxSpiralBlocks.
  EXPECT_EQ(seen.size(), size_t(kGfxSpiralBlocks));
}

TEST_F(GfxFrontTest, CornerMeshMovesOnlyTheEdgesAsked) {
  Sprite* s = AddPixels(Solid(100, 40, ~0u), 100, 40, 5, 0, 0);
  ASSERT_TRUE(s);
  Dx_BuildSpriteGeometry(s);
  float* p = nullptr;
  ASSERT_TRUE(Dx_TileCorners(s, 0, &p));
  const std::vector<float> before(p, p + 8);
  // Offsets of zero must give back the corners of the plain geometry exactly.
  Spr_SetCornerMesh(s, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(Dx_TileCorners(s, 0, &p));
  EXPECT_EQ(std::vector<float>(p, p + 8), before);
  const int32_t last = Dx_TileQuadCount(s) - 1;
  ASSERT_TRUE(Dx_TileCorners(s, last, &p));
  const std::vector<float> lastBefore(p, p + 8);
  // The first and fifth values are the x offsets of the left edge's top and bottom corners.
  Spr_SetCornerMesh(s, -50, 0, 0, 0, -50, 0, 0, 0);
  ASSERT_TRUE(Dx_TileCorners(s, 0, &p));
  EXPECT_FLOAT_EQ(p[0], before[0] - 50) << "top-left";
  EXPECT_FLOAT_EQ(p[2], before[2] - 50) << "bottom-left";
  // A tile's eight floats are four x values (TL, TR, BL, BR) followed by the four y values in the
  // same order.
  for (int c = 4; c < 8; ++c) EXPECT_FLOAT_EQ(p[c], before[size_t(c)]) << "no vertical offsets";
  ASSERT_TRUE(Dx_TileCorners(s, last, &p));
  EXPECT_FLOAT_EQ(p[1], lastBefore[1]) << "the right edge stays";
  EXPECT_FLOAT_EQ(p[3], lastBefore[3]);
  // Between the edges the offset falls off linearly.
  EXPECT_FLOAT_EQ(p[0], lastBefore[0] - 50 + lastBefore[0] * 50 / 100);
}

// The offsets follow the sprite's own cells: scaled or turned, its edges move
// by the offsets asked, as an unscaled sprite's do.
TEST_F(GfxFrontTest, CornerMeshOfAScaledOrTurnedSpriteMovesItsEdgesByTheOffsets) {
  struct Case {
    float scale, rotation;
  } cases[] = {{200, 0}, {50, 0}, {100, 90}, {150, 30}};
  for (const Case& c : cases) {
    Sprite* s = AddPixels(Solid(200, 40, ~0u), 200, 40, 5, 0, 0);
    ASSERT_TRUE(s);
    Spr_SetScale(s, c.scale, false);
    Spr_SetRotation(s, c.rotation, false);
    // The geometry is built after scale and rotation are set, so the corners saved in before
    // already include both and the differences below come from the mesh alone.
    Dx_BuildSpriteGeometry(s);
    const int32_t n = Dx_TileQuadCount(s);
    std::vector<std::vector<float>> before;
    for (int32_t k = 0; k < n; ++k) {
      float* p = nullptr;
      ASSERT_TRUE(Dx_TileCorners(s, k, &p));
      before.emplace_back(p, p + 8);
    }
    Spr_SetCornerMesh(s, -50, 0, 0, 0, -50, 0, 0, 0);
    for (int32_t k = 0; k < n; ++k) {
      float* p = nullptr;
      const float* own = nullptr;
      ASSERT_TRUE(Dx_TileCorners(s, k, &p));
      ASSERT_TRUE(Dx_TileOwnCorners(s, k, &own));
      // The expected shift uses the corner's own x in the unscaled 200-wide image. At own x = 100
      // it is -50 + 25 = -25, whatever the scale or rotation.
      for (int corner = 0; corner < 4; ++corner) {
        // -50 at the left edge (own x 0), nothing at the right edge (own x 200).
        const float want = -50.0f + own[corner] * 50.0f / 200.0f;
        EXPECT_NEAR(p[corner] - before[size_t(k)][size_t(corner)], want, 1e-3)
            << "scale " << c.scale << " rotation " << c.rotation << " tile " << k << " corner " << corner;
        EXPECT_NEAR(p[4 + corner], before[size_t(k)][size_t(4 + corner)], 1e-3);
      }
    }
    Spr_Delete(s);
  }
}

TEST_F(GfxFrontTest, DeviceLossAndResetKeepTheScene) {
  ASSERT_TRUE(AddPixels(Solid(4, 4, 0xFFFF0000u), 4, 4, 5, 0, 0));
  ASSERT_NE(Spr_AddColourFilter(kSprFilterMonoBlend, 8, 0), 0u);  // a render-target entry
  Gfx_CommitFrame(0);
  // Puts the device in the state where it is lost but may be reset. A reset succeeds only once the
  // default-pool resources are released, so the filter's render target is part of the check.
  g_Renderer.device->Debug_SetLossPhase(GPULOSS_NOTRESET);
  ASSERT_TRUE(Dx_ResetDevice(false)) << "every default-pool texture was released through the hooks";
  Gfx_CommitFrame(0);
  const uint32_t grey = At(ReadBack(), 1, kWindowBand + 1);
  EXPECT_NE(grey, 0u) << "the sprite's textures came back";
  // The source is pure red, so equal blue and red bytes can only come from the mono filter.
  EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF) << "and the filter still works";
}

TEST_F(GfxFrontTest, EverythingWaitsWhileGraphicsAreDown) {
  Gfx_ShutdownSystem();
  EXPECT_EQ(g_GraphicsReady, 0);
  // With graphics down these calls must return without work, and those with a result report false
  // or 0.
  Gfx_CommitFrame(3);
  Gfx_ClearScene();
  EXPECT_FALSE(Gfx_PresentRect(nullptr));
  EXPECT_EQ(Spr_SaveScene(nullptr, 0, kSceneSaveMaxLayer), 0u);
  Gfx_ShutdownSystem();  // twice is harmless
  App_WireGraphicCache();
  App_WireGlyphAtlas();
  App_WireScene();
  App_WireDeviceReset();
  ASSERT_EQ(Gfx_InitSystem(nullptr, "again", kGfxRenderModeDirect3D), 1);
  EXPECT_EQ(g_GraphicsReady, 1);
}

TEST_F(GfxFrontTest, InitAgainRestartsCleanly) {
  ASSERT_TRUE(AddPixels(Solid(2, 2, ~0u), 2, 2, 5, 0, 0));
  // There is no shutdown first: the second init itself must empty the scene and set the id counter
  // back to 0.
  App_WireGraphicCache();
  App_WireGlyphAtlas();
  App_WireScene();
  App_WireDeviceReset();
  ASSERT_EQ(Gfx_InitSystem(nullptr, "again", kGfxRenderModeDirect3D), 1);
  EXPECT_EQ(g_SpriteCount, 0u);
  EXPECT_EQ(g_SpriteIdCounter, 0u);
}

// A plain TEST, without the fixture, so no graphics system is up before the init that has to fail.
TEST(GfxFrontStart, DeviceThatCannotBeMadeFailsSilently) {
  GpuAdapterConfig a = gfxtest::Adapter();
  a.caps.maxTextureWidth = a.caps.maxTextureHeight = 512;  // too small for the game
  Gpu_SetAdapterConfig(&a);
  App_WireGraphicCache();
  App_WireGlyphAtlas();
  App_WireScene();
  App_WireDeviceReset();
  EXPECT_EQ(Gfx_InitSystem(nullptr, "test", kGfxRenderModeDirect3D), 0);
  EXPECT_EQ(g_GraphicsReady, 0);
  // The adapter setting is global, so it is cleared here while the local a still exists.
  Gpu_SetAdapterConfig(nullptr);
}

TEST_F(GfxFrontTest, EngineHooksReachTheFrontEnd) {
  App_WireGraphics();
  ASSERT_TRUE(AddPixels(Solid(4, 4, 0xFF0000FFu), 4, 4, 5, 0, 0));
  g_VmServices.commitFrame(0);
  // The read-back value carries no alpha: 0xFF0000FF comes back as 0x0000FF.
  EXPECT_EQ(At(ReadBack(), 1, kWindowBand + 1), 0x0000FFu);
  EXPECT_EQ(g_EngineHooks.gfxTestDeviceState(), kGfxDeviceOk);
  EXPECT_EQ(g_EngineHooks.gfxPresentRect(0, 0, 10, 10), 1);
  g_EngineHooks.gfxShutdown();
  EXPECT_EQ(g_GraphicsReady, 0);
  EXPECT_EQ(g_EngineHooks.gfxInitSystem(nullptr, nullptr, kGfxRenderModeDirect3D), 1);
}

}  // namespace
}  // namespace scenetest
