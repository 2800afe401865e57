// ANM player: run list, commands, interpolations, players.
//
// [SECTION] Run list: nodes, wait flags, Anm_UpdateAll, Anm_TrackEnded
// [SECTION] Commands: AnimeTrack::Exec, one case per command word
// [SECTION] Interpolation: AnimeTrack::Advance, the per-frame formulas
// [SECTION] Player: AnimeObject entry points, stop and undo, clone
#include "scene/anm_player.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/clock_engine.h"
#include "core/base/sys_constants.h"
#include "core/base/sys_util.h"
#include "scene/anm_services.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "core/base/cfg_settings.h"
#include "sound/snd_services.h"

// The single-precision constants the formulas were tuned with.
namespace {
// Multiplied by twice g_BattleSpeed on each scroll frame: a battle speed of 100 moves the sprite
// 0.068 * 200 = 13.6 pixels to the left.
constexpr float kScrollPixelsPerSpeed = 0.068f;
}  // namespace

// [SECTION] Run list: nodes, wait flags, Anm_UpdateAll, Anm_TrackEnded

struct AnmRunNode {
  AnmRunNode* next = nullptr;
  AnmRunNode* prev = nullptr;
  // Not owned. Removing a node frees the node alone; the track belongs to its player's list.
  AnimeTrack* track = nullptr;
  // Set once the current pass has dealt with the node, so a walk that restarts from the head skips
  // it.
  uint8_t stepped = 0;
};

// Shared by all players. A track at a kAnmWaitFlag command goes on once its flag is non-zero.
int32_t g_AnmWaitFlags[kAnmWaitFlags];

namespace {
AnmRunNode* g_AnmRunList = nullptr;
AnmRunNode* g_AnmRunTail = nullptr;
uint64_t g_RunListRemovals = 0;  // lets the walk notice nodes removed under it
int32_t g_PassDepth = 0;         // > 0 while Anm_UpdateAll walks the list

// Appends at the tail, so tracks step in the order they were started. track->node is overwritten,
// so the track must not be on the list already.
void RunList_Append(AnimeTrack* track) {
  auto* n = new AnmRunNode;
  n->track = track;
  // A track started during a pass (a fork, a section an end callback plays)
  // waits for the next pass: a stream that forks back to its own start and
  // ends would otherwise feed the pass new tracks for ever.
  n->stepped = g_PassDepth > 0 ? 1 : 0;
  n->prev = g_AnmRunTail;
  if (g_AnmRunTail) g_AnmRunTail->next = n;
  else g_AnmRunList = n;
  g_AnmRunTail = n;
  track->node = n;
}

// Does nothing for a track that has no node, so a second call does no harm. The raised counter
// tells a running Anm_UpdateAll that its node pointer may be stale.
void RunList_Remove(AnimeTrack* track) {
  AnmRunNode* n = track->node;
  if (!n) return;
  if (n->prev) n->prev->next = n->next;
  else g_AnmRunList = n->next;
  if (n->next) n->next->prev = n->prev;
  else g_AnmRunTail = n->prev;
  delete n;
  track->node = nullptr;
  ++g_RunListRemovals;
}

// Takes what a step has shifted out of u, which leaves u as the shift that would cancel it.
// Integer channels saturate instead of wrapping. Clip shifts have no counterpart here, so an undo
// leaves them in place.
void Transform_Sub(AnimeTransform& u, const AnmApplied& a) {
  u.x -= a.x;
  u.y -= a.y;
  u.alpha = Sys_SatSub(u.alpha, a.alpha);
  u.rotX -= a.rotX;
  u.rotY -= a.rotY;
  u.rotZ -= a.rotZ;
  u.scaleX -= a.scaleX;
  u.scaleY -= a.scaleY;
  u.red = Sys_SatSub(u.red, a.red);
  u.green = Sys_SatSub(u.green, a.green);
  u.blue = Sys_SatSub(u.blue, a.blue);
  u.rasterAmp -= a.rasterAmp;
  u.rasterStep -= a.rasterStep;
  u.rasterSpeed -= a.rasterSpeed;
}

// Merges the undo total of a removed track into that of its player.
void Transform_Add(AnimeTransform& u, const AnimeTransform& a) {
  u.x += a.x;
  u.y += a.y;
  u.alpha = Sys_SatAdd(u.alpha, a.alpha);
  u.rotX += a.rotX;
  u.rotY += a.rotY;
  u.rotZ += a.rotZ;
  u.scaleX += a.scaleX;
  u.scaleY += a.scaleY;
  u.red = Sys_SatAdd(u.red, a.red);
  u.green = Sys_SatAdd(u.green, a.green);
  u.blue = Sys_SatAdd(u.blue, a.blue);
  u.rasterAmp += a.rasterAmp;
  u.rasterStep += a.rasterStep;
  u.rasterSpeed += a.rasterSpeed;
}

// Every bit of kSprShowDrawMask must be set; a null sprite counts as not shown.
bool SpriteShown(const Sprite* s) {
  return s && (s->state.show & kSprShowDrawMask) == kSprShowDrawMask;
}

// A zero divisor means the value is taken whole: 150 with 100 gives 1.5, 150 with 0 gives 150.
float Divided(int32_t value, int32_t divisor) {
  return divisor ? float(value) / float(divisor) : float(value);
}
}  // namespace

// The unsigned cast turns a negative index into a huge one, so the single comparison rejects both
// ends of the range.
void Anm_SetWaitFlag(int32_t index, int32_t value) {
  if (uint32_t(index) < kAnmWaitFlags) g_AnmWaitFlags[index] = value;
}

