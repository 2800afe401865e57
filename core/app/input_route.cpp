// Input routing.
//
// [SECTION] receiver defaults
// [SECTION] shared steps
// [SECTION] jump handlers
// [SECTION] mouse moves and presses
// [SECTION] left button up
// [SECTION] advance (Enter, Space)
// [SECTION] wait-state advance
// [SECTION] right button, Esc, keys, wheel, extra buttons
// [SECTION] skip key
#include "core/app/input_route.h"

#include "core/app/sys_session.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"
#include "core/app/win_main.h"
#include "platform/plat_window.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"
#include "text/msgwin_services.h"
#include "text/msgwin_window.h"
#include "ui/ui_services.h"
#include "versus/vs_services.h"

// Routes mouse, key, wheel and pad-button events to the receiver that the wait state, script level
// and focus select, and moves the script on when a wait ends. A typical handler first deals with
// blocked input, a movie or the pause overlay, then offers the event to a question, widget or
// screen, then to the script's jump handler for the level, and last to the default of the wait
// state. Receivers are reached through the g_InputServices table, whose defaults take nothing. The
// handlers share g_WaitState, g_ScriptLevel, g_WaitParam and g_ScriptIp. A result of -1 means that
// a script call or frame push failed.
intptr_t g_PendingMousePos = 0;
bool g_PendingMouseMoved = false;

