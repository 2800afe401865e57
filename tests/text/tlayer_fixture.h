#pragma once
// Shared set-up of the text-layer and text-block tests: the text system
// started without a device, with one prerendered font (kind 9, 16 pixels) so
// glyphs are made without system fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_text.h"
#include "screens/scr_services.h"
#include "tests/support/engine_fixture.h"
#include "text/font_data.h"
#include "text/glyph_sprite.h"
#include "text/tlayer_layer.h"
#include "tools/font_writer.h"

namespace tltest {

constexpr int32_t kKind = 9;
constexpr int kSize = 16;
inline const uint32_t kWhite[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
inline const uint32_t kBlue[4] = {0x2574FB, 0x2574FB, 0x2574FB, 0x2574FB};

// The message window's smallest text layout: 100 columns, 4 rows.
inline TextLayerLayout MessageLayout(int32_t id = 10, uint32_t flags = 0) {
  TextLayerLayout l;
  l.fontKind = kKind;
  l.id = id;
  l.x = 122;
  l.y = 422;
  l.width = 713;
  l.height = 108;
  l.pitch = 14;
  l.linePitch = 26;
  l.fontSize = kSize;
  l.flags = flags;
  for (int i = 0; i < 4; ++i) {
    l.colours[i] = kWhite[i];
    l.outlineColours[i] = kBlue[i];
  }
  return l;
}

inline TextLayerLayout WithRuby(TextLayerLayout l, int32_t size = 8, int32_t offset = 10) {
  l.rubyOn = 1;
  l.rubySize = size;
  l.rubyOffset = offset;
  return l;
}

inline uint16_t W(const std::string& utf8) {
  const std::string s = SJIS(utf8);
  return static_cast<uint16_t>(static_cast<uint8_t>(s[0]) | (s.size() > 1 ? static_cast<uint8_t>(s[1]) << 8 : 0));
}

// The glyph codes of the layer's text slots in cell order.
inline std::vector<uint16_t> Codes(const TextLayer* layer) {
  std::vector<uint16_t> out;
  for (const GlyphSprite* g : layer->glyphs)
    if (g) out.push_back(g->code);
  return out;
}

// The cell of the n-th glyph (cell order), or -1.
inline int CellOfGlyph(const TextLayer* layer, int n) {
  for (int c = 0; c < layer->cellCount; ++c)
    if (layer->glyphs[static_cast<size_t>(c)] && n-- == 0) return c;
  return -1;
}

inline std::pair<int, int> Pos(const GlyphSprite* g) {
  int x = 0, y = 0;
  Txt_GetGlyphPosition(g, &x, &y);
  return {x, y};
}

class TextLayerFixture : public vstest::EngineTest {
 protected:
  void SetUp() override {
    g_OptionWord = 0;
    g_TextStyleSetting = 0;
    ASSERT_EQ(Txt_Startup(), 1);
    Font_FreePrerenderedData();
    CFontDataWriter w(kSize);
    w.AddDashPieces();
    const std::vector<uint8_t> bytes = w.Serialize();
    ASSERT_TRUE(Font_LoadPrerenderedDataWith([&](const std::string& name, std::vector<uint8_t>& out) {
      if (name != "fontdata.009") return FontDataRead::Missing;
      out = bytes;
      return FontDataRead::Found;
    }));
  }
  void TearDown() override {
    Txt_Shutdown();
  }

  // A frame commit first, as between the frames of a running game, so the
  // glyphs of replaced layers leave the glyph table.
  TextLayer* Add(const TextLayerLayout& l, int32_t owner = 0, int32_t system = 0) {
    Font_CommitGlyphs();
    EXPECT_EQ(Txt_AddLayer(l, owner, system), l.id);
    return Txt_FindLayer(l.id);
  }
  static int Put(TextLayer* layer, const std::string& utf8) {
    return Txt_PutString(layer, SJIS(utf8).c_str());
  }
};

}  // namespace tltest
