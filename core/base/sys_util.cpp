/*
 * Computes rectangles, scaled integers, tile layouts and angles, and works on byte buffers without
 * keeping state; just the random numbers remember anything between calls. Sys_Rand15 advances
 * g_randState, and Sys_Random mixes that draw with the timer and g_randCounter, so a fixed seed
 * repeats the first but not the second. Sys_ArcSweep builds on Sys_AngleBetween, which compares
 * two results of DirectionAngle.
 */
#include "core/base/sys_util.h"

#include <cmath>
#include <cstring>

#include "core/base/clock_engine.h"
#include "core/base/data_keys.h"
#include "core/base/sys_constants.h"

// [SECTION] rectangles
int Gfx_IntersectRect(const Rect& a, const Rect& b, Rect* out) {
  if (!(a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top)) return 0;
  if (out) {
    *out = Rect{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  }
  return 1;
}

int Gfx_UnionRect(const Rect& a, const Rect& b, Rect* out) {
  // The new rectangle is complete before it is stored, so out may point to a or b. Empty
  // rectangles are not skipped: all zeros joined with 50,50,60,60 gives 0,0,60,60.
  if (out) {
    *out = Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
  }
  return 1;
}

// [SECTION] random numbers
namespace {
uint32_t g_randState = 1;
uint32_t g_randCounter = 1;
}  // namespace

void Sys_SeedRandomWith(uint32_t seed) {
  g_randState = seed;
  g_randCounter = 1;
}

void Sys_SeedRandom() { Sys_SeedRandomWith(Sys_TimerNow()); }

int32_t Sys_Rand15() {
  // A linear congruential step; the upper bits are the better ones.
  g_randState = g_randState * 214013u + 2531011u;
  // Bits 16 to 30 are the result: seed 1 steps to 2745024, which gives 41.
  return static_cast<int32_t>((g_randState >> 16) & 0x7FFF);
}

float Sys_RandUnit() { return static_cast<float>(Sys_Rand15()) / 32768.0f; }

int32_t Sys_Random(int32_t n) {
  if (n <= 0) return 0;
  // The sum is unsigned so that the remainder cannot be negative. It starts out no higher than
  // 98302 plus the counter, so a much larger n leaves its upper values unreached; Sys_Random31
  // serves those.
  const uint32_t r = (Sys_TimerNow() & 0xFFFFu) + static_cast<uint32_t>(Sys_Rand15()) + g_randCounter;
  g_randCounter += 1;
  return static_cast<int32_t>(r % static_cast<uint32_t>(n));
}

int32_t Sys_Random31(int32_t n) {
  if (n <= 0) return 0;
  // Drawing below 128 keeps bit 31 clear, so r and its remainder stay non-negative.
  int32_t r = Sys_Random(128) << 24;
  r |= Sys_Random(256) << 16;
  r |= Sys_Random(256) << 8;
  r |= Sys_Random(256);
  return r % n;
}

// [SECTION] MulDiv
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t num = static_cast<int64_t>(a) * b;
  int64_t den = c;
  // The sign moves to num, so that its sign alone picks the rounding direction: 5 / 2 becomes (5 +
  // 1) / 2 = 3, and -5 / 2 becomes (-5 - 1) / 2 = -3.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const int64_t half = den / 2;
  const int64_t q = num >= 0 ? (num + half) / den : (num - half) / den;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

// [SECTION] texture tiling
namespace {

int32_t CeilDiv(int32_t v, int32_t d) { return v <= 0 ? 0 : (v + d - 1) / d; }

// Least cost over 32, 64, 128 and 256, where a tile of size s covers s - inset
// pixels; ties go to the larger tile.
int BestTile(int32_t w, int32_t h, int32_t inset, int32_t* columns, int32_t* rows) {
  static const int32_t kSizes[4] = {32, 64, 128, 256};
  static const int64_t kWeights[4] = {4096, 12288, 32768, 65536};
  int best = 0;
  int64_t bestCost = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t span = kSizes[i] - inset;
    // For 100 x 100 with inset 2 the costs are 65536, 49152, 32768 and 65536, so 128 wins. A zero
    // width or height costs 0 at every size, and the tie rule then picks 256.
    const int64_t cost = static_cast<int64_t>(CeilDiv(w, span)) * CeilDiv(h, span) * kWeights[i];
    if (i == 0 || cost <= bestCost) {
      best = i;
      bestCost = cost;
    }
  }
  const int32_t span = kSizes[best] - inset;
  if (columns) *columns = CeilDiv(w, span);
  if (rows) *rows = CeilDiv(h, span);
  return kSizes[best];
}

}  // namespace

