#pragma once
// Graphics brought up through the front end (headless device, the real
// graphic cache and renderer) over a game folder in a temporary directory,
// with helpers to write images and definitions and to read the frame back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/cfg_config.h"
#include "core/file_layer.h"
#include "graphics/gcache.h"
#include "graphics/gfx_device.h"
#include "graphics/gfx_render.h"
#include "graphics/img_thumb.h"
#include "scene/gfx_front.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "tests/graphics/gfx_fixture.h"
#include "tests/support/test_support.h"

namespace scenetest {

// A THUM-format image file (the decoder reads it by its content, whatever the name).
inline std::string ThumFile(int32_t w, int32_t h, const std::vector<uint32_t>& px) {
  uint8_t header[kThumHeaderSize];
  Img_MakeThumHeader(uint32_t(w), uint32_t(h), header);
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(px.data()), px.size() * 4);
  return bytes;
}

// Four solid quadrants (red, green, blue, white), opaque: orientation shows.
inline std::vector<uint32_t> Quadrants(int32_t w, int32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      px[size_t(y) * w + x] = !bottom ? (right ? 0xFF00FF00u : 0xFFFF0000u) : (right ? 0xFFFFFFFFu : 0xFF0000FFu);
    }
  return px;
}

inline std::vector<uint32_t> Solid(int32_t w, int32_t h, uint32_t c) { return std::vector<uint32_t>(size_t(w) * h, c); }

class SceneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    GpuAdapterConfig a = gfxtest::Adapter();
    Gpu_SetAdapterConfig(&a);
    g_GfxDisplayConfig = GfxDisplayConfig{};
    const std::string root = dir_.path().string();
    File_SetProgramFolder(root.c_str());
    Cfg_SetProgramFolder(root + "/");
    Cfg_InitSaveFolder();
    Dx_ResetRenderHooks();
    ASSERT_EQ(Gfx_InitSystem(nullptr, "test", kGfxRenderModeDirect3D), 1);
  }
  void TearDown() override {
    Gfx_ShutdownSystem();
    EXPECT_EQ(Tex_CacheEntriesInUse(), 0);
    Gfx_SetDeviceHooks(GfxDeviceHooks{});
    Gpu_SetAdapterConfig(nullptr);
    Dx_ResetRenderHooks();
  }

  void WriteImage(const std::string& name, int32_t w, int32_t h, const std::vector<uint32_t>& px) {
    dir_.Write("graph/" + name, ThumFile(w, h, px));
  }
  void WriteDef(const std::string& name, const std::string& text) { dir_.Write("graph/" + name + ".def", text); }


 public:
  // The frame of the current scene, unmapped (game coordinates from the top-left).
  static std::vector<uint32_t> Render() {
    Dx_RenderFrame(false, true, false);
    return ReadBack();
  }
  // The back buffer as ARGB words.
  static std::vector<uint32_t> ReadBack() {
    CGpuDevice* dev = g_Renderer.device;
    CGpuSurface* bb = nullptr;
    dev->GetBackBuffer(&bb);
    GpuSurfaceDesc d;
    bb->GetDesc(&d);
    CGpuSurface* sys = nullptr;
    dev->CreateOffscreenPlainSurface(d.width, d.height, d.format, GPUPOOL_SYSTEMMEM, &sys);
    dev->GetRenderTargetData(bb, sys);
    GpuLockedRect lr;
    sys->LockRect(&lr, nullptr, 0);
    std::vector<uint32_t> out(size_t(d.width) * d.height);
    for (int y = 0; y < d.height; ++y)
      std::memcpy(&out[size_t(y) * d.width], static_cast<uint8_t*>(lr.bits) + y * lr.pitch, size_t(d.width) * 4);
    sys->UnlockRect();
    sys->Release();
    bb->Release();
    return out;
  }
  static int32_t BackWidth() { return g_DisplayMapping.backBufferWidth; }
  static uint32_t At(const std::vector<uint32_t>& px, int32_t x, int32_t y) {
    return px[size_t(y) * BackWidth() + x] & 0x00FFFFFFu;
  }
  static std::vector<uint32_t> Crop(const std::vector<uint32_t>& px, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    std::vector<uint32_t> out;
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) out.push_back(At(px, x, y));
    return out;
  }
  static Sprite* AddPixels(const std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t layer, float x, float y,
                           uint32_t id = 0) {
    const uint32_t got = Spr_AddFromPixels(px.data(), w, h, layer, id);
    Sprite* s = Spr_FindById(got);
    if (s) Spr_SetPos(s, x, y, false);
    return s;
  }


 protected:
  vstest::TempDir dir_;
};

// Golden images: PPM (P6) files under tests/data/scene, written again when
// VS_UPDATE_GOLDEN is set. Channels may differ by `tolerance`.
inline std::string ToPpm(const std::vector<uint32_t>& px, int32_t w, int32_t h) {
  std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (uint32_t p : px) {
    out.push_back(char((p >> 16) & 0xFF));
    out.push_back(char((p >> 8) & 0xFF));
    out.push_back(char(p & 0xFF));
  }
  return out;
}

inline void ExpectGolden(const std::vector<uint32_t>& px, int32_t w, int32_t h, const std::string& file,
                         int tolerance) {
  const std::string ppm = ToPpm(px, w, h);
  const auto path = vstest::DataDir() / "scene" / file;
  if (std::getenv("VS_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << ppm;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with VS_UPDATE_GOLDEN=1)";
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(golden.size(), ppm.size()) << file;
  int worst = 0;
  size_t where = 0;
  for (size_t i = 0; i < ppm.size(); ++i) {
    const int d = std::abs(int(uint8_t(golden[i])) - int(uint8_t(ppm[i])));
    if (d > worst) {
      worst = d;
      where = i;
    }
  }
  EXPECT_LE(worst, tolerance) << file << ": byte " << where << " differs by " << worst;
}

}  // namespace scenetest
