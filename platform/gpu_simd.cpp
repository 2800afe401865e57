// Pixel formats and the per-row kernels of the drawing device.
//
// [SECTION] Formats         - load/store of every colour format
// [SECTION] Scalar kernels  - the reference blend, modulate and bilinear rows
// [SECTION] SSE2 kernels    - the row kernels on the SSE2 traits, the bilinear span
// [SECTION] Dispatch        - the level and its kernel table, chosen once at start-up
//
// The row kernels come from one source (gpu_rows.inl) instantiated per
// instruction set; like the SSE2 and AVX2 samplers they compute exactly the
// scalar formulas (each product rounded by GpuMul255, bilinear weights of 8
// bits with the two-step rounding of the scalar code), so every level gives
// identical pixels.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/gpu_internal.h"
#include "platform/gpu_rows.h"
#include "platform/gpu_vec.h"

// AVX2 samplers, built in gpu_simd_avx2.cpp.
void GpuSample_BilinearRowAvx2(const uint8_t* r0, const uint8_t* r1, uint32_t fx, uint32_t fy, bool forceAlpha,
                               int32_t n, uint32_t* out);
// These take 32-bit coordinates where the dispatching functions take 64-bit ones, so a caller has
// to prove with Fits32 that the start, the step and the end of the span fit before narrowing them.
void GpuSample_BilinearSpanAvx2(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapU, bool wrapV,
                                bool forceAlpha, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t n,
                                uint32_t* out);
void GpuDiffuse_RowAvx2(const GpuColourPlanes& p, int32_t x0, double ox, double ry, int32_t n, uint32_t* out);
void GpuSample_BilinearSpanRowsAvx2(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapV,
                                    bool forceAlpha, int32_t u, int32_t v, int32_t du, int32_t n, uint32_t* out);
// The same span at the AVX-512 level, built in gpu_simd_avx512.cpp.
void GpuSample_BilinearSpanRowsAvx512(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapV,
                                      bool forceAlpha, int32_t u, int32_t v, int32_t du, int32_t n, uint32_t* out);
// Samples and blends in one pass; alpha is the top byte of the diffuse, from 0 to 255.
// GpuSample_BilinearSpanBlend hands the result on to its own caller.
bool GpuSample_BilinearSpanOverAvx512(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapV,
                                      bool forceAlpha, int32_t u, int32_t v, int32_t du, int32_t n, uint32_t* dst,
                                      uint32_t alpha);

// ============================================================================
// [SECTION] Formats
// ============================================================================
int Gpu_BytesPerPixel(GpuFormat format) {
  // A result of 0 means the format is not known here, and GpuImage::Allocate refuses such a
  // format.
  switch (format) {
    case GPUFMT_R8G8B8: return 3;
    case GPUFMT_A8R8G8B8:
    case GPUFMT_X8R8G8B8: return 4;
    case GPUFMT_R5G6B5:
    case GPUFMT_X1R5G5B5:
    case GPUFMT_A1R5G5B5:
    case GPUFMT_A4R4G4B4:
    case GPUFMT_X4R4G4B4: return 2;
    default: return 0;
  }
}