int32_t Anm_GetWaitFlag(int32_t index) {
  return uint32_t(index) < kAnmWaitFlags ? g_AnmWaitFlags[index] : 0;
}

uint32_t Anm_RunListCount() {
  uint32_t n = 0;
  for (AnmRunNode* p = g_AnmRunList; p; p = p->next) ++n;
  return n;
}

// Only the nodes go. The tracks stay with their players but are no longer stepped by
// Anm_UpdateAll.
void Anm_ClearRunList() {
  while (g_AnmRunList) RunList_Remove(g_AnmRunList->track);
}

// Callbacks must fire before the track is removed, because RemoveTrack clears cbWaitFor in the
// tracks that wait for it and their callbacks would be lost. A track without a player is only
// unlinked, not freed.
void Anm_TrackEnded(Sprite* sprite, AnimeTrack* track) {
  AnimeObject* owner = track->player;
  if (!owner) {
    RunList_Remove(track);
    return;
  }
  // End callbacks wait on a track of their own player. The list is walked
  // afresh after each call, so a callback that changes it is never followed
  // into a freed track.
  for (bool fired = true; fired;) {
    fired = false;
    for (AnimeTrack* t = owner->tracks; t; t = t->next)
      if (t->cbWaitFor == track) {
        // This clears cbWaitFor before it calls out, so the same wait is not found again and the
        // rescan comes to an end.
        t->FireEndCallback();
        fired = true;
        break;
      }
  }
  // A callback may already have stopped the player and freed this track, so the pointer is only
  // compared until it is found in the list again.
  for (AnimeTrack* t = owner->tracks; t; t = t->next)
    if (t == track) {
      owner->RemoveTrack(track);
      return;
    }
}

// Steps each waiting node once per pass. Whenever nodes may have been freed, the walk starts again
// at the head, and the stepped marks keep finished nodes from running twice.
void Anm_UpdateAll() {
  for (AnmRunNode* n = g_AnmRunList; n; n = n->next) n->stepped = 0;
  ++g_PassDepth;
  // A destructor lowers the depth, so it is restored however the function is left.
  struct PassEnd {
    ~PassEnd() { --g_PassDepth; }
  } passEnd;
restart:
  for (AnmRunNode* n = g_AnmRunList; n;) {
    if (n->stepped) {
      n = n->next;
      continue;
    }
    // Marked before the step, since the node may no longer exist afterwards.
    n->stepped = 1;
    AnimeTrack* track = n->track;
    const uint64_t removals = g_RunListRemovals;
    const int32_t result = track->Step();
    Sprite* sprite = track->player ? track->player->sprite : nullptr;
    if (result == kAnmStateEnded) {
      Anm_TrackEnded(sprite, track);
      goto restart;
    }
    if (result == kAnmStateDeleteSprite) {
      // The request repeats every step until destroying the sprite releases us.
      if (sprite) {
        if (sprite->parent) Spr_Delete(sprite);
        else Spr_DeleteIfInScene(sprite);
      }
      goto restart;
    }
    if (result == kAnmStateDeleteChildren) {
      // Set before the children are deleted, while the track is certain to exist. The stream then
      // goes on with its next command in the next pass.
      track->state = kAnmStateReady;
      Spr_DeleteChildren(sprite);
      goto restart;
    }
    // A command or service called by the step may have removed nodes, this one included. Comparing
    // the counters finds that out without touching n.
    if (removals != g_RunListRemovals) goto restart;
    n = n->next;
  }
}

// [SECTION] Commands

Sprite* AnimeTrack::sprite() const { return player ? player->sprite : nullptr; }
const AnmHeader& AnimeTrack::header() const { return player->header; }

// Whole frames only: the rest of the division is dropped. A duration below one frame, zero or
// negative gives 0 frames, which Advance treats as finished on its first call.
void AnimeTrack::SetFrames(int32_t ms) {
  frames = ms > 0 ? float(ms / int32_t(kAnmFrameMs)) : 0.0f;
  frame = 0;
}

// The common form of a timed command: its first n operands are the step's
// parameters as they stand, the next one its duration in ms.
void AnimeTrack::TimedStep(const int32_t* op, int n, int32_t next) {
  // For example, kAnmMoveBy with operands 40, 0, 500 gives p[0] = 40, p[1] = 0, a duration of 500
  // ms and state 2.
  for (int i = 0; i < n; ++i) p[i] = float(op[i]);
  SetFrames(op[n]);
  state = next;
}

// Offsets count from base, not from the current command. cur changes only if a word can be read at
// the target; otherwise the track ends and the caller must leave that state alone.
bool AnimeTrack::JumpTo(int32_t offset) {
  const int64_t target = base + int64_t(offset);
  uint32_t word;
  if (base < 0 || !header().ReadWord(target, &word)) {
    state = kAnmStateEnded;
    return false;
  }
  cur = target;
  return true;
}

