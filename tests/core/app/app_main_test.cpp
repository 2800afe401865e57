/*
 * Runs the program's whole start and stop through App_Run on small game folders made for each
 * test, then drives the window functions on a window made with the dummy video driver. The App_Run
 * tests replace entries of g_EngineHooks with lambdas that append to one trace, so both the steps
 * reached and their order can be compared. The window tests set the option, background and pause
 * words directly, send messages to Win_WndProc by hand and read the same words back. This state is
 * shared by the whole process, so each part sets what it depends on before acting, and several
 * tests put words back afterwards.
 */
#include "core/app/app_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/file_layer.h"
#include "core/base/cfg_config.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_script.h"
#include "core/app/win_geometry.h"
#include "core/app/win_main.h"
#include "graphics/gfx_device.h"
#include "platform/plat_instance.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_text.h"
#include "screens/scr_services.h"
#include "tests/support/test_support.h"
#include "tests/support/engine_fixture.h"
#include "sound/snd_services.h"
#include "core/vm/vm_context.h"
#include "ui/ui_services.h"

namespace {

// Packs each word low byte first, so 0x01000001 becomes the bytes 01 00 00 01. The shift and mask
// make the result the same on a host of either byte order.
std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
  return out;
}

// A game folder whose script ends at once (instruction 0x01000001).
void WriteScript(const vstest::TempDir& dir) {
  // The header is eight words, 32 bytes, so the ninth word is the first instruction, at offset
  // 0x20. No GAME.ini is written here: tests that must get past the settings add one themselves.
  dir.Write("scenario.dat", Words({0, 0, 0, 16, 0, 0, 0, 0, 0x01000001}));
  dir.Write("filename.dat", Words({0, 0, 0, 4}));
  dir.Write("textdata.bin", std::string(8, '\0'));
}

// Everything the engine start and stop did, in order.
std::vector<std::string> g_Trace;

// Gives each App_Run test its own game folder and its own lock folder, so the instance lock cannot
// collide with a running game or another test process. Message boxes are recorded instead of
// shown.
class AppRun : public vstest::EngineTest {
 protected:
  void SetUp() override {
    g_Trace.clear();
    // The pictures the engine start makes (the pause overlay's) go with
    // their animation players at the stop, as in the game.
    App_WireScene();
    // Set after the scene wiring, so these recording versions are the ones in force when App_Run
    // starts. The lambdas capture nothing, which is why the trace lives at namespace scope.
    g_EngineHooks.txtStartup = [] { g_Trace.push_back("txt start"); };
    g_EngineHooks.logInit = [](int32_t) { g_Trace.push_back("log start"); };
    g_EngineHooks.writeSystemData = [] {
      g_Trace.push_back("write system data");
      return 1;
    };
    g_EngineHooks.txtShutdown = [] { g_Trace.push_back("txt stop"); };
    g_EngineHooks.gfxShutdown = [] { g_Trace.push_back("gfx stop"); };
    options_.program_folder = game_.path().string();
    options_.lock_folder = locks_.path().string();
    // Both folders are noted before the test body can call App_Run, which changes them for the
    // whole process.
    cwd_ = std::filesystem::current_path();
    file_folder_ = File_GetProgramFolder();
  }
  void TearDown() override {
    // App_Run moves the current folder and the data root into the game folder.
    std::filesystem::current_path(cwd_);
    // By now the current folder has left game_, whose destructor runs only after TearDown.
    File_SetProgramFolder(file_folder_.c_str());
  }

  // The recorded texts are Shift-JIS; converting them to UTF-8 lets the tests compare them with
  // the literals in this source.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const MsgBoxRequest& r : boxes_.calls) out.push_back(Plat_SjisToUtf8Lenient(r.text));
    return out;
  }

  vstest::TempDir game_, locks_;
  AppOptions options_;
  std::filesystem::path cwd_;
  std::string file_folder_;
  // boxes_ must stay declared before scope_: members are destroyed in reverse order, so the
  // service that points at boxes_ is taken down while boxes_ still exists.
  CRecordingMessageBox boxes_;
  CScopedMessageBoxService scope_{&boxes_};
};

