// The option screen in the real program: every component joined as the game
// program joins them, the dummy video driver, a fake clock and an audio
// device the test plays forward itself, so the mixer's output is heard. A
// hook around the frame presentation plays the player with posted window
// messages: the message window's option button opens the screen one level
// deeper over the waiting page; the sound tab and a drag of the music
// slider's thumb lower the music the mixer plays; the text tab and a drag of
// the text-speed thumb change the speed at which the next line is revealed;
// the close button gives the page back. The script's own instruction and
// the right click (the first start's setting) open the screen too, a right
// click closes it, and after the end "syssave.dat" holds what was chosen.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app/win_main.h"
#include "core/base/cfg_settings.h"
#include "core/vm/vm_callstack.h"
#include "platform/plat_audio.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "screens/opt_pages.h"
#include "screens/opt_screen.h"
#include "screens/sav_sysdata.h"
#include "tests/core/app/app_game_fixture.h"
#include "tests/screens/opt_fixture.h"
#include "tests/support/thum_file.h"
#include "text/msgwin_window.h"
#include "text/tlayer_layer.h"
#include "tools/sys_art.h"
#include "tools/snd_writers.h"
#include "ui/ui_cursor.h"
#include "ui/ui_slider.h"

namespace app_options_test {

using namespace optlayout;

constexpr int32_t kMaxFrames = 2400;
constexpr double kToneHz = 440;
constexpr int kToneAmplitude = 8000;
constexpr uint32_t kFramesPerPresent = 735;  // 1/60 s of output
constexpr size_t kLevelFrames = 4410;

constexpr const char kScript[] =
    ".readflags 16\n"
    "  bgm file\"music\", 1\n"
    "  msg =0, text\"Ren\", text\"Hello there.\", =1, =0x10000, 0\n"
    "  msg =0, text\"Ren\", text\"A second line.\", =2, =0x10000, 0\n"
    "  options\n"
    "  msg =0, text\"Ren\", text\"A third line.\", =3, =0x10000, 0\n"
    "  end\n";

// The sound thread's device: the test renders its output from the frame hook.
class CTapDevice final : public CAudioDevice {
 public:
  CTapDevice() { live = this; }
  ~CTapDevice() override { live = nullptr; }
  static inline CTapDevice* live = nullptr;
};
std::unique_ptr<CAudioDevice> MakeTapDevice() { return std::make_unique<CTapDevice>(); }

enum Step {
  kFirstPage,
  kOpened,
  kSoundTab,
  kMusicDragged,
  kMusicHeard,
  kTextTab,
  kSpeedDragged,
  kClosed,
  kSecondPage,
  kScriptOpened,
  kThirdPage,
  kRightClickOpened,
  kDone
};

struct Watch {
  int32_t frames = 0, stepFrames = 0;
  vstest::HoldCounter hold;
  vstest::WidgetClick click;
  Step step = kFirstPage;
  bool gaveUp = false;
  std::vector<int16_t> heard;  // the last output, left and right
  // First page.
  double levelBefore = -1;
  int32_t firstSpacing = -1;
  // The screen open.
  int32_t openWait = -1, openLevel = -1, openCaller = -1, openDepth = -1;
  // The music slider.
  int32_t musicValue = -1, bgmWord = -1;
  double levelAfter = -1;
  // The text-speed slider.
  int32_t speedValue = -1, speedWord = -1, sampleSpacing = -1;
  // Closed.
  int32_t closedWait = -1, closedLevel = -1;
  bool screenHidden = false;
  // Second page.
  int32_t secondSpacing = -1;
  std::string secondText;
  // The script's instruction and the right click.
  int32_t scriptWait = -1, scriptLevel = -1;
  bool scriptClosed = false;
  int32_t rightClickWait = -1;
  std::string thirdText;
};
Watch g_Watch;

using vstest::GamePoint;
using vstest::PostToGame;

// The pointer arrives in one frame and clicks in the next.
void Click(int32_t x, int32_t y) { g_Watch.click.Start(x, y); }

std::string WindowText() { return opstest::LayerText(MsgWin_GetTextLayer(1)); }
bool PageWaits() { return vstest::MessagePageWaits(); }
bool ScreenOpen() { return g_WaitState == kWaitOptionScreen && g_OptionScreen && (g_OptionScreen->Flags() & 1u); }
bool Held(bool state, int32_t frames = 2) { return g_Watch.hold.Held(state, frames); }

// The tone's level in the left channel of the last output heard.
double Level() {
  const std::vector<int16_t>& s = g_Watch.heard;
  if (s.size() < kLevelFrames * 2) return -1;
  const size_t first = s.size() / 2 - kLevelFrames;
  const double w = 2 * M_PI * kToneHz / 44100, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < kLevelFrames; ++i) {
    const double s0 = s[(first + i) * 2] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / kLevelFrames;
}

// One frame's output of the mixer, kept as the last 0.2 s heard. The sound
// thread refills its streams in real time, so the frames are paced a little.
void Hear() {
  CTapDevice* d = CTapDevice::live;
  if (!d) return;
  std::vector<int16_t> block(kFramesPerPresent * 2);
  d->Render(block.data(), kFramesPerPresent);
  std::vector<int16_t>& h = g_Watch.heard;
  h.insert(h.end(), block.begin(), block.end());
  if (h.size() > 2 * kLevelFrames * 2) h.erase(h.begin(), h.end() - 2 * kLevelFrames * 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(4));
}

COptionPage* Page(int32_t p) { return g_OptionScreen ? g_OptionScreen->Page(p) : nullptr; }
CScrollBar* Slider(int32_t p, int32_t s) { return Page(p) ? Page(p)->Slider(s) : nullptr; }
int32_t RevealSpacing() {
  TextLayer* l = MsgWin_GetTextLayer(1);
  return l ? l->reveal.spacing : -1;
}

// A drag of a page slider's thumb by dx pixels, over three frames: the
// pointer on the thumb, the button down, the moves and the button up.
struct Drag {
  int32_t x = 0, y = 0, dx = 0, phase = 0;
  void Start(CScrollBar* bar, int32_t scroll, int32_t stripY, int32_t by) {
    x = bar->ThumbCoordinate() + kSliderThumb.w / 2;
    y = stripY - scroll + 10;
    dx = by;
    phase = 0;
    PostToGame(kWmMouseMove, 0, GamePoint(x, y));
  }
  // True once the button is up again.
  bool Step() {
    switch (phase++) {
      case 0: PostToGame(kWmLButtonDown, kMkLButton, GamePoint(x, y)); return false;
      case 1:
        for (int32_t k = 1; k <= 4; ++k) PostToGame(kWmMouseMove, kMkLButton, GamePoint(x + dx * k / 4, y + 1));
        return false;
      case 2: PostToGame(kWmLButtonUp, 0, GamePoint(x + dx, y + 1)); return false;
      default: return true;
    }
  }
};
Drag g_drag;

void WatchPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  Hear();
  if (w.click.Finish()) return;
  switch (w.step) {
    case kFirstPage:
      if (!Held(PageWaits() && WindowText() == "Hello there.", 30)) break;
      w.levelBefore = Level();
      w.firstSpacing = RevealSpacing();
      // The message window's option button, the last of its second bar.
      Click(582 + 87 * 4 + 43, 597);
      w.step = kOpened;
      break;
    case kOpened:
      if (!Held(ScreenOpen())) break;
      w.openWait = g_WaitState;
      w.openLevel = g_ScriptLevel;
      w.openCaller = g_OptionCallerWait;
      w.openDepth = Vm_GetCallDepth();
      Click((kFooterRects[1].left + kFooterRects[1].right) / 2, (kFooterRects[1].top + kFooterRects[1].bottom) / 2);
      w.step = kSoundTab;
      break;
    case kSoundTab:
      if (!Held(Page(2) && Page(2)->ScrollOffset() == kSectionTops[1] && Slider(2, 0))) break;
      g_drag.Start(Slider(2, 0), kSectionTops[1], kSoundSliders[0].y, -120);
      w.step = kMusicDragged;
      break;
    case kMusicDragged:
      if (!Held(true, 1) || !g_drag.Step()) break;
      w.musicValue = Slider(2, 0)->Value();
      w.bgmWord = g_BgmVolume;
      w.stepFrames = 0;
      w.step = kMusicHeard;
      break;
    case kMusicHeard: {
      // The thread takes the new volume at its next wake; the level follows.
      const double expected = kToneAmplitude * w.bgmWord / 10000.0;
      const double level = Level();
      if (std::abs(level - expected) > expected * 0.1 && ++w.stepFrames < 300) break;
      w.levelAfter = level;
      Click((kFooterRects[0].left + kFooterRects[0].right) / 2, (kFooterRects[0].top + kFooterRects[0].bottom) / 2);
      w.step = kTextTab;
      break;
    }
    case kTextTab:
      if (!Held(Page(1) && Page(1)->ScrollOffset() == 0 && Slider(1, 0))) break;
      g_drag.Start(Slider(1, 0), 0, kTextSliders[0].y, 80);
      w.step = kSpeedDragged;
      break;
    case kSpeedDragged:
      if (!Held(true, 1) || !g_drag.Step()) break;
      w.speedValue = Slider(1, 0)->Value();
      w.speedWord = g_TextStyleSetting;
      if (TextLayer* sample = static_cast<COptionTextPage*>(Page(1))->SampleLayer())
        w.sampleSpacing = sample->reveal.spacing;
      Click((kFooterRects[9].left + kFooterRects[9].right) / 2, (kFooterRects[9].top + kFooterRects[9].bottom) / 2);
      w.step = kClosed;
      break;
    case kClosed:
      if (!Held(!ScreenOpen() && PageWaits())) break;
      w.closedWait = g_WaitState;
      w.closedLevel = g_ScriptLevel;
      w.screenHidden = g_OptionScreen && g_OptionScreen->Flags() == 0;
      Click(512, 300);
      w.step = kSecondPage;
      break;
    case kSecondPage:
      if (!Held(PageWaits() && WindowText() == "A second line.")) break;
      w.secondSpacing = RevealSpacing();
      w.secondText = WindowText();
      PostToGame(kWmKeyDown, kVkReturn, 0);
      w.step = kScriptOpened;
      break;
    case kScriptOpened:
      if (!Held(ScreenOpen())) break;
      w.scriptWait = g_WaitState;
      w.scriptLevel = g_ScriptLevel;
      PostToGame(kWmRButtonDown, 0, GamePoint(500, 300));
      PostToGame(kWmRButtonUp, 0, GamePoint(500, 300));
      w.step = kThirdPage;
      break;
    case kThirdPage:
      if (!Held(PageWaits() && WindowText() == "A third line.")) break;
      w.scriptClosed = g_OptionScreen && g_OptionScreen->Flags() == 0 && g_ScriptLevel == 0;
      w.thirdText = WindowText();
      // The right click of the first start's setting opens the screen.
      PostToGame(kWmRButtonDown, 0, GamePoint(500, 300));
      PostToGame(kWmRButtonUp, 0, GamePoint(500, 300));
      w.step = kRightClickOpened;
      break;
    case kRightClickOpened:
      if (!Held(ScreenOpen())) break;
      w.rightClickWait = g_OptionCallerWait;
      PostToGame(kWmRButtonDown, 0, GamePoint(500, 300));
      PostToGame(kWmRButtonUp, 0, GamePoint(500, 300));
      w.step = kDone;
      break;
    case kDone:
      if (!Held(PageWaits() && !ScreenOpen())) break;
      PostToGame(kWmKeyDown, kVkReturn, 0);
      break;
  }
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

class AppOptions : public apptest::AppGameTest {
 protected:
  void SetUp() override {
    AppGameTest::SetUp();
    g_Watch = Watch{};
    WriteGame(kScript);
    const std::vector<uint8_t> font = opttest::SampleFont(29);
    game_.Write("fontdata.005", std::string(font.begin(), font.end()));
    for (const SysArtPicture& p : SysArt_OptionScreenPictures())
      game_.Write("graph/" + p.name, vstest::ThumFile(p.picture.width, p.picture.height, p.picture.pixels));
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(Tool::Ogg_Encode(Tool::Tone(kToneHz, 1000, kToneAmplitude), 0.5f, &ogg));
    game_.Write("bgm/music.ogg", std::string(ogg.begin(), ogg.end()));
    previous_factory_ = Plat_SetAudioDeviceFactory(MakeTapDevice);
  }
  void TearDown() override {
    Plat_SetAudioDeviceFactory(previous_factory_);
    Sav_FreeSystemData();
    Sav_SetSystemDefaults();
    AppGameTest::TearDown();
  }
  AudioDeviceFactory previous_factory_ = nullptr;
};

TEST_F(AppOptions, TheScreenOpensItsSlidersApplyAtOnceAndTheSettingsAreKept) {
  CFakeClock clock(100000);
  CScopedClock scope(&clock);
  EXPECT_EQ(RunProgram(WatchPresent), 0);
  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp) << "stopped at step " << w.step << " after " << w.frames << " frames";
  EXPECT_EQ(w.step, kDone);

