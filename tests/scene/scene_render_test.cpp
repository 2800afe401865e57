// Golden images of small scenes drawn by the real renderer on the headless
// device: layers and alpha, colour modulation, rotation and scale, clips and
// the colour-filter pair. The fixtures are tests/data/scene/*.ppm; run with
// VS_UPDATE_GOLDEN=1 to write them again after an intended change.
#include <gtest/gtest.h>

#include "tests/scene/scene_fixture.h"

namespace scenetest {
namespace {

// Builds small scenes from pixel sprites, changes their state, draws one or two frames and reads
// the back buffer. Single pixels are checked before the golden picture, so a failure names the
// broken property and not just a picture that differs. Render draws unmapped, so a sprite at (8,
// 8) starts at pixel (8, 8). The frame that Gfx_CommitFrame draws is mapped, and its game area
// starts kWindowBand rows further down.
class SceneRenderTest : public SceneFixture {};

TEST_F(SceneRenderTest, LayersAlphaAndColourGolden) {
  ASSERT_NE(Spr_AddColourPlane(0, 0xFF203040u, 1, 0), 0u);
  Sprite* top = AddPixels(Quadrants(32, 32), 32, 32, 5, 8, 8);
  // Covers x 24 to 55 and y 16 to 47, so it overlaps both quadrant images.
  Sprite* veil = AddPixels(Solid(32, 32, 0xFFFFFFFFu), 32, 32, 6, 24, 16);
  // Inserted last but on a lower layer: drawn below the others.
  Sprite* under = AddPixels(Quadrants(32, 32), 32, 32, 3, 32, 24);
  ASSERT_TRUE(top && veil && under);
  Spr_SetAlpha(veil, 128, false);
  Spr_SetRgb(under, 255, 128, 0, false);
  const auto px = Render();
  EXPECT_EQ(At(px, 2, 2), 0x203040u) << "background plane";
  EXPECT_EQ(At(px, 9, 9), 0xFF0000u) << "top-left quadrant of the layer-5 image";
  // Pixel (62, 54) is (30, 30) inside the image placed at (32, 24). That is the white quadrant,
  // clear of the veil, which ends at x 55.
  EXPECT_EQ(At(px, 62, 54) & 0xFFu, 0u) << "bottom-right of the modulated image: white x (255,128,0) has no blue";
  EXPECT_EQ(At(px, 62, 54) >> 16, 0xFFu);
  // Tolerance 0: the blended and modulated pixels must match the stored picture exactly.
  ExpectGolden(Crop(px, 0, 0, 80, 64), 80, 64, "layers_alpha.ppm", 0);
}

TEST_F(SceneRenderTest, RotationAndScaleGolden) {
  Sprite* turned = AddPixels(Quadrants(32, 16), 32, 16, 5, 16, 16);
  Sprite* half = AddPixels(Quadrants(32, 32), 32, 32, 5, 64, 8);
  Sprite* twice = AddPixels(Quadrants(16, 16), 16, 16, 5, 72, 48);
  Sprite* flipped = AddPixels(Quadrants(32, 16), 32, 16, 5, 8, 64);
  ASSERT_TRUE(turned && half && twice && flipped);
  Spr_SetCentre(turned, 16, 8);
  Spr_SetRotation(turned, 90, false);
  Spr_SetCentre(half, 16, 16);
  // Scale is in percent: 50 halves the image and 200 doubles it.
  Spr_SetScale(half, 50, false);
  Spr_SetCentre(twice, 8, 8);
  Spr_SetScale(twice, 200, false);
  Spr_SetCentre(flipped, 16, 8);
  Spr_SetRotationXYZ(flipped, 180, 0, 0, false);
  const auto px = Render();
  // rotX 180 mirrors vertically: the bottom row (blue left) is now on top.
  EXPECT_EQ(At(px, 10, 65), 0x0000FFu);
  // Local (2, 14) was in the blue bottom-left quadrant before the flip, so red here shows that the
  // rows really changed places.
  EXPECT_EQ(At(px, 10, 78), 0xFF0000u);
  ExpectGolden(Crop(px, 0, 0, 112, 96), 112, 96, "rotate_scale.ppm", 1);
}

TEST_F(SceneRenderTest, ClipAndColourFilterGolden) {
  Sprite* clipped = AddPixels(Quadrants(32, 32), 32, 32, 5, 8, 8);
  Sprite* plain = AddPixels(Quadrants(32, 32), 32, 32, 5, 48, 8);
  ASSERT_TRUE(clipped && plain);
  // The rectangle is in the sprite's own pixels. Screen pixel (9, 9) is local (1, 1) and falls
  // outside; taken as screen coordinates, the same rectangle would contain it.
  Spr_SetClip(clipped, SpriteRect{4, 4, 28, 20}, false);
  // The filter on layer 8 changes what lies below it, here the two images on layer 5.
  ASSERT_NE(Spr_AddColourFilter(kSprFilterMonoBlend, 8, 0), 0u);
  // Above the filter: keeps its colours.
  ASSERT_TRUE(AddPixels(Quadrants(32, 16), 32, 16, 9, 8, 48));
  const auto px = Render();
  EXPECT_EQ(At(px, 9, 9), 0u) << "outside the clip";
  // Local (2, 2) of the unclipped image, red before filtering. Equal channels prove that it is
  // grey; the level itself is left to the golden picture.
  const uint32_t grey = At(px, 50, 10);
  EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF) << "filtered to grey";
  EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
  EXPECT_EQ(At(px, 9, 49), 0xFF0000u) << "above the filter";
  ExpectGolden(Crop(px, 0, 0, 96, 72), 96, 72, "clip_filter.ppm", 1);
}

TEST_F(SceneRenderTest, RasterWaveGolden) {
  Sprite* s = AddPixels(Quadrants(48, 32), 48, 32, 5, 16, 8);
  ASSERT_TRUE(s);
  Spr_SetRaster(s, 6.0f, 0.4f, 0, false);
  const auto px = Render();
  // Both pixels lie in the left column of the red quadrant, at image rows 0 and 4. Without the
  // wave they would be equal.
  EXPECT_NE(At(px, 16, 8), At(px, 16, 12)) << "rows are shifted by the wave";
  ExpectGolden(Crop(px, 0, 0, 80, 48), 80, 48, "raster.ppm", 1);
}

TEST_F(SceneRenderTest, PreviousFrameDrawsTheCommittedState) {
  Sprite* s = AddPixels(Solid(4, 4, 0xFFFF0000u), 4, 4, 5, 0, 0);
  ASSERT_TRUE(s);
  // The commit stores the current state as the previous one. The move below then changes the
  // current state alone, so the two differ.
  Gfx_CommitFrame(0);
  Spr_SetPos(s, 20, 0, false);
  // The second argument picks the state to draw: false here for the committed one, true in Render
  // for the current one.
  Dx_RenderFrame(false, false, false);
  auto px = ReadBack();
  EXPECT_EQ(At(px, 1, 1), 0xFF0000u) << "the previous frame shows the old place";
  EXPECT_EQ(At(px, 21, 1), 0u);
  px = Render();
  EXPECT_EQ(At(px, 1, 1), 0u);
  EXPECT_EQ(At(px, 21, 1), 0xFF0000u);
}

TEST_F(SceneRenderTest, ScreenCopyWithoutItsFilterDoesNotSwallowTheFrame) {
  ASSERT_NE(Spr_AddColourFilter(kSprFilterMonoBlend, 8, 0), 0u);
  Sprite* filter = nullptr;
  // The factory adds a pair, the screen copy and the filter, so the filter is looked up by its
  // kind.
  for (uint32_t i = 0; i < g_SpriteCount; ++i)
    if (g_SpriteList[i]->kind == kSprKindColourFilter) filter = g_SpriteList[i];
  ASSERT_TRUE(filter);
  // The copy stays visible and still starts its capture, though the filter that would use it is
  // skipped.
  Spr_SetShowBits(filter, false, kSprShowSelf);  // the filter is not drawn this frame
  ASSERT_TRUE(AddPixels(Solid(4, 4, 0xFFFF0000u), 4, 4, 5, 0, 0));
  ASSERT_TRUE(AddPixels(Solid(4, 4, 0xFF00FF00u), 4, 4, 40, 10, 0));
  const auto px = Render();
  EXPECT_EQ(g_Renderer.rawCoordDepth, 0) << "the copy's raw section is closed at the end of the scene";
  EXPECT_EQ(At(px, 11, 1), 0x00FF00u) << "what was captured reaches the back buffer";
  EXPECT_EQ(At(px, 1, 1), 0xFF0000u) << "unfiltered, as the filter is not drawn";
  Gfx_CommitFrame(0);
  EXPECT_EQ(At(ReadBack(), 11, kWindowBand + 1), 0x00FF00u) << "the next frame is mapped and shown";
}

TEST_F(SceneRenderTest, FrameCommitDrawsMappedIntoTheWindowArea) {
  ASSERT_TRUE(AddPixels(Solid(4, 4, 0xFF00FF00u), 4, 4, 5, 0, 0));
  Gfx_CommitFrame(0);
  const auto px = ReadBack();
  EXPECT_EQ(At(px, 1, kWindowBand + 1), 0x00FF00u);
  // The sprite starts at game row 0, so the row just above the band's end must hold nothing of it.
  EXPECT_EQ(At(px, 1, kWindowBand - 1), 0u) << "the band above the game area stays black";
}

}  // namespace
}  // namespace scenetest