int Tex_ChooseTiling(uint32_t flags, int32_t width, int32_t height, int32_t* columns, int32_t* rows) {
  int32_t w = width < 0 ? 0 : width;
  int32_t h = height < 0 ? 0 : height;
  if (flags & kTileSingle) {
    if (!(flags & kTileExact)) {
      w += 2;
      h += 2;
    }
    const int32_t larger = w > h ? w : h;
    // A 300 x 100 image with its border needs 302, so size doubles to 512. The 1 << 30 limit stops
    // the doubling before it overflows.
    int32_t size = 32;
    while (size < larger && size < (1 << 30)) size *= 2;
    if (columns) *columns = 1;
    if (rows) *rows = 1;
    return size;
  }
  const int32_t inset = (flags & kTileExact) ? 0 : 2;
  const int32_t full = 256 - inset;
  if (w >= full && h >= full) {
    if (columns) *columns = CeilDiv(w, full);
    if (rows) *rows = CeilDiv(h, full);
    return 256;
  }
  return BestTile(w, h, inset, columns, rows);
}

// [SECTION] angles
namespace {

float DirectionAngle(float dx, float dy) {
  const float len = std::sqrt(dx * dx + dy * dy);
  // A zero-length direction would give NaN and poison every rotation fed
  // from it; it counts as angle 0.
  if (!(len > 0.0f)) return 0.0f;
  float c = dx / len;
  // Rounding can push the ratio just past 1, where acos would return NaN.
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  float a = std::acos(c);
  // acos covers the half circle from 0 to π; a negative dy mirrors it into the other half.
  if (dy < 0.0f) a = kTwoPi - a;
  return a;
}

}  // namespace

float Sys_AngleBetween(float x1, float y1, float x2, float y2) {
  const float a1 = DirectionAngle(-x1, -y1);
  const float a2 = DirectionAngle(x2 - x1, y2 - y1);
  float deg = (a2 - a1) * 180.0f / kPiNearest;
  // For (1, 0) and (1, 1) the directions are 180 and 90 degrees, so -90 becomes 270. A tiny
  // negative value can round to exactly 360 here, which the next step folds to 0.
  if (deg < 0.0f) deg += 360.0f;
  if (deg >= 360.0f) deg -= 360.0f;
  return deg;
}

float Sys_ArcSweep(float cx, float cy, float ex, float ey, int32_t turns) {
  float between = Sys_AngleBetween(cx, cy, ex, ey);
  if (!std::isfinite(between)) between = 0.0f;
  return -(between + 360.0f * static_cast<float>(turns));
}

// [SECTION] rolling XOR
void File_XorDescramble(uint8_t* buffer, size_t length, uint8_t startKey) {
  if (!buffer) return;
  uint8_t key = startKey;
  for (size_t i = 0; i < length; ++i) {
    buffer[i] ^= key;
    key = static_cast<uint8_t>(key + DataKeys::kTextPoolStep);
  }
}

// [SECTION] Shift-JIS text
bool Sys_IsSjisDoubleAt(const char* p) {
  const uint8_t b0 = static_cast<uint8_t>(p[0]);
  if (b0 == 0) return false;
  if ((b0 >= 0x81 && b0 <= 0x9F) || b0 >= 0xE0) return true;
  return static_cast<uint8_t>(p[1]) == 0xFF;
}

size_t Sys_CopyTextBounded(char* dst, size_t capacity, const char* src) {
  if (!dst || capacity == 0) return 0;
  size_t n = 0;
  if (src) {
    while (src[n] != 0) {
      // A lead byte right before the terminator is copied as the single
      // byte it is; it cannot swallow the terminator.
      const size_t width = (Sys_IsSjisDoubleAt(src + n) && src[n + 1] != 0) ? 2 : 1;
      // The extra 1 reserves room for the terminator: with capacity 4 and 2 bytes copied, a
      // double-byte character needs 5 and is left out whole.
      if (n + width + 1 > capacity) break;
      std::memcpy(dst + n, src + n, width);
      n += width;
    }
  }
  dst[n] = 0;
  return n;
}
