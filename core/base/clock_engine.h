#pragma once
// The engine clock. Game time moves only in 17 ms steps: one per committed
// frame (Sys_TickPlayCounters) and one per tick skipped to catch up with real
// time (Sys_AdvanceClock). Paused spans (modal dialogs, inactive window) are
// cut out of real time by moving the base forward. The clock also advances the
// two play-time counters.
//
// Main loop use, once per pass (the frame driver's result r):
//   r = Vm_RunFrame(Sys_GetGameTime(), Sys_GetSkippedTicks());
//   r == 1: deadline = Sys_AdvanceClock(); if (Win_WaitFrame(deadline)) present;
//           Sys_TickPlayCounters();
//   r == 2: present; deadline = Sys_AdvanceClock(); Win_WaitFrame(deadline);
//           Sys_TickPlayCounters();
//   r == 0 or -1: neither clock nor counters move.
//
// Main thread only; no locks.
#include <cstdint>

inline constexpr uint32_t kFrameMs = 17;
inline constexpr int32_t kCatchUpMarginMs = 3;
inline constexpr uint32_t kHourMs = 3600000;

// The system millisecond timer is Plat_GetTicks (platform/plat_time.h); tests
// run the clock on a CFakeClock installed there.
uint32_t Sys_TimerNow();
void Sys_SleepMs(uint32_t ms);

// Hours plus milliseconds within the hour (kept at most 3,600,000).
struct PlayTime {
  uint32_t hours;
  uint32_t ms;
};
// Total play time (system data) and the current game's (save slots). The
// save code reads and writes them directly.
extern PlayTime g_TotalPlayTime;
extern PlayTime g_GamePlayTime;

// Game time 0, no skipped ticks, not paused, base = timer now.
void Sys_ResetClock();
uint32_t Sys_GetGameTime();
// Timer now - base: real milliseconds since game time 0, pauses removed.
uint32_t Sys_GetRealElapsed();
// Catches the game time up to real time; returns the coming frame's deadline
// (game time + 17) in the scale of Sys_GetRealElapsed.
uint32_t Sys_AdvanceClock();
int32_t Sys_GetSkippedTicks();
// Commits one frame: game time and both play-time counters move by 17 ms.
void Sys_TickPlayCounters();
// Pause (true) or resume (false); repeated calls in the same direction do
// nothing, so nested pauses are not counted twice.
void Sys_PauseClock(bool pause);
bool Sys_IsClockPaused();
// Counts the lag behind real time as total play time and re-synchronises the
// game time (after long transitions and plug-in effects). Game time ahead of
// real time (a lag of zero or less) adds nothing and changes nothing.
void Sys_AccumulatePlayTime();

// 0 when the deadline has already passed; otherwise sleeps 1 ms at a time
// until it is at most 1 ms away and returns 1.
int Win_WaitFrame(uint32_t deadline);
