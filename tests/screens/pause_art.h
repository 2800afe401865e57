#pragma once
// Pictures for the pause overlay's tests: its five backgrounds
// (sys_eg_bg01..05.EPA) and its piece sheet (sys_eg_files01.EPA), each
// telling at a glance which one shows and where a piece was cut from.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pausetest {

// Background n (0..4): a vertical gradient in its own hue, 1024 x 614.
inline std::vector<uint32_t> Background(int n) {
  static const uint32_t kHues[5] = {0x203060, 0x206030, 0x602020, 0x404040, 0x402060};
  std::vector<uint32_t> px(size_t(1024) * 614);
  for (int y = 0; y < 614; ++y) {
    const uint32_t k = uint32_t(y) * 96 / 614;
    const uint32_t h = kHues[n];
    const uint32_t r = ((h >> 16) & 0xFF) + k, g = ((h >> 8) & 0xFF) + k, b = (h & 0xFF) + k;
    for (int x = 0; x < 1024; ++x) px[size_t(y) * 1024 + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  return px;
}

// The piece sheet, 512 x 512: a colour field with transparent grid lines
// every 32 pixels.
inline std::vector<uint32_t> PieceSheet() {
  std::vector<uint32_t> px(size_t(512) * 512);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const bool grid = x % 32 < 2 || y % 32 < 2;
      px[size_t(y) * 512 + x] = grid ? 0 : 0xFF000000u | (uint32_t(x / 2) << 16) | (uint32_t(255 - y / 2) << 8) | 0xC0;
    }
  return px;
}

}  // namespace pausetest