// Runs the one command at cur. A command that takes time sets a state other than kAnmStateReady;
// one that leaves the state ready lets Step run the next command in the same frame.
void AnimeTrack::Exec() {
  const AnmHeader& h = header();
  uint32_t word = 0;
  if (!h.ReadWord(cur, &word)) {
    state = kAnmStateEnded;
    return;
  }
  const uint32_t size = Anm_CommandSize(word);
  // A command must lie wholly inside the file.
  if (word == kAnmEnd || word == kAnmEndAlt || size == 0 || cur + int64_t(size) > int64_t(h.size)) {
    state = kAnmStateEnded;
    return;
  }
  // Zero-filled, so operands that a short command lacks read as 0. Operands past the seventeenth
  // are skipped over but not kept.
  int32_t op[17] = {};
  const uint32_t operands = size / 4 - 1;
  for (uint32_t i = 0; i < operands && i < 17; ++i) {
    uint32_t w;
    h.ReadWord(cur + 4 + 4 * int64_t(i), &w);
    op[i] = int32_t(w);
  }
  // Moved on before the command runs, so that jumps can replace cur and a wait resumes at the
  // command after it.
  cur += size;
  Sprite* s = sprite();
  const AnmServices& svc = Anm_Services();
  auto slotName = [&](int32_t slot) -> const char* {
    return uint32_t(slot) < kAnmSlots ? h.imageNames[slot] : nullptr;
  };
  auto slotImage = [&](int32_t slot) -> GraphicCacheEntry* {
    return uint32_t(slot) < kAnmSlots ? h.images[slot] : nullptr;
  };
  switch (word) {
    case kAnmJump:
      // A jump costs a frame. Without the yield, a loop of commands that take no time would keep
      // Step from returning.
      if (JumpTo(op[0])) state = kAnmStateYield;
      return;
    case kAnmRestart:
      // Goes back to where this track started. For a fork that is the fork's own start, while its
      // jumps still count from the shared base.
      cur = loopStart;
      state = kAnmStateYield;
      return;
    case kAnmRandomJump:
      // JumpTo is tried only when the draw is below op[0]. If it fails, the return keeps its ended
      // state from being overwritten by the yield below.
      if (Sys_Random(100) < op[0] && !JumpTo(op[1])) return;
      state = kAnmStateYield;
      return;
    case kAnmWait:
      SetFrames(op[0]);
      state = 1;
      return;
    case kAnmCopyRectYield:
    case kAnmCopyRect:
      if (GraphicCacheEntry* g = slotImage(op[0]))
        Spr_CopyRectInto(s, op[1], op[2], op[3], op[4], op[5], op[6], g);
      // Both forms do the same work; only this one gives up the rest of the frame. The other
      // paired commands follow the same pattern.
      if (word == kAnmCopyRectYield) state = kAnmStateYield;
      return;
    case kAnmMoveBy:
      TimedStep(op, 2, 2);
      return;
    case kAnmScaleBy:
      TimedStep(op, 1, 3);
      return;
    case kAnmRotateBy:
      TimedStep(op, 1, 4);
      return;
    case kAnmForkYield:
    case kAnmFork:
      if (base >= 0 && player) {
        uint32_t w;
        const int64_t start = base + int64_t(op[0]);
        // The target must be readable before a track is made for it. The fork inherits base, so
        // jump offsets mean the same in both tracks.
        if (h.ReadWord(start, &w)) player->StartParallel(base, start);
      }
      if (word == kAnmForkYield) state = kAnmStateYield;
      return;
    case kAnmYield:
    case kAnmYieldArg:
    case kAnmYield20:
    case kAnmYield21:
      state = kAnmStateYield;
      return;
    case kAnmAlphaBy:
      TimedStep(op, 1, 5);
      return;
    case kAnmAccelMove: {
      for (int i = 0; i < 4; ++i) p[i] = float(op[i]);
      const float d = float(op[4]);
      // The distance covered at the end, speed * t + acceleration * t * t / 2, with d in ms. Speed
      // 100, acceleration 50 and 2000 ms give 2000 * (50 + 100) / 1000 = 300.
      p[4] = d * (d * p[2] / 2000.0f + p[0]) / 1000.0f;
      p[5] = d * (d * p[3] / 2000.0f + p[1]) / 1000.0f;
      SetFrames(op[4]);
      state = 6;
      return;
    }
    case kAnmCircleMove: {
      // p[0] and p[1] become the vector from the circle's centre to the sprite, which is then
      // turned by p[2] degrees. With the centre at (10, 0) and 90 degrees, (-10, 0) turns to (0,
      // 10), so the sprite ends up shifted by (10, 10).
      p[0] = -float(op[0]);
      p[1] = -float(op[1]);
      p[2] = float(op[2]);
      const float a = p[2] * 2.0f * kPi / 360.0f;
      const float c = std::cos(a), sn = std::sin(a);
      p[3] = c * p[0] + sn * p[1] - p[0];
      p[4] = c * p[1] - sn * p[0] - p[1];
      SetFrames(op[3]);
      state = 7;
      return;
    }
    case kAnmCreateYield:
    case kAnmCreate:
      if (const char* name = slotName(op[0]); name && svc.createAttached)
        svc.createAttached(s, name, op[1]);
      if (word == kAnmCreateYield) state = kAnmStateYield;
      return;
    case kAnmPlaySe:
      if (const char* name = slotName(op[0]); name && svc.loadSe) {
        const int32_t id = svc.loadSe(name, -1, -1);
        if (id >= 0 && svc.playSe) svc.playSe(id, 0);
      }
      state = kAnmStateYield;
      return;
    case kAnmPlayVoice:
      if (const char* name = slotName(op[0]); name && svc.lookupVoiceSettings && svc.playVoice) {
        int32_t key = -1;
        const int32_t volume = svc.lookupVoiceSettings(name, &key);
        // A volume of 0 skips the voice. Otherwise g_VoiceVolume scales it in ten-thousandths: 80
        // at 5000 plays at 40. The product is formed in 64 bits so that it cannot overflow.
        if (volume != 0)
          svc.playVoice(name, -1, key, int32_t(int64_t(volume) * g_VoiceVolume / 10000));
      }
      state = kAnmStateYield;
      return;
    case kAnmDeleteSprite:
      state = kAnmStateDeleteSprite;
      return;
    case kAnmDeleteChildren:
      state = kAnmStateDeleteChildren;
      return;
    case kAnmShow:
      Spr_SetShowBits(s, op[0] != 0, kSprShowSelf);
      state = kAnmStateYield;
      return;
    case kAnmRotateXYZBy:
      TimedStep(op, 3, 8);
      return;
    case kAnmSetSrcOffset:
      Spr_SetSrcOffset(s, op[0], op[1], true);
      state = kAnmStateYield;
      return;
    case kAnmWaitShown:
      // If the sprite is shown already, no frame is lost and the next command runs at once.
      state = SpriteShown(s) ? kAnmStateReady : kAnmStateWaitShown;
      return;
    case kAnmShake:
      TimedStep(op, 5, 9);
      return;
    case kAnmAccelMoveTo: {
      p[4] = float(op[0]);
      p[5] = float(op[1]);
      p[0] = float(op[2]);
      p[1] = float(op[3]);
      const float u = float(op[4]) / 1000.0f;
      // Solves for the acceleration that ends exactly on the target. A distance of 300 at speed
      // 100 in 2 s needs (150 - 100) * 2 / 2 = 50. Without a duration it is 0, and Advance goes
      // straight to p[4], p[5].
      p[2] = u > 0 ? (p[4] / u - p[0]) * 2.0f / u : 0.0f;
      p[3] = u > 0 ? (p[5] / u - p[1]) * 2.0f / u : 0.0f;
      SetFrames(op[4]);
      state = 10;
      return;
    }
    case kAnmArcMove: {
      const float cx = float(op[0]), cy = float(op[1]);
      p[0] = -cx;
      p[1] = -cy;
      p[3] = float(op[2]);
      p[4] = float(op[3]);
      // The sweep goes into the same slot as the angle of kAnmCircleMove, so states 7 and 11 share
      // one formula. Here the end point comes straight from the operands.
      p[2] = Sys_ArcSweep(cx, cy, p[3], p[4], op[4]);
      SetFrames(op[5]);
      state = 11;
      return;
    }
    case kAnmScaleAreaBy: {
      p[0] = Divided(op[0], op[1]);
      const float sc = Spr_GetScale(s);
      p[1] = sc * sc;
      // The squared scale grows evenly, not the scale itself. From scale 1 with a change of 1,
      // p[1] = 1 and p[2] = 3, so halfway the scale is sqrt(2.5), about 1.58, rather than 1.5.
      p[2] = (sc + p[0]) * (sc + p[0]) - sc * sc;
      SetFrames(op[2]);
      state = 12;
      return;
    }
    case kAnmScaleXBy:
    case kAnmScaleYBy:
      p[0] = Divided(op[0], op[1]);
      SetFrames(op[2]);
      state = word == kAnmScaleXBy ? 13 : 14;
      return;
    case kAnmBezier2:
      TimedStep(op, 4, 15);
      return;
    case kAnmBezier3:
      TimedStep(op, 6, 16);
      return;
    case kAnmColourBy:
      TimedStep(op, 3, 17);
      return;
    case kAnmScaleXYBy:
      p[0] = Divided(op[0], op[2]);
      p[1] = Divided(op[1], op[2]);
      SetFrames(op[3]);
      state = 18;
      return;
    case kAnmPlaySystemVoice:
      if (const char* name = slotName(op[0]); name && svc.playVoice)
        svc.playVoice(name, -1, kVoiceSystem, g_SystemVoiceVolume);
      state = kAnmStateYield;
      return;
    case kAnmBlendRectYield:
    case kAnmBlendRect:
      if (GraphicCacheEntry* g = slotImage(op[0]))
        Spr_BlendRectInto(s, op[1], op[2], op[3], op[4], op[5], op[6], g, op[7]);
      if (word == kAnmBlendRectYield) state = kAnmStateYield;
      return;
    case kAnmRasterBy:
      p[0] = float(op[0]);
      p[1] = Divided(op[1], op[2]);
      p[2] = float(op[3]);
      SetFrames(op[4]);
      state = 19;
      return;
    case kAnmWaitTick:
      // Remembers the present game time; state 20 holds until the clock reads something else.
      waitTime = Sys_GetGameTime();
      state = 20;
      return;
    case kAnmClipBy:
      TimedStep(op, 4, 21);
      return;
    case kAnmChangeBgm:
      if (const char* name = slotName(op[0]); name && svc.loadBgm) {
        // The cross-fade is asked for only after a load, so a slot without a name leaves the music
        // as it is.
        svc.loadBgm(name, op[1]);
        if (svc.crossFadeBgm) svc.crossFadeBgm(op[2]);
      }
      state = kAnmStateYield;
      return;
    case kAnmNop:
      return;
    case kAnmMoveByDiv:
      p[0] = Divided(op[0], op[2]);
      p[1] = Divided(op[1], op[2]);
      SetFrames(op[3]);
      state = 2;
      return;
    case kAnmScroll:
      p[0] = float(op[0]);
      p[1] = float(op[1]);
      state = kAnmStateScroll;
      return;
    case kAnmSetProps: {
      const uint32_t mask = uint32_t(op[0]);
      // Divides position, scale and rotation only; alpha, colours and source offset are taken as
      // whole numbers. None of these settings is recorded in applied, so an undo does not take
      // them back.
      const int32_t div = op[14];
      if (mask & kAnmPropSetPos) Spr_SetPos(s, Divided(op[1], div), Divided(op[2], div), false);
      else if (mask & kAnmPropShiftPos)
        Spr_ShiftPos(s, Divided(op[1], div), Divided(op[2], div), false);
      if (mask & kAnmPropScale) Spr_SetScaleXY(s, Divided(op[3], div), Divided(op[4], div), false);
      if (mask & kAnmPropRotation)
        Spr_SetRotationXYZ(s, Divided(op[5], div), Divided(op[6], div), Divided(op[7], div), false);
      if (mask & kAnmPropAlpha) Spr_SetAlpha(s, op[8], false);
      if (mask & kAnmPropRgb) Spr_SetRgb(s, op[9], op[10], op[11], false);
      if (mask & kAnmPropSrcOffset) Spr_SetSrcOffset(s, op[12], op[13], false);
      state = kAnmStateYield;
      return;
    }
    case kAnmSkipBlock:
      state = kAnmStateYield;
      return;
    case kAnmWaitFlag:
      // A flag that cannot exist would be waited for forever.
      if (uint32_t(op[0]) >= kAnmWaitFlags) {
        state = kAnmStateEnded;
        return;
      }
      // A flag that is already set costs no frame: the state stays ready and the next command
      // follows at once.
      if (g_AnmWaitFlags[op[0]] != 0) return;
      applied.waitIndex = op[0];
      state = kAnmStateWaitFlag;
      return;
    default:
      state = kAnmStateEnded;
      return;
  }
}

