// Device start-up with its self tests, display states and the coordinate
// mapping, device loss and reset.
#include "graphics/gfx_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "graphics/gfx_shader.h"

namespace {

using gfxtest::Adapter;
using gfxtest::GfxTest;

TEST_F(GfxTest, WindowedStartUpPassesTheSelfTestsAndMakesEverything) {
  Up();
  EXPECT_EQ(g_Renderer.backBufferFormat, GPUFMT_X8R8G8B8);
  EXPECT_EQ(g_Renderer.textureFormat, GPUFMT_A8R8G8B8);
  EXPECT_EQ(g_Renderer.renderTargetMode, 1);
  EXPECT_TRUE(g_Renderer.flipParity);
  EXPECT_EQ(g_DisplayMapping.backBufferWidth, 1024);
  // The 1024 x 614 game picture plus the 27 rows that the windowed mapping adds above it: 614 + 27
  // = 641.
  EXPECT_EQ(g_DisplayMapping.backBufferHeight, 641);
  for (auto* s : g_Renderer.shaders) EXPECT_NE(s, nullptr);
  for (auto* t : g_Renderer.scratch) EXPECT_NE(t, nullptr);
  EXPECT_NE(g_Renderer.readBackSurface, nullptr);
  EXPECT_EQ(g_Renderer.device->Debug_LiveDefaultPoolCount(), 0) << "the self tests release their targets";
  // The test pattern was drawn 1:1 into the corner.
  Gfx_CaptureBackBuffer();
  std::vector<uint32_t> px(256);
  ASSERT_TRUE(Gfx_ReadBack(px.data(), 0, 0, 16, 16, 64));
  // At the three pixels checked, the grey level equals the index in the 16 x 16 block: 0 is black,
  // 100 is 0x64 and 255 is white. A shifted or filtered draw would change these values.
  EXPECT_EQ(px[0], 0xFF000000u);
  EXPECT_EQ(px[255], 0xFFFFFFFFu);
  EXPECT_EQ(px[100], 0xFF646464u);
  // The read would need columns 1020 to 1035, but the last one is 1023.
  EXPECT_FALSE(Gfx_ReadBack(px.data(), 1020, 0, 16, 16, 64)) << "a read past the surface is refused";
}

TEST_F(GfxTest, SixteenBitDesktopFailsTestAAndLeavesNothing) {
  GpuAdapterConfig a = Adapter(1920, 1080, GPUFMT_R5G6B5);
  Gpu_SetAdapterConfig(&a);
  // A failed self test has its own result code, apart from a failed device, and Gfx_Init has
  // released what it made by the time it returns.
  EXPECT_EQ(Gfx_Init(nullptr, false), kGfxInitSelfTestFailed);
  EXPECT_EQ(g_Renderer.device, nullptr);
  EXPECT_EQ(g_Renderer.readBackSurface, nullptr);
  for (auto* t : g_Renderer.scratch) EXPECT_EQ(t, nullptr);
}

TEST_F(GfxTest, MissingFormatsOrSmallTexturesFailTheDevice) {
  GpuAdapterConfig a = Adapter();
  a.textureFormats.clear();
  Gpu_SetAdapterConfig(&a);
  EXPECT_EQ(Gfx_Init(nullptr, false), kGfxInitDeviceFailed);
  // Starts from the full adapter again, so the small texture height is the only thing that can
  // make this attempt fail.
  a = Adapter();
  a.caps.maxTextureHeight = 512;
  Gpu_SetAdapterConfig(&a);
  EXPECT_EQ(Gfx_Init(nullptr, false), kGfxInitDeviceFailed);
  EXPECT_EQ(g_Renderer.device, nullptr);
  a = Adapter();
  a.caps.textureCaps = GPUPTEXTURECAPS_POW2;
  Gpu_SetAdapterConfig(&a);
  Up();
  EXPECT_EQ(g_Renderer.renderTargetMode, 1) << "the square render target passes test B";
}

// Offsets centre the scaled 1024 x 614 picture. Unscaled at 1280 x 1024 they are (1280 - 1024) / 2
// = 128 and (1024 - 614) / 2 = 205, and margins on both axes need four bars, on one axis two. In
// state 2 the scale 1080 / 614 is about 1.759, so the picture is about 1801 wide and starts at
// 59.4; the clip rectangle drops the fractions and runs from 59 to 1860.
struct FullCase {
  int32_t state, desktopW, desktopH;
  int32_t bbW, bbH;
  float scale, offX, offY;
  int32_t bars;
  bool clip;
  int32_t clipRect[4];
};

TEST_F(GfxTest, FullScreenDisplayStatesChooseSizeScaleOffsetBarsAndClip) {
  const FullCase cases[] = {
      {1, 1920, 1080, 1024, 768, 1.0f, 0, 77, 2, true, {0, 77, 1024, 691}},
      {2, 1920, 1080, 1920, 1080, 1080.0f / 614, (1920 - 1024 * (1080.0f / 614)) / 2, 0, 2, true, {59, 0, 1860, 1080}},
      {3, 1024, 768, 1024, 768, 1, 0, 77, 2, false, {}},
      {3, 1280, 614, 1280, 614, 1, 128, 0, 2, false, {}},
      {3, 1280, 1024, 1280, 1024, 1, 128, 205, 4, false, {}},
  };
  for (const FullCase& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " " + std::to_string(c.desktopW));
    GpuAdapterConfig a = Adapter(c.desktopW, c.desktopH);
    Gpu_SetAdapterConfig(&a);
    g_GfxDisplayConfig.displayState = c.state;
    GfxDeviceHooks hooks;
    // A static can be used by a lambda that captures nothing. It outlives the loop pass, so it is
    // cleared for each case.
    static std::vector<int32_t> last;
    last.clear();
    hooks.clipCursor = [](const int32_t* r) { last = r ? std::vector<int32_t>(r, r + 4) : std::vector<int32_t>{}; };
    // The hook has to be in place before Up, because the cursor clip is set during start-up.
    Gfx_SetDeviceHooks(hooks);
    Up(true);
    const DisplayMapping& m = g_DisplayMapping;
    EXPECT_EQ(m.backBufferWidth, c.bbW);
    EXPECT_EQ(m.backBufferHeight, c.bbH);
    EXPECT_FLOAT_EQ(m.scaleX, c.scale);
    EXPECT_FLOAT_EQ(m.offsetX, c.offX);
    EXPECT_FLOAT_EQ(m.offsetY, c.offY);
    EXPECT_EQ(m.borderBarCount, c.bars);
    EXPECT_EQ(m.hasCursorClip, c.clip);
    if (c.clip) {
      EXPECT_EQ(last, std::vector<int32_t>(c.clipRect, c.clipRect + 4));
    }
    // The bars black out everything but the game area.
    g_Renderer.device->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    Gfx_DrawBorderBars();
    auto px = ReadBackBuffer();
    // Fractions are dropped, so an offset of 59.4 gives column 59 as the first of the picture and
    // column 58 must be black.
    int32_t gx0 = static_cast<int32_t>(m.offsetX), gy0 = static_cast<int32_t>(m.offsetY);
    EXPECT_EQ(px[(gy0 + 5) * c.bbW + gx0 + 5] & 0xFFFFFF, 0xFFFFFFu);
    if (gy0 > 0) {
      EXPECT_EQ(px[(gy0 - 1) * c.bbW + gx0 + 5] & 0xFFFFFF, 0u);
    }
    if (gx0 > 0) {
      EXPECT_EQ(px[(gy0 + 5) * c.bbW + gx0 - 1] & 0xFFFFFF, 0u);
    }
    Gfx_Shutdown();
  }
}

