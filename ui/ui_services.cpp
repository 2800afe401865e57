// The script's widget slots, and the confirm dialog until it is built.
#include "ui/ui_services.h"

CTextBrunch* g_ChoiceList = nullptr;
CButton* g_ScriptButtons[kScriptButtonSlots] = {};
CScrollBar* g_ScriptScrollBars[kScriptScrollBarSlots] = {};

void Dlg_Init() {}
void Dlg_Shutdown() {}
int32_t Dlg_Ask(int32_t, int32_t, bool) { return 3; }
// No dialog ever opens: a wait on it ends at once, the result left alone.
int32_t Dlg_GetAnswer() { return 3; }
void Dlg_Close() {}
void Dlg_SetAnswer(int32_t) {}
