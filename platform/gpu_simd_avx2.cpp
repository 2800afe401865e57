// The AVX2 level: the row kernels of platform/gpu_rows.inl on the AVX2
// traits, and the bilinear samplers. The code below the includes is compiled
// for AVX2 and instantiates no library code, so nothing built here can be
// picked up by code that runs on older processors; it is only called after
// the start-up check (gpu_simd.cpp) found AVX2.
#include <algorithm>
#include <cstdint>

#include "platform/gpu_device.h"
#include "platform/gpu_rows.h"
#include "platform/plat_target.h"

#if defined(__x86_64__)
VS_TARGET_BEGIN("avx2")
#define GPU_VEC_AVX2_ONLY 1
#define GPU_VEC_AVX2 1
#include <immintrin.h>

#include "platform/gpu_vec.h"


namespace {
#include "platform/gpu_rows.inl"
}  // namespace

namespace {
// The first and second texels of the pairs of a and b (see the span below).
inline __m256i FirstTexels(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline __m256i SecondTexels(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// The scalar Lerp8, (a * (256 - f) + b * f + 128) >> 8 on 16-bit lanes, as
// a + round-half-up((b - a) * f / 256): the numerator is a * 256 plus the
// rest, so the shifts agree. f7 holds f << 7; the rounding high multiply
// gives ((b - a) * f * 128 + 16384) >> 15 == ((b - a) * f + 128) >> 8 from its
// full product, three operations instead of five.
inline __m256i Lerp7(__m256i a, __m256i b, __m256i f7) {
  return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), f7));
}
}  // namespace

const GpuRowKernels* GpuRows_Avx2() {
  static const GpuRowKernels k = GpuRowsFor<GpuVecAvx2>();
  return &k;
}

// Bilinear span, eight pixels per step with gathers. Groups that reach a
// texture edge take the scalar sampler (the same formula with addressing).
// Positions are 16.16 texel coordinates that fit in 32 bits (checked by the caller).
void GpuSample_BilinearSpanScalarArgs(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapU,
                                      bool wrapV, bool forceAlpha, int64_t u, int64_t v, int64_t du, int64_t dv,
                                      int32_t n, uint32_t* out);

