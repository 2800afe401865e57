// Sprite pixels to a thumbnail file: header plus borderless pixels, or
// pixels appended; nothing for an entry without pixels.

#include "graphics/img_decode.h"
#include "graphics/img_save.h"
#include "scene/scene_save.h"
#include "scene/spr_store.h"
#include "tests/graphics/gcache_fixture.h"
#include "tools/tool_common.h"

using namespace gcache_test;

namespace {

// Saves a cached graphic's pixels through a sprite, then decodes the file to compare its size and
// colours. The saver gets a relative name that ReadBack opens below the fixture's dir_, so both
// must resolve to the same folder. The append check reuses the file of the first save, so the
// steps depend on their order.
class ImgSave : public CacheFixture {
 protected:
  std::vector<uint8_t> ReadBack(const std::string& relative) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(Tool::ReadFile((dir_.path() / relative).string(), bytes)) << relative;
    return bytes;
  }
};

}  // namespace

TEST_F(ImgSave, SpritePixelsWithHeaderReadBackAsAThumbnail) {
  const std::vector<uint32_t> px = MarkedImage(5, 3);
  GraphicCacheEntry* e = Tex_CreateFromPixels(0, px.data(), nullptr, 5, 3, nullptr, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  Sprite sprite{};
  sprite.graphic = e;
  uint8_t header[kThumHeaderSize];
  Img_MakeThumHeader(5, 3, header);
  EXPECT_EQ(Tex_SaveSpritePixels(&sprite, "thumb000.gra", header, sizeof header), 1);
  std::vector<uint8_t> f = ReadBack("thumb000.gra");
  int w = 0, h = 0, bpp = 0;
  uint32_t* back = Tex_DecodeImage(false, f.data(), f.size(), &w, &h, &bpp, nullptr, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(std::vector<uint32_t>(back, back + 15), px);
  Img_Free(back);

  // Without a header the pixels are appended.
  EXPECT_EQ(Tex_SaveSpritePixels(&sprite, "thumb000.gra", nullptr, 0), 1);
  // 16 header bytes plus two copies of 15 pixels at 4 bytes: 136, so the second call kept the
  // first content.
  EXPECT_EQ(ReadBack("thumb000.gra").size(), 16u + 2 * 15 * 4);

  EXPECT_EQ(Tex_SaveSpritePixels(nullptr, "x.gra", header, sizeof header), 0);
  Sprite empty{};
  EXPECT_EQ(Tex_SaveSpritePixels(&empty, "x.gra", header, sizeof header), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "x.gra"));
  // sprite.graphic still points at this entry, so it is released after the last save.
  Tex_Release(e);
}
