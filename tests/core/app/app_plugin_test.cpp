// Plug-in transitions through the real program: the project's plug-ins
// (plugins/) copied into a game folder made by the tools, named by GAME.ini
// "module" entries, registered at the engine start and started by the
// script's plug-in transition. Every frame the plug-in shows is read back:
// the transition runs from the old picture to exactly the new one. Plug-ins
// that are missing, answer another version, lack an entry point, cannot be
// loaded or are named with a path are skipped with one line on stderr, and
// the script goes on at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app/sys_session.h"
#include "core/base/cfg_settings.h"
#include "core/base/clock_engine.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_value.h"
#include "graphics/eff_plugin.h"
#include "graphics/fx_plugin_api.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "scene/gfx_capture.h"
#include "scene/gfx_render.h"
#include "scene/trans_core.h"
#include "tests/support/golden_image.h"
#include "tests/support/program_fixture.h"

namespace app_plugin_test {

namespace fs = std::filesystem;

constexpr int32_t kMaxFrames = 300;
constexpr int32_t kW = 1024, kH = 614;
constexpr int32_t kDuration = 170;

constexpr const char kScript[] =
    "top:\n"
    "  bg file\"olda\"\n"
    "  wait 34\n"
    "  bg file\"newb\"\n"
    "  plugintrans 0, 170, 1\n"
    "  setb2 20, 1\n"
    "  wait 34\n"
    "  end\n";

uint32_t OldPixel(int32_t x, int32_t y) { return (uint32_t(x / 4) << 16) | (uint32_t(y * 255 / kH) << 8) | 0x40; }
uint32_t NewPixel(int32_t x, int32_t y) {
  return ((x / 32 + y / 32) % 2) ? 0xE0E0E0u : (0x200000u | uint32_t(x * 255 / kW));
}

// The dissolve's per-pixel moment (plugins/fx_dissolve.c).
uint32_t Noise(uint32_t x, uint32_t y) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h & 0xFFu;
}

struct Frame {
  uint32_t elapsed;
  std::vector<uint32_t> px;  // game area, 0x00RRGGBB
};

struct Watch {
  int32_t frames = 0;
  bool gaveUp = false;
  std::vector<Frame> plugin;  // frames presented while the plug-in ran
  uint32_t kinds[3] = {};
  bool sawTransition = false;
};
Watch g_Watch;

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  if (g_TransitionType == kTransTypePlugin && g_WaitState == kWaitTransition) {
    w.sawTransition = true;
    // The game time of the frame just drawn (the clock moves on after the presentation).
    const uint32_t elapsed = Sys_GetGameTime() - g_LevelWaitStart[g_ScriptLevel];
    w.plugin.push_back(Frame{elapsed, vstest::ReadGameRect(0, 0, kW, kH)});
    if (const EffectPluginSlot* s = Eff_PluginSlot(0)) {
      w.kinds[0] = s->sourceKind;
      w.kinds[1] = s->workKind;
      w.kinds[2] = s->destinationKind;
    }
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class AppPlugin : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
  }
  void TearDown() override {
    // The next run installs the instruction groups, and the transition hooks
    // they carry, again.
    Vm_ClearOps();
    ProgramTest::TearDown();
  }

  void WritePicture(const std::string& name, uint32_t (*colour)(int32_t, int32_t)) {
    WriteBackground(name, vstest::PaintPicture(kW, kH, [colour](int32_t x, int32_t y) {
                      return 0xFF000000u | colour(x, y);
                    }));
  }

  // modules: the GAME.ini lines; plugins: the libraries copied into the game folder.
  void BuildGame(const std::string& modules, const std::vector<std::string>& plugins) {
    WritePackedScript(kScript, "gametitle = \"Plug-ins\"\ngamemode = vlm\n" + modules);
    WritePicture("olda", OldPixel);
    WritePicture("newb", NewPixel);
    for (const std::string& p : plugins) fs::copy_file(fs::path(VS_PLUGIN_DIR) / p, game_.path() / p);
  }

  int Run() {
    // Frames step by exactly 17 ms of game time, whatever the machine's speed.
    CFakeClock clock(100000);
    CScopedClock scope(&clock);
    return RunProgram(WatchPresent, [] { g_OptionWord |= kOptScreenEffects; });
  }

  static void ExpectPicture(const std::vector<uint32_t>& px, uint32_t (*colour)(int32_t, int32_t), const char* what) {
    int32_t wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (px[size_t(y) * kW + x] != colour(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0) << what;
  }
};

