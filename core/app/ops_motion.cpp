// Instruction group 0x0401: motion timelines built by the script.
#include "core/app/ops_motion.h"

#include <iterator>
#include <new>

#include "core/base/clock_engine.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_services.h"
#include "scene/motion_timeline.h"
#include "scene/spr_store.h"
#include "screens/scr_services.h"

namespace {

using Ip = const uint32_t*;

// The longest step is the long form of 0x14: eight operands and a duration. A longer step needs a
// larger value here, or its last operands are cut off.
constexpr int kMaxOperands = 9;

// Operands of one step instruction, read in order; a word that does not
// decode counts as 0 (the script goes on).
struct Operands {
  // Zero-filled, so an index beyond the operands actually present reads as 0.
  int32_t v[kMaxOperands] = {};
  int count = 0;
  bool longForm = false;

  Operands(const VmInstr& in, int shortCount) {
    // The low opcode byte counts words including the opcode. For subgroup 0x02, with a short count
    // of 4, a low byte of 5 gives four operands and the short form; 6 gives five, so v[4] is the
    // duration.
    count = static_cast<int>(in.opcode & 0xFFu) - 1;
    if (count > kMaxOperands) count = kMaxOperands;
    for (int i = 0; i < count; ++i) v[i] = in.ValueOrZero(i);
    longForm = count > shortCount;
  }
  // Operands are whole numbers, so a step cannot receive a fraction directly; the raster step gets
  // one by dividing two operands.
  float F(int i) const { return static_cast<float>(v[i]); }
  // Short form: no duration, replace the track. Long form: the duration is
  // the last operand and the step is appended.
  uint32_t Duration() const { return longForm ? static_cast<uint32_t>(v[count - 1]) : 0; }
  int Append() const { return longForm ? 1 : 0; }
};

Sprite* SpriteOf(int32_t id) { return Spr_FindById(static_cast<uint32_t>(id)); }

// The lookup service may be unset; that counts as an unknown node, and the step is dropped.
void* NodeOf(int32_t id) {
  const MotionServices& m = Motion_Services();
  return m.findNode ? m.findNode(id) : nullptr;
}

Ip Op_New(const VmInstr& in) {
  // The previous timeline goes first, so there is one current timeline at a time and steps not yet
  // started are lost. A failed allocation leaves null, which the handlers below test for.
  Motion_DeleteCurrent();
  g_CurrentTimeline = new (std::nothrow) MotionTimeline(0);
  return in.Next();
}

Ip Op_Start(const VmInstr& in) {
  Operands o(in, 2);
  // Inverted: operand 1 equal to 0 makes the transition skippable. It is stored even when there is
  // no timeline to start.
  g_TransitionSkippable = o.v[1] == 0 ? 1 : 0;
  MotionTimeline* t = g_CurrentTimeline;
  // Leaves the wait state alone, so the script does not wait for a timeline that does not exist.
  if (!t) return in.Next();
  const uint32_t now = Sys_GetGameTime();
  // Takes absolute times: at game time 5000 with operand 0 equal to 300, it runs from 5000 to
  // 5300.
  t->Start(now, now + static_cast<uint32_t>(o.v[0]));
  // With screen effects switched off the timeline is still started, then updated once with
  // kMotionFinishNow, and the script waits a single frame instead of the whole duration.
  if (g_VmServices.getOptionWord() & kOptScreenEffects) {
    *in.waitState = kWaitTimeline;
  } else {
    t->Update(kMotionFinishNow);
    *in.waitState = kWaitOneFrame;
  }
  return in.Next();
}

Ip Op_Wait(const VmInstr& in) {
  Operands o(in, 2);
  // Waits have one form only: operand 1 is the duration, and the final 1 appends the step to the
  // track instead of replacing it.
  if (g_CurrentTimeline) g_CurrentTimeline->AddWait(o.v[0], static_cast<uint32_t>(o.v[1]), 1);
  return in.Next();
}

Ip Op_Clear(const VmInstr& in) {
  Operands o(in, 1);
  if (g_CurrentTimeline) g_CurrentTimeline->ClearTrack(o.v[0], 0);
  return in.Next();
}

Ip Op_Sound(const VmInstr& in) {
  Operands o(in, 3);
  // Appended like a wait, with operand 2 as its duration.
  if (g_CurrentTimeline) g_CurrentTimeline->AddSoundRequest(o.v[0], o.v[1], 0, static_cast<uint32_t>(o.v[2]), 1);
  return in.Next();
}

// Short operand counts of the sprite step instructions, by subgroup byte.
int ShortCount(uint32_t sub) {
  // The counts include the track and the sprite, so 0x02 has 4: track, sprite and two coordinates.
  // Each must equal the highest operand index used for that subgroup in Op_SpriteStep plus one; if
  // it is too small, the short form is taken for the long one and its last value is read as a
  // duration.
  switch (sub) {
    case 0x02: case 0x17: return 4;
    case 0x03: case 0x0E: return 6;
    case 0x04: case 0x09: return 5;
    case 0x05: case 0x06: case 0x07: case 0x0D: return 3;
    case 0x08: case 0x15: return 7;
    case 0x0A: return 6;
    case 0x0F: return 7;
    case 0x10: case 0x11: case 0x12: return 4;
    case 0x13: return 6;
    case 0x14: return 8;
    case 0x16: return 5;
    case 0x18: return 6;
    default: return 0;
  }
}

Ip Op_SpriteStep(const VmInstr& in) {
  // Both forms of a step share this byte; they differ in the operand count, which Operands
  // evaluates.
  const uint32_t sub = (in.opcode >> 8) & 0xFFu;
  Operands o(in, ShortCount(sub));
  MotionTimeline* t = g_CurrentTimeline;
  if (!t) return in.Next();
  // Looked up once, when the step is added. An unknown sprite drops just this step, and the script
  // goes on building the timeline.
  Sprite* s = SpriteOf(o.v[1]);
  if (!s) return in.Next();
  const int32_t tr = o.v[0];
  const uint32_t d = o.Duration();
  const int ap = o.Append();
  switch (sub) {
    case 0x02: t->AddMove(tr, s, o.F(2), o.F(3), 0, d, ap); break;
    case 0x03: t->AddAccelMove(tr, s, o.F(2), o.F(3), o.F(4), o.F(5), 0, d, ap); break;
    case 0x04: t->AddCircleMove(tr, s, o.F(2), o.F(3), o.F(4), 0, d, ap); break;
    case 0x05: t->AddAlpha(tr, s, o.v[2], 0, d, ap); break;
    case 0x06: t->AddScale(tr, s, o.v[2], 0, d, ap); break;
    case 0x07: t->AddRotate(tr, s, o.F(2), 0, d, ap); break;
    case 0x08: t->AddShake(tr, s, o.F(2), o.F(3), o.F(4), o.F(5), o.F(6), 1, d, ap); break;
    case 0x09: t->AddRotateXYZ(tr, s, o.F(2), o.F(3), o.F(4), 0, d, ap); break;
    case 0x0A: t->AddClip(tr, s, o.v[2], o.v[3], o.v[4], o.v[5], 0, d, ap); break;
    case 0x0D: t->AddMoveToPreset(tr, s, o.v[2], 0, d, ap); break;
    case 0x0E: t->AddAccelMoveTo(tr, s, o.F(2), o.F(3), o.F(4), o.F(5), 0, d, ap); break;
    case 0x0F: t->AddArcMove(tr, s, o.F(2), o.F(3), o.F(4), o.F(5), o.v[6], 0, d, ap); break;
    case 0x10: t->AddScaleArea(tr, s, o.v[2], o.v[3], 0, d, ap); break;
    // Subgroups 0x11 and 0x12 share one call; the argument after the sprite picks the axis, 0 or
    // 1.
    case 0x11: t->AddScaleAxis(tr, s, 0, o.v[2], o.v[3], 0, d, ap); break;
    case 0x12: t->AddScaleAxis(tr, s, 1, o.v[2], o.v[3], 0, d, ap); break;
    case 0x13: t->AddBezierMove2(tr, s, o.F(2), o.F(3), o.F(4), o.F(5), 0, d, ap); break;
    case 0x14: t->AddBezierMove3(tr, s, o.F(2), o.F(3), o.F(4), o.F(5), o.F(6), o.F(7), 0, d, ap); break;
    case 0x15: t->AddShakeFine(tr, s, o.F(2), o.F(3), o.F(4), o.F(5), o.F(6), 1, d, ap); break;
    case 0x16: t->AddRgb(tr, s, o.v[2], o.v[3], o.v[4], 0, d, ap); break;
    case 0x17: t->AddZoomCentre(tr, s, o.F(2), o.F(3), 0, d, ap); break;
    case 0x18: {
      // Operands 3 and 4 form a fraction: 5 and 2 give 2.5. A divisor of 0 means that operand 3 is
      // used undivided, which also avoids a division by zero.
      const float step = o.v[4] ? o.F(3) / o.F(4) : o.F(3);
      t->AddRaster(tr, s, o.F(2), step, o.v[5], 0, d, ap);
      break;
    }
    default: break;
  }
  return in.Next();
}

// Camera-node steps are appended in both forms.
Ip Op_NodeStep(const VmInstr& in) {
  const uint32_t sub = (in.opcode >> 8) & 0xFFu;
  // Subgroup 0x22 takes track, node and one value, the others three values. The form still decides
  // the duration, which is 0 in the short form.
  Operands o(in, sub == 0x22 ? 3 : 5);
  MotionTimeline* t = g_CurrentTimeline;
  if (!t) return in.Next();
  void* node = NodeOf(o.v[1]);
  if (!node) return in.Next();
  const uint32_t d = o.Duration();
  switch (sub) {
    case 0x20: t->AddNodeMove(o.v[0], node, o.F(2), o.F(3), o.F(4), 0, d, 1); break;
    case 0x21: t->AddNodeRotate(o.v[0], node, o.F(2), o.F(3), o.F(4), 0, d, 1); break;
    case 0x22: t->AddNodeValue(o.v[0], node, o.F(2), 0, d, 1); break;
    default: break;
  }
  return in.Next();
}

// Registers a step's short and long opcode with the same handler. The last entry has no trailing
// comma, so each use in the table supplies it.
#define MOTION_PAIR(word, fn) {word, fn}, {OpsMotion_Long(word), fn}

// Start, wait, clear and sound have a single form and are entered directly. A new paired step also
// needs its count in ShortCount and a case in Op_SpriteStep, otherwise it is read but adds
// nothing.
const VmOpEntry kOps[] = {
    {kOpMotionNew, Op_New},
    {kOpMotionStart, Op_Start},
    MOTION_PAIR(kOpMotionMove, Op_SpriteStep),
    MOTION_PAIR(kOpMotionAccel, Op_SpriteStep),
    MOTION_PAIR(kOpMotionCircle, Op_SpriteStep),
    MOTION_PAIR(kOpMotionAlpha, Op_SpriteStep),
    MOTION_PAIR(kOpMotionScale, Op_SpriteStep),
    MOTION_PAIR(kOpMotionRotate, Op_SpriteStep),
    MOTION_PAIR(kOpMotionShake, Op_SpriteStep),
    MOTION_PAIR(kOpMotionRotXYZ, Op_SpriteStep),
    MOTION_PAIR(kOpMotionClip, Op_SpriteStep),
    {kOpMotionWait, Op_Wait},
    {kOpMotionClear, Op_Clear},
    MOTION_PAIR(kOpMotionPreset, Op_SpriteStep),
    MOTION_PAIR(kOpMotionAccelTo, Op_SpriteStep),
    MOTION_PAIR(kOpMotionArc, Op_SpriteStep),
    MOTION_PAIR(kOpMotionScaleArea, Op_SpriteStep),
    MOTION_PAIR(kOpMotionScaleX, Op_SpriteStep),
    MOTION_PAIR(kOpMotionScaleY, Op_SpriteStep),
    MOTION_PAIR(kOpMotionBezier2, Op_SpriteStep),
    MOTION_PAIR(kOpMotionBezier3, Op_SpriteStep),
    MOTION_PAIR(kOpMotionShakeFine, Op_SpriteStep),
    MOTION_PAIR(kOpMotionRgb, Op_SpriteStep),
    MOTION_PAIR(kOpMotionZoom, Op_SpriteStep),
    MOTION_PAIR(kOpMotionRaster, Op_SpriteStep),
    MOTION_PAIR(kOpMotionNodeMove, Op_NodeStep),
    MOTION_PAIR(kOpMotionNodeRotate, Op_NodeStep),
    MOTION_PAIR(kOpMotionNodeValue, Op_NodeStep),
    {kOpMotionSound, Op_Sound},
};

#undef MOTION_PAIR

}  // namespace

void OpsMotion_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