// The old pixels are released before anything is checked, so a failed call leaves bits null and
// the previous contents gone. The other fields may then hold either the old or the requested
// values, so bits is the one to test.
bool GpuImage::Allocate(GpuFormat f, int32_t w, int32_t h) {
  std::free(bits);
  bits = nullptr;
  int b = Gpu_BytesPerPixel(f);
  // The limit also keeps the arithmetic below in range: 16384 texels of 4 bytes make a pitch of
  // 65536, and 16384 such rows make 2^30 bytes.
  if (b == 0 || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
  format = f;
  width = w;
  height = h;
  bpp = b;
  // Rounds the row up to a multiple of 64 bytes: 17 texels of 4 bytes are 68 bytes and get a pitch
  // of 128. Every row then starts on a 64-byte boundary, and the total is a multiple of the
  // alignment, as std::aligned_alloc expects.
  pitch = (w * b + 63) & ~63;
  size_t size = static_cast<size_t>(pitch) * h;
  bits = static_cast<uint8_t*>(std::aligned_alloc(64, size));
  if (!bits) return false;
  std::memset(bits, 0, size);
  // One counter serves all images, so each successful allocation gets a new id, starting at 1.
  // Only uniqueness matters, not ordering against other memory, hence the relaxed increment.
  static std::atomic<uint64_t> ids{0};
  id = ids.fetch_add(1, std::memory_order_relaxed) + 1;
  ++version;
  MarkAllDirty();
  return true;
}

// The expanders repeat the high bits in the low ones so that both ends of the range are exact:
// Expand5 turns 31 into 248 | 7 = 255 and 16 into 128 | 4 = 132. Shifting alone would make full
// white 248.
static inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
static inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
// 17 is 0x11, so the digit is repeated: 15 gives 255 and 8 gives 136.
static inline uint32_t Expand4(uint32_t v) { return v * 17; }

// Returns the texel as 0xAARRGGBB whatever the format; formats without alpha come back opaque. The
// 32-bit reads go through memcpy, so p needs no alignment.
uint32_t GpuPix_Load(GpuFormat format, const uint8_t* p) {
  switch (format) {
    case GPUFMT_A8R8G8B8: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case GPUFMT_X8R8G8B8: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v | 0xFF000000u;
    }
    case GPUFMT_R8G8B8:
      return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    default: break;
  }
  // What is left is 16 bits wide, stored low byte first. The two bytes are read before the second
  // switch, so they must be readable even for a format that ends up returning 0.
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
  switch (format) {
    case GPUFMT_R5G6B5:
      return 0xFF000000u | Expand5(v >> 11) << 16 | Expand6((v >> 5) & 63) << 8 | Expand5(v & 31);
    case GPUFMT_X1R5G5B5:
    case GPUFMT_A1R5G5B5: {
      // A single alpha bit becomes 0 or 255, with nothing between; the X format ignores the bit
      // and is opaque.
      uint32_t a = (format == GPUFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF000000u : 0;
      return a | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
    }
    case GPUFMT_A4R4G4B4:
    case GPUFMT_X4R4G4B4: {
      uint32_t a = format == GPUFMT_X4R4G4B4 ? 255 : Expand4(v >> 12);
      return a << 24 | Expand4((v >> 8) & 15) << 16 | Expand4((v >> 4) & 15) << 8 | Expand4(v & 15);
    }
    default: return 0;
  }
}

// Narrow formats drop the low bits without rounding, so a store and load can change a value: red
// 200 in R5G6B5 is stored as 25 and loads as 206. Values made by the expanders survive the trip
// unchanged. An unknown format writes nothing.
void GpuPix_Store(GpuFormat format, uint8_t* p, uint32_t c) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  uint32_t v;
  switch (format) {
    case GPUFMT_A8R8G8B8:
    case GPUFMT_X8R8G8B8: std::memcpy(p, &c, 4); return;
    case GPUFMT_R8G8B8:
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      return;
    case GPUFMT_R5G6B5: v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3); break;
    case GPUFMT_X1R5G5B5:
    // Any alpha other than 0 sets the bit, so in A1R5G5B5 an alpha of 1 loads back as 255.
    case GPUFMT_A1R5G5B5: v = (a ? 0x8000u : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); break;
    case GPUFMT_A4R4G4B4:
    case GPUFMT_X4R4G4B4: v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4); break;
    default: return;
  }
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void GpuPix_LoadRow(GpuFormat format, const uint8_t* src, uint32_t* dst, int32_t n) {
  // X8R8G8B8 cannot take this copy: its alpha byte may hold anything, and GpuPix_Load has to set
  // it to 255.
  if (format == GPUFMT_A8R8G8B8) {
    std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    return;
  }
  int b = Gpu_BytesPerPixel(format);
  for (int32_t i = 0; i < n; ++i) dst[i] = GpuPix_Load(format, src + i * b);
}

void GpuPix_StoreRow(GpuFormat format, uint8_t* dst, const uint32_t* src, int32_t n) {
  // Here both 32-bit formats can be copied, because GpuPix_Store writes the alpha byte as given
  // for X8R8G8B8 too, and loading overrides it.
  if (format == GPUFMT_A8R8G8B8 || format == GPUFMT_X8R8G8B8) {
    std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    return;
  }
  int b = Gpu_BytesPerPixel(format);
  for (int32_t i = 0; i < n; ++i) GpuPix_Store(format, dst + i * b, src[i]);
}

// ============================================================================
// [SECTION] Scalar kernels
// ============================================================================
static inline uint32_t Factor(uint32_t f, uint32_t s, uint32_t sa, uint32_t d, uint32_t da) {
  // s and d are the values of the one channel being blended, sa and da the alphas of the two
  // pixels. For the alpha channel itself s equals sa and d equals da. An unknown factor counts as
  // zero.
  switch (f) {
    case GPUBLEND_ZERO: return 0;
    case GPUBLEND_ONE: return 255;
    case GPUBLEND_SRCCOLOR: return s;
    case GPUBLEND_INVSRCCOLOR: return 255 - s;
    case GPUBLEND_SRCALPHA: return sa;
    case GPUBLEND_INVSRCALPHA: return 255 - sa;
    case GPUBLEND_DESTALPHA: return da;
    case GPUBLEND_INVDESTALPHA: return 255 - da;
    case GPUBLEND_DESTCOLOR: return d;
    case GPUBLEND_INVDESTCOLOR: return 255 - d;
    default: return 0;
  }
}

static inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t sf, uint32_t df) {
  uint32_t sa = s >> 24, da = d >> 24, out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t sc = (s >> sh) & 255, dc = (d >> sh) & 255;
    // Each product is rounded by itself before the sum, and the vector rows must round at the same
    // two places to match. The sum can exceed a byte: with both factors ONE, 200 + 100 = 300 is
    // cut to 255, which stops it from spilling into the next channel.
    uint32_t v = GpuMul255(sc, Factor(sf, sc, sa, dc, da)) + GpuMul255(dc, Factor(df, sc, sa, dc, da));
    out |= std::min(v, 255u) << sh;
  }
  return out;
}

static inline uint32_t ModulatePixel(uint32_t t, uint32_t c) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= GpuMul255((t >> sh) & 255, (c >> sh) & 255) << sh;
  return out;
}

void GpuBlend_RowScalar(uint32_t* dst, const uint32_t* src, int32_t n, const GpuBlendSetup& blend) {
  if (!blend.enable) {
    std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    return;
  }
  for (int32_t i = 0; i < n; ++i) dst[i] = BlendPixel(src[i], dst[i], blend.src, blend.dest);
}