// [SECTION] Interpolation

void AnimeTrack::Fold() {
  // Books the finished step as its opposite and clears applied, so the next step counts from zero.
  // Moves of 40 and then -10 leave undo.x at -30.
  Transform_Sub(undo, applied);
  applied = {};
  frame = 0;
}

// Each formula gives the step's total so far, and the sprite is shifted only by the difference
// from applied. Several tracks can therefore move one sprite and their shifts add up. The last
// frame uses the exact end value, so rounding does not build up.
void AnimeTrack::Advance() {
  Sprite* s = sprite();
  auto posTo = [&](float vx, float vy) {
    Spr_ShiftPos(s, vx - applied.x, vy - applied.y, true);
    applied.x = vx;
    applied.y = vy;
  };
  auto scaleTo = [&](float vx, float vy) {
    Spr_ShiftScaleXY(s, vx - applied.scaleX, vy - applied.scaleY, true);
    applied.scaleX = vx;
    applied.scaleY = vy;
  };
  auto uniformScaleTo = [&](float v) {
    Spr_ShiftScale(s, v - applied.scaleX, true);
    applied.scaleX = applied.scaleY = v;
  };

  if (state >= 1 && state <= 21) {
    frame += 1;
    // frame is raised first, so a step of 5 frames runs through 0.2, 0.4, 0.6, 0.8 and 1.0 and is
    // done on the fifth.
    const float t = frames > 0 ? frame / frames : 1.0f;
    const bool done = t >= 1.0f;
    const float sec = frame * float(kAnmFrameMs) / 1000.0f;
    switch (state) {
      case 1:
        break;
      case 2:
        if (done) posTo(p[0], p[1]);
        else posTo(t * p[0], t * p[1]);
        break;
      case 3:
        uniformScaleTo(done ? p[0] : t * p[0]);
        break;
      case 4: {
        const float v = done ? p[0] : t * p[0];
        Spr_ShiftRotation(s, v - applied.rotZ, true);
        applied.rotZ = v;
        break;
      }
      case 5: {
        // Operands near the 32-bit limits saturate instead of overflowing.
        const int32_t v = Sys_SatFloatToInt(done ? p[0] : t * p[0]);
        Spr_ShiftAlpha(s, Sys_SatSub(v, applied.alpha), true);
        applied.alpha = v;
        break;
      }
      case 6:
      case 10:
        if (done) posTo(p[4], p[5]);
        else posTo(sec * (p[0] + p[2] * sec / 2.0f), sec * (p[1] + p[3] * sec / 2.0f));
        break;
      case 7:
      case 11:
        if (done) {
          posTo(p[3], p[4]);
        } else {
          const float a = t * p[2] * kTwoPi / 360.0f;
          const float c = std::cos(a), sn = std::sin(a);
          posTo(c * p[0] + sn * p[1] - p[0], c * p[1] - sn * p[0] - p[1]);
        }
        break;
      case 8: {
        const float vx = done ? p[0] : t * p[0];
        const float vy = done ? p[1] : t * p[1];
        const float vz = done ? p[2] : t * p[2];
        Spr_ShiftRotationXYZ(s, vx - applied.rotX, vy - applied.rotY, vz - applied.rotZ, true);
        applied.rotX = vx;
        applied.rotY = vy;
        applied.rotZ = vz;
        break;
      }
      case 9:
        if (done) {
          posTo(0, 0);  // back to where the shake started
        } else {
          // A sine swing whose height falls by p[2] per second. With p[0] = 10, p[1] = 250 and
          // p[2] = 4, the sine is 1 after one second and the offset is 10 - 4 = 6.
          const float amp = std::sin(p[1] * sec * kPi / 500.0f) * (p[0] - p[2] * sec);
          // A p[4] of -1 draws a new direction every frame. Any other value turns the direction by
          // p[4] degrees per second, starting from p[3].
          const float dir = p[4] == -1.0f ? float(Sys_Rand15()) * kTwoPi / 32767.0f
                                          : (sec * p[4] + p[3]) * kTwoPi / 360.0f;
          posTo(std::cos(dir) * amp, -std::sin(dir) * amp);
        }
        break;
      case 12: {
        // The result is the change from the starting scale, since applied counts changes. fmax
        // keeps a tiny negative rounding error out of the root when shrinking towards zero.
        const float v = done ? p[0] : std::sqrt(std::fmax(0.0f, p[1] + t * p[2])) - std::sqrt(p[1]);
        uniformScaleTo(v);
        break;
      }
      case 13:
        scaleTo(done ? p[0] : t * p[0], applied.scaleY);
        break;
      case 14:
        scaleTo(applied.scaleX, done ? p[0] : t * p[0]);
        break;
      case 15:
        if (done) {
          posTo(p[0], p[1]);
        } else {
          const float u = 1.0f - t;
          // The curve starts at the origin, so its first term drops out; p[0], p[1] is the end and
          // p[2], p[3] the control point. With end x 100 and control x 80, halfway gives 40 + 25 =
          // 65.
          posTo(2 * t * u * p[2] + t * t * p[0], 2 * t * u * p[3] + t * t * p[1]);
        }
        break;
      case 16:
        if (done) {
          posTo(p[0], p[1]);
        } else {
          const float u = 1.0f - t;
          posTo(3 * t * u * u * p[2] + 3 * t * t * u * p[4] + t * t * t * p[0],
                3 * t * u * u * p[3] + 3 * t * t * u * p[5] + t * t * t * p[1]);
        }
        break;
      case 17: {
        const int32_t r = Sys_SatFloatToInt(done ? p[0] : t * p[0]);
        const int32_t g = Sys_SatFloatToInt(done ? p[1] : t * p[1]);
        const int32_t b = Sys_SatFloatToInt(done ? p[2] : t * p[2]);
        Spr_ShiftRgb(s, Sys_SatSub(r, applied.red), Sys_SatSub(g, applied.green), Sys_SatSub(b, applied.blue), true);
        applied.red = r;
        applied.green = g;
        applied.blue = b;
        break;
      }
      case 18:
        scaleTo(done ? p[0] : t * p[0], done ? p[1] : t * p[1]);
        break;
      case 19: {
        const float a = done ? p[0] : t * p[0];
        const float st = done ? p[1] : t * p[1];
        // Spr_ShiftRaster gets the speed as a whole number, so applied must hold the truncated
        // value too, or the differences would drift.
        const float sp = std::trunc(done ? p[2] : t * p[2]);
        Spr_ShiftRaster(s, a - applied.rasterAmp, st - applied.rasterStep,
                        Sys_SatSub(Sys_SatFloatToInt(sp), Sys_SatFloatToInt(applied.rasterSpeed)), true);
        applied.rasterAmp = a;
        applied.rasterStep = st;
        applied.rasterSpeed = sp;
        break;
      }
      case 20:
        if (Sys_GetGameTime() != waitTime) state = kAnmStateReady;
        // Leaves before the done test: kAnmWaitTick sets no duration, so done would be judged by
        // the frames of an earlier step.
        return;
      case 21: {
        int32_t v[4];
        SpriteRect d;
        for (int i = 0; i < 4; ++i) v[i] = Sys_SatFloatToInt(done ? p[i] : t * p[i]);
        d.left = Sys_SatSub(v[0], applied.clip[0]);
        d.top = Sys_SatSub(v[1], applied.clip[1]);
        d.right = Sys_SatSub(v[2], applied.clip[2]);
        d.bottom = Sys_SatSub(v[3], applied.clip[3]);
        Spr_ShiftClip(s, d, true);
        std::memcpy(applied.clip, v, sizeof v);
        break;
      }
    }
    if (done) state = kAnmStateReady;
    return;
  }
  switch (state) {
    case kAnmStateYield:
      state = kAnmStateReady;
      break;
    case kAnmStateWaitShown:
      if (SpriteShown(s)) state = kAnmStateReady;
      break;
    case kAnmStateWaitFlag:
      if (Anm_GetWaitFlag(applied.waitIndex) != 0) state = kAnmStateReady;
      break;
    case kAnmStateScroll: {
      // This state does not end by itself, so the commands after kAnmScroll are not reached. The
      // shifts are not recorded in applied and take no part in an undo.
      Spr_ShiftPos(s, -kScrollPixelsPerSpeed * float(uint32_t(2 * g_BattleSpeed)), 0, true);
      // A sprite that has passed the left edge re-enters one screen width further right.
      if (s && s->state.x < 0) Spr_ShiftPos(s, kScreenWidth, 0, true);
      Spr_SetClipScreen(s, SpriteRect{Sys_SatFloatToInt(p[0]), 0, Sys_SatFloatToInt(p[1]), kScreenHeight}, true);
      break;
    }
    default:
      break;
  }
}

