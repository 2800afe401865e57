#include "core/base/clock_engine.h"

#include "platform/plat_time.h"

namespace {

struct ClockState {
  uint32_t gameTime = 0;
  uint32_t base = 0;
  int32_t skippedTicks = 0;
  bool paused = false;
  uint32_t pauseStart = 0;
};
ClockState g_clock;

void AddPlayMs(PlayTime& t, uint32_t ms) {
  // A lag counted at once may span more than an hour; carry all of it so the
  // milliseconds never stand above an hour.
  t.hours += ms / kHourMs;
  t.ms += ms % kHourMs;
  if (t.ms > kHourMs) {
    t.hours += 1;
    t.ms -= kHourMs;
  }
}

}  // namespace

PlayTime g_TotalPlayTime = {0, 0};
PlayTime g_GamePlayTime = {0, 0};

uint32_t Sys_TimerNow() { return Plat_GetTicks(); }
void Sys_SleepMs(uint32_t ms) { Plat_Sleep(ms); }

void Sys_ResetClock() {
  g_clock = ClockState{};
  g_clock.base = Sys_TimerNow();
}

uint32_t Sys_GetGameTime() { return g_clock.gameTime; }
uint32_t Sys_GetRealElapsed() { return Sys_TimerNow() - g_clock.base; }

uint32_t Sys_AdvanceClock() {
  g_clock.skippedTicks = 0;
  for (;;) {
    // Signed distance of the next deadline ahead of real time; the unsigned
    // arithmetic wraps like the timer itself.
    const int32_t ahead = static_cast<int32_t>(g_clock.base + g_clock.gameTime + kFrameMs - Sys_TimerNow());
    if (ahead >= kCatchUpMarginMs) break;
    g_clock.gameTime += kFrameMs;
    g_clock.skippedTicks += 1;
  }
  return g_clock.gameTime + kFrameMs;
}

int32_t Sys_GetSkippedTicks() { return g_clock.skippedTicks; }

void Sys_TickPlayCounters() {
  g_clock.gameTime += kFrameMs;
  AddPlayMs(g_TotalPlayTime, kFrameMs);
  AddPlayMs(g_GamePlayTime, kFrameMs);
}

void Sys_PauseClock(bool pause) {
  if (pause) {
    if (g_clock.paused) return;
    g_clock.pauseStart = Sys_TimerNow();
    g_clock.paused = true;
  } else {
    if (!g_clock.paused) return;
    g_clock.base += Sys_TimerNow() - g_clock.pauseStart;
    g_clock.paused = false;
  }
}

bool Sys_IsClockPaused() { return g_clock.paused; }

void Sys_AccumulatePlayTime() {
  const uint32_t now = Sys_TimerNow();
  // Paced frames keep game time up to a frame ahead of real time: that lag
  // is negative, and taken unsigned it would add some 1193 hours. Only a real
  // lag counts, and game time never steps back.
  const int32_t lag = static_cast<int32_t>(now - g_clock.gameTime - g_clock.base);
  if (lag <= 0) return;
  AddPlayMs(g_TotalPlayTime, static_cast<uint32_t>(lag));
  g_clock.gameTime = now - g_clock.base;
}

int Win_WaitFrame(uint32_t deadline) {
  if (static_cast<int32_t>(deadline - Sys_GetRealElapsed()) <= 0) return 0;
  // One sleep for all but the last millisecond, then single milliseconds for
  // whatever the first one fell short: a frame's wait wakes the program once
  // or twice, not once a millisecond.
  for (int32_t left; (left = static_cast<int32_t>(deadline - Sys_GetRealElapsed())) > 1;)
    Sys_SleepMs(static_cast<uint32_t>(left - 1));
  return 1;
}
