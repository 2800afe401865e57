// Message window: the command queue per display mode, skip, the right-click
// hide, the skip and auto event tables, masks, voices, bars and the style
// block. Text layers, sound and the backlog are fakes that log what the
// window asks of them.
#include "core/app/app_wiring.h"
#include "tests/support/engine_fixture.h"
#include "text/msgwin_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "screens/scr_services.h"
#include "text/msgwin_services.h"

namespace {

struct FakeLayer {
  int32_t slot;
  int32_t visible;
  int32_t alpha;
  int32_t x, y;
  int32_t revealSteps;  // steps left while a reveal runs
  std::string text;
};

// Indexed by the layout's id. Slots 0 to 3 hold message text; slot 4 holds the speaker's name,
// which is why tests look for "Aya" there.
FakeLayer g_layers[kMsgLayerCount];
// Calls in the order they were made. Tests clear it just before the step they examine, so the
// comparison covers both which calls happened and their sequence.
std::vector<std::string> g_log;
// The window's clock in milliseconds. It stands still unless a test adds to it, so time limits can
// be hit to the exact millisecond.
uint32_t g_now = 1000;
// Copied into a layer when hideForReveal runs. Changing it afterwards does not affect a reveal
// that has already begun, so tests set it before queueing the line.
int32_t g_revealLength = 2;
int32_t g_createFails = -1;  // slot whose creation fails

FakeLayer* F(TextLayer* l) { return reinterpret_cast<FakeLayer*>(l); }
TextLayer* T(int32_t slot) { return reinterpret_cast<TextLayer*>(&g_layers[slot]); }

// The lambdas capture nothing and keep their state in the globals above, so SetUp has to put those
// globals back for each test.
void InstallFakes() {
  MsgWin_ResetServices();  // the window's needs are the fakes below, and only those
  MsgWinServices& s = g_MsgWinServices;
  s.now = [] { return g_now; };
  s.createLayer = [](const MsgWinLayerLayout& layout, int32_t) -> TextLayer* {
    if (layout.id == g_createFails) return nullptr;
    // A new layer starts visible and opaque. A layer found hidden after creation was therefore
    // hidden by the window and not by this fake.
    g_layers[layout.id] = FakeLayer{layout.id, 1, 255, layout.x, layout.y, 0, {}};
    return T(layout.id);
  };
  s.removeLayer = [](TextLayer*) {};
  s.clearLayer = [](TextLayer* l) {
    if (l) F(l)->text.clear();
  };
  // Returns the byte count, which the window takes as the number of characters. Auto mode's
  // waiting time is worked out from it: "abc" counts as 3.
  s.putString = [](TextLayer* l, const char* text) {
    if (!l) return int32_t{0};
    F(l)->text += text;
    return static_cast<int32_t>(std::strlen(text));
  };
  s.setLayerVisible = [](TextLayer* l, int32_t v) {
    if (l) F(l)->visible = v;
  };
  s.setLayerAlpha = [](TextLayer* l, int32_t a) {
    if (l) F(l)->alpha = a;
  };
  s.setLayerPosition = [](TextLayer* l, int32_t x, int32_t y) {
    if (l) F(l)->x = x, F(l)->y = y;
  };
  s.setLayerFont = [](TextLayer* l, int32_t) { return l != nullptr; };
  s.hideForReveal = [](TextLayer* l) {
    g_log.push_back("hideForReveal");
    if (l) F(l)->revealSteps = g_revealLength;
  };
  s.revealRunning = [](TextLayer* l) { return l && F(l)->revealSteps > 0; };
  // Logs the call even when no steps are left, so a superfluous step would show up in the expected
  // logs.
  s.stepReveal = [](TextLayer* l) {
    g_log.push_back("step");
    if (l && F(l)->revealSteps > 0) F(l)->revealSteps -= 1;
  };
  // Logged whether or not a reveal was running. This is how the modes that show their text at once
  // can be told apart from those that reveal it gradually.
  s.finishReveal = [](TextLayer* l) {
    g_log.push_back("finishReveal");
    if (l) F(l)->revealSteps = 0;
  };
  s.logCommitLastEntry = [] { g_log.push_back("commit"); };
  // The log line reads name, pan, key, volume. The returned 1200 is what VoiceLength is later
  // expected to report.
  s.playVoice = [](const char* name, int32_t pan, int32_t key, int32_t volume) {
    g_log.push_back("voice " + std::string(name) + " " + std::to_string(pan) + " " + std::to_string(key) + " " +
                    std::to_string(volume));
    return uint32_t{1200};
  };
  s.stopVoice = [](int32_t fade, int32_t key) {
    g_log.push_back("stopVoice " + std::to_string(fade) + " " + std::to_string(key));
  };
}

// A file-name table: name n is record n - 1.
void LoadNames() {
  std::string scenario(32 + 64 * 4, '\0');
  scenario[32] = 1;
  std::string names(16, '\0');
  // Names follow 16 leading zero bytes, each in a zero-filled record of 32 bytes, so the text is
  // terminated by the padding.
  for (const char* n : {"v_aya001", "v_ren002"}) {
    std::string rec(32, '\0');
    std::memcpy(rec.data(), n, std::strlen(n));
    names += rec;
  }
  const std::string pool(16, '\0');
  ASSERT_EQ(Vm_SetScriptImages(scenario.data(), scenario.size(), names.data(), names.size(), pool.data(),
                               pool.size(), false),
            1);
}

class MsgWinTest : public vstest::EngineTest {
 protected:
  // The order matters. Wiring the window comes first because InstallFakes then replaces its
  // services, and MsgWin_Create comes last because it already calls createLayer through them.
  void SetUp() override {
    App_WireVmServices();
    Sav_SetFieldDefaults();
    g_OptionWord = g_OptionWord2 = 0;
    // Full volume on the scale used here: 8000 with a table entry of 5000 comes out as 8000 x 5000
    // / 10000 = 4000.
    g_VoiceVolume = 10000;
    g_TextSpeedWord = 0;
    g_SkipSetting = 0x42;
    App_WireMessageWindow();
    InstallFakes();
    g_log.clear();
    g_now = 1000;
    g_revealLength = 2;
    g_createFails = -1;
    ASSERT_TRUE(MsgWin_Create());
    w_ = g_MessageWindow;
  }
  // Also runs after tests that destroyed the window themselves or never loaded script data, so
  // both calls have to cope with nothing being there.
  void TearDown() override {
    MsgWin_Destroy();
    Vm_FreeScriptData();
  }