// Runs commands until one takes time, then advances that one in the same call, so a new step
// already shows its first frame. Paused tracks and those waiting for another track to end do
// nothing.
int32_t AnimeTrack::Step() {
  if (paused || cbWaitFor) return kAnmStepIdle;
  // Continue commands only move forward, so this ends within the file.
  for (uint32_t guard = 0; state == kAnmStateReady; ++guard) {
    // A limit of one command per word of the file. A file of 400 bytes has 100 words, so the track
    // ends once guard passes 101.
    if (guard > player->header.size / 4 + 1) {
      state = kAnmStateEnded;
      break;
    }
    Exec();
  }
  // Taken before Advance, which may already turn a finished step back to ready. The caller needs
  // the state in which the commands left the track.
  const int32_t result = state;
  Advance();
  if (state == kAnmStateReady) Fold();
  return result;
}

void AnimeTrack::FireEndCallback() {
  const AnmServices& svc = Anm_Services();
  void* w = cbWidget;
  // Cleared before any service is called, so a service that comes back here cannot fire the
  // callback twice. It also releases the track to run its own stream.
  cbWaitFor = nullptr;
  cbWidget = nullptr;
  if (!w) return;
  // Kinds 7 to 9 address the same widgets as 1 to 3 but set state 2 instead of 1. A kind without a
  // case only releases the track.
  switch (cbKind) {
    case 1:
    case 7:
      if (svc.buttonSetState) svc.buttonSetState(w, cbIndex, cbKind == 1 ? 1 : 2);
      break;
    case 2:
      if (svc.scrollBarSetHoverReset) svc.scrollBarSetHoverReset(w);
      if (svc.scrollBarSetItemState) svc.scrollBarSetItemState(w, cbIndex, 1);
      break;
    case 8:
      if (svc.scrollBarSetItemState) svc.scrollBarSetItemState(w, cbIndex, 2);
      break;
    case 3:
    case 9:
      if (svc.selectListSetItemState) svc.selectListSetItemState(w, cbIndex, cbKind == 3 ? 1 : 2);
      break;
    default:
      break;
  }
}

