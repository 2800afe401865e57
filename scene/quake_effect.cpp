// Screen quake and layer groups.
#include "scene/quake_effect.h"

#include <new>

#include "core/base/clock_engine.h"
#include "core/vm/vm_context.h"
#include "scene/motion_timeline.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "core/base/cfg_settings.h"

// Shakes the sprites of the scene list by giving them shake steps on a motion timeline. A one-shot
// quake runs on the current timeline and makes the script wait; a continuous one runs on its own
// timeline, which stays until it is stopped or replaced. Eff_StartQuake stores the parameters
// first, because Eff_AddQuakeShake reads its amplitude from g_QuakeParams and Eff_AttachToQuake
// later reads kind, mode and direction from there. Sprites that join or leave during a continuous
// quake go through Eff_AttachToQuake and Eff_DropFromQuake.
QuakeParams g_QuakeParams = {};
MotionTimeline* g_QuakeTimeline = nullptr;

namespace {

constexpr float kQuakeFrequency = 100.0f;

bool EffectsOn() { return (g_OptionWord & kOptScreenEffects) != 0; }

// The cast to unsigned keeps the shift from spreading the sign bit: 0x80030001 gives kind 0x8003,
// and ModeOf gives 1 for it.
uint32_t KindOf(int32_t kindWord) { return static_cast<uint32_t>(kindWord) >> 16; }
int32_t ModeOf(int32_t kindWord) { return kindWord & 0xFFFF; }

// Pass bit that keeps a sprite out of each kind's quake.
uint32_t PassBitOf(uint32_t kind) {
  switch (kind) {
    case kQuakeOneShot: return 0x1;
    case kQuakeOneShotDecaying: return 0x2;
    case kQuakeContinuous: return 0x4;
    default: return 0x8;
  }
}

// Group number of a layer, 0 for none.
int32_t GroupOf(int32_t layer) {
  // Layers 0 and 18, and those above 27, belong to no group, so Layer_SameGroup is false for them
  // even when both layers are equal.
  if (layer >= 1 && layer <= 3) return 1;
  if (layer == 4) return 2;
  if (layer >= 5 && layer <= 7) return 3;
  if (layer >= 8 && layer <= 10) return 4;
  if (layer >= 11 && layer <= 15) return 5;
  if (layer == 16 || layer == 17) return 6;
  if (layer == 19 || layer == 20) return 7;
  if (layer == 21) return 8;
  if (layer >= 22 && layer <= 24) return 9;
  if (layer == 25) return 10;
  if (layer == 26 || layer == 27) return 11;
  return 0;
}

void SetFlags(int32_t* flags, int32_t bits, bool on) {
  if (!flags) return;
  if (on) {
    *flags |= bits;
  } else {
    *flags &= ~bits;
  }
}

void StopContinuous(int32_t* vmFlags) {
  // The timeline goes before the links: its shakes end on their start positions while followers
  // are still chained to their leaders.
  Eff_DeleteQuakeTimeline();
  Spr_ClearChain(nullptr);
  SetFlags(vmFlags, kQuakeFlagRunning | kQuakeFlagBack, false);
}

// The steps of a kind's sprites, in scene-list order.
void AddSteps(MotionTimeline* t, uint32_t kind, int32_t mode, int32_t direction, float decay) {
  const int32_t level = g_ScriptLevel < 0 ? 0 : (g_ScriptLevel > kMaxScriptLevel ? kMaxScriptLevel : g_ScriptLevel);
  const int32_t lo = 0;
  // The upper bound takes in the layers of every script level up to the current one. The level is
  // clamped first, so a negative level counts as 0.
  const int32_t hi = kind == kQuakeContinuousBack ? kQuakeBackLayerMax : (level + 1) * kSprLayersPerScriptLevel - 1;
  const uint32_t passBit = PassBitOf(kind);
  int32_t n = 0;
  int32_t leaderLayer = 0;
  int32_t leaderTrack = 0;
  Sprite* previous = nullptr;
  for (uint32_t i = 0; i < g_SpriteCount; ++i) {
    Sprite* s = g_SpriteList[i];
    if (s->layer < lo || s->layer > hi) continue;
    // In mode 0 this position is the track, so leaving a sprite out does not move the ones behind
    // it: if the second of three is left out, the third still gets track 2.
    const int32_t position = n++;  // left-out sprites count too
    if ((s->passBits & passBit) || !Spr_IsLive(s)) continue;
    if (mode == 0) {
      Eff_AddQuakeShake(t, s, position, direction, decay);
    } else if (mode == 1 || mode == 2) {
      // Mode 2 example: with a leader on layer 5, a sprite on layer 7 follows it (both group 3),
      // while one on layer 8 starts a new chain.
      const bool follows = s->layer == leaderLayer || (mode == 2 && Layer_SameGroup(s->layer, leaderLayer));
      if (follows) {
        // Each follower is linked to the sprite before it, not to the leader, so the chain keeps
        // list order.
        if (previous) Spr_LinkChain(previous, s);
      } else {
        Eff_AddQuakeShake(t, s, leaderTrack++, direction, decay);
        leaderLayer = s->layer;
      }
      previous = s;
    }
  }
}

// Links the sprite behind a leader of the quake timeline on that layer;
// false when the layer has no leader with an offset record.
bool FollowLeaderOn(Sprite* s, int32_t layer) {
  // The newcomer first takes over the offset recorded for the leader and is then linked, so it
  // joins the chain at the leader's present displacement.
  Sprite* leader = g_QuakeTimeline->FindSpriteByLayer(layer);
  if (!leader || leader == s || !leader->referrers) return false;
  SpriteRefEntry* e = leader->referrers->Find(kSprRefTimeline, g_QuakeTimeline);
  if (!e) return false;
  Spr_ShiftPos(s, e->storedX, e->storedY, true);
  Spr_LinkChain(leader, s);
  return true;
}

}  // namespace

