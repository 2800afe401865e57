// Glyph sprites: creation from fonts and prerendered data, custom glyphs, the
// glyph table and its frame commit.
#include "text/glyph_sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/plat_font.h"
#include "text/font_data.h"
#include "text/font_data_format.h"
#include "text/font_face.h"
#include "tools/font_writer.h"

namespace glyph_sprite_test {

// Creates glyph sprites from two font files serialized in memory and from rendered faces, then
// reads the atlas pages back to see which source supplied the picture. The files are filled with
// different constant coverage values, so a single pixel identifies its origin. Later tests follow
// a sprite through the glyph table, where creation, release and Font_CommitGlyphs must come in
// that order before a slot and its cell reference are given back. The last test needs no fixture
// and checks how text bytes are read as words.
constexpr uint16_t kWordA = 0x41;
constexpr uint16_t kWordHiraganaA = 0xA082;
const uint32_t kWhite[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
const uint32_t kBlack[4] = {0, 0, 0, 0};

std::vector<uint8_t> Filled(int w, int h, uint8_t v) {
  return std::vector<uint8_t>(static_cast<size_t>(w) * h, v);
}

// Loads the two prerendered files before each test and frees them afterwards. The sizes 24 and 28
// share custom glyph 7 with coverage 0x70 and 0x90, while the letter exists at size 24 alone with
// 0x40. The static helpers read the staging copy of the atlas page.
class GlyphSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Font_FreePrerenderedData();
    Font_StartupGlyphs();
    // fontdata.001 (size 24) takes over kind 1 and carries custom glyph 7;
    // fontdata.009 (size 28) carries another custom glyph 7.
    CFontDataWriter small(24), large(28);
    small.Add(kWordA, Filled(12, 24, 0x40));
    small.Add(kGlyphCustomBase + 7, Filled(24, 24, 0x70));
    large.Add(kGlyphCustomBase + 7, Filled(28, 28, 0x90));
    const auto s = small.Serialize(), l = large.Serialize();
    ASSERT_TRUE(Font_LoadPrerenderedDataWith([&](const std::string& name, std::vector<uint8_t>& out) {
      if (name == "fontdata.001") out = s;
      else if (name == "fontdata.009") out = l;
      else return FontDataRead::Missing;
      return FontDataRead::Found;
    }));
  }
  void TearDown() override {
    Font_ShutdownGlyphs();
    Font_FreePrerenderedData();
  }

  static uint8_t CoverageAt(const GlyphSprite* g, int x, int y) {
    int x0, y0, x1, y1;
    GlyphAtlas_CellRect(g->place.page, g->place.cell, &x0, &y0, &x1, &y1);
    const GlyphAtlasPage* page = GlyphAtlas_Page(g->place.page);
    // The cell rectangle includes its border, so the border is added on both axes to make (0, 0)
    // the first pixel of the picture itself.
    const size_t at = static_cast<size_t>(y0 + kGlyphCellBorder + y) * kGlyphAtlasPageSize + x0 +
                      kGlyphCellBorder + x;
    // Coverage sits in the top byte of the staged 32-bit pixel.
    return static_cast<uint8_t>(page->staging[at] >> 24);
  }
  static int InkOf(const GlyphSprite* g) {
    const GlyphAtlasPage* page = GlyphAtlas_Page(g->place.page);
    int ink = 0;
    // The bounds come from the page's cell size, not the sprite's: for a scaled glyph the sprite
    // holds the size asked for, which can be larger than the stored picture.
    for (int y = 0; y < page->cellH; ++y)
      for (int x = 0; x < page->cellW; ++x) ink += CoverageAt(g, x, y) != 0;
    return ink;
  }
};

