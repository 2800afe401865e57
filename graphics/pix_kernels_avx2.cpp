// The image-buffer kernels on the AVX2 traits. The code below the includes is
// compiled for AVX2 and instantiates no library code; it runs only when the
// start-up check found AVX2 (pix_kernels.cpp).
#include <cstdint>

#include "graphics/pix_kernels.h"
#include "platform/plat_target.h"

#if defined(__x86_64__)
VS_TARGET_BEGIN("avx2")
#define GPU_VEC_AVX2_ONLY 1
#define GPU_VEC_AVX2 1
#include <immintrin.h>

#include "platform/gpu_vec.h"

namespace {
#include "graphics/pix_kernels.inl"
}  // namespace

const PixKernelTable* PixKernels_Avx2() {
  static const PixKernelTable t = PixKernelsFor<GpuVecAvx2>(true);
  return &t;
}

VS_TARGET_END()

#else  // not x86-64: never selected
const PixKernelTable* PixKernels_Avx2() { return nullptr; }
#endif
