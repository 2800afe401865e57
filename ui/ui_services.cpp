// UI services while the widget subsystem is not there: no regions, menus,
// routes or dialog; the widget slots exist so the engine can empty them.
#include "ui/ui_services.h"

CTextBrunch* g_ChoiceList = nullptr;
CButton* g_ScriptButtons[kScriptButtonSlots] = {};
CScrollBar* g_ScriptScrollBars[kScriptScrollBarSlots] = {};
CMouseCursor* g_MouseCursor = nullptr;

void Menu_ResetAll() {}
void Menu_DeleteAll() {}
void Menu_SetAutoHideAll(bool) {}
void Menu_CollapseIfUnhovered() {}
void Menu_StepAll() {}
void Menu_DrawAll() {}

void Hit_ResetAll() {}
void Hit_ResetHotSpots() {}
void Hit_FreeAll() {}
void Hit_FreeHotSpots() {}
void Hit_ClearFocus() {}
void Hit_FreeByOwner(uintptr_t, int32_t) {}
bool Hit_OnMouseMove(int32_t, int32_t, int32_t) { return false; }
int32_t Ui_PopEvent(int32_t* data) {
  if (data) *data = 0;
  return 0;
}

void Inp_ResetRoutes() {}
void Inp_FreeRoutes() {}
int32_t Inp_DispatchKey(int32_t, int32_t) { return -1; }
int32_t Inp_ChooseFocused() { return -1; }

void Dlg_Init() {}
void Dlg_Shutdown() {}
int32_t Dlg_Ask(int32_t, int32_t, bool) { return 3; }
// No dialog ever opens: a wait on it ends at once, the result left alone.
int32_t Dlg_GetAnswer() { return 3; }
void Dlg_Close() {}
void Dlg_SetAnswer(int32_t) {}
