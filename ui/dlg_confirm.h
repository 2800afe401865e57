#pragma once
// The yes/no confirm dialog: one window picture, a message picture chosen by
// the question's type, a "yes" and a "no" button. There is one dialog, made
// at the engine start (Dlg_Init) and deleted at its stop (Dlg_Shutdown).
//
// Asking: Dlg_Ask(type, level, skippable) shows the question at an input
// level and returns at once; the asker then polls Dlg_GetAnswerOr3 once per
// frame until it is not 0, and closes the dialog with Dlg_Close. The script
// asks through wait state 25; the screens (option, save/load, selection) ask
// for their own questions the same way:
//
//   const int32_t r = Dlg_Ask(kDlgTypeQuit, level, true);
//   if (r == kDlgAskPending) confirming = true;   // else 1: yes at once, 3: no dialog
//   ...each update: const int32_t a = Dlg_GetAnswerOr3();
//                   if (a != kDlgPending) { Dlg_Close(); yes = a == kDlgYes; }
//
// (3 there means no question is left to wait for: no dialog, or it was
// closed under the asker, by a right click or an unwind.)
//
// Only one question is up at a time: asking while one is open replaces it
// (the open one is closed, the new type shows, the answer starts pending
// again); a type outside the table is refused and changes nothing. Once
// answered, the answer stays until the dialog is closed or asked again, so a
// later click cannot take it back. A chosen button is reported after its
// press has shown (and its click sounded), a few frames later.
//
// Clicks and keys reach it through the input code: the buttons' hit region
// (owner id kDlgGroupId) answers clicks, a plane under them takes every other
// click at its level; Dlg_OnKey takes Enter, Space and the arrow keys.
//
// Main thread only.
#include <cstdint>

class CButton;

inline constexpr int32_t kDlgGroupId = 0x10070000;
inline constexpr int32_t kDlgRegionPriority = 13;
inline constexpr int32_t kDlgWindowPriority = 30;
inline constexpr int32_t kDlgMessagePriority = 31;
inline constexpr int32_t kDlgButtonPriority = 32;
inline constexpr int32_t kDlgButtonValue = static_cast<int32_t>(0xFF060001u);
// Question types with a message of the second sheet have this bit.
inline constexpr int32_t kDlgSecondSheet = 0x10000;

// Question types the screens ask (the script may ask any type of the table).
inline constexpr int32_t kDlgTypeResetPages = 1;  // the option screen's page defaults
inline constexpr int32_t kDlgTypeQuit = 2;
inline constexpr int32_t kDlgTypeDeleteSave = 3;
inline constexpr int32_t kDlgTypeBackToStart = 4;
inline constexpr int32_t kDlgTypeCopyOverSave = 5;
inline constexpr int32_t kDlgTypeOverwriteSave = 6;
inline constexpr int32_t kDlgTypeLoadSave = 7;
inline constexpr int32_t kDlgTypeQuickLoad = 8;
inline constexpr int32_t kDlgTypeClearRecords = 9;  // 9, 10, 11: record tables 0, 1, 2
inline constexpr int32_t kDlgTypePartyReady = kDlgSecondSheet | 7;       // the versus select's first side
inline constexpr int32_t kDlgTypeRivalPartyReady = kDlgSecondSheet | 8;  // and its second

// Buttons of the group.
enum DlgButton : int32_t { kDlgButtonYes = 0, kDlgButtonNo = 1, kDlgButtonPlane = 2 };

// Dlg_Ask results.
enum DlgAskResult : int32_t {
  kDlgAskPending = 0,    // the question is up
  kDlgAskYesAtOnce = 1,  // skippable, and confirmations are off: yes without asking
  kDlgAskNoDialog = 3,   // no dialog, or a type outside the table
};
// Dlg_GetAnswer results.
enum DlgAnswer : int32_t { kDlgPending = 0, kDlgYes = 1, kDlgNo = 2, kDlgNoDialog = 3 };

// The neighbours the dialog reaches above its layer; empty hooks are skipped.
struct DlgServices {
  // The system voice of an event (pan centre, key -2, the system-voice volume).
  void (*playSystemVoice)(int32_t event) = nullptr;
  // An automatic pointer move to the centre of a button of the group.
  void (*moveCursorToButton)(CButton* group, int32_t index) = nullptr;
};
DlgServices& Dlg_Services();

// True when the dialog was made; false when it exists already or its
// pictures cannot be made (then every question answers 3).
bool Dlg_Init();
// Closes and deletes the dialog.
void Dlg_Shutdown();
bool Dlg_Exists();

// True for a type of the message table (1..11, 0x10001..0x10008).
bool Dlg_IsKnownType(int32_t type);
int32_t Dlg_Ask(int32_t type, int32_t level, bool skippable);
void Dlg_Close();
// kDlgPending, kDlgYes or kDlgNo; kDlgPending without a dialog.
int32_t Dlg_GetAnswer();
// The same, but kDlgNoDialog without a dialog or when no question is up (it
// was closed under the asker): what an asker should poll, so that it never
// waits on a question that is gone.
int32_t Dlg_GetAnswerOr3();
// The open type, 0 when closed or without a dialog.
int32_t Dlg_GetType();
// The input level of the open question, -1 when closed.
int32_t Dlg_GetLevel();
// A chosen button: yes or no answers a pending question; the plane (or any
// other index) answers nothing.
void Dlg_SetAnswer(int32_t buttonIndex);
// Enter and Space choose the hovered button (the first press, with none
// hovered, hovers "yes"); Left, Right, Up and Down move between the two.
// True when the dialog is up and took the key.
bool Dlg_OnKey(int32_t key);

// The button group, for the input code's cursor move and the tests.
CButton* Dlg_Buttons();
