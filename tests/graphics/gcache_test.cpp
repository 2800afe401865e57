// The graphic cache: sharing and release counts, the full table, filter keys,
// ".gra" thumbnails, tile geometry and quads, on-demand entries, device loss
// and a texture that cannot be made.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/base/def_records.h"
#include "graphics/gcache.h"
#include "graphics/gdraw.h"
#include "graphics/img_decode.h"
#include "graphics/pix_composite.h"
#include "graphics/pix_filter.h"
#include "scene/anm_services.h"
#include "scene/spr_store.h"
#include "tests/graphics/gcache_fixture.h"

using namespace gcache_test;

namespace {

// Runs the graphic cache against a fake texture factory and a temporary game folder, and checks
// both the entries it hands out and the textures it makes. The tests write marked pictures, load
// or create entries from them, then read back the pixel block, the tile rectangles and the fake
// textures, so a wrong copy shows as a wrong coordinate. The cache is shared global state: the
// fixture starts it before a test and afterwards expects no entry in use. Unless a test shuts the
// cache down itself, its releases must balance its loads, creations and added references.
constexpr uint32_t kSharedTiled = kTexShared | kTexTiled;

class GcacheTest : public CacheFixture {};

// The count starts at 0 for the first holder and counts further holders only. Here the second load
// makes it 1 and Tex_AddRef makes it 2, so three holders need three releases, and the entry is
// freed by the one that finds the count at 0.
TEST_F(GcacheTest, SharedLoadsCountReferencesAndTheLastReleaseFrees) {
  WriteGraph("a.th", 20, 10);
  GraphicCacheEntry* a = Load(kSharedTiled, "a.th");
  ASSERT_NE(a, nullptr);
  // Taken after the first load, so the comparison below sees only textures made by the second one.
  const int32_t madeTextures = fake_.created();
  GraphicCacheEntry* b = Load(kSharedTiled, "a.th");
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(fake_.created(), madeTextures) << "a shared load makes no textures";
  EXPECT_EQ(Tex_AddRef(a), 1);
  EXPECT_EQ(a->refCount, 2);
  Tex_Release(a);
  Tex_Release(a);
  EXPECT_EQ(a->inUse, 1);
  Tex_Release(a);
  EXPECT_EQ(a->inUse, 0);
  EXPECT_EQ(fake_.live(), 0);
  Tex_Release(a);  // a free entry: nothing happens
  EXPECT_EQ(Tex_CacheEntriesInUse(), 0);
  EXPECT_EQ(Tex_AddRef(a), 0);
  EXPECT_EQ(Tex_AddRef(nullptr), 0);
  // An entry that lies outside the cache's own table must be refused, even though it has the right
  // type.
  GraphicCacheEntry notOurs{};
  EXPECT_EQ(Tex_AddRef(&notOurs), 0);
}

// Three forms of one picture live side by side: bordered tiles, a bordered plain block and a
// borderless block. With the file gone, the second and third can only come from the pixels of the
// first, while a different filter key or a name in other letter case finds nothing to copy and
// fails.
TEST_F(GcacheTest, AnotherFormCopiesTheSharedPixelsAnotherFilterReadsTheFile) {
  WriteGraph("a.th", 20, 10);
  GraphicCacheEntry* tiled = Load(kSharedTiled, "a.th");
  ASSERT_NE(tiled, nullptr);
  RemoveGraph("a.th");  // from here on only a copy can succeed
  GraphicCacheEntry* plain = Load(kTexShared, "a.th");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, tiled);
  EXPECT_EQ(plain->tileCount, 0);
  EXPECT_EQ(ImageAt(plain, 19, 9), Marked(19, 9));
  GraphicCacheEntry* bare = Load(kTexNoBorder, "a.th");
  ASSERT_NE(bare, nullptr);
  // Without the border a row is the bare 20 pixels; with it the same picture would have a stride
  // of 20 + 2 = 22.
  EXPECT_EQ(bare->stride, 20);
  EXPECT_EQ(ImageAt(bare, 7, 3), Marked(7, 3));
  EXPECT_EQ(Load(kSharedTiled, "a.th", kTexFilterMono), nullptr) << "another filter must read the file";
  EXPECT_EQ(Load(kSharedTiled, "A.TH"), nullptr) << "names compare case-sensitively";
  Tex_Release(bare);
  Tex_Release(plain);
  Tex_Release(tiled);
}

// One filter key and the label that becomes the last part of the test's name.
struct FilterCase {
  int32_t key;
  const char* label;
};

class GcacheFilterTest : public CacheFixture, public ::testing::WithParamInterface<FilterCase> {};

