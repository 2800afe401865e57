// Input routing: the receivers' order for a left click and for Enter/Space,
// blocked input, the jump-handler slots that are consulted, the Ctrl skip key,
// the wheel, the right-click hide and the controller. Receivers outside the
// engine core are fakes that log the events offered to them.
#include "core/app/app_wiring.h"
#include "core/app/input_route.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/app/sys_session.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/app/win_main.h"
#include "platform/plat_window.h"
#include "screens/scr_services.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "ui/ui_services.h"
#include "tests/support/engine_fixture.h"

namespace {

std::vector<std::string> g_log;
int32_t g_focusKind = 0, g_focusOwner = 0, g_focusValue = -1;
int32_t g_routeValue = -1;
bool g_skipKey = false;
bool g_groupExists[kScriptButtonSlots] = {};
int32_t g_groupValue[kScriptButtonSlots] = {};
bool g_battleTakes = false;
int32_t g_afterClick = 1;
bool g_keyAnimates = true;
bool g_pauseShows = true;

void Log(const std::string& s) { g_log.push_back(s); }

void InstallFakes() {
  App_WireInputReceivers();
  InputServices& s = g_InputServices;
  s.cursorExists = [] { return true; };
  s.cursorOnRelease = [] { return true; };
  s.unmapPoint = [](intptr_t l, int32_t* x, int32_t* y) {
    *x = PlatWin_LowSigned(l);
    *y = PlatWin_HighSigned(l);
  };
  s.hitChooseFocused = [](int32_t* owner, int32_t* item, int32_t* value) {
    Log("widget");
    *owner = g_focusOwner;
    *item = 0;
    *value = g_focusValue;
    return g_focusKind;
  };
  s.chooseFocused = [] {
    Log("focus");
    return g_routeValue;
  };
  s.dispatchKey = [](int32_t key, int32_t) {
    Log("route " + std::to_string(key));
    return g_routeValue;
  };
  s.buttonExists = [](int32_t slot) { return g_groupExists[slot]; };
  s.buttonIsActive = [](int32_t slot) { return g_groupExists[slot]; };
  s.buttonInputLevel = [](int32_t) { return g_ScriptLevel; };
  s.buttonAfterClick = [](int32_t) { return g_afterClick; };
  s.buttonSuspend = [](int32_t slot) { Log("suspend " + std::to_string(slot)); };
  s.buttonDelete = [](int32_t slot) { Log("delete " + std::to_string(slot)); };
  s.buttonHide = [](int32_t slot) { Log("hide " + std::to_string(slot)); };
  s.buttonOnKey = [](int32_t slot, int32_t key, bool* anim) {
    Log("group " + std::to_string(slot) + " key " + std::to_string(key));
    *anim = g_keyAnimates;
    return g_groupValue[slot];
  };
  s.freeScreenMovies = [] { Log("movies"); };
  s.pauseHideIfShown = [] {
    Log("pause hide");
    return true;
  };
  s.pauseHide = [] { Log("pause hide"); };
  s.pauseShow = [](int32_t mode) {
    Log("pause show " + std::to_string(mode));
    return g_pauseShows;
  };
  s.btlIsRunning = [] { return true; };
  s.btlOnKey = [](int32_t code) {
    Log("battle key " + std::to_string(code));
    return g_battleTakes;
  };
  s.btlOnMouseRelease = [](int32_t x, int32_t y) { Log("battle release " + std::to_string(x) + "," + std::to_string(y)); };
  s.btlRequestSkip = [] { Log("battle skip"); };
  s.enterBacklogLevel = [](const uint32_t*) {
    Log("backlog");
    return true;
  };
  s.postAdvanceClick = [] { Log("advance click"); };
  s.isSkipKeyDown = [] { return g_skipKey; };
  s.choiceOnKey = [](int32_t key, int32_t) {
    Log("choice key " + std::to_string(key));
    return int32_t{-1};
  };
}

// A script of 64 words (offsets 32..284) for the handlers to jump into.
void LoadScript() {
  std::string scenario(32 + 64 * 4, '\0');
  for (int i = 0; i < 64; ++i) scenario[32 + i * 4] = 1;
  const std::string names(16, '\0');
  const std::string pool(16, '\0');
  ASSERT_EQ(Vm_SetScriptImages(scenario.data(), scenario.size(), names.data(), names.size(), pool.data(),
                               pool.size(), false),
            1);
}

constexpr int32_t kStart = 32;

class InputTest : public vstest::EngineTest {
 protected:
  void SetUp() override {
    App_WireVmServices();
    Sav_SetFieldDefaults();
    g_OptionWord2 = 0;
    g_RightClickAction = 0;
    g_BackgroundWord = 0;
    ASSERT_EQ(Vm_InitCallStack(), 1);
    ASSERT_EQ(Vm_InitJumpHandlers(), 1);
    LoadScript();
    g_ScriptIp = Vm_JumpTarget(kStart);
    InstallFakes();
    App_WireMessageWindow();
    MsgWin_Create();
    g_log.clear();
    g_focusKind = 0;
    g_focusOwner = 0;
    g_focusValue = -1;
    g_routeValue = -1;
    g_skipKey = false;
    g_battleTakes = false;
    g_pauseShows = true;
    g_afterClick = 1;
    g_keyAnimates = true;
    for (int i = 0; i < kScriptButtonSlots; ++i) g_groupExists[i] = false, g_groupValue[i] = -1;
  }
  void TearDown() override {
    MsgWin_Destroy();
    Vm_FreeJumpHandlers();
    Vm_FreeCallStack();
    Vm_FreeScriptData();
  }
  static int64_t Ip() { return g_ScriptIp ? static_cast<int64_t>(Vm_ScriptOffset(g_ScriptIp)) : -1; }
  // A message page waiting for the click.
  void PageWait() {
    MsgWin_SetText("n", "t", 0, 0);
    MsgWin_Show(1, 0);
    MsgWin_QueueLine(1, false, false);
    g_WaitState = kWaitMessagePage;
    ASSERT_EQ(g_MessageWindow->QueuedCount(), 1);
  }
};

// A left click: the widget under the cursor first, then the jump handler,
// then the wait state (here the message page).
TEST_F(InputTest, LeftClickReceiversInOrder) {
  PageWait();
  Vm_SetJumpHandler(0, kJumpLeftUp, 100);
  g_groupExists[5] = true;

  // 1. A button of group 5 takes the click: the script is called at its value.
  g_focusKind = 2;
  g_focusOwner = 5;
  g_focusValue = 200;
  EXPECT_EQ(Inp_OnLeftButtonUp(0, 0), 0);
  EXPECT_EQ(Ip(), 200);
  EXPECT_EQ(g_WaitState, kWaitClickedButton);
  EXPECT_EQ(g_WaitParam, 5);
  EXPECT_EQ(Vm_GetCallDepth(), 1);
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 1);

