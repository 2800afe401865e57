// The AVX-512 level: the row kernels of platform/gpu_rows.inl on the
// AVX-512 F/BW traits, sixteen pixels a step. The samplers and the diffuse
// rows stay those of the AVX2 level, which this level includes. As in the
// AVX2 file, the code below the includes is compiled for the instruction set
// and instantiates no library code; it runs only after the start-up check
// (gpu_simd.cpp) found AVX-512 F/BW/VL usable (processor and system).
#include <cstdint>

#include "platform/gpu_device.h"
#include "platform/gpu_rows.h"

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif
#define GPU_VEC_AVX2_ONLY 1
#define GPU_VEC_AVX512 1
#include <immintrin.h>

#include "platform/gpu_vec.h"

namespace {
#include "platform/gpu_rows.inl"
}  // namespace

const GpuRowKernels* GpuRows_Avx512() {
  static const GpuRowKernels k = GpuRowsFor<GpuVecAvx512>();
  return &k;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // not x86-64: never selected

const GpuRowKernels* GpuRows_Avx512() { return nullptr; }

#endif