// [SECTION] Player

void Anm_DeletePlayer(AnimeObject* player) {
  if (!player) return;
  player->Release();
  delete player;
}

AnimeObject::AnimeObject() = default;

AnimeObject::~AnimeObject() { Release(); }

int32_t AnimeObject::TrackCount() const {
  int32_t n = 0;
  for (AnimeTrack* t = tracks; t; t = t->next) ++n;
  return n;
}

AnimeTrack* AnimeObject::LastTrack() const {
  AnimeTrack* t = tracks;
  while (t && t->next) t = t->next;
  return t;
}

// Links the track at the end of the player's list and puts it on the run list. Returns null once
// the player holds kAnmMaxTracksPerPlayer tracks, so callers must check.
AnimeTrack* AnimeObject::NewTrack(int64_t base, int64_t stream) {
  if (TrackCount() >= kAnmMaxTracksPerPlayer) return nullptr;
  auto* t = new AnimeTrack;
  t->player = this;
  t->cur = t->loopStart = stream;
  t->base = base >= 0 ? base : stream;
  AnimeTrack* last = LastTrack();
  t->prev = last;
  if (last) last->next = t;
  else tracks = t;
  RunList_Append(t);
  return t;
}

// Hands the track's net shift, an unfinished step included, to the player so that Stop can still
// reverse it. Tracks waiting for this one are released without their callback.
void AnimeObject::RemoveTrack(AnimeTrack* track) {
  Transform_Sub(track->undo, track->applied);
  Transform_Add(undo, track->undo);
  RunList_Remove(track);
  if (track->prev) track->prev->next = track->next;
  else tracks = track->next;
  if (track->next) track->next->prev = track->prev;
  for (AnimeTrack* t = tracks; t; t = t->next)
    if (t->cbWaitFor == track) t->cbWaitFor = nullptr;
  delete track;
}