void GpuBlend_ModulateRowScalar(uint32_t* dst, const uint32_t* tex, int32_t n, uint32_t diffuse,
                                bool forceAlpha, const GpuBlendSetup& blend) {
  // The alpha is forced before the multiply, so with forceAlpha the source alpha becomes the
  // diffuse's alpha: 0x80 in the diffuse gives a source alpha of 0x80 whatever the texel held.
  uint32_t orMask = forceAlpha ? 0xFF000000u : 0;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t s = ModulatePixel(tex[i] | orMask, diffuse);
    dst[i] = blend.enable ? BlendPixel(s, dst[i], blend.src, blend.dest) : s;
  }
}

// Brings a texel index into 0..size-1; size must be above 0. The % operator keeps the sign of its
// left side, so with size 4 an index of -1 stays -1 and needs size added to become 3. Without
// wrap, -1 gives 0 and 4 gives 3.
static inline int32_t Address(int32_t i, int32_t size, bool wrap) {
  if (wrap) {
    i %= size;
    return i < 0 ? i + size : i;
  }
  return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

// Mixes two pixels channel by channel with weights 256 - f and f, f being 0 to 255. For 10 and 20
// at f = 128 it is (1280 + 2560 + 128) >> 8 = 15. At f = 0 the result is exactly a. The weights
// sum to 256, so the largest sum is 255 * 256 + 128 = 65408: no clamp is needed and it fits an
// unsigned 16-bit lane.
static inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t v = (((a >> sh) & 255) * (256 - f) + ((b >> sh) & 255) * f + 128) >> 8;
    out |= v << sh;
  }
  return out;
}

// pitch is in bytes, so the row is found before the cast to 32-bit texels. The samplers therefore
// need an image of 4 bytes per texel.
static inline const uint32_t* TexRow(const GpuSpanSampler& s, int32_t y) {
  return reinterpret_cast<const uint32_t*>(s.bits + static_cast<size_t>(y) * s.pitch);
}

// Coordinates are in texels with 16 fraction bits, and a whole number lands exactly on a texel; no
// half-texel shift is applied here. For u = 0x18000 (1.5), u8 is 384, so x0 = 1 and fx = 128. For
// u = -0x8000, u8 is -128, so x0 = -1 and fx = 128: the shifts round down, which keeps the
// fraction positive on the left of the image as well.
void GpuSample_BilinearSpanScalar(const GpuSpanSampler& s, int64_t u, int64_t v, int64_t du,
                                  int64_t dv, int32_t n, uint32_t* out) {
  uint32_t orMask = s.forceAlpha ? 0xFF000000u : 0;
  for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
    int64_t u8 = (u + 128) >> 8, v8 = (v + 128) >> 8;  // rounded to 1/256 texel
    int32_t x0 = static_cast<int32_t>(u8 >> 8), y0 = static_cast<int32_t>(v8 >> 8);
    uint32_t fx = static_cast<uint32_t>(u8) & 255, fy = static_cast<uint32_t>(v8) & 255;
    // Both neighbours are addressed separately. At the last column the right one becomes column 0
    // with wrap, and the same last column without it.
    int32_t xa = Address(x0, s.width, s.wrapU), xb = Address(x0 + 1, s.width, s.wrapU);
    int32_t ya = Address(y0, s.height, s.wrapV), yb = Address(y0 + 1, s.height, s.wrapV);
    const uint32_t* r0 = TexRow(s, ya);
    const uint32_t* r1 = TexRow(s, yb);
    uint32_t top = Lerp8(r0[xa] | orMask, r0[xb] | orMask, fx);
    uint32_t bot = Lerp8(r1[xa] | orMask, r1[xb] | orMask, fx);
    out[i] = Lerp8(top, bot, fy);
  }
}

// For spans that step exactly one texel per pixel: the fractions are the same for the whole row,
// so they are passed in once. Nothing is wrapped or clamped here. The caller must keep x0 to x0 +
// n - 1 inside the row, and x0 + n too when fx is not 0.
void GpuSample_BilinearRowScalar(const GpuSpanSampler& s, int32_t x0, int32_t ya, int32_t yb, uint32_t fx,
                                 uint32_t fy, int32_t n, uint32_t* out) {
  uint32_t orMask = s.forceAlpha ? 0xFF000000u : 0;
  const uint32_t* r0 = TexRow(s, ya) + x0;
  // With fy = 0 the lower row has no weight, so yb is not used and may lie outside the image.
  const uint32_t* r1 = fy ? TexRow(s, yb) + x0 : r0;
  const int32_t step = fx ? 1 : 0;  // a texel of weight 0 is never read
  for (int32_t i = 0; i < n; ++i) {
    uint32_t top = Lerp8(r0[i] | orMask, r0[i + step] | orMask, fx);
    uint32_t bot = Lerp8(r1[i] | orMask, r1[i + step] | orMask, fx);
    out[i] = Lerp8(top, bot, fy);
  }
}

