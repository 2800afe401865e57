#pragma once
// A headless drawing device with graphics "up", the transition tiles, and two
// known pictures that stand in for the old and new frames: every capture
// renders them into the back buffer instead of the scene. Frames are read
// back as the 1024 x 614 game area.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/cfg_config.h"
#include "core/base/file_layer.h"
#include "graphics/gcache.h"
#include "graphics/gfx_blend.h"
#include "scene/gfx_capture.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "graphics/gfx_texture.h"
#include "scene/draw_list.h"
#include "scene/fx2_effect.h"
#include "scene/gfx_front.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "tests/support/thum_file.h"

namespace transtest {

constexpr int32_t kW = kScreenWidth, kH = kScreenHeight;

// Busy pictures: a half-pixel slip or a swapped tile shows at once.
inline uint32_t OldPixel(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t((x * 5 + y) & 255) << 16) | (uint32_t((y * 3) & 255) << 8) | uint32_t((x ^ y) & 255);
}
inline uint32_t NewPixel(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t((255 - x) & 255) << 16) | (uint32_t((x + 2 * y) & 255) << 8) |
         uint32_t((x * y / 7) & 255);
}

using Image = std::vector<uint32_t>;  // kW x kH, 0x00RRGGBB (alpha dropped)

inline const Image& Picture(bool oldFrame) {
  static Image pictures[2];
  Image& im = pictures[oldFrame ? 0 : 1];
  if (!im.empty()) return im;
  im.resize(size_t(kW) * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) im[size_t(y) * kW + x] = (oldFrame ? OldPixel(x, y) : NewPixel(x, y)) & 0xFFFFFFu;
  return im;
}

inline int Channel(uint32_t c, int k) { return int((c >> (8 * k)) & 255); }

// Largest channel difference between two images over [x0, x1) x [y0, y1).
inline int MaxDiff(const Image& a, const Image& b, int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = kW, int32_t y1 = kH) {
  int m = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t p = a[size_t(y) * kW + x], q = b[size_t(y) * kW + x];
      if (p == q) continue;
      for (int k = 0; k < 3; ++k) m = std::max(m, std::abs(Channel(p, k) - Channel(q, k)));
    }
  return m;
}

// 16 x 16 box averages of the game area (64 x 38 cells, the last 6 rows left
// out), as 0x00RRGGBB words.
constexpr int32_t kCell = 16, kCellsX = kW / kCell, kCellsY = kH / kCell;
inline Image Downsample(const Image& im) {
  Image out(size_t(kCellsX) * kCellsY);
  for (int32_t cy = 0; cy < kCellsY; ++cy)
    for (int32_t cx = 0; cx < kCellsX; ++cx) {
      uint32_t cell = 0;
      for (int k = 2; k >= 0; --k) {
        int sum = 0;
        for (int32_t y = 0; y < kCell; ++y)
          for (int32_t x = 0; x < kCell; ++x) sum += Channel(im[size_t(cy * kCell + y) * kW + cx * kCell + x], k);
        cell = cell << 8 | uint32_t((sum + kCell * kCell / 2) / (kCell * kCell));
      }
      out[size_t(cy) * kCellsX + cx] = cell;
    }
  return out;
}

// Compares a frame's downsample with tests/data/trans/<name>.ppm (binary
// P6, 64 x 38), allowing 1 per channel in every cell; VS_UPDATE_GOLDEN writes
// the file again first.
inline void ExpectGolden(const Image& im, const std::string& name) {
  vstest::ExpectMatchesGolden(vstest::DataDir() / "trans" / (name + ".ppm"), Downsample(im), kCellsX, kCellsY,
                              vstest::LooseRows{0, kCellsY, 1});
}

class TransTest : public vstest::EngineTest {
 public:
  // Copies the old or new picture into the back buffer (the capture hook).
  void Blit(bool oldFrame) {
    CGpuDevice* dev = g_Renderer.device;
    CGpuSurface* bb = nullptr;
    CGpuSurface* src = nullptr;
    dev->GetBackBuffer(&bb);
    pictures_[oldFrame ? 0 : 1]->GetSurfaceLevel(0, &src);
    const GpuRect r{0, 0, kW, kH};
    dev->StretchRect(src, &r, bb, &r, GPUSTRETCH_NONE);
    src->Release();
    bb->Release();
  }

