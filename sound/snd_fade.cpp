// Fades of a channel's loudness.
#include "sound/snd_fade.h"

#include "platform/plat_time.h"
#include "sound/snd_stream.h"

// Linear loudness ramps that move only when their owner steps them: a finished fade-in resets
// itself, while a finished fade-out keeps its state and reports done again until the owner ends or
// clears it.
void SndFade_Start(SndFade* f, SndFadeState state, uint32_t ms, uint8_t* fastWake) {
  f->state = state;
  f->time = ms;
  f->start = Plat_GetTicks();
  f->factor = state == kSndFadeIn ? 0 : 10000;
  Snd_SetFastWake(fastWake, true);
}

void SndFade_Clear(SndFade* f) {
  f->state = kSndFadeNone;
  f->factor = 10000;
}

void SndFade_EndSilent(SndFade* f) {
  f->state = kSndFadeNone;
  f->factor = 0;
}

SndFadeStep SndFade_Step(SndFade* f, uint32_t now, uint8_t* fastWake) {
  if (f->state == kSndFadeNone) return kSndFadeIdle;
  // Unsigned subtraction stays right when the tick counter wraps.
  const uint32_t elapsed = now - f->start;
  if (elapsed >= f->time) {
    if (f->state == kSndFadeOut) return kSndFadeOutDone;
    SndFade_Clear(f);
    Snd_SetFastWake(fastWake, false);
    return kSndFadeInDone;
  }
  // 250 of 1000 ms gives 2500: fade-in 2500, fade-out 7500.
  const int32_t part = static_cast<int32_t>(int64_t{10000} * elapsed / f->time);
  f->factor = f->state == kSndFadeIn ? part : 10000 - part;
  return kSndFadeMoved;
}

uint32_t SndFade_PauseBitsAfter(uint32_t bits, int mode, bool on) {
  if (mode == 0) return bits ^ 1u;
  return on ? bits | 2u : bits & ~2u;
}