// ============================================================================
// [SECTION] SSE2 kernels
// ============================================================================
#if defined(__SSE2__)
namespace {
#include "platform/gpu_rows.inl"

// Bilinear, one pixel per step: the four texels are fetched with addressing,
// the two lerps run on 16-bit lanes exactly as Lerp8 does.
void BilinearSpanSse2(const GpuSpanSampler& s, int64_t u, int64_t v, int64_t du, int64_t dv,
                      int32_t n, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i r128 = _mm_set1_epi16(128);
  const __m128i orm = _mm_set1_epi32(s.forceAlpha ? static_cast<int>(0xFF000000u) : 0);
  for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
    int64_t u8 = (u + 128) >> 8, v8 = (v + 128) >> 8;
    int32_t x0 = static_cast<int32_t>(u8 >> 8), y0 = static_cast<int32_t>(v8 >> 8);
    int32_t fx = static_cast<int32_t>(u8) & 255, fy = static_cast<int32_t>(v8) & 255;
    int32_t xa, xb, ya, yb;
    // Most of the cost of addressing is the division for wrap, so texels with both neighbours
    // inside skip it. The result is the same, since Address leaves an index in range unchanged.
    if (x0 >= 0 && x0 + 1 < s.width) {
      xa = x0;
      xb = x0 + 1;
    } else {
      xa = Address(x0, s.width, s.wrapU);
      xb = Address(x0 + 1, s.width, s.wrapU);
    }
    if (y0 >= 0 && y0 + 1 < s.height) {
      ya = y0;
      yb = y0 + 1;
    } else {
      ya = Address(y0, s.height, s.wrapV);
      yb = Address(y0 + 1, s.height, s.wrapV);
    }
    const uint32_t* r0 = TexRow(s, ya);
    const uint32_t* r1 = TexRow(s, yb);
    // lanes: [r0[xa] r1[xa]] and [r0[xb] r1[xb]] as 16-bit channels
    __m128i a = _mm_unpacklo_epi8(
        _mm_or_si128(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r0[xa])),
                                        _mm_cvtsi32_si128(static_cast<int>(r1[xa]))), orm), zero);
    __m128i b = _mm_unpacklo_epi8(
        _mm_or_si128(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r0[xb])),
                                        _mm_cvtsi32_si128(static_cast<int>(r1[xb]))), orm), zero);
    // The products exceed the signed 16-bit range, yet the sum is at most 65408. The low multiply
    // gives the same bits for signed and unsigned lanes, and the logical shift then reads the sum
    // as unsigned; an arithmetic shift would turn bright channels negative.
    __m128i h = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(static_cast<short>(256 - fx))),
                                    _mm_mullo_epi16(b, _mm_set1_epi16(static_cast<short>(fx)))), r128), 8);
    // The low half of h holds the lerp along the upper row, the high half the one along the lower
    // row; the byte shift brings the latter down for the vertical lerp.
    __m128i top = h, bot = _mm_srli_si128(h, 8);
    __m128i r = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - fy))),
                                    _mm_mullo_epi16(bot, _mm_set1_epi16(static_cast<short>(fy)))), r128), 8);
    out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, zero)));
  }
}

}  // namespace

const GpuRowKernels* GpuRows_Sse2() {
  static const GpuRowKernels k = GpuRowsFor<GpuVecSse2>();
  return &k;
}
#else
// Null tells DetectLevel and Gpu_SetSimdLevel that this level was not built, and they go to a
// lower one.
const GpuRowKernels* GpuRows_Sse2() { return nullptr; }
#endif

// ============================================================================
// [SECTION] Dispatch
// ============================================================================
static bool TableAgrees(const GpuRowKernels* k);

// The AVX-512 rows with VBMI's byte permutes, where the processor has VBMI
// and those rows agree with the reference at start-up; null otherwise. Tests
// turn them off (GpuSimd_AllowAvx512Vbmi) to hold the plain AVX-512 rows to
// the reference as well.
static std::atomic<bool> g_AllowVbmi{true};
static const GpuRowKernels* VbmiRows() {
#if defined(__x86_64__)
  // Worked out on the first call and then kept; g_AllowVbmi does not take part, so switching it
  // never repeats the check. The processor tests come first because TableAgrees really runs the
  // kernels, and an unsupported instruction would end the program.
  static const GpuRowKernels* const k = []() -> const GpuRowKernels* {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
        !__builtin_cpu_supports("avx512vl") || !__builtin_cpu_supports("avx512vbmi") || !GpuRows_Avx512())
      return nullptr;
    const GpuRowKernels* t = GpuRows_Avx512Vbmi();
    return t && TableAgrees(t) ? t : nullptr;
  }();
  return k;
#else
  return nullptr;
#endif
}

// Gives null for a level that was not built. Apart from the VBMI rows it does not ask what the
// processor supports, so callers must not go above the detected level if they mean to run the
// rows.
static const GpuRowKernels* TableOf(GpuSimdLevel level) {
  switch (level) {
    case GPUSIMD_AVX512: {
      const GpuRowKernels* vbmi = g_AllowVbmi.load(std::memory_order_relaxed) ? VbmiRows() : nullptr;
      return vbmi ? vbmi : GpuRows_Avx512();
    }
    case GPUSIMD_AVX2: return GpuRows_Avx2();
    case GPUSIMD_SSE2: return GpuRows_Sse2();
    default: return GpuRows_Scalar();
  }
}

// Tries the widest level first. The AVX-512 level also requires AVX2, because at that level the
// samplers and the diffuse row still call AVX2 functions.
static GpuSimdLevel DetectLevel() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // The AVX-512 rows use F and BW, and VL for their 256-bit forms; the
  // check also covers the system saving the wide registers.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx2") && GpuRows_Avx512() && GpuRows_Avx2())
    return GPUSIMD_AVX512;
  if (__builtin_cpu_supports("avx2") && GpuRows_Avx2()) return GPUSIMD_AVX2;
  if (GpuRows_Sse2()) return GPUSIMD_SSE2;
#endif
  return GPUSIMD_SCALAR;
}

