// Atlas pages: cell geometry, sharing, filling and recycling without a device.
#include "text/glyph_atlas.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Tests the atlas through its staging memory and reference counts alone. Get asks
// GlyphAtlas_Acquire for a cell, and the fill callback runs when a picture has to be drawn, so
// g_Fills tells a shared cell from a redrawn one. Acquiring raises the counts of the cell and its
// page, and releasing lowers them; a page whose count is zero can be started again for another
// size. The tests count on eight pages, taken from page 0 upwards after startup.
int g_Fills = 0;

// The context points at the fixture's value, which is read at the time of the call, so a test can
// change value before Get to get another coverage.
void FillWith(void* context, uint8_t* coverage, int w, int h) {
  ++g_Fills;
  std::memset(coverage, *static_cast<const uint8_t*>(context), static_cast<size_t>(w) * h);
}

class GlyphAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GlyphAtlas_Startup();
    g_Fills = 0;
  }
  void TearDown() override { GlyphAtlas_Shutdown(); }

  uint8_t value = 200;
  GlyphPicture picture{FillWith, &value};

  GlyphCellPlace Get(int size, uint16_t code, bool dbl = false, int32_t kind = 1) {
    return GlyphAtlas_Acquire(size, kind, code, dbl, picture);
  }
  static uint32_t Texel(int page, int x, int y) {
    return GlyphAtlas_Page(page)->staging[static_cast<size_t>(y) * kGlyphAtlasPageSize + x];
  }
};

// The expected counts all equal 256 / (side + 6), rounded down: a side of 12 gives 14, 24 gives 8
// and 250 gives exactly 1.
TEST_F(GlyphAtlasTest, PageGeometryFollowsTheGlyphSize) {
  struct {
    int size;
    bool dbl;
    int w, across, down;
  } cases[] = {
      {24, false, 12, 14, 8}, {24, true, 24, 8, 8}, {28, false, 14, 12, 7},
      {16, true, 16, 11, 11}, {250, true, 250, 1, 1}, {250, false, 125, 1, 1}, {100, false, 50, 4, 2},
  };
  int code = 1;
  for (const auto& c : cases) {
    GlyphAtlas_Startup();
    GlyphCellPlace p = Get(c.size, static_cast<uint16_t>(code++), c.dbl);
    ASSERT_TRUE(p.valid()) << c.size;
    const GlyphAtlasPage* page = GlyphAtlas_Page(p.page);
    EXPECT_EQ(page->cellW, c.w) << c.size;
    EXPECT_EQ(page->cellH, c.size);
    EXPECT_EQ(page->across, c.across) << c.size;
    EXPECT_EQ(page->down, c.down) << c.size;
    EXPECT_EQ(page->cellCount, c.across * c.down);
    EXPECT_EQ(page->doubleWidth, c.dbl);
  }
}

TEST_F(GlyphAtlasTest, SizesThatDoNotFitAPageAreRefused) {
  EXPECT_FALSE(Get(251, 'A').valid());
  EXPECT_FALSE(Get(257, 'A').valid());
  EXPECT_FALSE(Get(0, 'A').valid());
  EXPECT_FALSE(Get(-4, 'A').valid());
  // The sizes are refused before any picture is drawn.
  EXPECT_EQ(g_Fills, 0);
  EXPECT_TRUE(Get(250, 'A').valid());
}

TEST_F(GlyphAtlasTest, TheSameCharacterSharesOneCell) {
  const GlyphCellPlace a = Get(24, 'A');
  const GlyphCellPlace b = Get(24, 'A');
  ASSERT_TRUE(a.valid());
  EXPECT_EQ(a.page, b.page);
  EXPECT_EQ(a.cell, b.cell);
  EXPECT_EQ(g_Fills, 1);
  const GlyphAtlasPage* page = GlyphAtlas_Page(a.page);
  EXPECT_EQ(page->cells[a.cell].refs, 2);
  EXPECT_EQ(page->refs, 2);
  // Another kind, width class or size is another cell.
  EXPECT_NE(Get(24, 'A', false, 2).cell, a.cell);
  EXPECT_NE(Get(24, 'A', true).page, a.page);
  EXPECT_NE(Get(20, 'A').page, a.page);
  // One fill for the shared cell and one for each of the three variants.
  EXPECT_EQ(g_Fills, 4);
  // Freed twice, the picture stays and is taken again without drawing.
  EXPECT_TRUE(GlyphAtlas_Release(a, 'A', 1));
  EXPECT_TRUE(GlyphAtlas_Release(b, 'A', 1));
  // The cell has no references left, so a third release is refused and the count does not go below
  // zero.
  EXPECT_FALSE(GlyphAtlas_Release(b, 'A', 1));
  EXPECT_EQ(page->cells[a.cell].refs, 0);
  const GlyphCellPlace again = Get(24, 'A');
  EXPECT_EQ(again.cell, a.cell);
  EXPECT_EQ(g_Fills, 4);
  EXPECT_EQ(page->cells[a.cell].refs, 1);
}