namespace {

// [SECTION] receiver defaults
// Every receiver absent: nothing takes an event, no cursor, widget, screen
// or battle exists (the composition root, App_WireInput, joins those that do).
constexpr InputServices kDefaults = {
    .cursorOnPress = [](int32_t) {},
    .cursorOnRelease = [] { return true; },
    .cursorReleaseEndedDrag = [] { return false; },
    .cursorOnMove = [](int32_t, int32_t) {},
    .cursorBeginDrag = [] {},
    .cursorEndDrag = [] {},
    .cursorMoveTo = [](int32_t, int32_t) {},
    .cursorExists = [] { return false; },
    // No display mapping: the window point as it is.
    .unmapPoint = [](intptr_t lparam, int32_t* x, int32_t* y) {
      *x = static_cast<int16_t>(lparam & 0xFFFF);
      *y = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
    },
    .menuCollapseIfUnhovered = [] {},
    .hitOnMouseMove = [](int32_t, int32_t, int32_t) { return false; },
    .uiPopEvent = [](int32_t*) { return int32_t{0}; },
    .hitPressScrollTrack = [](int32_t, int32_t, int32_t, int32_t* id) {
      // A null id is accepted. The result 0 is not the 9 that Inp_OnLeftButtonDown looks for, so a
      // press goes on past the scroll tracks.
      if (id) *id = 0;
      return int32_t{0};
    },
    .hitChooseFocused = [](int32_t* owner, int32_t* item, int32_t* value) {
      *owner = *item = 0;
      *value = -1;
      // Kind 0 matches no case in Inp_OnLeftButtonUp, so the click goes on to the jump handler and
      // then to the wait state.
      return int32_t{0};
    },
    .dispatchKey = [](int32_t, int32_t) { return int32_t{-1}; },  // not taken
    .chooseFocused = [] { return int32_t{-1}; },               // nothing focused
    .optScroll = [](int32_t) {},
    .optOnSlider = [](int32_t, int32_t, int32_t) {},
    .optOnScrollBar = [](int32_t) {},
    .optOnSliderMoved = [](int32_t, int32_t) {},
    .scrollBarApply = [](int32_t) {},
    .choiceExists = [] { return false; },
    .choiceIsOpen = [] { return false; },
    .choiceDelete = [] {},
    .choiceOpen = [] {},
    .choiceClose = [] {},
    .choiceOnKey = [](int32_t, int32_t) { return int32_t{-1}; },
    .buttonExists = [](int32_t) { return false; },
    .buttonIsActive = [](int32_t) { return false; },
    .buttonInputLevel = [](int32_t) { return int32_t{-2}; },
    .buttonAfterClick = [](int32_t) { return int32_t{1}; },
    .buttonSuspend = [](int32_t) {},
    .buttonHide = [](int32_t) {},
    .buttonDelete = [](int32_t) {},
    .buttonEnable = [](int32_t, int32_t) {},
    .buttonOnKey = [](int32_t, int32_t, bool* anim) {
      if (anim) *anim = false;
      return int32_t{-1};
    },
    .buttonGetCentre = [](CButton*, int32_t, int32_t*, int32_t*) { return false; },
    .logEntryVoiceNames = [](int32_t, const char**) { return int32_t{0}; },
    .logLayout = [](int32_t) {},
    .logScrollByKey = [](int32_t) {},
    .logScrollByWheel = [](int32_t) { return false; },
    .logSelectByButton = [](int32_t) { return false; },
    .logSelectedAction = [] { return int32_t{0}; },
    .enterBacklogLevel = [](const uint32_t*) { return false; },
    .leaveBacklogLevel = [] {},
    .pauseHideIfShown = [] { return false; },
    .pauseHide = [] {},
    .pauseShow = [](int32_t) { return false; },
    .optOpen = [](int32_t, int32_t) { return false; },
    .optCancel = [] {},
    .optOnFooterButton = [](int32_t) { return int32_t{0}; },
    .optOnPageButton = [](int32_t, int32_t, int32_t) { return int32_t{0}; },
    .optScrollBy = [](int32_t) {},
    .saveScreenOpen = [](uint32_t, int32_t, int32_t) { return false; },
    .saveScreenBack = [] { return false; },
    .saveScreenClose = [] { return int32_t{0}; },
    .saveScreenKey = [](int32_t) { return false; },
    .saveScreenCancel = [] {},
    .saveScreenScroll = [](int32_t) {},
    .saveScreenCommand = [](int32_t, int32_t) {},
    .saveScreenClick = [](int32_t, int32_t) { return false; },
    .dlgSetAnswer = [](int32_t) {},
    .dlgClose = [] {},
    .dlgLevel = [] { return int32_t{-1}; },
    .dlgOnKey = [](int32_t) { return false; },
    .statusViewClose = [] { return int32_t{0}; },
    .selectCancel = [](int32_t) { return false; },
    .selectKey = [](int32_t, int32_t) { return false; },
    .btlIsRunning = [] { return false; },
    .btlOnKey = [](int32_t) { return false; },
    .btlOnMousePress = [](int32_t, int32_t) {},
    .btlOnMouseMove = [](int32_t, int32_t) {},
    .btlOnMouseRelease = [](int32_t, int32_t) {},
    .btlRequestSkip = [] {},
    .freeScreenMovies = [] {},
    .runSystemCommand = [](uint32_t) { return int32_t{0}; },
    .postAdvanceClick = [] {},
    .isSkipKeyDown = [] { return false; },
};

// Reads the live table at each call instead of keeping a copy, so a receiver joined or reset later
// counts from the next use on.
const InputServices& I() { return g_InputServices; }

// [SECTION] shared steps
constexpr uint32_t kOpt2ClickStopsSkip = 0x1;
constexpr uint32_t kOpt2ClickStopsAuto = 0x2;
// Tested in g_TextSpeedWord, not in g_OptionWord2 like the two bits above.
constexpr uint32_t kTextSpeedChoiceLeavesAuto = 1u << 25;
constexpr int32_t kKeyEnter = 13;
// Both ends belong to the range. As int32_t these values are negative, so they are compared as
// unsigned; -1 and -2, which the receivers use for "nothing" and "used up", become 0xFFFFFFFF and
// 0xFFFFFFFE and lie above the range.
constexpr uint32_t kSkipButtonFirst = 0xFFFF0001u, kSkipButtonLast = 0xFFFF0004u;
constexpr uint32_t kAutoButton = 0xFFFF0101u;
constexpr uint32_t kSystemCommandFirst = 0xFF030001u, kSystemCommandLast = 0xFF03000Au;

// Returns a reference, so W() = x writes the global wait state; L() does the same for the level.
int32_t& W() { return g_WaitState; }
int32_t& L() { return g_ScriptLevel; }
bool Blocked() { return g_InputBlocked != 0; }

// The two option bits are independent: with both set a click stops skip and auto, with neither set
// it leaves both modes running.
void StopOnClick() {
  if (g_OptionWord2 & kOpt2ClickStopsSkip) MsgWin_SkipControl(kMsgSkipStop);
  if (g_OptionWord2 & kOpt2ClickStopsAuto) MsgWin_AutoControl(kMsgAutoLeave);
}

// The current auto bit picks the command, so a group button and a function key can share this one
// toggle.
void ToggleAuto() {
  if (g_ModeWord & kModeAutoBit) {
    MsgWin_AutoControl(kMsgAutoLeave);
  } else {
    MsgWin_AutoControl(kMsgAutoButton);
  }
}

// The cast matters: -1 from a key route turns into 0xFFFFFFFF, which is above 0xFF03000A and so is
// no command.
bool IsSystemCommand(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return u >= kSystemCommandFirst && u <= kSystemCommandLast;
}

// A key route's item that carries one of the message window's system
// commands (the option screen, the save screens, ...) runs it as the
// window's button does; its wait state follows.
void RunSystemCommand(int32_t command) {
  // A result of 0 means that the command asks for no new wait, so the current one stays in force.
  const int32_t next = I().runSystemCommand(static_cast<uint32_t>(command));
  if (next != 0) W() = next;
}

bool IsSkipValue(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return u >= kSkipButtonFirst && u <= kSkipButtonLast;
}

void LeaveAutoAfterChoice() {
  if (g_TextSpeedWord & kTextSpeedChoiceLeavesAuto) MsgWin_AutoControl(kMsgAutoLeave);
}

// Stops at 0, so a call at the lowest level leaves it there instead of making it -1.
void LowerLevel() {
  if (L() > 0) L() -= 1;
}

// A yes/no question is up at the current level: it is modal there.
bool QuestionUp() { return I().dlgLevel() >= 0 && I().dlgLevel() == L(); }

// The script's question (wait 25) answered "no" without a button: the
// dialog closes and the script goes on one level up.
void AnswerScriptQuestionNo() {
  I().dlgClose();
  LowerLevel();
  g_ResultRegister = 0;
  W() = kWaitNone;
}

// Continues the script at a byte offset without a call frame. An offset that
// is not an instruction of the script is ignored: the script goes on where it
// was instead of jumping outside its image.
void ContinueAt(int32_t offset) {
  if (const uint32_t* target = Vm_JumpTarget(static_cast<uint32_t>(offset))) g_ScriptIp = target;
}

// Push a call frame for the current position and jump: 1, -1 (full stack),
// 0 (nothing to call).
int CallScript(int32_t offset) { return Vm_CallScriptAt(offset); }

// Pushes a frame returning to the current position with the current wait,
// for the screens that open one level deeper. False when the stack is full,
// no script runs or the level cannot go deeper.
bool PushReturnFrame() {
  // The offset is taken from g_ScriptIp, so a missing script is refused before anything is
  // computed from it. Callers raise the level only after this push: the frame must hold the level
  // to come back to.
  if (!g_ScriptIp || !Vm_CanEnterLevel()) return false;
  return Vm_PushCall(static_cast<int32_t>(Vm_ScriptOffset(g_ScriptIp)), W(), g_WaitParam, L()) != 0;
}

// Undoes a pushed frame: wait, level, wait parameter and script position all come back from it.
// Offset 0 is taken as nothing to return to, and then only the wait is ended. For a pause opened
// at level 1, the level goes from 2 back to 1 and the script stands in its old wait again.
void PopAndContinue() {
  int32_t w = 0, l = 0, p = 0;
  const int32_t off = Vm_PopCall(&w, &l, &p);
  if (off == 0) {
    W() = kWaitNone;
    return;
  }
  W() = w;
  L() = l;
  g_WaitParam = p;
  ContinueAt(off);
}

// Shows the pause overlay one level deeper (wait 26): 1 shown; 0 no overlay
// to show (frame and level taken back, the wait state unchanged); -1 no
// frame could be pushed.
int OpenPause(int32_t fromOptions) {
  if (!PushReturnFrame()) return -1;
  L() += 1;
  if (!I().pauseShow(fromOptions)) {
    // Only the level was changed since the push, so only the level is taken from the frame; its
    // offset, wait and parameter are dropped.
    int32_t w = 0, l = 0, p = 0;
    Vm_PopCall(&w, &l, &p);
    L() = l;
    return 0;
  }
  W() = kWaitEscPause;
  return 1;
}

// The frame is popped only when the overlay reports that it was up and is now hidden. Otherwise
// wait and call stack stay as they are, so no frame of another owner is popped by mistake.
void CloseEscPause() {
  if (I().pauseHideIfShown()) PopAndContinue();
}

void EndMovieWait() {
  I().freeScreenMovies();
  W() = kWaitNone;
}

// Enter and the right button first end a movie wait or close the Esc pause;
// true when one did.
bool EndMovieOrPause() {
  if (W() == kWaitMovie) {
    EndMovieWait();
    return true;
  }
  if (W() == kWaitEscPause) {
    CloseEscPause();
    return true;
  }
  return false;
}

// The after-click action of a group whose button started a script call. An
// animating button holds the group in state 17 until its animation has ended
// (the frame driver then applies the action); a clicked button always animates.
void ApplyAfterClick(int32_t slot, int32_t param, bool animates) {
  // The group's action is 0 delete, 1 leave as it is, 2 hide, 3 suspend at once; any other value
  // changes nothing, not even the wait. With an animation, delete and hide must wait, so the group
  // is only suspended for now and g_WaitParam carries its slot through the wait. Without one, the
  // action is applied here and the wait ends.
  const int32_t after = I().buttonAfterClick(slot);
  if (after < 0 || after > 3) return;
  if (after == 3) {
    I().buttonSuspend(slot);
    W() = kWaitNone;
  } else if (animates) {
    if (after != 1) I().buttonSuspend(slot);
    g_WaitParam = param;
    W() = kWaitClickedButton;
  } else {
    if (after == 0) I().buttonDelete(slot);
    if (after == 2) I().buttonHide(slot);
    W() = kWaitNone;
  }
}

// A group button's value: the skip and auto buttons toggle their modes, any
// other calls its script, after which the group's after-click action follows.
// False when the call fails.
bool RunButtonValue(int32_t slot, int32_t value, bool animates) {
  // Skip and auto return without the after-click action, so their group stays up and the wait
  // state is not touched.
  if (IsSkipValue(value)) {
    MsgWin_SkipControl(kMsgSkipToggle);
  } else if (static_cast<uint32_t>(value) == kAutoButton) {
    ToggleAuto();
  } else {
    // A failed call returns before ApplyAfterClick, so the group is not removed for a script that
    // never started. A result of 0, nothing to call, still gets the after-click action.
    if (CallScript(value) < 0) return false;
    ApplyAfterClick(slot, slot, animates);
  }
  return true;
}

// Sorts a scroll or slider event by its id: the upper 24 bits tell the owner, the low byte the
// slider within it. For 0x20010203 the base is 0x20010200, so optOnSlider gets 2 and 3. Ids from 0
// up to kScriptScrollBarSlots are the script's own scroll bars, and an id that fits none of these
// is ignored.
void ValueDispatch(int32_t id) {
  const uint32_t base = static_cast<uint32_t>(id) & ~0xFFu;
  const int32_t low = id & 0xFF;
  if (base == 0x20010000u) {
    I().optScroll(-1);
  } else if (base >= 0x20010100u && base <= 0x20010400u && (base & 0xFFu) == 0) {
    I().optOnSlider(static_cast<int32_t>((base >> 8) & 0xFF), low, -1);
  } else if (base == 0x20020000u) {
    if (g_InBacklogLevel) I().logLayout(-1);
  } else if (id >= 0 && id < kScriptScrollBarSlots) {
    I().scrollBarApply(id);
  }
}

// Counterpart of the hiding in Inp_OnRightButtonUp, which closes the choice list or hides group 0
// first. The two checks must come after the wait is put back: they read the restored state to
// decide what to bring up again.
void ReopenAfterHide() {
  const int32_t r = MsgWin_EndHideUntilClick();
  if (r != 0) W() = r;
  if (W() == kWaitChoiceList) I().choiceOpen();
  if (W() == kWaitButtonGroup) I().buttonEnable(0, 0);
}

}  // namespace

