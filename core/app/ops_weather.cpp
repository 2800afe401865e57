// Instruction groups 0x0402, 0xF000, 0x0405 and 0x8005.
#include "core/app/ops_weather.h"

#include <iterator>
#include <new>

#include "core/base/clock_engine.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "scene/anm_slots.h"
#include "scene/eff_fall.h"
#include "scene/eff_rain.h"
#include "scene/eff_snow.h"
#include "scene/eff_weather.h"
#include "scene/frame_overlay.h"
#include "scene/motion_timeline.h"
#include "scene/ptc_system.h"
#include "scene/quake_effect.h"
#include "scene/spr_factory.h"
#include "scene/spr_store.h"
#include "screens/scr_services.h"

namespace {

using Ip = const uint32_t*;

// StartSnow asks this before it touches the snow effect; the other weather handlers here do not.
bool EffectsOn() { return (g_OptionWord & kOptScreenEffects) != 0; }

// Returns a reference, so a handler's writes reach the instruction's own flag word when it has one
// and g_VmFlags otherwise.
int32_t& Flags(const VmInstr& in) { return in.flags ? *in.flags : g_VmFlags; }

// A D operand: the default marker, else the value (0 when it does not decode).
int32_t DefaultOr(const VmInstr& in, int i, int32_t fallback) {
  // The marker is compared with the raw word before decoding, so a decoded value that happens to
  // equal it is not mistaken for the default.
  return in.Raw(i) == kOpWeatherDefault ? fallback : in.ValueOrZero(i);
}

// Resumes after the last operand read (the overlong words included).
Ip After(const VmInstr& in) { return in.ip + 1 + OpsWeather_OperandCount(in.opcode); }

// ---- group 0x0402 ---------------------------------------------------------------
void StartSnow(int32_t* vmFlags, int32_t preset, int32_t tilt, int32_t fadeIn) {
  // The record is written before the option test, so the snow is remembered even while screen
  // effects are switched off.
  g_SnowParams = SnowParams{3, preset, tilt, fadeIn};
  if (!EffectsOn()) return;
  // Snow that is already falling keeps its image and is not started again; only its preset and
  // parameters change.
  const bool running = (*vmFlags & kEffFlagSnow) != 0;
  if (!running) EffSnow_Load(kSnowImage);
  EffSnow_ApplyPreset(preset);
  // The tilt and fade-in follow the preset, so the script's own values have the last word.
  EffSnow_SetParam(3, tilt);
  EffSnow_SetParam(7, fadeIn);
  if (!running) EffSnow_Start();
  *vmFlags |= kEffFlagSnow;
}

void StartFlash(const VmInstr& in, int32_t count, int32_t period, int32_t colour) {
  // A count or period of 0 also takes the default, even when the operand was given rather than
  // marked.
  if (count == 0) count = 4;
  if (period == 0) period = 1000;
  // Colour 1 stands for white; any other value keeps its low 24 bits, so 0xFF112233 becomes
  // 0x112233.
  const uint32_t rgb = colour == 1 ? 0xFFFFFFu : static_cast<uint32_t>(colour) & 0xFFFFFFu;
  // The old timeline must go before the pointer is overwritten. If the new one can't be allocated,
  // the script goes on without waiting.
  Motion_DeleteCurrent();
  g_CurrentTimeline = new (std::nothrow) MotionTimeline(0);
  if (!g_CurrentTimeline) return;
  const int32_t length = g_CurrentTimeline->AddFlashOut(0, count, period, rgb, 0, 0);
  const uint32_t now = Sys_GetGameTime();
  // A negative length counts as 0; added as unsigned it would put the end far past the start.
  g_CurrentTimeline->Start(now, now + static_cast<uint32_t>(length > 0 ? length : 0));
  *in.waitState = kWaitTimeline;
}

Ip Op_Effect(const VmInstr& in) {
  const int32_t kind = in.ValueOrZero(0);
  int32_t& flags = Flags(in);
  switch (kind) {
    case 0: case 1: case 2: case 5: {
      // Indexed by kind, with zeros at 3 and 4, which have cases of their own. The shift puts the
      // word in the upper half: kind 1 gives 0x80020000, kind 5 gives 0x80040000.
      static const uint32_t kKinds[6] = {0x8001, 0x8002, 0x8003, 0, 0, 0x8004};
      Eff_StartQuake(static_cast<int32_t>(kKinds[kind] << 16), DefaultOr(in, 1, 7), DefaultOr(in, 2, 20), DefaultOr(in, 3, 1000), 0,
                     in.waitState, &flags);
      break;
    }
    // The default markers give preset 4, tilt 1000 and no fade-in.
    case 3: StartSnow(&flags, DefaultOr(in, 1, 4), DefaultOr(in, 2, 1000), DefaultOr(in, 3, 0)); break;
    case 4: StartFlash(in, DefaultOr(in, 1, 4), DefaultOr(in, 2, 1000), DefaultOr(in, 3, 1)); break;
    default: break;
  }
  return in.Next();
}

Ip Op_StopAll(const VmInstr& in) {
  int32_t& flags = Flags(in);
  // Starting a quake with every value 0 is how a running one is ended.
  if (flags & kEffFlagQuake) Eff_StartQuake(0, 0, 0, 0, 0, in.waitState, &flags);
  // Each effect that is running is deactivated first and then stopped; the rain and the petals
  // below follow the same order.
  if (flags & kEffFlagSnow) {
    EffSnow_Deactivate();
    EffSnow_Stop();
  }
  if (flags & kEffFlagRain) {
    EffRain_Deactivate();
    EffRain_Stop();
  }
  if (flags & kEffFlagFall) {
    EffFall_Deactivate();
    EffFall_Stop();
  }
  // The records are emptied as well, or the stopped weather would return after a load.
  g_QuakeParams.kindWord = 0;
  g_SnowParams.on = 0;
  g_FallParams.preset = 0;
  g_RainParams.on = 0;
  // The whole word is cleared, not just the four bits tested above.
  flags = 0;
  *in.waitState = kWaitNone;
  return in.Next();
}

// Codes 1 to 3 name fixed layers, while 10 to 13 name the matching layers of the current script
// level. At level 2, code 12 gives 60 + 27 = 87. Any unlisted code means layer 7.
int32_t FilterLayer(int32_t code) {
  const int32_t base = 30 * g_ScriptLevel;
  switch (code) {
    case 1: return 3;
    case 2: return 27;
    case 3: return 10;
    case 10: return base + 7;
    case 11: return base + 3;
    case 12: return base + 27;
    case 13: return base + 10;
    default: return 7;
  }
}

Ip Op_Filter(const VmInstr& in) {
  const int32_t kind = in.ValueOrZero(0);
  const int32_t layer = FilterLayer(in.ValueOrZero(1));
  // The top byte is forced to full, so 0x00336699 becomes 0xFF336699 and the script can't pass an
  // alpha of its own.
  const uint32_t colour = in.Raw(2) | 0xFF000000u;
  // Indexed by kind and read for 3 to 8 only: kind 4 blends with mode 1 and kind 7 with mode 2.
  // Kind 2 passes its mode directly.
  static const uint32_t kPlaneBlend[10] = {0, 0, 4, 3, 1, 5, 6, 2, 7, 0};
  switch (kind) {
    case 0:
      // Kind 0 ignores the layer code and empties the four level 0 filter layers, everything on
      // them included.
      for (int32_t l : {27, 7, 3, 10}) Spr_DeleteLayer(l);
      break;
    case 1: Spr_AddColourFilter(kSprFilterSepiaBlend, layer, 0); break;
    case 2: Spr_AddColourPlane(4, 0xFFFFFFFFu, layer, 0); break;
    case 3: case 4: case 5: case 6: case 7: case 8:
      Spr_AddColourPlane(kPlaneBlend[kind], colour, layer, 0);
      break;
    case 9: Spr_AddColourFilter(kSprFilterMonoBlend, layer, 0); break;
    default: break;
  }
  return in.Next();
}

Ip Op_Petals(const VmInstr& in) {
  const int32_t preset = in.ValueOrZero(0), size = in.ValueOrZero(1), speed = in.ValueOrZero(2),
                count = in.ValueOrZero(3);
  g_FallParams.preset = preset;
  g_FallParams.word[0] = size;
  g_FallParams.word[1] = speed;
  g_FallParams.word[2] = count;
  // The preset is loaded first, so that the three values from the script replace what it brings.
  // Their codes are 5 for count, 4 for speed and 9 for size.
  EffFall_LoadPetalPreset(preset);
  EffFall_SetParam(5, count);
  EffFall_SetParam(4, speed);
  EffFall_SetParam(9, size);
  EffFall_Start();
  Flags(in) |= kEffFlagFall;
  return in.Next();
}

Ip Op_Rain(const VmInstr& in) {
  const uint32_t op = in.opcode;
  const int32_t tilt = in.ValueOrZero(0), count = in.ValueOrZero(1), direction = in.ValueOrZero(2),
                spread = in.ValueOrZero(3);
  // These stand in for the operands the shorter forms do not carry.
  int32_t length = 200, speed = 2000, spare = 0, preAdvance = 0;
  if (op == kOpWeatherRainPre) {
    preAdvance = in.ValueOrZero(4);
  } else if (op == kOpWeatherRainFull) {
    length = in.ValueOrZero(4);
    speed = in.ValueOrZero(5);
    spare = in.ValueOrZero(6);
    preAdvance = in.ValueOrZero(7);
  }
  // The pre-advance is not part of the record; it matters only to the start below.
  g_RainParams = RainParams{1, tilt, count, direction, spread, length, speed, spare};
  int32_t& flags = Flags(in);
  // Rain that is already falling is not set up again, so a repeated instruction just changes its
  // parameters.
  if (!(flags & kEffFlagRain)) EffRain_Init();
  EffRain_SetParam(3, tilt);
  EffRain_SetParam(5, count);
  // Only the two longer forms send the length, as parameter 7.
  if (op == kOpWeatherRain) {
    EffRain_SetParam(4, speed);
    EffRain_SetParam(9, direction);
    EffRain_SetParam(10, spread);
  } else {
    EffRain_SetParam(9, direction);
    EffRain_SetParam(10, spread);
    EffRain_SetParam(7, length);
    EffRain_SetParam(4, speed);
  }
  EffRain_Start(preAdvance);
  flags |= kEffFlagRain;
  // The full form reads eight operands while its length byte counts seven, so in.Next() would
  // resume on the last operand.
  return After(in);
}

Ip Op_Quake(const VmInstr& in) {
  const int32_t kind = in.ValueOrZero(0), mode = in.ValueOrZero(1);
  // The upper half holds 0x8000 plus the kind and the lower half the mode: kind 2, mode 1 gives
  // 0x80020001. A mode outside 0..0xFFFF would spill into the kind. The sum is unsigned because it
  // passes the signed range.
  const int32_t kindWord = static_cast<int32_t>((0x8000u + static_cast<uint32_t>(kind)) * 0x10000u +
                                                static_cast<uint32_t>(mode));
  Eff_StartQuake(kindWord, in.ValueOrZero(2), in.ValueOrZero(3), in.ValueOrZero(4), in.ValueOrZero(5), in.waitState,
                 &Flags(in));
  return in.Next();
}

// ---- group 0xF000 -------------------------------------------------------------------
Ip Op_PresetRain(const VmInstr& in) {
  EffRain_Init();
  // The codes are those of Op_Rain: 256 drops, speed 2000, no tilt.
  EffRain_SetParam(5, 256);
  EffRain_SetParam(4, 2000);
  EffRain_SetParam(3, 0);
  EffRain_Start(0);
  Flags(in) |= kEffFlagRain;
  return in.Next();
}

Ip Op_PresetPetals(const VmInstr& in) {
  g_FallParams.preset = 1;
  // The words keep the layout Op_Petals uses: size, fall speed, count.
  g_FallParams.word[0] = 63;
  g_FallParams.word[1] = 60;
  g_FallParams.word[2] = 256;
  EffFall_Init("sakura.epa");
  EffFall_SetParam(5, 256);
  EffFall_SetParam(4, 60);
  EffFall_SetParam(3, 0);
  EffFall_SetParam(8, 10);
  EffFall_Start();
  Flags(in) |= kEffFlagFall;
  return in.Next();
}

Ip Op_PresetTrails(const VmInstr& in) {
  // The trails set no weather bit and leave no record, so Op_StopAll has no branch that ends them.
  Ptc_Start(0, 256, 64, 16, 16, 1.0f);
  return in.Next();
}

Ip Op_PresetLeaves(const VmInstr& in) {
  int32_t v[7];
  for (int k = 0; k < 7; ++k) v[k] = in.ValueOrZero(k);
  g_FallParams.preset = kFallPresetLeaf;
  // The record keeps the words in operand order; how many of them have a meaning depends on the
  // preset, since Op_Petals fills only three.
  for (int k = 0; k < 7; ++k) g_FallParams.word[k] = v[k];
  EffFall_Init(kLeafImage);
  // Maps operand position to parameter code: operand 1, the size, goes to code 9, and operand 6,
  // the count, to code 5.
  static const int32_t kCodes[7] = {3, 9, 4, 8, 10, 11, 5};
  for (int k = 0; k < 7; ++k) EffFall_SetParam(kCodes[k], v[k]);
  EffFall_Start();
  Flags(in) |= kEffFlagFall;
  return in.Next();
}

// ---- group 0x0405 -------------------------------------------------------------------
Sprite* SpriteOf(const VmInstr& in, int i) { return Spr_FindById(static_cast<uint32_t>(in.ValueOrZero(i))); }

Ip Op_AnimLoad(const VmInstr& in) {
  Sprite* s = SpriteOf(in, 0);
  const int32_t slot = in.ValueOrZero(1);
  const char* name = nullptr;
  // A file index past the table loads nothing, like a missing sprite.
  if (s && in.FileName(2, &name) && name) Spr_LoadAnimSlot(s, slot, name);
  return in.Next();
}

Ip Op_AnimPlay(const VmInstr& in) {
  Sprite* s = SpriteOf(in, 0);
  const int32_t slot = in.ValueOrZero(1), keep = in.ValueOrZero(2);
  if (s) {
    // Slot -1 restarts the sprite's animations together instead of choosing one.
    if (slot == -1) {
      Spr_RestartAnims(s, keep);
    } else {
      Spr_PlayAnimSlot(s, slot, false, keep);  // a slot outside 0..9 is refused there
    }
  }
  // Three operands are read although the length byte counts two. The resume point stays the same
  // when the sprite is missing.
  return After(in);
}

Ip Op_AnimStop(const VmInstr& in) {
  if (Sprite* s = SpriteOf(in, 0)) Spr_StopAnimSlot(s, in.ValueOrZero(1));
  return in.Next();
}

// ---- group 0x8005 -------------------------------------------------------------------
Ip Op_OverlayLoad(const VmInstr& in) {
  // The file ids are taken raw, so they can't come from variables and nothing here can halt.
  FrameOverlay_Load(static_cast<int32_t>(in.Raw(0)), static_cast<int32_t>(in.Raw(1)), static_cast<int32_t>(in.Raw(2)),
                    static_cast<int32_t>(in.Raw(3)));
  return in.Next();
}

Ip Op_OverlayMode(const VmInstr& in) {
  int32_t mode = 0;
  if (!in.Value(0, &mode)) return nullptr;
  FrameOverlay_SetMode(mode);
  return in.Next();
}

Ip Op_OverlayShowHide(const VmInstr& in) {
  int32_t duration = 0;
  if (!in.Value(0, &duration)) return nullptr;
  // One handler serves both words, and only the opcode tells show from hide.
  const int32_t show = in.opcode == kOpOverlayShow ? 1 : 0;
  if (duration != 0) {
    // A timed change makes the script wait only if the overlay accepted it; a duration of 0
    // switches at once without a wait.
    if (FrameOverlay_Show(show, Sys_GetGameTime(), duration)) *in.waitState = kWaitFrameOverlay;
  } else {
    FrameOverlay_SetVisible(show);
  }
  return in.Next();
}

const VmOpEntry kOps[] = {
    {kOpWeatherEffect, Op_Effect},      {kOpWeatherStopAll, Op_StopAll},   {kOpWeatherFilter, Op_Filter},
    {kOpWeatherPetals, Op_Petals},      {kOpWeatherRain, Op_Rain},         {kOpWeatherRainPre, Op_Rain},
    {kOpWeatherRainFull, Op_Rain},      {kOpWeatherQuake, Op_Quake},       {kOpPresetRain, Op_PresetRain},
    {kOpPresetPetals, Op_PresetPetals}, {kOpPresetTrails, Op_PresetTrails}, {kOpPresetLeaves, Op_PresetLeaves},
    {kOpAnimLoad, Op_AnimLoad},         {kOpAnimPlay, Op_AnimPlay},        {kOpAnimStop, Op_AnimStop},
    {kOpOverlayLoad, Op_OverlayLoad},   {kOpOverlayMode, Op_OverlayMode},  {kOpOverlayShow, Op_OverlayShowHide},
    {kOpOverlayHide, Op_OverlayShowHide},
};

}  // namespace

// The low byte counts the opcode word too, hence the -1: 0x04020405 has 4 operands. For the full
// rain, 0x04020408, it gives 7 and one is added to make 8. A new overlong word must be named here,
// or After resumes in the wrong place.
int OpsWeather_OperandCount(uint32_t opcode) {
  const int n = static_cast<int>(opcode & 0xFFu) - 1;
  return (opcode == kOpWeatherRainFull || opcode == kOpAnimPlay) ? n + 1 : n;
}

void OpsWeather_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
