// The graphic cache on the software drawing device: tiles made and uploaded
// through the device's own factory, drawn with the quads of
// Tex_BuildTileQuads, show the image exactly, without seams, before and after
// a device reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/gcache.h"
#include "graphics/gfx_device.h"
#include "graphics/gfx_texture.h"
#include "platform/gpu_device.h"
#include "tests/graphics/gcache_fixture.h"
#include "tests/support/golden_image.h"

using namespace gcache_test;

namespace {

// Renders cached images through a real device object and compares the whole back buffer with the
// known test pattern. Each test writes an image file, loads it as a cache entry, draws its tiles
// and reads the screen back. The later tests then drop the textures, reset the device, restore
// them and draw again, so the pixels must survive the round trip. The global renderer state is
// shared with the cache, so the fixture swaps it in for each test and puts it back afterwards.
constexpr int32_t kScreen = 320;

// Field order and the 32-byte size must match GPUFVF_SPRITE, because the draw call passes raw
// vertices with sizeof(Vertex) as the stride.
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

class GcacheDeviceTest : public CacheFixture {
 protected:
  void SetUp() override {
    CacheFixture::SetUp();
    fake_.Uninstall();  // the device's own textures from here on
    params_.windowed = true;
    params_.backBufferWidth = kScreen;
    params_.backBufferHeight = kScreen;
    params_.backBufferFormat = GPUFMT_X8R8G8B8;
    ASSERT_EQ(Gpu_CreateDevice(&params_, GPUCREATE_MULTITHREADED, &dev_), GPU_OK);
    saved_ = g_Renderer;
    g_Renderer = RendererState{};
    g_Renderer.device = dev_;
    g_Renderer.textureFormat = GPUFMT_A8R8G8B8;
    ASSERT_TRUE(Tex_CreateScratch());
  }
  void TearDown() override {
    // The device goes last: the cache and the scratch are torn down while g_Renderer still points
    // at it.
    CacheFixture::TearDown();
    Tex_ReleaseScratch();
    g_Renderer = saved_;
    if (dev_) dev_->Release();
  }

  // Texels must reach the target unchanged for an exact comparison: blending is off, the vertex
  // colour is ignored, and point sampling never mixes neighbouring texels.
  void States() {
    dev_->SetFVF(GPUFVF_SPRITE);
    dev_->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
    dev_->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
    dev_->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_TEXTURE);
    dev_->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1);
    dev_->SetTextureStageState(0, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
    dev_->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_POINT);
    dev_->SetSamplerState(0, GPUSAMP_MINFILTER, GPUTEXF_POINT);
    dev_->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
    dev_->SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
  }

  // Draws every visible tile of the entry at the screen origin, the way the
  // renderer does (pixel centres half a pixel in).
  void Draw(const GraphicCacheEntry* e, const Rect& source) {
    States();
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    std::vector<int32_t> visible(size_t(e->tileCount));
    // Each tile takes eight floats, four x then four y (four u then four v in uv), so corner c of
    // tile k is at k * 8 + c and k * 8 + 4 + c.
    std::vector<float> pos(size_t(e->tileCount) * 8), uv(size_t(e->tileCount) * 8);
    // Passing the source's own corner as the position puts that image pixel at screen (0, 0). The
    // result counts hidden tiles too; the visible array tells which ones to draw.
    ASSERT_EQ(Tex_BuildTileQuads(e, float(source.left), float(source.top), source, visible.data(), pos.data(),
                                 uv.data()),
              e->tileCount);
    dev_->BeginScene();
    for (int32_t k = 0; k < e->tileCount; ++k) {
      if (!visible[size_t(k)]) continue;
      const float* p = &pos[size_t(k) * 8];
      const float* t = &uv[size_t(k) * 8];
      Vertex q[4];
      for (int c = 0; c < 4; ++c) q[c] = {p[c] - 0.5f, p[4 + c] - 0.5f, 0, 1, 0xFFFFFFFFu, 0, t[c], t[4 + c]};
      dev_->SetTexture(0, e->textures[k]);
      ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vertex)), GPU_OK);
    }
    dev_->SetTexture(0, nullptr);
    dev_->EndScene();
  }

  std::vector<uint32_t> ReadBack() { return vstest::ReadBackBufferRgb(dev_, kScreen, kScreen); }

  // The screen shows image pixels (source.left + x, source.top + y) in the source's area, black elsewhere.
  void ExpectScreenShows(const Rect& source) {
    const std::vector<uint32_t> out = ReadBack();
    for (int32_t y = 0; y < kScreen; ++y)
      for (int32_t x = 0; x < kScreen; ++x) {
        // For the source {250, 260, 300, 300} the area is 50 by 40: screen (49, 39) must show
        // image pixel (299, 299), while (50, 0) must keep the black of the clear. This also
        // catches tiles drawn past the source's edge.
        const bool inside = x < source.right - source.left && y < source.bottom - source.top;
        const uint32_t want = inside ? (Marked(source.left + x, source.top + y) & 0xFFFFFFu) : 0u;
        // A fatal failure leaves only this helper, so one bad pixel is reported instead of up to
        // 102400, and the calling test runs on.
        ASSERT_EQ(out[size_t(y) * kScreen + x], want) << "screen " << x << "," << y;
      }
  }

  // Kept as a member because the tests hand the same parameters to Reset.
  GpuPresentParams params_;
  CGpuDevice* dev_ = nullptr;
  RendererState saved_;
};