  // Kinds in queue order; entry 0 is the command being carried out now.
  std::vector<int32_t> Kinds() const {
    std::vector<int32_t> k;
    for (int32_t i = 0; i < w_->QueuedCount(); ++i) k.push_back(w_->Command(i).kind);
    return k;
  }
  // Frames until the page ends (at most n); the frames used.
  int Frames(int n) {
    for (int i = 1; i <= n; ++i) {
      g_now += 17;
      if (MsgWin_UpdateCommands()) return i;
    }
    return -1;
  }
  // Puts a line on screen and queues it. Showing with a fade time of 0 acts at once, so no fade
  // command sits in the queue ahead of the line's own commands.
  void Line(int32_t mode, int32_t voiceId, int32_t slot = 0) {
    ASSERT_TRUE(MsgWin_SetText("Aya", "hello", slot, voiceId));
    MsgWin_Show(1, 0);
    MsgWin_QueueLine(mode, voiceId != 0, false);
  }

  CMessageWindow* w_ = nullptr;
};

// The fake layers are created visible, so the zeros prove that creation hides them. The window
// counts as shown once Show has supplied the mask bits that the initial value lacks.
TEST_F(MsgWinTest, CreatesFiveHiddenLayersAndMasksStartIncomplete) {
  for (int32_t slot = 0; slot < kMsgLayerCount; ++slot) {
    EXPECT_EQ(w_->Layer(slot), T(slot));
    EXPECT_EQ(g_layers[slot].visible, 0);
  }
  EXPECT_EQ(w_->WindowMask(), kMsgMaskInitial);
  EXPECT_FALSE(MsgWin_IsShown());
  MsgWin_Show(1, 0);
  EXPECT_TRUE(MsgWin_IsShown());
  EXPECT_TRUE(w_->MainBarEnabled());
  EXPECT_TRUE(w_->SubBarEnabled());
}

// A failed creation still leaves the window object behind, with its earlier layers in place. Slot
// 3 being null shows that the loop stopped at slot 2 instead of skipping it.
TEST_F(MsgWinTest, CreationStopsAtTheFirstLayerThatFails) {
  MsgWin_Destroy();
  g_createFails = 2;
  EXPECT_FALSE(MsgWin_Create());
  ASSERT_NE(g_MessageWindow, nullptr);
  EXPECT_NE(g_MessageWindow->Layer(1), nullptr);
  EXPECT_EQ(g_MessageWindow->Layer(2), nullptr);
  EXPECT_EQ(g_MessageWindow->Layer(3), nullptr);
  // The pointer taken in SetUp belongs to the destroyed window, so it is replaced here.
  w_ = g_MessageWindow;
}

// Display modes 0..3 with and without a voice: what each queues and how the
// page ends (a click ends the page wait of modes 1 and 3).
TEST_F(MsgWinTest, QueuePerDisplayMode) {
  LoadNames();
  struct Case {
    int32_t mode;
    int32_t voice;
    std::vector<int32_t> queuedAfterStart;
    std::vector<std::string> logAfterStart;
    std::vector<std::string> logAtEnd;
  };
  const std::string voice = "voice v_aya001 0 -1 10000";
  // Modes 0 and 1 show the text at once, while 2 and 3 start a reveal. Modes 0 and 2 commit to the
  // backlog without a click; 1 and 3 hold the commit back until the page wait ends, which also
  // stops the voice.
  const Case cases[] = {
      {0, 1, {}, {voice, "finishReveal", "commit"}, {}},
      {0, 0, {}, {"finishReveal", "commit"}, {}},
      {1, 1, {kMsgCmdPageWait}, {voice, "finishReveal"}, {"stopVoice 0 -1", "commit"}},
      {2, 1, {kMsgCmdWaitReveal, kMsgCmdCommitLog}, {voice, "hideForReveal"},
       {"step", "step", "finishReveal", "commit"}},
      {2, 0, {kMsgCmdWaitReveal, kMsgCmdCommitLog}, {"hideForReveal"}, {"step", "step", "finishReveal", "commit"}},
      {3, 1, {kMsgCmdWaitReveal, kMsgCmdPageWait}, {voice, "hideForReveal"},
       {"step", "step", "finishReveal", "stopVoice 0 -1", "commit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " voice " + std::to_string(c.voice));
    g_log.clear();
    Line(c.mode, c.voice);
    EXPECT_EQ(Kinds(), c.queuedAfterStart);
    EXPECT_EQ(g_log, c.logAfterStart);
    g_log.clear();
    // Reveal waits end by themselves; a page wait needs the click.
    for (int i = 0; i < 10 && !MsgWin_UpdateCommands(); ++i) {
      if (w_->Command(0).kind == kMsgCmdPageWait) {
        // The wait icon carries its script bits while a page wait is current and loses them when
        // it ends.
        EXPECT_EQ(w_->WaitIconMask() & kMsgMaskScript, kMsgMaskScript);
        MsgWin_FinishCommand();
      }
    }
    EXPECT_TRUE(MsgWin_UpdateCommands());
    EXPECT_EQ(g_log, c.logAtEnd);
    EXPECT_EQ(w_->WaitIconMask() & kMsgMaskScript, 0u);
  }
  // Modes outside 0..3 queue nothing.
  g_log.clear();
  // The last case left voice id 1 set, so the empty log shows that an unknown mode does not even
  // start the voice.
  MsgWin_QueueLine(4, true, false);
  EXPECT_TRUE(Kinds().empty());
  EXPECT_TRUE(g_log.empty());
}

// The same mode without the append flag would queue the reveal wait followed by a commit, as in
// the table of the previous test.
TEST_F(MsgWinTest, AppendedLineQueuesNoCommitCommand) {
  Line(0, 0);
  MsgWin_QueueLine(2, false, true);
  EXPECT_EQ(Kinds(), std::vector<int32_t>{kMsgCmdWaitReveal});
}

TEST_F(MsgWinTest, RevealWaitStepsOncePerFrameUntilEveryGlyphShows) {
  g_revealLength = 3;
  Line(2, 0);
  g_log.clear();
  EXPECT_FALSE(MsgWin_UpdateCommands());
  EXPECT_FALSE(MsgWin_UpdateCommands());
  // The third call takes the last step, then finishes the reveal and runs the commit within that
  // same frame. A command that ends does not cost an extra frame.
  EXPECT_TRUE(MsgWin_UpdateCommands());
  EXPECT_EQ(g_log, (std::vector<std::string>{"step", "step", "step", "finishReveal", "commit"}));
}

// A reveal of 50 steps could not end in one frame by stepping. The absence of "step" in the log
// shows that skipping goes straight to finishing the reveal, then ends the page wait in its usual
// order.
TEST_F(MsgWinTest, SkipEmptiesTheQueueInOneFrame) {
  for (uint32_t bit : {0x1u, 0x2u, kModeCtrlKey, 0x8u}) {
    SCOPED_TRACE(bit);
    g_revealLength = 50;
    Line(3, 0);
    ASSERT_EQ(w_->QueuedCount(), 2);
    g_log.clear();
    g_ModeWord = bit;
    EXPECT_TRUE(MsgWin_UpdateCommands());
    EXPECT_EQ(w_->QueuedCount(), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"finishReveal", "stopVoice 0 -1", "commit"}));
    g_ModeWord = 0;
  }
  // Bits above the low four are not skipping.
  Line(3, 0);
  // The reveal length is still 50 here, so the queue stays busy unless 0x40 is mistaken for an
  // active skip.
  g_ModeWord = 0x40;
  EXPECT_FALSE(MsgWin_UpdateCommands());
}

TEST_F(MsgWinTest, PageWaitEndingKeepsOrFadesTheVoiceBySetting) {
  struct Case {
    uint32_t bits;
    std::vector<std::string> log;
  };
  // 0x00 stops the voice with no fade and 0x10 fades it over 1000. With 0x20 or 0xF0 the voice is
  // left playing and the commit alone is logged. Where the voice is stopped, that comes before the
  // commit.
  const Case cases[] = {{0x00, {"stopVoice 0 -1", "commit"}}, {0x10, {"stopVoice 1000 -1", "commit"}},
                        {0x20, {"commit"}}, {0xF0, {"commit"}}};
  for (const Case& c : cases) {
    g_OptionWord2 = c.bits;
    Line(1, 0);
    g_log.clear();
    // Ends the current page wait the way a click would, without waiting for a frame.
    MsgWin_FinishCommand();
    EXPECT_EQ(g_log, c.log) << c.bits;
  }
}

TEST_F(MsgWinTest, AutoModePageWaitUsesCharactersTimesSpeed) {
  g_TextSpeedWord = 5;
  g_ModeWord = kModeAutoBit;
  ASSERT_TRUE(MsgWin_SetText(nullptr, "abc", 0, 0));  // 3 characters: 3 x 5 x 10 = 150 ms
  MsgWin_QueueLine(1, false, false);
  const uint32_t start = w_->PageStart();
  // The queue was empty, so the page wait became current at once and took the present time as its
  // start.
  ASSERT_EQ(start, g_now);
  g_now = start + 150;
  // The wait ends when more than the computed time has passed: at exactly 150 ms it still holds,
  // at 151 ms it is over.
  EXPECT_FALSE(MsgWin_UpdateCommands());
  g_now = start + 151;
  EXPECT_TRUE(MsgWin_UpdateCommands());
  // Outside auto mode the page waits however long it takes.
  g_ModeWord = 0;
  // The text and speed are unchanged, so the cleared auto bit alone accounts for the page staying
  // up.
  MsgWin_QueueLine(1, false, false);
  g_now += 100000;
  EXPECT_FALSE(MsgWin_UpdateCommands());
}

TEST_F(MsgWinTest, RightClickHideRunsHideThenWaitsAndResumesTheQueue) {
  g_revealLength = 10;
  Line(3, 0);
  // Taken before hiding, so that a reveal restarted by the hide or by its end would raise the
  // count and fail the comparison below.
  const auto hides = std::count(g_log.begin(), g_log.end(), "hideForReveal");
  g_ModeWord = 0x42 | kModeAutoBit;
  MsgWin_HideUntilClick(kWaitMessagePage);
  // The click wait is put in front of the queue. The two interrupted commands keep their places
  // behind it and are not carried out while it is current.
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{kMsgCmdWaitClick, kMsgCmdWaitReveal, kMsgCmdPageWait}));
  EXPECT_TRUE(MsgWin_IsHiddenUntilClick());
  EXPECT_FALSE(MsgWin_IsShown());
  for (uint32_t m : {w_->WindowMask(), w_->MainBarMask(), w_->SubBarMask(), w_->WaitIconMask()})
    EXPECT_EQ(m & kMsgMaskRightClick, 0u);
  EXPECT_EQ(g_ModeWord, 0u);  // skip and auto stopped
  EXPECT_EQ(g_layers[0].visible, 0);

  // Ending the hide gives back the wait state that was passed in when it began, so the caller can
  // restore it.
  EXPECT_EQ(MsgWin_EndHideUntilClick(), kWaitMessagePage);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{kMsgCmdWaitReveal, kMsgCmdPageWait}));
  EXPECT_TRUE(MsgWin_IsShown());
  EXPECT_EQ(g_layers[0].visible, 1);
  // The reveal wait resumes where it was; it is not started again.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "hideForReveal"), hides);
  // With no hide in progress the call returns 0 and leaves the resumed queue alone.
  EXPECT_EQ(MsgWin_EndHideUntilClick(), 0);
}