void GpuSample_BilinearSpanAvx2(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapU, bool wrapV,
                                bool forceAlpha, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t n,
                                uint32_t* out) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i orm = _mm256_set1_epi32(forceAlpha ? static_cast<int>(0xFF000000u) : 0);
  const __m256i maxX = _mm256_set1_epi32(w - 2), maxY = _mm256_set1_epi32(h - 2);
  const int32_t stride = pitch / 4;
  const int* base = reinterpret_cast<const int*>(bits);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i U = _mm256_add_epi32(_mm256_set1_epi32(u + i * du), _mm256_mullo_epi32(lane, _mm256_set1_epi32(du)));
    __m256i V = _mm256_add_epi32(_mm256_set1_epi32(v + i * dv), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dv)));
    __m256i u8 = _mm256_srai_epi32(_mm256_add_epi32(U, _mm256_set1_epi32(128)), 8);
    __m256i v8 = _mm256_srai_epi32(_mm256_add_epi32(V, _mm256_set1_epi32(128)), 8);
    __m256i x0 = _mm256_srai_epi32(u8, 8), y0 = _mm256_srai_epi32(v8, 8);
    __m256i outside = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(x0, maxX)),
                                      _mm256_or_si256(_mm256_cmpgt_epi32(zero, y0), _mm256_cmpgt_epi32(y0, maxY)));
    if (!_mm256_testz_si256(outside, outside)) {
      GpuSample_BilinearSpanScalarArgs(bits, pitch, w, h, wrapU, wrapV, forceAlpha, int64_t{u} + int64_t{i} * du,
                                       int64_t{v} + int64_t{i} * dv, du, dv, 8, out + i);
      continue;
    }
    __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(y0, _mm256_set1_epi32(stride)), x0);
    // Each pixel's two horizontal neighbours are one 64-bit load per row
    // (gathers are slow on many processors). Splitting the pairs into first
    // and second texels leaves the pixels in the order 0 1 4 5 | 2 3 6 7,
    // so the weights are put in that order and the result put back at the end.
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), idx);
    auto pairs = [&](int32_t k, int32_t down) {
      const int* p0 = base + at[k] + down;
      const int* p1 = base + at[k + 1] + down;
      return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)));
    };
    const __m256i topA = _mm256_set_m128i(pairs(2, 0), pairs(0, 0)), topB = _mm256_set_m128i(pairs(6, 0), pairs(4, 0));
    const __m256i botA = _mm256_set_m128i(pairs(2, stride), pairs(0, stride));
    const __m256i botB = _mm256_set_m128i(pairs(6, stride), pairs(4, stride));
    __m256i t00 = _mm256_or_si256(FirstTexels(topA, topB), orm);
    __m256i t10 = _mm256_or_si256(SecondTexels(topA, topB), orm);
    __m256i t01 = _mm256_or_si256(FirstTexels(botA, botB), orm);
    __m256i t11 = _mm256_or_si256(SecondTexels(botA, botB), orm);
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    __m256i fx = _mm256_permutevar8x32_epi32(_mm256_and_si256(u8, _mm256_set1_epi32(255)), order);
    __m256i fy = _mm256_permutevar8x32_epi32(_mm256_and_si256(v8, _mm256_set1_epi32(255)), order);
    fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
    fy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
    __m256i fxLo = _mm256_unpacklo_epi32(fx, fx), fxHi = _mm256_unpackhi_epi32(fx, fx);
    __m256i fyLo = _mm256_unpacklo_epi32(fy, fy), fyHi = _mm256_unpackhi_epi32(fy, fy);
    fxLo = _mm256_slli_epi16(fxLo, 7);
    fxHi = _mm256_slli_epi16(fxHi, 7);
    fyLo = _mm256_slli_epi16(fyLo, 7);
    fyHi = _mm256_slli_epi16(fyHi, 7);
    auto lerp = [&](__m256i a, __m256i b, __m256i f7) { return Lerp7(a, b, f7); };
    __m256i topLo = lerp(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t10, zero), fxLo);
    __m256i topHi = lerp(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t10, zero), fxHi);
    __m256i botLo = lerp(_mm256_unpacklo_epi8(t01, zero), _mm256_unpacklo_epi8(t11, zero), fxLo);
    __m256i botHi = lerp(_mm256_unpackhi_epi8(t01, zero), _mm256_unpackhi_epi8(t11, zero), fxHi);
    __m256i lo = lerp(topLo, botLo, fyLo), hi = lerp(topHi, botHi, fyHi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), _MM_SHUFFLE(3, 1, 2, 0)));
  }
  if (i < n)
    GpuSample_BilinearSpanScalarArgs(bits, pitch, w, h, wrapU, wrapV, forceAlpha, int64_t{u} + int64_t{i} * du,
                                     int64_t{v} + int64_t{i} * dv, du, dv, n - i, out + i);
}

