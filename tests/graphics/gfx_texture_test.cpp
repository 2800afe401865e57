// Texture creation, pixel conversion into every format, uploads through lock
// and through the scratch or a temporary texture, pixel surfaces.
#include "graphics/gfx_texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx_fixture.h"

namespace {

using gfxtest::GfxTest;

// Converts one pixel into the second place of a two-pixel row and returns its bytes, lowest first.
// The 0xEE fill shows whether the first pixel was touched.
uint32_t ConvertOne(uint32_t bgra, GpuFormat f, bool forceAlpha = false) {
  uint8_t src[4] = {static_cast<uint8_t>(bgra), static_cast<uint8_t>(bgra >> 8), static_cast<uint8_t>(bgra >> 16),
                    static_cast<uint8_t>(bgra >> 24)};
  uint8_t dst[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  Pix_ConvertRect(src, dst, Rect{0, 0, 1, 1}, GfxPoint{1, 0}, 4, 8, f, forceAlpha);
  int bpp = Gpu_BytesPerPixel(f);
  uint32_t v = 0;
  // The pixel starts at bpp, not at a fixed offset: byte 2 for 16-bit formats, byte 3 for R8G8B8,
  // byte 4 for 32-bit ones.
  for (int i = 0; i < bpp; ++i) v |= static_cast<uint32_t>(dst[bpp + i]) << (8 * i);
  EXPECT_EQ(dst[0], 0xEE) << "the pixel before destPoint stays";
  return v;
}

TEST(GfxConvertTest, EveryFormatPacksAsSpecified) {
  // (B, G, R, A) = (0x10, 0x20, 0xF8, 0x00), and the same with alpha 1 and 0xC3.
  const uint32_t p0 = 0x00F82010u, p1 = 0x01F82010u, p2 = 0xC3F82010u;
  // For p0 in 1-5-5-5, red 0xF8 gives 31, green 0x20 gives 4 and blue 0x10 gives 2: 0x7C00 + 0x80
  // + 2 = 0x7C82. Alpha 1 is enough to set the top bit, giving 0xFC82. In 5-6-5 green keeps six
  // bits, so 8 << 5 makes 0xF902.
  struct Case {
    GpuFormat f;
    uint32_t pixel, want;
  } cases[] = {
      {GPUFMT_A1R5G5B5, p0, 0x7C82}, {GPUFMT_A1R5G5B5, p1, 0xFC82}, {GPUFMT_X1R5G5B5, p0, 0x7C82},
      {GPUFMT_R5G6B5, p2, 0xF902},   {GPUFMT_A4R4G4B4, p2, 0xCF21}, {GPUFMT_X4R4G4B4, p2, 0xCF21},
      {GPUFMT_R8G8B8, p2, 0xF82010}, {GPUFMT_A8R8G8B8, p2, p2},     {GPUFMT_X8R8G8B8, p0, p0},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertOne(c.pixel, c.f), c.want) << c.f << " " << std::hex << c.pixel;
  EXPECT_EQ(ConvertOne(p0, GPUFMT_A8R8G8B8, true), 0xFFF82010u) << "forced alpha";
  uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {9, 9, 9, 9};
  // The first call has a format that is not converted, the second a rectangle of zero width; both
  // must leave the 9s alone.
  Pix_ConvertRect(src, dst, Rect{0, 0, 1, 1}, GfxPoint{0, 0}, 4, 4, GPUFMT_D16, false);
  Pix_ConvertRect(src, dst, Rect{0, 0, 0, 1}, GfxPoint{0, 0}, 4, 4, GPUFMT_A8R8G8B8, false);
  EXPECT_EQ(dst[0], 9) << "unknown formats and empty rectangles write nothing";
}

TEST(GfxConvertTest, RectangleOffsetsAndPitches) {
  std::vector<uint32_t> src(8 * 4);
  for (int i = 0; i < 32; ++i) src[i] = 0xFF000000u | static_cast<uint32_t>(i);
  std::vector<uint16_t> dst(10 * 5, 0);
  // The right and bottom edges are exclusive, so 3 x 2 pixels move from (2, 1) to (4, 2). Pitches
  // are in bytes: 8 * 4 = 32 for the source and 10 * 2 = 20 for the target.
  Pix_ConvertRect(reinterpret_cast<uint8_t*>(src.data()), reinterpret_cast<uint8_t*>(dst.data()), Rect{2, 1, 5, 3},
                  GfxPoint{4, 2}, 32, 20, GPUFMT_A4R4G4B4, false);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) {
      bool in = x >= 4 && x < 7 && y >= 2 && y < 4;
      // Only alpha and blue are nonzero in the source, and blue is the index. Target (4, 2) comes
      // from index 10 and gives 0xF000; (4, 3) comes from index 18 and gives 0xF001.
      uint16_t want = in ? static_cast<uint16_t>(0xF000 | ((src[(y - 1) * 8 + x - 2] & 0xF0) >> 4)) : 0;
      EXPECT_EQ(dst[y * 10 + x], want) << x << "," << y;
    }
}

TEST(GfxSurfaceTest, CreateZeroFilledAndFree) {
  PixelSurface* s = Pix_CreateSurface(3, 4, 10, 7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->x, 3);
  EXPECT_EQ(s->height, 7);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(s->pixels[i], 0u);
  Pix_FreeSurface(s);
  Pix_FreeSurface(nullptr);
  // A zero or negative side yields no surface, and freeing null above is allowed.
  EXPECT_EQ(Pix_CreateSurface(0, 0, 0, 5), nullptr);
  EXPECT_EQ(Pix_CreateSurface(0, 0, 5, -1), nullptr);
}

class GfxTextureTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    Up();
  }
  static std::vector<uint32_t> Pattern(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    // The unsigned product wraps and its shift leaves 24 bits, so colours are scattered while
    // alpha stays 0x80 in every pixel.
    for (int i = 0; i < w * h; ++i) p[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    return p;
  }
};