// The fade starts at 1000 and lasts 340. The hide begins at 1170 and ends at 2170, and since the
// start is still 1000 the elapsed time is 1170, past the fade's length, so the next frame
// completes it.
TEST_F(MsgWinTest, RightClickHideDuringAFadeInKeepsTheFadeStart) {
  MsgWin_Show(1, 340);
  const uint32_t start = g_now;
  g_now += 170;
  MsgWin_UpdateCommands();
  MsgWin_SetText("n", "t", 0, 0);
  MsgWin_HideUntilClick(0);
  g_now += 1000;  // hidden a while
  MsgWin_EndHideUntilClick();
  EXPECT_EQ(w_->Command(0).kind, kMsgCmdFadeIn);
  EXPECT_EQ(w_->Command(0).start, start);
  EXPECT_TRUE(MsgWin_UpdateCommands());  // the fade has run out while hidden
}

TEST_F(MsgWinTest, FadesOfZeroActAtOnceAndFadesInterpolate) {
  MsgWin_Show(1, 0);
  EXPECT_TRUE(MsgWin_IsShown());
  EXPECT_EQ(w_->QueuedCount(), 0);
  MsgWin_Show(0, 0);
  EXPECT_FALSE(MsgWin_IsShown());
  EXPECT_EQ(w_->QueuedCount(), 0);

  // Makes slot 1 the current text layer, so the fades below act on its alpha.
  MsgWin_SetText("n", "t", 1, 0);
  MsgWin_Show(1, 1000);
  EXPECT_EQ(g_layers[1].alpha, 0);
  g_now += 500;
  EXPECT_FALSE(MsgWin_UpdateCommands());
  // Half of 255 is 127.5, which becomes 128. On the way out, a quarter of the fade leaves 255 x
  // 0.75 = 191.25, which becomes 191.
  EXPECT_EQ(g_layers[1].alpha, 128);
  g_now += 600;
  EXPECT_TRUE(MsgWin_UpdateCommands());
  EXPECT_EQ(g_layers[1].alpha, 255);

  MsgWin_Show(0, 1000);
  // During a fade out the window still counts as shown; the masks change when the fade completes.
  EXPECT_TRUE(MsgWin_IsShown());
  g_now += 250;
  EXPECT_FALSE(MsgWin_UpdateCommands());
  EXPECT_EQ(g_layers[1].alpha, 191);
  g_now += 800;
  EXPECT_TRUE(MsgWin_UpdateCommands());
  EXPECT_FALSE(MsgWin_IsShown());
  EXPECT_EQ(w_->WaitIconMask() & kMsgMaskScript, 0u);
}

