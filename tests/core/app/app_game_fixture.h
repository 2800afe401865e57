#pragma once
// The real program run in-process on a small game folder made by the tools:
// a script assembled into "archive.dat" with "GAME.ini", block fonts for the
// message window, the dummy video and audio drivers, every component joined
// as the game program joins them. The tables and words a run changes are put
// back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app/app_main.h"
#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/base/cfg_settings.h"
#include "core/base/file_layer.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_value.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/block_font.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_support.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"

namespace apptest {

class AppGameTest : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    saved_background_ = g_BackgroundWord;
    std::memset(g_VarBank1, 0, sizeof g_VarBank1);
  }
  void TearDown() override {
    // The next run installs the instruction groups, and the hooks they carry, again.
    Vm_ClearOps();
    g_BackgroundWord = saved_background_;
    ProgramTest::TearDown();
  }

  // archive.dat with the assembled script and GAME.ini, and the block fonts
  // of the message window's layers as loose files.
  void WriteGame(const std::string& script) {
    WritePackedScript(script, "gametitle = \"App Test\"\ngamemode = vlm\n");
    for (const vstest::BlockFontFile& f : vstest::kBlockFontFiles) {
      if (f.size == vstest::kBlockFontSize) continue;  // no text layer of kind 9
      const std::vector<uint8_t> font = vstest::BlockFont(f.size);
      game_.Write(f.name, std::string(font.begin(), font.end()));
    }
  }

  // Runs the game to its end; afterInstall runs once the components joined
  // and the system data was read, before the window is made.
  int RunGame(const std::function<void()>& afterInstall = {}) { return RunProgram(nullptr, afterInstall); }

  uint32_t saved_background_ = 0;
};

}  // namespace apptest
