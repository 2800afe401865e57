// The Esc pause overlay in the real program: every component joined as the
// game program joins them, the dummy video and audio drivers and a fake clock
// (so every frame is one 17 ms step and the run is the same on every
// machine). A message page waits; Esc shows the overlay one level deeper with
// the sound muted, and the frame matches a golden picture; a click does not
// close an overlay opened by Esc and does not end the page; the next Esc
// closes it and the page waits as before; a click then ends it and Enter the
// next one, and the script ends the program.
#include <string>
#include <vector>

#include "core/app/win_main.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_callstack.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "screens/pause_overlay.h"
#include "sound/snd_services.h"
#include "tests/core/app/app_game_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/screens/pause_art.h"
#include "tests/support/thum_file.h"
#include "text/msgwin_window.h"

namespace app_pause_test {

constexpr uint32_t kBackground = 0x336699;
constexpr int32_t kMaxFrames = 900;
constexpr int32_t kPausedFrames = 30;  // frames of the overlay's animations before the picture is taken

constexpr const char kScript[] =
    ".readflags 16\n"
    "top:\n"
    "  op 0x04000004 1, file\"pic\", 0\n"
    "  op 0x80000307 =0, text\"Ren\", text\"Hello\", =11, =0x10000, 1\n"
    "  op 0x80000307 =0, text\"Mio\", text\"Again\", =12, =0x10000, 1\n"
    "  end\n";

enum Step { kFirstPage, kPaused, kClickedWhilePaused, kResumed, kSecondPage, kDone };

struct Watch {
  int32_t frames = 0;
  vstest::HoldCounter hold;
  Step step = kFirstPage;
  bool gaveUp = false;
  // While paused.
  int32_t pausedLevel = -1, pausedDepth = -1;
  uint32_t pausedMute = 0;
  std::vector<uint32_t> frame;
  int32_t width = 0, height = 0;
  // After the click during the pause.
  bool stillPaused = false;
  std::string textWhilePaused;
  // After the second Esc.
  int32_t resumedWait = -1, resumedLevel = -1, resumedDepth = -1;
  uint32_t resumedMute = ~0u;
  std::string secondText;
};
Watch g_Watch;

std::string WindowText() { return opstest::LayerText(MsgWin_GetTextLayer(1)); }

using vstest::PostToGame;

bool PageWaits() { return vstest::MessagePageWaits(); }

void Click() {
  const intptr_t pos = intptr_t{512} | (intptr_t{300} << 16);
  PostToGame(kWmLButtonDown, 0, pos);
  PostToGame(kWmLButtonUp, 0, pos);
}

bool Held(bool state, int32_t frames = 2) { return g_Watch.hold.Held(state, frames); }

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  switch (w.step) {
    case kFirstPage:
      if (!Held(PageWaits() && WindowText() == "Hello")) break;
      PostToGame(kWmKeyDown, kVkEscape, 0);
      w.step = kPaused;
      break;
    case kPaused:
      if (!Held(g_WaitState == kWaitEscPause && Pause_IsShown(), kPausedFrames)) break;
      w.pausedLevel = g_ScriptLevel;
      w.pausedDepth = Vm_GetCallDepth();
      w.pausedMute = Snd_GetMuteMask();
      w.width = g_DisplayMapping.backBufferWidth;
      w.height = g_DisplayMapping.backBufferHeight;
      w.frame = vstest::ReadBackBufferRgb(g_Renderer.device, w.width, w.height);
      Click();
      w.step = kClickedWhilePaused;
      break;
    case kClickedWhilePaused:
      if (!Held(true, 4)) break;
      w.stillPaused = g_WaitState == kWaitEscPause && Pause_IsShown();
      w.textWhilePaused = WindowText();
      PostToGame(kWmKeyDown, kVkEscape, 0);
      w.step = kResumed;
      break;
    case kResumed:
      if (!Held(!Pause_IsShown() && PageWaits())) break;
      w.resumedWait = g_WaitState;
      w.resumedLevel = g_ScriptLevel;
      w.resumedDepth = Vm_GetCallDepth();
      w.resumedMute = Snd_GetMuteMask();
      Click();
      w.step = kSecondPage;
      break;
    case kSecondPage:
      if (!Held(PageWaits() && WindowText() == "Again")) break;
      w.secondText = WindowText();
      PostToGame(kWmKeyDown, kVkReturn, 0);
      w.step = kDone;
      break;
    case kDone:
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class AppPause : public apptest::AppGameTest {
 protected:
  void SetUp() override {
    AppGameTest::SetUp();
    g_Watch = Watch{};
    WriteGame(kScript);
    game_.Write("graph/pic.epa", vstest::ThumFile(1024, 614, std::vector<uint32_t>(size_t(1024) * 614,
                                                                                    0xFF000000u | kBackground)));
    game_.Write("graph/pic.def",
                "type = background\nsrc = pic.epa\nlayer = l_none\nxcenter = 0\nycenter = 0\nxpos = 0\nypos = 0\n");
    for (int n = 0; n < 5; ++n)
      game_.Write("graph/sys_eg_bg0" + std::to_string(n + 1) + ".EPA", vstest::ThumFile(1024, 614, pausetest::Background(n)));
    game_.Write("graph/sys_eg_files01.EPA", vstest::ThumFile(512, 512, pausetest::PieceSheet()));
  }
};

TEST_F(AppPause, EscShowsTheOverlayAClickKeepsItAndEscTakesItAway) {
  CFakeClock clock(100000);
  CScopedClock scope(&clock);
  EXPECT_EQ(RunProgram(WatchPresent, [] {
              // Esc mode 0 (the pause overlay) and pause mode 0 (the animated sets),
              // kept: no first-start reset to the option pages' defaults.
              g_BackgroundWord = 0;
              g_OptionWord &= ~kOptResetToDefaults;
            }),
            0);

  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "the script did not reach its end in " << kMaxFrames << " frames; step " << w.step;
  EXPECT_EQ(w.step, kDone);
  // Paused one level deeper over the page, with the sound muted.
  EXPECT_EQ(w.pausedLevel, 1);
  EXPECT_EQ(w.pausedDepth, 1);
  EXPECT_NE(w.pausedMute & kMutePauseOverlay, 0u);
  // The click neither closed the overlay nor ended the page.
  EXPECT_TRUE(w.stillPaused);
  EXPECT_EQ(w.textWhilePaused, "Hello");
  // The second Esc put the page back as it was.
  EXPECT_EQ(w.resumedWait, kWaitMessagePage);
  EXPECT_EQ(w.resumedLevel, 0);
  EXPECT_EQ(w.resumedDepth, 0);
  EXPECT_EQ(w.resumedMute & kMutePauseOverlay, 0u);
  EXPECT_EQ(w.secondText, "Again");

  ASSERT_EQ(w.width, kScreenWidth);
  ASSERT_EQ(w.frame.size(), size_t(w.width) * size_t(w.height));
  std::vector<uint32_t> area;
  area.reserve(size_t(1024) * 614);
  for (int32_t y = 0; y < 614; ++y)
    for (int32_t x = 0; x < 1024; ++x) area.push_back(w.frame[size_t(y + kWindowBand) * size_t(w.width) + size_t(x)]);
  int qw = 0, qh = 0;
  const std::vector<uint32_t> quarter = vstest::QuarterGameArea(area, &qw, &qh);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "core" / "pause_overlay.ppm", quarter, qw, qh);

  // The whole engine stop ran; the overlay went with it.
  EXPECT_EQ(g_PauseOverlay, nullptr);
  EXPECT_EQ(g_MainWindow, nullptr);
}

}  // namespace app_pause_test