TEST_F(AppRun, FolderWithoutScriptDataReportsAndExitsZero) {
  // The folder is empty. The settings failure alone does not end the start: App_Run goes on to the
  // script data, and the second failure stops it, hence two boxes in this order.
  EXPECT_EQ(App_Run(options_), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"設定ファイルの読み込みに失敗しました。",
                                                  "システムファイルの読み込みに失敗しました。"}));
  // With no GAME.ini there is no game title to use, so the boxes carry the built-in caption.
  for (const MsgBoxRequest& r : boxes_.calls) EXPECT_EQ(r.caption, "QXTAL");
  EXPECT_TRUE(g_Trace.empty());  // no component was started
  // The lock was given back.
  PlatInstanceLock* lock = nullptr;
  // Acquiring the same lock name in the same folder succeeds only if App_Run released it on this
  // early way out too.
  ASSERT_EQ(PlatInst_Acquire(kAppInstanceLockName, options_.lock_folder, &lock), InstanceLockResult::kAcquired);
  PlatInst_Release(lock);
}

// A "scenario.dat" shorter than its header is refused like a missing one.
TEST_F(AppRun, ScriptShorterThanItsHeaderIsRefusedWithTheSystemFileMessage) {
  // The full set is written first and scenario.dat then replaced, so the script's length is the
  // only thing wrong: five words make 20 bytes, short of the 32-byte header. With GAME.ini present
  // the settings message does not appear.
  WriteScript(game_);
  game_.Write("GAME.ini", "gametitle = \"Demo\"\n");
  game_.Write("scenario.dat", Words({0, 0, 0, 16, 0}));
  EXPECT_EQ(App_Run(options_), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"システムファイルの読み込みに失敗しました。"}));
}

// A damaged instruction ends the game as a halt does, with one line on stderr
// naming the file, the offset and the word.
TEST_F(AppRun, HaltOnADamagedInstructionSaysWhereOnStderr) {
  // The expected offset counts from the start of the file, header included. In the second case two
  // one-word instructions run at 0x20 and 0x24, so the halt is reported at 0x28, not at the first
  // instruction.
  struct Case {
    std::string script;
    const char* line;
  } cases[] = {
      {Words({0, 0, 0, 16, 0, 0, 0, 0, 0x12345600}),
       "scenario.dat: the script halted at offset 0x00000020 on word 0x12345600\n"},
      {Words({0, 0, 0, 16, 0, 0, 0, 0, 0x00000101, 0x00000101, 0xABCD0000}),
       "scenario.dat: the script halted at offset 0x00000028 on word 0xABCD0000\n"},
  };
  for (const Case& c : cases) {
    WriteScript(game_);
    game_.Write("GAME.ini", "gametitle = \"Demo\"\n");
    game_.Write("scenario.dat", c.script);
    testing::internal::CaptureStderr();
    EXPECT_EQ(App_Run(options_), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(boxes_.calls.empty());
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    // One line for the halt (missing pictures are reported once per name per
    // process, so how many of those appear depends on what ran before).
    size_t halts = 0;
    // The search resumes one character past each hit, so a second report would be counted rather
    // than hidden behind the first.
    for (size_t at = err.find("halted"); at != std::string::npos; at = err.find("halted", at + 1)) ++halts;
    EXPECT_EQ(halts, 1u) << err;
  }
}

// The test holds the lock itself, standing in for the running game. The folder has no GAME.ini, so
// a start that got as far as the settings would show a box; the empty list shows that the lock is
// tried first.
TEST_F(AppRun, SecondStartLeavesAtOnceWithoutAMessage) {
  WriteScript(game_);
  PlatInstanceLock* running = nullptr;
  ASSERT_EQ(PlatInst_Acquire(kAppInstanceLockName, options_.lock_folder, &running), InstanceLockResult::kAcquired);
  EXPECT_EQ(App_Run(options_), 0);
  EXPECT_TRUE(boxes_.calls.empty());
  EXPECT_TRUE(g_Trace.empty());
  PlatInst_Release(running);
}

TEST_F(AppRun, ScriptThatEndsRunsTheWholeStartAndStop) {
  WriteScript(game_);
  game_.Write("GAME.ini", "gametitle = \"Demo\"\n");
  EXPECT_EQ(App_Run(options_), 0);
  EXPECT_TRUE(boxes_.calls.empty());
  // The first two entries belong to the start and the last three to the stop: system data is
  // written before the text part stops, and graphics goes last.
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"txt start", "log start", "write system data", "txt stop",
                                               "gfx stop"}));
  // The stop must also clear these globals, since a later start in the same process would
  // otherwise find pointers and flags from this run.
  EXPECT_EQ(g_ScriptBase, nullptr);
  EXPECT_FALSE(Sav_SystemDataLoaded());
  EXPECT_EQ(g_MouseCursor, nullptr);
}