  // 2. Nothing focused: the level's left-button handler.
  g_WaitState = kWaitMessagePage;
  g_focusKind = 0;
  EXPECT_EQ(Inp_OnLeftButtonUp(0, 0), 0);
  EXPECT_EQ(Ip(), 100);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(Vm_GetCallDepth(), 2);
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 1);

  // 3. No handler: the page wait ends.
  Vm_SetJumpHandler(0, kJumpLeftUp, 0);
  g_WaitState = kWaitMessagePage;
  g_log.clear();
  EXPECT_EQ(Inp_OnLeftButtonUp(0, 0), 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"widget"});
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 0);
  EXPECT_EQ(Vm_GetCallDepth(), 2);
}

TEST_F(InputTest, AChosenLineLeavesTheChoiceListAndReportsTaken) {
  g_ChoiceList = new CTextBrunch;
  g_WaitState = kWaitChoiceList;
  g_focusKind = 1;
  g_focusValue = 120;
  EXPECT_EQ(Inp_OnLeftButtonUp(0, 0), 1);
  EXPECT_EQ(g_ChoiceList, nullptr);
  EXPECT_EQ(Ip(), 120);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(Vm_GetCallDepth(), 0);  // no call frame
  // A value outside the script keeps the script where it was.
  g_ChoiceList = new CTextBrunch;
  g_focusValue = 1 << 20;
  EXPECT_EQ(Inp_OnLeftButtonUp(0, 0), 1);
  EXPECT_EQ(Ip(), 120);
}

