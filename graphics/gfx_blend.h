#pragma once
// Blend codes: one 32-bit drawing mode turned into render, stage and sampler
// states, a pixel shader and a vertex format, through a cache that touches
// the device only for the parts of the code that changed. Also the cached
// stage-0 texture binding. Main thread only.
//
// Code layout: bits 0-7 blend factors, 8-15 shader selector, 16-19 stage
// mode, 20-23 stage count - 1, 24 point magnification, 25 point
// minification, 26 wrap addressing; 28-31 the family (not read here).
#include <cstdint>

#include "platform/gpu_device.h"

inline constexpr uint32_t kBlendReset = 0xFFFFFFFFu;

struct BlendStateCache {
  uint32_t code = 0;          // last code applied (0 after a reset)
  uint32_t samplerFlags = 0;  // bits 24-27 of that code
  int32_t stages = 1;         // stages last set up
};
extern BlendStateCache g_BlendCache;

// Applies a blend code (kBlendReset resets every state); returns the result
// of the last device call made (GPU_OK when nothing was needed).
GpuResult Gfx_SetBlendMode(uint32_t code);
// The sampler part; flags kBlendReset resets.
void Gfx_SetSamplerStates(uint32_t flags, int32_t stages);
// Binds a texture to stage 0 unless it is bound already.
void Gfx_SetTexture(CGpuTexture* texture);

// The blend factors of a code's low byte; false for codes that keep the
// previous factors (9-16, 18-255).
bool Gfx_BlendFactors(uint32_t code, uint32_t* src, uint32_t* dest);
