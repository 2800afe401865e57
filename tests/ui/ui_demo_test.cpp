// The demo's choice scene (demo/ui) in the real program, its pictures and
// definitions converted from the demo sources as demo/build converts them:
// the message window's buttons show with their pictures and the auto button
// works, the choice list shows the two answers (the frame read back against
// a golden image), a click on the second answer takes the story up the hill,
// and the scene runs to the end of the program.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "graphics/gfx_device.h"
#include "platform/plat_window.h"
#include "scene/gfx_front.h"
#include "scene/gfx_render.h"
#include "scene/trans_core.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_support.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "tools/img_convert.h"
#include "tools/pack_writer.h"
#include "tools/script_asm.h"
#include "tools/tool_common.h"
#include "ui/ui_msgbars.h"
#include "ui/ui_services.h"

namespace ui_demo_test {

namespace fs = std::filesystem;

fs::path DemoDir() { return vstest::DataDir() / ".." / ".." / "demo"; }

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr int32_t kMaxFrames = 900;

enum Step { kQuestion, kAutoOn, kAutoOff, kChoice, kAnswer, kDone };

struct Watch {
  void (*present)() = nullptr;
  int32_t frames = 0, held = 0;
  Step step = kQuestion;
  bool gaveUp = false;
  bool barPictures = false, autoOn = false, autoOff = false;
  std::string question, answer;
  std::vector<uint32_t> choiceFrame;
  bool clickPending = false;
  int32_t clickX = 0, clickY = 0;
};
Watch g_Watch;

void Post(uint32_t m, uintptr_t w, intptr_t l) { PlatWin_PostMessage(g_MainWindow, m, w, l); }
intptr_t Pos(int32_t x, int32_t y) { return PlatWin_MakeLParam(x, y + kWindowBand); }
void Click(int32_t x, int32_t y) {
  Post(kWmMouseMove, 0, Pos(x, y));
  g_Watch.clickPending = true;
  g_Watch.clickX = x;
  g_Watch.clickY = y;
}

bool PageWaits() {
  return g_WaitState == kWaitMessagePage && g_MessageWindow && g_MessageWindow->QueuedCount() > 0 &&
         g_MessageWindow->Command(0).kind == kMsgCmdPageWait;
}

bool Held(bool state, int32_t frames = 2) {
  Watch& w = g_Watch;
  w.held = state ? w.held + 1 : 0;
  if (w.held < frames) return false;
  w.held = 0;
  return true;
}

std::string WindowText() { return opstest::LayerText(MsgWin_GetTextLayer(1)); }

void WatchPresent() {
  Watch& w = g_Watch;
  w.present();
  ++w.frames;
  if (w.clickPending) {
    w.clickPending = false;
    Post(kWmLButtonDown, kMkLButton, Pos(w.clickX, w.clickY));
    Post(kWmLButtonUp, 0, Pos(w.clickX, w.clickY));
    return;
  }
  switch (w.step) {
    case kQuestion: {
      if (!Held(PageWaits())) break;
      w.question = WindowText();
      CButton* main = MsgBar_Group(0);
      CButton* sub = MsgBar_Group(1);
      w.barPictures = main && sub && main->IsActive();
      for (int32_t n = 0; n < 10 && w.barPictures; ++n) {
        const Sprite* s = (n < 5 ? main : sub)->GetButtonSprite(n);
        w.barPictures = s && s->width > 0 && s->graphic;
      }
      Click(697 + 60 + 15, 421);  // auto
      w.step = kAutoOn;
      break;
    }
    case kAutoOn:
      if (!Held(true, 1)) break;
      w.autoOn = (g_ModeWord & kModeAutoBit) != 0;
      Click(697 + 60 + 15, 421);
      w.step = kAutoOff;
      break;
    case kAutoOff:
      if (!Held(true, 1)) break;
      w.autoOff = (g_ModeWord & kModeAutoBit) == 0;
      Post(kWmKeyDown, kVkReturn, 0);  // the page ends: the choice
      w.step = kChoice;
      break;
    case kChoice: {
      if (!Held(g_WaitState == kWaitChoiceList && g_ChoiceList && g_ChoiceList->IsOpen(), 3)) break;
      int32_t width = 0, height = 0;
      const std::vector<uint32_t> px = vstest::ReadWholeBackBufferRgb(g_Renderer.device, &width, &height);
      const HitRect* line = g_ChoiceList->LineRect(1);
      const HitRect* first = g_ChoiceList->LineRect(0);
      for (int32_t y = 0; y < 116; ++y)
        for (int32_t x = 0; x < 480; ++x)
          w.choiceFrame.push_back(
              px[size_t(y + first->top + kWindowBand) * size_t(width) + size_t(x + first->left)]);
      Click((line->left + line->right) / 2, (line->top + line->bottom) / 2);
      w.step = kAnswer;
      break;
    }
    case kAnswer:
      if (!Held(PageWaits())) break;
      w.answer = WindowText();
      Post(kWmKeyDown, kVkReturn, 0);
      w.step = kDone;
      break;
    case kDone:
      if (PageWaits() && Held(true, 2)) Post(kWmKeyDown, kVkReturn, 0);
      break;
  }
  if (w.frames >= kMaxFrames && !w.gaveUp) {
    w.gaveUp = true;
    PlatWin_Destroy(g_MainWindow);
  }
}

class UiDemo : public testing::Test {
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
    g_OptionWord = savedOptions_;
    g_ModeWord = 0;
    fs::current_path(cwd_);
    File_SetProgramFolder(folder_.c_str());
  }