TEST_F(MsgWinTest, QueueHoldsEightCommands) {
  // A click wait does not end by itself, so it blocks the queue and the commits behind it pile up
  // instead of running at once.
  MsgWin_QueueCommand(kMsgCmdWaitClick, 0);
  for (int32_t i = 1; i < kMsgQueueEntries; ++i) EXPECT_EQ(MsgWin_QueueCommand(kMsgCmdCommitLog, 0), i);
  // The return value is the index the command was given. Getting back the queue size means it was
  // refused, and the count stays where it was.
  EXPECT_EQ(MsgWin_QueueCommand(kMsgCmdCommitLog, 0), kMsgQueueEntries);
  EXPECT_EQ(w_->QueuedCount(), kMsgQueueEntries);
  g_log.clear();
  MsgWin_FlushCommands();
  EXPECT_EQ(w_->QueuedCount(), 0);
  // The seven accepted commits run in the flush. The click wait logs nothing, and the refused
  // eighth commit is not among them.
  EXPECT_EQ(g_log.size(), 7u);
}

// Skip events by the mode word before and the option bits (stop at unread 0x100,
// stop at page end 0x200); the skip setting 0x42 is what starting ORs in.
TEST_F(MsgWinTest, SkipEventTable) {
  struct Case {
    int32_t event;
    uint32_t before;
    uint32_t option2;
    uint32_t after;
  };
  // Stop clears 0x01 and 0x02 and leaves the Ctrl and auto bits alone. Unread without 0x100 turns
  // 0x42 into 0x40, a paused skip, and Read turns that back into 0x42. With 0x40 absent, Read does
  // not start skipping.
  const Case cases[] = {
      {kMsgSkipStop, 0x01, 0, 0x00},        {kMsgSkipStop, 0x02 | 0x800, 0, 0x800},
      {kMsgSkipStop, 0x04, 0, 0x04},        {kMsgSkipStop, 0x40, 0, 0x40},
      {kMsgSkipToggle, 0x00, 0, 0x42},      {kMsgSkipToggle, 0x04, 0, 0x46},
      {kMsgSkipToggle, 0x80, 0, 0x00},      {kMsgSkipToggle, 0x43, 0, 0x00},
      {kMsgSkipUnread, 0x42, 0x100, 0x00},  {kMsgSkipUnread, 0x42, 0, 0x40},
      {kMsgSkipUnread, 0x02, 0, 0x00},      {kMsgSkipUnread, 0x01, 0, 0x01},
      {kMsgSkipRead, 0x40, 0, 0x42},        {kMsgSkipRead, 0x41, 0, 0x41},
      {kMsgSkipRead, 0x00, 0, 0x00},        {kMsgSkipPageEnd, 0x03, 0x200, 0x00},
      {kMsgSkipPageEnd, 0x03, 0, 0x00},     {kMsgSkipPageEnd, 0x81, 0, 0x81},
      {kMsgSkipPageEnd, 0x04, 0x200, 0x04}, {kMsgSkipPageEnd, 0x42, 0, 0x42},
  };
  g_SkipSetting = 0x42;
  for (const Case& c : cases) {
    g_ModeWord = c.before;
    g_OptionWord2 = c.option2;
    MsgWin_SkipControl(c.event);
    EXPECT_EQ(g_ModeWord, c.after) << "event " << c.event << " before 0x" << std::hex << c.before;
  }
  g_ModeWord = 0;
  MsgWin_SkipControl(kMsgSkipToggle);
  // The toggle keeps the skip button in step with the mode word in both directions.
  EXPECT_TRUE(w_->ButtonChecked(kMsgButtonSkip));
  MsgWin_SkipControl(kMsgSkipToggle);
  EXPECT_FALSE(w_->ButtonChecked(kMsgButtonSkip));
}

