#pragma once
// The blend factor pairs the drawing device has row kernels for: the pairs of
// the engine's blend codes (l_none, l_multi, l_screen, l_dodge, l_invert,
// l_add, l_sub, l_trueadd, the opaque copy). Any other pair runs the scalar
// formula. X(source factor, destination factor), in the kernel tables' order.
#include <cstdint>

#include "platform/gpu_device.h"

#define VS_GPU_BLEND_PAIRS(X)                     \
  X(GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA)      \
  X(GPUBLEND_ZERO, GPUBLEND_SRCCOLOR)             \
  X(GPUBLEND_INVDESTCOLOR, GPUBLEND_ONE)          \
  X(GPUBLEND_DESTCOLOR, GPUBLEND_ONE)             \
  X(GPUBLEND_INVDESTCOLOR, GPUBLEND_INVSRCALPHA)  \
  X(GPUBLEND_ONE, GPUBLEND_INVSRCCOLOR)           \
  X(GPUBLEND_ZERO, GPUBLEND_INVSRCCOLOR)          \
  X(GPUBLEND_ONE, GPUBLEND_ONE)                   \
  X(GPUBLEND_ONE, GPUBLEND_ZERO)

#define VS_GPU_COUNT_PAIR(a, b) +1
inline constexpr int kGpuBlendPairCount = 0 VS_GPU_BLEND_PAIRS(VS_GPU_COUNT_PAIR);
#undef VS_GPU_COUNT_PAIR

// The pair's index in the list, or -1.
inline constexpr int GpuBlend_PairIndex(uint32_t src, uint32_t dest) {
  int i = 0;
#define VS_GPU_FIND_PAIR(a, b)                         \
  if (src == static_cast<uint32_t>(a) && dest == static_cast<uint32_t>(b)) return i; \
  ++i;
  VS_GPU_BLEND_PAIRS(VS_GPU_FIND_PAIR)
#undef VS_GPU_FIND_PAIR
  return -1;
}