bool Eff_QuakeDirection(int32_t code, float* angle, float* turn) {
  // On an unknown code neither output is written. Codes 0 to 5 set an angle with turn 0; codes 6
  // and 7 set a turn with angle 0.
  float a = 0, t = 0;
  switch (code) {
    case 0: case 4: a = 90; break;
    case 1: a = -90; break;
    case 2: a = 180; break;
    case 3: case 5: a = 0; break;
    case 6: t = 150; break;
    case 7: t = -1; break;
    default: return false;
  }
  if (angle) *angle = a;
  if (turn) *turn = t;
  return true;
}

bool Layer_SameGroup(int32_t layer, int32_t other) {
  const int32_t g = GroupOf(layer);
  return g != 0 && g == GroupOf(other);
}

int32_t Eff_AddQuakeShake(MotionTimeline* timeline, Sprite* sprite, int32_t track, int32_t direction, float decay) {
  float angle, turn;
  if (!timeline || !Eff_QuakeDirection(direction, &angle, &turn)) return track;
  timeline->AddShake(track, sprite, static_cast<float>(g_QuakeParams.amplitude), kQuakeFrequency, decay, angle, turn,
                     1, 0, 0);
  return track;
}

void Eff_DeleteQuakeTimeline() {
  MotionTimeline* t = g_QuakeTimeline;
  // The global is cleared before the delete, so anything the destructor reaches, such as
  // Eff_DropFromQuake, no longer finds the dying timeline.
  g_QuakeTimeline = nullptr;
  delete t;  // Reset: every shake ends on its start position
}

void Eff_DropFromQuake(Sprite* sprite) {
  if (g_QuakeTimeline && sprite) g_QuakeTimeline->DropSprite(sprite);
}