// Filled at compile time from constexpr defaults, so the table can be called through even while
// other globals are still being constructed.
constinit InputServices g_InputServices = kDefaults;
void Inp_ResetServices() { g_InputServices = kDefaults; }

// [SECTION] jump handlers
int32_t Inp_GetJumpHandler(uint32_t event, uintptr_t wparam, intptr_t, bool wheel) {
  // Turns an event into a handler slot and looks that slot up at the current level. Blocked input
  // and the pause overlay hide all handlers; an event without a slot gives 0, which callers read
  // as "no handler".
  if (Blocked() || W() == kWaitEscPause) return 0;
  int32_t slot = -1;
  switch (event) {
    case kWmLButtonUp: slot = kJumpLeftUp; break;
    case kWmRButtonUp: slot = kJumpRightUp; break;
    case kWmKeyDown:
      switch (static_cast<int32_t>(wparam)) {
        case kVkLeft: slot = kJumpLeft; break;
        case kVkRight: slot = kJumpRight; break;
        case kVkUp: slot = kJumpUp; break;
        case kVkDown: slot = kJumpDown; break;
        case kVkReturn:
        // Enter and Space share the left-button slot, so a script that handles the click handles
        // these keys too.
        case kVkSpace: slot = kJumpLeftUp; break;
        case kVkEscape: slot = kJumpEsc; break;
        default: break;
      }
      break;
    case kWmMouseWheel:
      // The turn is the signed high word of wparam: 120 picks the away slot, -120 the toward slot.
      // The wheel flag must be set as well, or a wheel message finds no slot.
      if (wheel) slot = PlatWin_HighSigned(static_cast<intptr_t>(wparam)) > 0 ? kJumpWheelAway : kJumpWheelToward;
      break;
    case kWmXButtonUp:
      if (wparam == 0x10000) slot = kJumpX1Up;
      if (wparam == 0x20000) slot = kJumpX2Up;
      break;
    default:
      break;
  }
  return slot < 0 ? 0 : Vm_GetJumpHandler(L(), slot);
}