TEST_F(AppRun, FailingEngineStartStillRunsTheWholeStop) {
  // Each trace shows how far the start got. A graphics failure comes before the text start, so
  // "txt start" is absent; a call stack failure comes after it but before the log start. The three
  // stop entries are the same in both.
  struct Case {
    const char* what;
    bool fail_graphics;
    std::vector<std::string> trace;
  } cases[] = {
      {"graphics", true, {"write system data", "txt stop", "gfx stop"}},
      {"call stack", false, {"txt start", "write system data", "txt stop", "gfx stop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for both cases, so the trace and the boxes of the first round have to be
    // emptied here.
    g_Trace.clear();
    boxes_.calls.clear();
    WriteScript(game_);
    game_.Write("GAME.ini", "gametitle = \"Demo\"\n");
    if (c.fail_graphics) {
      // Both hooks are set in either branch, because the failing one from the previous round would
      // otherwise remain. A return of 0 is the failure.
      g_EngineHooks.gfxInitSystem = [](PlatWindow*, const GameSettings*, uint32_t) { return 0; };
      g_EngineHooks.vmInitCallStack = [] { return 1; };
    } else {
      g_EngineHooks.gfxInitSystem = [](PlatWindow*, const GameSettings*, uint32_t) { return 1; };
      g_EngineHooks.vmInitCallStack = [] { return 0; };
    }
    EXPECT_EQ(App_Run(options_), 0);
    EXPECT_TRUE(boxes_.calls.empty());  // the failure shows nothing
    EXPECT_EQ(g_Trace, c.trace);
    EXPECT_EQ(g_ScriptBase, nullptr);
    EXPECT_FALSE(Sav_SystemDataLoaded());
    EXPECT_EQ(g_MouseCursor, nullptr);
    Sys_EndSession();  // a second stop finds nothing left to free
  }
}

// --- the window procedure on a real (dummy-driver) window -----------------------------

intptr_t PlainProc(PlatWindow* w, uint32_t m, uintptr_t wp, intptr_t lp) { return PlatWin_DefWindowProc(w, m, wp, lp); }

// Supplies a real window whose own procedure is PlainProc. Creating it therefore does not start
// the engine, and a message reaches Win_WndProc only when a test passes it there.
class WindowModes : public vstest::EngineTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Plat_InitVideo());
    ASSERT_TRUE(PlatWin_GetDesktopRect(&desktop_));
    PlatWindowDesc d;
    d.caption_sjis = "QXTAL";
    d.style = PlatWindowStyle::kFullScreen;
    d.outer = PlatRect{0, 0, kScreenWidth, kScreenHeight};
    d.proc = PlainProc;
    window_ = PlatWin_Create(d);
    ASSERT_NE(window_, nullptr);
    // The functions under test may look at g_MainWindow as well as at their argument, so both name
    // the same window.
    g_MainWindow = window_;
  }
  void TearDown() override {
    g_MainWindow = nullptr;
    PlatWin_Release(window_);
    PlatMsg m;
    // Drains what the window left in the queue, so the next test does not read messages meant for
    // this one.
    while (PlatWin_PeekMessage(&m)) {
    }
  }
  PlatRect desktop_;
  PlatWindow* window_ = nullptr;
};

TEST_F(WindowModes, LeavingFullScreenRecentresFarOffPositionsOnly) {
  g_OptionWord |= kOptFullScreen;
  // The stored position counts as too far off at x = -1100 but not at x = -900 further down; the
  // pair brackets the limit, and only the first is replaced by the centre.
  g_WindowPos = Win_PackPos(-1100, 50);
  Win_ToggleFullscreen(window_);
  EXPECT_EQ(g_OptionWord & kOptFullScreen, 0u);
  WinPoint p = Win_UnpackPos(g_WindowPos);
  // The centre is half of the space left over, held at 0 when the desktop is smaller than the
  // window. A 1024-wide window on a 1920-wide desktop would go to x = 448; on an 800-wide one the
  // sum gives -112, so 0.
  const int32_t cx = std::max(0, (desktop_.right - kScreenWidth) / 2);
  const int32_t cy = std::max(0, (desktop_.bottom - kWindowClientHeight) / 2);
  EXPECT_EQ(p.x, cx);
  EXPECT_EQ(p.y, cy);
  PlatRect outer;
  ASSERT_TRUE(PlatWin_GetOuterRect(window_, &outer));
  // Checks the window itself, since the stored position could be right without the window having
  // been moved.
  EXPECT_EQ(outer.left, cx);

  // Back to full screen remembers the windowed corner; leaving again with a
  // partly visible position keeps it.
  Win_ToggleFullscreen(window_);
  EXPECT_NE(g_OptionWord & kOptFullScreen, 0u);
  EXPECT_EQ(Win_UnpackPos(g_WindowPos).x, cx);
  g_WindowPos = Win_PackPos(-900, 50);
  Win_ToggleFullscreen(window_);
  p = Win_UnpackPos(g_WindowPos);
  EXPECT_EQ(p.x, -900);
  EXPECT_EQ(p.y, 50);
  ASSERT_TRUE(PlatWin_GetOuterRect(window_, &outer));
  EXPECT_EQ(outer.left, -900);
}

