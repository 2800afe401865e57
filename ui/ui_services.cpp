// The script's widget slots.
#include "ui/ui_services.h"

CTextBrunch* g_ChoiceList = nullptr;
CButton* g_ScriptButtons[kScriptButtonSlots] = {};
CScrollBar* g_ScriptScrollBars[kScriptScrollBarSlots] = {};