TEST_F(MsgWinTest, AutoEventTable) {
  struct Case {
    uint32_t event;
    uint32_t before;
    uint32_t after;
    bool checked;
  };
  // Clear and Leave both drop 0x800, but Leave also unchecks the button, and does so only when
  // auto was on. Event 7 is unknown and changes neither.
  const Case cases[] = {
      {kMsgAutoClear, 0x801, 0x001, true},  // the bar is not touched
      {kMsgAutoLeave, 0x800, 0x000, false}, {kMsgAutoLeave, 0x000, 0x000, true},
      {kMsgAutoEnter, 0x000, 0x800, true},  {kMsgAutoButton, 0x004, 0x804, true},
      {kMsgAutoEnter, 0x800, 0x800, true},  {7, 0x000, 0x000, true},
  };
  for (const Case& c : cases) {
    g_ModeWord = 0;
    // Gives each case a checked button to start from, so a false result can only come from the
    // event under test. The mode word is then overwritten without touching the button.
    MsgWin_AutoControl(kMsgAutoEnter);  // button checked
    g_ModeWord = c.before;
    MsgWin_AutoControl(c.event);
    EXPECT_EQ(g_ModeWord, c.after) << c.event;
    EXPECT_EQ(w_->ButtonChecked(kMsgButtonAuto), c.checked) << c.event;
  }
}