// Builds the expected block by hand, border first and filter second, then compares two loads with
// it. The second load asks for an untiled form, so it gets a new entry instead of sharing the
// first. If it filtered already filtered pixels again, a pixel that a second pass changes would
// differ from the block filtered once.
TEST_P(GcacheFilterTest, ACopyOfAFilteredEntryIsNotFilteredAgain) {
  const int32_t key = GetParam().key;
  WriteGraph("f.th", 6, 5);
  const std::vector<uint32_t> original = MarkedImage(6, 5);
  // A 6 x 5 picture with one border pixel on each side gives an 8 x 7 block, the size used for the
  // filters and the loop below.
  uint32_t* want = Pix_AddBorder(original.data(), 6, 5);
  ASSERT_NE(want, nullptr);
  // The filters write back into the block they read. A key that is neither of the two named ones
  // is taken as a colour for Pix_Colorize.
  if (key == kTexFilterMono) Pix_Monochrome(want, 8, 7, want);
  else if (key == kTexFilterSepia) Pix_Sepia(want, 8, 7, want);
  else Pix_Colorize(uint32_t(key), want, 8, 7, want);

  GraphicCacheEntry* first = Load(kSharedTiled, "f.th", key);
  ASSERT_NE(first, nullptr);
  GraphicCacheEntry* copy = Load(kTexShared, "f.th", key);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, first);
  for (int32_t i = 0; i < 8 * 7; ++i) {
    ASSERT_EQ(static_cast<uint32_t*>(first->pixels)[i], want[i]) << i;
    ASSERT_EQ(static_cast<uint32_t*>(copy->pixels)[i], want[i]) << i;
  }
  // The test owns the block from Pix_AddBorder and must free it itself; the cache entries are
  // released separately.
  Img_Free(want);
  Tex_Release(copy);
  Tex_Release(first);
}

