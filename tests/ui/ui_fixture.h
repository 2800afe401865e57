#pragma once
// The widgets driven the way the game drives them: a real window (SDL's
// dummy driver) whose procedure is the game's own (Win_WndProc) for every
// input message, the real input routing and composition-root wiring, the
// interpreter with every instruction group over a script assembled from text,
// and, when asked, graphics on the headless device over a game folder in a
// temporary directory. Pointer positions in the helpers are game
// coordinates; they are posted as client coordinates (27 pixels lower).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/app/win_main.h"
#include "core/base/cfg_config.h"
#include "core/base/cfg_settings.h"
#include "core/base/file_layer.h"
#include "graphics/gcache.h"
#include "graphics/gfx_device.h"
#include "platform/plat_window.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"
#include "tests/core/vm/vm_fixture.h"
#include "tests/graphics/gfx_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "tests/support/thum_file.h"
#include "text/tlayer_layer.h"
#include "tools/anm_writer.h"
#include "ui/ui_services.h"

namespace uitest {

inline std::vector<uint32_t> Solid(int32_t w, int32_t h, uint32_t c) { return std::vector<uint32_t>(size_t(w) * h, c); }

class UiTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    savedOptions_ = g_OptionWord;
    const std::string root = dir_.path().string();
    File_SetProgramFolder(root.c_str());
    Cfg_SetProgramFolder(root + "/");
    Cfg_InitSaveFolder();
    Hit_ResetAll();
    Hit_ResetHotSpots();
    Inp_ResetRoutes();
    Menu_ResetAll();
    App_WireInput();
    App_WireInputReceivers();
    App_WireMessageWindow();
    App_WireWidgets();
  }
  void TearDown() override {
    if (g_MouseCursor) g_MouseCursor->Release();
    delete g_MouseCursor;
    g_MouseCursor = nullptr;
    Menu_DeleteAll();
    Inp_FreeRoutes();
    Hit_FreeHotSpots();
    Hit_FreeAll();
    delete g_ChoiceList;
    g_ChoiceList = nullptr;
    for (CButton*& b : g_ScriptButtons) {
      delete b;
      b = nullptr;
    }
    for (CScrollBar*& b : g_ScriptScrollBars) {
      delete b;
      b = nullptr;
    }
    if (text_) Txt_Shutdown();
    if (graphics_) {
      Gfx_ShutdownSystem();
      EXPECT_EQ(Tex_CacheEntriesInUse(), 0);
      Gfx_SetDeviceHooks(GfxDeviceHooks{});
      Gpu_SetAdapterConfig(nullptr);
    }
    if (window_) {
      Drain();
      PlatWin_Destroy(window_);
      PlatWin_Release(window_);
      window_ = nullptr;
      g_MainWindow = nullptr;
    }
    Sys_ResetEngineHooks();
    Inp_ResetServices();
    Dx_ResetRenderHooks();
    Trans_Services() = TransServices{};
    Gfx_FrontHooks() = GfxFrontHooks{};
    g_OptionWord = savedOptions_;
    g_ScriptLevel = 0;
    VmTest::TearDown();
  }

  // Graphics on the headless device (full screen asks for the display state's device).
  void StartGraphics(bool fullscreen = false) {
    GpuAdapterConfig a = gfxtest::Adapter();
    Gpu_SetAdapterConfig(&a);
    g_GfxDisplayConfig = GfxDisplayConfig{};
    g_GfxDisplayConfig.fullscreen = fullscreen;
    g_GfxDisplayConfig.displayState = 1;
    Dx_ResetRenderHooks();
    App_WireScene();
    App_WireGraphicCache();
    App_WireGlyphAtlas();
    App_WireWidgets();
    const uint32_t mode = kGfxRenderModeDirect3D | (fullscreen ? kGfxRenderModeFullScreen : 0u);
    ASSERT_EQ(Gfx_InitSystem(window_, "ui test", mode), 1);
    graphics_ = true;
    g_VmServices.commitFrame = [](int32_t skipped) { Gfx_CommitFrame(skipped); };
  }
  // The text system (glyph sprites of the choice list and the layers).
  void StartText() {
    ASSERT_EQ(Txt_Startup(), 1);
    text_ = true;
  }

  // The window, with the game's window procedure behind every message but
  // its creation and destruction (the engine start and stop are not run).
  void MakeWindow() {
    ASSERT_TRUE(Plat_InitVideo());
    PlatWindowDesc d;
    d.caption_sjis = "ui test";
    d.outer = PlatRect{0, 0, kScreenWidth, kWindowClientHeight};
    d.proc = [](PlatWindow* w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
      if (m == kWmCreate || m == kWmDestroy) return 0;
      return Win_WndProc(w, m, wp, lp);
    };
    window_ = PlatWin_Create(d);
    ASSERT_NE(window_, nullptr);
    g_MainWindow = window_;
    g_WindowActive = 1;
    Drain();
  }
  // Drops what the desktop still holds (pointer warps of an earlier test).
  static void Drain() {
    PlatMsg msg;
    while (PlatWin_PeekMessage(&msg)) {
    }
  }
  // The cursor object on the window, as the engine start makes it.
  void MakeCursor() {
    g_MouseCursor = new CMouseCursor;
    g_MouseCursor->SetWindow(window_);
  }

  static intptr_t Pos(int32_t x, int32_t y) { return PlatWin_MakeLParam(x, y + kWindowBand); }
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    ASSERT_TRUE(PlatWin_PostMessage(window_, message, wparam, lparam));
  }
  // One pass of the main loop without a frame: the queued messages, the
  // pending move, then the script until it waits.
  void Pump() {
    PlatMsg msg;
    while (PlatWin_PeekMessage(&msg)) {
      if (msg.message == kWmQuit) continue;
      PlatWin_DispatchMessage(msg);
    }
    g_EngineHooks.inpProcessMouseMove();
    Vm_RunUntilWait();
  }
  void MoveTo(int32_t x, int32_t y) {
    Post(kWmMouseMove, 0, Pos(x, y));
    Pump();
  }
  // The pointer arrives first (moves are taken once per pass, after the
  // queued messages), then the button goes down and up.
  void Click(int32_t x, int32_t y) {
    MoveTo(x, y);
    Post(kWmLButtonDown, kMkLButton, Pos(x, y));
    Post(kWmLButtonUp, 0, Pos(x, y));
    Pump();
  }
  void Key(int32_t key) {
    Post(kWmKeyDown, static_cast<uintptr_t>(key), 0);
    Post(kWmKeyUp, static_cast<uintptr_t>(key), 0);
    Pump();
  }
  // One drawn frame: the renderer's per-frame work (animations, menu slides,
  // the cursor) and the scene with its overlays.
  static void Frame() {
    Gfx_CommitFrame(0);
  }
  // One pass of the main loop with its frame: messages, the pending move,
  // the frame driver (which serves the wait and commits a frame), the script.
  void Pass() {
    PlatMsg msg;
    while (PlatWin_PeekMessage(&msg)) {
      if (msg.message == kWmQuit) continue;
      PlatWin_DispatchMessage(msg);
    }
    g_EngineHooks.inpProcessMouseMove();
    Vm_RunFrame(Sys_GetGameTime(), 0);
    Sys_AdvanceClock();
    Vm_RunUntilWait();
  }
  // An ANM file from its text form into graph\.
  void WriteAnm(const std::string& name, const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Tool::AnmText_Compile(text, bytes, &error)) << error;
    dir_.Write("graph/" + name, std::string(bytes.begin(), bytes.end()));
  }
  static std::vector<uint32_t> ReadBack() { return vstest::ReadWholeBackBufferRgb(g_Renderer.device); }

  void WriteImage(const std::string& name, int32_t w, int32_t h, const std::vector<uint32_t>& px) {
    dir_.Write("graph/" + name, vstest::ThumFile(w, h, px));
  }
  void WriteDef(const std::string& name, const std::string& text) { dir_.Write("graph/" + name + ".def", text); }
  // A picture and a definition of the same name that places it at (x, y).
  void Picture(const std::string& name, int32_t w, int32_t h, uint32_t colour, int32_t x = 0, int32_t y = 0) {
    WriteImage(name + ".th", w, h, Solid(w, h, colour));
    WriteDef(name, "src = " + name + ".th\nxpos = " + std::to_string(x) + "\nypos = " + std::to_string(y) +
                       "\nxcenter = 0\nycenter = 0\n");
  }

  vstest::TempDir dir_;
  PlatWindow* window_ = nullptr;
  bool graphics_ = false;
  bool text_ = false;
  uint32_t savedOptions_ = 0;
};

}  // namespace uitest