// Enter and Space: the movie, Esc-pause and battle waits first, then the jump
// handler, then the focused widget, then the button groups, then the wait.
TEST_F(InputTest, AdvanceReceiversInOrder) {
  // Movie.
  g_WaitState = kWaitMovie;
  Vm_SetJumpHandler(0, kJumpLeftUp, 100);
  EXPECT_EQ(Inp_OnAdvance(), 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"movies"});
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(Vm_GetCallDepth(), 0);

  // Battle takes the key.
  g_log.clear();
  g_WaitState = kWaitBattle;
  g_battleTakes = true;
  EXPECT_EQ(Inp_OnAdvance(), 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"battle key 13"});
  EXPECT_EQ(Vm_GetCallDepth(), 0);

  // Battle declines: the jump handler.
  g_log.clear();
  g_battleTakes = false;
  EXPECT_EQ(Inp_OnAdvance(), 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"battle key 13"});
  EXPECT_EQ(Ip(), 100);
  EXPECT_EQ(Vm_GetCallDepth(), 1);

  // No handler: the focused widget, then the groups 1..31 of this level.
  Vm_SetJumpHandler(0, kJumpLeftUp, 0);
  g_log.clear();
  g_groupExists[0] = g_groupExists[3] = g_groupExists[7] = true;
  g_groupValue[7] = 160;
  PageWait();
  EXPECT_EQ(Inp_OnAdvance(), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"focus", "group 3 key 13", "group 7 key 13"}));
  EXPECT_EQ(Ip(), 160);
  EXPECT_EQ(g_WaitState, kWaitClickedButton);
  EXPECT_EQ(g_WaitParam, 7);
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 1);

  // Nothing takes it: the page wait ends.
  g_groupValue[7] = -1;
  g_WaitState = kWaitMessagePage;
  g_log.clear();
  EXPECT_EQ(Inp_OnAdvance(), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"focus", "group 3 key 13", "group 7 key 13"}));
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 0);
}

// The group's after-click action once its button has called the script: an
// animating button (a click always animates) holds the group in the clicked
// state, suspended unless its action is 1; a button that does not animate
// gets its action at once (0 deletes the group, 2 hides it, 3 suspends it).
TEST_F(InputTest, AfterClickActionByActionAndAnimation) {
  struct Case {
    int32_t action;
    bool click, animates;
    const char* did;  // "" for none
    int32_t wait;  // the call ends the page wait; the action may set another
  };
  const Case cases[] = {
      {0, true, true, "suspend 5", kWaitClickedButton},  {1, true, true, "", kWaitClickedButton},
      {2, true, true, "suspend 5", kWaitClickedButton},  {3, true, true, "suspend 5", kWaitNone},
      {9, true, true, "", kWaitNone},             {0, false, true, "suspend 5", kWaitClickedButton},
      {1, false, true, "", kWaitClickedButton},          {2, false, true, "suspend 5", kWaitClickedButton},
      {3, false, true, "suspend 5", kWaitNone},          {0, false, false, "delete 5", kWaitNone},
      {1, false, false, "", kWaitNone},                  {2, false, false, "hide 5", kWaitNone},
      {3, false, false, "suspend 5", kWaitNone},         {9, false, false, "", kWaitNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.action << (c.click ? " click" : " key")
                                    << (c.animates ? " animates" : ""));
    for (int i = 0; i < kScriptButtonSlots; ++i) g_groupExists[i] = false, g_groupValue[i] = -1;
    g_groupExists[5] = true;
    g_groupValue[5] = 200;
    g_afterClick = c.action;
    g_keyAnimates = c.animates;
    g_WaitState = kWaitMessagePage;
    g_WaitParam = -1;
    g_focusKind = c.click ? 2 : 0;
    g_focusOwner = 5;
    g_focusValue = 200;
    g_log.clear();
    EXPECT_EQ(c.click ? Inp_OnLeftButtonUp(0, 0) : Inp_OnAdvance(), 0);
    EXPECT_EQ(Ip(), 200);
    std::vector<std::string> did;
    for (const std::string& e : g_log)
      if (e.rfind("suspend", 0) == 0 || e.rfind("delete", 0) == 0 || e.rfind("hide", 0) == 0) did.push_back(e);
    EXPECT_EQ(did, c.did[0] ? std::vector<std::string>{c.did} : std::vector<std::string>{});
    EXPECT_EQ(g_WaitState, c.wait);
    if (c.wait == kWaitClickedButton) {
      EXPECT_EQ(g_WaitParam, 5);
    }
  }
}