  // The first start took the pages' defaults: music at 85, text speed 50.
  EXPECT_NEAR(w.levelBefore, kToneAmplitude * 0.85, kToneAmplitude * 0.05);
  EXPECT_EQ(w.firstSpacing, 100 - 51);

  // The option button opened the screen one level deeper over the page.
  EXPECT_EQ(w.openWait, kWaitOptionScreen);
  EXPECT_EQ(w.openLevel, 1);
  EXPECT_EQ(w.openCaller, kWaitMessagePage);

  // The drag of the music thumb: 120 pixels left of 85 along a track of 206.
  EXPECT_EQ(w.musicValue, (175 - 120) * 100 / kSliderTrack);
  EXPECT_EQ(w.bgmWord, w.musicValue * 100);
  EXPECT_NEAR(w.levelAfter, kToneAmplitude * w.bgmWord / 10000.0, kToneAmplitude * w.bgmWord / 100000.0)
      << "the mixer plays the music at the slider's volume";

  // The drag of the text-speed thumb, and the sample and the next line reveal at it.
  EXPECT_EQ(w.speedValue, (103 + 80) * 100 / kSliderTrack);
  EXPECT_EQ(w.speedWord, w.speedValue + 1);
  EXPECT_EQ(w.sampleSpacing, 100 - w.speedWord);
  EXPECT_EQ(w.closedWait, kWaitMessagePage);
  EXPECT_EQ(w.closedLevel, 0);
  EXPECT_TRUE(w.screenHidden);
  EXPECT_EQ(w.secondText, "A second line.");
  EXPECT_EQ(w.secondSpacing, 100 - w.speedWord);
  EXPECT_NE(w.secondSpacing, w.firstSpacing);

  // The script's instruction opened it, a right click closed it and the script went on.
  EXPECT_EQ(w.scriptWait, kWaitOptionScreen);
  EXPECT_EQ(w.scriptLevel, 1);
  EXPECT_TRUE(w.scriptClosed);
  EXPECT_EQ(w.thirdText, "A third line.");
  // The right click opens it over the page.
  EXPECT_EQ(w.rightClickWait, kWaitMessagePage);

  // "syssave.dat" holds the choices, and no reset request any more.
  ASSERT_EQ(Sav_LoadSystemData({2000, 16, 0}), 1);
  EXPECT_EQ(g_BgmVolume, w.bgmWord);
  EXPECT_EQ(g_TextStyleSetting, w.speedWord);
  EXPECT_EQ(g_OptionWord & kOptResetToDefaults, 0u);
  EXPECT_EQ(g_RightClickAction, 1);
  EXPECT_EQ(g_MsgWinOpacity, 204);
  EXPECT_EQ(g_BattleSpeed, 60);
}

}  // namespace app_options_test
