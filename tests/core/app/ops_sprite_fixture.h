#pragma once
// Set-up shared by the sprite, text-layer and message instruction tests: the
// interpreter of VmTest, optionally the graphics front end on the headless
// device over a game folder in a temporary directory, the system data in
// memory (read and seen-file flags), and the text system with block glyphs
// as prerendered fonts for the message window's kinds (5..8) and kind 9.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/cfg_config.h"
#include "core/base/file_layer.h"
#include "core/app/ops_msg.h"
#include "core/app/ops_text.h"
#include "scene/gfx_render.h"
#include "platform/plat_text.h"
#include "scene/gfx_front.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "screens/scr_services.h"
#include "tests/core/vm/vm_fixture.h"
#include "tests/graphics/gfx_fixture.h"
#include "tests/support/block_font.h"
#include "tests/support/test_support.h"
#include "tests/support/thum_file.h"
#include "text/font_data.h"
#include "text/glyph_sprite.h"
#include "text/tlayer_layer.h"
#include "tools/font_writer.h"

namespace opstest {

inline std::vector<uint32_t> Solid(int32_t w, int32_t h, uint32_t c) { return std::vector<uint32_t>(size_t(w) * h, c); }

inline constexpr int32_t kBlockKind = 9;
inline constexpr int kBlockSize = vstest::kBlockFontSize;

using vstest::BlockFont;

// fontdata.005..008 at the sizes of the message window's layers, 009 at 16.
inline bool LoadBlockFonts() {
  Font_FreePrerenderedData();
  return Font_LoadPrerenderedDataWith([](const std::string& name, std::vector<uint8_t>& out) {
    for (const vstest::BlockFontFile& f : vstest::kBlockFontFiles) {
      if (name == f.name) {
        out = BlockFont(f.size);
        return FontDataRead::Found;
      }
    }
    return FontDataRead::Missing;
  });
}

class OpsTest : public VmTest {
 protected:
  // Graphics on the headless device are brought up when withGraphics is set.
  void Start(bool withGraphics) {
    graphics_ = withGraphics;
    const std::string root = dir_.path().string();
    File_SetProgramFolder(root.c_str());
    Cfg_SetProgramFolder(root + "/");
    Cfg_InitSaveFolder();
    if (withGraphics) {
      GpuAdapterConfig a = gfxtest::Adapter();
      Gpu_SetAdapterConfig(&a);
      g_GfxDisplayConfig = GfxDisplayConfig{};
      App_WireGraphicCache();
      App_WireGlyphAtlas();
      App_WireScene();
      App_WireDeviceReset();
      ASSERT_EQ(Gfx_InitSystem(nullptr, "test", kGfxRenderModeDirect3D), 1);
    }
    Sav_LoadSystemData(SystemDataLayout{kBankSize, 256, 256});  // 0: the defaults (no file here)
    ASSERT_TRUE(Sav_SystemDataLoaded());
    ASSERT_EQ(Txt_Startup(), 1);
    ASSERT_TRUE(LoadBlockFonts());
    g_ScriptGlobalFontKind = g_ScriptGlobalFontSize = 0;
  }
  void TearDown() override {
    Txt_Shutdown();
    Sav_FreeSystemData();
    if (graphics_) {
      Gfx_ShutdownSystem();
      Gpu_SetAdapterConfig(nullptr);
    }
    VmTest::TearDown();
  }

  void WriteImage(const std::string& name, int32_t w, int32_t h, const std::vector<uint32_t>& px) {
    dir_.Write("graph/" + name, vstest::ThumFile(w, h, px));
  }
  void WriteDef(const std::string& name, const std::string& text) { dir_.Write("graph/" + name + ".def", text); }

  // The interpreter runs until its next wait; the wait is then cleared as if
  // the frame driver had served it.
  void RunPastWait() {
    Run();
    g_WaitState = kWaitNone;
  }

  // The frame of the current scene read back from the device, and one pixel
  // of it (RGB) at game coordinates.
  static std::vector<uint32_t> Render() {
    Dx_RenderFrame(false, true, false);
    return ReadBack();
  }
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
  static uint32_t At(const std::vector<uint32_t>& px, int32_t x, int32_t y) {
    const int32_t bx = int32_t(Gfx_MapX(0)), by = int32_t(Gfx_MapY(0));
    return px[size_t(y + by) * g_DisplayMapping.backBufferWidth + size_t(x + bx)] & 0x00FFFFFFu;
  }
  // The game area (1024 x 614) of a frame.
  static std::vector<uint32_t> GameArea(const std::vector<uint32_t>& px) {
    std::vector<uint32_t> out;
    out.reserve(size_t(1024) * 614);
    for (int32_t y = 0; y < 614; ++y)
      for (int32_t x = 0; x < 1024; ++x) out.push_back(At(px, x, y));
    return out;
  }

  vstest::TempDir dir_;
  bool graphics_ = false;
};

// The Shift-JIS text of a layer's cells up to its cursor.
inline std::string LayerText(const TextLayer* layer) {
  if (!layer) return {};
  std::string out;
  for (int32_t c = 0; c < layer->cursor && c < static_cast<int32_t>(layer->text.size()); ++c) {
    if (layer->text[static_cast<size_t>(c)]) out.push_back(static_cast<char>(layer->text[static_cast<size_t>(c)]));
  }
  return out;
}

}  // namespace opstest