TEST_F(InputTest, AdvanceWhileAClickedButtonAnimatesDoesNothingMore) {
  g_WaitState = kWaitClickedButton;
  g_groupExists[3] = true;
  g_groupValue[3] = 100;
  EXPECT_EQ(Inp_OnAdvance(), 0);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(g_WaitState, kWaitClickedButton);
}

// While input is blocked, the widgets and jump handlers are skipped, but a
// left click and Enter still end the wait.
TEST_F(InputTest, BlockedInputStillEndsTheWait) {
  Vm_SetJumpHandler(0, kJumpLeftUp, 100);
  g_focusKind = 2;
  g_groupExists[5] = true;
  g_focusOwner = 5;
  g_focusValue = 200;
  g_routeValue = 180;
  g_InputBlocked = 1;
  for (int enter = 0; enter < 2; ++enter) {
    SCOPED_TRACE(enter);
    g_log.clear();
    PageWait();
    if (enter) {
      EXPECT_EQ(Inp_OnAdvance(), 0);
    } else {
      EXPECT_EQ(Inp_OnLeftButtonUp(0, 0), 0);
    }
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(g_MessageWindow->QueuedCount(), 0);
    EXPECT_EQ(Ip(), kStart);
    EXPECT_EQ(Vm_GetCallDepth(), 0);
  }
  // Text reveal and timed waits end the same way.
  g_WaitState = kWaitTextReveal;
  Inp_OnLeftButtonUp(0, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(g_LevelWaitDuration[0], -1);
  g_WaitState = kWaitTimed;
  Inp_OnAdvance();
  EXPECT_EQ(g_WaitState, kWaitNone);
  // Keys, the wheel and the right button are ignored.
  Vm_SetJumpHandler(0, kJumpLeft, 100);
  EXPECT_EQ(Inp_OnKey(kVkLeft), 0);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  g_log.clear();
  Inp_OnMouseWheel(static_cast<uintptr_t>(0xFF880000u), 0);
  EXPECT_TRUE(g_log.empty());
  // Esc keeps working.
  EXPECT_EQ(Inp_OnEscape(), 1);
  EXPECT_EQ(g_WaitState, kWaitEscPause);
}

// Each consulted slot fires for its event; the middle-button slot 2 and the
// Esc slot 7 are kept but never consulted.
TEST_F(InputTest, JumpHandlerSlotsConsulted) {
  for (int32_t slot = 0; slot < kJumpHandlerSlots; ++slot) Vm_SetJumpHandler(0, slot, kStart + 4 * (slot + 1));
  struct Case {
    const char* name;
    int (*send)();
    int32_t slot;
  };
  const Case cases[] = {
      {"left up", [] { return Inp_OnLeftButtonUp(0, 0); }, kJumpLeftUp},
      {"enter", [] { return Inp_OnAdvance(); }, kJumpLeftUp},
      {"space", [] { return Inp_OnAdvance(); }, kJumpLeftUp},
      {"right up", [] { return Inp_OnRightButtonUp(); }, kJumpRightUp},
      {"left", [] { return Inp_OnKey(kVkLeft); }, kJumpLeft},
      {"right", [] { return Inp_OnKey(kVkRight); }, kJumpRight},
      {"up", [] { return Inp_OnKey(kVkUp); }, kJumpUp},
      {"down", [] { return Inp_OnKey(kVkDown); }, kJumpDown},
      {"wheel away", [] { return Inp_OnMouseWheel(static_cast<uintptr_t>(120u << 16), 0); }, kJumpWheelAway},
      {"wheel toward", [] { return Inp_OnMouseWheel(static_cast<uintptr_t>(0xFF880000u), 0); }, kJumpWheelToward},
      {"x1 up", [] { return Inp_OnExtraButtonUp(0x10000); }, kJumpX1Up},
      {"x2 up", [] { return Inp_OnExtraButtonUp(0x20000); }, kJumpX2Up},
      {"middle up", [] { return Inp_OnMiddleButtonUp(); }, -1},
      {"esc", [] { return Inp_OnEscape(); }, -1},
  };
  g_BackgroundWord = 2u << 8;  // Esc does nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vm_ClearCallStack();
    g_ScriptIp = Vm_JumpTarget(kStart);
    g_WaitState = kWaitInput;
    c.send();
    if (c.slot < 0) {
      EXPECT_EQ(Vm_GetCallDepth(), 0);
      EXPECT_EQ(Ip(), kStart);
    } else {
      EXPECT_EQ(Vm_GetCallDepth(), 1);
      EXPECT_EQ(Ip(), kStart + 4 * (c.slot + 1));
      int32_t ret = 0, w = 0, p = 0, l = 0;
      ASSERT_TRUE(Vm_PeekCall(0, &ret, &w, &p, &l));
      EXPECT_EQ(ret, kStart);
      EXPECT_EQ(w, kWaitInput);
    }
  }
  // The look-up itself maps Esc to slot 7; nothing asks for it.
  EXPECT_EQ(Inp_GetJumpHandler(kWmKeyDown, kVkEscape, 0, false), kStart + 4 * 8);
  EXPECT_EQ(Inp_GetJumpHandler(kWmMouseWheel, 120u << 16, 0, false), 0);  // no wheel flag
  EXPECT_EQ(Inp_GetJumpHandler(kWmXButtonUp, 0x30000, 0, false), 0);
  g_WaitState = kWaitEscPause;
  EXPECT_EQ(Inp_GetJumpHandler(kWmLButtonUp, 0, 0, false), 0);
}

