// Instruction group 0x8001: scene images, transitions and fades.
#include "core/app/ops_scene.h"

#include <iterator>
#include <new>

#include "core/base/clock_engine.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_services.h"
#include "scene/gfx_capture.h"
#include "scene/fx2_effect.h"
#include "scene/motion_timeline.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"
#include "screens/scr_services.h"

namespace {

using Ip = const uint32_t*;

// A script level owns a block of 30 layers, so the character layer of level 2 is 30 * 2 + 4 = 64.
constexpr int32_t kLayersPerLevel = 30;
constexpr int32_t kBackgroundLayer = 1;
constexpr int32_t kCharacterLayer = 4;
constexpr int kClearBackground = 0;  // g_LevelTransitionFlags rows
constexpr int kClearCharacters = 1;

// A level outside the range counts as 0, which keeps the per-level arrays from being indexed past
// kMaxScriptLevel.
int32_t Level() { return (g_ScriptLevel >= 0 && g_ScriptLevel <= kMaxScriptLevel) ? g_ScriptLevel : 0; }

bool Skipping() { return (g_VmServices.getModeWord() & kModeSkipMask) != 0; }
bool EffectsOn() { return (g_VmServices.getOptionWord() & kOptScreenEffects) != 0; }

// Removal of the old scene is deferred: a transition sets the flag, and the next image on that
// level deletes the sprites here. Resetting the flag lets several characters follow one transition
// without deleting each other.
void ClearIfPending(int row, int32_t layerInLevel) {
  const int32_t l = Level();
  if (!g_LevelTransitionFlags[row][l]) return;
  g_VmServices.deleteLayerSprites(kLayersPerLevel * l + layerInLevel);
  g_LevelTransitionFlags[row][l] = 0;
}

void AttachToQuake(uint32_t id) {
  if (Level() == 0 && (g_VmFlags & kVmFlagQuake)) g_VmServices.attachToQuake(int32_t(id));
}

// --- scene images ---------------------------------------------------------------------
Ip Background(const VmInstr& in, int32_t nameOperand, uint32_t requestedId, int32_t preset) {
  const char* name = nullptr;
  if (!in.FileName(nameOperand, &name)) return nullptr;
  const int32_t index = int32_t(in.Raw(nameOperand));
  // This comes after the name is decoded, so a bad operand halts with the old scene intact. A null
  // name still clears what is pending and then gives the result 0.
  ClearIfPending(kClearCharacters, kCharacterLayer);
  ClearIfPending(kClearBackground, kBackgroundLayer);
  const uint32_t id =
      name ? Spr_AddFromDefAtLayer(name, preset, kLayersPerLevel * Level() + kBackgroundLayer, requestedId, nullptr) : 0;
  if (id) {
    AttachToQuake(id);
    // The system data is written when the image is newly unlocked and the script is at level 0.
    // Showing a known background again does not write it.
    if (!Sav_TestUnlockFlag(uint32_t(index))) {
      Sav_SetUnlockFlag(uint32_t(index));
      if (Level() == 0) Sav_WriteSystemData();
    }
  }
  g_ResultRegister = int32_t(id);
  return in.Next();
}

// The short form has no id or preset operand and passes 0 and -1 in their place.
Ip Op_Background(const VmInstr& in) { return Background(in, 0, 0, -1); }
Ip Op_BackgroundId(const VmInstr& in) { return Background(in, 1, uint32_t(in.ValueOrZero(0)), in.ValueOrZero(2)); }

Ip Character(const VmInstr& in, int32_t preset, bool placeAt) {
  const char* name = nullptr;
  if (!in.FileName(1, &name)) return nullptr;
  const int32_t index = int32_t(in.Raw(1));
  const uint32_t requestedId = uint32_t(in.ValueOrZero(0));
  ClearIfPending(kClearCharacters, kCharacterLayer);
  const int32_t layer = kLayersPerLevel * Level() + kCharacterLayer;
  uint32_t id = name ? Spr_AddFromDefAtLayer(name, preset, layer, requestedId, nullptr) : 0;
  if (placeAt) {
    // A sprite that cannot be found again after the add counts as a failure: id becomes 0, so the
    // quake and the unlock flag are skipped and the script reads 0.
    Sprite* s = id ? Spr_FindById(id) : nullptr;
    if (!s) {
      id = 0;
    } else {
      Spr_SetCentreScreenPos(s, float(in.ValueOrZero(2)), float(in.ValueOrZero(3)), false);
    }
  }
  if (id) {
    AttachToQuake(id);
    // Unlike a background, a character sets its flag without testing it first and does not write
    // the system data here.
    Sav_SetUnlockFlag(uint32_t(index));
  }
  g_ResultRegister = int32_t(id);
  return in.Next();
}

Ip Op_Character(const VmInstr& in) { return Character(in, in.ValueOrZero(2), false); }
Ip Op_CharacterAt(const VmInstr& in) { return Character(in, -1, true); }

Ip Op_MoveToPreset(const VmInstr& in) {
  const int32_t id = in.ValueOrZero(0), preset = in.ValueOrZero(1), duration = in.ValueOrZero(2);
  // The old timeline goes before the new one is allocated. If the allocation fails, the script
  // goes on with no current timeline and no wait set.
  Motion_DeleteCurrent();
  g_CurrentTimeline = new (std::nothrow) MotionTimeline(0);
  MotionTimeline* t = g_CurrentTimeline;
  if (!t) return in.Next();
  // Id 0 stands for a group: cursor carries the search from one sprite to the next, and each one
  // found gets its own track. Another id that matches no sprite still starts the timeline, without
  // tracks.
  if (id == 0) {
    uint32_t cursor = 0;
    int32_t track = 0;
    while (Sprite* s = Spr_FindByLayer(kCharacterLayer, &cursor)) t->AddMoveToPreset(track++, s, preset, 0, 0, 0);
  } else if (Sprite* s = Spr_FindById(uint32_t(id))) {
    t->AddMoveToPreset(0, s, preset, 0, 0, 0);
  }
  const uint32_t now = Sys_GetGameTime();
  t->Start(now, now + uint32_t(duration));
  // With effects off the timeline is still built and started, then told to finish at once, so the
  // move is carried out without its duration and the script waits a single frame.
  if (EffectsOn()) {
    *in.waitState = kWaitTimeline;
  } else {
    t->Update(kMotionFinishNow);
    *in.waitState = kWaitOneFrame;
  }
  return in.Next();
}

// --- transitions ------------------------------------------------------------------------
enum class Kind { kPlain, kEffect, kPlugin };

// The common start of the instructions with a flags operand. start() runs
// the start operation and returns its start time.
template <typename Start>
Ip Transition(const VmInstr& in, int32_t flags, bool zero, Kind kind, Start start) {
  const int32_t l = Level();
  // The flags are set ahead of the early exits below, so a transition that is skipped or switched
  // off still lets the next image replace the scene.
  if (!(flags & kTransFlagKeepScene)) {
    g_LevelTransitionFlags[kClearBackground][l] = 1;
    g_LevelTransitionFlags[kClearCharacters][l] = 1;
  }
  // This must be stored before the skip test, which reads it. Fade has no flags operand and relies
  // on the value already there.
  g_TransitionSkippable = (flags & kTransFlagNotSkippable) ? 0 : 1;
  if (!EffectsOn()) {
    *in.waitState = kWaitOneFrame;
    return in.Next();
  }
  if (zero) {
    if (flags & kTransFlagAccumulate) Sys_AccumulatePlayTime();
    *in.waitState = kWaitOneFrame;
    return in.Next();
  }
  if (Skipping() && g_TransitionSkippable) {
    // Among skipped transitions, just the screen effect counts play time here; a plain one does so
    // through the zero case above.
    if (kind == Kind::kEffect && (flags & kTransFlagAccumulate)) Sys_AccumulatePlayTime();
    *in.waitState = kWaitOneFrame;
    return in.Next();
  }
  // start runs after the early exits, so a transition that does not begin has none of its side
  // effects.
  const uint32_t t = start();
  g_LevelWaitStart[l] = t;
  // A start time of 0 from a plug-in is taken as nothing having started: no wait is set and the
  // script goes straight on.
  if (kind == Kind::kPlugin && t == 0) return in.Next();
  *in.waitState = kind == Kind::kEffect ? kWaitScreenEffect : kWaitTransition;
  return in.Next();
}

Ip Op_Wipe(const VmInstr& in) {
  const int32_t type = in.ValueOrZero(0), d = in.ValueOrZero(1), flags = in.ValueOrZero(2);
  return Transition(in, flags, type == 0, Kind::kPlain,
                    [&] { return Gfx_StartWipe(uint32_t(type), d, Level(), flags); });
}

Ip Fade(const VmInstr& in, bool fadeIn) {
  const int32_t kind = in.ValueOrZero(0), d = in.ValueOrZero(1), colour = in.ValueOrZero(2);
  const int32_t l = Level();
  // A fade cannot keep the scene: it marks both rows even when it is skipped just below.
  g_LevelTransitionFlags[kClearBackground][l] = 1;
  g_LevelTransitionFlags[kClearCharacters][l] = 1;
  if (!EffectsOn() || kind == 0 || (Skipping() && g_TransitionSkippable)) {
    *in.waitState = kWaitOneFrame;
    return in.Next();
  }
  g_LevelWaitStart[l] = fadeIn ? Gfx_StartFadeIn(kind, d, uint32_t(colour)) : Gfx_StartFadeOut(kind, d, uint32_t(colour));
  *in.waitState = kWaitTransition;
  return in.Next();
}
Ip Op_FadeIn(const VmInstr& in) { return Fade(in, true); }
Ip Op_FadeOut(const VmInstr& in) { return Fade(in, false); }

Ip Op_Rule(const VmInstr& in) {
  const char* name = nullptr;
  if (!in.FileName(0, &name)) return nullptr;
  const int32_t d = in.ValueOrZero(1), flags = in.ValueOrZero(2);
  // The lambda holds the locals by reference, which works because Transition calls it before
  // returning and does not keep it.
  return Transition(in, flags, in.Raw(0) == 0 || !name, Kind::kPlain,
                    [&] { return Gfx_StartRuleTransition(name, d, flags); });
}

Ip Star(const VmInstr& in, uint32_t type) {
  const int32_t colour = in.ValueOrZero(0), d = in.ValueOrZero(1), flags = in.ValueOrZero(2);
  return Transition(in, flags, d == 0, Kind::kPlain, [&] {
    // The colour is set inside the lambda, so a star wipe that is skipped leaves the previous wipe
    // colour in place.
    Dx_SetWipeColour(uint32_t(colour));
    return Gfx_StartWipe(type, d, Level(), flags);
  });
}
Ip Op_StarRight(const VmInstr& in) { return Star(in, kTransTypeStarRight); }
Ip Op_StarLeft(const VmInstr& in) { return Star(in, kTransTypeStarLeft); }

Ip Op_Effect(const VmInstr& in) {
  const int32_t first = in.ValueOrZero(0), second = in.ValueOrZero(1), phase = in.ValueOrZero(2);
  const int32_t delay = in.ValueOrZero(3), flags = in.ValueOrZero(4);
  // No operand counts as zero here, so the effect is held back just by disabled effects or by
  // skipping.
  return Transition(in, flags, false, Kind::kEffect,
                    [&] { return Gfx_StartScreenEffect(first, second, phase, delay, flags); });
}

Ip Op_Plugin(const VmInstr& in) {
  const int32_t slot = in.ValueOrZero(0), d = in.ValueOrZero(1), flags = in.ValueOrZero(2);
  return Transition(in, flags, false, Kind::kPlugin, [&] { return Eff_StartPluginTransition(slot, d, flags); });
}

// Some opcodes share a handler: a change to Op_Wipe reaches three of them, and one to Op_Rule
// reaches two.
const VmOpEntry kOps[] = {
    {kOpSceneBackground, Op_Background},
    {kOpSceneBackgroundId, Op_BackgroundId},
    {kOpSceneCharacter, Op_Character},
    {kOpSceneCharacterAt, Op_CharacterAt},
    {kOpSceneMoveToPreset, Op_MoveToPreset},
    {kOpSceneWipe, Op_Wipe},
    {kOpSceneWipeB, Op_Wipe},
    {kOpSceneWipeAlias, Op_Wipe},
    {kOpSceneFadeIn, Op_FadeIn},
    {kOpSceneFadeOut, Op_FadeOut},
    {kOpSceneRule, Op_Rule},
    {kOpSceneRuleB, Op_Rule},
    {kOpSceneStarRight, Op_StarRight},
    {kOpSceneStarLeft, Op_StarLeft},
    {kOpSceneEffect, Op_Effect},
    {kOpScenePlugin, Op_Plugin},
};

}  // namespace

void OpsScene_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