TEST_F(GfxTest, StateThreeRefusesSmallDesktopsAndUnknownStatesFail) {
  GpuAdapterConfig a = Adapter(800, 600);
  Gpu_SetAdapterConfig(&a);
  // State 3 does not scale, and 800 x 600 cannot hold a picture of 1024 x 614.
  g_GfxDisplayConfig.displayState = 3;
  EXPECT_EQ(Gfx_Init(nullptr, true), kGfxInitDeviceFailed);
  g_GfxDisplayConfig.displayState = 4;
  EXPECT_EQ(Gfx_Init(nullptr, true), kGfxInitDeviceFailed);
  EXPECT_EQ(g_Renderer.device, nullptr);
}

// A column mapper (Gfx_MapXs, Gfx_MapYs) maps its column of a strip of
// vertices (float `column` of every pair) as its one-value form maps each
// value, bit for bit, and leaves the other float alone.
void ExpectColumnMapsAsEach(void (*many)(float*, size_t, size_t), float (*each)(float), int column) {
  struct V {
    float f[2];
  };
  std::vector<V> v;
  for (int i = 0; i < 37; ++i) {
    V e;
    // Runs from -40.25 to about 1101, so values off both sides of the game area are mapped too.
    e.f[column] = -40.25f + 31.7f * static_cast<float>(i);
    e.f[1 - column] = 0.5f * static_cast<float>(i);
    v.push_back(e);
  }
  std::vector<V> mapped = v;
  // Starts at the chosen float of the first pair and steps by a whole V, which is how the mapper
  // passes over the other column.
  many(&mapped[0].f[column], mapped.size(), sizeof(V));
  for (size_t i = 0; i < v.size(); ++i) {
    const float want = each(v[i].f[column]);
    // Comparing bytes also tells 0.0 from -0.0, which a float comparison would accept as equal.
    EXPECT_EQ(std::memcmp(&mapped[i].f[column], &want, sizeof want), 0) << "column " << column << " " << i;
    EXPECT_EQ(mapped[i].f[1 - column], v[i].f[1 - column]);
  }
}
void ExpectMapXsAsMapX() { ExpectColumnMapsAsEach(Gfx_MapXs, Gfx_MapX, 0); }
void ExpectMapYsAsMapY() { ExpectColumnMapsAsEach(Gfx_MapYs, Gfx_MapY, 1); }

