#pragma once
// UI widget services the engine core uses: the script's widget slots, the
// mouse-cursor object, popup menus, hit regions with the UI event queue, key
// routes and the yes/no confirm dialog.
//
// Until the widget subsystem lands these do the least the engine needs: the
// widget classes exist with their deleting destructors (so the engine stop can
// free the slots), the cursor object keeps its settings, hit regions, menus and
// routes are empty, and the confirm dialog never opens (Dlg_Ask -> 3).
#include <cstdint>

struct PlatWindow;

inline constexpr int kScriptButtonSlots = 32;
inline constexpr int kScriptScrollBarSlots = 10;

// --- widgets -------------------------------------------------------------------
// Each widget class's first virtual operation is its deleting destructor.

class CTextBrunch {  // the script's choice list
 public:
  CTextBrunch() = default;
  virtual ~CTextBrunch() = default;
  bool IsOpen() const { return open_; }

 protected:
  bool open_ = false;
};

class CButton {  // a button group
 public:
  CButton(int32_t group_id, int32_t input_level) : group_id_(group_id), input_level_(input_level) {}
  virtual ~CButton() = default;
  bool IsActive() const { return false; }
  void Suspend() {}
  void Hide() {}
  bool IsHoverAnimDone() const { return true; }
  int32_t InputLevel() const { return input_level_; }
  int32_t AfterClickAction() const { return after_click_action_; }

 protected:
  int32_t group_id_;
  int32_t input_level_;
  int32_t after_click_action_ = 1;
};

class CScrollBar {  // a slider
 public:
  CScrollBar(int32_t bar_id, int32_t input_level) : bar_id_(bar_id), input_level_(input_level) {}
  virtual ~CScrollBar() = default;
  int ShownState() const { return 0; }

 protected:
  int32_t bar_id_;
  int32_t input_level_;
};

class CMouseCursor {
 public:
  CMouseCursor() = default;
  virtual ~CMouseCursor() = default;
  void SetWindow(PlatWindow* window) { window_ = window; }
  // kind 0 the system arrow, 1 and 2 the game's own cursors.
  void SetKind(int32_t kind) { kind_ = kind; }
  void SetIdleFrames(int32_t frames) { idle_frames_ = frames; }
  void SetMoveSpeed(int32_t speed) { move_speed_ = speed > 10000 ? 10000 : speed; }
  void SetWindowInactive(bool on) { inactive_ = on; }
  void Release() {}
  void MoveTo(int32_t, int32_t) {}
  void OnPress(int32_t) {}
  bool OnRelease() { return true; }
  void OnMove(int32_t, int32_t) {}
  void Update() {}
  void Draw() {}

  PlatWindow* Window() const { return window_; }
  int32_t Kind() const { return kind_; }
  int32_t IdleFrames() const { return idle_frames_; }
  int32_t MoveSpeed() const { return move_speed_; }
  bool WindowInactive() const { return inactive_; }

 private:
  PlatWindow* window_ = nullptr;
  int32_t kind_ = 0;
  int32_t idle_frames_ = 0;
  int32_t move_speed_ = 0;
  bool inactive_ = false;
};

// The script's widget slots (kept here until the widget instructions land).
extern CTextBrunch* g_ChoiceList;
extern CButton* g_ScriptButtons[kScriptButtonSlots];
extern CScrollBar* g_ScriptScrollBars[kScriptScrollBarSlots];
extern CMouseCursor* g_MouseCursor;

// --- popup menus -----------------------------------------------------------------
void Menu_ResetAll();
void Menu_DeleteAll();
void Menu_SetAutoHideAll(bool on);
void Menu_CollapseIfUnhovered();
void Menu_StepAll();
void Menu_DrawAll();

// --- hit regions, UI events, key routes ------------------------------------------------
void Hit_ResetAll();
void Hit_ResetHotSpots();
void Hit_FreeAll();
void Hit_FreeHotSpots();
void Hit_ClearFocus();
// Frees every region of the owner (priority -1: any) and its queued events.
void Hit_FreeByOwner(uintptr_t owner, int32_t priority);
bool Hit_OnMouseMove(int32_t x, int32_t y, int32_t level);
// -> the oldest queued UI event kind (9 or 10), 0 when the queue is empty.
int32_t Ui_PopEvent(int32_t* data);

void Inp_ResetRoutes();
void Inp_FreeRoutes();
// -> the bound item's value; -1 when the key is not bound.
int32_t Inp_DispatchKey(int32_t key, int32_t level);
int32_t Inp_ChooseFocused();

// --- confirm dialog ----------------------------------------------------------------------
void Dlg_Init();
void Dlg_Shutdown();
// -> 0 pending (opened), 1 answered yes at once, 3 no dialog.
int32_t Dlg_Ask(int32_t type, int32_t level, bool skippable);
// -> 0 pending, 1 yes, 2 no, 3 no dialog.
int32_t Dlg_GetAnswer();
void Dlg_Close();
void Dlg_SetAnswer(int32_t button_index);
