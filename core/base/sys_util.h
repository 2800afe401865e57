#pragma once
// Small helpers shared by every subsystem: integer rectangles, the random
// generators, Windows-style MulDiv, texture tiling choice, angles, the rolling
// XOR of stored data and a bounded Shift-JIS-safe text copy.
//
// Main thread only unless a function says otherwise; nothing here locks.
#include <cstddef>
#include <cstdint>

// Right and bottom are exclusive.
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// 1 and the overlap in *out when a and b overlap; 0 (out untouched) when they
// only touch or are apart.
int Gfx_IntersectRect(const Rect& a, const Rect& b, Rect* out);
// Always 1; the bounding rectangle of a and b.
int Gfx_UnionRect(const Rect& a, const Rect& b, Rect* out);

// ---------------------------------------------------------------------------
// Random numbers.
//
// The engine generator stands in for the C library's rand(): it yields
// 0..32767 on every platform (glibc's own rand() has a 31-bit range, which
// the weather code must not see).
inline constexpr int32_t kSysRandMax = 32767;

// Seeds the engine generator from the millisecond timer and restarts the call
// counter at 1 (engine start).
void Sys_SeedRandom();
// Deterministic seeding for tests and tools: the given seed, counter 1.
void Sys_SeedRandomWith(uint32_t seed);
// Next value of the engine generator, 0..32767.
int32_t Sys_Rand15();
// Convenience for the weather effects: Sys_Rand15() / 32768.0f, in [0, 1).
float Sys_RandUnit();

// 0..n-1 from (timer & 0xFFFF) + engine rand + call counter, unsigned modulo
// n. n <= 0 gives 0 (and draws nothing).
int32_t Sys_Random(int32_t n);
// Four draws joined into 31 bits, modulo n. n <= 0 gives 0.
int32_t Sys_Random31(int32_t n);

// ---------------------------------------------------------------------------
// (a * b) / c with a 64-bit intermediate, rounded to nearest (halves away
// from zero); -1 when c is 0 or the result does not fit in 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Texture tiling flags.
inline constexpr uint32_t kTileExact = 0x20;    // exact tiles, no border
inline constexpr uint32_t kTileSingle = 0x100;  // one texture for the image

// Tile size (32..256, or a power of two >= 32 for a single texture), with the
// tile counts in *columns and *rows (either may be null).
int Tex_ChooseTiling(uint32_t flags, int32_t width, int32_t height, int32_t* columns, int32_t* rows);

// Saturating arithmetic for values that come from stored data (ANM operands,
// saved offsets): the result is clamped to the int32 range instead of
// overflowing; a float that is NaN converts to 0.
inline int32_t Sys_SatInt(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
inline int32_t Sys_SatAdd(int32_t a, int64_t b) { return Sys_SatInt(static_cast<int64_t>(a) + b); }
inline int32_t Sys_SatSub(int32_t a, int32_t b) { return Sys_SatInt(static_cast<int64_t>(a) - b); }
inline int32_t Sys_SatFloatToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The angle at (x1, y1) from the direction toward the origin to the direction
// toward (x2, y2), degrees in [0, 360).
float Sys_AngleBetween(float x1, float y1, float x2, float y2);

// The sweep, in the degrees of a circle move, of an arc about the centre
// (cx, cy) from the origin to (ex, ey), plus whole turns: the angle between is
// measured in the opposite sense to the circle's rotation, so it is negated
// (or the arc would end on the end point's mirror image). A centre on the
// origin has no direction and sweeps only the turns. The ANM player and the
// motion timeline both use it, so their arcs follow one rule.
float Sys_ArcSweep(float cx, float cy, float ex, float ey, int32_t turns);

// The rolling one-byte XOR of the text pool and the scrambled battle files:
// byte i ^= (startKey + i * step) & 0xFF, with the step of core/data_keys.h.
// The same call scrambles and unscrambles.
void File_XorDescramble(uint8_t* buffer, size_t length, uint8_t startKey);

// True when the byte at p starts a double-byte Shift-JIS character (lead byte
// 0x81-0x9F or 0xE0-0xFF, or the game's custom glyph form 0xFF00+n, whose
// second byte is 0xFF). Reads p[1] only when p[0] is not 0.
bool Sys_IsSjisDoubleAt(const char* p);

// Copies the NUL-terminated src into dst of capacity bytes (capacity >= 1),
// cutting on a character boundary so no half of a double-byte character is
// kept; always terminates. Returns the bytes copied (without the NUL).
size_t Sys_CopyTextBounded(char* dst, size_t capacity, const char* src);
