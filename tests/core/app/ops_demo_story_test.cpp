// The demo's script run headless from its sources, as demo/build joins them:
// the pictures converted like vs-imgconv does, the definitions as loose text
// definitions, block glyphs in place of the IPA fonts (so the pixels do not
// depend on the machine's fonts), and every component joined as at engine
// start. Synthetic clicks end the pages; the wheel opens and closes the
// backlog on the story's third page; the run reaches the script's end, and
// the story's second page matches a golden picture (a quarter-size PPM).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/ops_msg.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "text/tlayer_services.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"
#include "tools/img_convert.h"
#include "tools/tool_common.h"

namespace {

namespace fs = std::filesystem;
using opstest::LayerText;
using opstest::OpsTest;

using vstest::DemoDir;
using vstest::ReadText;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  const std::string s = ReadText(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The script parts in the order demo/build joins them, without the choice
// scene (demo/ui), which tests/ui/ui_demo_test.cpp plays.
const char* const kScriptParts[] = {"scene/scene.vsa", "trans/trans.vsa", "motion/motion.vsa",
                                    "msgwin/msgwin.vsa", "story/story.vsa", "pack/start.vsa"};

class DemoStory : public OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    ASSERT_TRUE(fs::exists(DemoDir() / "story" / "story.vsa")) << DemoDir();
    BuildGameFolder();
    Start(true);
    // What the engine start joins.
    App_WireVmServices();
    App_WireGraphicCache();
    App_WireGraphics();
    App_WireTextLayers();
    App_WireInput();
    App_WireMessageWindow();
    App_WireMessageWindowPictures();
    App_WireBacklogLevel();
    App_WireBacklog();
    App_WireBacklogView();
    g_OptionWord |= kOptScreenEffects;
    ASSERT_TRUE(Log_Init(0));
    ASSERT_TRUE(MsgWin_Create());
  }
  void TearDown() override {
    Log_Shutdown();
    MsgWin_Destroy();
    OpsTest::TearDown();
  }

  void Convert(const fs::path& png, const ImgPicture* base = nullptr, const std::string& baseName = {}) {
    ImgPicture pic;
    std::string error;
    ASSERT_TRUE(ImgTool_ReadPicture(ReadBytes(png), &pic, &error)) << png << ": " << error;
    const std::string name = png.stem().string();
    const int bpp = name.rfind("rule_", 0) == 0 ? 8 : 0;
    const std::vector<uint8_t> epa = base ? ImgTool_EncodeDiffPicture(*base, pic, 0, baseName, &error)
                                          : ImgTool_EncodePicture(pic, ImgOutFormat::Epa, bpp, &error);
    ASSERT_FALSE(epa.empty()) << png << ": " << error;
    dir_.Write("graph/" + name + ".epa", std::string(epa.begin(), epa.end()));
  }
  void BuildGameFolder() {
    const fs::path demo = DemoDir();
    for (const char* folder : {"images", "scene", "trans", "msgwin", "story/images"}) {
      for (const auto& e : fs::directory_iterator(demo / folder)) {
        if (e.path().extension() == ".png") Convert(e.path());
      }
    }
    for (const auto& e : fs::directory_iterator(demo / "images" / "diff")) {
      if (e.path().extension() != ".png") continue;
      const std::string name = e.path().stem().string();
      const std::string base = name.substr(0, name.rfind('_'));
      ImgPicture basePic;
      std::string error;
      ASSERT_TRUE(ImgTool_ReadPicture(ReadBytes(demo / "images" / (base + ".png")), &basePic, &error));
      Convert(e.path(), &basePic, base + ".epa");
    }
    for (const char* folder : {"graphdef", "scene", "trans", "story/graphdef"}) {
      for (const auto& e : fs::directory_iterator(demo / folder)) {
        if (e.path().extension() == ".def") dir_.Write("graph/" + e.path().filename().string(), ReadText(e.path()));
      }
    }
    for (const char* part : kScriptParts) source_ += ReadText(demo / part);
  }