namespace {
// 1 called, -1 full stack, 0 no handler.
int FireHandler(uint32_t event, uintptr_t wparam, bool wheel) {
  const int32_t off = Inp_GetJumpHandler(event, wparam, 0, wheel);
  if (off == 0) return 0;
  const int r = CallScript(off);
  // A 0 from CallScript also counts as called: once the level has a handler for the event, the
  // default action must not run as well.
  return r < 0 ? -1 : 1;
}
}  // namespace

// [SECTION] mouse moves and presses
int Inp_OnMouseMove(uintptr_t, intptr_t lparam) {
  // Only the newest position is kept: three moves before the next Inp_ProcessMouseMove lead to a
  // single hit test at the third point. Moves that arrive during a movie are dropped.
  if (W() == kWaitMovie) return 0;
  g_PendingMousePos = lparam;
  g_PendingMouseMoved = true;
  return 0;
}

int Inp_ProcessMouseMove() {
  if (!g_PendingMouseMoved) return 0;
  // Cleared before any receiver runs, so a move recorded while this one is being processed stays
  // pending for the next call.
  g_PendingMouseMoved = false;
  int32_t x = 0, y = 0;
  I().unmapPoint(g_PendingMousePos, &x, &y);
  I().cursorOnMove(x, y);
  // The cursor above follows the pointer even under the pause overlay; widgets and battle do not.
  if (W() == kWaitEscPause) return 0;
  if (!Blocked() && I().hitOnMouseMove(x, y, L())) {
    // The queue is bounded by the regions that posted; the guard keeps a
    // misbehaving receiver from spinning here.
    for (int guard = 0; guard < 4096; ++guard) {
      int32_t data = 0;
      const int32_t kind = I().uiPopEvent(&data);
      if (kind == 0) break;
      // Kind 10 carries a script offset to call, kind 9 the id of a scroll bar or slider; other
      // kinds are taken off the queue and dropped. A failed call returns at once, with the rest
      // still queued.
      if (kind == 10) {
        if (CallScript(data) < 0) return -1;
      } else if (kind == 9) {
        ValueDispatch(data);
      }
    }
  }
  // Not subject to Blocked(): a battle sees the pointer even while the widgets are shut off.
  if (W() == kWaitBattle) I().btlOnMouseMove(x, y);
  return 0;
}

int Inp_OnLeftButtonDown(intptr_t lparam) {
  // A press only marks the cursor, folds the menu, and works a scroll track or the battle.
  // Choosing a button or advancing the script waits for the release in Inp_OnLeftButtonUp.
  if (W() == kWaitEscPause) return 0;
  I().cursorOnPress(L());
  I().menuCollapseIfUnhovered();
  int32_t x = 0, y = 0;
  I().unmapPoint(lparam, &x, &y);
  if (!Blocked()) {
    int32_t source = 0;
    if (I().hitPressScrollTrack(x, y, L(), &source) == 9) {
      ValueDispatch(source);
      return 0;
    }
  }
  if (W() == kWaitBattle) I().btlOnMousePress(x, y);
  return 0;
}

int Inp_OnRightButtonDown() {
  // Begins the drag whether or not input is blocked. Inp_OnRightButtonUp ends it just as
  // unconditionally, before its own checks, so a block that starts in between cannot leave the
  // drag open.
  I().cursorBeginDrag();
  if (!Blocked() && W() != kWaitEscPause) I().menuCollapseIfUnhovered();
  return 0;
}

int Inp_OnCursorRelease() {
  // The result is dropped on purpose of the route: the press ends here without a hit test, a jump
  // handler or an advance.
  I().cursorOnRelease();
  return 0;
}

int Inp_OnMiddleButtonUp() {
  if (W() == kWaitMovie) EndMovieWait();
  return 0;
}

