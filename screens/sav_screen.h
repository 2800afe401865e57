#pragma once
// The save and load screens' front end: the calls the rest of the program
// makes, the state word and the codes both screens share.
//
// One screen lives for the whole run, chosen by the title at start-up: the
// grid screen (screens/sav_grid.h) for the first title, the list screen
// (screens/sav_list.h) for the second. Opening and closing only show and hide
// it. The script opens it one script level deeper and waits in wait state 24;
// the frame driver calls Ui_UpdateSaveScreen each frame and acts on its code.
//
// Main thread only.
#include <cstdint>

#include "core/base/sys_constants.h"

// --- state word ---------------------------------------------------------------------
// Bits 24-31 the mode, bits 16-23 the action to run at the next update, bits
// 8-15 a pending question, the low byte the grid's sub-mode. 0 = closed.
// The modes kSaveScreenSave and kSaveScreenLoad: core/base/sys_constants.h.
inline constexpr uint32_t kSavModeMask = 0xFF000000u;
inline constexpr uint32_t kSavSubMask = 0xFF;
inline constexpr uint32_t kSavSubDelete = 1;
inline constexpr uint32_t kSavSubCopySource = 2;
inline constexpr uint32_t kSavSubCopyTarget = 3;
inline constexpr int kSavQuestionShift = 8;
inline constexpr int kSavActionShift = 16;
enum SavQuestion : uint32_t {
  kSavAskNone = 0,
  kSavAskSaveEmpty = 1,
  kSavAskOverwrite = 2,
  kSavAskLoad = 3,
  kSavAskDelete = 4,
  kSavAskCopyOver = 5,
  kSavAskQuickLoad = 6,
};
enum SavAction : uint32_t {
  kSavActNone = 0,
  kSavActSave = 1,
  kSavActLoad = 2,
  kSavActCopy = 3,
  kSavActDelete = 4,
  kSavActQuickSaved = 6,
  kSavActQuickLoad = 7,
};
constexpr uint32_t Sav_QuestionOf(uint32_t state) { return (state >> kSavQuestionShift) & 0xFF; }
constexpr uint32_t Sav_ActionOf(uint32_t state) { return (state >> kSavActionShift) & 0xFF; }

// Codes of Ui_UpdateSaveScreen (the frame driver reads them as a
// SaveScreenResult).
inline constexpr int32_t kSavUpdateOpen = 0;
inline constexpr int32_t kSavUpdateClosed = kSaveScreenClosed;
inline constexpr int32_t kSavUpdateLoad = kSaveScreenLoadSlot;
inline constexpr int32_t kSavUpdateQuickLoad = kSaveScreenQuickLoad;
inline constexpr int32_t kSavUpdateNoScreen = -1;

// Button group ids of the screens (kind = the low byte, see Ui_SaveScreenCommand).
inline constexpr int32_t kSavGroupBase = 0x10050000;

// Sounds and voices of the screens.
inline constexpr int32_t kSavSeDone = 120;   // "sys_se_k10": a save, copy, delete or quick save was made
inline constexpr int32_t kSavSeMove = 115;   // "sys_se_k42": the list moved
inline constexpr int32_t kSavVoiceSaved = 3;  // system voice after a save
inline constexpr int32_t kSavVoiceLoadQuestion = 4;
inline constexpr int32_t kSavNoticeLayer = 28;
inline constexpr uint32_t kSavNoticeQuick = 0x2;     // g_NoticeWord: notices after quick saves and loads
inline constexpr uint32_t kSavNoticeConfirm = 0x4;   // g_NoticeWord: confirmations

// The yes/no questions the grid screen asks. The confirm dialog belongs to
// the widget subsystem; these hooks are the screens' whole use of it. The
// defaults answer "no dialog": a question that cannot be asked is not asked,
// and the action runs as it does with confirmations switched off.
struct SavDialogHooks {
  // -> 0 the question is open, 1 answered yes at once (confirmations off),
  //    3 there is no dialog.
  int32_t (*ask)(int32_t type, int32_t level, bool skippable);
  // -> 0 pending, 1 yes, 2 no, 3 closed or no dialog.
  int32_t (*answer)();
  void (*close)();
};
SavDialogHooks& Sav_DialogHooks();
void Sav_ResetDialogHooks();

// The local time the grid screen dates its slot pictures with (the system's
// by default; tests fix it).
struct PlatLocalTime;
using SavClockFn = bool (*)(PlatLocalTime* out);
SavClockFn& Sav_ScreenClockHook();

// --- front end ----------------------------------------------------------------------
// style 0 the grid screen, 1 the list screen (the title mode). False when the
// screen cannot be made (the front end then answers as if none existed).
bool Ui_CreateSaveScreen(int32_t style);
void Ui_DestroySaveScreen();
// Stores the return value, then opens; refused while the mode's system switch
// is off (switch 1 saving, 2 loading).
bool Ui_OpenSaveScreen(uint32_t mode, int32_t level, int32_t return_state);
// Hides the screen (and any question) and returns the value given at opening.
int32_t Ui_CloseSaveScreen();
// -> kSavUpdate*.
int32_t Ui_UpdateSaveScreen();
// The slot to load: the grid's chosen slot, the list's selected one (the
// quick-save slot after a quick load); -1 without a screen.
int32_t Ui_GetSaveScreenCursor();
// Quick save while the screen is closed: the grid into the next position of
// the quick-save ring (page 10), the list into slot 0. True when written;
// the script then waits in state 24 for the notice.
bool Ui_QuickSave(int32_t return_state);
// The grid's second ring (page 9); false for the list.
bool Ui_QuickSaveRing9(int32_t return_state);
// Quick load while the screen is closed. The grid chooses the newest quick
// save of page 10 and asks; the list loads its quick save (slot 0) without a
// question. False when there is no loadable quick save.
bool Ui_RequestCloseSaveScreen(int32_t return_state, int32_t level);
// A button event of the screen's groups (kind: the group id's low byte).
void Ui_SaveScreenCommand(int32_t kind, int32_t value);
// Right button: non-zero when the screen took it and stays open; 0 when it
// closed (the caller then leaves the wait state).
int32_t Ui_SaveScreenBack();
// Keys while open (the list screen's arrows); true when taken.
bool Ui_SaveScreenKey(int32_t key);
// Enter and Space (the list screen).
void Ui_SaveScreenCancel();
// The wheel (the list screen).
void Ui_SaveScreenScroll(int32_t delta);
// A left click at (x, y) of the 1024 x 614 screen that no widget took: the
// screens' own hit test over their buttons and slots. True when it hit.
bool Ui_SaveScreenClick(int32_t x, int32_t y);
// The remembered cursor for the system data: four words.
void Ui_StoreSaveScreenCursor(int32_t* out);
// The screen's state word (0 without a screen).
uint32_t Ui_SaveScreenState();

// The screen the title made (null for the other one, or before start-up);
// for tests and the composition root.
class SaveGridScreen;
class SaveListScreen;
SaveGridScreen* Ui_GridScreen();
SaveListScreen* Ui_ListScreen();