TEST_F(GlyphAtlasTest, PicturesAreWhiteWithCoverageInAlpha) {
  value = 0x80;
  Get(24, 'A');                        // cell 0
  const GlyphCellPlace p = Get(24, 'B');  // cell 1: x from 16, picture from 18
  ASSERT_EQ(p.cell, 1);
  EXPECT_EQ(GlyphAtlas_Page(p.page)->state, kGlyphPageDirty);
  // The coverage 0x80 lands in the top byte, the alpha, over white.
  EXPECT_EQ(Texel(p.page, 18, 2), 0x80FFFFFFu);
  // The picture's last texel: 12 wide and 24 high from (18, 2) ends at (29, 25).
  EXPECT_EQ(Texel(p.page, 18 + 11, 2 + 23), 0x80FFFFFFu);
  EXPECT_EQ(Texel(p.page, 17, 2), kGlyphClearTexel);       // border left
  EXPECT_EQ(Texel(p.page, 18 + 12, 2), kGlyphClearTexel);  // border right
  EXPECT_EQ(Texel(p.page, 18, 1), kGlyphClearTexel);       // border top
  EXPECT_EQ(Texel(p.page, 18, 2 + 24), kGlyphClearTexel);  // border bottom
  int x0, y0, x1, y1;
  GlyphAtlas_CellRect(p.page, p.cell, &x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 16);
  EXPECT_EQ(y0, 0);
  // The rectangle includes the border of 2 on each side: 16 + 12 + 4 = 32 across and 24 + 4 = 28
  // down.
  EXPECT_EQ(x1, 32);
  EXPECT_EQ(y1, 28);
  GlyphAtlas_MarkUploaded(p.page);
  EXPECT_EQ(GlyphAtlas_Page(p.page)->state, kGlyphPageUploaded);
  GlyphAtlas_MarkAllDirty();
  EXPECT_EQ(GlyphAtlas_Page(p.page)->state, kGlyphPageDirty);
  // Marking all pages dirty leaves a page that was never used free.
  EXPECT_EQ(GlyphAtlas_Page(p.page + 1)->state, kGlyphPageFree);
}

TEST_F(GlyphAtlasTest, ANeverUsedCellWinsOverAFreedOne) {
  const GlyphCellPlace a = Get(24, 'A');
  Get(24, 'B');
  GlyphAtlas_Release(a, 'A', 1);
  // Cell 0 is free again, but the unused cell 2 is taken first, so the picture of 'A' could still
  // be found.
  EXPECT_EQ(Get(24, 'C').cell, 2);
  // Once the page has no unused cell left, freed cells are refilled.
  for (int i = 0; i < 109; ++i) ASSERT_EQ(Get(24, static_cast<uint16_t>(0x60 + i)).page, 0);
  // A, B, C and the 109 codes above fill all 14 * 8 = 112 cells. Cell 0 is the only one without
  // references, so it is refilled instead of opening page 1.
  const GlyphCellPlace d = Get(24, 'D');
  EXPECT_EQ(d.page, 0);
  EXPECT_EQ(d.cell, 0);
  EXPECT_EQ(GlyphAtlas_Page(1)->state, kGlyphPageFree);
}

// Page 0 full of one size, page 1 of the same size holds one glyph. Freeing
// that glyph must release its cell on page 1, so the page can serve another
// size once every page is in use.
TEST_F(GlyphAtlasTest, AGlyphFreedFromTheSecondPageReleasesItsCell) {
  for (int i = 0; i < 112; ++i) ASSERT_EQ(Get(24, static_cast<uint16_t>(0x20 + i)).page, 0);
  const GlyphCellPlace second = Get(24, 0x20 + 112);
  ASSERT_EQ(second.page, 1);
  ASSERT_EQ(second.cell, 0);
  // Six more sizes take the remaining pages 2 to 7, so no free page is left for the size 40 below.
  for (int size = 30; size < 36; ++size) ASSERT_GE(Get(size, 'x').page, 2);
  EXPECT_TRUE(GlyphAtlas_Release(second, 0x20 + 112, 1));
  EXPECT_EQ(GlyphAtlas_Page(1)->refs, 0);
  EXPECT_EQ(GlyphAtlas_Page(1)->cells[0].refs, 0);
  EXPECT_EQ(GlyphAtlas_Page(0)->refs, 112);
  const GlyphCellPlace other = Get(40, 'y');
  ASSERT_TRUE(other.valid());
  // Page 1 is the only page without references, so it is started again with the new cell size.
  EXPECT_EQ(other.page, 1);
  EXPECT_EQ(GlyphAtlas_Page(1)->cellH, 40);
}

TEST_F(GlyphAtlasTest, ANinthSizeWaitsForAPageWithoutReferences) {
  GlyphCellPlace held[8];
  for (int i = 0; i < 8; ++i) {
    held[i] = Get(20 + i, 'a');
    ASSERT_EQ(held[i].page, i);
  }
  EXPECT_FALSE(Get(40, 'b').valid());
  EXPECT_FALSE(Get(20, 'c', true).valid()) << "the other width class is another kind of page";
  // The size 23 glyph was the only one on page 3, so this brings the page's count to zero.
  GlyphAtlas_Release(held[3], 'a', 1);
  const GlyphCellPlace p = Get(40, 'b');
  EXPECT_EQ(p.page, 3);
  EXPECT_EQ(p.cell, 0);
  // The page was started again: the old picture of size 23 is gone.
  EXPECT_EQ(GlyphAtlas_Page(3)->cellH, 40);
  // Drawing size 23 again would need a page of its own, and all eight are referenced once more.
  EXPECT_EQ(Get(23, 'a').valid(), false);
}

TEST_F(GlyphAtlasTest, NothingBeforeStartup) {
  // TearDown shuts the atlas down a second time, so a repeated shutdown has to be harmless.
  GlyphAtlas_Shutdown();
  EXPECT_FALSE(GlyphAtlas_IsStarted());
  EXPECT_FALSE(Get(24, 'A').valid());
  EXPECT_FALSE(GlyphAtlas_Release(GlyphCellPlace{0, 0}, 'A', 1));
}

}  // namespace