TEST_F(InputTest, HandlerReturnsMinusOneWhenTheStackIsFull) {
  Vm_SetJumpHandler(0, kJumpLeftUp, 100);
  for (int i = 0; i < kCallStackFrames; ++i) ASSERT_EQ(Vm_PushCall(kStart, 0, 0, 0), 1);
  g_WaitState = kWaitInput;
  EXPECT_EQ(Inp_OnLeftButtonUp(0, 0), -1);
  EXPECT_EQ(Ip(), kStart);
  EXPECT_EQ(g_WaitState, kWaitInput);
}

TEST_F(InputTest, CtrlKeyKeepsItsOwnSkipBit) {
  g_ModeWord = 0x41 | kModeAutoBit;
  g_skipKey = true;
  Inp_PollSkipKey();
  EXPECT_EQ(g_ModeWord, 0x45u | kModeAutoBit);
  EXPECT_TRUE(Vm_IsSkipping());
  g_skipKey = false;
  Inp_PollSkipKey();
  EXPECT_EQ(g_ModeWord, 0x41u | kModeAutoBit);
  // Ctrl alone ends a page in one frame of the frame driver.
  PageWait();
  MsgWin_QueueCommand(kMsgCmdWaitClick, 0);
  g_skipKey = true;
  Inp_PollSkipKey();
  EXPECT_EQ(Vm_RunFrame(0, 0), 1);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 0);
}

TEST_F(InputTest, CursorMovesToTheCentreOfADialogButton) {
  static int32_t moved[2];
  moved[0] = moved[1] = -1;
  g_InputServices.buttonGetCentre = [](CButton*, int32_t index, int32_t* x, int32_t* y) {
    *x = 100 + index;
    *y = 200;
    return index < 2;
  };
  g_InputServices.cursorMoveTo = [](int32_t x, int32_t y) { moved[0] = x, moved[1] = y; };
  CButton group(0x10070000, 0);
  Inp_MoveCursorToButton(&group, 1);
  EXPECT_EQ(moved[0], 101);
  EXPECT_EQ(moved[1], 200);
  moved[0] = -1;
  Inp_MoveCursorToButton(&group, 5);
  Inp_MoveCursorToButton(nullptr, 1);
  EXPECT_EQ(moved[0], -1);
}

TEST_F(InputTest, WheelTowardThePlayerPostsOneAdvancePerMessage) {
  for (uint32_t delta : {0xFF88u, 0xFFFFu, 0x0000u, 0x8000u}) {
    g_log.clear();
    Inp_OnMouseWheel(static_cast<uintptr_t>(delta) << 16, 0);
    EXPECT_EQ(g_log, std::vector<std::string>{"advance click"}) << delta;
  }
  g_log.clear();
  Inp_OnMouseWheel(static_cast<uintptr_t>(240u) << 16, 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"backlog"});
  // Ignored in battle, movies and the Esc pause.
  for (int32_t w : {kWaitBattle, kWaitMovie, kWaitEscPause}) {
    g_log.clear();
    g_WaitState = w;
    Inp_OnMouseWheel(static_cast<uintptr_t>(0xFF88u) << 16, 0);
    EXPECT_TRUE(g_log.empty()) << w;
  }
}