TEST_F(AppPlugin, TheDissolveRunsFromTheOldPictureToExactlyTheNewOne) {
  BuildGame("module = 0, fx_dissolve.so\n", {"fx_dissolve.so"});
  EXPECT_EQ(Run(), 0);
  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp);
  EXPECT_EQ(g_VarBank2[20], 1);
  ASSERT_GE(w.plugin.size(), 2u);
  EXPECT_EQ(w.kinds[0], VSFX_CAP_SRC_MEMORY);
  EXPECT_EQ(w.kinds[1], VSFX_CAP_WORK_MEMORY);
  EXPECT_EQ(w.kinds[2], VSFX_CAP_DST_MEMORY);
  // Every frame is the dissolve at its elapsed time, pixel for pixel.
  for (const Frame& f : w.plugin) {
    SCOPED_TRACE(f.elapsed);
    ASSERT_LE(f.elapsed, uint32_t(kDuration));
    const uint32_t p = f.elapsed * 256u / kDuration;
    int32_t wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint32_t expect = Noise(uint32_t(x), uint32_t(y)) < p ? NewPixel(x, y) : OldPixel(x, y);
        if (f.px[size_t(y) * kW + x] != expect) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
  // The first frame shows the old picture, the last exactly the new one.
  EXPECT_EQ(w.plugin.front().elapsed, 0u);
  ExpectPicture(w.plugin.front().px, OldPixel, "first frame");
  EXPECT_EQ(w.plugin.back().elapsed, uint32_t(kDuration));
  ExpectPicture(w.plugin.back().px, NewPixel, "last frame");
}

struct ArrangementCase {
  const char* library;
  uint32_t source, work, destination;
};

class AppPluginArrangement : public AppPlugin, public testing::WithParamInterface<ArrangementCase> {};

TEST_P(AppPluginArrangement, EachArrangementEndsOnExactlyTheNewPicture) {
  const ArrangementCase& c = GetParam();
  BuildGame(std::string("module = 0, ") + c.library + "\n", {c.library});
  EXPECT_EQ(Run(), 0);
  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp);
  ASSERT_GE(w.plugin.size(), 2u);
  EXPECT_EQ(w.kinds[0], c.source);
  EXPECT_EQ(w.kinds[1], c.work);
  EXPECT_EQ(w.kinds[2], c.destination);
  EXPECT_EQ(w.plugin.front().elapsed, 0u);
  ExpectPicture(w.plugin.front().px, OldPixel, "first frame");
  EXPECT_EQ(w.plugin.back().elapsed, uint32_t(kDuration));
  ExpectPicture(w.plugin.back().px, NewPixel, "last frame");
  // What the probe saw of the host: every callback query answered (and the
  // unknown one refused), the screen width, its frames and destination kind.
  EXPECT_EQ(g_VarBank1[1997], 0xFF);
  EXPECT_EQ(g_VarBank1[1996], kW);
  EXPECT_EQ(g_VarBank1[1998], int32_t(c.destination));
  EXPECT_EQ(g_VarBank1[1999], int32_t(w.plugin.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, AppPluginArrangement,
    testing::Values(ArrangementCase{"fx_probe.so", VSFX_CAP_SRC_BACKBUFFER, VSFX_CAP_WORK_TILES, VSFX_CAP_DST_DEVICE},
                    ArrangementCase{"fxtest_memory.so", VSFX_CAP_SRC_MEMORY, VSFX_CAP_WORK_MEMORY, VSFX_CAP_DST_MEMORY},
                    ArrangementCase{"fxtest_offscreen.so", VSFX_CAP_SRC_OFFSCREEN, VSFX_CAP_WORK_OFFSCREEN,
                                    VSFX_CAP_DST_OFFSCREEN},
                    ArrangementCase{"fxtest_tiles.so", VSFX_CAP_SRC_TILES, VSFX_CAP_WORK_TILES, VSFX_CAP_DST_TILES}),
    [](const testing::TestParamInfo<ArrangementCase>& info) {
      std::string n = info.param.library;
      return n.substr(0, n.find('.'));
    });

TEST_F(AppPlugin, PluginsThatCannotBeUsedAreSkippedAndTheScriptGoesOn) {
  // Each registration empties slot 0 first: the slot ends up empty when the
  // last name fails, so the transition starts nothing.
  BuildGame("module = 0, fx_dissolve.so\n"
            "module = 1, fxtest_unresolved.so\n"
            "module = 2, fxtest_oldversion.so\n"
            "module = 3, fxtest_nosetmode.so\n"
            "module = 4, ..\\fx_dissolve.so\n"
            "module = 5, /tmp/fx_dissolve.so\n"
            "module = 6, missing.so\n",
            {"fx_dissolve.so", "fxtest_unresolved.so", "fxtest_oldversion.so", "fxtest_nosetmode.so"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(g_Watch.gaveUp);
  EXPECT_FALSE(g_Watch.sawTransition);
  EXPECT_EQ(g_VarBank2[20], 1);
  for (const char* name : {"fxtest_unresolved.so", "fxtest_oldversion.so", "fxtest_nosetmode.so",
                           "..\\fx_dissolve.so", "/tmp/fx_dissolve.so", "missing.so"}) {
    const std::string line = std::string("effect plug-in \"") + name + "\" not used";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << name << "\n" << err;
    if (at != std::string::npos) {
      EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "one line for " << name;
    }
  }
  EXPECT_EQ(err.find("\"fx_dissolve.so\" not used"), std::string::npos);
}

TEST_F(AppPlugin, ALibraryThatRefusesToStartEndsTheTransitionAtOnce) {
  BuildGame("module = 0, fxtest_refuse.so\n", {"fxtest_refuse.so"});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(g_Watch.gaveUp);
  EXPECT_FALSE(g_Watch.sawTransition);
  EXPECT_EQ(g_VarBank2[20], 1);
}

}  // namespace app_plugin_test
