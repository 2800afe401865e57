#pragma once
// Selection-screen services the engine core uses: stage select (wait state
// 95), party select (96), versus character select (97), versus settings (98)
// and the character status viewer (28).
//
// Until the selection screens land none of them opens: the open calls return
// false, the ticks report "done", and create/destroy are safe at any time.
#include <cstdint>

// Stage select.
void Btl_StageSelectCreate();
void Btl_StageSelectDestroy();
bool Btl_StageSelectOpen(int32_t unused, int32_t script_level);
bool Btl_TickStageSelect(int32_t frames);
// -> the chosen index + 1, 0 none.
int32_t Btl_GetStageSelectResult();
void Btl_StageSelectStoreResult();
void Btl_StageSelectClose(int forget);
bool Btl_StageSelectKey(int32_t key);
bool Btl_StageSelectCancel();

// Party select.
void Btl_PartySelectCreate(const char* stage);
void Btl_PartySelectAddChara(const char* character);
bool Btl_PartySelectLoad();
bool Btl_PartySelectOpen();
// -> 1 start the battle, 2 cancelled, 0 running.
int32_t Btl_TickPartySelect(int32_t frames);
void Btl_PartySelectStoreResult();
void Btl_PartySelectFinish();
void Btl_PartySelectDestroy();
const char* Btl_GetPartySelectStageName(int32_t unused);
bool Btl_PartySelectKey(int32_t key);
bool Btl_PartySelectCancel();

// Versus character select and versus settings.
void Btl_VsSelectCreate(const char* stage, int32_t script_level);
void Btl_VsSelectAddChara(const char* character);
bool Btl_VsSelectLoad();
bool Btl_VsSelectOpen();
bool Btl_VsSettingCreate();
bool Btl_VsSettingLoad();
bool Btl_VsSettingOpen();
bool Btl_TickVsSelect(int32_t frames);
bool Btl_TickVsSetting(int32_t frames);
void Btl_VsSelectStoreResult();
void Btl_VsSelectFinish();
void Btl_VsSelectDestroy();
void Btl_VsSettingStoreResult();
void Btl_VsSettingFinish();
void Btl_VsSettingDestroy();
bool Btl_VsSelectCancel();
bool Btl_VsSettingCancel();

// Character status viewer.
bool Btl_OpenStatusView(int32_t character, int32_t title_mode, int32_t script_level, int32_t return_state);
bool Btl_TickStatusView(int32_t frames);
// -> the wait state saved when the viewer opened.
int32_t Btl_CloseStatusView();