// [SECTION] wait-state advance
namespace {

// enter: the Enter/Space column; otherwise the left-button column.
void AdvanceWait(bool enter, intptr_t lparam) {
  // Concerns the waits for a timeline, transition, screen effect, frame overlay and quake. When it
  // is false, a click there can still stop skip and auto, but the wait runs on.
  const bool skippable = g_TransitionSkippable != 0;
  switch (W()) {
    case kWaitNone:
      StopOnClick();
      break;
    case kWaitMessagePage:
      // Enter finishes the page without touching skip or auto; a left click first stops them as
      // the options say.
      if (!enter) StopOnClick();
      MsgWin_FinishCommand();
      break;
    case kWaitTimed:
      StopOnClick();
      W() = kWaitNone;
      break;
    case kWaitTextReveal: {
      StopOnClick();
      g_VmServices.txtFinishAllReveals();
      // The level serves as an array index, so it is held within 0 to kMaxScriptLevel: a level of
      // -1 writes entry 0, one above the maximum writes the last entry.
      const int32_t l = L() < 0 ? 0 : (L() > kMaxScriptLevel ? kMaxScriptLevel : L());
      g_LevelWaitDuration[l] = -1;
      g_VmServices.logCommitLastEntry();
      W() = kWaitNone;
      break;
    }
    case kWaitTimeline:
      StopOnClick();
      if (g_VmServices.timelineExists() && skippable) {
        g_VmServices.timelineUpdate(-1);
        W() = kWaitOneFrame;
      }
      break;
    case kWaitTransition:
      StopOnClick();
      if (skippable) {
        g_VmServices.endTransition();
        W() = kWaitNothing;
      }
      break;
    case kWaitChoiceList:
      // Only Enter chooses here. A left click on an item was already taken by the hit test in
      // Inp_OnLeftButtonUp, and one that missed the list does nothing in this wait.
      if (enter && I().choiceExists() && I().choiceIsOpen()) {
        const int32_t r = I().choiceOnKey(kKeyEnter, 1);
        // -1 means that no item was chosen; any other result is the script offset to continue at.
        if (r == -1) {
          StopOnClick();
        } else {
          I().choiceDelete();
          W() = kWaitNone;
          ContinueAt(r);
          LeaveAutoAfterChoice();
          MsgWin_ClearText();
        }
      }
      break;
    case kWaitMovie:
      EndMovieWait();
      break;
    case kWaitButtonGroup:
      // Group 0 is the one the script itself waits on, so its value continues the script without a
      // call frame. It must be active and belong to the current level, or Enter would reach a
      // group under an open screen.
      if (enter && I().buttonExists(0) && I().buttonIsActive(0) && I().buttonInputLevel(0) == L()) {
        bool animates = false;
        const int32_t r = I().buttonOnKey(0, kKeyEnter, &animates);
        if (r == -1) {
          StopOnClick();
        } else {
          ContinueAt(r);
          ApplyAfterClick(0, 0, animates);
        }
      }
      break;
    case kWaitScreenEffect:
      StopOnClick();
      if (skippable) {
        g_VmServices.endScreenEffect();
        W() = kWaitNothing;
      }
      break;
    case kWaitFrameOverlay:
      StopOnClick();
      if (skippable) {
        g_VmServices.frameOverlayUpdate(-1);
        W() = kWaitOneFrame;
      }
      break;
    case kWaitQuake:
      StopOnClick();
      if (g_VmServices.timelineExists() && skippable) {
        g_VmServices.timelineUpdate(-1);
        g_VmServices.clearChains();
        W() = kWaitOneFrame;
      }
      break;
    case kWaitSaveScreen:
      if (enter) {
        I().saveScreenCancel();
      } else {
        // The screen's own hit test, for the clicks no widget took; the
        // synthetic advance (lParam -1) is no click on the screen.
        int32_t x = 0, y = 0;
        if (lparam != -1) I().unmapPoint(lparam, &x, &y);
        if (lparam == -1 || !I().saveScreenClick(x, y)) StopOnClick();
      }
      break;
    case kWaitHiddenWindow:
      ReopenAfterHide();
      break;
    case kWaitBattle:
      // Enter was already offered to the battle by Inp_OnAdvance, so only the mouse release is
      // passed on here.
      if (!enter) {
        int32_t x = 0, y = 0;
        I().unmapPoint(lparam, &x, &y);
        I().btlOnMouseRelease(x, y);
      }
      break;
    default:
      if (!enter) StopOnClick();
      break;
  }
}

// What became of a click on a button: kDone, used up; kStep4, not taken, so the jump handler and
// the wait state get their turn; kFailed, a script call or frame push failed and the handler
// returns -1.
enum class Routed { kDone, kStep4, kFailed };

// Picks the receiver by owner id: 0 is the group the script waits on, the following small ids are
// the other script groups, and the large ids belong to the built-in screens, bars and dialog. An
// owner that matches none of them gives kStep4.
Routed OnButtonChosen(int32_t owner, int32_t item, int32_t value) {
  const uint32_t uowner = static_cast<uint32_t>(owner);
  if (owner == 0) {
    if (I().buttonExists(0) && value != -1) {
      ContinueAt(value);
      ApplyAfterClick(0, 0, true);
      LeaveAutoAfterChoice();
    } else {
      StopOnClick();
    }
    return Routed::kDone;
  }
  if (owner >= 1 && owner < kScriptButtonSlots) {
    if (!I().buttonExists(owner)) return Routed::kStep4;
    // For these groups a click without a value is still used up: it neither runs a script nor
    // stops skip and auto, unlike one on group 0.
    if (value != -1 && !RunButtonValue(owner, value, true)) return Routed::kFailed;
    return Routed::kDone;
  }
  const uint32_t base = uowner & ~0xFFu;
  if (base == 0x10010000u) {
    if (W() == kWaitOptionScreen) Vm_HandleOptionResult(I().optOnFooterButton(item));
    return Routed::kDone;
  }
  if (base >= 0x10010100u && base <= 0x10010400u && (base & 0xFFu) == 0) {
    // The page is in bits 8 to 15 and another index in the low byte: owner 0x10010203 gives page 2
    // and index 3.
    const int32_t page = static_cast<int32_t>((base >> 8) & 0xFF);
    const int32_t r = I().optOnPageButton(page, owner & 0xFF, item);
    // Only a failed frame push counts as an error. When the overlay is merely not shown, OpenPause
    // returns 0 and the click is done.
    if (page == 3 && r == 6 && OpenPause(1) < 0) return Routed::kFailed;
    return Routed::kDone;
  }
  if (uowner == 0x10020000u) {
    const uint32_t v = static_cast<uint32_t>(value);
    // The selection call stands first so that it runs for any button of the log; only the two
    // listed values go on to the jump.
    if (I().logSelectByButton(item) && (v == 0xFF010001u || v == 0xFF010002u)) {
      // The target is checked before the push, so an offset outside the script leaves no stray
      // frame behind.
      const uint32_t* target = Vm_JumpTarget(static_cast<uint32_t>(I().logSelectedAction()));
      if (!target) return Routed::kDone;
      if (!g_ScriptIp ||
          !Vm_PushCall(static_cast<int32_t>(Vm_ScriptOffset(g_ScriptIp)), W(), g_WaitParam, L())) {
        return Routed::kFailed;
      }
      g_ScriptIp = target;
      W() = kWaitNone;
    }
    return Routed::kDone;
  }
  if (uowner == static_cast<uint32_t>(kMsgMainBarId) || uowner == static_cast<uint32_t>(kMsgSubBarId)) {
    const int32_t r = I().runSystemCommand(static_cast<uint32_t>(value));
    if (r != 0) W() = r;
    return Routed::kDone;
  }
  if (base == 0x10050000u) {
    I().saveScreenCommand(owner & 0xFF, item);
    return Routed::kDone;
  }
  if (uowner == 0x10070000u) {
    I().dlgSetAnswer(item);
    return Routed::kDone;
  }
  return Routed::kStep4;
}

// Plays the voices of one log entry again, with the volume and key of the first name used for the
// whole list. It does nothing when the entry has no names or that volume is 0.
void ReplayBacklogVoices(int32_t item) {
  const char* names[16] = {};
  int32_t n = I().logEntryVoiceNames(item, names);
  if (n <= 0 || !names[0]) return;
  // The array holds 16 names, so a larger count must not reach the player.
  if (n > 16) n = 16;
  int32_t key = -1;
  const int32_t volume = Snd_LookupVoiceSettings(names[0], &key);
  if (volume == 0) return;
  // Multiplied in 64 bits, since two values of 50000 would already overflow 32. The division drops
  // the remainder: 5000 with a voice volume of 8000 gives 4000.
  const int64_t scaled = static_cast<int64_t>(volume) * g_VoiceVolume / 10000;
  Snd_PlayVoiceList(n, names, -1, key, static_cast<int32_t>(scaled));
}

}  // namespace