// The start-up check that the chosen vector rows really compute the
// reference: a level whose rows disagree on a fixed sample is not used.
static bool LevelAgrees(GpuSimdLevel level) { return TableAgrees(TableOf(level)); }

// Runs the modulate kernels of two blend pairs beside the scalar row and compares every byte. 37
// pixels is no multiple of 4, 8 or 16, so a kernel working in groups of those sizes must also deal
// with a remainder.
static bool TableAgrees(const GpuRowKernels* k) {
  if (!k) return false;
  uint32_t src[37], dst[37], a[37], b[37];
  // A fixed seed and recurrence make the sample the same on every start, so the choice of level
  // does not vary from run to run on one machine.
  uint32_t x = 0x9E3779B9u;
  for (int i = 0; i < 37; ++i) {
    x = x * 1664525u + 1013904223u;
    src[i] = x;
    x = x * 1664525u + 1013904223u;
    dst[i] = x;
  }
  const uint32_t pairs[][2] = {{GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA}, {GPUBLEND_INVDESTCOLOR, GPUBLEND_ONE}};
  for (const auto& pr : pairs) {
    GpuBlendSetup setup{true, pr[0], pr[1]};
    // Blending reads the destination, so both runs need their own fresh copy of it.
    std::memcpy(a, dst, sizeof a);
    std::memcpy(b, dst, sizeof b);
    GpuBlend_ModulateRowScalar(a, src, 37, 0xC0FF80FFu, false, setup);
    // The pair index is used unchecked, so a pair added to the list above must be one that has a
    // kernel. The final 0 is the alpha mask and matches forceAlpha = false in the scalar call.
    k->modulate[GpuBlend_PairIndex(pr[0], pr[1])](b, src, 37, 0xC0FF80FFu, 0);
    if (std::memcmp(a, b, sizeof a) != 0) return false;
  }
  return true;
}

// Steps down one level at a time until the rows agree; a level without a table fails as well. The
// scalar level is the reference itself and is not checked. This relies on the levels being
// consecutive numbers in rising order.
static GpuSimdLevel CheckedLevel() {
  GpuSimdLevel level = DetectLevel();
  while (level > GPUSIMD_SCALAR && !LevelAgrees(level)) level = static_cast<GpuSimdLevel>(level - 1);
  return level;
}

// These three are initialised in the order written, and the later two read g_DetectedLevel, so
// they must stay below it.
static const GpuSimdLevel g_DetectedLevel = CheckedLevel();
static std::atomic<int32_t> g_ActiveLevel{static_cast<int32_t>(g_DetectedLevel)};
static std::atomic<const GpuRowKernels*> g_Rows{TableOf(g_DetectedLevel)};

GpuSimdLevel Gpu_DetectedSimdLevel() { return g_DetectedLevel; }
GpuSimdLevel Gpu_ActiveSimdLevel() { return static_cast<GpuSimdLevel>(g_ActiveLevel.load(std::memory_order_relaxed)); }
void Gpu_SetSimdLevel(GpuSimdLevel level) {
  // A request is capped at the detected level: asking for AVX-512 where only AVX2 was accepted
  // gives AVX2. Lower levels can be chosen freely, and one that was not built falls further down.
  GpuSimdLevel l = static_cast<GpuSimdLevel>(std::min(static_cast<int32_t>(level), static_cast<int32_t>(g_DetectedLevel)));
  while (l > GPUSIMD_SCALAR && !TableOf(l)) l = static_cast<GpuSimdLevel>(l - 1);
  // Row kernels are taken from g_Rows while the samplers look at g_ActiveLevel, so the two have to
  // be changed together.
  g_Rows.store(TableOf(l));
  g_ActiveLevel.store(l);
}

bool GpuSimd_AllowAvx512Vbmi(bool allow) {
  g_AllowVbmi.store(allow);
  // Setting the current level again makes TableOf choose afresh, which is what puts the new
  // permission into g_Rows.
  Gpu_SetSimdLevel(Gpu_ActiveSimdLevel());
  // True means the VBMI rows are allowed and usable, not that they are running: the active level
  // may be below AVX-512.
  return allow && VbmiRows() != nullptr;
}

static const GpuRowKernels& Rows() { return *g_Rows.load(std::memory_order_relaxed); }
const GpuRowKernels* GpuRows_Active() { return &Rows(); }

static bool IsCopy(const GpuBlendSetup& blend) {
  // ONE and ZERO give s * 255 / 255 + 0, which is the source itself.
  return !blend.enable || (blend.src == GPUBLEND_ONE && blend.dest == GPUBLEND_ZERO);
}

// An opaque texel over anything, by the alpha pair or a copy, is the texel.
static bool OpaqueIsCopy(const GpuBlendSetup& blend) {
  // This holds only when the source alpha is 255, where the alpha pair's factors become 255 and 0;
  // the caller has to make sure of that.
  return IsCopy(blend) || (blend.src == GPUBLEND_SRCALPHA && blend.dest == GPUBLEND_INVSRCALPHA);
}


void GpuBlend_Row(uint32_t* dst, const uint32_t* src, int32_t n, const GpuBlendSetup& blend) {
  // A negative count would become a huge size in the memcpy below.
  if (n <= 0) return;
  if (IsCopy(blend)) {
    std::memcpy(dst, src, static_cast<size_t>(n) * 4);
    return;
  }
  // A negative index means the pair has no vector kernel, and the scalar row takes it. White and 0
  // fill the diffuse and alpha mask that the kernels' common signature asks for.
  const int pair = GpuBlend_PairIndex(blend.src, blend.dest);
  if (pair >= 0) Rows().blend[pair](dst, src, n, 0xFFFFFFFFu, 0);
  else GpuBlend_RowScalar(dst, src, n, blend);
}

