// Transition captures: both frames in two tile sets with one-pixel borders,
// which types capture, the push types' capture without battle sprites, the
// re-capture after a device reset, and drawing rectangles of the frames.
#include "scene/spr_factory.h"
#include "tests/scene/trans_fixture.h"

namespace {

using namespace transtest;

// Adds nothing to the shared transition fixture; it gives these tests a suite name of their own.
class TransCapture : public TransTest {};

TEST_F(TransCapture, CaptureHoldsBothFramesAtOneToOneWithBorders) {
  Dx_CaptureToTiles(1);
  for (bool oldFrame : {true, false}) {
    Dx_BeginScene();
    Gfx_SetBlendMode(0x30000);
    Dx_DrawTransitionTiles(oldFrame);
    Dx_EndScene(false);
    EXPECT_EQ(MaxDiff(Frame(), Picture(oldFrame)), 0) << (oldFrame ? "old" : "new");
  }
  // The last column (x 1016) holds source columns 1015..1023 in texels 0..8,
  // the last row (y 508) source rows 507..613 in texels 0..106.
  CGpuSurface* s = nullptr;
  // Tiles advance by 254 pixels, 256 less the two border texels, which makes 5 columns and 3 rows.
  // Index 14 is thus the last tile, at x = 4 * 254 = 1016 and y = 2 * 254 = 508.
  ASSERT_EQ(g_TransitionTiles.setA[14]->GetSurfaceLevel(0, &s), GPU_OK);
  CGpuSurface* sys = nullptr;
  g_Renderer.device->CreateOffscreenPlainSurface(256, 256, g_Renderer.textureFormat, GPUPOOL_SYSTEMMEM, &sys);
  // The texels are read from a system memory copy, which must have the same size and format as the
  // tile for this call to succeed.
  ASSERT_EQ(g_Renderer.device->GetRenderTargetData(s, sys), GPU_OK);
  GpuLockedRect lr;
  sys->LockRect(&lr, nullptr, 0);
  auto texel = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch)[x] &
           0xFFFFFFu;
  };
  // Texel 0 is the border, one pixel before the tile's own area: 1016 - 1 = 1015 and 508 - 1 =
  // 507. Texel (8, 106) is then source pixel (1023, 613), the last of the frame.
  EXPECT_EQ(texel(0, 0), OldPixel(1015, 507) & 0xFFFFFFu);
  EXPECT_EQ(texel(8, 106), OldPixel(1023, 613) & 0xFFFFFFu);
  EXPECT_EQ(texel(3, 50), OldPixel(1018, 557) & 0xFFFFFFu);
  sys->UnlockRect();
  sys->Release();
  // GetSurfaceLevel hands out a reference of its own, which has to be given back as well as the
  // copy.
  s->Release();
}

TEST_F(TransCapture, PushCapturesLeaveOutTheBattleSprites) {
  Dx_TransitionRenderHook() = nullptr;  // the real scene this time
  Sprite* red = Spr_FindById(Spr_AddColourPlane(0, 0xFFFF0000u, 1, 0));
  Sprite* blue = Spr_FindById(Spr_AddColourPlane(0, 0xFF0000FFu, 2, 0));
  ASSERT_TRUE(red && blue);
  // Blue covers red at the sampled point, so marking blue as a battle sprite lets the colour there
  // tell whether the capture left it out.
  blue->passBits |= kTransPassBattle;
  Spr_PurgeDeleted();
  // The snapshot is taken after the pass bit is set and before the captures, so that the old frame
  // also knows blue as a battle sprite.
  Spr_SnapshotScene();
  auto centreOf = [](bool oldFrame) {
    Dx_BeginScene();
    Gfx_SetBlendMode(0x30000);
    Dx_DrawTransitionTiles(oldFrame);
    Dx_EndScene(false);
    return Frame()[size_t(300) * kW + 500];
  };
  Dx_CaptureToTiles(25);
  EXPECT_EQ(centreOf(true), 0xFF0000u);
  EXPECT_EQ(centreOf(false), 0xFF0000u);
  Dx_CaptureToTiles(5);
  EXPECT_EQ(centreOf(true), 0x0000FFu);
  EXPECT_EQ(centreOf(false), 0x0000FFu);
}

TEST_F(TransCapture, TypesWithoutCaptureLeaveTheTilesAlone) {
  Dx_CaptureToTiles(1);
  // The capturing types do not form one range: 27 and 30 capture while 28, 29 and 31 do not, and
  // 1001 does while 1000 does not. The lists therefore test both sides of such borders.
  for (uint32_t type : {0u, 14u, 19u, 28u, 29u, 31u, 1000u, 0x10000u}) EXPECT_FALSE(Dx_TypeCaptures(type)) << type;
  for (uint32_t type : {1u, 13u, 20u, 27u, 30u, 100u, 1001u, 1002u}) EXPECT_TRUE(Dx_TypeCaptures(type)) << type;
}

TEST_F(TransCapture, DeviceResetCapturesTheRunningTransitionAgain) {
  Dx_StartWipe(1, 1000, 0);
  Dx_ReleaseTransitionTextures();
  EXPECT_FALSE(g_TransitionTiles.ready);
  ASSERT_TRUE(Dx_RestoreTransitionTiles());
  // At the start time the wipe shows the old frame, and 1000 ms later the new one, still returning
  // 0. Both pictures must come from the tiles captured again after the release.
  EXPECT_EQ(Gfx_StepTransition(1000, 1000), 0);
  EXPECT_EQ(MaxDiff(Frame(), Picture(true)), 0);
  EXPECT_EQ(Gfx_StepTransition(1000, 2000), 0);
  EXPECT_EQ(MaxDiff(Frame(), Picture(false)), 0);
}

TEST_F(TransCapture, RectanglesOfAFrameLandWhereAsked) {
  Dx_CaptureToTiles(1);
  Dx_BeginScene();
  Gfx_SetBlendMode(0x30000);
  // Old columns 500..800 of rows 200..450 (across tile edges) drawn at (10, 20).
  Dx_DrawTilesRect(10, 20, Rect{500, 200, 800, 450}, true);
  Dx_DrawTilesRectB(Rect{900, 500, 1024, 614});
  Dx_EndScene(false);
  const Image f = Frame();
  int worst = 0;
  for (int32_t y = 0; y < 250; ++y)
    for (int32_t x = 0; x < 300; ++x) {
      const uint32_t want = OldPixel(500 + x, 200 + y) & 0xFFFFFFu, got = f[size_t(20 + y) * kW + 10 + x];
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(Channel(got, k) - Channel(want, k)));
    }
  EXPECT_EQ(worst, 0);
  EXPECT_EQ(MaxDiff(f, Picture(false), 900, 500, kW, kH), 0);
  EXPECT_EQ(f[size_t(5) * kW + 5], 0u);  // nothing else drawn
}

}  // namespace
