#pragma once
// Window placement rules of the main window, kept free of any window so they
// can be checked on their own.
//
// The stored window position (g_WindowPos) packs the windowed window's outer
// top-left corner: x in the high 16 bits, y in the low 16 bits, both signed.
#include <cstdint>

#include "core/base/sys_constants.h"


struct WinPoint {
  int32_t x;
  int32_t y;
};

inline uint32_t Win_PackPos(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
}
inline WinPoint Win_UnpackPos(uint32_t word) {
  return WinPoint{static_cast<int16_t>(word >> 16), static_cast<int16_t>(word & 0xFFFFu)};
}

// At start-up: a stored position left of or above the desktop, or at or past
// its right or bottom edge, becomes x = (right - 1024) / 2,
// y = (2 * bottom - 1282) / 5 (each at least 0). Returns true when *pos_word
// was replaced.
bool Win_FixStartPosition(uint32_t* pos_word, int32_t desktop_right, int32_t desktop_bottom);

// After leaving full screen: a position with x < -1024, y < 0, or at or past
// the right or bottom edge becomes x = (right - 1024) / 2, y = (bottom - 641) / 2
// (each at least 0). Returns true when *pos_word was replaced.
bool Win_FixWindowedPosition(uint32_t* pos_word, int32_t desktop_right, int32_t desktop_bottom);
