#pragma once
// The real program run in-process on a small game folder made by the tools:
// a script assembled into "archive.dat" with "GAME.ini", block fonts for the
// message window, the dummy video and audio drivers, every component joined
// as the game program joins them. The tables and words a run changes are put
// back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app/app_main.h"
#include "core/vm/vm_ops.h"
#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/base/arc_pack.h"
#include "core/base/cfg_settings.h"
#include "core/base/file_layer.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/trans_core.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/test_support.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/pack_writer.h"
#include "tools/script_asm.h"
#include "tools/tool_common.h"

namespace apptest {

class AppGameTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    cwd_ = std::filesystem::current_path();
    folder_ = File_GetProgramFolder();
    saved_options_ = g_OptionWord;
    saved_background_ = g_BackgroundWord;
    std::memset(g_VarBank1, 0, sizeof g_VarBank1);
  }
  void TearDown() override {
    Sys_ResetEngineHooks();
    // The next run installs the instruction groups, and the hooks they carry, again.
    Vm_ClearOps();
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
    g_OptionWord = saved_options_;
    g_BackgroundWord = saved_background_;
    g_ModeWord = 0;
    std::filesystem::current_path(cwd_);
    File_SetProgramFolder(folder_.c_str());
  }

  // archive.dat with the assembled script and GAME.ini, and the block fonts
  // of the message window's layers as loose files.
  void WriteGame(const std::string& script) {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(script, &images, &error)) << error;
    vstest::TempDir stage;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage.path().string(), &error)) << error;
    std::vector<PackWriterEntry> entries;
    for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"}) {
      std::vector<unsigned char> b;
      ASSERT_TRUE(Tool::ReadFile((stage.path() / name).string(), b)) << name;
      entries.push_back({name, std::vector<uint8_t>(b.begin(), b.end())});
    }
    const std::string ini = "gametitle = \"App Test\"\ngamemode = vlm\n";
    entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
        << error;
    const struct {
      const char* name;
      int size;
    } kFonts[] = {{"fontdata.005", 29}, {"fontdata.006", 42}, {"fontdata.007", 100}, {"fontdata.008", 26}};
    for (const auto& f : kFonts) {
      const std::vector<uint8_t> font = opstest::BlockFont(f.size);
      game_.Write(f.name, std::string(font.begin(), font.end()));
    }
  }

  // Runs the game to its end; afterInstall runs once the components joined
  // and the system data was read, before the window is made.
  int RunGame(const std::function<void()>& afterInstall = {}) {
    AppOptions options;
    options.program_folder = game_.path().string();
    options.lock_folder = locks_.path().string();
    options.install_components = true;
    options.after_install = afterInstall;
    return App_Run(options);
  }

  vstest::TempDir game_, locks_;
  std::filesystem::path cwd_;
  std::string folder_;
  uint32_t saved_options_ = 0, saved_background_ = 0;
};

}  // namespace apptest
