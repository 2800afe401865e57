#pragma once
// UI widget services the engine core uses: the script's widget slots, the
// mouse-cursor object, popup menus, hit regions with the UI event queue, key
// routes and the yes/no confirm dialog.
//
// The hit regions, the cursor object, key routes and popup menus have their
// own headers (included here). Until the widgets that follow land, the
// widget classes below exist with their deleting destructors (so the engine
// stop can free the slots), and the confirm dialog never opens (Dlg_Ask -> 3).
#include <cstdint>

#include "ui/ui_cursor.h"
#include "ui/ui_keyroute.h"
#include "ui/ui_menu.h"
#include "ui/ui_regions.h"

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

// The script's widget slots (kept here until the widget instructions land).
extern CTextBrunch* g_ChoiceList;
extern CButton* g_ScriptButtons[kScriptButtonSlots];
extern CScrollBar* g_ScriptScrollBars[kScriptScrollBarSlots];

// --- confirm dialog ----------------------------------------------------------------------
void Dlg_Init();
void Dlg_Shutdown();
// -> 0 pending (opened), 1 answered yes at once, 3 no dialog.
int32_t Dlg_Ask(int32_t type, int32_t level, bool skippable);
// -> 0 pending, 1 yes, 2 no, 3 no dialog.
int32_t Dlg_GetAnswer();
void Dlg_Close();
void Dlg_SetAnswer(int32_t button_index);