// Bilinear span with dv = 0 (a picture scaled but not turned): both texel
// rows are the same for the whole span, so they are addressed once; columns
// are clamped in the vector (clamp addressing), and when the eight pixels'
// texels all lie within eight neighbours (magnified, |du| up to a texel) the
// texels come from one load per row and a permute instead of a load per
// pixel. The lerps are those of the general span, in the same order.
void GpuSample_BilinearSpanRowsAvx2(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapV,
                                    bool forceAlpha, int32_t u, int32_t v, int32_t du, int32_t n, uint32_t* out) {
  const int32_t v8 = (v + 128) >> 8;
  const int32_t y0 = v8 >> 8;
  const int32_t fy = v8 & 255;
  auto address = [&](int32_t i) {
    if (wrapV) {
      i %= h;
      return i < 0 ? i + h : i;
    }
    return i < 0 ? 0 : (i >= h ? h - 1 : i);
  };
  const uint32_t* r0 = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(address(y0)) * pitch);
  const uint32_t* r1 = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(address(y0 + 1)) * pitch);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i orm = _mm256_set1_epi32(forceAlpha ? static_cast<int>(0xFF000000u) : 0);
  const __m256i last = _mm256_set1_epi32(w - 1);
  const __m256i wy7 = _mm256_set1_epi16(static_cast<short>(fy << 7));
  const __m256i ldu = _mm256_mullo_epi32(lane, _mm256_set1_epi32(du));
  // A forced alpha is set on the result, not on the four texels: the lerps
  // keep channels apart, and lerps of 255 give 255, so the words are the same.
  // The lerps of a group from its four texel vectors and 16.16 positions.
  auto finish = [&](__m256i t00, __m256i t10, __m256i t01, __m256i t11, __m256i u8) __attribute__((always_inline)) {
    // fx << 7 in both 16-bit lanes of each pixel (fx is 8 bits: bits 7-14).
    const __m256i fx = _mm256_slli_epi32(_mm256_and_si256(u8, _mm256_set1_epi32(255)), 7);
    const __m256i f2 = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
    const __m256i fxLo = _mm256_unpacklo_epi32(f2, f2), fxHi = _mm256_unpackhi_epi32(f2, f2);
    __m256i topLo = Lerp7(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t10, zero), fxLo);
    __m256i topHi = Lerp7(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t10, zero), fxHi);
    if (fy != 0) {  // with weight 0 the vertical lerp returns the top row: (t * 256 + 128) >> 8 == t
      const __m256i botLo = Lerp7(_mm256_unpacklo_epi8(t01, zero), _mm256_unpacklo_epi8(t11, zero), fxLo);
      const __m256i botHi = Lerp7(_mm256_unpackhi_epi8(t01, zero), _mm256_unpackhi_epi8(t11, zero), fxHi);
      topLo = Lerp7(topLo, botLo, wy7);
      topHi = Lerp7(topHi, botHi, wy7);
    }
    return _mm256_packus_epi16(topLo, topHi);
  };
  auto group = [&](int32_t i) __attribute__((always_inline)) {
    const __m256i U = _mm256_add_epi32(_mm256_set1_epi32(u + i * du), ldu);
    const __m256i u8 = _mm256_srai_epi32(_mm256_add_epi32(U, _mm256_set1_epi32(128)), 8);
    const __m256i x0 = _mm256_srai_epi32(u8, 8);
    const __m256i a = _mm256_min_epi32(_mm256_max_epi32(x0, zero), last);
    const __m256i b = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(x0, _mm256_set1_epi32(1)), zero), last);
    __m256i t00, t10, t01, t11;
    const int32_t lo = du >= 0 ? _mm256_cvtsi256_si32(a) : _mm256_extract_epi32(a, 7);
    const int32_t hi = du >= 0 ? _mm256_extract_epi32(b, 7) : _mm256_cvtsi256_si32(b);
    if (hi - lo <= 7 && w >= 8) {
      const int32_t base = std::min(lo, w - 8);
      const __m256i ia = _mm256_sub_epi32(a, _mm256_set1_epi32(base));
      const __m256i ib = _mm256_sub_epi32(b, _mm256_set1_epi32(base));
      const __m256i row0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + base));
      const __m256i row1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + base));
      t00 = _mm256_permutevar8x32_epi32(row0, ia);
      t10 = _mm256_permutevar8x32_epi32(row0, ib);
      t01 = _mm256_permutevar8x32_epi32(row1, ia);
      t11 = _mm256_permutevar8x32_epi32(row1, ib);
    } else {
      t00 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r0), a, 4);
      t10 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r0), b, 4);
      t01 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r1), a, 4);
      t11 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r1), b, 4);
    }
    return _mm256_or_si256(finish(t00, t10, t01, t11, u8), orm);
  };
  // Groups wholly inside the texture (every x0 in 0 .. w - 2, so no column is
  // clamped and each pixel's second texel is the next one), at up to a texel
  // per pixel forwards: their eight first texels lie within eight of the row,
  // read by one load per row, and their second texels by a load one texel on.
  int32_t i = 0;
  auto x0At = [&](int32_t j) { return (u + j * du + 128) >> 16; };
  if (du >= 0 && du <= 65536 && w >= 9) {
    while (i + 8 <= n && x0At(i) < 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), group(i));
      i += 8;
    }
    __m256i U = _mm256_add_epi32(_mm256_set1_epi32(u + i * du), ldu);
    const __m256i step = _mm256_set1_epi32(8 * du), half = _mm256_set1_epi32(128);
    for (; i + 8 <= n && x0At(i + 7) <= w - 2; i += 8, U = _mm256_add_epi32(U, step)) {
      const __m256i u8 = _mm256_srai_epi32(_mm256_add_epi32(U, half), 8);
      const __m256i x0 = _mm256_srai_epi32(u8, 8);
      const int32_t base = std::min(x0At(i), w - 9);
      const __m256i ia = _mm256_sub_epi32(x0, _mm256_set1_epi32(base));
      const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + base));
      const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + base + 1));
      const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + base));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + base + 1));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                          _mm256_or_si256(finish(_mm256_permutevar8x32_epi32(a0, ia), _mm256_permutevar8x32_epi32(b0, ia),
                                                 _mm256_permutevar8x32_epi32(a1, ia),
                                                 _mm256_permutevar8x32_epi32(b1, ia), u8),
                                          orm));
    }
  }
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), group(i));
  if (i < n) {
    alignas(32) uint32_t tmp[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tmp), group(i));  // lanes past n read clamped texels only
    for (int32_t k = 0; i + k < n; ++k) out[i + k] = tmp[k];
  }
}

