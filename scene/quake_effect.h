#pragma once
// The screen quake: sprites get decaying-shake steps on a motion timeline.
//
// One-shot kinds (0x8001, 0x8002) run on g_CurrentTimeline for a duration
// while the script waits (wait state 21). Continuous kinds (0x8003, 0x8004)
// run on g_QuakeTimeline, which never ends by time, until kind word 0 stops
// them; the frame driver updates it every frame and sprites created meanwhile
// are attached to it. Sprites shake each on their own (grouping mode 0) or in
// move-together chains behind one leader per layer (mode 1) or per layer
// group (mode 2), so a character and its overlays move together.
//
// Main thread only.
#include <cstdint>

class MotionTimeline;
struct Sprite;

inline constexpr uint32_t kQuakeOneShot = 0x8001;
inline constexpr uint32_t kQuakeOneShotDecaying = 0x8002;
inline constexpr uint32_t kQuakeContinuous = 0x8003;
inline constexpr uint32_t kQuakeContinuousBack = 0x8004;  // layers 0..10 only
// g_VmFlags bits set by a continuous quake (0x10 with kind 0x8004).
inline constexpr int32_t kQuakeFlagRunning = 0x1;
inline constexpr int32_t kQuakeFlagBack = 0x10;
inline constexpr int32_t kQuakeBackLayerMax = 10;

// Kept with the saved game so a continuous quake can be re-created after
// loading. kindWord: high half the kind, low half the grouping mode.
struct QuakeParams {
  int32_t kindWord;
  int32_t direction;  // 0..7
  int32_t amplitude;  // pixels
  int32_t extra;      // stored and restored only
};
extern QuakeParams g_QuakeParams;
inline constexpr uint32_t kQuakeParamsWords = 4;

extern MotionTimeline* g_QuakeTimeline;

// Starts or stops a quake. kindWord 0 stops the continuous quake; -1
// re-creates it from g_QuakeParams (nothing when they hold no kind); a kind
// outside 0x8001..0x8004 does nothing. waitState and vmFlags point to the
// script's wait state and flag word (either may be null).
void Eff_StartQuake(int32_t kindWord, int32_t direction, int32_t amplitude, int32_t durationMs, int32_t extra,
                    int32_t* waitState, int32_t* vmFlags);
// One shake step with the amplitude of g_QuakeParams and the angle and turn
// of the direction code; an unknown code adds nothing. Returns `track`.
int32_t Eff_AddQuakeShake(MotionTimeline* timeline, Sprite* sprite, int32_t track, int32_t direction, float decay);
// Attaches a sprite created while a continuous quake runs.
void Eff_AttachToQuake(Sprite* sprite);
// Takes a sprite out of the continuous quake before it is deleted.
void Eff_DropFromQuake(Sprite* sprite);
// Finishes and frees g_QuakeTimeline (nothing when none runs).
void Eff_DeleteQuakeTimeline();

// The direction table: false for an unknown code.
bool Eff_QuakeDirection(int32_t code, float* angle, float* turn);
// True when both layers lie in the same layer group.
bool Layer_SameGroup(int32_t layer, int32_t other);