TEST_F(MsgWinTest, MainBarChecksModeButtonsWhenItShows) {
  // 0x80 counts as skipping for the button just as the ordinary skip bits do.
  g_ModeWord = kModeAutoBit | 0x80;
  MsgWin_Show(1, 0);
  EXPECT_TRUE(w_->ButtonChecked(kMsgButtonAuto));
  EXPECT_TRUE(w_->ButtonChecked(kMsgButtonSkip));
  MsgWin_Show(0, 0);
  // Both buttons are still checked from the first half, so the results below also show that
  // showing the bar unchecks them.
  g_ModeWord = kModeCtrlKey;  // the Ctrl key alone does not check the skip button
  MsgWin_Show(1, 0);
  EXPECT_FALSE(w_->ButtonChecked(kMsgButtonAuto));
  EXPECT_FALSE(w_->ButtonChecked(kMsgButtonSkip));
}

// Visibility is a mask of separate conditions, and a part is on when its bits are complete.
// Clearing one owner's bit hides the part without losing what the script asked for, so setting it
// again is enough to bring it back.
TEST_F(MsgWinTest, BacklogPartsAndSystemSwitchesUseTheirOwnBits) {
  MsgWin_Show(1, 0);
  MsgWin_ShowParts(0);
  EXPECT_FALSE(MsgWin_IsShown());
  EXPECT_TRUE(w_->SubBarEnabled());  // the sub bar keeps its backlog bit
  MsgWin_ShowParts(1);
  EXPECT_TRUE(MsgWin_IsShown());
  MsgWin_SetBarMask(1, 0);
  EXPECT_FALSE(w_->MainBarEnabled());
  EXPECT_TRUE(MsgWin_IsShown());
  MsgWin_SetBarMask(1, 1);
  EXPECT_TRUE(w_->MainBarEnabled());
}

TEST_F(MsgWinTest, TextSlotsOutsideZeroToThreeAreRefused) {
  ASSERT_TRUE(MsgWin_SetText("Aya", "first", 1, 0));
  // Slot 4 is a real layer, but it belongs to the name, so it is refused like the rest. The check
  // comes before any change: the slot, the text and the name all keep their first values.
  for (int32_t slot : {-1, 4, 5, 1 << 30}) {
    EXPECT_FALSE(MsgWin_SetText("Ren", "second", slot, 0)) << slot;
    EXPECT_EQ(w_->TextSlot(), 1);
    EXPECT_EQ(g_layers[1].text, "first");
    EXPECT_EQ(g_layers[4].text, "Aya");
  }
  for (int32_t slot = 0; slot < kMsgTextSlots; ++slot) {
    EXPECT_TRUE(MsgWin_SetText(nullptr, "x", slot, 0));
    EXPECT_EQ(MsgWin_GetTextLayer(1), T(slot));
    // The text was set without a name, so there is no current name layer, even though "Aya" had
    // one earlier.
    EXPECT_EQ(MsgWin_GetTextLayer(0), nullptr);
  }
}