// Bilinear along a texel row with the same weights for every pixel: plain
// loads of neighbouring texels, no gathers. Rows r0 and r1 start at the first
// texel; the texel after each one is read only when fx > 0. The lerps are the
// scalar Lerp8 on 16-bit lanes.
void GpuSample_BilinearRowAvx2(const uint8_t* r0, const uint8_t* r1, uint32_t fx, uint32_t fy, bool forceAlpha,
                               int32_t n, uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i orm = _mm256_set1_epi32(forceAlpha ? static_cast<int>(0xFF000000u) : 0);
  const __m256i wx = _mm256_set1_epi16(static_cast<short>(fx << 7));  // weights << 7, see Lerp7
  const __m256i wy = _mm256_set1_epi16(static_cast<short>(fy << 7));
  const uint32_t* a = reinterpret_cast<const uint32_t*>(r0);
  const uint32_t* b = reinterpret_cast<const uint32_t*>(r1);
  // The last, partial group loads only its own lanes (masked), so nothing
  // past the texels the caller vouched for is touched; whole groups take
  // plain loads.
  __m256i mask = _mm256_set1_epi32(-1);
  bool masked = false;
  auto load = [&](const uint32_t* p) {
    const __m256i t = masked ? _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask)
                             : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_or_si256(t, orm);
  };
  auto lerp = [&](__m256i p, __m256i q, __m256i w7) { return Lerp7(p, q, w7); };
  // Eight pixels of one row, lerped along x (or taken as they are when fx is 0).
  auto row = [&](const uint32_t* p, __m256i* lo, __m256i* hi) {
    __m256i t0 = load(p);
    if (fx == 0) {
      *lo = _mm256_unpacklo_epi8(t0, zero);
      *hi = _mm256_unpackhi_epi8(t0, zero);
      return;
    }
    __m256i t1 = load(p + 1);
    *lo = lerp(_mm256_unpacklo_epi8(t0, zero), _mm256_unpacklo_epi8(t1, zero), wx);
    *hi = lerp(_mm256_unpackhi_epi8(t0, zero), _mm256_unpackhi_epi8(t1, zero), wx);
  };
  auto group = [&](int32_t i) {
    if (fx == 0 && fy == 0) return load(a + i);  // texel-aligned: point reads
    __m256i topLo, topHi;
    row(a + i, &topLo, &topHi);
    if (fy != 0) {  // with weight 0 Lerp8 returns its first value: (t * 256 + 128) >> 8 == t
      __m256i botLo, botHi;
      row(b + i, &botLo, &botHi);
      topLo = lerp(topLo, botLo, wy);
      topHi = lerp(topHi, botHi, wy);
    }
    return _mm256_packus_epi16(topLo, topHi);
  };
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), group(i));
  if (i < n) {
    const int32_t m = n - i;
    mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    masked = true;
    alignas(32) uint32_t tmp[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tmp), group(i));
    for (int32_t k = 0; k < m; ++k) out[i + k] = tmp[k];
  }
}

