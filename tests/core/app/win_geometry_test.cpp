/*
 * Checks how a window position is packed into one word and corrected when it lies off the desktop.
 * Both correction tests pack a position, let the function change the word in place, then unpack it
 * and compare.
 */
#include "core/app/win_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(WinGeometry, StartPositionOffTheDesktopIsCentred) {
  struct Case {
    int32_t x, y, right, bottom;
    // The function's return value, true only when the word was changed. A centred x is (1920 -
    // 1024) / 2 = 448; the y is (2*1080 - 1282) / 5 = 175, truncated.
    bool moved;
    int32_t ex, ey;
  } cases[] = {
      {-5, 100, 1920, 1080, true, 448, 175},     // left of the desktop
      {100, -1, 1920, 1080, true, 448, 175},     // above it
      {1920, 10, 1920, 1080, true, 448, 175},    // at the right edge
      {10, 1080, 1920, 1080, true, 448, 175},    // at the bottom edge
      {-1, -1, 1920, 1080, true, 448, 175},      // the first-start value
      {1919, 1079, 1920, 1080, false, 1919, 1079},
      {0, 0, 1920, 1080, false, 0, 0},
      {-5, 0, 800, 600, true, 0, 0},             // small desktop: negatives raised to 0
      {-5, 0, 1280, 720, true, 128, 31},         // (2*720-1282)/5 = 31 (truncated)
  };
  for (const Case& c : cases) {
    uint32_t word = Win_PackPos(c.x, c.y);
    EXPECT_EQ(Win_FixStartPosition(&word, c.right, c.bottom), c.moved) << c.x << "," << c.y;
    const WinPoint p = Win_UnpackPos(word);
    EXPECT_EQ(p.x, c.ex) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.ey) << c.x << "," << c.y;
  }
}

TEST(WinGeometry, LeavingFullScreenRecentresOnlyFarOffPositions) {
  struct Case {
    int32_t x, y;
    // The limit on the left is one window width: -1024 stays, -1025 is moved. The centred y is 219
    // here, not the 175 used at start.
    bool moved;
    int32_t ex, ey;
  } cases[] = {
      {-1100, 50, true, 448, 219},  // more than a window width to the left
      {-900, 50, false, -900, 50},  // partly visible: left alone
      {-1024, 50, false, -1024, 50},
      {-1025, 50, true, 448, 219},
      {100, -1, true, 448, 219},
      {1920, 50, true, 448, 219},
      {100, 1080, true, 448, 219},
  };
  for (const Case& c : cases) {
    uint32_t word = Win_PackPos(c.x, c.y);
    EXPECT_EQ(Win_FixWindowedPosition(&word, 1920, 1080), c.moved) << c.x << "," << c.y;
    const WinPoint p = Win_UnpackPos(word);
    EXPECT_EQ(p.x, c.ex) << c.x;
    EXPECT_EQ(p.y, c.ey) << c.x;
  }
}

TEST(WinGeometry, PackedPositionKeepsSignedHalves) {
  // x takes the upper half and y the lower, giving 0xFBB4FFF9; the sign of -7 must not spill into
  // x.
  const WinPoint p = Win_UnpackPos(Win_PackPos(-1100, -7));
  EXPECT_EQ(p.x, -1100);
  EXPECT_EQ(p.y, -7);
  EXPECT_EQ(Win_PackPos(448, 175), (448u << 16) | 175u);
}

}  // namespace