TEST_F(GlyphSpriteTest, CustomGlyphsComeFromTheFileOfTheSize) {
  GlyphSprite* a = Txt_CreateGlyphSprite(kGlyphCustomBase + 7, kWhite, kBlack, nullptr, 28, 3, 0);
  GlyphSprite* b = Txt_CreateGlyphSprite(kGlyphCustomBase + 7, kWhite, kBlack, nullptr, 24, 3, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(CoverageAt(a, 0, 0), 0x90);
  // (27, 27) is the last pixel of a 28 by 28 picture, so the whole picture must have been copied.
  EXPECT_EQ(CoverageAt(a, 27, 27), 0x90);
  EXPECT_EQ(CoverageAt(b, 23, 23), 0x70);
  EXPECT_EQ(a->cellW, 28) << "custom glyphs are double width";
  EXPECT_EQ(a->glyphSize, 28);
  EXPECT_EQ(Txt_GetGlyphCells(a), 2);
  // Custom glyph 8 exists nowhere: a transparent cell, still a glyph.
  GlyphSprite* missing = Txt_CreateGlyphSprite(kGlyphCustomBase + 8, kWhite, kBlack, nullptr, 28, 3, 0);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(InkOf(missing), 0);
  // No file of size 20: transparent, at the size asked for.
  GlyphSprite* other = Txt_CreateGlyphSprite(kGlyphCustomBase + 7, kWhite, kBlack, nullptr, 20, 3, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->glyphSize, 20);
  EXPECT_EQ(InkOf(other), 0);
}

TEST_F(GlyphSpriteTest, SizeZeroForPrerenderedGlyphsMeansTheDefaultSize) {
  // Selecting the global font at 28 sets the default size that a size of 0 resolves to below,
  // hence 0x90 from the size 28 file.
  ASSERT_EQ(Font_SelectGlobal(1, 28), 1);
  GlyphSprite* g = Txt_CreateGlyphSprite(kGlyphCustomBase + 7, kWhite, kBlack, nullptr, 0, 2, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->glyphSize, 28);
  EXPECT_EQ(CoverageAt(g, 3, 3), 0x90);
}

TEST_F(GlyphSpriteTest, PrerenderedPicturesAreScaledToTheSizeAskedFor) {
  GlyphSprite* g = Txt_CreateUnregisteredGlyph(kWordA, kWhite, kBlack, nullptr, 32, 1, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->glyphSize, 24);  // the file's picture
  EXPECT_EQ(g->cellW, 16);      // the quad of a 32-pixel half-width glyph
  EXPECT_EQ(g->cellH, 32);
  EXPECT_EQ(GlyphAtlas_Page(g->place.page)->cellH, 24);
  // The last pixel of the stored 12 by 24 picture: the atlas keeps it unscaled and the quad does
  // the enlarging.
  EXPECT_EQ(CoverageAt(g, 11, 23), 0x40);
  Txt_SetGlyphPosition(g, 100, 50);
  // The quad extends 2 pixels beyond the 16 by 32 cell on all sides, so it spans 98 to 118 across
  // and 48 to 84 down.
  EXPECT_EQ(g->left, 98);
  EXPECT_EQ(g->top, 48);
  EXPECT_EQ(g->right, 100 + 16 + 2);
  EXPECT_EQ(g->bottom, 50 + 32 + 2);
  // The texture coordinates frame the 24-pixel cell with its border.
  EXPECT_FLOAT_EQ(g->u[1] - g->u[0], 16.0f / 256.0f);
  // 24 picture rows plus a 2-texel border above and below make 28; the width is likewise 12 + 4 =
  // 16.
  EXPECT_FLOAT_EQ(g->v[2] - g->v[0], 28.0f / 256.0f);
  // The outline distance follows the size asked for, 32, and not the 24 of the picture: ln(32) *
  // 0.5 is about 1.73.
  EXPECT_FLOAT_EQ(g->outlineDiagonal, std::log(32.0f) * 0.5f);
  // A diagonal sample moves by the distance on both axes and so lands about 1.41 times as far
  // away; the factor puts the axis samples at nearly the same radius.
  EXPECT_FLOAT_EQ(g->outlineAxis, g->outlineDiagonal * 1.41f);
  Txt_FreeUnregisteredGlyph(g);
}

TEST_F(GlyphSpriteTest, BoldKindOneIsRenderedFromTheFace) {
  TextFont* font = Font_Create(1 | kFontKindBold, 24);
  ASSERT_NE(font, nullptr) << PlatFont_LastError();
  FontContext ctx{font};
  // The bold flag keeps the prerendered file of kind 1 from serving this request. That file would
  // fill the cell with 0x40, so pixel (0, 0) tells the two sources apart.
  GlyphSprite* g = Txt_CreateGlyphSprite(kWordA, kWhite, kBlack, &ctx, 24, 1 | kFontKindBold, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_GT(InkOf(g), 20);
  EXPECT_NE(CoverageAt(g, 0, 0), 0x40);
  EXPECT_FLOAT_EQ(g->outlineAxis, g->outlineDiagonal * 1.5f);
  Font_FreeAllGlyphs();
  Font_Delete(font);
}

TEST_F(GlyphSpriteTest, WithoutAContextTheGlobalFontAndItsSizeServe) {
  // With no global font left, creation without a context has to select one itself, and the
  // fallback size becomes the default.
  Font_ReleaseGlobal();
  GlyphSprite* g = Txt_CreateGlyphSprite(kWordHiraganaA, kWhite, kBlack, nullptr, 12, 2, 0);
  ASSERT_NE(g, nullptr) << PlatFont_LastError();
  EXPECT_TRUE(Font_HasGlobalFont());
  EXPECT_EQ(Font_GetDefaultGlyphSize(), kFontFallbackSize);
  EXPECT_EQ(g->cellH, kFontFallbackSize) << "the size argument is ignored";
  EXPECT_GT(InkOf(g), 30);
}

TEST_F(GlyphSpriteTest, GlyphSizesOverAPageAreRefused) {
  TextFont* font = Font_Create(2, 24);
  FontContext ctx{font};
  // The limit lies well below the 256-texel page: 250 is accepted and 251 is refused. Custom
  // glyphs, which need no face, are held to a limit as well.
  EXPECT_EQ(Txt_CreateGlyphSprite(kWordHiraganaA, kWhite, kBlack, &ctx, 251, 2, 0), nullptr);
  EXPECT_EQ(Txt_CreateGlyphSprite(kWordHiraganaA, kWhite, kBlack, &ctx, 257, 2, 0), nullptr);
  EXPECT_EQ(Txt_CreateGlyphSprite(kGlyphCustomBase + 7, kWhite, kBlack, &ctx, 300, 2, 0), nullptr);
  EXPECT_NE(Txt_CreateGlyphSprite(kWordHiraganaA, kWhite, kBlack, &ctx, 250, 2, 0), nullptr);
  // Refused requests leave no entry in the table, so the one accepted glyph is all it counts.
  EXPECT_EQ(Font_RegisteredGlyphCount(), 1);
  Font_FreeAllGlyphs();
  Font_Delete(font);
}

TEST_F(GlyphSpriteTest, ReleasedGlyphsLiveUntilTheNextCommit) {
  GlyphSprite* g = Txt_CreateGlyphSprite(kWordA, kWhite, kBlack, nullptr, 24, 1, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->flags, kGlyphFlagNew);
  EXPECT_EQ(g->alpha, kGlyphAlphaOpaque);
  EXPECT_EQ(g->visible, 1);
  EXPECT_EQ(g->ownerKey, 1);
  EXPECT_EQ(Font_GetRegisteredGlyph(0), g);
  Font_CommitGlyphs();
  EXPECT_EQ(g->flags, 0u);
  // Copied by value because the sprite must not be read after the commit that removes it, while
  // its cell is still checked.
  const GlyphCellPlace place = g->place;
  const GlyphAtlasPage* page = GlyphAtlas_Page(place.page);
  EXPECT_EQ(page->cells[place.cell].refs, 1);
  // Release sets a flag and nothing more: the slot and the cell reference stay until the next
  // commit, so the previous frame can still be drawn.
  Txt_FreeGlyphSprite(g);
  EXPECT_EQ(g->flags, kGlyphFlagReleased);
  EXPECT_EQ(Font_GetRegisteredGlyph(0), g);
  EXPECT_EQ(page->cells[place.cell].refs, 1);
  Font_CommitGlyphs();
  EXPECT_EQ(Font_GetRegisteredGlyph(0), nullptr);
  EXPECT_EQ(Font_RegisteredGlyphCount(), 0);
  EXPECT_EQ(page->cells[place.cell].refs, 0);
  // An unregistered glyph is not the table's to release.
  GlyphSprite* own = Txt_CreateUnregisteredGlyph(kWordA, kWhite, kBlack, nullptr, 24, 1, 0);
  Txt_FreeGlyphSprite(own);
  EXPECT_EQ(own->flags, kGlyphFlagNew);
  Font_CommitGlyphs();
  // The unregistered glyph took the same cell again, and neither the table's release call nor the
  // commit gave up its reference.
  EXPECT_EQ(page->cells[place.cell].refs, 1);
  // This release takes effect at once, without waiting for a commit.
  Txt_FreeUnregisteredGlyph(own);
  EXPECT_EQ(page->cells[place.cell].refs, 0);
}

TEST_F(GlyphSpriteTest, TheTableHoldsAThousandAndTwentyFourGlyphs) {
  std::vector<GlyphSprite*> glyphs;
  for (int i = 0; i < kGlyphTableSize; ++i) {
    GlyphSprite* g = Txt_CreateGlyphSprite(kWordA, kWhite, kBlack, nullptr, 24, 1, 0);
    ASSERT_NE(g, nullptr) << i;
    glyphs.push_back(g);
  }
  EXPECT_EQ(Txt_CreateGlyphSprite(kWordA, kWhite, kBlack, nullptr, 24, 1, 0), nullptr);
  const GlyphAtlasPage* page = GlyphAtlas_Page(glyphs[0]->place.page);
  // The page count sums the references of its sprites, so equal requests raise it without using
  // further cells.
  EXPECT_EQ(page->refs, kGlyphTableSize) << "all share one cell";
  // Unregistered glyphs do not need a slot.
  GlyphSprite* own = Txt_CreateUnregisteredGlyph(kWordA, kWhite, kBlack, nullptr, 24, 1, 0);
  EXPECT_NE(own, nullptr);
  Txt_FreeUnregisteredGlyph(own);
  Txt_FreeGlyphSprite(glyphs[500]);
  // Slot 500 becomes free here, not at the release above. As the sole free slot it must receive
  // the next glyph.
  Font_CommitGlyphs();
  GlyphSprite* g = Txt_CreateGlyphSprite(kWordA, kWhite, kBlack, nullptr, 24, 1, 0);
  EXPECT_EQ(Font_GetRegisteredGlyph(500), g);
  // Shutdown drops the remaining sprites, so the pointers in the vector are dead from here, and
  // creation fails until the next startup. TearDown calls it a second time, which must stay
  // harmless.
  Font_ShutdownGlyphs();
  EXPECT_EQ(Font_RegisteredGlyphCount(), 0);
  EXPECT_EQ(Txt_CreateGlyphSprite(kWordA, kWhite, kBlack, nullptr, 24, 1, 0), nullptr);
}

TEST_F(GlyphSpriteTest, PlacementColoursAndAlpha) {
  GlyphSprite* g = Txt_CreateGlyphSprite(kWordHiraganaA, kWhite, kBlack, nullptr, 24, 1, 0);
  ASSERT_NE(g, nullptr);
  Txt_SetGlyphPosition(g, 10, 20);
  Txt_MoveGlyph(g, -3, 5);
  int x = 0, y = 0;
  ASSERT_TRUE(Txt_GetGlyphPosition(g, &x, &y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 25);
  const uint32_t colours[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  Txt_SetGlyphColours(g, colours);
  EXPECT_EQ(Txt_GetGlyphColours(g)[3], 0xAABBCCu);
  Txt_SetGlyphAlpha(g, 0x12, 300, 0xFFFFFFFFu, 0);
  // Corner 0 goes into the top byte and corner 3 into the lowest. Values above 255 are clamped,
  // not masked: 300 becomes 0xFF, where masking would leave 0x2C.
  EXPECT_EQ(g->alpha, 0x12FFFF00u);
  Txt_SetGlyphVisible(g, 0);
  EXPECT_EQ(g->visible, 0);
  // A null sprite is an accepted argument: the position query reports failure and the cell count
  // is 0.
  EXPECT_FALSE(Txt_GetGlyphPosition(nullptr, &x, &y));
  EXPECT_EQ(Txt_GetGlyphCells(nullptr), 0);
}

TEST(GlyphSjis, LeadByteTest) {
  // The first text byte is the low byte of the word. The cases pin the edges of the lead ranges,
  // with 0x80, 0xA0 and 0xDF outside and 0x81, 0x9F and 0xE0 inside. A high byte of 0xFF also
  // counts as a lead, whatever the low byte is, while 0xFE does not.
  struct {
    uint16_t word;
    int lead;
  } cases[] = {
      {0x0041, 0}, {0x4180, 0}, {0x4181, 1}, {0x409F, 1}, {0x41A0, 0}, {0x41DF, 0},
      {0x41E0, 1}, {0x40FC, 1}, {0x00FF, 1}, {0xFF00, 1}, {0xFF41, 1}, {0xFEDF, 0},
      {0x005C, 0}, {0x00B1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Txt_IsSjisLeadByte(c.word), c.lead) << std::hex << c.word;
  const char text[] = "A\x82\xA0";
  // Bytes 0x82 and 0xA0 combine low byte first into 0xA082. The third argument is the text length,
  // which stops a read past the end at index 2.
  EXPECT_EQ(Txt_WordAt(text, 1, 3), 0xA082);
  EXPECT_EQ(Txt_WordAt(text, 2, 3), 0x00A0) << "the last byte reads alone";
}

}  // namespace glyph_sprite_test