// [SECTION] left button up
int Inp_OnLeftButtonUp(uintptr_t, intptr_t lparam) {
  // Stands before the Blocked() check, so a click closes the pause overlay even while input is
  // blocked.
  if (W() == kWaitEscPause) {
    CloseEscPause();
    return 0;
  }
  if (!Blocked()) {
    // When the cursor does not accept the release, the hit test is left out and the click goes
    // straight to the jump handler.
    if (I().cursorExists() && I().cursorOnRelease()) {
      // Letting go of a dragged thumb is no click: the page does not turn.
      if (I().cursorReleaseEndedDrag()) return 0;
      int32_t owner = 0, item = 0, value = -1;
      const int32_t kind = I().hitChooseFocused(&owner, &item, &value);
      switch (kind) {
        case 1:
          // The list was hit but no item chosen: the click may stop skip and auto, and is then
          // used up.
          if (value == -1) {
            StopOnClick();
            return 0;
          }
          if (!I().choiceExists()) {
            break;
          }
          I().choiceDelete();
          W() = kWaitNone;
          ContinueAt(value);
          LeaveAutoAfterChoice();
          MsgWin_ClearText();
          return 1;
        case 2: {
          const Routed r = OnButtonChosen(owner, item, value);
          if (r == Routed::kFailed) return -1;
          if (r == Routed::kDone) return 0;
          break;
        }
        case 3:
          // Outside the backlog the hit is not used up; it goes on to the jump handler and the
          // wait state.
          if (!g_InBacklogLevel) {
            break;
          }
          ReplayBacklogVoices(item);
          return 0;
        case 4:
          if (!g_InBacklogLevel) {
            break;
          }
          if (owner == 0x20020000) I().logLayout(-1);
          return 0;
        case 5:
          if (g_InBacklogLevel && owner == 0x20020000) I().logLayout(-1);
          return 0;
        case 6: {
          // The ids are laid out as in ValueDispatch, but the option screen is told through its
          // release calls. In the backlog, value 0 lays the log out again and 0x800000 leaves it.
          const uint32_t base = static_cast<uint32_t>(owner) & ~0xFFu;
          if (owner == 0x20010000) {
            I().optOnScrollBar(item);
          } else if (base >= 0x20010100u && base <= 0x20010400u && (base & 0xFFu) == 0) {
            I().optOnSliderMoved(static_cast<int32_t>((base >> 8) & 0xFF), owner & 0xFF);
          } else if (owner == 0x20020000) {
            if (g_InBacklogLevel) {
              if (value == 0) I().logLayout(-1);
              if (value == 0x800000) I().leaveBacklogLevel();
            }
          } else if (owner >= 0 && owner < kScriptScrollBarSlots) {
            I().scrollBarApply(owner);
          }
          return 0;
        }
        case 7:
          // Backlog and sub-modes are left before the call, so that its frame is pushed from the
          // state the script is back in, not from the screen on top of it.
          if (g_InBacklogLevel) I().leaveBacklogLevel();
          Vm_UnwindSubModes();
          return CallScript(value) < 0 ? -1 : 0;
        case 8:
          return 0;
        default:
          break;
      }
    }
    // Step 4: the left-button jump handler.
    const int r = FireHandler(kWmLButtonUp, 0, false);
    // A handler replaces the default: once one was called, the wait is not advanced by the same
    // click.
    if (r != 0) return r < 0 ? -1 : 0;
  }
  // Also reached while input is blocked: the block shuts out widgets and jump handlers, but a
  // click still advances the wait.
  AdvanceWait(false, lparam);
  return 0;
}

