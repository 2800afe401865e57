// Fonts by kind, the global font and glyph rendering into cells.
#include "text/font_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/plat_font.h"

namespace font_face_test {

constexpr uint16_t kWordHiraganaA = 0xA082;  // あ as the text's little-endian word
constexpr uint16_t kWordFullBlock = 0xA181;  // ■

struct Cell {
  int w, h;
  std::vector<uint8_t> pixels;
  Cell(int w_, int h_) : w(w_), h(h_), pixels(static_cast<size_t>(w_) * h_, 0xEE) {}
  int Ink() const {
    int n = 0;
    for (uint8_t v : pixels) n += v != 0;
    return n;
  }
};

TEST(FontFace, KindsMapToTheFourFaces) {
  for (int32_t kind : {1, 2, 3, 4, 1 | kFontKindBold, 4 | kFontKindItalic}) {
    TextFont* f = Font_Create(kind, 24);
    EXPECT_NE(f, nullptr) << "kind " << kind << ": " << PlatFont_LastError();
    Font_Delete(f);
  }
  for (int32_t kind : {0, 5, 0x10005, 99})
    EXPECT_EQ(Font_Create(kind, 24), nullptr) << "kind " << kind;
  EXPECT_STREQ(Font_FaceName(2), "ＭＳ Ｐゴシック");
  EXPECT_STREQ(Font_FaceName(3 | kFontKindBold), "ＭＳ 明朝");
  EXPECT_EQ(Font_FaceName(7), nullptr);
}

TEST(FontFace, RendersIntoTheCellWithFullCoverageAt255) {
  TextFont* font = Font_Create(1, 24);
  ASSERT_NE(font, nullptr) << PlatFont_LastError();
  FontContext ctx;
  Font_SelectFont(&ctx, font);
  Cell full(24, 24), half(12, 24);
  Font_RenderGlyph(true, 24, 24, kWordHiraganaA, full.pixels.data(), &ctx);
  Font_RenderGlyph(false, 24, 12, 'A', half.pixels.data(), &ctx);
  for (const Cell* c : {&full, &half}) {
    EXPECT_GT(c->Ink(), 20);
    EXPECT_EQ(*std::max_element(c->pixels.begin(), c->pixels.end()), 255);
    for (uint8_t v : c->pixels) ASSERT_TRUE(v == 255 || v % 4 == 0) << int(v);
  }
  // The letter stands on the baseline: the bottom rows (descent) are clear.
  PlatFontMetrics m;
  PlatFont_GetMetrics(font, &m);
  for (int y = m.ascent + 1; y < 24; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(half.pixels[y * 12 + x], 0) << x << "," << y;
  Font_Delete(font);
}

// A glyph bigger than the cell keeps its top-left and loses what hangs over
// the right and bottom edges; nothing is written outside the cell.
TEST(FontFace, OversizedGlyphIsClippedToTheCell) {
  TextFont* font = Font_Create(1, 64);
  ASSERT_NE(font, nullptr) << PlatFont_LastError();
  FontContext ctx{font};
  constexpr int kGuard = 64;
  std::vector<uint8_t> buffer(kGuard + 16 * 16 + kGuard, 0x5A);
  Font_RenderGlyph(true, 16, 16, kWordFullBlock, buffer.data() + kGuard, &ctx);
  for (int i = 0; i < kGuard; ++i) {
    ASSERT_EQ(buffer[i], 0x5A);
    ASSERT_EQ(buffer[kGuard + 256 + i], 0x5A);
  }
  // The block is wider and taller than 16: the whole cell is covered.
  int solid = 0;
  for (int i = 0; i < 256; ++i) solid += buffer[kGuard + i] == 255;
  EXPECT_GT(solid, 200);
  Font_Delete(font);
}

TEST(FontFace, UnknownCharactersLeaveTheCellClear) {
  TextFont* font = Font_Create(1, 20);
  ASSERT_NE(font, nullptr);
  FontContext ctx{font};
  Cell c(20, 20);
  Font_RenderGlyph(true, 20, 20, 0x2081, c.pixels.data(), &ctx);  // 0x81 0x20: no character
  EXPECT_EQ(c.Ink(), 0);
  Font_RenderGlyph(false, 20, 10, ' ', c.pixels.data(), &ctx);
  EXPECT_EQ(c.Ink(), 0);
  Font_Delete(font);
}

TEST(FontFace, GlobalFontSetsTheDefaultGlyphSize) {
  EXPECT_EQ(Font_ReleaseGlobal(), 1);
  EXPECT_FALSE(Font_HasGlobalFont());
  EXPECT_EQ(Font_GetDefaultGlyphSize(), 0);
  ASSERT_EQ(Font_SelectGlobal(3, 22), 1);
  EXPECT_TRUE(Font_HasGlobalFont());
  EXPECT_EQ(Font_GetDefaultGlyphSize(), 22);
  ASSERT_NE(Font_GetGlobalContext(), nullptr);
  // A null context renders with the global font.
  Cell c(22, 22);
  Font_RenderGlyph(true, 22, 22, kWordHiraganaA, c.pixels.data(), nullptr);
  EXPECT_GT(c.Ink(), 20);
  // A kind without a face fails and leaves no global font behind.
  EXPECT_EQ(Font_SelectGlobal(9, 22), 0);
  EXPECT_FALSE(Font_HasGlobalFont());
  Font_ReleaseGlobal();
  EXPECT_EQ(Font_GetGlobalContext(), nullptr);
}

TEST(FontFace, ContextWithoutFontUsesTheDefaultFont) {
  FontContext* ctx = Font_CreateContext();
  Cell c(16, 16);
  Font_RenderGlyph(true, 16, 16, kWordHiraganaA, c.pixels.data(), ctx);
  EXPECT_GT(c.Ink(), 10);
  Font_DeleteContext(ctx);
}

}  // namespace font_face_test
