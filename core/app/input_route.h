#pragma once
// Input routing: the window procedure hands every mouse, wheel and key
// message to one handler here, and each handler offers the event to its own
// fixed sequence of receivers - the Esc pause screen, the battle, the widgets
// and hit regions, the current level's script jump handlers, and last the
// thing the script waits for (the wait state). The first receiver that takes
// the event ends the sequence. The game controller is polled once per frame
// and turned into the same key events.
//
// The receivers that live in other subsystems are reached through
// g_InputServices (defaults: "absent"; the composition root, App_WireInput,
// joins the services that exist), so the order of receivers is tested with
// fakes and nothing here needs a desktop.
//
// Results of the handlers: 0 done, 1 taken (Inp_OnEscape, Inp_OnFunctionKey,
// and a choice made from the choice list), -1 a call frame could not be
// pushed (the event is lost, the script continues as before).
//
// Main thread only.
#include <cstdint>

struct PlatWindow;
class CButton;

// --- receivers in other subsystems ----------------------------------------------
struct InputServices {
  // mouse cursor object
  void (*cursorOnPress)(int32_t level);
  bool (*cursorOnRelease)();  // true when the release completes a click widgets may take
  // The release that cursorOnRelease just ended was a slider drag's: the
  // release belongs to the drag, not to the widgets or the waiting script.
  bool (*cursorReleaseEndedDrag)();
  void (*cursorOnMove)(int32_t x, int32_t y);
  void (*cursorBeginDrag)();
  void (*cursorEndDrag)();
  void (*cursorMoveTo)(int32_t x, int32_t y);
  bool (*cursorExists)();
  // a window message's packed point to game coordinates
  void (*unmapPoint)(intptr_t lparam, int32_t* x, int32_t* y);
  void (*menuCollapseIfUnhovered)();

  // hit regions and the UI event queue
  bool (*hitOnMouseMove)(int32_t x, int32_t y, int32_t level);
  int32_t (*uiPopEvent)(int32_t* data);
  int32_t (*hitPressScrollTrack)(int32_t x, int32_t y, int32_t level, int32_t* sourceId);  // 9: moved
  int32_t (*hitChooseFocused)(int32_t* owner, int32_t* item, int32_t* value);  // kind, 0 none
  int32_t (*dispatchKey)(int32_t key, int32_t level);
  int32_t (*chooseFocused)();

  // value receivers
  void (*optScroll)(int32_t value);
  void (*optOnSlider)(int32_t page, int32_t slider, int32_t value);
  void (*optOnScrollBar)(int32_t item);
  void (*optOnSliderMoved)(int32_t page, int32_t slider);
  void (*scrollBarApply)(int32_t slot);  // CScrollBar::ApplyValue of a script slider that exists

  // choice list
  bool (*choiceExists)();
  bool (*choiceIsOpen)();
  void (*choiceDelete)();
  void (*choiceOpen)();
  void (*choiceClose)();
  int32_t (*choiceOnKey)(int32_t key, int32_t flag);  // jump target, -1 none

  // button groups (script slots 0..31)
  bool (*buttonExists)(int32_t slot);
  bool (*buttonIsActive)(int32_t slot);
  int32_t (*buttonInputLevel)(int32_t slot);
  int32_t (*buttonAfterClick)(int32_t slot);
  void (*buttonSuspend)(int32_t slot);
  void (*buttonHide)(int32_t slot);
  void (*buttonDelete)(int32_t slot);  // deletes the group and empties the slot
  void (*buttonEnable)(int32_t slot, int32_t afterClick);
  int32_t (*buttonOnKey)(int32_t slot, int32_t key, bool* animates);  // value, -1 none
  // CButton::GetButtonCentre of any group (the confirm dialog's included).
  bool (*buttonGetCentre)(CButton* group, int32_t index, int32_t* x, int32_t* y);

  // backlog
  int32_t (*logEntryVoiceNames)(int32_t item, const char* names[16]);  // count
  void (*logLayout)(int32_t value);
  void (*logScrollByKey)(int32_t key);
  bool (*logScrollByWheel)(int32_t delta);  // false when nothing moved
  bool (*logSelectByButton)(int32_t item);
  int32_t (*logSelectedAction)();  // script offset to continue at
  bool (*enterBacklogLevel)(const uint32_t* returnIp);
  void (*leaveBacklogLevel)();