TEST_F(InputTest, RightClickHidesTheWindowUntilTheNextClick) {
  PageWait();
  g_ModeWord = 0x42;
  EXPECT_EQ(Inp_OnRightButtonUp(), 0);
  EXPECT_EQ(g_WaitState, kWaitHiddenWindow);
  EXPECT_FALSE(MsgWin_IsShown());
  EXPECT_EQ(g_ModeWord & kModeSkipBits, 0u);
  // The click ends the hide only; the page still waits.
  EXPECT_EQ(Inp_OnLeftButtonUp(0, 0), 0);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_TRUE(MsgWin_IsShown());
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 1);
  // A right click also ends it.
  Inp_OnRightButtonUp();
  ASSERT_EQ(g_WaitState, kWaitHiddenWindow);
  Inp_OnRightButtonUp();
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  // A hidden window is not hidden again.
  MsgWin_Show(0, 0);
  Inp_OnRightButtonUp();
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
}

TEST_F(InputTest, RightClickSettingOpensTheOptionOrSaveScreenOneLevelDeeper) {
  static int32_t openedAt[2];
  static bool opens;
  g_InputServices.optOpen = [](int32_t level, int32_t ret) {
    openedAt[0] = level, openedAt[1] = ret;
    return opens;
  };
  g_InputServices.saveScreenOpen = [](uint32_t mode, int32_t level, int32_t ret) {
    openedAt[0] = level, openedAt[1] = ret;
    return opens && mode == kSaveScreenSave;
  };
  for (int32_t action : {1, 2}) {
    SCOPED_TRACE(action);
    g_RightClickAction = action;
    opens = true;
    g_ScriptLevel = 0;
    g_WaitState = kWaitMessagePage;
    Inp_OnRightButtonUp();
    EXPECT_EQ(g_WaitState, action == 1 ? kWaitOptionScreen : kWaitSaveScreen);
    EXPECT_EQ(g_ScriptLevel, 1);
    EXPECT_EQ(openedAt[0], 1);
    EXPECT_EQ(openedAt[1], kWaitMessagePage);
    opens = false;
    g_ScriptLevel = 0;
    g_WaitState = kWaitMessagePage;
    Inp_OnRightButtonUp();
    EXPECT_EQ(g_WaitState, kWaitMessagePage);
    EXPECT_EQ(g_ScriptLevel, 0);
  }
}

TEST_F(InputTest, AReleaseThatEndsADragIsNoClickForWidgets) {
  g_InputServices.cursorOnRelease = [] { return false; };
  g_focusKind = 2;
  g_groupExists[5] = true;
  g_focusOwner = 5;
  g_focusValue = 200;
  PageWait();
  Inp_OnLeftButtonUp(0, 0);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 0);
}

TEST_F(InputTest, RightClickInABattleAsksToSkipEvenWhenBlocked) {
  g_WaitState = kWaitBattle;
  g_InputBlocked = 1;
  Inp_OnRightButtonUp();
  EXPECT_EQ(g_log, std::vector<std::string>{"battle skip"});
}

TEST_F(InputTest, EscOpensAndClosesThePauseOneLevelDeeper) {
  g_WaitState = kWaitMessagePage;
  EXPECT_EQ(Inp_OnEscape(), 1);
  EXPECT_EQ(g_WaitState, kWaitEscPause);
  EXPECT_EQ(g_ScriptLevel, 1);
  EXPECT_EQ(Vm_GetCallDepth(), 1);
  // A left click closes it and restores the interrupted wait.
  EXPECT_EQ(Inp_OnLeftButtonUp(0, 0), 0);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(Ip(), kStart);
  EXPECT_EQ(g_log, (std::vector<std::string>{"pause show 0", "pause hide"}));
  // Esc setting 1: the window procedure asks the quit question.
  g_BackgroundWord = 1u << 8;
  EXPECT_EQ(Inp_OnEscape(), 0);
  // At the deepest level the pause does not open.
  g_BackgroundWord = 0;
  g_ScriptLevel = kMaxScriptLevel;
  EXPECT_EQ(Inp_OnEscape(), -1);
  EXPECT_EQ(g_ScriptLevel, kMaxScriptLevel);
}

