/*
 * Checks a packed window position against the desktop size and, when it falls outside the allowed
 * range, replaces it with a computed one; a position within range is left untouched and gives
 * false.
 */
#include "core/app/win_geometry.h"

namespace {
int32_t AtLeastZero(int32_t v) { return v < 0 ? 0 : v; }
}  // namespace

bool Win_FixStartPosition(uint32_t* pos_word, int32_t right, int32_t bottom) {
  const WinPoint p = Win_UnpackPos(*pos_word);
  if (!(p.x < 0 || p.y < 0 || p.x >= right || p.y >= bottom)) return false;
  // On a 1920 x 1080 desktop this gives x = 896 / 2 = 448 and y = 878 / 5 = 175, a little above
  // the middle.
  const int32_t x = AtLeastZero((right - kScreenWidth) / 2);
  const int32_t y = AtLeastZero((2 * bottom - 2 * kWindowClientHeight) / 5);
  *pos_word = Win_PackPos(x, y);
  return true;
}

bool Win_FixWindowedPosition(uint32_t* pos_word, int32_t right, int32_t bottom) {
  const WinPoint p = Win_UnpackPos(*pos_word);
  if (!(p.x < -kScreenWidth || p.y < 0 || p.x >= right || p.y >= bottom)) return false;
  const int32_t x = AtLeastZero((right - kScreenWidth) / 2);
  // A height of 1080 gives (1080 - 641) / 2 = 219 in whole numbers.
  const int32_t y = AtLeastZero((bottom - kWindowClientHeight) / 2);
  *pos_word = Win_PackPos(x, y);
  return true;
}