// undo holds negated sums, so adding it puts the sprite back: after a net move of +30, u.x is -30.
// Channels at zero are left alone.
void AnimeObject::ApplyUndo() {
  Sprite* s = sprite;
  const AnimeTransform& u = undo;
  if (u.x != 0 || u.y != 0) Spr_ShiftPos(s, u.x, u.y, true);
  if (u.alpha != 0) Spr_ShiftAlpha(s, u.alpha, true);
  if (u.scaleX != 0 || u.scaleY != 0) Spr_ShiftScaleXY(s, u.scaleX, u.scaleY, true);
  if (u.rotX != 0 || u.rotY != 0 || u.rotZ != 0)
    Spr_ShiftRotationXYZ(s, u.rotX, u.rotY, u.rotZ, true);
  if (u.red != 0 || u.green != 0 || u.blue != 0) Spr_ShiftRgb(s, u.red, u.green, u.blue, true);
  if (u.rasterAmp != 0 || u.rasterStep != 0 || u.rasterSpeed != 0)
    Spr_ShiftRaster(s, u.rasterAmp, u.rasterStep, Sys_SatFloatToInt(u.rasterSpeed), true);
}

// Every track must be removed first, since that is what collects the undo total. kAnmKeepForget
// then drops the total and kAnmKeepUndo applies it; with any other mode it stays for a later Stop.
void AnimeObject::Stop() {
  while (AnimeTrack* last = LastTrack()) RemoveTrack(last);
  if (keepMode == kAnmKeepForget) {
    undo = {};
  } else if (keepMode == kAnmKeepUndo) {
    ApplyUndo();
    undo = {};
  }
}

void AnimeObject::ReleaseImages() {
  const AnmServices& svc = Anm_Services();
  for (auto& g : header.images) {
    if (g && svc.graphicRelease) svc.graphicRelease(g);
    g = nullptr;
  }
}

void AnimeObject::Release() {
  // Must come while sprite is still set, because stopping may shift the sprite back.
  Stop();
  ReleaseImages();
  header.Clear();
  sprite = nullptr;
  tracks = nullptr;
}

// A null name only attaches the player to another sprite. Otherwise the old animation is released
// before the load, so a failed load does not bring it back. The result 1 stands for a failed load
// as well as for a transform-only file.
int AnimeObject::LoadFile(Sprite* s, const char* name, int32_t filterKey,
                          const AnmTemplateContext* context) {
  if (!name) {
    sprite = s;
    return transformOnly;
  }
  if (header.version || tracks) Release();
  if (!Anm_LoadFile(name, &header, filterKey, context)) return 1;
  sprite = s;
  transformOnly = Anm_IsTransformOnly(&header) ? 1 : 0;
  widgetState = 0;
  return transformOnly;
}

// Keeps the same rules as LoadFile, for an image already in memory.
int AnimeObject::LoadMemory(Sprite* s, const uint8_t* image, uint32_t size, int32_t filterKey,
                            const AnmTemplateContext* context) {
  if (!image) {
    sprite = s;
    return transformOnly;
  }
  if (header.version || tracks) Release();
  if (!Anm_LoadMemory(image, size, &header, filterKey, context)) return 1;
  sprite = s;
  transformOnly = Anm_IsTransformOnly(&header) ? 1 : 0;
  widgetState = 0;
  return transformOnly;
}