TEST_F(GfxTest, MappingWindowedAndFullScreen) {
  Up();
  ExpectMapXsAsMapX();
  ExpectMapYsAsMapY();
  float x = 10, y = 20;
  Gfx_MapPoint(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 47);
  // Half a pixel less than the full mapping: 0 + 27 - 0.5.
  EXPECT_EQ(Gfx_MapYHalf(0), 26.5f);
  int32_t ux, uy;
  // The point is packed as two signed 16-bit halves, x low and y high. Here y becomes -3 - 27 =
  // -30.
  Gfx_UnmapPoint(5u | (static_cast<uint32_t>(static_cast<uint16_t>(-3)) << 16), &ux, &uy);
  EXPECT_EQ(ux, 5);
  EXPECT_EQ(uy, -30) << "a point above the client area";
  GfxPoint edge{1024, 10};
  EXPECT_FALSE(Gfx_IsPointInScreen(&edge));
  float t, b;
  // A span of 41 is centred in the whole back buffer, without the 27-row offset: (641 - 41) / 2 =
  // 300.
  Gfx_MapVerticalSpan(&t, &b, 41);
  EXPECT_EQ(t, 300);
  EXPECT_EQ(b, 341);
  Gfx_PushRawCoords();
  EXPECT_EQ(Gfx_MapY(20), 20);
  Gfx_PopRawCoords();
  Gfx_PopRawCoords();
  EXPECT_EQ(g_Renderer.rawCoordDepth, 0) << "popping at depth 0 stays at 0";
  Gfx_Shutdown();

  g_GfxDisplayConfig.displayState = 2;
  Up(true);  // 1920 x 1080: scale 1080/614, bars left and right
  float s = 1080.0f / 614;
  EXPECT_FLOAT_EQ(Gfx_MapX(512), 512 * s + g_DisplayMapping.offsetX);
  ExpectMapXsAsMapX();
  ExpectMapYsAsMapY();
  // Raw coordinates bypass the mapping, and the column mappers must follow that as well as the
  // one-value forms.
  Gfx_PushRawCoords();
  ExpectMapXsAsMapX();
  ExpectMapYsAsMapY();
  Gfx_PopRawCoords();
  // Packing drops the fractions, so the way back may be off by one: 100 maps to about 235.3, is
  // packed as 235 and returns as about 99.8.
  Gfx_UnmapPoint(static_cast<uint32_t>(Gfx_MapX(100)) | static_cast<uint32_t>(Gfx_MapY(200)) << 16, &ux, &uy);
  EXPECT_NEAR(ux, 100, 1);
  EXPECT_NEAR(uy, 200, 1);
  // The same x of 1024 was past the edge of the window but lies inside the 1920-wide screen.
  EXPECT_TRUE(Gfx_IsPointInScreen(&edge));
  float l, r;
  Gfx_MapHorizontalSpan(&l, &r, 1024);
  EXPECT_FLOAT_EQ(l, g_DisplayMapping.offsetX);
  EXPECT_FLOAT_EQ(r, g_DisplayMapping.offsetX + 1024 * s);
  Gfx_Shutdown();

  g_GfxDisplayConfig.displayState = 3;  // centred, not scaled
  Up(true);
  // The offset is (1920 - 1024) / 2 = 448, which puts the middle of the picture at 960.
  EXPECT_EQ(Gfx_MapX(512), 512 + g_DisplayMapping.offsetX);
  ExpectMapXsAsMapX();
  ExpectMapYsAsMapY();
}

