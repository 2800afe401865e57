// The demo's quit question (demo/confirm) in the real program, its pictures
// drawn from the demo's recipes as demo/build draws them: the question shows
// "Quit the game?" over the window with its two buttons (the frame read back
// against a golden image), "no" plays the demo again from the start (the
// question comes back), "yes" ends the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/app/app_main.h"
#include "core/base/cfg_settings.h"
#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/base/arc_pack.h"
#include "core/base/file_layer.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "graphics/gfx_device.h"
#include "platform/plat_window.h"
#include "scene/draw_list.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/trans_core.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "tests/support/thum_file.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/img_convert.h"
#include "tools/pack_writer.h"
#include "tools/pic_recipe.h"
#include "tools/script_asm.h"
#include "tools/tool_common.h"
#include "ui/ui_services.h"

namespace dlg_demo_test {

namespace fs = std::filesystem;

constexpr int32_t kMaxFrames = 900;

fs::path DemoDir() { return vstest::DataDir() / ".." / ".." / "demo"; }

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr int32_t kWinX = 211, kWinY = 338, kWinW = 604, kWinH = 154;

enum Step { kFirstAsk, kSecondAsk, kDone };

struct Watch {
  void (*present)() = nullptr;
  void (*voice)(int32_t) = nullptr;
  int32_t frames = 0;
  int32_t held = 0;
  Step step = kFirstAsk;
  bool gaveUp = false;
  int32_t asks = 0;
  std::vector<uint32_t> frame;
};
Watch g_Watch;

void Post(uint32_t m, uintptr_t w, intptr_t l) { PlatWin_PostMessage(g_MainWindow, m, w, l); }
intptr_t Pos(int32_t x, int32_t y) { return PlatWin_MakeLParam(x, y + kWindowBand); }

bool g_clickPending = false;
int32_t g_clickX = 0, g_clickY = 0;
void Click(int32_t x, int32_t y) {
  Post(kWmMouseMove, 0, Pos(x, y));
  g_clickPending = true;
  g_clickX = x;
  g_clickY = y;
}

bool Held(bool state, int32_t frames = 2) {
  Watch& w = g_Watch;
  w.held = state ? w.held + 1 : 0;
  if (w.held < frames) return false;
  w.held = 0;
  return true;
}

bool Asking() { return g_WaitState == kWaitConfirmDialog && Dlg_GetType() == kDlgTypeQuit; }

void WatchPresent() {
  Watch& w = g_Watch;
  w.present();
  ++w.frames;
  if (g_clickPending) {
    g_clickPending = false;
    Post(kWmLButtonDown, kMkLButton, Pos(g_clickX, g_clickY));
    Post(kWmLButtonUp, 0, Pos(g_clickX, g_clickY));
    return;
  }
  switch (w.step) {
    case kFirstAsk: {
      if (!Held(Asking(), 4)) break;
      int32_t width = 0, height = 0;
      const std::vector<uint32_t> px = vstest::ReadWholeBackBufferRgb(g_Renderer.device, &width, &height);
      for (int32_t y = 0; y < kWinH; ++y)
        for (int32_t x = 0; x < kWinW; ++x)
          w.frame.push_back(px[size_t(y + kWinY + kWindowBand) * size_t(width) + size_t(x + kWinX)]);
      Click(652, 434);  // no: the demo starts again
      w.step = kSecondAsk;
      break;
    }
    case kSecondAsk:
      if (!Held(Asking() && w.asks == 2)) break;
      Click(375, 434);  // yes: the end
      w.step = kDone;
      break;
    case kDone:
      break;
  }
  if (w.frames >= kMaxFrames && !w.gaveUp) {
    w.gaveUp = true;
    PlatWin_Destroy(g_MainWindow);
  }
}

class DlgDemo : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_Watch = Watch{};
    cwd_ = fs::current_path();
    folder_ = File_GetProgramFolder();
    savedOptions_ = g_OptionWord;
    BuildGame();
  }
  void TearDown() override {
    Sys_ResetEngineHooks();
    Vm_ResetServices();
    App_WireVmServices();
    MsgWin_ResetServices();
    Log_ResetServices();
    Inp_ResetServices();
    Vm_ResetResumeServices();
    Dx_ResetRenderHooks();
    Gfx_SetDeviceHooks(GfxDeviceHooks{});
    Gfx_FrontHooks() = GfxFrontHooks{};
    Trans_Services() = TransServices{};
    Dlg_Services() = DlgServices{};
    g_OptionWord = savedOptions_;
    g_ModeWord = 0;
    fs::current_path(cwd_);
    File_SetProgramFolder(folder_.c_str());
  }

  static std::vector<uint8_t> Bytes(const fs::path& p) {
    std::vector<unsigned char> b;
    EXPECT_TRUE(Tool::ReadFile(p.string(), b)) << p;
    return std::vector<uint8_t>(b.begin(), b.end());
  }

  void BuildGame() {
    const fs::path demo = DemoDir();
    ASSERT_TRUE(fs::exists(demo / "confirm" / "confirm.vsa")) << demo;
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(ReadText(demo / "confirm" / "confirm.vsa") + "  end\n", &images, &error))
        << error;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage_.path().string(), &error)) << error;
    std::vector<PackWriterEntry> entries;
    for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"})
      entries.push_back({name, Bytes(stage_.path() / name)});
    const std::string ini = ReadText(demo / "pack" / "GAME.ini");
    entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
        << error;
    for (const char* name : {"sys_k_win", "sys_k_files01", "sys_k_files02"}) {
      ImgPicture pic;
      ASSERT_TRUE(Tool::PicRecipe_Draw(ReadText(demo / "confirm" / (std::string(name) + ".txt")), &pic, &error))
          << name << ": " << error;
      const std::vector<uint8_t> epa = ImgTool_EncodePicture(pic, ImgOutFormat::Epa, 0, &error);
      ASSERT_FALSE(epa.empty()) << name << ": " << error;
      game_.Write("graph/" + std::string(name) + ".EPA", std::string(epa.begin(), epa.end()));
    }
    const struct {
      const char* name;
      int size;
    } kFonts[] = {{"fontdata.005", 29}, {"fontdata.006", 42}, {"fontdata.007", 100},
                  {"fontdata.008", 26}, {"fontdata.009", opstest::kBlockSize}};
    for (const auto& f : kFonts) {
      const std::vector<uint8_t> font = opstest::BlockFont(f.size);
      game_.Write(f.name, std::string(font.begin(), font.end()));
    }
  }

  vstest::TempDir game_, stage_, locks_;
  fs::path cwd_;
  std::string folder_;
  uint32_t savedOptions_ = 0;
};

