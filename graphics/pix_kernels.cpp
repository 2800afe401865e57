// The image-buffer kernels on the portable and SSE2 traits, and the table of
// the level chosen once at start-up (see pix_kernels.h).
#include "graphics/pix_kernels.h"

#include "platform/gpu_device.h"
#include "platform/gpu_vec.h"

namespace {
#include "graphics/pix_kernels.inl"
}  // namespace

const PixKernelTable* PixKernels_Scalar() {
  static const PixKernelTable t = PixKernelsFor<GpuVecScalar>(false);
  return &t;
}

#if defined(__SSE2__)
const PixKernelTable* PixKernels_Sse2() {
  static const PixKernelTable t = PixKernelsFor<GpuVecSse2>(true);
  return &t;
}
#else
const PixKernelTable* PixKernels_Sse2() { return nullptr; }
#endif

const PixKernelTable& PixKernels() {
  // The drawing device's check of the processor decides for both.
  static const PixKernelTable* t = [] {
    const PixKernelTable* k = nullptr;
    switch (Gpu_DetectedSimdLevel()) {
      case GPUSIMD_AVX512: k = PixKernels_Avx512(); [[fallthrough]];  // the rule mix alone is wider
      case GPUSIMD_AVX2:
        if (!k) k = PixKernels_Avx2();
        [[fallthrough]];
      case GPUSIMD_SSE2:
        if (!k) k = PixKernels_Sse2();
        [[fallthrough]];
      default:
        if (!k) k = PixKernels_Scalar();
    }
    return k;
  }();
  return *t;
}
