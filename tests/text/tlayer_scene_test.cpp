// Text layers and a text block through the real scene renderer: registered
// glyphs of owner key 0 over the sprites of layers below 30, owner key 1 over
// those below 60, other owner keys not drawn, and the block's glyphs in the
// draw list on top. Compared with tests/data/text/tlayer_scene.ppm (run with
// VS_UPDATE_GOLDEN=1 to write it again after an intended change).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/scr_services.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "tests/text/tlayer_shapes.h"
#include "text/tblock_block.h"
#include "text/tlayer_layer.h"

namespace {

constexpr int32_t kCropW = 128, kCropH = 80;

class TextSceneTest : public scenetest::SceneFixture {
 protected:
  void SetUp() override {
    scenetest::SceneFixture::SetUp();
    g_OptionWord = 0;
    g_TextStyleSetting = 0;
    ASSERT_EQ(Txt_Startup(), 1);
    ASSERT_TRUE(tlshapes::LoadFont());
  }
  void TearDown() override {
    if (block_) Txt_FreeBlock(block_);
    Txt_Shutdown();
    scenetest::SceneFixture::TearDown();
  }

  TextBlock* block_ = nullptr;
};

TEST_F(TextSceneTest, GlyphPassesBetweenTheLayerBands) {
  // A grey backdrop at layer 5 and a dark red bar at layer 40 over the right half.
  AddPixels(scenetest::Solid(kCropW, kCropH, 0xFF404040u), kCropW, kCropH, 5, 0, 0);
  AddPixels(scenetest::Solid(kCropW / 2, kCropH, 0xFF600000u), kCropW / 2, kCropH, 40, kCropW / 2, 0);

  ASSERT_EQ(Txt_AddLayer(tlshapes::WithRuby(tlshapes::Layer(10, 6, 12, 0xFFFFFF, 0x2050FF)), 0, 0), 10);
  ASSERT_EQ(Txt_PutString(Txt_FindLayer(10), SJIS("\\{漢字|かんじ}漢字").c_str()), 4);
  // Owner key 1 is drawn above layer 40, owner key 2 (a screen's own layer) not at all.
  ASSERT_EQ(Txt_AddLayer(tlshapes::Layer(11, 70, 34, 0x00FF00, 0x000000), 1, 0), 11);
  ASSERT_EQ(Txt_PutString(Txt_FindLayer(11), SJIS("漢").c_str()), 1);
  ASSERT_EQ(Txt_AddLayer(tlshapes::Layer(12, 6, 34, 0xFF00FF, 0x000000), 2, 0), 12);
  ASSERT_EQ(Txt_PutString(Txt_FindLayer(12), SJIS("字").c_str()), 1);

  block_ = Txt_CreateBlock(tlshapes::NameBlock(56), 0);
  ASSERT_NE(block_, nullptr);
  ASSERT_EQ(Txt_LayoutBlock(block_, 1, "A", 0, nullptr, nullptr, 0), 20);

  // A whole frame as the game draws it: the per-frame work, mapped (windowed,
  // the game area starts below the window's band), and the overlays.
  Dx_RenderFrame(true, true, true);
  const std::vector<uint32_t> frame = ReadBack();
  const std::vector<uint32_t> px = Crop(frame, 0, kWindowBand, kCropW, kCropH);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kCropW + x]; };
  EXPECT_EQ(at(6 + 1, 12 + 1), 0xFFFFFFu) << "owner key 0 over the backdrop";
  EXPECT_EQ(at(78, 12 + 7), 0x600000u) << "owner key 0 under the layer-40 bar";
  EXPECT_EQ(at(70 + 1, 34 + 1), 0x00FF00u) << "owner key 1 over the layer-40 bar";
  for (int y = 34; y < 50; ++y)
    for (int x = 6; x < 22; ++x) ASSERT_NE(at(x, y), 0xFF00FFu) << "owner key 2 is not the scene's";
  bool yellow = false;
  for (int y = 56; y < 72; ++y)
    for (int x = 6; x < 50; ++x) yellow |= at(x, y) == 0xFFCC00u;
  EXPECT_TRUE(yellow) << "the name's glyphs in the draw list";

  // Exact, except for ±1 in the ruby rows, whose pictures are filtered down to 8 pixels.
  vstest::ExpectMatchesGolden(vstest::DataDir() / "text" / "tlayer_scene.ppm", px, kCropW, kCropH, {1, 13, 1});
}

}  // namespace