TEST_F(GcacheDeviceTest, TiledImageDrawsExactlyAcrossTileSeams) {
  WriteGraph("big.th", 300, 300);
  GraphicCacheEntry* e = Load(kTexShared | kTexTiled, "big.th");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->tileCount, 4);
  Draw(e, Rect{0, 0, 300, 300});
  ExpectScreenShows(Rect{0, 0, 300, 300});
  // A source rectangle that starts inside tile 3.
  Draw(e, Rect{250, 260, 300, 300});
  ExpectScreenShows(Rect{250, 260, 300, 300});
  Tex_Release(e);
}

TEST_F(GcacheDeviceTest, TexturesComeBackAfterAReset) {
  WriteGraph("big.th", 300, 300);
  GraphicCacheEntry* e = Load(kTexShared | kTexTiled, "big.th");
  GraphicCacheEntry* bare = Load(kTexShared | kTexTiled | kTexNoBorder, "big.th");
  ASSERT_TRUE(e && bare);
  // Order matters from here: textures are released before Reset, and the scratch is rebuilt before
  // the cache restores its textures.
  dev_->Debug_SetLossPhase(GPULOSS_NOTRESET);
  Tex_ReleaseAllTextures();
  EXPECT_EQ(dev_->Debug_LiveDefaultPoolCount(), 0) << "nothing of the cache blocks the reset";
  ASSERT_EQ(dev_->Reset(&params_), GPU_OK);
  Tex_ReleaseScratch();
  ASSERT_TRUE(Tex_CreateScratch());
  ASSERT_TRUE(Tex_RestoreAllTextures());
  Draw(e, Rect{0, 0, 300, 300});
  ExpectScreenShows(Rect{0, 0, 300, 300});
  Draw(bare, Rect{0, 0, 300, 300});
  ExpectScreenShows(Rect{0, 0, 300, 300});
  Tex_Release(bare);
  Tex_Release(e);
}

TEST_F(GcacheDeviceTest, WideAndTallImagesDrawExactlyInEveryTiledForm) {
  struct Size {
    int32_t w, h;
  };
  // Mirrored pairs expose swapped width and height; 31, 63 and 255 sit one below a power of two,
  // and 300 is known from the first test to need more than one tile.
  const Size sizes[] = {{64, 32}, {32, 64}, {300, 100}, {100, 300}, {63, 20}, {20, 63}, {255, 31}, {31, 255}};
  const uint32_t forms[] = {kTexTiled, kTexTiled | kTexNoBorder, kTexTiled | kTexSingle,
                            kTexTiled | kTexSingle | kTexNoBorder};
  for (const Size& sz : sizes) {
    const std::string name = "w" + std::to_string(sz.w) + "x" + std::to_string(sz.h) + ".th";
    WriteGraph(name, sz.w, sz.h);
    for (uint32_t form : forms) {
      SCOPED_TRACE(name + " form " + std::to_string(form));
      GraphicCacheEntry* e = Load(form, name.c_str());
      ASSERT_NE(e, nullptr);
      Draw(e, Rect{0, 0, sz.w, sz.h});
      ExpectScreenShows(Rect{0, 0, sz.w, sz.h});
      dev_->Debug_SetLossPhase(GPULOSS_NOTRESET);
      Tex_ReleaseAllTextures();
      ASSERT_EQ(dev_->Reset(&params_), GPU_OK);
      Tex_ReleaseScratch();
      ASSERT_TRUE(Tex_CreateScratch());
      ASSERT_TRUE(Tex_RestoreAllTextures());
      Draw(e, Rect{0, 0, sz.w, sz.h});
      ExpectScreenShows(Rect{0, 0, sz.w, sz.h});
      // Released on each pass, so the next form is loaded and reset without this entry's reference
      // still held.
      Tex_Release(e);
    }
  }
}

}  // namespace
