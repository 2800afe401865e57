// The outline font layer: the IPA faces behind the four Windows faces.
#include "platform/plat_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

struct FontDeleter {
  void operator()(PlatFont* f) const { PlatFont_Destroy(f); }
};
using FontPtr = std::unique_ptr<PlatFont, FontDeleter>;

FontPtr Make(int face, int height, bool bold = false, bool italic = false) {
  return FontPtr(PlatFont_Create(face, height, bold, italic));
}

constexpr uint16_t kSjisA = 0x41;                // A
constexpr uint16_t kSjisHiraganaA = 0x82A0;      // あ (lead byte high)
constexpr uint16_t kSjisFullBlock = 0x81A1;      // ■
constexpr uint16_t kSjisHalfKatakanaA = 0xB1;    // ｱ

TEST(PlatFont, EveryMappedFaceIsInstalled) {
  for (int face = 1; face <= kPlatFontFaceCount; ++face) {
    FontPtr f = Make(face, 24);
    ASSERT_TRUE(f) << "face " << face << " (" << PlatFont_FamilyOfFace(face)
                   << "): " << PlatFont_LastError();
    PlatFontMetrics m;
    ASSERT_TRUE(PlatFont_GetMetrics(f.get(), &m));
    EXPECT_EQ(m.height, 24);
    EXPECT_EQ(m.ascent + m.descent, 24);
    EXPECT_GT(m.ascent, m.descent);
  }
}

TEST(PlatFont, RefusesUnknownFacesAndSizes) {
  EXPECT_FALSE(Make(0, 24));
  EXPECT_FALSE(Make(5, 24));
  EXPECT_FALSE(Make(1, 0));
  EXPECT_FALSE(Make(1, -3));
}

// The fixed-pitch faces lay text out on a grid of half-width cells: a
// half-width character advances half as far as a full-width one.
TEST(PlatFont, FixedFacesAdvanceHalfWidthByHalfACell) {
  for (int face : {1, 3}) {
    for (int size : {16, 20, 24, 28, 32}) {
      FontPtr f = Make(face, size);
      ASSERT_TRUE(f) << PlatFont_LastError();
      PlatGlyphBitmap full, half, kana;
      ASSERT_TRUE(PlatFont_GetGlyph(f.get(), kSjisHiraganaA, &full));
      ASSERT_TRUE(PlatFont_GetGlyph(f.get(), kSjisA, &half));
      ASSERT_TRUE(PlatFont_GetGlyph(f.get(), kSjisHalfKatakanaA, &kana));
      EXPECT_EQ(full.advance, size) << "face " << face << " size " << size;
      EXPECT_EQ(half.advance * 2, full.advance) << "face " << face << " size " << size;
      EXPECT_EQ(kana.advance * 2, full.advance) << "face " << face << " size " << size;
    }
  }
}

TEST(PlatFont, ProportionalFacesVaryTheirAdvance) {
  FontPtr f = Make(2, 28);
  ASSERT_TRUE(f) << PlatFont_LastError();
  PlatGlyphBitmap i, w;
  ASSERT_TRUE(PlatFont_GetGlyph(f.get(), 'i', &i));
  ASSERT_TRUE(PlatFont_GetGlyph(f.get(), 'W', &w));
  EXPECT_LT(i.advance, w.advance);
}

TEST(PlatFont, GlyphsUseSixtyFiveGreyLevels) {
  FontPtr f = Make(1, 28);
  ASSERT_TRUE(f) << PlatFont_LastError();
  PlatGlyphBitmap g;
  ASSERT_TRUE(PlatFont_GetGlyph(f.get(), kSjisHiraganaA, &g));
  ASSERT_GT(g.blackBoxW, 0);
  ASSERT_GT(g.blackBoxH, 0);
  EXPECT_EQ(g.pitch % 4, 0);
  EXPECT_GE(g.pitch, g.blackBoxW);
  ASSERT_EQ(g.levels.size(), static_cast<size_t>(g.pitch) * g.blackBoxH);
  const uint8_t top = *std::max_element(g.levels.begin(), g.levels.end());
  EXPECT_EQ(top, kPlatFontMaxGreyLevel);
  bool partial = false;
  for (uint8_t v : g.levels) partial |= v > 0 && v < kPlatFontMaxGreyLevel;
  EXPECT_TRUE(partial) << "outlines are antialiased";
  // The box sits inside the cell: above the baseline by at most the ascent.
  PlatFontMetrics m;
  PlatFont_GetMetrics(f.get(), &m);
  EXPECT_LE(g.originY, m.ascent + 1);
  EXPECT_GE(g.originY - g.blackBoxH, -m.descent - 1);
}

