// A text layer with ruby and a bracketed, outlined name in a text block,
// drawn through the software device: the registered glyph pass of owner key
// 0 and the draw list's text nodes, compared with a golden image.
//
// The golden image is tests/data/text/tlayer_ruby_name.ppm; run the test with
// VS_UPDATE_GOLDEN=1 to write it again after an intended change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "platform/plat_text.h"
#include "scene/draw_list.h"
#include "screens/scr_services.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "tests/text/glyph_device.h"
#include "tests/text/tlayer_shapes.h"
#include "text/font_data.h"
#include "text/glyph_draw.h"
#include "text/tblock_block.h"
#include "text/tlayer_layer.h"

namespace {

constexpr int kW = 128, kH = 80;

class TextGoldenTest : public vstest::EngineTest {
 protected:
  void SetUp() override {
    g_Renderer.fullscreen = false;
    ASSERT_NO_FATAL_FAILURE(glyphtest::StartDevice(kW, kH));
    g_PConfigWord = 0;
    g_OptionWord = 0;
    g_TextStyleSetting = 0;
    ASSERT_TRUE(DrawList_Create());
    ASSERT_EQ(Txt_Startup(), 1);
    // The draw list's glyph nodes go to the atlas, and its blend hook to the
    // blend codes, as the composition root joins them in the game.
    App_WireGlyphAtlas();
    DrawList_Hooks().setBlend = [](uint32_t blend) { Gfx_SetBlendMode(blend); };
    ASSERT_TRUE(tlshapes::LoadFont());
  }
  void TearDown() override {
    if (block_) Txt_FreeBlock(block_);
    Txt_Shutdown();
    DrawList_Destroy();
    glyphtest::StopDevice();
  }

  std::vector<uint32_t> Render() {
    CGpuDevice* d = g_Renderer.device;
    d->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->BeginScene();
    Font_DrawLayerGlyphs(0, true, true);
    DrawList_DrawAll();
    d->EndScene();
    return vstest::ReadBackBufferRgb(d, kW, kH);
  }

  TextBlock* block_ = nullptr;
};

TEST_F(TextGoldenTest, LayerWithRubyAndOutlinedName) {
  TextLayerLayout l = tlshapes::WithRuby(tlshapes::Layer(10, 6, 12, 0xFFFFFF, 0x2050FF));
  l.colours[2] = l.colours[3] = 0x80C0FF;  // the bottom corners
  ASSERT_EQ(Txt_AddLayer(l, 0, 0), 10);
  TextLayer* layer = Txt_FindLayer(10);
  ASSERT_EQ(Txt_PutString(layer, SJIS("\\{漢字|かんじ}\\cFFFF00漢").c_str()), 3);

  TextBlockLayout b = tlshapes::NameBlock(34);
  b.messageColour = 0xFFFFFF;
  block_ = Txt_CreateBlock(b, 0);
  ASSERT_NE(block_, nullptr);
  ASSERT_EQ(Txt_LayoutBlock(block_, 1, "A", 0, nullptr, nullptr, 0), 20);

  const std::vector<uint32_t> px = Render();
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kW + x]; };
  const int band = 27;  // windowed: the game area starts below the window's band
  // 漢 at (6, 12): its border is face, just outside it is outline.
  // The face runs from white at the top to 0x80C0FF at the bottom.
  EXPECT_GE(at(6 + 1, band + 12 + 1) >> 16, 0xE0u) << "top of the first glyph's face";
  EXPECT_LE(at(6 + 1, band + 12 + 14) >> 16, 0xA0u) << "bottom of the first glyph's face";
  EXPECT_EQ(at(6 + 1, band + 12 + 14) & 0xFFu, 0xFFu);
  EXPECT_NE(at(6, band + 12 + 6) & 0xFFu, 0u) << "blue outline left of the face";
  EXPECT_EQ(at(6 + 7, band + 12 + 7), 0u) << "inside the hollow square";
  EXPECT_EQ(at(42 + 1, band + 12 + 1) & 0xFFFF00u, 0xFFFF00u) << "the third glyph in the escaped colour";
  // Ruby row at y 12 - 9 = 3, between 7 and 31 across.
  bool rubyShown = false;
  for (int x = 6; x < 34; ++x)
    for (int y = band + 3; y < band + 11; ++y) rubyShown |= at(x, y) != 0;
  EXPECT_TRUE(rubyShown);
  // The name: 【 at 6, A at 24, 】 at 33 on y 34; purple outline, yellow face.
  bool yellow = false, purple = false;
  for (int y = band + 34; y < band + 52; ++y)
    for (int x = 4; x < 52; ++x) {
      const uint32_t p = at(x, y);
      yellow |= p == 0xFFCC00u;
      purple |= (p >> 16) > 0x20 && (p & 0xFF) > 0x40 && ((p >> 8) & 0xFF) < 0x50;
    }
  EXPECT_TRUE(yellow);
  EXPECT_TRUE(purple);

  // Exact, except for ±1 in the ruby rows, whose 16-pixel pictures are
  // filtered down to 8 pixels.
  vstest::ExpectMatchesGolden(vstest::DataDir() / "text" / "tlayer_ruby_name.ppm", px, kW, kH,
                              {band + 1, band + 13, 1});
}

}  // namespace
