// Battle services while no battle subsystem exists: no battle ever loads.
#include "battle_view/btl_services.h"

namespace {
uint32_t g_BattleUiFlags = 0;

// The four start entry points share this, so each fails alike; a null pointer is accepted and
// skips the write.
bool Refuse(int32_t* input_blocked) {
  if (input_blocked) *input_blocked = 0;
  return false;
}
}  // namespace

bool Btl_ScriptStartBattle(const char*, const int32_t*, uint32_t, int32_t, int32_t* input_blocked) {
  return Refuse(input_blocked);
}
bool Btl_ScriptRestartBattle(int32_t, int32_t* input_blocked) { return Refuse(input_blocked); }
bool Btl_ScriptStartVersusBattle(int32_t* input_blocked) { return Refuse(input_blocked); }
bool Btl_MenuStartBattle(const char*, int32_t, int32_t* input_blocked) { return Refuse(input_blocked); }
void Btl_SetEventMask(uint32_t) {}
// Not kBattleRunning, which is 0, so a caller polling for the end gets a final result on its first
// step.
int32_t Btl_UpdateBattle(int32_t) { return kBattleAborted; }
int32_t Btl_GetResult() { return kBattleAborted; }
void Btl_UpdateHud(int32_t) {}
void Btl_Abort() {}
void Btl_EndBattle() {}
bool Btl_IsRunning() { return false; }
// True even though Btl_IsRunning is false, so it doesn't imply a battle.
bool Btl_IsNotSuspended() { return true; }
// Bits accumulate, but zero wipes the whole word: 1 then 4 gives 5, then 0 gives 0.
void Btl_SetUiFlags(uint32_t bits) { g_BattleUiFlags = bits ? (g_BattleUiFlags | bits) : 0; }
// Zero also wipes everything: from 5, clearing 4 leaves 1, clearing 0 leaves 0.
void Btl_ClearUiFlags(uint32_t bits) { g_BattleUiFlags = bits ? (g_BattleUiFlags & ~bits) : 0; }
void Btl_CancelCommandStep() {}

bool Btl_OnKey(int32_t) { return false; }
void Btl_OnMousePress(int32_t, int32_t) {}
void Btl_OnMouseMove(int32_t, int32_t) {}
void Btl_OnMouseRelease(int32_t, int32_t) {}
void Btl_RequestSkip() {}

void Btl_DrawLayers(bool) {}

// Zero means no channel, whatever the number.
int32_t Snd_PlayBattleSe(int32_t) { return 0; }