TEST_F(MsgWinTest, AppendKeepsAtMostSixteenVoices) {
  EXPECT_FALSE(MsgWin_AppendText(nullptr, "x", 3));  // no current text layer
  ASSERT_TRUE(MsgWin_SetText("Aya", "a", 0, 1));
  // SetText stored voice 1, so ids 2 to 16 fill the remaining fifteen places.
  for (int32_t i = 2; i <= kMsgVoiceIdsMax; ++i) EXPECT_TRUE(MsgWin_AppendText(nullptr, "b", i));
  EXPECT_EQ(w_->VoiceCount(), kMsgVoiceIdsMax);
  // The text is still appended when the voice list is full; false reports that the voice id was
  // dropped. That is why the layer's text ends in "c".
  EXPECT_FALSE(MsgWin_AppendText(nullptr, "c", 99));
  EXPECT_EQ(w_->VoiceCount(), kMsgVoiceIdsMax);
  EXPECT_EQ(w_->VoiceId(kMsgVoiceIdsMax - 1), kMsgVoiceIdsMax);
  EXPECT_EQ(g_layers[0].text, std::string("a") + std::string(15, 'b') + "c");
  EXPECT_EQ(w_->CharacterCount(), 1u) << "the last text put";
}

TEST_F(MsgWinTest, VoicePlaysTheLastIdAtTheTableVolume) {
  LoadNames();
  Snd_ClearVoiceTable();
  // Entries match by the start of the voice name: "v_ren" applies to v_ren002 and supplies its key
  // 3 and volume 5000.
  ASSERT_EQ(Snd_SetVoiceTableEntry("v_ren", 5000, 3), 1);
  ASSERT_EQ(Snd_SetVoiceTableEntry("v_aya", 0, 2), 1);
  g_VoiceVolume = 8000;
  // Bits 20 to 22 hold the pan, here 5, which appears as the first number in the logged voice
  // line.
  g_OptionWord = (g_OptionWord & ~(7u << 20)) | (5u << 20);
  ASSERT_TRUE(MsgWin_SetText(nullptr, "a", 0, 1));
  ASSERT_TRUE(MsgWin_AppendText(nullptr, "b", 2));
  g_log.clear();
  MsgWin_PlayVoice();
  EXPECT_EQ(g_log, std::vector<std::string>{"voice v_ren002 5 3 4000"});
  EXPECT_EQ(w_->VoiceLength(), 1200u);
  // Volume 0 in the table plays nothing.
  ASSERT_TRUE(MsgWin_SetText(nullptr, "a", 0, 1));
  g_log.clear();
  MsgWin_PlayVoice();
  EXPECT_TRUE(g_log.empty());
  // An id past the table plays nothing.
  ASSERT_TRUE(MsgWin_SetText(nullptr, "a", 0, 77));
  MsgWin_PlayVoice();
  EXPECT_TRUE(g_log.empty());
  // The voice table outlives the window. Left in place, the zero volume for "v_aya" would silence
  // the voice that other tests expect.
  Snd_ClearVoiceTable();
}

TEST_F(MsgWinTest, StyleMovesLayersAndButtons) {
  // The arguments are style, row and index. Each check reads the text layer whose slot equals the
  // style, plus the name layer in slot 4.
  w_->SetStyle(0, 1, 2, false);
  EXPECT_EQ(MsgWin_GetStyle().index, 2);
  EXPECT_EQ(g_layers[0].x, 143);
  EXPECT_EQ(g_layers[0].y, 445);
  EXPECT_EQ(g_layers[4].x, 131);
  EXPECT_EQ(w_->ButtonX(0), 697);
  w_->SetStyle(3, 0, 0, false);
  EXPECT_EQ(g_layers[3].x, 161);
  EXPECT_EQ(g_layers[3].y, 467);
  EXPECT_EQ(g_layers[4].y, 432);
  EXPECT_EQ(w_->ButtonX(4), 684 + 120);
  // Out-of-range styles from a script are refused.
  w_->SetStyle(0, 4, 0, false);
  w_->SetStyle(0, 0, 6, false);
  w_->SetStyle(-1, 0, 0, false);
  EXPECT_EQ(MsgWin_GetStyle().style, 3);
}