// State 0 lets the game run and state 2 holds it. Each step changes one cause at a time, so a
// wrong answer points at the pause, the activation or the device.
TEST_F(WindowModes, IdleStateFollowsPauseActivationAndDevice) {
  PlatWin_Show(window_);
  g_DialogPause = 0;
  g_WindowActive = 1;
  const uint32_t saved_bg = g_BackgroundWord;
  EXPECT_EQ(Win_GetIdleState(window_), 0);
  g_DialogPause = 1;
  EXPECT_EQ(Win_GetIdleState(window_), 2);
  g_DialogPause = 0;
  g_BackgroundWord = kBgPauseWhileInactive;
  g_WindowActive = 0;
  EXPECT_EQ(Win_GetIdleState(window_), 2);
  g_BackgroundWord = 0;  // pausing in the background off: the game keeps running
  EXPECT_EQ(Win_GetIdleState(window_), 0);
  // The window is still inactive, but with the background word at 0 that no longer counts, so the
  // 2 can come only from the lost device.
  g_EngineHooks.gfxTestDeviceState = [] { return kGfxDeviceLost; };
  EXPECT_EQ(Win_GetIdleState(window_), 2);
  g_EngineHooks.gfxTestDeviceState = [] { return kGfxDeviceNotReset; };
  // A device that is ready for a reset is reset within the idle check itself: success gives 0 at
  // once, failure keeps the game held.
  g_EngineHooks.dxResetDevice = [](int32_t) { return 1; };
  EXPECT_EQ(Win_GetIdleState(window_), 0);
  g_EngineHooks.dxResetDevice = [](int32_t) { return 0; };
  EXPECT_EQ(Win_GetIdleState(window_), 2);
  g_BackgroundWord = saved_bg;
}

TEST_F(WindowModes, DeactivationUndoesExactlyWhatItDid) {
  const uint32_t saved_bg = g_BackgroundWord;
  g_OptionWord &= ~kOptFullScreen;
  g_WindowActive = 1;
  g_BackgroundWord = kBgMuteWhileInactive;  // mute, but keep running
  Win_OnActivate(0);
  EXPECT_EQ(g_WindowActive, 0);
  EXPECT_NE(Snd_GetMuteMask() & kMuteInactiveWindow, 0u);
  // The word gains the pause bit between leaving and returning, so the two calls see different
  // settings. The mute set on leaving must still be lifted.
  g_BackgroundWord = kBgMuteWhileInactive | kBgPauseWhileInactive;  // changed while away
  Win_OnActivate(1);
  EXPECT_EQ(g_WindowActive, 1);
  EXPECT_EQ(Snd_GetMuteMask() & kMuteInactiveWindow, 0u);
  g_BackgroundWord = saved_bg;
}

// Counters at namespace scope, because the hook lambdas capture nothing.
int g_CursorReleases = 0, g_LeftUps = 0;

