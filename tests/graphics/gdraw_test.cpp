// Drawing into graphic cache entries: shared entries refused, rectangles
// clipped, the border kept right, and only the touched tiles uploaded.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "graphics/gcache.h"
#include "graphics/gdraw.h"
#include "graphics/pix_composite.h"
#include "tests/graphics/gcache_fixture.h"

using namespace gcache_test;

namespace {

// Draws into small entries of known pixels and checks the pixel block, the border around the image
// and the log of texture uploads. The uploading copy and blend refresh the tiles they touch at
// once; the batch forms change only the block, and Tex_ReuploadAll brings the textures up to date
// later. Drawing is allowed on private entries only, so the targets are created from pixels and
// not loaded as shared. The upload log also holds what creating an entry uploaded, so a test
// clears it before the step it wants to watch.
class GdrawTest : public CacheFixture {
 protected:
  // The marked pixels tell from a value which image position it came from, so untouched and moved
  // pixels can be told apart.
  GraphicCacheEntry* Canvas(int32_t w, int32_t h, uint32_t flags = kTexTiled) {
    const std::vector<uint32_t> px = MarkedImage(w, h);
    return Tex_CreateFromPixels(flags, px.data(), nullptr, w, h, nullptr, nullptr, nullptr);
  }
  // A source has no border, so its block and image coordinates are the same.
  GraphicCacheEntry* Plane(int32_t w, int32_t h, uint32_t colour) {
    return Tex_CreateColorGraphic(kTexNoBorder, "src", w, h, colour, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  }
  // Matches uploads by texture, so a tile is listed once however often it was uploaded, and
  // uploads to other entries are left out.
  std::set<int32_t> UploadedTiles(const GraphicCacheEntry* e) const {
    std::set<int32_t> tiles;
    for (const FakeUpload& u : fake_.uploads())
      for (int32_t k = 0; k < e->tileCount; ++k)
        if (u.texture == e->textures[k]) tiles.insert(k);
    return tiles;
  }
};

TEST_F(GdrawTest, ASharedEntryIsNeverDrawnInto) {
  WriteGraph("a.th", 8, 8);
  GraphicCacheEntry* shared = Load(kTexShared | kTexTiled, "a.th");
  GraphicCacheEntry* src = Plane(8, 8, 0xFFFFFFFFu);
  ASSERT_TRUE(shared && src);
  // The copy takes in the border, so a refused call that changed only the border would be caught
  // too.
  const std::vector<uint32_t> before(static_cast<uint32_t*>(shared->pixels),
                                     static_cast<uint32_t*>(shared->pixels) + shared->stride * shared->rows);
  fake_.ClearUploads();
  const uint32_t white[4] = {~0u, ~0u, ~0u, ~0u};
  EXPECT_FALSE(Tex_CopyRectUpload(shared, 0, 0, 4, 4, src, 0, 0));
  EXPECT_FALSE(Tex_CopyRect(shared, 0, 0, 4, 4, src, 0, 0));
  // The last argument is the row length in bytes: two pixels of four bytes make 8.
  EXPECT_FALSE(Tex_WritePixelsUpload(shared, 0, 0, 2, 2, white, 0, 0, 8));
  EXPECT_FALSE(Tex_FillRect(shared, 0, 0, 8, 8, 0));
  EXPECT_FALSE(Tex_BlendRectUpload(shared, 0, 0, 4, 4, src, 0, 0, kPixNormal));
  EXPECT_FALSE(Tex_BlendRect(shared, 0, 0, 4, 4, src, 0, 0, kPixNormal));
  EXPECT_FALSE(Tex_BlendRect(nullptr, 0, 0, 4, 4, src, 0, 0, kPixNormal));
  EXPECT_EQ(std::vector<uint32_t>(static_cast<uint32_t*>(shared->pixels),
                                  static_cast<uint32_t*>(shared->pixels) + before.size()),
            before);
  EXPECT_TRUE(fake_.uploads().empty());
  Tex_Release(src);
  Tex_Release(shared);
}

TEST_F(GdrawTest, RectanglesAreClippedToBothImages) {
  GraphicCacheEntry* d = Canvas(6, 5, 0);
  GraphicCacheEntry* s = Plane(3, 3, 0xFF0000FFu);
  ASSERT_TRUE(d && s);
  // 10 x 10 from (-2, -1) of a 3 x 3 source to (4, 3): only (4..5, 3..4) is inside both.
  EXPECT_TRUE(Tex_CopyRect(d, 4, 3, 10, 10, s, -2, -1));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      // The source's (0, 0) lands at (6, 4): nothing of it is inside the destination.
      ASSERT_EQ(ImageAt(d, x, y), Marked(x, y)) << x << "," << y;
    }
  // Cutting one row and one column off the destination moves the source start to (1, 1). What is
  // left of the 3 x 3 source is 2 x 2, so image (0, 0) to (1, 1) change and (2, 2) does not.
  EXPECT_TRUE(Tex_CopyRect(d, -1, -1, 10, 10, s, 0, 0));
  EXPECT_EQ(ImageAt(d, 0, 0), 0xFF0000FFu) << "source (1, 1)";
  EXPECT_EQ(ImageAt(d, 1, 1), 0xFF0000FFu);
  EXPECT_EQ(ImageAt(d, 2, 2), Marked(2, 2));
  EXPECT_EQ(BlockAt(d, 0, 0), Marked(0, 0)) << "an untiled entry's border is left alone";
  EXPECT_TRUE(Tex_FillRect(d, 5, 4, 100, 100, 0xFFABCDEFu));
  EXPECT_EQ(ImageAt(d, 5, 4), 0xFFABCDEFu);
  EXPECT_EQ(BlockAt(d, 7, 6), Marked(5, 4)) << "the fill stays inside the image";
  EXPECT_TRUE(Tex_FillRect(d, 100, 100, 5, 5, 0)) << "wholly outside: nothing to do";
  // Position plus size leaves the 32-bit range here, so the clip must not add them as plain
  // int32_t. In the next call the sum is -1, which ends before the image.
  EXPECT_TRUE(Tex_FillRect(d, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0));
  EXPECT_TRUE(Tex_FillRect(d, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0));
  EXPECT_EQ(ImageAt(d, 3, 3), Marked(3, 3));