  void Convert(const fs::path& png) {
    ImgPicture pic;
    std::string error;
    const std::string bytes = ReadText(png);
    ASSERT_TRUE(ImgTool_ReadPicture(std::vector<uint8_t>(bytes.begin(), bytes.end()), &pic, &error)) << png << error;
    const std::vector<uint8_t> epa = ImgTool_EncodePicture(pic, ImgOutFormat::Epa, 0, &error);
    ASSERT_FALSE(epa.empty()) << png << ": " << error;
    game_.Write("graph/" + png.stem().string() + ".epa", std::string(epa.begin(), epa.end()));
  }

  void BuildGame() {
    const fs::path demo = DemoDir();
    ASSERT_TRUE(fs::exists(demo / "ui" / "ui.vsa")) << demo;
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(ReadText(demo / "ui" / "ui.vsa") + "  end\n", &images, &error)) << error;
    ASSERT_TRUE(ScriptAsm_WriteFiles(images, stage_.path().string(), &error)) << error;
    std::vector<PackWriterEntry> entries;
    for (const char* name : {"scenario.dat", "filename.dat", "textdata.bin"}) {
      const std::string b = ReadText(stage_.path() / name);
      entries.push_back({name, std::vector<uint8_t>(b.begin(), b.end())});
    }
    const std::string ini = ReadText(demo / "pack" / "GAME.ini");
    entries.push_back({"GAME.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    ASSERT_TRUE(PackWriter_WriteFile((game_.path() / "archive.dat").string(), entries, kPackNameWidthWide, &error))
        << error;
    for (const auto& e : fs::directory_iterator(demo / "ui" / "images")) Convert(e.path());
    Convert(demo / "images" / "bg01.png");
    for (const fs::path& d : {demo / "ui" / "graphdef", demo / "graphdef"}) {
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().extension() == ".def") game_.Write("graph/" + e.path().filename().string(), ReadText(e.path()));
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

TEST_F(UiDemo, TheChoiceBranchesTheStoryAndTheWindowsButtonsWork) {
  AppOptions options;
  options.program_folder = game_.path().string();
  options.lock_folder = locks_.path().string();
  options.install_components = true;
  options.after_install = [] {
    // The settings of the system data's table: no first-start reset to the
    // option pages' defaults (which would let the pointer glide to buttons).
    g_OptionWord &= ~kOptResetToDefaults;
    g_Watch.present = g_EngineHooks.gfxPresentFrame;
    g_EngineHooks.gfxPresentFrame = WatchPresent;
  };
  EXPECT_EQ(App_Run(options), 0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);
  EXPECT_EQ(w.question, "The rain has stopped. Where shall we go?");
  EXPECT_TRUE(w.barPictures) << "every bar button shows its picture";
  EXPECT_TRUE(w.autoOn);
  EXPECT_TRUE(w.autoOff);
  EXPECT_EQ(w.answer, "From the hill you can see the whole town shine after the rain.") << "the second answer";
  ASSERT_EQ(w.choiceFrame.size(), size_t(480) * 116);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "demo_choice.ppm", w.choiceFrame, 480, 116,
                              vstest::LooseRows{0, 116, 2});
}

}  // namespace ui_demo_test
