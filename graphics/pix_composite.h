#pragma once
// The b_ composition modes: how graphics are built from layers on the CPU
// (graphic definitions, save and battle screens). Rectangles are a block
// pointer, an (x, y) origin in pixels and a row pitch in bytes; nothing is
// clipped, so callers pass rectangles inside both blocks.
#include <cstdint>

enum PixCompositeMode : int {
  kPixNormal = 0,      // "b_normal", "b_none"
  kPixMulti = 1,       // "b_multi"
  kPixScreen = 2,      // "b_screen"
  kPixDodge = 3,       // "b_dodge"
  kPixInvert = 4,      // "b_invert"
  kPixAdd = 5,         // "b_add"
  kPixSub = 6,         // "b_sub"
  kPixTrueAdd = 7,     // "b_trueadd"
  kPixBack = 8,        // "b_back"
  kPixWrite = 9,       // "b_write"
  kPixAlphaWrite = 10, // "ba_write"
  kPixAlphaMulti = 11, // "ba_multi"
  kPixHalfNormal = 12, // source over destination at half the source alpha
};
inline constexpr int kPixCompositeModeCount = 13;

// One destination pixel composed with one source pixel by mode; a mode
// outside 0..12 returns the destination unchanged.
uint32_t Pix_ComposePixel(uint32_t destination, uint32_t source, int mode);

void Pix_Composite(uint32_t* destination, int dx, int dy, int destinationPitch, const uint32_t* source, int sx,
                   int sy, int sourcePitch, int width, int height, int mode);
