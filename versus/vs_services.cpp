// Selection screens while none exists: nothing opens, every tick is done.
#include "versus/vs_services.h"

void Btl_StageSelectCreate() {}
void Btl_StageSelectDestroy() {}
bool Btl_StageSelectOpen(int32_t, int32_t) { return false; }
bool Btl_TickStageSelect(int32_t) { return true; }
// Results are index + 1, so the first stage would give 1; 0 means none chosen.
int32_t Btl_GetStageSelectResult() { return 0; }
void Btl_StageSelectStoreResult() {}
void Btl_StageSelectClose(int) {}
bool Btl_StageSelectKey(int32_t) { return false; }
bool Btl_StageSelectCancel() { return false; }

void Btl_PartySelectCreate(const char*) {}
void Btl_PartySelectAddChara(const char*) {}
bool Btl_PartySelectLoad() { return false; }
bool Btl_PartySelectOpen() { return false; }
// Three-valued, unlike the bool ticks: 2 reports a cancel, whereas 0 would mean still running and
// 1 would start the battle.
int32_t Btl_TickPartySelect(int32_t) { return 2; }
void Btl_PartySelectStoreResult() {}
void Btl_PartySelectFinish() {}
void Btl_PartySelectDestroy() {}
// A string literal, so the pointer is never null, stays valid for the whole run and must not be
// freed.
const char* Btl_GetPartySelectStageName(int32_t) { return ""; }
bool Btl_PartySelectKey(int32_t) { return false; }
bool Btl_PartySelectCancel() { return false; }

void Btl_VsSelectCreate(const char*, int32_t) {}
void Btl_VsSelectAddChara(const char*) {}
bool Btl_VsSelectLoad() { return false; }
bool Btl_VsSelectOpen() { return false; }
bool Btl_VsSettingCreate() { return false; }
bool Btl_VsSettingLoad() { return false; }
bool Btl_VsSettingOpen() { return false; }
// True means finished; false here would report a screen still running that no call could ever end.
bool Btl_TickVsSelect(int32_t) { return true; }
bool Btl_TickVsSetting(int32_t) { return true; }
void Btl_VsSelectStoreResult() {}
void Btl_VsSelectFinish() {}
void Btl_VsSelectDestroy() {}
void Btl_VsSettingStoreResult() {}
void Btl_VsSettingFinish() {}
void Btl_VsSettingDestroy() {}
bool Btl_VsSelectCancel() { return false; }
bool Btl_VsSettingCancel() { return false; }

bool Btl_OpenStatusView(int32_t, int32_t, int32_t, int32_t) { return false; }
bool Btl_TickStatusView(int32_t) { return true; }
// The open call keeps none of its arguments, so this gives 0 whatever return_state was passed.
int32_t Btl_CloseStatusView() { return 0; }