// [SECTION] advance (Enter, Space)
int Inp_OnAdvance() {
  if (!Blocked()) {
    if (EndMovieOrPause()) return 0;
    // A running battle gets Enter first; only a key it does not take goes on to the steps below.
    if (W() == kWaitBattle && I().btlIsRunning() && I().btlOnKey(kKeyEnter)) return 0;
    const int fired = FireHandler(kWmKeyDown, kVkReturn, false);
    if (fired != 0) return fired < 0 ? -1 : 0;
    // The clicked button is still animating and its after-click action is due, so Enter must not
    // choose another button meanwhile.
    if (W() == kWaitClickedButton) return 0;
    if (QuestionUp() && I().dlgOnKey(kKeyEnter)) return 0;
    const int32_t focused = I().chooseFocused();
    // -2 means that the key was used up with nothing to run, -1 that nothing is focused. Any other
    // value is a system command or a script offset to call.
    if (focused == -2) return 0;
    if (IsSystemCommand(focused)) {
      RunSystemCommand(focused);
      return 0;
    }
    if (focused != -1) return CallScript(focused) < 0 ? -1 : 0;
    // Starts at 1 because group 0 continues the script instead of calling it and is handled in
    // AdvanceWait. The first group that yields a value ends the search.
    for (int32_t slot = 1; slot < kScriptButtonSlots; ++slot) {
      if (!I().buttonExists(slot) || !I().buttonIsActive(slot) || I().buttonInputLevel(slot) != L()) continue;
      bool animates = false;
      const int32_t v = I().buttonOnKey(slot, kKeyEnter, &animates);
      if (v == -1) continue;
      return RunButtonValue(slot, v, animates) ? 0 : -1;
    }
  }
  AdvanceWait(true, 0);
  return 0;
}

// [SECTION] right button, Esc, keys, wheel, extra buttons
int Inp_OnRightButtonUp() {
  I().cursorEndDrag();
  // Comes before the Blocked() check, so a running battle can be skipped even while input is
  // blocked.
  if (W() == kWaitBattle && I().btlIsRunning()) {
    I().btlRequestSkip();
    return 0;
  }
  if (Blocked()) return 0;
  if (EndMovieOrPause()) return 0;
  const int fired = FireHandler(kWmRButtonUp, 0, false);
  if (fired != 0) return fired < 0 ? -1 : 0;
  if (g_InBacklogLevel) {
    I().leaveBacklogLevel();
    return 0;
  }
  switch (W()) {
    case kWaitSaveScreen:
      // The screen closes only when it reports no step of its own to go back. The wait to return
      // to comes from the close call, and the level raised at opening is lowered again.
      if (!I().saveScreenBack()) {
        W() = I().saveScreenClose();
        LowerLevel();
      }
      return 0;
    case kWaitOptionScreen:
      I().optCancel();
      return 0;
    case kWaitConfirmDialog:
      AnswerScriptQuestionNo();
      return 0;
    case kWaitHiddenWindow:
      if (MsgWin_IsHiddenUntilClick()) {
        ReopenAfterHide();
        return 0;
      }
      break;
    case kWaitStatusViewer:
      W() = I().statusViewClose();
      LowerLevel();
      return 0;
    case kWaitStageSelect:
    case kWaitPartySelect:
    case kWaitVersusSelect:
    case kWaitVersusSettings:
      if (I().selectCancel(W())) return 0;
      break;
    default:
      break;
  }
  // Reached when nothing above took the click: 0 hides the message window, 1 opens the options, 2
  // the save screen; other values do nothing.
  switch (g_RightClickAction) {
    case 0:
      if (MsgWin_Exists() && MsgWin_IsShown()) {
        // The list or group is put away first, and the current wait is handed to
        // MsgWin_HideUntilClick before it is overwritten, so that ReopenAfterHide can bring both
        // back.
        if (W() == kWaitChoiceList) I().choiceClose();
        if (W() == kWaitButtonGroup) I().buttonHide(0);
        MsgWin_HideUntilClick(W());
        W() = kWaitHiddenWindow;
      }
      break;
    case 1:
      if (!Vm_CanEnterLevel()) break;
      // The screen is opened with the new level but the old wait, so the wait may change only
      // after it has opened. If it does not open, the level is taken back.
      L() += 1;
      if (I().optOpen(L(), W())) {
        W() = kWaitOptionScreen;
      } else {
        LowerLevel();
      }
      break;
    case 2:
      if (!Vm_CanEnterLevel()) break;
      L() += 1;
      if (I().saveScreenOpen(kSaveScreenSave, L(), W())) {
        W() = kWaitSaveScreen;
      } else {
        LowerLevel();
      }
      break;
    default:
      break;
  }
  return 0;
}

int Inp_OnEscape() {
  if (W() == kWaitEscPause) {
    // Hides without asking whether the overlay was shown, so Esc leaves this wait in any case,
    // unlike CloseEscPause.
    I().pauseHide();
    PopAndContinue();
    return 1;
  }
  // Esc answers an open question "no" (the script's closes as a right click
  // does; a screen reads the answer at its next update) rather than opening
  // the pause or the quit question over it.
  if (QuestionUp()) {
    if (W() == kWaitConfirmDialog) {
      AnswerScriptQuestionNo();
    } else {
      I().dlgSetAnswer(kDlgButtonNo);
    }
    return 1;
  }
  // Bits 8 to 11 decide what Esc does: 0 opens the pause, 1 returns 0 to the caller, any other
  // value returns 1 with nothing opened. A word of 0x0100 gives mode 1.
  const uint32_t mode = (g_BackgroundWord >> 8) & 0xF;
  if (mode == 0) return OpenPause(0) < 0 ? -1 : 1;
  return mode == 1 ? 0 : 1;
}