// The diffuse planes four pixels at a time, in the scalar operations' order:
// rx = (x0 + i) - ox, val = (a0 + dx * rx) + dy * ry, floor(val + 0.5), then
// the truncating conversion (out of range gives INT_MIN, as the scalar one
// does) and the clamp.
void GpuDiffuse_RowAvx2(const GpuColourPlanes& p, int32_t x0, double ox, double ry, int32_t n, uint32_t* out) {
  const __m256d half = _mm256_set1_pd(0.5), vox = _mm256_set1_pd(ox);
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3), zero = _mm_setzero_si128(), k255 = _mm_set1_epi32(255);
  __m256d a0[4], dx[4], dyry[4];
  for (int j = 0; j < p.count; ++j) {
    const int k = p.varying[j];
    a0[j] = _mm256_set1_pd(p.a0[k]);
    dx[j] = _mm256_set1_pd(p.dx[k]);
    dyry[j] = _mm256_set1_pd(p.dy[k] * ry);
  }
  auto four = [&](int32_t i) {
    const __m256d rx = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x0 + i), lane)), vox);
    __m128i c = _mm_set1_epi32(static_cast<int>(p.fixed));
    for (int j = 0; j < p.count; ++j) {
      const __m256d val = _mm256_add_pd(_mm256_add_pd(a0[j], _mm256_mul_pd(dx[j], rx)), dyry[j]);
      __m128i b = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(val, half)));
      b = _mm_min_epi32(_mm_max_epi32(b, zero), k255);
      switch (p.varying[j]) {
        case 0: break;
        case 1: b = _mm_slli_epi32(b, 8); break;
        case 2: b = _mm_slli_epi32(b, 16); break;
        default: b = _mm_slli_epi32(b, 24); break;
      }
      c = _mm_or_si128(c, b);
    }
    return c;
  };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), four(i));
  if (i < n) {
    alignas(16) uint32_t tmp[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), four(i));
    for (int32_t k = 0; i + k < n; ++k) out[i + k] = tmp[k];
  }
}

VS_TARGET_END()

#else  // not x86-64: never selected

const GpuRowKernels* GpuRows_Avx2() { return nullptr; }
void GpuSample_BilinearSpanAvx2(const uint8_t*, int32_t, int32_t, int32_t, bool, bool, bool, int32_t, int32_t, int32_t,
                                int32_t, int32_t, uint32_t*) {}
void GpuSample_BilinearRowAvx2(const uint8_t*, const uint8_t*, uint32_t, uint32_t, bool, int32_t, uint32_t*) {}
void GpuDiffuse_RowAvx2(const GpuColourPlanes&, int32_t, double, double, int32_t, uint32_t*) {}
void GpuSample_BilinearSpanRowsAvx2(const uint8_t*, int32_t, int32_t, int32_t, bool, bool, int32_t, int32_t, int32_t,
                                    int32_t, uint32_t*) {}

#endif