TEST_F(InputTest, EscWithoutAnOverlayLeavesTheWaitAsItWas) {
  // No overlay to show: nothing is pushed, the level and the page stay, and
  // the next click still reaches the page.
  g_pauseShows = false;
  g_WaitState = kWaitMessagePage;
  EXPECT_EQ(Inp_OnEscape(), 1);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
  EXPECT_EQ(g_ScriptLevel, 0);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
  EXPECT_EQ(Ip(), kStart);
  EXPECT_EQ(g_log, std::vector<std::string>{"pause show 0"});
}

TEST_F(InputTest, FunctionKeyRoutes) {
  g_SkipSetting = 0x42;
  g_routeValue = -1;
  EXPECT_EQ(Inp_OnFunctionKey(kVkF1), 0);
  g_routeValue = -2;
  EXPECT_EQ(Inp_OnFunctionKey(kVkF1), 1);
  g_routeValue = static_cast<int32_t>(0xFFFF0003u);
  EXPECT_EQ(Inp_OnFunctionKey(kVkF2), 1);
  EXPECT_EQ(g_ModeWord & 0xFF, g_SkipSetting & 0xFF);
  g_routeValue = static_cast<int32_t>(0xFFFF0101u);
  EXPECT_EQ(Inp_OnFunctionKey(kVkF3), 1);
  EXPECT_NE(g_ModeWord & kModeAutoBit, 0u);
  EXPECT_EQ(Inp_OnFunctionKey(kVkF3), 1);
  EXPECT_EQ(g_ModeWord & kModeAutoBit, 0u);
  g_routeValue = 140;
  EXPECT_EQ(Inp_OnFunctionKey('S'), 1);
  EXPECT_EQ(Ip(), 140);
  EXPECT_EQ(Vm_GetCallDepth(), 1);
}

// A key bound to a system command runs it as the message window's button
// does: the option screen's command opens the screen, whose wait follows.
TEST_F(InputTest, AKeyBoundToASystemCommandRunsIt) {
  static uint32_t ran = 0;
  ran = 0;
  g_InputServices.runSystemCommand = [](uint32_t command) {
    ran = command;
    return command == 0xFF03000Au ? int32_t{kWaitOptionScreen} : int32_t{0};
  };
  PageWait();
  g_routeValue = static_cast<int32_t>(0xFF03000Au);
  EXPECT_EQ(Inp_OnFunctionKey('O'), 1);
  EXPECT_EQ(ran, 0xFF03000Au);
  EXPECT_EQ(g_WaitState, kWaitOptionScreen);
  EXPECT_EQ(Vm_GetCallDepth(), 0) << "no script call";
  g_WaitState = kWaitMessagePage;
  g_routeValue = static_cast<int32_t>(0xFF030001u);
  EXPECT_EQ(Inp_OnFunctionKey('V'), 1);
  EXPECT_EQ(ran, 0xFF030001u);
  EXPECT_EQ(g_WaitState, kWaitMessagePage) << "a command without a screen keeps the wait";
  // Enter on a routed widget's hovered item does the same.
  g_routeValue = static_cast<int32_t>(0xFF03000Au);
  EXPECT_EQ(Inp_OnAdvance(), 0);
  EXPECT_EQ(ran, 0xFF03000Au);
  EXPECT_EQ(g_WaitState, kWaitOptionScreen);
  EXPECT_EQ(Vm_GetCallDepth(), 0);
}

TEST_F(InputTest, ClickStopsSkipAndAutoBySetting) {
  g_WaitState = kWaitInput;
  g_ModeWord = 0x01 | kModeAutoBit;
  Inp_OnLeftButtonUp(0, 0);
  EXPECT_EQ(g_ModeWord, 0x01u | kModeAutoBit);
  g_OptionWord2 = 0x3;
  Inp_OnLeftButtonUp(0, 0);
  EXPECT_EQ(g_ModeWord, 0u);
}