// The third key is a colour value rather than a named filter, which takes the test through its
// Pix_Colorize branch.
INSTANTIATE_TEST_SUITE_P(Keys, GcacheFilterTest,
                         ::testing::Values(FilterCase{kTexFilterMono, "mono"}, FilterCase{kTexFilterSepia, "sepia"},
                                           FilterCase{int32_t(0x00FF8040), "colourise"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The result of such a load depends on its layers as well as on the name, so two equal calls must
// give two entries, and the shared flag that was asked for is dropped from the entry.
TEST_F(GcacheTest, ComposedLoadsNeverShareAndRefreshTheBorder) {
  WriteGraph("base.th", 4, 4);
  dir_.Write("graph/dot.th", ThumFile(2, 2, std::vector<uint32_t>(4, 0xFF00FF00u)));
  GraphicDefListEntry layers[2] = {};
  // Seven bytes take the six characters of the name and its terminating zero.
  std::memcpy(layers[0].fileName, "dot.th", 7);
  // Three values are in use but only the first is set; the position stays at the zeros of the
  // initialiser.
  layers[0].valueCount = 3;
  layers[0].values[0] = kPixNormal;  // at (0, 0), its own size
  std::memcpy(layers[1].fileName, "dot.th", 7);
  layers[1].valueCount = 7;
  layers[1].values[0] = kPixNormal;
  layers[1].values[1] = 3;  // at (3, 3): only one pixel lies inside
  layers[1].values[2] = 3;
  GraphicCacheEntry* a = Tex_LoadGraphic(kSharedTiled, "base.th", nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, 0, 2, layers);
  GraphicCacheEntry* b = Tex_LoadGraphic(kSharedTiled, "base.th", nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, 0, 2, layers);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->flags & kTexShared, 0u);
  EXPECT_EQ(ImageAt(a, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(ImageAt(a, 1, 1), 0xFF00FF00u);
  EXPECT_EQ(ImageAt(a, 2, 2), Marked(2, 2));
  EXPECT_EQ(ImageAt(a, 3, 3), 0xFF00FF00u);
  // The block is 6 x 6. Its corners (0, 0) and (5, 5) repeat image pixels (0, 0) and (3, 3), both
  // covered by layers, so a border made before the layers were drawn would still show the marked
  // colours. Block (5, 1) repeats image (3, 0), which neither layer covers.
  EXPECT_EQ(BlockAt(a, 0, 0), 0xFF00FF00u) << "corner border follows the layer";
  EXPECT_EQ(BlockAt(a, 5, 5), 0xFF00FF00u);
  EXPECT_EQ(BlockAt(a, 5, 1), Marked(3, 0));
  ExpectTilesMatchBlock(a);
  // A plain load of the same name is not handed a composed entry.
  GraphicCacheEntry* plain = Load(kSharedTiled, "base.th");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(ImageAt(plain, 0, 0), Marked(0, 0));
  Tex_Release(plain);
  Tex_Release(b);
  Tex_Release(a);
}

// Fills the table with 1 x 1 entries, then shows that creating from pixels, loading a file and
// making a mask fail alike when no slot is free. After slots 7 and 300 are freed, the next entry
// must take 7, the lower one.
TEST_F(GcacheTest, The513thEntryFailsAndAFreedSlotIsReusedLowestFirst) {
  std::vector<GraphicCacheEntry*> all;
  for (int32_t i = 0; i < kTexCacheEntries; ++i) {
    GraphicCacheEntry* e = Tex_CreateFromPixels(0, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(e, nullptr) << i;
    all.push_back(e);
  }
  EXPECT_EQ(Tex_CreateFromPixels(0, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr), nullptr);
  // The file exists, so the null from the load below comes from the full table and not from a
  // missing picture.
  WriteGraph("a.th", 2, 2);
  EXPECT_EQ(Load(kSharedTiled, "a.th"), nullptr);
  EXPECT_EQ(Tex_LoadMask(0x00010001, nullptr, nullptr, nullptr), nullptr);
  Tex_Release(all[7]);
  Tex_Release(all[300]);
  GraphicCacheEntry* again = Tex_CreateFromPixels(0, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(again, Tex_CacheEntryAt(7));
  all[7] = again;
  // Slot 300 was released above and not taken again. The null left in its place makes the last
  // loop pass a null to Tex_Release, which must accept it.
  all[300] = nullptr;
  for (GraphicCacheEntry* e : all) Tex_Release(e);
}

// A thumbnail's entry drops the shared flag, so a second load reads the file again even while the
// first entry is still held. A shared entry would keep showing the old picture after the file was
// rewritten.
TEST_F(GcacheTest, GraThumbnailsComeFromTheSaveFolderAreNeverSharedAndMustBeThum) {
  dir_.Write("save/thumb000.gra", ThumFile(4, 3, MarkedImage(4, 3)));
  // A decoy with the same name and size but one flat colour; reading the wrong folder would give
  // that colour at (3, 2).
  dir_.Write("graph/thumb000.gra", ThumFile(4, 3, std::vector<uint32_t>(12, 0xFF0000FFu)));
  GraphicCacheEntry* a = Load(kSharedTiled, "thumb000.gra");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->flags & kTexShared, 0u);
  EXPECT_EQ(ImageAt(a, 3, 2), Marked(3, 2)) << "read from the save folder, not graph";
  dir_.Write("save/thumb000.gra", ThumFile(4, 3, std::vector<uint32_t>(12, 0xFF123456u)));
  GraphicCacheEntry* b = Load(kSharedTiled, "thumb000.gra");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  EXPECT_EQ(ImageAt(b, 0, 0), 0xFF123456u) << "a rewritten thumbnail is seen at the next load";

  // The "TH" rule alone would read this; a thumbnail must say "THUM".
  std::string notThum = ThumFile(4, 3, MarkedImage(4, 3));
  // The data now starts with THXM: the first two letters still match, the third does not.
  notThum[2] = 'X';
  dir_.Write("save/bad.gra", notThum);
  EXPECT_EQ(Load(kSharedTiled, "bad.gra"), nullptr);
  // Names cannot reach out of the save folder.
  dir_.Write("save/sub/thumb001.gra", ThumFile(4, 3, MarkedImage(4, 3)));
  // One level above the save folder, where the name with two dots below would lead. The picture is
  // well formed, so the null must come from the name.
  dir_.Write("thumb002.gra", ThumFile(4, 3, MarkedImage(4, 3)));
  EXPECT_EQ(Load(kSharedTiled, "sub\\thumb001.gra"), nullptr);
  EXPECT_EQ(Load(kSharedTiled, "sub/thumb001.gra"), nullptr);
  EXPECT_EQ(Load(kSharedTiled, "..\\thumb002.gra"), nullptr);
  Tex_Release(b);
  Tex_Release(a);
}

// Escaping names, an empty name, a null and a name of kTexNameMax letters give no entry. The
// escaping ones point at real pictures, so a null shows that the name was refused and not that a
// file was lacking.
TEST_F(GcacheTest, GraphNamesStayInsideTheProgramFolder) {
  WriteGraph("ok.th", 2, 2);
  std::filesystem::create_directories(dir_.path() / "outside");
  // This lies directly in the program folder, one step above graph, so a name that climbs out of
  // graph would find it.
  dir_.Write("secret.th", ThumFile(2, 2, MarkedImage(2, 2)));
  EXPECT_EQ(Load(kSharedTiled, "..\\secret.th"), nullptr);
  EXPECT_EQ(Load(kSharedTiled, "../secret.th"), nullptr);
  EXPECT_EQ(Load(kSharedTiled, ""), nullptr);
  EXPECT_EQ(Load(kSharedTiled, nullptr), nullptr);
  const std::string tooLong(kTexNameMax, 'a');
  EXPECT_EQ(Load(kSharedTiled, tooLong.c_str()), nullptr);
  // A ".gra" name registered on demand is read from the program folder as
  // given: an absolute one from data reaches nothing outside the game.
  vstest::TempDir elsewhere;
  elsewhere.Write("t.gra", ThumFile(2, 2, MarkedImage(2, 2)));
  const std::string absolute = (elsewhere.path() / "t.gra").string();
  EXPECT_EQ(Tex_RegisterOnDemand(kSharedTiled, absolute.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0),
            nullptr);
  // The same absolute name goes through an ordinary load here, where it must fail as well.
  EXPECT_EQ(Load(kSharedTiled, absolute.c_str()), nullptr);
  // A plain name still loads after all the refusals, so the nulls above do not come from a cache
  // that fails everything.
  GraphicCacheEntry* ok = Load(kSharedTiled, "ok.th");
  ASSERT_NE(ok, nullptr);
  Tex_Release(ok);
}

// With the border the block is 302 x 302. Bordered tiles start 256 - 2 = 254 apart, so the second
// one runs from 254 to 302 and is 48 wide, and block columns 254 and 255 lie in both neighbours.
// The textures keep the full 256 x 256, however little of them a tile uses.
TEST_F(GcacheTest, TilesOfA300SquareOverlapByTwoPixels) {
  WriteGraph("big.th", 300, 300);
  void* handed = nullptr;
  int32_t w = 0, h = 0, bpp = 0, tc = 0, tw = 0, th = 0;
  GraphicCacheEntry* e =
      Tex_LoadGraphic(kSharedTiled, "big.th", &handed, &w, &h, &bpp, &tc, &tw, &th, 0, 0, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(handed, e->textures) << "a tiled entry hands out its textures";
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 300);
  EXPECT_EQ(bpp, 32);
  EXPECT_EQ(tc, 4);
  EXPECT_EQ(tw, 256);
  EXPECT_EQ(th, 256);
  EXPECT_EQ(e->stride, 302);
  const Rect want[4] = {{0, 0, 256, 256}, {254, 0, 302, 256}, {0, 254, 256, 302}, {254, 254, 302, 302}};
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(e->tileRects[k].left, want[k].left) << k;
    EXPECT_EQ(e->tileRects[k].top, want[k].top) << k;
    EXPECT_EQ(e->tileRects[k].right, want[k].right) << k;
    EXPECT_EQ(e->tileRects[k].bottom, want[k].bottom) << k;
    EXPECT_EQ(CFakeTexFactory::Width(e->textures[k]), 256);
  }
  EXPECT_EQ(e->textures[4], nullptr) << "the spare slot stays null";
  EXPECT_EQ(e->tileRects[1].right - e->tileRects[1].left, 48);
  ExpectTilesMatchBlock(e);
  // Tile 1's first column is block column 254, image column 253.
  EXPECT_EQ(CFakeTexFactory::Pixel(e->textures[1], 0, 1), Marked(253, 0));
  Tex_Release(e);

  // Without a border the tiles do not overlap: they start 256 apart, and the second one covers 256
  // to 300, only 44 columns.
  GraphicCacheEntry* bare = Load(kSharedTiled | kTexNoBorder, "big.th");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->tileRects[1].left, 256);
  EXPECT_EQ(bare->tileRects[1].right, 300);
  EXPECT_EQ(bare->tileRects[3].top, 256);
  ExpectTilesMatchBlock(bare);
  Tex_Release(bare);
}

// A quad takes eight floats in pos, four x values and then four y values, and eight in uv laid out
// the same way. The two offsets are subtracted from image coordinates, so with 10 and 20 tile 1
// goes from x 254 - 10 = 244 to 300 - 10 = 290 and from y 0 - 20 = -20 to 254 - 20 = 234.
TEST_F(GcacheTest, TileQuadsCoverTheSourceRectangle) {
  WriteGraph("big.th", 300, 300);
  GraphicCacheEntry* e = Load(kSharedTiled, "big.th");
  ASSERT_NE(e, nullptr);
  int32_t visible[5] = {};
  float pos[5 * 8] = {}, uv[5 * 8] = {};
  ASSERT_EQ(Tex_BuildTileQuads(e, 10.0f, 20.0f, Rect{0, 0, 300, 300}, visible, pos, uv), 4);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(visible[k], 1) << k;
  // Tile 1: image x 254 .. 300, y 0 .. 254.
  const float* p = pos + 8;
  EXPECT_FLOAT_EQ(p[0], 244.0f);
  EXPECT_FLOAT_EQ(p[1], 290.0f);
  EXPECT_FLOAT_EQ(p[4], -20.0f);
  EXPECT_FLOAT_EQ(p[6], 234.0f);
  const float* t = uv + 8;
  // Texture coordinates count from the tile's own edge in block pixels. Image x 254 is block
  // column 255, which is column 1 of a tile starting at 254; image x 300 gives 301 - 254 = 47.
  // Downwards, image y 0 and 254 are rows 1 and 255 of the tile.
  EXPECT_FLOAT_EQ(t[0], 1.0f / 256);
  EXPECT_FLOAT_EQ(t[1], 47.0f / 256);
  EXPECT_FLOAT_EQ(t[4], 1.0f / 256);
  EXPECT_FLOAT_EQ(t[6], 255.0f / 256);

  // The return value is still the number of tiles, not of visible ones, so a caller must look at
  // visible to skip the other three quads. The left edge at image x 10 is block column 11, hence
  // 11 / 256.
  ASSERT_EQ(Tex_BuildTileQuads(e, 0, 0, Rect{10, 10, 100, 100}, visible, pos, uv), 4);
  EXPECT_EQ(visible[0], 1);
  EXPECT_EQ(visible[1] + visible[2] + visible[3], 0);
  EXPECT_FLOAT_EQ(uv[0], 11.0f / 256);
  EXPECT_FLOAT_EQ(pos[3], 100.0f);
  Tex_Release(e);
}

// The fake factory numbers textures from 0, so the third of the four tiles fails. The load must
// then give back the two finished textures and its slot, which the next load finds free again at
// index 0.
TEST_F(GcacheTest, AFailedTextureReleasesTheHalfMadeEntry) {
  WriteGraph("big.th", 300, 300);
  fake_.FailFrom(2);
  EXPECT_EQ(Load(kSharedTiled, "big.th"), nullptr);
  EXPECT_EQ(Tex_CacheEntriesInUse(), 0);
  EXPECT_EQ(fake_.live(), 0) << "the two textures made before the failure are released";
  // A negative number turns the failures off again.
  fake_.FailFrom(-1);
  GraphicCacheEntry* e = Load(kSharedTiled, "big.th");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, Tex_CacheEntryAt(0));
  Tex_Release(e);
}

// A tiled picture, a render target and a loaded on-demand entry go through a device reset
// together. The release drops their textures but not the entries, so the pointers held here stay
// valid and the restore fills the same entries again.
TEST_F(GcacheTest, DeviceLossReleasesEveryTextureAndRestoreUploadsAgain) {
  WriteGraph("big.th", 300, 300);
  WriteGraph("od.th", 40, 30);
  GraphicCacheEntry* e = Load(kSharedTiled, "big.th");
  GraphicCacheEntry* rt = Tex_CreateRenderTarget(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  GraphicCacheEntry* od = Tex_RegisterOnDemand(kSharedTiled, "od.th", nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, kTexFilterSwapRedBlue);
  ASSERT_TRUE(e && rt && od);
  ASSERT_TRUE(Tex_LoadOnDemand(od, kTexLoadSwapRedBlue));
  // Marked(5, 5) is 0xFF005005. Its red byte is 0x00 and its blue byte 0x05, so swapping them
  // gives another colour and the swap can be seen.
  const uint32_t swapped = ImageAt(od, 5, 5);
  EXPECT_NE(swapped, Marked(5, 5));

  Tex_ReleaseAllTextures();
  EXPECT_EQ(fake_.live(), 0);
  for (int32_t k = 0; k < e->tileCount; ++k) EXPECT_EQ(e->textures[k], nullptr);
  EXPECT_EQ(rt->textures[0], nullptr);

  // Empties the log, so that it holds only the uploads made by the restore.
  fake_.ClearUploads();
  ASSERT_TRUE(Tex_RestoreAllTextures());
  ExpectTilesMatchBlock(e);
  EXPECT_NE(rt->textures[0], nullptr);
  for (const FakeUpload& u : fake_.uploads()) EXPECT_NE(u.texture, rt->textures[0]) << "a render target is not uploaded";
  // Restoring does not count as a load; one Tex_UnloadOnDemand must still be enough.
  EXPECT_EQ(od->loadCount, 1);
  EXPECT_EQ(ImageAt(od, 5, 5), swapped) << "the swap of the last load survives the reset";
  ExpectTilesMatchBlock(od);

  Tex_ReleaseAllTextures();
  // The first texture of the restore succeeds and the second fails. The restore reports false, and
  // a later call must be able to finish the job from that half-done state.
  fake_.FailFrom(fake_.created() + 1);
  EXPECT_FALSE(Tex_RestoreAllTextures());
  fake_.FailFrom(-1);
  EXPECT_TRUE(Tex_RestoreAllTextures());
  Tex_UnloadOnDemand(od);
  Tex_Release(od);
  Tex_Release(rt);
  Tex_Release(e);
}

// Registering learns the picture's size and tile layout but makes no pixels and no textures.
// loadCount is kept apart from refCount: the first load brings in the data, the second only
// counts, and the data goes with the unload that brings the count back to 0.
TEST_F(GcacheTest, OnDemandEntriesLoadAndUnloadByCount) {
  WriteGraph("od.th", 40, 30);
  CGpuTexture** textures = nullptr;
  int32_t w = 0, h = 0, bpp = 0, tc = 0, tw = 0, th = 0;
  GraphicCacheEntry* e = Tex_RegisterOnDemand(kSharedTiled, "od.th", &textures, &w, &h, &bpp, &tc, &tw, &th, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_GE(tc, 1);
  // The array is handed out while its slots are still null. It is the entry's own, so a holder
  // sees the textures appear there after a load.
  EXPECT_EQ(textures, e->textures);
  EXPECT_EQ(e->pixels, nullptr);
  EXPECT_EQ(textures[0], nullptr);
  EXPECT_EQ(fake_.created(), 0);
  EXPECT_EQ(Tex_RegisterOnDemand(kSharedTiled, "od.th", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0),
            e);
  EXPECT_EQ(e->refCount, 1);

  ASSERT_TRUE(Tex_LoadOnDemandLocked(e, 0));
  EXPECT_EQ(ImageAt(e, 39, 29), Marked(39, 29));
  ExpectTilesMatchBlock(e);
  const int32_t made = fake_.created();
  ASSERT_TRUE(Tex_LoadOnDemand(e, 0));
  EXPECT_EQ(e->loadCount, 2);
  EXPECT_EQ(fake_.created(), made);
  Tex_UnloadOnDemand(e);
  EXPECT_NE(e->pixels, nullptr);
  Tex_UnloadOnDemand(e);
  EXPECT_EQ(e->pixels, nullptr);
  EXPECT_EQ(e->textures[0], nullptr);
  EXPECT_EQ(fake_.live(), 0);

  // A failed load leaves the entry unloaded and able to load later.
  fake_.FailFrom(fake_.created());
  // The next texture cannot be made, so the load fails partway. Pixels and count must both be back
  // at nothing, or a later load might only count and leave the entry without its data.
  EXPECT_FALSE(Tex_LoadOnDemand(e, 0));
  EXPECT_EQ(e->pixels, nullptr);
  EXPECT_EQ(e->loadCount, 0);
  fake_.FailFrom(-1);
  EXPECT_TRUE(Tex_LoadOnDemand(e, 0));
  Tex_UnloadOnDemand(e);
  // Two releases, because the second registration shared the entry.
  Tex_Release(e);
  Tex_Release(e);

  // Entries that are not on demand just say yes.
  GraphicCacheEntry* plain = Tex_CreateFromPixels(0, nullptr, nullptr, 2, 2, nullptr, nullptr, nullptr);
  EXPECT_TRUE(Tex_LoadOnDemand(plain, 0));
  EXPECT_EQ(plain->loadCount, 0);
  Tex_Release(plain);
}

// A deferred plane is registered with its size and colour and gets its pixels at the first load.
// The second call with equal arguments adds a reference to the first entry, which is why that one
// is released twice at the end.
TEST_F(GcacheTest, DeferredColourPlanesFillWhenLoaded) {
  GraphicCacheEntry* e = Tex_CreateDeferredColor(kTexTiled | kTexShared, "plane", 10, 6, 0xFF112233u, nullptr,
                                                 nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Tex_CreateDeferredColor(kTexTiled | kTexShared, "plane", 10, 6, 0xFF112233u, nullptr, nullptr, nullptr,
                                    nullptr),
            e);
  GraphicCacheEntry* other =
      Tex_CreateDeferredColor(kTexTiled | kTexShared, "plane", 10, 6, 0xFF000000u, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(other, e) << "another colour is another plane";
  GraphicCacheEntry* own =
      Tex_CreateDeferredColor(kTexTiled, "plane", 10, 6, 0xFF112233u, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(own, e) << "a plane to draw into is never handed out";
  Tex_Release(own);
  EXPECT_EQ(e->pixels, nullptr);
  ASSERT_TRUE(Tex_LoadOnDemand(e, 0));
  // Stride times rows covers the border as well: 12 x 8 pixels for a 10 x 6 plane.
  for (int32_t i = 0; i < e->stride * e->rows; ++i) ASSERT_EQ(static_cast<uint32_t*>(e->pixels)[i], 0xFF112233u);
  ExpectTilesMatchBlock(e);
  Tex_UnloadOnDemand(e);
  Tex_Release(other);
  Tex_Release(e);
  Tex_Release(e);
}

// The target is 1024 x 614 in all three modes; the flags and the height of its single texture
// vary. In a texture 1024 high the image ends at 614 / 1024, so the bottom texture coordinate is
// about 0.6, while a texture 614 high gives exactly 1.
TEST_F(GcacheTest, RenderTargetFollowsTheDeviceMode) {
  struct Case {
    int32_t mode;
    uint32_t flags;
    int32_t tileHeight;
  } cases[] = {{0, 0x202, 1024}, {1, 0x602, 1024}, {2, 0x602, 614}};
  for (const Case& c : cases) {
    fake_.SetRenderTargetMode(c.mode);
    CGpuTexture** tex = nullptr;
    int32_t w = 0, h = 0, tc = 0, tw = 0, th = 0;
    GraphicCacheEntry* e = Tex_CreateRenderTarget(&tex, &w, &h, &tc, &tw, &th);
    ASSERT_NE(e, nullptr) << c.mode;
    EXPECT_EQ(e->flags, c.flags) << c.mode;
    EXPECT_STREQ(e->name, kTexRenderTargetName);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 614);
    EXPECT_EQ(tc, 1);
    EXPECT_EQ(tw, 1024);
    EXPECT_EQ(th, c.tileHeight);
    EXPECT_TRUE(CFakeTexFactory::IsRenderTarget(tex[0]));
    EXPECT_EQ(CFakeTexFactory::Height(tex[0]), c.tileHeight);
    int32_t visible = 0;
    float pos[8], uv[8];
    ASSERT_EQ(Tex_BuildTileQuads(e, 0, 0, Rect{0, 0, 1024, 614}, &visible, pos, uv), 1);
    EXPECT_FLOAT_EQ(uv[7], 614.0f / float(c.tileHeight));
    Tex_Release(e);
  }
  // With texture creation failing the result is null, and the fixture's end check would find an
  // entry left in use.
  fake_.FailFrom(fake_.created());
  EXPECT_EQ(Tex_CreateRenderTarget(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// Name and colour are not enough for sharing: the size must agree too, so 16 x 4 gets a new entry
// although 8 x 4 exists. The second matching call adds a reference to the first plane, hence its
// two releases.
TEST_F(GcacheTest, ColourPlanesShareOnlyTheSamePlane) {
  void* px = nullptr;
  GraphicCacheEntry* a = Tex_CreateColorGraphic(kTexShared, "COLORff000000", 8, 4, 0xFF000000u, &px, nullptr,
                                                nullptr, nullptr, 0, nullptr);
  ASSERT_NE(a, nullptr);
  // An untiled entry hands out its pixel block, where a tiled one hands out its array of textures.
  EXPECT_EQ(px, a->pixels);
  EXPECT_EQ(BlockAt(a, 0, 0), 0xFF000000u);
  EXPECT_EQ(Tex_CreateColorGraphic(kTexShared, "COLORff000000", 8, 4, 0xFF000000u, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr),
            a);
  GraphicCacheEntry* bigger = Tex_CreateColorGraphic(kTexShared, "COLORff000000", 16, 4, 0xFF000000u, nullptr,
                                                     nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_NE(bigger, a);
  // A blank to draw into is its holder's own, the same plane or not.
  GraphicCacheEntry* own = Tex_CreateColorGraphic(0, "COLORff000000", 8, 4, 0xFF000000u, nullptr, nullptr, nullptr,
                                                  nullptr, 0, nullptr);
  GraphicCacheEntry* own2 = Tex_CreateColorGraphic(0, "COLORff000000", 8, 4, 0xFF000000u, nullptr, nullptr, nullptr,
                                                   nullptr, 0, nullptr);
  EXPECT_NE(own, a);
  EXPECT_NE(own2, own);
  Tex_Release(own2);
  Tex_Release(own);
  Tex_Release(bigger);
  Tex_Release(a);
  Tex_Release(a);
}

TEST_F(GcacheTest, FilteredClonesMasksAndPixelsOut) {
  const std::vector<uint32_t> src = MarkedImage(5, 4);
  GraphicCacheEntry* e = Tex_CreateFromPixels(kTexTiled, src.data(), nullptr, 5, 4, nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, kTexPixelsName);
  int32_t w = 0, h = 0;
  // The copy leaves out the border: 5 x 4 = 20 pixels, not the 7 x 6 of the block. It belongs to
  // the caller, who frees it with Img_Free.
  uint32_t* out = Tex_CopyPixelsOut(e, &w, &h);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 20), src);
  Img_Free(out);

  GraphicCacheEntry* mono = Tex_CloneFiltered(e, nullptr, kTexFilterMono);
  ASSERT_NE(mono, nullptr);
  // The clone is compared over the whole block, so the filter must have reached the border too.
  std::vector<uint32_t> want(size_t(e->stride) * e->rows);
  Pix_Monochrome(static_cast<uint32_t*>(e->pixels), e->stride, e->rows, want.data());
  EXPECT_EQ(std::vector<uint32_t>(static_cast<uint32_t*>(mono->pixels),
                                  static_cast<uint32_t*>(mono->pixels) + want.size()),
            want);
  EXPECT_EQ(mono->filterKey, kTexFilterMono);
  ExpectTilesMatchBlock(mono);

  int32_t mw = 0, mh = 0;
  // The size is packed in the number: the high 16 bits are the width, 0x400 = 1024, and the low 16
  // bits the height, 0x281 = 641. A mask has one byte for each pixel and starts out at 255.
  uint8_t* mask = Tex_LoadMask(0x4000281, nullptr, &mw, &mh);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mw, 1024);
  EXPECT_EQ(mh, 641);
  EXPECT_EQ(mask[0], 255);
  EXPECT_EQ(mask[1024 * 641 - 1], 255);
  GraphicCacheEntry* maskEntry = Tex_FindByPixels(mask);
  ASSERT_NE(maskEntry, nullptr);
  EXPECT_EQ(Tex_CopyPixelsOut(maskEntry, nullptr, nullptr), nullptr) << "a mask has no 32-bit pixels";
  EXPECT_EQ(Tex_CloneFiltered(maskEntry, nullptr, kTexFilterMono), nullptr);
  Tex_ReleaseByPixels(mask);
  EXPECT_EQ(Tex_FindByPixels(mask), nullptr);
  // A tiled entry can also be released through its texture array, the same pointer that a load
  // hands out.
  Tex_ReleaseByPixels(e->textures);
  Tex_Release(mono);
}

// Sprite and animation code reach the cache through tables of functions, which the fixture fills
// with App_WireGraphicCache. The calls below go through those tables, so a hook wired to the wrong
// function can show as a wrong count or a leftover entry.
TEST_F(GcacheTest, CacheFillsTheSpriteAndAnimationHooks) {
  EXPECT_NE(Spr_Services().graphicRelease, nullptr);
  EXPECT_NE(Spr_Services().graphicAddRef, nullptr);
  EXPECT_NE(Spr_Services().graphicCopyRect, nullptr);
  EXPECT_NE(Spr_Services().graphicBlendRect, nullptr);
  WriteGraph("a.th", 3, 3);
  GraphicCacheEntry* e = Anm_Services().loadGraphic("a.th", kSharedTiled, 0);
  ASSERT_NE(e, nullptr);
  Spr_Services().graphicAddRef(e);
  EXPECT_EQ(e->refCount, 1);
  GraphicCacheEntry* c = Anm_Services().cloneFiltered(e, kTexFilterSepia);
  ASSERT_NE(c, nullptr);
  Anm_Services().graphicRelease(c);
  // One release for the load and one for the reference added through the hook.
  Spr_Services().graphicRelease(e);
  Spr_Services().graphicRelease(e);
}

// Shutdown frees the entry although two holders remain, so no balancing releases are needed. Calls
// with the old pointer must do nothing while the cache is down, and the next creator starts it
// again.
TEST_F(GcacheTest, ShutdownFreesEverythingAndOperationsWaitForTheNextStart) {
  GraphicCacheEntry* e = Tex_CreateFromPixels(kTexTiled, nullptr, nullptr, 3, 3, nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  Tex_AddRef(e);
  Tex_ShutdownCache();
  EXPECT_EQ(fake_.live(), 0);
  EXPECT_FALSE(Tex_CacheReady());
  Tex_Release(e);  // returns at once
  EXPECT_EQ(Tex_CopyPixelsOut(e, nullptr, nullptr), nullptr);
  GraphicCacheEntry* again = Tex_CreateFromPixels(0, nullptr, nullptr, 3, 3, nullptr, nullptr, nullptr);
  EXPECT_TRUE(Tex_CacheReady()) << "a creator starts the cache";
  Tex_Release(again);
}

}  // namespace

namespace {

// Main, image worker and loader threads share the cache: loads and releases of
// one shared name from several threads must neither lose nor double entries.
TEST_F(GcacheTest, ThreadsSharingOneNameLeaveNothingBehind) {
  WriteGraph("a.th", 40, 40);
  // Held through the whole run, so the shared entry is not freed between two loads and each load
  // must return this same pointer.
  GraphicCacheEntry* keep = Load(kSharedTiled, "a.th");
  ASSERT_NE(keep, nullptr);
  std::vector<std::thread> threads;
  // The threads only count their failures; the checks run on the main thread after the joins.
  std::atomic<int32_t> failures{0};
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < 200; ++i) {
        // A round holds one reference to the shared entry and one private entry. With four threads
        // at most five entries are in use at once, so a null cannot come from a full table.
        GraphicCacheEntry* e = Load(kSharedTiled, "a.th");
        GraphicCacheEntry* own = Tex_CreateFromPixels(kTexTiled, nullptr, nullptr, 8 + t, 8, nullptr, nullptr, nullptr);
        if (e != keep || !own || !Tex_FillRect(own, 0, 0, 4, 4, 0xFFFFFFFFu)) ++failures;
        Tex_Release(own);
        Tex_Release(e);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // After 800 loads and 800 releases, 0 means that only the first holder is left.
  EXPECT_EQ(keep->refCount, 0);
  EXPECT_EQ(Tex_CacheEntriesInUse(), 1);
  Tex_Release(keep);
}

}  // namespace
