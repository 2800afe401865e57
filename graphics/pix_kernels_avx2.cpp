// The image-buffer kernels on the AVX2 traits. The code below the includes is
// compiled for AVX2 and instantiates no library code; it runs only when the
// start-up check found AVX2 (pix_kernels.cpp).
#include <cstdint>

#include "graphics/pix_kernels.h"

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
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

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // not x86-64: never selected
const PixKernelTable* PixKernels_Avx2() { return nullptr; }
#endif