TEST_F(InputTest, ControllerSendsOneEventPerPress) {
  Vm_SetJumpHandler(0, kJumpLeft, 100);
  g_WaitState = kWaitInput;
  auto depth = [] { return Vm_GetCallDepth(); };
  Inp_ApplyPadState(-1000, 0, 0);
  EXPECT_EQ(depth(), 1);
  for (int i = 0; i < 5; ++i) Inp_ApplyPadState(-500, 0, 0);  // held: nothing more
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(g_PadInputs[0].held, 5);
  Inp_ApplyPadState(-100, 0, 0);  // inside the dead zone: released
  EXPECT_EQ(depth(), 1);
  g_WaitState = kWaitInput;
  Inp_ApplyPadState(-101, 0, 0);
  EXPECT_EQ(depth(), 2);
  // Button 1 (input 5) is Enter: it ends a page wait.
  Inp_ApplyPadState(0, 0, 0);
  PageWait();
  Inp_ApplyPadState(0, 0, 0x2);
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 0);
  // Button 0 (input 4) is a right click; in a battle the battle gets the code.
  Inp_ApplyPadState(0, 0, 0);
  g_WaitState = kWaitBattle;
  g_log.clear();
  Inp_ApplyPadState(0, 0, 0x1);
  EXPECT_EQ(g_log, std::vector<std::string>{"battle key 256"});
}

TEST_F(InputTest, MouseMovesArePendingUntilTheLoopTakesThem) {
  Inp_OnMouseMove(0, PlatWin_MakeLParam(10, 40));
  EXPECT_TRUE(g_PendingMouseMoved);
  int32_t seen = 0;
  static int32_t* seen_p;
  seen_p = &seen;
  g_InputServices.cursorOnMove = [](int32_t x, int32_t y) { *seen_p = x * 1000 + y; };
  EXPECT_EQ(Inp_ProcessMouseMove(), 0);
  EXPECT_FALSE(g_PendingMouseMoved);
  EXPECT_EQ(seen, 10040);
  // While a movie plays moves are not recorded.
  g_WaitState = kWaitMovie;
  Inp_OnMouseMove(0, PlatWin_MakeLParam(1, 1));
  EXPECT_FALSE(g_PendingMouseMoved);
}

// Through the window procedure: the release of the click that activated the
// window reaches only the cursor; the next click, Enter and Space end pages.
TEST_F(InputTest, WindowProcedureReachesTheHandlers) {
  App_WireInput();
  App_WireMessageWindow();
  PageWait();
  EXPECT_EQ(Win_WndProc(nullptr, kWmMouseActivate, 0, kHtClient), kMaActivate);
  Win_WndProc(nullptr, kWmLButtonDown, 0, 0);
  Win_WndProc(nullptr, kWmLButtonUp, 0, 0);
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 1);
  Win_WndProc(nullptr, kWmLButtonDown, 0, 0);
  Win_WndProc(nullptr, kWmLButtonUp, 0, 0);
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 0);
  for (uintptr_t key : {uintptr_t{kVkReturn}, uintptr_t{kVkSpace}}) {
    PageWait();
    Win_WndProc(nullptr, kWmKeyDown, key, 0);
    EXPECT_EQ(g_MessageWindow->QueuedCount(), 0) << key;
  }
  // A right click hides the window until the next click.
  PageWait();
  Win_WndProc(nullptr, kWmRButtonUp, 0, 0);
  EXPECT_EQ(g_WaitState, kWaitHiddenWindow);
  Win_WndProc(nullptr, kWmLButtonUp, 0, 0);
  EXPECT_EQ(g_WaitState, kWaitMessagePage);
}

TEST_F(InputTest, HooksReachTheHandlers) {
  App_WireInput();
  App_WireMessageWindow();
  PageWait();
  g_EngineHooks.inpOnLeftButtonUp(0, 0);
  EXPECT_EQ(g_MessageWindow->QueuedCount(), 0);
  g_ModeWord = kModeCtrlKey | 0x1;
  g_EngineHooks.clearModeBits(kModeCtrlKey);
  EXPECT_EQ(g_ModeWord, 0x1u);
  EXPECT_EQ(g_VmServices.getModeWord(), 0x1u);
}

}  // namespace
