#pragma once
// Inside graphics/ only: the image-buffer kernels of one instruction set,
// built from one source (graphics/pix_kernels.inl) for the portable, SSE2
// and AVX2 traits of platform/gpu_vec.h (the AVX-512 table is AVX2's with
// its own rule mix, graphics/pix_kernels_avx512.cpp), and the table chosen
// once at start-up (the drawing device's detected level). Nothing but
// declarations.
#include <cstdint>

#include "graphics/pix_blend.h"

// out is where pixel (x, y) goes, its rows outPitch bytes apart.
using PixRuleKernel = void (*)(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule,
                               uint32_t* out, int x, int y, int width, int height, int pitch, int outPitch,
                               const uint8_t* mix);

// The same with the rule as its values, one byte a pixel, its rows rulePitch
// bytes apart.
using PixRuleValuesKernel = void (*)(const uint32_t* oldFrame, const uint32_t* newFrame, const uint8_t* rule,
                                     uint32_t* out, int x, int y, int width, int height, int pitch, int rulePitch,
                                     int outPitch, const uint8_t* mix);

enum PixBlendOp : int { kPixOpNormal, kPixOpMultiply, kPixOpScreen, kPixOpInvert, kPixOpAdd, kPixOpSubtract, kPixOpCount };

struct PixKernelTable {
  PixBlendKernel blend[kPixOpCount];
  PixRuleKernel rule;  // mix: the progress row of the rule mix table
  PixRuleValuesKernel ruleValues;
  bool vector;         // false: the portable level
};

const PixKernelTable* PixKernels_Scalar();
const PixKernelTable* PixKernels_Sse2();  // null without SSE2
const PixKernelTable* PixKernels_Avx2();  // null where the build has no AVX2 code
// The AVX2 table with an AVX-512 VBMI rule mix: null unless the processor has
// VBMI and the drawing device runs at its AVX-512 level.
const PixKernelTable* PixKernels_Avx512();
// The level's table, chosen on first use.
const PixKernelTable& PixKernels();