// One row kernel for a whole 1:1 rectangle: what the fused modulate-blend of
// (texel | forced alpha) x diffuse over the destination reduces to. Modulating
// by white changes nothing (GpuMul255(t, 255) == t), so those rows skip the
// multiply; an opaque copy of them is a plain copy.
using RowChoice = GpuModulateRows;

// Looks at the diffuse only for all white (0xFFFFFFFF) and for a white
// colour (0x00FFFFFF); GpuBlend_ModulateSameKernel relies on that.
static RowChoice Choose(uint32_t diffuse, bool forceAlpha, const GpuBlendSetup& blend) {
  // If no case below applies, kind keeps its initial value, and RunChoice sends every kind but its
  // three named ones to the scalar rows.
  RowChoice c;
  c.diffuse = diffuse;
  c.orMask = forceAlpha ? 0xFF000000u : 0;
  // White times a texel made opaque is that texel with alpha 255, so copying it with the alpha set
  // is enough.
  if (diffuse == 0xFFFFFFFFu && forceAlpha && OpaqueIsCopy(blend)) {
    c.kind = RowChoice::kCopyOpaque;
    return c;
  }
  // White changes nothing and the texel keeps its own alpha, so the modulate step drops out and a
  // plain blend row remains.
  if (diffuse == 0xFFFFFFFFu && !forceAlpha) {
    if (IsCopy(blend)) {
      c.kind = RowChoice::kCopy;
      return c;
    }
    const int pair = GpuBlend_PairIndex(blend.src, blend.dest);
    if (pair >= 0) {
      c.kind = RowChoice::kRow;
      c.fn = Rows().blend[pair];
      c.rowsFn = Rows().blendRows[pair];
    }
    return c;
  }
  // Writing "blending off" as ONE and ZERO lets a tinted, unblended row use the modulate kernels
  // as well.
  const GpuBlendSetup b = blend.enable ? blend : GpuBlendSetup{true, GPUBLEND_ONE, GPUBLEND_ZERO};  // same result: s
  const int pair = GpuBlend_PairIndex(b.src, b.dest);
  if (pair >= 0) {
    c.kind = RowChoice::kRow;
    const bool over = b.src == GPUBLEND_SRCALPHA && b.dest == GPUBLEND_INVSRCALPHA;
    const bool white = (diffuse & 0x00FFFFFFu) == 0x00FFFFFFu;
    const GpuRowKernels& k = Rows();
    // With a white colour only the alpha is scaled. If the texels are also made opaque, the whole
    // row has one source alpha, the diffuse's: 0x80FFFFFF gives 0x80 everywhere. A diffuse of
    // 0xFFFFFFFF does not get here with the alpha pair, as both cases above return first.
    if (over && white) {
      c.fn = forceAlpha ? k.overConstAlpha : k.overAlpha;
      c.rowsFn = forceAlpha ? k.overConstAlphaRows : k.overAlphaRows;
    } else {
      c.fn = k.modulate[pair];
      c.rowsFn = k.modulateRows[pair];
    }
  }
  return c;
}

// forceAlpha and blend must be the ones c was chosen with. Only the scalar branch reads them; the
// others use what Choose already put into c, so a mismatch would go unnoticed there.
static void RunChoice(const RowChoice& c, uint32_t* dst, const uint32_t* tex, int32_t n, bool forceAlpha,
                      const GpuBlendSetup& blend) {
  switch (c.kind) {
    case RowChoice::kCopy: std::memcpy(dst, tex, static_cast<size_t>(n) * 4); return;
    case RowChoice::kCopyOpaque: Rows().copyOpaque(dst, tex, n); return;
    case RowChoice::kRow: c.fn(dst, tex, n, c.diffuse, c.orMask); return;
    default:
      if (c.diffuse == 0xFFFFFFFFu && !forceAlpha) GpuBlend_RowScalar(dst, tex, n, blend);
      else GpuBlend_ModulateRowScalar(dst, tex, n, c.diffuse, forceAlpha, blend);
      return;
  }
}

void GpuBlend_ModulateRow(uint32_t* dst, const uint32_t* tex, int32_t n, uint32_t diffuse, bool forceAlpha,
                          const GpuBlendSetup& blend) {
  if (n <= 0) return;
  RunChoice(Choose(diffuse, forceAlpha, blend), dst, tex, n, forceAlpha, blend);
}

// Lets a caller choose once and then draw many rows with GpuBlend_RunModulate. The result holds
// kernel pointers of the level active now, and a later Gpu_SetSimdLevel does not change them.
GpuModulateRows GpuBlend_ChooseModulate(uint32_t diffuse, bool forceAlpha, const GpuBlendSetup& blend) {
  return Choose(diffuse, forceAlpha, blend);
}

void GpuBlend_ChooseModulateInto(GpuModulateRows* rows, uint32_t diffuse, bool forceAlpha,
                                 const GpuBlendSetup& blend) {
  *rows = Choose(diffuse, forceAlpha, blend);
}

void GpuBlend_RunModulate(const GpuModulateRows& rows, uint32_t* dst, const uint32_t* tex, int32_t n,
                          bool forceAlpha, const GpuBlendSetup& blend) {
  if (n > 0) RunChoice(rows, dst, tex, n, forceAlpha, blend);
}