TEST(PlatFont, SpaceHasAdvanceButNoInk) {
  FontPtr f = Make(1, 24);
  ASSERT_TRUE(f) << PlatFont_LastError();
  PlatGlyphBitmap g;
  ASSERT_TRUE(PlatFont_GetGlyph(f.get(), ' ', &g));
  EXPECT_EQ(g.blackBoxW * g.blackBoxH, 0);
  EXPECT_EQ(g.advance, 12);
}

// The first inked column of a row of the box (the box width when the row is clear).
int FirstInk(const PlatGlyphBitmap& g, int row) {
  for (int x = 0; x < g.blackBoxW; ++x)
    if (g.levels[static_cast<size_t>(row) * g.pitch + x] > kPlatFontMaxGreyLevel / 2) return x;
  return g.blackBoxW;
}

int InkOf(const PlatGlyphBitmap& g) {
  int sum = 0;
  for (uint8_t v : g.levels) sum += v;
  return sum;
}

TEST(PlatFont, BoldIsHeavierAndItalicLeans) {
  FontPtr plain = Make(1, 28), bold = Make(1, 28, true), italic = Make(1, 28, false, true);
  ASSERT_TRUE(plain && bold && italic) << PlatFont_LastError();
  PlatGlyphBitmap p, b, i;
  ASSERT_TRUE(PlatFont_GetGlyph(plain.get(), 'l', &p));
  ASSERT_TRUE(PlatFont_GetGlyph(bold.get(), 'l', &b));
  ASSERT_TRUE(PlatFont_GetGlyph(italic.get(), 'l', &i));
  EXPECT_GT(InkOf(b), InkOf(p));
  EXPECT_EQ(b.advance, p.advance + 1);
  // The stem of an upright l is straight; a slanted one starts further right at the top.
  EXPECT_EQ(FirstInk(p, 0), FirstInk(p, p.blackBoxH / 2));
  EXPECT_GE(FirstInk(i, 0) - FirstInk(i, i.blackBoxH / 2), 2);
  EXPECT_EQ(i.advance, p.advance);
}

TEST(PlatFont, UnconvertibleCodesGiveNoGlyph) {
  FontPtr f = Make(1, 24);
  ASSERT_TRUE(f) << PlatFont_LastError();
  PlatGlyphBitmap g;
  g.advance = 7;
  EXPECT_FALSE(PlatFont_GetGlyph(f.get(), 0x8120, &g));  // a lead byte with a bad trail byte
  EXPECT_EQ(g.advance, 0);
  EXPECT_TRUE(g.levels.empty());
  EXPECT_FALSE(PlatFont_GetGlyph(nullptr, kSjisA, &g));
}

TEST(PlatFont, FullBlockFillsItsBoxSolidly) {
  FontPtr f = Make(3, 20);
  ASSERT_TRUE(f) << PlatFont_LastError();
  PlatGlyphBitmap g;
  ASSERT_TRUE(PlatFont_GetGlyph(f.get(), kSjisFullBlock, &g));
  ASSERT_GT(g.blackBoxH, 4);
  const uint8_t* mid = g.levels.data() + static_cast<size_t>(g.blackBoxH / 2) * g.pitch;
  EXPECT_EQ(mid[g.blackBoxW / 2], kPlatFontMaxGreyLevel);
}

TEST(PlatFont, DefaultFontStandsForTheSystemFont) {
  PlatFont* def = PlatFont_GetDefault();
  ASSERT_NE(def, nullptr) << PlatFont_LastError();
  EXPECT_EQ(def, PlatFont_GetDefault());
  PlatFont_Destroy(def);  // ignored: the layer owns it
  PlatGlyphBitmap g;
  EXPECT_TRUE(PlatFont_GetGlyph(PlatFont_GetDefault(), kSjisA, &g));
}

}  // namespace