// At file scope so that hooks without captures can reach them. The vector itself lives in the test
// body.
std::vector<std::string>* g_Calls;
CGpuTexture* g_Owned;

TEST_F(GfxTest, DeviceLossWaitsResetsAndRestoresOwnersInOrder) {
  Up();
  std::vector<std::string> calls;
  g_Calls = &calls;
  g_Owned = Tex_Create(256, true);  // a default-pool texture some owner keeps
  ASSERT_NE(g_Owned, nullptr);
  GfxDeviceHooks h;
  h.movieDeviceLost = [] { g_Calls->push_back("movies lost"); };
  h.releaseTransitionTextures = [] { g_Calls->push_back("transition"); };
  h.releaseCacheTextures = [] {
    g_Calls->push_back("cache");
    g_Owned->Release();
    g_Owned = nullptr;
  };
  h.releaseAtlasTextures = [] { g_Calls->push_back("atlas"); };
  h.restoreCacheTextures = [] {
    g_Calls->push_back("restore cache");
    g_Owned = Tex_Create(256, true);
    return g_Owned != nullptr;
  };
  h.restoreAtlas = [] { g_Calls->push_back("restore atlas"); return true; };
  h.restoreTransitionTiles = [] { g_Calls->push_back("restore tiles"); return true; };
  h.movieDeviceRestored = [] { g_Calls->push_back("movies back"); };
  Gfx_SetDeviceHooks(h);
  EXPECT_TRUE(Dx_ResetDevice(false)) << "an operational device needs nothing";
  EXPECT_TRUE(calls.empty());

  // A code other than 0, so that the 0 found in the cache after the reset shows that the base
  // states were set again.
  Gfx_SetBlendMode(0x102);
  g_Renderer.device->Debug_SetLossPhase(GPULOSS_LOST);
  EXPECT_EQ(Gfx_TestDeviceState(), GPU_OK) << "graphics not marked ready: the glue stays out";
  EXPECT_FALSE(Dx_ResetDevice(false)) << "lost: wait";
  g_Renderer.device->Debug_SetLossPhase(GPULOSS_NOTRESET);
  EXPECT_TRUE(Dx_ResetDevice(false));
  // Every release comes before the first restore, since the device cannot reset while default-pool
  // textures are alive. The cache hook gives up g_Owned and makes it anew for that reason.
  EXPECT_EQ(calls, (std::vector<std::string>{"movies lost", "transition", "cache", "atlas", "restore cache",
                                             "restore atlas", "restore tiles", "movies back"}));
  EXPECT_EQ(g_BlendCache.code, 0u);
  EXPECT_EQ(g_Renderer.currentTexture, nullptr);
  for (auto* s : g_Renderer.shaders) EXPECT_NE(s, nullptr);
  EXPECT_EQ(g_Renderer.device->TestCooperativeLevel(), GPU_OK);
  g_Owned->Release();
  g_Owned = nullptr;
}

TEST_F(GfxTest, AMissedReleaseKeepsTheDeviceFromResetting) {
  Up();
  // No hook knows of this texture, so it is still alive when the reset is tried.
  CGpuTexture* leaked = Tex_Create(64, true);
  g_Renderer.device->Debug_SetLossPhase(GPULOSS_NOTRESET);
  EXPECT_FALSE(Dx_ResetDevice(false));
  EXPECT_EQ(g_Renderer.device, nullptr) << "a failed windowed reset lets go of the device";
  leaked->Release();
  EXPECT_TRUE(Dx_ResetDevice(true)) << "a fresh device is made on the next attempt";
  EXPECT_NE(g_Renderer.device, nullptr);
}

}  // namespace