// True means the old destination pixels are not read. False does not prove the opposite: a tinted
// row with blending off runs as kRow and gets false, though its result is only the source.
bool GpuBlend_ModulateIgnoresTarget(uint32_t diffuse, bool forceAlpha, const GpuBlendSetup& blend) {
  const RowChoice::Kind k = Choose(diffuse, forceAlpha, blend).kind;
  return k == RowChoice::kCopy || k == RowChoice::kCopyOpaque;
}

// Both strides count pixels, not bytes, since they are added to 32-bit pointers. The kernel is
// chosen once for all rows.
void GpuBlend_ModulateRect(uint32_t* dst, size_t dstStride, const uint32_t* tex, size_t texStride, int32_t w,
                           int32_t h, uint32_t diffuse, bool forceAlpha, const GpuBlendSetup& blend) {
  if (w <= 0 || h <= 0) return;
  const RowChoice c = Choose(diffuse, forceAlpha, blend);
  for (int32_t y = 0; y < h; ++y, dst += dstStride, tex += texStride) RunChoice(c, dst, tex, w, forceAlpha, blend);
}

// The limit is half the 32-bit range, so adding two such values still cannot overflow. With 16
// fraction bits it allows about 16384 texels either way.
static bool Fits32(int64_t a) { return a > -(int64_t{1} << 30) && a < (int64_t{1} << 30); }

void GpuSample_BilinearSpan(const GpuSpanSampler& s, int64_t u, int64_t v, int64_t du, int64_t dv,
                            int32_t n, uint32_t* out) {
  GpuSimdLevel level = Gpu_ActiveSimdLevel();
  // With dv = 0 the whole span lies between the same two texel rows, which the row samplers
  // require. The coordinate moves in a straight line, so testing its start and end covers all
  // points between; the end is taken eight steps past the span.
  if (level >= GPUSIMD_AVX2 && dv == 0 && !s.wrapU && n >= 8 && Fits32(u) && Fits32(v) && Fits32(u + du * (n + 8)) &&
      Fits32(du)) {
    const auto rows = level >= GPUSIMD_AVX512 ? GpuSample_BilinearSpanRowsAvx512 : GpuSample_BilinearSpanRowsAvx2;
    rows(s.bits, s.pitch, s.width, s.height, s.wrapV, s.forceAlpha, static_cast<int32_t>(u), static_cast<int32_t>(v),
         static_cast<int32_t>(du), n, out);
    return;
  }
  // The general AVX2 sampler takes slanted and wrapped spans. Short spans, far coordinates and
  // images under two texels in either direction go on to the kernels below, which work in 64-bit
  // coordinates.
  if (level >= GPUSIMD_AVX2 && n >= 8 && Fits32(u) && Fits32(v) && Fits32(u + du * n) && Fits32(v + dv * n) &&
      Fits32(du) && Fits32(dv) && s.width >= 2 && s.height >= 2) {
    GpuSample_BilinearSpanAvx2(s.bits, s.pitch, s.width, s.height, s.wrapU, s.wrapV, s.forceAlpha,
                               static_cast<int32_t>(u), static_cast<int32_t>(v), static_cast<int32_t>(du),
                               static_cast<int32_t>(dv), n, out);
    return;
  }
#if defined(__SSE2__)
  if (level != GPUSIMD_SCALAR) {
    BilinearSpanSse2(s, u, v, du, dv, n, out);
    return;
  }
#endif
  GpuSample_BilinearSpanScalar(s, u, v, du, dv, n, out);
}

// When a test here fails it returns false with dst untouched, and the caller has to sample and
// blend in two steps. The first test has to stay in line with the row-span condition in
// GpuSample_BilinearSpan, the second with Choose. s.forceAlpha belongs to the sampler, forceAlpha
// to the blend.
bool GpuSample_BilinearSpanBlend(const GpuSpanSampler& s, int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n,
                                 uint32_t* dst, uint32_t diffuse, bool forceAlpha, const GpuBlendSetup& blend) {
  // The span sampler's road for these numbers is the AVX-512 row span, and
  // the blend's rows the diffuse-alpha over (Choose): those two fused.
  if (Gpu_ActiveSimdLevel() < GPUSIMD_AVX512 || dv != 0 || s.wrapU || n < 8 || !Fits32(u) || !Fits32(v) ||
      !Fits32(u + du * (n + 8)) || !Fits32(du))
    return false;
  // Choose's road to the diffuse-alpha over, read off at once (a span is
  // often a short one, and Choose looks the pair up among all of them): the
  // alpha pair with a texel made opaque and a white diffuse that is not all
  // white (that one copies).
  if (!forceAlpha || !blend.enable || blend.src != GPUBLEND_SRCALPHA || blend.dest != GPUBLEND_INVSRCALPHA ||
      (diffuse & 0x00FFFFFFu) != 0x00FFFFFFu || diffuse == 0xFFFFFFFFu)
    return false;
  return GpuSample_BilinearSpanOverAvx512(s.bits, s.pitch, s.width, s.height, s.wrapV, s.forceAlpha,
                                          static_cast<int32_t>(u), static_cast<int32_t>(v), static_cast<int32_t>(du), n,
                                          dst, diffuse >> 24);
}