  const std::vector<uint32_t> caller = MarkedImage(4, 4);
  // Rows are 16 bytes, four pixels. The column at -1 is cut, so image (0, 2) takes source (1, 0);
  // the image ends at row 4, so source row 2 is the last one written.
  EXPECT_TRUE(Tex_WritePixelsUpload(d, -1, 2, 4, 4, caller.data(), 0, 0, 16));
  EXPECT_EQ(ImageAt(d, 0, 2), Marked(1, 0));
  EXPECT_EQ(ImageAt(d, 2, 4), Marked(3, 2));
  // Null pixels stand for zeros: the target pixel is cleared, not left alone.
  EXPECT_TRUE(Tex_WritePixelsUpload(d, 0, 0, 1, 1, nullptr, 0, 0, 0));
  EXPECT_EQ(ImageAt(d, 0, 0), 0u);
  Tex_Release(s);
  Tex_Release(d);
}

TEST_F(GdrawTest, FillingTheWholeTiledImageSetsEveryBorderLineAndCorner) {
  GraphicCacheEntry* d = Canvas(5, 4);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(Tex_FillRect(d, 0, 0, 5, 4, 0xFF101010u));
  // A 5 x 4 image has a 7 x 6 block, so 42 pixels must show the new colour.
  for (int32_t i = 0; i < d->stride * d->rows; ++i) ASSERT_EQ(static_cast<uint32_t*>(d->pixels)[i], 0xFF101010u) << i;
  Tex_Release(d);
}

TEST_F(GdrawTest, BorderRefreshFollowsOnlyTheEdgesTouched) {
  GraphicCacheEntry* d = Canvas(6, 6);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(Tex_FillRect(d, 2, 2, 2, 2, 0xFF222222u));  // touches no edge
  EXPECT_EQ(BlockAt(d, 0, 3), Marked(0, 2));
  EXPECT_EQ(BlockAt(d, 3, 0), Marked(2, 0));
  // Covers image columns 4 to 5 and rows 0 to 1, so the border changes at block columns 5 to 6 of
  // the top line, rows 1 to 2 of the right line and the corner (7, 0). The pixels just past these
  // ends must keep their values.
  EXPECT_TRUE(Tex_FillRect(d, 4, 0, 2, 2, 0xFF333333u));  // top-right corner
  EXPECT_EQ(BlockAt(d, 7, 0), 0xFF333333u);
  EXPECT_EQ(BlockAt(d, 5, 0), 0xFF333333u);
  EXPECT_EQ(BlockAt(d, 7, 2), 0xFF333333u);
  EXPECT_EQ(BlockAt(d, 4, 0), Marked(3, 0)) << "the top line left of the rectangle keeps its value";
  EXPECT_EQ(BlockAt(d, 7, 3), Marked(5, 2));
  EXPECT_EQ(BlockAt(d, 0, 7), Marked(0, 5));
  Tex_Release(d);
}

// A destination rectangle before clipping, and the tiles expected to be uploaded for it.
struct UploadCase {
  int32_t x, y, w, h;
  std::set<int32_t> tiles;
};

TEST_F(GdrawTest, UploadingFormsUploadOnlyTheTilesTouched) {
  GraphicCacheEntry* d = Canvas(300, 300);
  GraphicCacheEntry* s = Plane(300, 300, 0xFF445566u);
  ASSERT_TRUE(d && s);
  ASSERT_EQ(d->tileCount, 4);
  // Block columns 254..255 belong to tiles 0 and 1; the widened rectangle
  // takes the border ring, so image column 252 (block 253) already reaches tile 1.
  const UploadCase cases[] = {
      {10, 10, 5, 5, {0}},
      {250, 10, 2, 2, {0}},
      {251, 10, 2, 2, {0, 1}},
      {280, 280, 5, 5, {3}},
      {0, 0, 300, 300, {0, 1, 2, 3}},
      {-50, 100, 60, 2, {0}},
  };
  for (const UploadCase& c : cases) {
    fake_.ClearUploads();
    // For x 250 and width 2 the block columns are 251 to 252, widened to 250 to 253, still short
    // of tile 1 at 254. For x 251 they widen to 251 to 254, and both tiles are needed.
    EXPECT_TRUE(Tex_CopyRectUpload(d, c.x, c.y, c.w, c.h, s, 0, 0));
    EXPECT_EQ(UploadedTiles(d), c.tiles) << c.x << "," << c.y;
    for (const FakeUpload& u : fake_.uploads()) {
      // A touched tile is uploaded whole.
      bool whole = false;
      for (int32_t k = 0; k < d->tileCount; ++k)
        whole = whole || (u.texture == d->textures[k] && u.rect.left == d->tileRects[k].left &&
                          u.rect.right == d->tileRects[k].right && u.rect.bottom == d->tileRects[k].bottom);
      EXPECT_TRUE(whole);
    }
  }
  ExpectTilesMatchBlock(d);

  fake_.ClearUploads();
  EXPECT_TRUE(Tex_FillRect(d, 0, 0, 10, 10, 0));
  EXPECT_TRUE(Tex_CopyRect(d, 0, 0, 10, 10, s, 0, 0));
  EXPECT_TRUE(Tex_BlendRect(d, 0, 0, 10, 10, s, 0, 0, kPixNormal));
  EXPECT_TRUE(fake_.uploads().empty()) << "batch forms leave the textures stale";
  EXPECT_TRUE(Tex_ReuploadAll(d));
  EXPECT_EQ(UploadedTiles(d), (std::set<int32_t>{0, 1, 2, 3}));
  ExpectTilesMatchBlock(d);

  fake_.ClearUploads();
  // Block columns 261 to 264 widen to 260 to 265, past tile 0, which ends at 256.
  EXPECT_TRUE(Tex_BlendRectUpload(d, 260, 10, 4, 4, s, 0, 0, kPixNormal));
  EXPECT_EQ(UploadedTiles(d), (std::set<int32_t>{1}));
  ExpectTilesMatchBlock(d);
  Tex_Release(s);
  Tex_Release(d);
}

TEST_F(GdrawTest, BlendIntoAnUntiledEntryComposesAndTouchesNoTexture) {
  GraphicCacheEntry* d = Canvas(4, 4, 0);
  GraphicCacheEntry* s = Plane(2, 2, 0x80FFFFFFu);
  ASSERT_TRUE(d && s);
  fake_.ClearUploads();
  EXPECT_TRUE(Tex_BlendRect(d, 1, 1, 2, 2, s, 0, 0, kPixNormal));
  EXPECT_EQ(ImageAt(d, 1, 1), Pix_ComposePixel(Marked(1, 1), 0x80FFFFFFu, kPixNormal));
  EXPECT_EQ(ImageAt(d, 0, 0), Marked(0, 0));
  EXPECT_FALSE(Tex_ReuploadAll(d)) << "an untiled entry has nothing to upload";
  EXPECT_TRUE(fake_.uploads().empty());
  // A copy within one entry reads the source before writing.
  EXPECT_TRUE(Tex_CopyRect(d, 1, 0, 3, 1, d, 0, 0));
  // The row moves one to the right over itself. A plain left to right copy would read what it had
  // just written and give Marked(0, 0) at x 3 instead of Marked(2, 0).
  EXPECT_EQ(ImageAt(d, 1, 0), Marked(0, 0));
  EXPECT_EQ(ImageAt(d, 3, 0), Marked(2, 0));
  Tex_Release(s);
  Tex_Release(d);
}

TEST_F(GdrawTest, MasksTakeBytesClippedAndNothingElseDoes) {
  int32_t w = 0, h = 0;
  // The number packs the width 8 above the height 4, so filling 10 x 10 from (6, 2) reaches only
  // the last 2 x 2 bytes.
  uint8_t* mask = Tex_LoadMask(0x00080004, nullptr, &w, &h);
  ASSERT_NE(mask, nullptr);
  EXPECT_TRUE(Tex_FillBytes(mask, 6, 2, 10, 10, 7));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(mask[y * 8 + x], (x >= 6 && y >= 2) ? 7 : 255) << x << "," << y;
  // An array that does not belong to a cache entry is refused, since the cache has no size to clip
  // against.
  uint8_t other[4] = {};
  EXPECT_FALSE(Tex_FillBytes(other, 0, 0, 1, 1, 1));
  GraphicCacheEntry* px = Canvas(2, 2, 0);
  EXPECT_FALSE(Tex_FillBytes(static_cast<uint8_t*>(px->pixels), 0, 0, 1, 1, 1)) << "not a byte mask";
  GraphicCacheEntry* maskEntry = Tex_FindByPixels(mask);
  EXPECT_FALSE(Tex_FillRect(maskEntry, 0, 0, 1, 1, 0)) << "32-bit forms refuse masks";
  EXPECT_FALSE(Tex_CopyRect(px, 0, 0, 1, 1, maskEntry, 0, 0));
  Tex_Release(px);
  Tex_ReleaseByPixels(mask);
}

// The destination is 10 x 10 and the source 8 x 8. A cut on one side moves the other side along: x
// -2 drops two columns, so the width is 2 and the source starts at 2, while source x -3 moves the
// destination to 3 and leaves one column. A source start of 7 leaves 8 - 7 = 1. In the last row
// INT32_MIN + INT32_MAX is -1, so nothing remains.
TEST_F(GdrawTest, ClipCopyTable) {
  struct Case {
    int32_t x, y, w, h, sx, sy;
    bool any;
    int32_t ox, oy, ow, oh, osx, osy;
  } cases[] = {
      {0, 0, 4, 4, 0, 0, true, 0, 0, 4, 4, 0, 0},
      {-2, 0, 4, 4, 0, 0, true, 0, 0, 2, 4, 2, 0},
      {0, 0, 4, 4, -3, 0, true, 3, 0, 1, 4, 0, 0},
      {8, 0, 4, 4, 0, 0, true, 8, 0, 2, 4, 0, 0},
      {10, 0, 4, 4, 0, 0, false, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 4, 0, 0, false, 0, 0, 0, 0, 0, 0},
      {0, 0, 4, 4, 7, 7, true, 0, 0, 1, 1, 7, 7},
      {INT32_MIN, 0, INT32_MAX, 4, 0, 0, false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t x = c.x, y = c.y, w = c.w, h = c.h, sx = c.sx, sy = c.sy;
    const bool any = Tex_ClipCopy(&x, &y, &w, &h, &sx, &sy, 10, 10, 8, 8);
    ASSERT_EQ(any, c.any) << c.x << "," << c.sx;
    // Without an overlap the six values are not compared; only the false result counts.
    if (!any) continue;
    EXPECT_EQ(x, c.ox);
    EXPECT_EQ(y, c.oy);
    EXPECT_EQ(w, c.ow);
    EXPECT_EQ(h, c.oh);
    EXPECT_EQ(sx, c.osx);
    EXPECT_EQ(sy, c.osy);
  }
}

}  // namespace