int Inp_OnKey(int32_t key) {
  if (Blocked() || W() == kWaitMovie) return 0;
  if (W() == kWaitEscPause) {
    CloseEscPause();
    return 0;
  }
  if (W() == kWaitBattle && I().btlIsRunning() && I().btlOnKey(key)) return 0;
  // A question is modal: the arrows go between its buttons, before the
  // screen that asked it sees them.
  const bool arrow = key == kVkLeft || key == kVkRight || key == kVkUp || key == kVkDown;
  if (arrow && QuestionUp()) {
    I().dlgOnKey(key);
    return 0;
  }
  if (W() == kWaitSaveScreen && I().saveScreenKey(key)) return 0;
  if ((W() == kWaitStageSelect || W() == kWaitPartySelect) && I().selectKey(W(), key)) return 0;
  // The script's handler comes after the question and the screens but before the backlog and the
  // choice widgets, so it can replace their use of the arrows.
  const int fired = FireHandler(kWmKeyDown, static_cast<uintptr_t>(key), false);
  if (fired != 0) return fired < 0 ? -1 : 0;
  if (g_InBacklogLevel) {
    I().logScrollByKey(key);
    return 0;
  }
  if (!arrow) return 0;
  if (I().choiceExists()) {
    // The result is ignored: an arrow only moves within the list, and choosing is left to Enter.
    I().choiceOnKey(key, 1);
    return 0;
  }
  for (int32_t slot = 0; slot < kScriptButtonSlots; ++slot) {
    // Only the first active group of this level gets the arrow; the break keeps a second one from
    // moving with it.
    if (I().buttonExists(slot) && I().buttonIsActive(slot) && I().buttonInputLevel(slot) == L()) {
      bool animates = false;
      I().buttonOnKey(slot, key, &animates);
      break;
    }
  }
  return 0;
}

int Inp_OnFunctionKey(int32_t key) {
  if (Blocked() || W() == kWaitMovie) return 0;
  if (W() == kWaitEscPause) {
    CloseEscPause();
    return 0;
  }
  if (W() == kWaitBattle && I().btlIsRunning() && I().btlOnKey(key)) return 1;
  const int32_t r = I().dispatchKey(key, L());
  // -1 means that no binding took the key and -2 that it is used up. Other results use the same
  // values as group buttons: skip, auto, system command or script offset.
  if (r == -1) return 0;
  if (r == -2) return 1;
  if (IsSkipValue(r)) {
    MsgWin_SkipControl(kMsgSkipToggle);
    return 1;
  }
  if (static_cast<uint32_t>(r) == kAutoButton) {
    ToggleAuto();
    return 1;
  }
  if (IsSystemCommand(r)) {
    RunSystemCommand(r);
    return 1;
  }
  if (g_InBacklogLevel) I().leaveBacklogLevel();
  Vm_UnwindSubModes();
  return CallScript(r) < 0 ? -1 : 1;
}

int Inp_OnMouseWheel(uintptr_t wparam, intptr_t) {
  if (W() == kWaitBattle || W() == kWaitMovie || W() == kWaitEscPause || Blocked()) return 0;
  // Under a question the wheel neither opens the backlog nor clicks (its
  // click would choose the hovered answer).
  if (QuestionUp()) return 0;
  const int32_t delta = PlatWin_HighSigned(static_cast<intptr_t>(wparam));
  if (g_InBacklogLevel) {
    // A turn the log cannot use for scrolling leaves the backlog.
    if (!I().logScrollByWheel(delta)) I().leaveBacklogLevel();
    return 0;
  }
  if (W() == kWaitOptionScreen) {
    I().optScrollBy(delta);
    return 0;
  }
  if (W() == kWaitSaveScreen) {
    I().saveScreenScroll(delta);
    return 0;
  }
  const int fired = FireHandler(kWmMouseWheel, wparam, true);
  if (fired != 0) return fired < 0 ? -1 : 0;
  // Without a handler, turning away opens the backlog at the current script position, and turning
  // toward the user counts as a click to advance.
  if (delta > 0) {
    I().enterBacklogLevel(g_ScriptIp);
  } else {
    I().postAdvanceClick();
  }
  return 0;
}

int Inp_OnExtraButtonUp(uintptr_t wparam) {
  if (Blocked()) return 0;
  if (W() == kWaitEscPause) {
    CloseEscPause();
    return 0;
  }
  // Extra buttons have no default action, so "called" and "no handler" both give 0 and only a
  // failed call shows.
  const int fired = FireHandler(kWmXButtonUp, wparam, false);
  return fired < 0 ? -1 : 0;
}

int Inp_OnPadButton(int32_t code) {
  // A running battle gets every pad code, and one it does not use stops here, so it cannot open a
  // menu or advance the script behind the battle.
  if (W() == kWaitBattle && I().btlIsRunning()) return I().btlOnKey(code) ? 1 : 0;
  if (code == kPadButtonRight) return Inp_OnRightButtonUp();
  if (code == kPadButtonAdvance) return Inp_OnAdvance();
  return 0;
}

void Inp_MoveCursorToButton(CButton* group, int32_t index) {
  int32_t x = 0, y = 0;
  // The checks run from left to right: a null group or a missing cursor ends them before the
  // centre is asked for, and the cursor moves only when a centre was found.
  if (group && I().cursorExists() && I().buttonGetCentre(group, index, &x, &y)) I().cursorMoveTo(x, y);
}

// [SECTION] skip key
void Inp_PollSkipKey() {
  // Copies the key's present state into the mode bit at each call, so the bit clears by itself at
  // the next poll after release and needs no key-up event.
  if (I().isSkipKeyDown()) {
    g_ModeWord |= kModeCtrlKey;
  } else {
    g_ModeWord &= ~kModeCtrlKey;
  }
}