// Adds a track without stopping those that run. An image that is not version 1 counts as success
// and starts nothing; false means that the track limit was reached.
bool AnimeObject::Play(int32_t mode) {
  if (header.version != 1) return true;
  if (!NewTrack(header.sections[0], header.sections[0])) return false;
  keepMode = mode;
  return true;
}

namespace {
struct StateEntry {
  int section;
  int fallback;  // used when the section is absent; -1 none
  int keepMode;
};
// States 7 to 10 have sections of their own, 6 to 9, and borrow 1 to 4 when those are absent:
// state 8 asks for section 7 and falls back to 2. SetState admits only 1 to 17, so the default
// serves state 10 alone.
StateEntry WidgetStateEntry(int32_t state) {
  switch (state) {
    case 1: case 12: return {0, -1, 0};
    case 2: return {1, -1, 0};
    case 13: return {1, -1, 2};
    case 3: case 14: return {2, -1, 2};
    case 4: case 15: return {3, -1, 2};
    case 5: case 6: case 16: return {4, -1, 2};
    case 11: case 17: return {5, -1, 2};
    case 7: return {6, 1, 2};
    case 8: return {7, 2, 2};
    case 9: return {8, 3, 2};
    default: return {9, 4, 2};  // 10
  }
}
}  // namespace

bool AnimeObject::SetState(int32_t state) {
  if (header.version < 2 || state < 1 || state > 17) return false;
  // Runs before keepMode changes, so the mode of the state being left decides whether its shifts
  // are undone.
  Stop();
  widgetState = state;
  const StateEntry e = WidgetStateEntry(state);
  keepMode = e.keepMode;
  int64_t section = header.sections[e.section];
  if (section == kAnmNoSection && e.fallback >= 0) section = header.sections[e.fallback];
  // A state without any section starts no track but still counts as entered.
  if (section != kAnmNoSection) NewTrack(section, section);
  return true;
}

// Queues a track behind the player's last one; when that ends, the callback fires and the section
// chosen by kind starts. With no track to wait for, it returns false.
bool AnimeObject::PlayWithCallback(int32_t kind, void* widget, int32_t index) {
  if ((header.version != 2 && header.version != 4) || !tracks) return false;
  int section = -1;
  if (kind >= 1 && kind <= 4) section = 1;
  else if (kind == 5 || kind == 6) section = 6;
  else if (kind >= 7 && kind <= 9) section = 2;
  const int64_t stream = section >= 0 ? header.sections[section] : kAnmNoSection;
  // Must be read before NewTrack, or the new track would be found here and wait for itself.
  AnimeTrack* last = LastTrack();
  // Without a stream the track only carries the callback and ends when it runs.
  AnimeTrack* t = NewTrack(stream, stream);
  if (!t) return false;
  t->cbKind = kind;
  t->cbWidget = widget;
  t->cbIndex = index;
  t->cbWaitFor = last;
  return true;
}

// Lets a running stream start another beside it; a player without tracks refuses.
AnimeTrack* AnimeObject::StartParallel(int64_t base, int64_t start) {
  if (!tracks) return nullptr;
  return NewTrack(base, start);
}

void AnimeObject::SetPaused(bool paused) {
  // Reaches only the tracks that exist now. They keep their place on the run list and Step returns
  // at once for them.
  for (AnimeTrack* t = tracks; t; t = t->next) t->paused = paused ? 1 : 0;
}

bool AnimeObject::ApplyFilter(int32_t filterKey) {
  const AnmServices& svc = Anm_Services();
  for (auto& g : header.images) {
    if (!g) continue;
    GraphicCacheEntry* copy = svc.cloneFiltered ? svc.cloneFiltered(g, filterKey) : nullptr;
    // Each copy is made before its original is released, so a failure leaves the current slot
    // usable. Slots handled earlier keep their filtered images.
    if (!copy) return false;
    if (svc.graphicRelease) svc.graphicRelease(g);
    g = copy;
  }
  return true;
}

// Copies the tracks in mid-step, with their position, frame and applied shifts. The later
// differences fit only if target already carries the same shifts as the original sprite.
AnimeObject* AnimeObject::Clone(Sprite* target) const {
  auto* c = new AnimeObject;
  c->widgetState = widgetState;
  c->transformOnly = transformOnly;
  c->keepMode = keepMode;
  c->undo = undo;
  c->header = header;  // the file buffer is shared read-only; a memory image stays the caller's
  const AnmServices& svc = Anm_Services();
  // The copied header points at the same images, and each player releases its own, so every image
  // needs one more reference.
  for (GraphicCacheEntry* g : c->header.images)
    if (g && svc.graphicAddRef) svc.graphicAddRef(g);
  c->sprite = target;
  std::vector<std::pair<const AnimeTrack*, AnimeTrack*>> map;
  for (const AnimeTrack* t = tracks; t; t = t->next) {
    auto* n = new AnimeTrack(*t);
    n->player = c;
    n->prev = c->LastTrack();
    n->next = nullptr;
    // The copied pointer still names the original's node; it must go before RunList_Append gives
    // the copy a node of its own.
    n->node = nullptr;
    if (n->prev) n->prev->next = n;
    else c->tracks = n;
    RunList_Append(n);
    map.emplace_back(t, n);
  }
  // Waits can be rewired only now that every copy exists. cbWaitFor is cleared first, so that no
  // copy keeps waiting for a track of the original player.
  for (auto& [from, to] : map) {
    if (!from->cbWaitFor) continue;
    to->cbWaitFor = nullptr;
    for (auto& [f2, t2] : map)
      if (f2 == from->cbWaitFor) to->cbWaitFor = t2;
  }
  return c;
}