TEST_F(DlgDemo, TheQuitQuestionAsksAgainAfterNoAndEndsTheDemoOnYes) {
  AppOptions options;
  options.program_folder = game_.path().string();
  options.lock_folder = locks_.path().string();
  options.install_components = true;
  options.after_install = [] {
    g_Watch.present = g_EngineHooks.gfxPresentFrame;
    g_EngineHooks.gfxPresentFrame = WatchPresent;
    // The settings the test was written for: no first-start reset to the
    // option pages' defaults (the pointer does not glide to the buttons).
    g_OptionWord &= ~kOptResetToDefaults;
    g_Watch.voice = Dlg_Services().playSystemVoice;
    Dlg_Services().playSystemVoice = [](int32_t event) {
      if (event == 0) ++g_Watch.asks;
      if (g_Watch.voice) g_Watch.voice(event);
    };
  };
  EXPECT_EQ(App_Run(options), 0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);
  EXPECT_EQ(w.asks, 2) << "no played the demo again, and it asked again";
  EXPECT_EQ(g_MainWindow, nullptr) << "yes ended it";
  ASSERT_EQ(w.frame.size(), size_t(kWinW) * kWinH);
  // The message is drawn text: a channel may differ by a little.
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "demo_confirm.ppm", w.frame, kWinW, kWinH,
                              vstest::LooseRows{0, kWinH, 2});
}

}  // namespace dlg_demo_test
