// Instruction group 0x0403: the 3D particle system.
#include "core/app/ops_particles.h"

#include <cstring>
#include <iterator>

#include "core/base/sys_constants.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_value.h"
#include "scene/ptc_system.h"

namespace {

using Ip = const uint32_t*;

constexpr float kTenthToRad = kTwoPi / 3600.0f;

// Operands 0..n-1 decoded in order; false on the first that does not decode.
template <int N>
bool Read(const VmInstr& in, int first, int32_t (&out)[N]) {
  // N comes from the array's size, so the array's length fixes how many operands are read,
  // starting at first. After a failure the array is partly filled and must not be used.
  for (int i = 0; i < N; ++i)
    if (!in.Value(first + i, &out[i])) return false;
  return true;
}

float F(int32_t v) { return static_cast<float>(v); }

Ip Op_Camera(const VmInstr& in) {
  int32_t v[9];
  if (!Read(in, 0, v)) return nullptr;
  // Runs only once all nine operands have decoded, so a halted instruction leaves the particle
  // system as it was.
  Ptc_FreeAll();
  PtcCamera* c = Ptc_GetCamera();
  for (int k = 0; k < 3; ++k) {
    // Operands 0..2 are wind A, 3..5 wind B and 6..8 the reference point. Winds are in
    // thousandths, so 1500 becomes 1.5, while the reference is used unscaled.
    c->windA[k] = F(v[k]) / 1000.0f;
    c->windB[k] = F(v[3 + k]) / 1000.0f;
    c->ref[k] = F(v[6 + k]);
  }
  return in.Next();
}

Ip Op_Emitter(const VmInstr& in) {
  int32_t id = 0;
  if (!in.Value(0, &id)) return nullptr;
  const char* name = nullptr;
  // A bad file index halts here, unlike the window pictures, which go on with no picture.
  if (!in.FileName(1, &name)) return nullptr;
  int32_t v[11];
  if (!Read(in, 2, v)) return nullptr;
  EmitterParams p = {};
  // A null name leaves the image name empty. Copying one byte less than the limit keeps the zero
  // from the initialiser as terminator, so longer names are cut.
  if (name) std::strncpy(p.image, name, kPtcImageNameLen - 1);
  // v starts at operand 2, so v[0] is the third operand.
  p.maximum = v[0];
  for (int k = 0; k < 3; ++k) {
    p.centre[k] = F(v[1 + k]);
    p.box[k] = F(v[4 + k]);
  }
  p.rate = F(v[7]) / 1000.0f;
  p.terminal = F(v[8]) / 1000.0f;
  p.size = F(v[9]) / 1000.0f;
  p.jitter = F(v[10]) / 1000.0f;
  g_ResultRegister = Ptc_SetEmitter(id, &p) ? id : 0;
  return in.Next();
}

Ip Op_Node(const VmInstr& in) {
  int32_t v[15];
  if (!Read(in, 0, v)) return nullptr;
  // The script's order: far before the fade-in end, scale near before far.
  NodeParams n = {};
  n.x = F(v[1]);
  n.y = F(v[2]);
  n.z = F(v[3]);
  n.rotX = F(v[4]) * kTenthToRad;
  n.rotY = F(v[5]) * kTenthToRad;
  n.rotZ = F(v[6]) * kTenthToRad;
  n.nearDepth = F(v[7]);
  n.farDepth = F(v[8]);
  n.fadeInEnd = F(v[9]);
  n.fadeOutStart = F(v[10]);
  n.focal = F(v[11]);
  // Scales are percentages, so 150 becomes 1.5; an intensity of 255 becomes 1.0.
  n.scaleNear = F(v[12]) / 100.0f;
  n.scaleFar = F(v[13]) / 100.0f;
  n.intensity = F(v[14]) / 255.0f;
  g_ResultRegister = Ptc_SetNode(v[0], &n) ? v[0] : 0;
  return in.Next();
}

Ip Op_Start(const VmInstr& in) {
  int32_t steps = 0;
  if (!in.Value(0, &steps)) return nullptr;
  // Emitters start first so that the advance acts on them and the effect can appear already under
  // way.
  Ptc_StartEmitters();
  if (steps != 0) Ptc_Advance(steps);
  return in.Next();
}

Ip Op_Stop(const VmInstr& in) {
  Ptc_StopAll();
  return in.Next();
}

Ip Op_Advance(const VmInstr& in) {
  int32_t steps = 0;
  if (!in.Value(0, &steps)) return nullptr;
  Ptc_Advance(steps);
  return in.Next();
}

Ip Op_Range(const VmInstr& in) {
  int32_t v[5];
  if (!Read(in, 0, v)) return nullptr;
  Ptc_SetEmitterRange(v[0], v[1], v[2], v[3], v[4]);
  return in.Next();
}

Ip Op_NodeXyz(const VmInstr& in) {
  int32_t v[4];
  if (!Read(in, 0, v)) return nullptr;
  // The opcode picks move or rotate, absolute or relative. Relative rotation is the default case,
  // so another opcode mapped to this handler would end up there unless it gets its own case.
  switch (in.opcode) {
    case kOpPtcNodeMoveTo: Ptc_MoveNode(v[0], true, F(v[1]), F(v[2]), F(v[3])); break;
    case kOpPtcNodeMoveBy: Ptc_MoveNode(v[0], false, F(v[1]), F(v[2]), F(v[3])); break;
    case kOpPtcNodeRotTo:
      Ptc_RotateNode(v[0], true, F(v[1]) * kTenthToRad, F(v[2]) * kTenthToRad, F(v[3]) * kTenthToRad);
      break;
    default:
      Ptc_RotateNode(v[0], false, F(v[1]) * kTenthToRad, F(v[2]) * kTenthToRad, F(v[3]) * kTenthToRad);
      break;
  }
  return in.Next();
}

Ip Op_Light(const VmInstr& in) {
  int32_t v[2];
  if (!Read(in, 0, v)) return nullptr;
  // The opcode decides between setting the intensity and adding to it; a delta of -51 is -0.2.
  Ptc_SetNodeIntensity(v[0], in.opcode == kOpPtcNodeLight, F(v[1]) / 255.0f);
  return in.Next();
}

Ip Op_Mode(const VmInstr& in) {
  int32_t v[3];
  if (!Read(in, 0, v)) return nullptr;
  // The distance alone becomes a float; the mode value is passed on as an integer.
  Ptc_SetNodeMode(v[0], v[1], F(v[2]));
  return in.Next();
}

const VmOpEntry kOps[] = {
    {kOpPtcCamera, Op_Camera},       {kOpPtcEmitter, Op_Emitter},     {kOpPtcNode, Op_Node},
    {kOpPtcStart, Op_Start},         {kOpPtcStop, Op_Stop},           {kOpPtcAdvance, Op_Advance},
    {kOpPtcRange, Op_Range},         {kOpPtcNodeMoveTo, Op_NodeXyz},  {kOpPtcNodeMoveBy, Op_NodeXyz},
    {kOpPtcNodeRotTo, Op_NodeXyz},   {kOpPtcNodeRotBy, Op_NodeXyz},   {kOpPtcNodeLight, Op_Light},
    {kOpPtcNodeLightBy, Op_Light},   {kOpPtcNodeMode, Op_Mode},
};

}  // namespace

void OpsParticles_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