TEST_F(MsgWinTest, SubBarPacksShownButtonsToTheRight) {
  MsgWinServices& s = g_MsgWinServices;
  // Bits 8 and 12 are set, which show buttons 5 and 9. Button 9 takes the right end at 930 and
  // button 5 goes 87 pixels to its left, with no gap kept for the hidden button 6.
  s.buttonSettings = [] { return uint32_t{0x1100}; };
  MsgWin_RefreshSubBar();
  EXPECT_TRUE(w_->ButtonShown(9));
  EXPECT_TRUE(w_->ButtonShown(5));
  EXPECT_FALSE(w_->ButtonShown(6));
  EXPECT_EQ(w_->ButtonX(9), 930);
  EXPECT_EQ(w_->ButtonX(5), 843);
  s.buttonSettings = [] { return uint32_t{0x05}; };
  MsgWin_RefreshMainBar();
  EXPECT_TRUE(w_->ButtonShown(0));
  EXPECT_FALSE(w_->ButtonShown(1));
  EXPECT_TRUE(w_->ButtonShown(2));
}

TEST_F(MsgWinTest, StyleBlockRoundTripsAndBadValuesResetToDefaults) {
  w_->SetStyle(1, 2, 4, false);
  uint8_t block[kMsgWinStyleBlockBytes];
  // A null buffer asks for the size needed. A buffer that is too small gets 0.
  ASSERT_EQ(MsgWin_SaveStyle(nullptr, 0), kMsgWinStyleBlockBytes);
  ASSERT_EQ(MsgWin_SaveStyle(block, 8), 0u);
  ASSERT_EQ(MsgWin_SaveStyle(block, sizeof block), kMsgWinStyleBlockBytes);
  // Three 32-bit words with the low byte first: style 1, row 2, index 4.
  const uint8_t expect[] = {1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(std::memcmp(block, expect, sizeof expect), 0);
  MsgWinStyle s{};
  ASSERT_EQ(MsgWin_LoadStyle(block, sizeof block, &s), kMsgWinStyleBlockBytes);
  EXPECT_EQ(s.style, 1);
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.index, 4);

  struct Case {
    int32_t style, row, index;
    MsgWinStyle expect;
  };
  // Fields are checked separately, so {4, 2, 4} loses its style but keeps row 2 and index 4. {2,
  // 3, 5} holds the largest accepted row and index.
  const Case cases[] = {{4, 2, 4, {0, 2, 4}}, {-1, -1, -1, {0, 0, 0}}, {3, 4, 6, {3, 0, 0}}, {2, 3, 5, {2, 3, 5}}};
  for (const Case& c : cases) {
    const int32_t words[3] = {c.style, c.row, c.index};
    // Written byte by byte through an unsigned value, so -1 becomes four 0xFF bytes and the block
    // does not depend on the host's byte order.
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < 4; ++b) block[i * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(words[i]) >> (8 * b));
    ASSERT_EQ(MsgWin_LoadStyle(block, sizeof block, &s), kMsgWinStyleBlockBytes);
    EXPECT_EQ(s.style, c.expect.style);
    EXPECT_EQ(s.row, c.expect.row);
    EXPECT_EQ(s.index, c.expect.index);
  }
  s = MsgWinStyle{7, 7, 7};
  // Eleven bytes are one short of the three words.
  EXPECT_EQ(MsgWin_LoadStyle(block, 11, &s), 0u);
  EXPECT_EQ(s.style, 7);  // a short block changes nothing

  // Restoring finishes the queue, applies the checked style and hides the window.
  Line(3, 0);
  MsgWin_Restore(MsgWinStyle{9, 1, 1});
  EXPECT_EQ(w_->QueuedCount(), 0);
  EXPECT_EQ(MsgWin_GetStyle().style, 0);
  EXPECT_EQ(MsgWin_GetStyle().row, 1);
  EXPECT_FALSE(MsgWin_IsShown());
}

TEST_F(MsgWinTest, WithoutAWindowEverythingIsANoOp) {
  MsgWin_Destroy();
  w_ = nullptr;
  EXPECT_FALSE(MsgWin_SetText("a", "b", 0, 0));
  // True means nothing is pending, so a caller waiting on the queue does not hang when there is no
  // window.
  EXPECT_TRUE(MsgWin_UpdateCommands());
  EXPECT_EQ(MsgWin_EndHideUntilClick(), 0);
  MsgWin_SkipControl(kMsgSkipToggle);
  EXPECT_EQ(g_ModeWord, 0u);
  MsgWinStyle s = MsgWin_GetStyle();
  EXPECT_EQ(s.style, 0);
  EXPECT_TRUE(MsgWin_IsWindowAnimRunning());
}

// The frame driver keeps the page wait state while the queue is busy and clears it on the first
// frame that finds the queue empty. Finishing the command does not clear the state by itself.
TEST_F(MsgWinTest, FrameDriverWaitsOnTheQueue) {
  g_WaitState = kWaitMessagePage;
  Line(1, 0);
  EXPECT_EQ(Vm_RunFrame(g_now, 0), 1);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  MsgWin_FinishCommand();
  Vm_RunFrame(g_now, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  // The mode word the frame driver reads is the window's.
  g_ModeWord = kModeAutoBit;
  EXPECT_TRUE(Vm_IsAutoMode());
}

}  // namespace
