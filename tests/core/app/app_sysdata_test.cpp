// The real program, run in-process twice on one tool-made game folder: the
// first run sets persistent variables, settings and read flags and ends; the
// second run checks them from the script itself and leaves its findings in
// variable bank 2, which the test reads back from "syssave.dat".
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/app/app_main.h"
#include "core/vm/vm_ops.h"
#include "core/app/blog_level.h"
#include "core/base/cfg_config.h"
#include "core/base/file_layer.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "scene/gfx_front.h"
#include "scene/trans_core.h"
#include "screens/scr_services.h"
#include "tests/support/test_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_fixture.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/script_asm.h"

namespace app_sysdata_test {

namespace fs = std::filesystem;

// b2[0] tells the runs apart. Checks of the second run: b2[11] the variable,
// b2[12] the music volume, b2[13] screen effects off, b2[14] line 3 read,
// b2[15] line 4 unread, b2[16] the text speed; b2[1] counts the runs.
constexpr const char kScript[] =
    ".readflags 16\n"
    "  add b2[1], 1\n"
    "  jz b2[0], @first\n"
    "  set b2[11], b2[7]\n"
    "  eq b2[11], 4321\n"
    "  get.bgmvol\n"
    "  set b2[12], res\n"
    "  eq b2[12], 3000\n"
    "  get.effects =0\n"
    "  set b2[13], res\n"
    "  eq b2[13], 0\n"
    "  txtisread 3\n"
    "  set b2[14], res\n"
    "  txtisread 4\n"
    "  set b2[15], res\n"
    "  eq b2[15], 0\n"
    "  get.textspeed\n"
    "  set b2[16], res\n"
    "  eq b2[16], 40\n"
    "  end\n"
    "first:\n"
    "  set b2[0], 1\n"
    "  set b2[7], 4321\n"
    "  set.bgmvol 3000\n"
    "  set.effects 0\n"
    "  set.textspeed 40\n"
    "  op 0x80000307 =0, text\"Ren\", text\"Line three\", =3, =0, 1\n"
    "  end\n";

class AppSysData : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(WriteLooseScript(kScript, "gametitle = \"System data\"\n"));
  }
  void TearDown() override {
    Sav_FreeSystemData();
    Sav_SetSystemDefaults();
    ProgramTest::TearDown();
  }
  int Run() {
    // Each run starts from what the machine holds, not from the last run's memory.
    std::memset(g_VarBank2, 0x7F, sizeof g_VarBank2);
    g_BgmVolume = -1;
    return RunProgram(nullptr);
  }

  // Every engine-wide word and table back to its start, before and after.
  vstest::ScopedEngineState engine_;
};

TEST_F(AppSysData, ASecondRunReadsWhatTheFirstRunLeft) {
  EXPECT_EQ(Run(), 0);
  ASSERT_TRUE(fs::exists(game_.path() / "save" / "syssave.dat"));
  EXPECT_EQ(Run(), 0);

  // What the second run left, read the way a third start would.
  ASSERT_EQ(Sav_LoadSystemData({kBankSize, 16, 0}), 1);
  EXPECT_EQ(g_VarBank2[1], 2) << "both runs counted";
  EXPECT_EQ(g_VarBank2[11], 1) << "persistent variable";
  EXPECT_EQ(g_VarBank2[12], 1) << "music volume";
  EXPECT_EQ(g_VarBank2[13], 1) << "screen effects off";
  EXPECT_EQ(g_VarBank2[14], 1) << "line 3 read in the first run";
  EXPECT_EQ(g_VarBank2[15], 1) << "line 4 never shown";
  EXPECT_EQ(g_VarBank2[16], 1) << "text speed";
  EXPECT_EQ(g_BgmVolume, 3000);
  EXPECT_EQ(g_OptionWord & kOptScreenEffects, 0u);
  EXPECT_TRUE(Sav_TestReadFlag(3));
}

TEST_F(AppSysData, ADamagedFileStartsFromTheDefaultsNotFromZeros) {
  game_.Write("save/syssave.dat", std::string(4000, '\x5A'));
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(Sav_LoadSystemData({kBankSize, 16, 0}), 1);
  EXPECT_EQ(g_VarBank2[1], 1);  // bank 2 started from zeros, not from the damaged bytes
  EXPECT_EQ(g_BgmVolume, 3000);
  for (int32_t v : {g_VoiceVolume, g_SeVolume, g_SystemVoiceVolume, g_MovieVolume}) EXPECT_EQ(v, 10000);
  // A first start applies the option pages' defaults (window opacity 80 of 100).
  EXPECT_EQ(g_MsgWinOpacity, 204);
  EXPECT_EQ(g_OptionWord & kOptResetToDefaults, 0u);
}

}  // namespace app_sysdata_test
