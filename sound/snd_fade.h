#pragma once
// A fade of a channel's loudness, shared by the streaming channels and the
// sound-effect channels: in from silence or out to it over a time on the
// engine clock, moved on at the sound thread's wakes (which come faster
// while any fade runs), as a factor of 0..10000 over the channel's volume.
// Also the pause bits both kinds of channel keep. Sound thread only.
#include <cstdint>

enum SndFadeState : int32_t { kSndFadeNone = 0, kSndFadeIn = 1, kSndFadeOut = 2 };

// What SndFade_Step found.
enum SndFadeStep {
  kSndFadeIdle,     // no fade runs
  kSndFadeMoved,    // the factor moved on
  kSndFadeInDone,   // a fade-in reached its time: full loudness, the fade is over
  kSndFadeOutDone,  // a fade-out reached its time: the owner stops the channel, then SndFade_EndSilent
};

struct SndFade {
  int32_t factor = 10000;
  uint32_t time = 0;   // ms, above 0 while a fade runs
  uint32_t start = 0;  // engine clock at its start
  int32_t state = kSndFadeNone;
};

// Starts a fade in (from 0) or out (from 10000) over ms (above 0) from now,
// joining the fast wakes through *fastWake.
void SndFade_Start(SndFade* f, SndFadeState state, uint32_t ms, uint8_t* fastWake);
// No fade, full loudness.
void SndFade_Clear(SndFade* f);
// No fade, silent: after a fade-out that ended.
void SndFade_EndSilent(SndFade* f);
// Moves a running fade on to now (the engine clock); a fade-in that ended
// leaves the fast wakes.
SndFadeStep SndFade_Step(SndFade* f, uint32_t now, uint8_t* fastWake);

// Pause bits: bit 0 the player's own pause, which mode 0 toggles; bit 1 the
// system's pause, which any other mode sets (on) or clears. A channel plays
// only with both clear.
uint32_t SndFade_PauseBitsAfter(uint32_t bits, int mode, bool on);
