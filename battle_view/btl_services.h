#pragma once
// Battle services the engine core uses: the script's battle entry points, the
// per-frame step of wait state 99, input hooks and the draw hook.
//
// Until the battle subsystem lands no battle can be loaded: the entry points
// report failure (writing 0 to the input-blocked word), nothing runs, and
// Btl_EndBattle is safe to call at any time.
#include <cstdint>

// Battle step results.
inline constexpr int32_t kBattleRunning = 0;
inline constexpr int32_t kBattleVictory = 0x10000000;
inline constexpr int32_t kBattleDefeat = 0x10000001;
inline constexpr int32_t kBattleAborted = -1;

// characters: 8 references and two zeros.
bool Btl_ScriptStartBattle(const char* stage, const int32_t characters[10], uint32_t event_mask,
                           int32_t value, int32_t* input_blocked);
bool Btl_ScriptRestartBattle(int32_t value, int32_t* input_blocked);
bool Btl_ScriptStartVersusBattle(int32_t* input_blocked);
bool Btl_MenuStartBattle(const char* stage, int32_t unused, int32_t* input_blocked);
void Btl_SetEventMask(uint32_t mask);
// -> kBattleRunning, kBattleVictory, kBattleDefeat, kBattleAborted or an event code.
int32_t Btl_UpdateBattle(int32_t elapsed_frames);
int32_t Btl_GetResult();
void Btl_UpdateHud(int32_t elapsed_frames);
void Btl_Abort();
// Tears a battle down completely; safe when none runs.
void Btl_EndBattle();
bool Btl_IsRunning();
bool Btl_IsNotSuspended();
void Btl_SetUiFlags(uint32_t bits);
void Btl_ClearUiFlags(uint32_t bits);
void Btl_CancelCommandStep();

// Input hooks.
bool Btl_OnKey(int32_t code);
void Btl_OnMousePress(int32_t x, int32_t y);
void Btl_OnMouseMove(int32_t x, int32_t y);
void Btl_OnMouseRelease(int32_t x, int32_t y);
void Btl_RequestSkip();

void Btl_DrawLayers(bool mapped);

// Plays battle sound number 0..121 once; -> the channel, or 0.
int32_t Snd_PlayBattleSe(int32_t number);
