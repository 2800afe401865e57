/*
 * Gives graphics tests a drawing device on a made-up adapter and lets them read its pixels. SetUp
 * installs the adapter and default display settings, but the device starts only when a test calls
 * Up, so a test can change either one first. The Read helpers need that running device and copy
 * through system memory. TearDown shuts down whatever was started and removes the adapter.
 */
#pragma once
// A headless drawing device brought up through Gfx_Init, with a known adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "graphics/gfx_texture.h"
#include "tests/support/engine_fixture.h"

namespace gfxtest {

inline GpuAdapterConfig Adapter(int32_t desktopW = 1920, int32_t desktopH = 1080,
                                GpuFormat desktop = GPUFMT_X8R8G8B8) {
  GpuAdapterConfig a;
  a.desktop = GpuDisplayMode{desktopW, desktopH, 60, desktop};
  a.backBufferFormats = {GPUFMT_X8R8G8B8, GPUFMT_R5G6B5, GPUFMT_X1R5G5B5};
  a.textureFormats = {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8, GPUFMT_R5G6B5,  GPUFMT_X1R5G5B5,
                      GPUFMT_A1R5G5B5, GPUFMT_A4R4G4B4, GPUFMT_X4R4G4B4, GPUFMT_R8G8B8};
  for (auto m : {std::pair{1280, 1024}, std::pair{800, 600}, std::pair{1024, 768}, std::pair{1152, 864},
                 std::pair{1920, 1080}})
    a.modes.push_back(GpuDisplayMode{m.first, m.second, 60, GPUFMT_X8R8G8B8});
  // Adds the desktop size whatever it is, so full-screen states can find a matching mode; with the
  // defaults 1920 x 1080 is listed twice.
  a.modes.push_back(GpuDisplayMode{desktopW, desktopH, 60, GPUFMT_X8R8G8B8});
  return a;
}

class GfxTest : public vstest::EngineTest {
 protected:
  void SetUp() override {
    GpuAdapterConfig a = Adapter();
    Gpu_SetAdapterConfig(&a);
    g_GfxDisplayConfig = GfxDisplayConfig{};
  }
  void TearDown() override {
    Gfx_Shutdown();
    Gpu_SetAdapterConfig(nullptr);
    Gpu_SetShaderInterpreterOnly(false);
  }
  // A failed ASSERT_EQ leaves only this method, so the calling test carries on.
  void Up(bool fullscreen = false) { ASSERT_EQ(Gfx_Init(nullptr, fullscreen), kGfxInitOk); }

  // Reads a surface (render target) back as ARGB words.
  static std::vector<uint32_t> Read(CGpuSurface* surface) {
    GpuSurfaceDesc d;
    surface->GetDesc(&d);
    CGpuSurface* sys = nullptr;
    // Render target data is copied to a system-memory surface of the same size and format, which
    // can be locked.
    EXPECT_EQ(g_Renderer.device->CreateOffscreenPlainSurface(d.width, d.height, d.format, GPUPOOL_SYSTEMMEM, &sys),
              GPU_OK);
    EXPECT_EQ(g_Renderer.device->GetRenderTargetData(surface, sys), GPU_OK);
    GpuLockedRect lr;
    sys->LockRect(&lr, nullptr, 0);
    std::vector<uint32_t> out(static_cast<size_t>(d.width) * d.height);
    // Copies row by row because the pitch may be larger than the row. Pixels are taken as 4 bytes,
    // so the surface needs a 32-bit format.
    for (int y = 0; y < d.height; ++y) std::memcpy(&out[y * d.width], static_cast<uint8_t*>(lr.bits) + y * lr.pitch, d.width * 4);
    sys->UnlockRect();
    sys->Release();
    return out;
  }
  static std::vector<uint32_t> ReadTexture(CGpuTexture* t) {
    CGpuSurface* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    auto out = Read(s);
    s->Release();
    return out;
  }
  static std::vector<uint32_t> ReadBackBuffer() {
    CGpuSurface* bb = nullptr;
    g_Renderer.device->GetBackBuffer(&bb);
    auto out = Read(bb);
    bb->Release();
    return out;
  }
};

}  // namespace gfxtest