TEST_F(WindowModes, QuitQuestionGuardsCloseEscAndAltF4) {
  g_OptionWord &= ~kOptFullScreen;
  std::strcpy(g_GameSettings.gametitle, "Demo");
  CRecordingMessageBox boxes;
  CScopedMessageBoxService scope(&boxes);
  // Cancel keeps the window alive, so all three ways of closing can be tried on it in turn, each
  // adding one request.
  boxes.answer = kMsgBoxCancel;
  Win_WndProc(window_, kWmClose, 0, 0);
  Win_WndProc(window_, kWmKeyDown, kVkEscape, 0);
  Win_WndProc(window_, kWmSysKeyDown, kVkF4, 0);
  ASSERT_EQ(boxes.calls.size(), 3u);
  for (const MsgBoxRequest& r : boxes.calls) {
    EXPECT_EQ(r.caption, "Demo");
    EXPECT_EQ(Plat_SjisToUtf8Lenient(r.text), "終了しますか？");
    EXPECT_EQ(r.buttons, MsgBoxButtons::kOkCancel);
  }
  EXPECT_FALSE(PlatWin_IsDestroyed(window_));
  EXPECT_EQ(g_DialogPause, 0);  // resumed after the question

  // Full screen on a system with the version flag: Esc does nothing and
  // Alt+F4 closes without asking.
  g_OptionWord |= kOptFullScreen;
  // The box count must stay at 3 for both keys: Esc leaves the window open, while Alt+F4 destroys
  // it unasked. The window object can still be queried after that; TearDown releases it.
  g_OsVersionFlag = 1;
  Win_WndProc(window_, kWmKeyDown, kVkEscape, 0);
  EXPECT_EQ(boxes.calls.size(), 3u);
  EXPECT_FALSE(PlatWin_IsDestroyed(window_));
  Win_WndProc(window_, kWmSysKeyDown, kVkF4, 0);
  EXPECT_EQ(boxes.calls.size(), 3u);
  EXPECT_TRUE(PlatWin_IsDestroyed(window_));
  g_OsVersionFlag = 0;
}

TEST_F(WindowModes, SoundErrorShowsTheErrorBoxAndGoesOn) {
  std::strcpy(g_GameSettings.gametitle, "Demo");
  CRecordingMessageBox boxes;
  CScopedMessageBoxService scope(&boxes);
  // The error travels through the queue with its code in wparam. The window's own procedure is
  // PlainProc, so the loop hands the message to Win_WndProc itself.
  ASSERT_TRUE(PlatWin_PostMessage(window_, kWmSoundError, 0x110001, 0));
  PlatMsg m;
  while (PlatWin_PeekMessage(&m))
    if (m.message == kWmSoundError) Win_WndProc(m.window, m.message, m.wparam, m.lparam);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].caption, "Demo");
  EXPECT_EQ(Plat_SjisToUtf8Lenient(boxes.calls[0].text), "サウンドバッファの作成に失敗しました。");
  EXPECT_FALSE(PlatWin_IsDestroyed(window_));
}

TEST_F(WindowModes, ReleaseOfTheActivatingClickReachesOnlyTheCursor) {
  g_CursorReleases = g_LeftUps = 0;
  g_EngineHooks.inpOnCursorRelease = [] { ++g_CursorReleases; };
  g_EngineHooks.inpOnLeftButtonUp = [](uintptr_t, intptr_t) { ++g_LeftUps; };
  // The activating click is announced first, then two full clicks follow. One count in each hook
  // means the first release went to the cursor and only the second was treated as a game click.
  EXPECT_EQ(Win_WndProc(window_, kWmMouseActivate, 0, kHtClient), kMaActivate);
  Win_WndProc(window_, kWmLButtonDown, 0, 0);
  Win_WndProc(window_, kWmLButtonUp, 0, 0);
  Win_WndProc(window_, kWmLButtonDown, 0, 0);
  Win_WndProc(window_, kWmLButtonUp, 0, 0);
  EXPECT_EQ(g_CursorReleases, 1);
  EXPECT_EQ(g_LeftUps, 1);
}

TEST_F(WindowModes, MaximiseAndAltEnterSwitchToFullScreen) {
  g_OptionWord &= ~kOptFullScreen;
  // Three routes are tried in a row, each from the mode the last one left: maximise enters full
  // screen, Alt+Enter leaves it, and the toggle message enters it again.
  Win_WndProc(window_, kWmSysCommand, kScMaximize, 0);
  EXPECT_NE(g_OptionWord & kOptFullScreen, 0u);
  EXPECT_EQ(PlatWin_GetStyle(window_), PlatWindowStyle::kFullScreen);
  Win_WndProc(window_, kWmSysKeyDown, kVkReturn, 0);
  EXPECT_EQ(g_OptionWord & kOptFullScreen, 0u);
  Win_WndProc(window_, kWmToggleFullscreen, 0, 0);
  EXPECT_NE(g_OptionWord & kOptFullScreen, 0u);
}

TEST_F(WindowModes, ModeSwitchTellsTheDeviceTheModeBeforeItResets) {
  // Static so that the captureless hook can reach it, and cleared because it outlives a single run
  // of the test.
  static std::vector<bool> seen;
  seen.clear();
  g_EngineHooks.gfxRestoreDevice = [](int32_t) {
    // Reads the configuration at the moment of the reset. If it were updated only afterwards, each
    // entry would show the mode being left instead of the one being entered.
    seen.push_back(g_GfxDisplayConfig.fullscreen);
    return 1;
  };
  g_OptionWord &= ~kOptFullScreen;
  Win_ToggleFullscreen(window_);
  Win_ToggleFullscreen(window_);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  g_GfxDisplayConfig = GfxDisplayConfig{};
}

