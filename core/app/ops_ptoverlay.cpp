// The particle-overlay words of group 0xf008.
#include "core/app/ops_ptoverlay.h"

#include <iterator>

#include "core/vm/vm_ops.h"
#include "scene/eff_particles.h"

namespace {

using Ip = const uint32_t*;

Ip Op_Start(const VmInstr& in) {
  const char* name = nullptr;
  int32_t count = 0;
  // Both operands are decoded before the particle call, so a bad image index or count halts the
  // script and leaves a running overlay as it was.
  if (!in.FileName(0, &name) || !in.Value(1, &count)) return nullptr;
  Eff_StartParticles(name, count);
  return in.Next();
}

Ip Op_Stop(const VmInstr& in) {
  Eff_StopParticles();
  return in.Next();
}

const VmOpEntry kOps[] = {
    {kOpParticlesStart, Op_Start},
    {kOpParticlesStop, Op_Stop},
};

}  // namespace

void OpsPtOverlay_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
