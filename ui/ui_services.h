#pragma once
// UI widget services the engine core uses: the script's widget slots, the
// mouse-cursor object, popup menus, hit regions with the UI event queue, key
// routes and the yes/no confirm dialog.
//
// Each widget has its own header (included here). The confirm dialog is not
// built yet: it never opens (Dlg_Ask -> 3), so no wait hangs on it.
#include <cstdint>

#include "ui/ui_button.h"
#include "ui/ui_choice.h"
#include "ui/ui_cursor.h"
#include "ui/ui_keyroute.h"
#include "ui/ui_menu.h"
#include "ui/ui_regions.h"
#include "ui/ui_slider.h"

struct PlatWindow;

inline constexpr int kScriptButtonSlots = 32;
inline constexpr int kScriptScrollBarSlots = 10;

// The script's widget slots.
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