// Filled by the graphics hook while PlatWin_Create is still running, as the settings must be
// judged at that moment and not after the failed start has been undone.
PlatWindowStyle g_StyleAtGraphicsStart;
uint32_t g_DisplayModeAtGraphicsStart;
GfxDisplayConfig g_ConfigAtGraphicsStart;

TEST(WindowCreate, FullScreenStartSwitchesStyleBeforeGraphicsStarts) {
  ASSERT_TRUE(Plat_InitVideo());
  // This test has no fixture, so the words it changes are saved here and put back at the end.
  const uint32_t saved = g_OptionWord;
  const int32_t saved_state = DisplayState;
  const uint32_t saved_pconfig = g_PConfigWord;
  g_OptionWord |= kOptFullScreen;
  DisplayState = 2;
  g_PConfigWord = 0x11;
  g_EngineHooks.gfxInitSystem = [](PlatWindow* w, const GameSettings*, uint32_t mode) {
    g_StyleAtGraphicsStart = PlatWin_GetStyle(w);
    g_DisplayModeAtGraphicsStart = mode;
    g_ConfigAtGraphicsStart = g_GfxDisplayConfig;
    return 0;  // and let the start fail: the window closes again
  };
  PlatWindowDesc d;
  d.caption_sjis = "QXTAL";
  d.style = PlatWindowStyle::kWindowed;
  d.outer = PlatRect{0, 0, kScreenWidth, kWindowClientHeight};
  // Here the window has the game's own procedure, so the engine start runs inside PlatWin_Create.
  // It is asked for as windowed although the option word says full screen, which makes the style
  // switch visible.
  d.proc = Win_WndProc;
  // The hook's 0 fails the start, and creation then returns null instead of a window.
  EXPECT_EQ(PlatWin_Create(d), nullptr);
  EXPECT_EQ(g_StyleAtGraphicsStart, PlatWindowStyle::kFullScreen);
  EXPECT_EQ(g_DisplayModeAtGraphicsStart, 0x80000001u);
  // The device's display settings come from the system data.
  EXPECT_TRUE(g_ConfigAtGraphicsStart.fullscreen);
  // Display state 2 is passed on unchanged, and the word 0x11 yields antialiased lines.
  EXPECT_EQ(g_ConfigAtGraphicsStart.displayState, 2);
  EXPECT_EQ(g_ConfigAtGraphicsStart.antialiasedLines, 1);
  PlatMsg m;
  bool quit = false;
  while (PlatWin_PeekMessage(&m)) quit |= m.message == kWmQuit;
  EXPECT_TRUE(quit);  // the engine stop ran and asked the loop to end
  g_MainWindow = nullptr;
  g_OptionWord = saved;
  DisplayState = saved_state;
  g_PConfigWord = saved_pconfig;
  g_GfxDisplayConfig = GfxDisplayConfig{};
}

TEST(WinTexts, ErrorBoxAndVersionFields) {
  EXPECT_EQ(Plat_SjisToUtf8Lenient(Win_ErrorText(0x110001)), "サウンドバッファの作成に失敗しました。");
  EXPECT_EQ(Plat_SjisToUtf8Lenient(Win_ErrorText(0x80000000u)),
            "サウンドの初期化に失敗しました。サウンドデバイスの動作を確認して下さい。");
  // Code 7 has no text of its own and gets the general message, so an unknown code still shows
  // something readable.
  EXPECT_EQ(Plat_SjisToUtf8Lenient(Win_ErrorText(7)), "何らかのエラーが発生しました。");
  std::string title, program;
  // The first argument selects the title and program name together; both outputs are overwritten
  // by the second call.
  Win_VersionDialogFields(0, &title, &program);
  EXPECT_EQ(Plat_SjisToUtf8Lenient(title), "ミルトン☆こもれびがっき Pale Comet Carousel");
  EXPECT_EQ(program, "TOVA2MRC.exe");
  Win_VersionDialogFields(1, &title, &program);
  EXPECT_EQ(Plat_SjisToUtf8Lenient(title), "ミルトン☆こもれびがっき Velvet Quarry Hymnal!!");
  EXPECT_EQ(program, "Velstrom.exe");
}

}  // namespace
