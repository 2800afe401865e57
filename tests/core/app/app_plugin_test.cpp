// Plug-in transitions through the real program: the project's plug-ins
// (plugins/) copied into a game folder made by the tools, named by GAME.ini
// "module" entries, registered at the engine start and started by the
// script's plug-in transition. Every frame the plug-in shows is read back:
// the transition runs from the old picture to exactly the new one. Plug-ins
// that are missing, answer another version, lack an entry point, cannot be
// loaded or are named with a path are skipped with one line on stderr, and
// the script goes on at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/app_main.h"
#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/base/arc_pack.h"
#include "core/base/cfg_settings.h"
#include "core/base/clock_engine.h"
#include "core/base/file_layer.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"
#include "graphics/eff_plugin.h"
#include "graphics/fx_plugin_api.h"
#include "graphics/gfx_device.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "scene/gfx_capture.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/trans_core.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/img_convert.h"
#include "tools/pack_writer.h"
#include "tools/script_asm.h"
#include "tools/tool_common.h"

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
  void (*present)() = nullptr;
  int32_t frames = 0;
  bool gaveUp = false;
  std::vector<Frame> plugin;  // frames presented while the plug-in ran
  uint32_t kinds[3] = {};
  bool sawTransition = false;
};
Watch g_Watch;

std::vector<uint32_t> GameArea() {
  const int32_t w = g_DisplayMapping.backBufferWidth, h = g_DisplayMapping.backBufferHeight;
  const std::vector<uint32_t> all = vstest::ReadBackBufferRgb(g_Renderer.device, w, h);
  std::vector<uint32_t> out(size_t(kW) * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) out[size_t(y) * kW + x] = all[size_t(y + kWindowBand) * w + x];
  return out;
}

void WatchPresent() {
  Watch& w = g_Watch;
  w.present();
  ++w.frames;
  if (g_TransitionType == kTransTypePlugin && g_WaitState == kWaitTransition) {
    w.sawTransition = true;
    // The game time of the frame just drawn (the clock moves on after the presentation).
    const uint32_t elapsed = Sys_GetGameTime() - g_LevelWaitStart[g_ScriptLevel];
    w.plugin.push_back(Frame{elapsed, GameArea()});
    if (const EffectPluginSlot* s = Eff_PluginSlot(0)) {
      w.kinds[0] = s->sourceKind;
      w.kinds[1] = s->workKind;
      w.kinds[2] = s->destinationKind;
    }
  }
  if (w.frames >= kMaxFrames && !w.gaveUp) {
    w.gaveUp = true;
    PlatWin_Destroy(g_MainWindow);
  }
}

class AppPlugin : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_Watch = Watch{};
    cwd_ = fs::current_path();
    folder_ = File_GetProgramFolder();
    saved_options_ = g_OptionWord;
  }
  void TearDown() override {
    Sys_ResetEngineHooks();
    // The next run installs the instruction groups, and the transition hooks
    // they carry, again.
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
    g_ModeWord = 0;
    fs::current_path(cwd_);
    File_SetProgramFolder(folder_.c_str());
  }

  static std::vector<uint8_t> Bytes(const fs::path& p) {
    std::vector<unsigned char> b;
    EXPECT_TRUE(Tool::ReadFile(p.string(), b)) << p;
    return std::vector<uint8_t>(b.begin(), b.end());
  }

  void WritePicture(const std::string& name, uint32_t (*colour)(int32_t, int32_t)) {
    ImgPicture pic;
    pic.width = kW;
    pic.height = kH;
    pic.pixels.resize(size_t(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) pic.pixels[size_t(y) * kW + x] = 0xFF000000u | colour(x, y);
    std::string error;
    const std::vector<uint8_t> epa = ImgTool_EncodePicture(pic, ImgOutFormat::Epa, 0, &error);
    ASSERT_FALSE(epa.empty()) << error;
    game_.Write("graph/" + name + ".epa", std::string(epa.begin(), epa.end()));
    game_.Write("graph/" + name + ".def", "type = background\nsrc = " + name +
                                              ".epa\nlayer = l_none\nxcenter = 0\nycenter = 0\nxpos = 0\nypos = 0\n");
  }

  // modules: the GAME.ini lines; plugins: the libraries copied into the game folder.
  void BuildGame(const std::string& modules, const std::vector<std::string>& plugins) {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(kScript, &images, &error)) << error;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage_.path().string(), &error)) << error;
    std::vector<PackWriterEntry> entries;
    for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"})
      entries.push_back({name, Bytes(stage_.path() / name)});
    const std::string ini = "gametitle = \"Plug-ins\"\ngamemode = vlm\n" + modules;
    entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
        << error;
    WritePicture("olda", OldPixel);
    WritePicture("newb", NewPixel);
    for (const std::string& p : plugins) fs::copy_file(fs::path(VS_PLUGIN_DIR) / p, game_.path() / p);
  }

  int Run() {
    // Frames step by exactly 17 ms of game time, whatever the machine's speed.
    CFakeClock clock(100000);
    CScopedClock scope(&clock);
    AppOptions options;
    options.program_folder = game_.path().string();
    options.lock_folder = locks_.path().string();
    options.install_components = true;
    options.after_install = [] {
      g_Watch.present = g_EngineHooks.gfxPresentFrame;
      g_EngineHooks.gfxPresentFrame = WatchPresent;
      g_OptionWord |= kOptScreenEffects;
    };
    return App_Run(options);
  }

  static void ExpectPicture(const std::vector<uint32_t>& px, uint32_t (*colour)(int32_t, int32_t), const char* what) {
    int32_t wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (px[size_t(y) * kW + x] != colour(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0) << what;
  }

  vstest::TempDir game_, stage_, locks_;
  fs::path cwd_;
  std::string folder_;
  uint32_t saved_options_ = 0;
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