  // One main-loop pass: the Ctrl key, the frame, then the script.
  bool Pass() {
    clock_.Advance(17);
    Sys_AdvanceClock();
    Inp_PollSkipKey();
    Vm_RunFrame(Sys_GetGameTime(), 0);
    return Vm_RunUntilWait();
  }
  static bool PageWaits() {
    return g_WaitState == kWaitMessagePage && g_MessageWindow && g_MessageWindow->QueuedCount() > 0 &&
           g_MessageWindow->Command(0).kind == kMsgCmdPageWait;
  }

  std::string source_;
};

TEST_F(DemoStory, ReachesItsEndThroughClicksWithTheBacklogOnTheWheel) {
  LoadText(source_);
  std::vector<std::string> pages;
  std::vector<uint32_t> golden;
  bool backlogOpened = false, backlogLeft = false;
  bool storyStarted = false, storyDone = false;
  bool ended = Vm_RunUntilWait();
  for (int pass = 0; pass < 20000 && !ended && g_WaitState != kWaitScriptEnd; ++pass) {
    // The parts before the story are skipped through (as with Ctrl held), so
    // the test spends its frames on the story's pages and on the frames after
    // it, which purge what the story deleted.
    const bool storyLayer = Txt_FindLayer(40) != nullptr;
    storyStarted = storyStarted || storyLayer;
    storyDone = storyDone || (storyStarted && !storyLayer);
    if (storyStarted) {
      g_ModeWord &= ~0x1u;
    } else {
      g_ModeWord |= 0x1u;
    }
    if (PageWaits() && storyStarted && !storyDone) {
      const std::string text = LayerText(MsgWin_GetTextLayer(1));
      if (pages.empty() || pages.back() != text) {
        pages.push_back(text);
        if (text.rfind("You came anyway", 0) == 0) {
          ended = Pass();  // the frame of the page, with the sprite added before it
          ASSERT_TRUE(PageWaits());
          golden = GameArea(ReadBack());
        }
        if (text.rfind("I said I would come", 0) == 0 && !backlogOpened) {
          Inp_OnMouseWheel(uintptr_t{120} << 16, 0);  // away from the player: the backlog
          backlogOpened = g_InBacklogLevel == 1 && Log_IsViewOpen();
          for (int i = 0; i < 5; ++i) ended = ended || Pass();
          EXPECT_EQ(g_InBacklogLevel, 1) << "the level stays while the backlog shows";
          Inp_OnMouseWheel(uintptr_t{0xFF88} << 16, 0);  // toward the player at the newest line: back
          backlogLeft = g_InBacklogLevel == 0 && !Log_IsViewOpen();
          ended = ended || Pass();
          EXPECT_TRUE(PageWaits()) << "the interrupted page waits again";
          continue;
        }
      }
      Inp_OnLeftButtonUp(0, 0);
    }
    ended = Pass();
  }
  EXPECT_EQ(g_WaitState, kWaitScriptEnd) << "the demo reached its end";
  EXPECT_TRUE(backlogOpened);
  EXPECT_TRUE(backlogLeft);
  const std::vector<std::string>& story = pages;
  ASSERT_EQ(story.size(), 5u);
  EXPECT_EQ(story[0].rfind("It has rained since morning.", 0), 0u) << story[0];
  EXPECT_EQ(story[4], "Only if you tell me the rest of the story.");
  // Every story line went to the backlog and was committed at its page end.
  ASSERT_NE(g_Backlog->NewestCommitted(), nullptr);
  EXPECT_GE(g_Backlog->Count(), 5);
  EXPECT_EQ(Sav_TestReadFlag(15), 1);

  ASSERT_EQ(golden.size(), size_t(1024) * 614);
  int w = 0, h = 0;
  const std::vector<uint32_t> small = vstest::QuarterGameArea(golden, &w, &h);
  // The story's second page, its text drawn: a channel may differ by a little.
  vstest::ExpectMatchesGolden(vstest::DataDir() / "demo" / "story_page2.ppm", small, w, h,
                              vstest::LooseRows{0, h, 2});
}

}  // namespace
