// The author's guide's walk-through, followed to the letter: the files it
// shows are written as it shows them, its build commands are run with the
// built tools, and the game it makes runs in-process to its end, each page
// clicked through as a player would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/app_main.h"
#include "core/vm/vm_ops.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "core/app/win_main.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "platform/plat_window.h"
#include "scene/gfx_front.h"
#include "scene/trans_core.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_fixture.h"
#include "text/backlog_log.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "ui/ui_choice.h"
#include "ui/ui_services.h"
#include "tools/tool_common.h"

namespace app_guide_test {

namespace fs = std::filesystem;

constexpr int32_t kMaxFrames = 900;

fs::path SourceDir() { return vstest::DataDir().parent_path().parent_path(); }
struct Watch {
  int32_t frames = 0, held = 0, choiceHeld = 0, choices = 0;
  std::vector<std::string> pages;
  bool gaveUp = false;
};
Watch g_Watch;

// Each page that waits for a click is read, then clicked.
void ClickThroughPages() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  const bool waits = vstest::MessagePageWaits();
  w.held = waits ? w.held + 1 : 0;
  if (w.held == 3) {
    w.pages.push_back(opstest::LayerText(MsgWin_GetTextLayer(1)));
    const intptr_t pos = intptr_t{512} | (intptr_t{300} << 16);
    PlatWin_PostMessage(g_MainWindow, kWmLButtonDown, 0, pos);
    PlatWin_PostMessage(g_MainWindow, kWmLButtonUp, 0, pos);
  }
  // The choice is answered with the keys, as a player without a mouse would.
  // At the first start the pointer glides onto the first answer (about half
  // a second); from there one step down is the second answer.
  const bool choosing = g_WaitState == kWaitChoiceList && g_ChoiceList && g_ChoiceList->IsOpen();
  w.choiceHeld = choosing ? w.choiceHeld + 1 : 0;
  if (w.choiceHeld == 60) {
    ++w.choices;
    for (int32_t key : {kVkDown, kVkReturn})
      PlatWin_PostMessage(g_MainWindow, kWmKeyDown, static_cast<uintptr_t>(key), 0);
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class AppGuide : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
  }

  vstest::TempDir work_;
  // Every engine-wide word and table back to its start, before and after.
  vstest::ScopedEngineState engine_;
};

TEST_F(AppGuide, TheWalkThroughBuildsAGameThatRunsToItsEnd) {
  const fs::path tools = vstest::BuildDir();
  for (const char* tool : {"vs-imgconv", "vs-graphicbin", "vs-scriptasm", "vs-pack", "vs-fontdata", "vs-check",
                           "Velstrom"}) {
    if (tools.empty() || !fs::exists(tools / tool)) GTEST_SKIP() << tool << " not built";
  }
  std::ifstream in(SourceDir() / "docs" / "authoring.md");
  ASSERT_TRUE(in);
  std::stringstream doc;
  doc << in.rdbuf();
  const std::string text = doc.str();

  // The files the guide shows, each under its own marker.
  const std::regex fileBlock("<!-- file: (\\S+) -->\\n```[a-z]*\\n([\\s\\S]*?)```");
  int files = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), fileBlock), end; it != end; ++it, ++files)
    work_.Write((*it)[1].str(), (*it)[2].str());
  EXPECT_GE(files, 3);
  std::smatch run;
  ASSERT_TRUE(std::regex_search(text, run, std::regex("<!-- run -->\\n```sh\\n([\\s\\S]*?)```")));
  work_.Write("run.sh", run[1].str());

  // The pictures the guide starts from: the demo's own.
  fs::copy_file(SourceDir() / "demo" / "images" / "bg01.png", work_.path() / "room.png");
  for (const char* line : {"choice_line.png", "choice_line_h.png"})
    fs::copy_file(SourceDir() / "demo" / "ui" / "images" / line, work_.path() / line);
  for (const char* art : {"sys_mw_w0101w.png", "sys_mw_w0101b.png", "sys_tm_files01.png"})
    fs::copy_file(SourceDir() / "demo" / "msgwin" / art, work_.path() / art);

  const std::string cmd = "cd '" + work_.path().string() + "' && TOOLS='" + tools.string() + "' bash -e run.sh 2>&1";
  std::string out;
  ASSERT_EQ(vstest::RunShell(cmd, &out), 0) << out;
  EXPECT_NE(out.find("game: nothing missing"), std::string::npos) << out;

  EXPECT_EQ(RunProgramIn(work_.path() / "game", ClickThroughPages), 0);
  EXPECT_FALSE(g_Watch.gaveUp) << "the game did not reach its end";
  EXPECT_EQ(g_Watch.choices, 1);
  EXPECT_EQ(g_Watch.pages, (std::vector<std::string>{"This is the first page. Click to go on.",
                                                     "We go out into the rain. Click once more to end."}));
}

}  // namespace app_guide_test