void GpuSample_BilinearRow(const GpuSpanSampler& s, int32_t x0, int32_t ya, int32_t yb, uint32_t fx, uint32_t fy,
                           int32_t n, uint32_t* out) {
  if (n <= 0) return;
  if (Gpu_ActiveSimdLevel() >= GPUSIMD_AVX2) {
    const uint8_t* r0 = s.bits + static_cast<size_t>(ya) * s.pitch + static_cast<size_t>(x0) * 4;
    // With fy = 0 the upper row is used twice, so yb may be out of range, as in the scalar row.
    // Levels below AVX2 go to the scalar code.
    const uint8_t* r1 = s.bits + static_cast<size_t>(fy ? yb : ya) * s.pitch + static_cast<size_t>(x0) * 4;
    GpuSample_BilinearRowAvx2(r0, r1, fx, fy, s.forceAlpha, n, out);
    return;
  }
  GpuSample_BilinearRowScalar(s, x0, ya, yb, fx, fy, n, out);
}

void GpuSample_BilinearSpanScalarArgs(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapU,
                                      bool wrapV, bool forceAlpha, int64_t u, int64_t v, int64_t du, int64_t dv,
                                      int32_t n, uint32_t* out) {
  // The sampler is filled by position, so its fields must keep this order: two neighbouring flags
  // swapped would still compile.
  GpuSample_BilinearSpanScalar(GpuSpanSampler{bits, pitch, w, h, wrapU, wrapV, forceAlpha}, u, v, du, dv, n, out);
}

void GpuKernel_TwoTextureBlend(int32_t n, const uint32_t* dif, uint32_t difConst, const uint32_t* a,
                               const uint32_t* b, uint32_t* out) {
  // The kernel returns how many pixels it finished, and the loop does the rest. A null dif means
  // difConst applies to every pixel.
  const int32_t done = Rows().twoTexture(n, dif, difConst, a, b, out);
  for (int32_t i = done; i < n; ++i) {
    uint32_t o = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t w = ((dif ? dif[i] : difConst) >> sh) & 255;
      // Each diffuse channel weighs a against b, 255 giving a alone. The next line divides by 255
      // with rounding, using shifts: for w = 128, a = 200, b = 100, x is 38428 and (38428 + 150)
      // >> 8 = 150.
      uint32_t x = w * ((a[i] >> sh) & 255) + (255 - w) * ((b[i] >> sh) & 255) + 128;
      o |= ((x + (x >> 8)) >> 8) << sh;
    }
    out[i] = o;
  }
}

void GpuBlend_ModulateVarRowScalar(uint32_t* out, const uint32_t* tex, const uint32_t* dif, int32_t n, uint32_t orTex,
                                   uint32_t orDif) {
  // The masks set bits before the multiply; 0xFF000000 makes that input opaque and 0 leaves it
  // alone.
  for (int32_t i = 0; i < n; ++i) out[i] = ModulatePixel(tex[i] | orTex, dif[i] | orDif);
}

void GpuBlend_ModulateVarRow(uint32_t* out, const uint32_t* tex, const uint32_t* dif, int32_t n, uint32_t orTex,
                             uint32_t orDif) {
  if (n > 0) Rows().modulateVar(out, tex, dif, n, orTex, orDif);
}

// Each varying channel is a plane: its value at the origin plus slopes times the distance. ox is
// subtracted here, while ry must already be relative to the origin. p.fixed holds the constant
// channels and needs 0 in the varying ones, because the results are ORed in.
void GpuDiffuse_RowScalar(const GpuColourPlanes& p, int32_t x0, double ox, double ry, int32_t n, uint32_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    double rx = x0 + i - ox;
    uint32_t c = p.fixed;
    for (int j = 0; j < p.count; ++j) {
      const int k = p.varying[j];
      double val = p.a0[k] + p.dx[k] * rx + p.dy[k] * ry;
      // Rounds halves up: 127.5 gives 128. Values can run past the ends of the range, and the
      // clamp brings -3 to 0 and 260 to 255 before the shift, so they cannot disturb other
      // channels.
      int32_t b = static_cast<int32_t>(std::floor(val + 0.5));
      c |= static_cast<uint32_t>(std::clamp(b, 0, 255)) << (8 * k);
    }
    out[i] = c;
  }
}

void GpuDiffuse_Row(const GpuColourPlanes& p, int32_t x0, double ox, double ry, int32_t n, uint32_t* out) {
  if (n <= 0) return;
  if (p.count == 0) {
    GpuPix_FillRow32(out, n, p.fixed);
    return;
  }
  // Keeps x0 and x0 + n within 2^30 either way, so the pixel positions stay inside 32-bit
  // integers.
  if (Gpu_ActiveSimdLevel() >= GPUSIMD_AVX2 && x0 > -(1 << 30) && x0 < (1 << 30) - n) {
    GpuDiffuse_RowAvx2(p, x0, ox, ry, n, out);
    return;
  }
  GpuDiffuse_RowScalar(p, x0, ox, ry, n, out);
}

void GpuPix_FillRow32(uint32_t* dst, int32_t n, uint32_t value) {
  if (n <= 0) return;
  // True when all four bytes are equal, the only case memset can write: 0x80 * 0x01010101 is
  // 0x80808080. Opaque black, 0xFF000000, has a low byte of 0 and goes to the loop.
  if ((value & 0xFF) * 0x01010101u == value) {
    std::memset(dst, static_cast<int>(value & 0xFF), static_cast<size_t>(n) * 4);
    return;
  }
  for (int32_t i = 0; i < n; ++i) dst[i] = value;
}