  // screens
  bool (*pauseHideIfShown)();
  void (*pauseHide)();
  bool (*pauseShow)(int32_t fromOptions);  // false: no overlay, the wait state stays
  bool (*optOpen)(int32_t level, int32_t returnState);
  void (*optCancel)();
  int32_t (*optOnFooterButton)(int32_t item);
  int32_t (*optOnPageButton)(int32_t page, int32_t button, int32_t item);
  void (*optScrollBy)(int32_t delta);
  bool (*saveScreenOpen)(uint32_t mode, int32_t level, int32_t returnState);
  bool (*saveScreenBack)();
  int32_t (*saveScreenClose)();
  bool (*saveScreenKey)(int32_t key);
  void (*saveScreenCancel)();
  void (*saveScreenScroll)(int32_t delta);
  void (*saveScreenCommand)(int32_t n, int32_t item);
  // A left click in the save screen that no widget took (screen coordinates);
  // true when it hit one of the screen's buttons or slots.
  bool (*saveScreenClick)(int32_t x, int32_t y);
  void (*dlgSetAnswer)(int32_t item);
  void (*dlgClose)();
  int32_t (*dlgLevel)();              // the open question's input level, -1 none
  bool (*dlgOnKey)(int32_t key);      // Enter, Space and the arrows; true when taken
  int32_t (*statusViewClose)();
  bool (*selectCancel)(int32_t waitState);  // waits 95..98
  bool (*selectKey)(int32_t waitState, int32_t key);  // waits 95, 96

  // battle
  bool (*btlIsRunning)();
  bool (*btlOnKey)(int32_t code);
  void (*btlOnMousePress)(int32_t x, int32_t y);
  void (*btlOnMouseMove)(int32_t x, int32_t y);
  void (*btlOnMouseRelease)(int32_t x, int32_t y);
  void (*btlRequestSkip)();

  // movies, system commands, the advance click, the Ctrl key
  void (*freeScreenMovies)();
  int32_t (*runSystemCommand)(uint32_t command);  // the next wait state, 0 none
  void (*postAdvanceClick)();
  bool (*isSkipKeyDown)();  // the window is active and Ctrl is held
};

extern InputServices g_InputServices;
void Inp_ResetServices();

// --- the handlers (window procedure) ------------------------------------------
int Inp_OnLeftButtonDown(intptr_t lparam);
int Inp_OnLeftButtonUp(uintptr_t wparam, intptr_t lparam);
int Inp_OnCursorRelease();
int Inp_OnRightButtonDown();
int Inp_OnRightButtonUp();
int Inp_OnMiddleButtonUp();
int Inp_OnExtraButtonUp(uintptr_t wparam);
int Inp_OnMouseMove(uintptr_t wparam, intptr_t lparam);
int Inp_OnMouseWheel(uintptr_t wparam, intptr_t lparam);
int Inp_OnAdvance();  // Enter, Space, controller button 257
int Inp_OnEscape();
int Inp_OnKey(int32_t key);          // arrows, PageUp, PageDown, End, Home
int Inp_OnFunctionKey(int32_t key);  // every other key; F1..F5 on release

// --- main loop and frame driver ----------------------------------------------------
void Inp_PollSkipKey();
int Inp_ProcessMouseMove();
void Inp_PollController();

// --- misc --------------------------------------------------------------------------
// The script offset of the current level's jump handler for an event, 0 when
// none (also while input is blocked and in the Esc pause). event: a window
// message (left/right button up, key down with wparam the key, wheel with the
// wheel flag, extra button up with wparam).
int32_t Inp_GetJumpHandler(uint32_t event, uintptr_t wparam, intptr_t lparam, bool wheel);
void Inp_MoveCursorToButton(CButton* group, int32_t index);
int Inp_OnPadButton(int32_t code);  // 256..259

// Pending mouse move (read by tests).
extern intptr_t g_PendingMousePos;
extern bool g_PendingMouseMoved;

// --- game controller -----------------------------------------------------------------
inline constexpr int32_t kPadInputs = 8;
inline constexpr int32_t kPadAxisThreshold = 100;
inline constexpr int32_t kPadButtonRight = 256;   // acts as a right-button release
inline constexpr int32_t kPadButtonAdvance = 257; // acts as Enter
struct PadInputState {
  int32_t previous;
  int32_t current;
  int32_t held;  // frames held (kept, not used)
};
extern PadInputState g_PadInputs[kPadInputs];

bool Inp_InitController(PlatWindow* window);
void Inp_FreeController();
void Inp_SetControllerInput(int32_t input, bool pressed);
// One frame's controller reading (axes -1000..1000, buttons bit n = button n)
// turned into inputs 0..7; Inp_PollController reads the platform and calls it.
void Inp_ApplyPadState(int32_t x, int32_t y, uint32_t buttons);

