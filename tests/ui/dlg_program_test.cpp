// The confirm dialog in the real program, in-process on a game folder made
// by the tools: every component joined as the game joins them, the dialog
// made by the interpreter's start, the dummy video and audio drivers. A hook
// around the frame presentation answers the script's questions with posted
// window messages, as a player would: a click on "yes", a click on "no", Esc;
// then the script ends the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
#include "tests/support/test_support.h"
#include "tests/support/thum_file.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/pack_writer.h"
#include "tools/script_asm.h"
#include "tools/tool_common.h"
#include "ui/ui_services.h"

namespace dlg_program_test {

namespace fs = std::filesystem;

constexpr int32_t kMaxFrames = 900;

constexpr const char kScript[] =
    "  setres 7\n"
    "  confirm 2\n"
    "  set b1[0], res\n"
    "  setres 7\n"
    "  confirm 3\n"
    "  set b1[1], res\n"
    "  setres 7\n"
    "  confirm 6\n"
    "  set b1[2], res\n"
    "  end\n";

enum Step { kQuitQuestion, kYesClicked, kSecondQuestion, kThirdQuestion, kDone };

struct Watch {
  void (*present)() = nullptr;
  void (*voice)(int32_t) = nullptr;
  int32_t frames = 0;
  int32_t held = 0;
  Step step = kQuitQuestion;
  bool gaveUp = false;
  bool made = false, groupShown = false, pendingAfterClick = false;
  int32_t level = -1;
  std::vector<int32_t> voices;
  int32_t answers[3] = {-1, -1, -1};
};
Watch g_Watch;

void Post(uint32_t m, uintptr_t w, intptr_t l) { PlatWin_PostMessage(g_MainWindow, m, w, l); }
intptr_t Pos(int32_t x, int32_t y) { return PlatWin_MakeLParam(x, y + kWindowBand); }

// The pointer arrives in one frame and clicks in the next: the game takes
// moves once per pass, after the queued messages.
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

bool Asking(int32_t type) { return g_WaitState == kWaitConfirmDialog && Dlg_GetType() == type; }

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
    case kQuitQuestion:
      if (!Held(Asking(2))) break;
      w.made = Dlg_Exists();
      w.groupShown = DrawList_IsGroupVisible(kDrawGroupConfirm) && Dlg_Buttons() && Dlg_Buttons()->IsActive();
      w.level = g_ScriptLevel;
      Click(375, 434);  // yes
      w.step = kYesClicked;
      break;
    case kYesClicked:
      if (!Held(true, 1)) break;
      // The press plays before the answer is reported.
      w.pendingAfterClick = Asking(2) && Dlg_GetAnswer() == kDlgPending;
      w.step = kSecondQuestion;
      break;
    case kSecondQuestion:
      if (!Held(Asking(3))) break;
      w.answers[0] = g_VarBank1[0];
      Click(652, 434);  // no
      w.step = kThirdQuestion;
      break;
    case kThirdQuestion:
      if (!Held(Asking(6))) break;
      w.answers[1] = g_VarBank1[1];
      Post(kWmKeyDown, kVkEscape, 0);
      Post(kWmKeyUp, kVkEscape, 0);
      w.step = kDone;
      break;
    case kDone:
      w.answers[2] = g_VarBank1[2];
      break;
  }
  if (w.frames >= kMaxFrames && !w.gaveUp) {
    w.gaveUp = true;
    PlatWin_Destroy(g_MainWindow);
  }
}

class DlgProgram : public testing::Test {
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
  void Image(const std::string& name, int32_t w, int32_t h, uint32_t colour) {
    game_.Write("graph/" + name, vstest::ThumFile(w, h, std::vector<uint32_t>(size_t(w) * h, colour)));
  }

  void BuildGame() {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(kScript, &images, &error)) << error;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage_.path().string(), &error)) << error;
    std::vector<PackWriterEntry> entries;
    for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"})
      entries.push_back({name, Bytes(stage_.path() / name)});
    const std::string ini = "gametitle = \"Questions\"\ngamemode = vlm\n";
    entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
        << error;
    Image("sys_k_win.EPA", 604, 154, 0xFF203050u);
    Image("sys_k_files01.EPA", 512, 648, 0xFF808080u);
    Image("sys_k_files02.EPA", 512, 456, 0xFF606060u);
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

TEST_F(DlgProgram, TheScriptsQuestionsAreAnsweredByAClickOnYesOnNoAndByEsc) {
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
    // The voices go on to the sound; the test notes which events spoke.
    g_Watch.voice = Dlg_Services().playSystemVoice;
    Dlg_Services().playSystemVoice = [](int32_t event) {
      g_Watch.voices.push_back(event);
      if (g_Watch.voice) g_Watch.voice(event);
    };
  };
  EXPECT_EQ(App_Run(options), 0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);
  EXPECT_TRUE(w.made) << "the engine start made the dialog";
  EXPECT_TRUE(w.groupShown);
  EXPECT_EQ(w.level, 1);
  EXPECT_TRUE(w.pendingAfterClick);
  EXPECT_EQ(w.answers[0], 1) << "yes";
  EXPECT_EQ(w.answers[1], 0) << "no";
  EXPECT_EQ(g_VarBank1[2], 0) << "Esc";
  EXPECT_EQ(w.voices, (std::vector<int32_t>{0, 2})) << "the quit question and type 6 speak";
  EXPECT_FALSE(Dlg_Exists()) << "the engine stop deleted the dialog";
  EXPECT_EQ(g_MainWindow, nullptr);
}

}  // namespace dlg_program_test
