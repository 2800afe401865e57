#pragma once
// Inside platform/ only: the table of row kernels of one instruction set,
// built from the one kernel source (platform/gpu_rows.inl) in
// gpu_rows_scalar.cpp, gpu_simd.cpp (SSE2), gpu_simd_avx2.cpp (AVX2) and
// gpu_simd_avx512.cpp (AVX-512), and
// chosen once at start-up by gpu_simd.cpp. Safe to include in a file compiled
// for AVX2 or AVX-512: nothing here but declarations.
#include <cstddef>
#include <cstdint>

#include "platform/gpu_blend_pairs.h"

// dst = blend(src | orMask, modulated by diffuse when it modulates, dst), n of any length.
using GpuRowFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t diffuse, uint32_t orMask);
// The two-texture blend; returns the pixels done (all of them).
using GpuTwoTextureFn = int32_t (*)(int32_t n, const uint32_t* dif, uint32_t difConst, const uint32_t* a,
                                    const uint32_t* b, uint32_t* out);
// out = (tex | orTex) x (dif | orDif), per pixel and channel.
using GpuModulateVarFn = void (*)(uint32_t* out, const uint32_t* tex, const uint32_t* dif, int32_t n, uint32_t orTex,
                                  uint32_t orDif);
// dst = src | 0xFF000000.
using GpuCopyOpaqueFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t n);
// A GpuRowFn over `rows` rows in one call: row r at dst + r * dstStride and
// src + r * srcStride (in pixels), with diffuse[r]; each row the row
// kernel's pixels. A block of short rows then pays one call and one set-up.
using GpuRowsFn = void (*)(uint32_t* dst, size_t dstStride, const uint32_t* src, size_t srcStride, int32_t n,
                           int32_t rows, const uint32_t* diffuse, uint32_t orMask);
// GpuCopyOpaqueFn over `rows` rows the same way.
using GpuCopyOpaqueRowsFn = void (*)(uint32_t* dst, size_t dstStride, const uint32_t* src, size_t srcStride,
                                     int32_t n, int32_t rows);

struct GpuRowKernels {
  GpuRowFn blend[kGpuBlendPairCount];     // by GpuBlend_PairIndex
  GpuRowFn modulate[kGpuBlendPairCount];  // the same after texel x diffuse
  GpuRowFn overAlpha;  // modulate, source-alpha pair, the diffuse white in colour
  GpuRowFn overConstAlpha;  // the same with the texel's alpha forced to 255
  GpuTwoTextureFn twoTexture;
  GpuModulateVarFn modulateVar;
  GpuCopyOpaqueFn copyOpaque;
  // The same kernels over blocks of rows (GpuRowsFn), entry for entry.
  GpuRowsFn blendRows[kGpuBlendPairCount];
  GpuRowsFn modulateRows[kGpuBlendPairCount];
  GpuRowsFn overAlphaRows;
  GpuRowsFn overConstAlphaRows;
  GpuCopyOpaqueRowsFn copyOpaqueRows;
};

const GpuRowKernels* GpuRows_Scalar();
const GpuRowKernels* GpuRows_Sse2();  // null without SSE2
const GpuRowKernels* GpuRows_Avx2();  // null where the build has no AVX2 code
const GpuRowKernels* GpuRows_Avx512();  // null where the build has no AVX-512 code
// The AVX-512 table with the alpha pair's rows using VBMI's byte permutes;
// null where the build has none. Call only where the processor has VBMI.
const GpuRowKernels* GpuRows_Avx512Vbmi();
// The table of the SIMD level now active (what the modulate rows call).
const GpuRowKernels* GpuRows_Active();

// The diffuse of a triangle along a row: channel k (0 blue .. 3 alpha) is
// either fixed (in `fixed`) or the plane a0 + dx * rx + dy * ry evaluated in
// doubles at rx = x - ox, rounded half up and clamped to 0..255. The vector
// form runs the same operations in the same order, so it gives the same bits.
struct GpuColourPlanes {
  double a0[4], dx[4], dy[4];
  int varying[4];  // the channels evaluated per pixel
  int count;
  uint32_t fixed;  // the other channels, in place
};
