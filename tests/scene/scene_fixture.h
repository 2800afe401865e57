#pragma once
// Graphics brought up through the front end (headless device, the real
// graphic cache and renderer) over a game folder in a temporary directory,
// with helpers to write images and definitions and to read the frame back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/cfg_config.h"
#include "core/base/file_layer.h"
#include "graphics/gcache.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "scene/gfx_front.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "tests/graphics/gfx_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "tests/support/thum_file.h"

namespace scenetest {

using vstest::ThumFile;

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

class SceneFixture : public vstest::EngineTest {
 protected:
  void SetUp() override {
    GpuAdapterConfig a = gfxtest::Adapter();
    Gpu_SetAdapterConfig(&a);
    g_GfxDisplayConfig = GfxDisplayConfig{};
    const std::string root = dir_.path().string();
    File_SetProgramFolder(root.c_str());
    Cfg_SetProgramFolder(root + "/");
    Cfg_InitSaveFolder();
    App_WireGraphicCache();
    App_WireGlyphAtlas();
    App_WireScene();
    App_WireDeviceReset();
    ASSERT_EQ(Gfx_InitSystem(nullptr, "test", kGfxRenderModeDirect3D), 1);
  }
  void TearDown() override {
    Gfx_ShutdownSystem();
    EXPECT_EQ(Tex_CacheEntriesInUse(), 0);
    Gpu_SetAdapterConfig(nullptr);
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
  // The back buffer as 0x00RRGGBB words, row by row.
  static std::vector<uint32_t> ReadBack() {
    return vstest::ReadWholeBackBufferRgb(g_Renderer.device);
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
// VS_UPDATE_GOLDEN is set. Channels may differ by `tolerance` anywhere.
inline void ExpectGolden(const std::vector<uint32_t>& px, int32_t w, int32_t h, const std::string& file,
                         int tolerance) {
  vstest::ExpectMatchesGolden(vstest::DataDir() / "scene" / file, px, w, h, vstest::LooseRows{0, h, tolerance});
}

}  // namespace scenetest