void Eff_StartQuake(int32_t kindWord, int32_t direction, int32_t amplitude, int32_t durationMs, int32_t extra,
                    int32_t* waitState, int32_t* vmFlags) {
  if (kindWord == -1) {
    // Without a stored kind there is nothing to re-create. The duration is not stored, as the
    // continuous kinds do not use one.
    if (KindOf(g_QuakeParams.kindWord) == 0) return;
    kindWord = g_QuakeParams.kindWord;
    direction = g_QuakeParams.direction;
    amplitude = g_QuakeParams.amplitude;
    extra = g_QuakeParams.extra;
  }
  if (kindWord == 0) {
    StopContinuous(vmFlags);
    g_QuakeParams = {};
    return;
  }
  const uint32_t kind = KindOf(kindWord);
  const int32_t mode = ModeOf(kindWord);
  const uint32_t now = Sys_GetGameTime();
  if (kind == kQuakeOneShot || kind == kQuakeOneShotDecaying) {
    // Must be set before AddSteps, which takes the amplitude from here through Eff_AddQuakeShake.
    g_QuakeParams.amplitude = amplitude;
    Motion_DeleteCurrent();
    if (!EffectsOn()) return;
    auto* t = new (std::nothrow) MotionTimeline();
    if (!t) return;
    g_CurrentTimeline = t;
    float decay = 0.0f;
    if (kind == kQuakeOneShotDecaying) {
      // A duration of 0 counts as 1 ms instead of dividing by it.
      const int64_t d = durationMs > 0 ? durationMs : 1;
      // The decay is the amplitude lost per second: 20 pixels over 500 ms give 40. Results below 1
      // are raised to 1, and the 64-bit product cannot overflow.
      const int64_t q = static_cast<int64_t>(amplitude) * 1000 / d;
      decay = static_cast<float>(q < 1 ? 1 : q);
    }
    AddSteps(t, kind, mode, direction, decay);
    t->Start(now, now + static_cast<uint32_t>(durationMs));
    // Set after the timeline has started; with effects switched off or no memory the function has
    // already returned and the script does not wait.
    if (waitState) *waitState = kWaitQuake;
    return;
  }
  if (kind == kQuakeContinuous || kind == kQuakeContinuousBack) {
    // Stored before the effects check, so the parameters are kept for a saved game even when no
    // shake is shown.
    g_QuakeParams = QuakeParams{kindWord, direction, amplitude, extra};
    StopContinuous(vmFlags);
    if (!EffectsOn()) return;
    auto* t = new (std::nothrow) MotionTimeline(1);
    if (!t) return;
    g_QuakeTimeline = t;
    AddSteps(t, kind, mode, direction, 0.0f);
    // An end time before the start time marks a timeline that does not end by time.
    t->Start(now, now - 1);
    SetFlags(vmFlags, kind == kQuakeContinuousBack ? (kQuakeFlagRunning | kQuakeFlagBack) : kQuakeFlagRunning, true);
  }
}

void Eff_AttachToQuake(Sprite* s) {
  if (!s || !g_QuakeTimeline || !EffectsOn()) return;
  const uint32_t kind = KindOf(g_QuakeParams.kindWord);
  const int32_t mode = ModeOf(g_QuakeParams.kindWord);
  if (kind == kQuakeContinuous) {
    if (s->passBits & 0x4) return;
  } else if (kind == kQuakeContinuousBack) {
    if (s->layer > kQuakeBackLayerMax || (s->passBits & 0x8)) return;
  } else {
    return;
  }
  const int32_t direction = g_QuakeParams.direction;
  constexpr int32_t kAnyTrack = kMotionTracks;
  if (mode == 0) {
    Eff_AddQuakeShake(g_QuakeTimeline, s, kAnyTrack, direction, 0.0f);
  } else if (mode == 1) {
    Sprite* leader = g_QuakeTimeline->FindSpriteByLayer(s->layer);
    if (!leader) {
      Eff_AddQuakeShake(g_QuakeTimeline, s, kAnyTrack, direction, 0.0f);
    } else {
      FollowLeaderOn(s, s->layer);  // a leader without an offset record: nothing
    }
  } else if (mode == 2) {
    const int32_t last = kind == kQuakeContinuousBack ? kQuakeBackLayerMax : kSprLayersPerScriptLevel - 1;
    for (int32_t layer = 1; layer <= last; ++layer) {
      // The first layer of the group with a usable leader wins. A sprite whose layer has no group
      // matches nothing and gets a shake step of its own below.
      if (Layer_SameGroup(layer, s->layer) && FollowLeaderOn(s, layer)) return;
    }
    Eff_AddQuakeShake(g_QuakeTimeline, s, kAnyTrack, direction, 0.0f);
  }
}