TEST_F(GfxTextureTest, CreationInTheChosenFormatAndPools) {
  EXPECT_EQ(Tex_Create(0, true), nullptr);
  EXPECT_EQ(Tex_CreateSized(1024, 0), nullptr);
  CGpuTexture* sys = Tex_Create(64, false);
  CGpuTexture* rt = Tex_Create(64, true);
  // Neither square nor a power of two in height; the size must come back unrounded.
  CGpuTexture* sized = Tex_CreateSized(1024, 614);
  GpuSurfaceDesc d;
  sys->GetLevelDesc(0, &d);
  EXPECT_EQ(d.pool, GPUPOOL_SYSTEMMEM);
  EXPECT_EQ(d.format, g_Renderer.textureFormat);
  rt->GetLevelDesc(0, &d);
  EXPECT_EQ(d.pool, GPUPOOL_DEFAULT);
  EXPECT_EQ(d.usage, GPUUSAGE_RENDERTARGET);
  sized->GetLevelDesc(0, &d);
  EXPECT_EQ(d.width, 1024);
  EXPECT_EQ(d.height, 614);
  sys->Release();
  rt->Release();
  sized->Release();
}

TEST_F(GfxTextureTest, UploadsLockOrGoThroughScratchOrATemporaryTexture) {
  struct Case {
    int size;
    bool renderTarget;
  } cases[] = {{64, false}, {256, true}, {512, true}, {32, true}};
  for (const Case& c : cases) {
    CGpuTexture* t = Tex_Create(c.size, c.renderTarget);
    ASSERT_NE(t, nullptr);
    auto src = Pattern(40, 30);
    // Uploads 32 x 24 pixels from (5, 3) of a 40-pixel-wide source to (7, 2). The pitch describes
    // the whole source row, not the rectangle.
    ASSERT_TRUE(Tex_Upload(reinterpret_cast<uint8_t*>(src.data()), t, Rect{5, 3, 37, 27}, GfxPoint{7, 2}, 40 * 4));
    std::vector<uint32_t> got;
    if (c.renderTarget) {
      got = ReadTexture(t);
    } else {
      GpuLockedRect lr;
      t->LockRect(0, &lr, nullptr, 0);
      got.resize(static_cast<size_t>(c.size) * c.size);
      for (int y = 0; y < c.size; ++y) std::memcpy(&got[y * c.size], static_cast<uint8_t*>(lr.bits) + y * lr.pitch, c.size * 4);
      t->UnlockRect(0);
    }
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) {
        int tx = 7 + x, ty = 2 + y;
        // Matters for the 32-pixel texture: columns from x = 25 on land at 32 or beyond and are
        // cut, while the others must still arrive.
        if (tx >= c.size || ty >= c.size) continue;
        ASSERT_EQ(got[ty * c.size + tx], src[(3 + y) * 40 + 5 + x]) << c.size << " at " << tx << "," << ty;
      }
    t->Release();
  }
  // Every render target above has been released, so a count over zero means an upload left a
  // default-pool resource behind.
  EXPECT_EQ(g_Renderer.device->Debug_LiveDefaultPoolCount(), 0);
  EXPECT_FALSE(Tex_Upload(nullptr, nullptr, Rect{0, 0, 1, 1}, GfxPoint{0, 0}, 4));
}

TEST_F(GfxTextureTest, UploadNeverWritesOutsideTheTexture) {
  CGpuTexture* t = Tex_Create(16, false);
  auto src = Pattern(64, 64);
  // Far too large and partly negative: cut to the texture.
  EXPECT_TRUE(Tex_Upload(reinterpret_cast<uint8_t*>(src.data()), t, Rect{0, 0, 64, 64}, GfxPoint{-4, 10}, 64 * 4));
  GpuLockedRect lr;
  t->LockRect(0, &lr, nullptr, 0);
  uint32_t first;
  std::memcpy(&first, static_cast<uint8_t*>(lr.bits) + 10 * lr.pitch, 4);
  // With the target at x = -4, the first four source columns are cut, so source pixel 4 of row 0
  // lands at column 0 of row 10. Skipping the cut without moving the source start would put src[0]
  // here.
  EXPECT_EQ(first, src[4]);
  t->UnlockRect(0);
  t->Release();
}

TEST_F(GfxTextureTest, ScratchWriteAndUpdateFillAGlyphPage) {
  CGpuTexture* page = Tex_Create(256, true);
  auto src = Pattern(20, 10);
  // The scratch is filled first and only then transferred to the page. The last argument is the
  // source pitch, 20 * 4 bytes.
  ASSERT_TRUE(Tex_WriteScratch(reinterpret_cast<uint8_t*>(src.data()), 100, 50, 20, 10, 80));
  Tex_UpdateFromScratch(page);
  auto got = ReadTexture(page);
  EXPECT_EQ(got[50 * 256 + 100], src[0]);
  // The opposite corner of the 20 x 10 block: (100 + 19, 50 + 9). Together with the first pixel it
  // pins both position and pitch.
  EXPECT_EQ(got[59 * 256 + 119], src[9 * 20 + 19]);
  page->Release();
}

}  // namespace
