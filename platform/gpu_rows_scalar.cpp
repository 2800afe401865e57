// The row kernels on the portable traits: the only ones on a processor or
// build without vector units, and the reference level the others are checked
// against at start-up.
#include "platform/gpu_device.h"
#include "platform/gpu_rows.h"
#include "platform/gpu_vec.h"

namespace {
#include "platform/gpu_rows.inl"
}  // namespace

const GpuRowKernels* GpuRows_Scalar() {
  static const GpuRowKernels k = GpuRowsFor<GpuVecScalar>();
  return &k;
}