 protected:
  void SetUp() override {
    GpuAdapterConfig a;
    a.desktop = GpuDisplayMode{1920, 1080, 60, GPUFMT_X8R8G8B8};
    a.backBufferFormats = {GPUFMT_X8R8G8B8};
    a.textureFormats = {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8};
    Gpu_SetAdapterConfig(&a);
    g_GfxDisplayConfig = GfxDisplayConfig{};
    const std::string root = dir_.path().string();
    File_SetProgramFolder(root.c_str());
    Cfg_SetProgramFolder(root + "/");
    App_WireGraphicCache();
    App_WireGlyphAtlas();
    App_WireScene();
    App_WireDeviceReset();
    ASSERT_EQ(Gfx_InitSystem(nullptr, "", kGfxRenderModeDirect3D), 1);
    Dx_RenderHooks().drawLayerGlyphs = nullptr;  // no glyphs between the bands
    Trans_Services().freeHitRegions = [](uintptr_t owner) { FreedOwners().push_back(owner); };
    FreedOwners().clear();
    ASSERT_TRUE(Dx_InitTransitionTiles());
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(MakePicture(k == 0, &pictures_[k]));
    Self() = this;
    Dx_TransitionRenderHook() = [](bool oldFrame, bool) { Self()->Blit(oldFrame); };
  }
  void TearDown() override {
    Dx_FreeTransitionResources();
    for (auto*& t : pictures_) {
      if (t) t->Release();
      t = nullptr;
    }
    Gfx_ShutdownSystem();
    Gpu_SetAdapterConfig(nullptr);
  }

  static TransTest*& Self() {
    static TransTest* self = nullptr;
    return self;
  }
  static std::vector<uintptr_t>& FreedOwners() {
    static std::vector<uintptr_t> v;
    return v;
  }

  // A default-pool texture holding a picture, copied into the back buffer by
  // the capture hook.
  static bool MakePicture(bool oldFrame, CGpuTexture** out) {
    CGpuDevice* dev = g_Renderer.device;
    CGpuTexture* sys = nullptr;
    if (dev->CreateTexture(kW, kH, 1, 0, g_Renderer.textureFormat, GPUPOOL_SYSTEMMEM, &sys) != GPU_OK) return false;
    std::vector<uint32_t> px(size_t(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) px[size_t(y) * kW + x] = oldFrame ? OldPixel(x, y) : NewPixel(x, y);
    Tex_Upload(reinterpret_cast<const uint8_t*>(px.data()), sys, Rect{0, 0, kW, kH}, GfxPoint{0, 0}, kW * 4);
    CGpuTexture* def = Tex_CreateSized(kW, kH);
    if (!def) {
      sys->Release();
      return false;
    }
    dev->UpdateTexture(sys, def);
    sys->Release();
    *out = def;
    return true;
  }
  // The game area of the back buffer.
  static Image Frame() {
    int backWidth = 0;
    const Image back = vstest::ReadWholeBackBufferRgb(g_Renderer.device, &backWidth);
    const int32_t oy = int32_t(Gfx_MapY(0)), ox = int32_t(Gfx_MapX(0));
    Image out(size_t(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
      std::copy_n(&back[size_t(y + oy) * backWidth + ox], kW, &out[size_t(y) * kW]);
    return out;
  }

  // Starts a wipe of the type and draws the frame at e.
  static Image WipeFrame(uint32_t type, int32_t d, int32_t e) {
    Dx_StartWipe(type, d, 0);
    return StepFrame(e);
  }
  // The running transition's frame at e (started at game time 1000).
  static Image StepFrame(int32_t e) {
    EXPECT_EQ(Gfx_StepTransition(1000, uint32_t(1000 + e)), 0);
    return Frame();
  }

  // A THUM picture of w x h pixels in the program folder's "graph".
  void WriteThum(const std::string& name, int32_t w, int32_t h, uint32_t (*pixel)(int32_t, int32_t)) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = pixel(x, y);
    dir_.Write("graph/" + name, vstest::ThumFile(w, h, px));
  }

  vstest::TempDir dir_;
  CGpuTexture* pictures_[2] = {};
};

}  // namespace transtest
