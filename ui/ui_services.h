#pragma once
// UI widget services the engine core uses: the script's widget slots, the
// mouse-cursor object, popup menus, hit regions with the UI event queue, key
// routes and the yes/no confirm dialog.
//
// Each widget has its own header (included here).
#include <cstdint>

#include "ui/dlg_confirm.h"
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
