// AVX2 versions of the blend rows, eight pixels at a time. The whole file is
// compiled for AVX2 and holds no inline library code, so nothing built here
// can be picked up by code that runs on older processors; it is only called
// after the start-up check (gpu_simd.cpp) found AVX2.
#include <cstdint>

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include <immintrin.h>

#include "platform/gpu_device.h"

// The row kernel shape of gpu_internal.h (not included here: it pulls in
// library headers, which must not be compiled for AVX2).
using GpuBlendRowFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t diffuse, uint32_t orMask);


namespace {

// (x + (x >> 8)) >> 8 equals (x * 257) >> 16 for every 16-bit x.
inline __m256i Mul255(__m256i a, __m256i b) {
  __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(x, _mm256_set1_epi16(257));
}
inline __m256i Alpha(__m256i v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
inline __m256i Inv(__m256i v) { return _mm256_xor_si256(v, _mm256_set1_epi16(255)); }

// Lanes 0..m-1 set (m in 1..7).
inline __m256i TailMask(int32_t m) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

template <uint32_t F>
inline __m256i Term(__m256i c, __m256i s, __m256i d) {
  if constexpr (F == GPUBLEND_ZERO) return _mm256_setzero_si256();
  else if constexpr (F == GPUBLEND_ONE) return c;
  else if constexpr (F == GPUBLEND_SRCCOLOR) return Mul255(c, s);
  else if constexpr (F == GPUBLEND_INVSRCCOLOR) return Mul255(c, Inv(s));
  else if constexpr (F == GPUBLEND_SRCALPHA) return Mul255(c, Alpha(s));
  else if constexpr (F == GPUBLEND_INVSRCALPHA) return Mul255(c, Inv(Alpha(s)));
  else if constexpr (F == GPUBLEND_DESTALPHA) return Mul255(c, Alpha(d));
  else if constexpr (F == GPUBLEND_INVDESTALPHA) return Mul255(c, Inv(Alpha(d)));
  else if constexpr (F == GPUBLEND_DESTCOLOR) return Mul255(c, d);
  else return Mul255(c, Inv(d));
}

template <uint32_t SF, uint32_t DF, bool MOD>
void Loop(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t diffuse, uint32_t orMask) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i dif = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(diffuse)), zero);
  const __m256i orm = _mm256_set1_epi32(static_cast<int>(orMask));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (orMask) s8 = _mm256_or_si256(s8, orm);
    if constexpr (!MOD && SF == GPUBLEND_SRCALPHA && DF == GPUBLEND_INVSRCALPHA) {
      // Runs of opaque or clear texels give exactly s or d: skip the arithmetic.
      const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
      __m256i a = _mm256_and_si256(s8, alphaMask);
      if (_mm256_testz_si256(a, a)) continue;
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, alphaMask)) == -1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s8);
        continue;
      }
    }
    __m256i d8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i slo = _mm256_unpacklo_epi8(s8, zero), shi = _mm256_unpackhi_epi8(s8, zero);
    if constexpr (MOD) {
      slo = Mul255(slo, dif);
      shi = Mul255(shi, dif);
    }
    __m256i dlo = _mm256_unpacklo_epi8(d8, zero), dhi = _mm256_unpackhi_epi8(d8, zero);
    __m256i rlo, rhi;
    if constexpr (SF == GPUBLEND_SRCALPHA && DF == GPUBLEND_INVSRCALPHA) {
      // The common pair: one alpha broadcast serves both products.
      __m256i alo = Alpha(slo), ahi = Alpha(shi);
      rlo = _mm256_add_epi16(Mul255(slo, alo), Mul255(dlo, Inv(alo)));
      rhi = _mm256_add_epi16(Mul255(shi, ahi), Mul255(dhi, Inv(ahi)));
    } else {
      rlo = _mm256_add_epi16(Term<SF>(slo, slo, dlo), Term<DF>(dlo, slo, dlo));
      rhi = _mm256_add_epi16(Term<SF>(shi, shi, dhi), Term<DF>(dhi, shi, dhi));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(rlo, rhi));
  }
  if (i < n) {
    // The tail through one more vector step on copies, so short rows stay fast.
    // Masked loads and stores: the lanes past the row read as 0 and are not
    // written, without a copy loop (which became a library call per row).
    alignas(32) uint32_t s[8], d[8];
    const __m256i mask = TailMask(n - i);
    _mm256_store_si256(reinterpret_cast<__m256i*>(s), _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask));
    _mm256_store_si256(reinterpret_cast<__m256i*>(d), _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), mask));
    Loop<SF, DF, MOD>(d, s, 8, diffuse, orMask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, _mm256_load_si256(reinterpret_cast<const __m256i*>(d)));
  }
}

// The common pair, SRCALPHA / INVSRCALPHA, on the even and odd bytes of each
// 16-bit lane rather than unpacked halves: one alpha broadcast (a byte
// shuffle) serves all four channels, and the two byte halves are recombined
// with a shift and an or instead of a saturating pack. The sum of the two
// rounded products never exceeds 255 for this pair (checked over every
// alpha, source and destination value by the tests), so nothing saturates.
template <bool MOD>
void LoopOver(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t diffuse, uint32_t orMask) {
  const __m256i lo8 = _mm256_set1_epi16(0x00FF);
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i orm = _mm256_set1_epi32(static_cast<int>(orMask));
  // Byte 3 of each pixel into both 16-bit lanes of the pixel (even/odd layout).
  const __m256i alphaOfWord = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3,
                                               -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  // The same from the odd lanes of a pixel (alpha sits in the pixel's second lane).
  const __m256i alphaOfOdd = _mm256_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1, 2, -1, 2,
                                              -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1);
  const __m256i difE = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(diffuse)), lo8);
  const __m256i difO = _mm256_srli_epi16(_mm256_set1_epi32(static_cast<int>(diffuse)), 8);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (orMask) s8 = _mm256_or_si256(s8, orm);
    __m256i se, so, a;
    if constexpr (MOD) {
      se = Mul255(_mm256_and_si256(s8, lo8), difE);
      so = Mul255(_mm256_srli_epi16(s8, 8), difO);
      a = _mm256_shuffle_epi8(so, alphaOfOdd);
    } else {
      // Runs of opaque or clear texels give exactly s or d: one test decides both.
      if (_mm256_testz_si256(s8, alphaMask)) continue;
      if (_mm256_testc_si256(s8, alphaMask)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s8);
        continue;
      }
      se = _mm256_and_si256(s8, lo8);
      so = _mm256_srli_epi16(s8, 8);
      a = _mm256_shuffle_epi8(s8, alphaOfWord);
    }
    __m256i d8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i ia = _mm256_xor_si256(a, lo8);
    __m256i de = _mm256_and_si256(d8, lo8), dO = _mm256_srli_epi16(d8, 8);
    __m256i re = _mm256_add_epi16(Mul255(se, a), Mul255(de, ia));
    __m256i ro = _mm256_add_epi16(Mul255(so, a), Mul255(dO, ia));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(re, _mm256_slli_epi16(ro, 8)));
  }
  if (i < n) {
    // Masked loads and stores: the lanes past the row read as 0 and are not
    // written, without a copy loop (which became a library call per row).
    alignas(32) uint32_t s[8], d[8];
    const __m256i mask = TailMask(n - i);
    _mm256_store_si256(reinterpret_cast<__m256i*>(s), _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask));
    _mm256_store_si256(reinterpret_cast<__m256i*>(d), _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), mask));
    LoopOver<MOD>(d, s, 8, diffuse, orMask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, _mm256_load_si256(reinterpret_cast<const __m256i*>(d)));
  }
}

using Fn = void (*)(uint32_t*, const uint32_t*, int32_t, uint32_t, uint32_t);

template <bool MOD>
Fn Pick(uint32_t sf, uint32_t df) {
  if (sf == GPUBLEND_SRCALPHA && df == GPUBLEND_INVSRCALPHA) return &LoopOver<MOD>;
#define VS_PAIR(a, b) \
  if (sf == a && df == b) return &Loop<a, b, MOD>;
  VS_PAIR(GPUBLEND_ZERO, GPUBLEND_SRCCOLOR)
  VS_PAIR(GPUBLEND_INVDESTCOLOR, GPUBLEND_ONE)
  VS_PAIR(GPUBLEND_DESTCOLOR, GPUBLEND_ONE)
  VS_PAIR(GPUBLEND_INVDESTCOLOR, GPUBLEND_INVSRCALPHA)
  VS_PAIR(GPUBLEND_ONE, GPUBLEND_INVSRCCOLOR)
  VS_PAIR(GPUBLEND_ZERO, GPUBLEND_INVSRCCOLOR)
  VS_PAIR(GPUBLEND_ONE, GPUBLEND_ONE)
  VS_PAIR(GPUBLEND_ONE, GPUBLEND_ZERO)
  VS_PAIR(GPUBLEND_ONE, GPUBLEND_INVSRCALPHA)
#undef VS_PAIR
  return nullptr;
}

}  // namespace

bool GpuBlend_Avx2Supports(uint32_t sf, uint32_t df) { return Pick<false>(sf, df) != nullptr; }

void GpuBlend_RowAvx2(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t sf, uint32_t df) {
  Pick<false>(sf, df)(dst, src, n, 0xFFFFFFFFu, 0);
}

void GpuBlend_ModulateRowAvx2(uint32_t* dst, const uint32_t* tex, int32_t n, uint32_t diffuse,
                              bool forceAlpha, uint32_t sf, uint32_t df) {
  Pick<true>(sf, df)(dst, tex, n, diffuse, forceAlpha ? 0xFF000000u : 0);
}

GpuBlendRowFn GpuBlend_PickAvx2(uint32_t sf, uint32_t df, bool modulate) {
  return modulate ? Pick<true>(sf, df) : Pick<false>(sf, df);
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
  const __m256i r128 = _mm256_set1_epi16(128);
  const __m256i w256 = _mm256_set1_epi16(256);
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
    __m256i one = _mm256_set1_epi32(1), down = _mm256_set1_epi32(stride);
    __m256i t00 = _mm256_or_si256(_mm256_i32gather_epi32(base, idx, 4), orm);
    __m256i t10 = _mm256_or_si256(_mm256_i32gather_epi32(base, _mm256_add_epi32(idx, one), 4), orm);
    __m256i t01 = _mm256_or_si256(_mm256_i32gather_epi32(base, _mm256_add_epi32(idx, down), 4), orm);
    __m256i t11 = _mm256_or_si256(
        _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_add_epi32(idx, down), one), 4), orm);
    __m256i fx = _mm256_and_si256(u8, _mm256_set1_epi32(255)), fy = _mm256_and_si256(v8, _mm256_set1_epi32(255));
    fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
    fy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
    __m256i fxLo = _mm256_unpacklo_epi32(fx, fx), fxHi = _mm256_unpackhi_epi32(fx, fx);
    __m256i fyLo = _mm256_unpacklo_epi32(fy, fy), fyHi = _mm256_unpackhi_epi32(fy, fy);
    auto lerp = [&](__m256i a, __m256i b, __m256i f) {
      __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(w256, f)), _mm256_mullo_epi16(b, f));
      return _mm256_srli_epi16(_mm256_add_epi16(x, r128), 8);
    };
    __m256i topLo = lerp(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t10, zero), fxLo);
    __m256i topHi = lerp(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t10, zero), fxHi);
    __m256i botLo = lerp(_mm256_unpacklo_epi8(t01, zero), _mm256_unpacklo_epi8(t11, zero), fxLo);
    __m256i botHi = lerp(_mm256_unpackhi_epi8(t01, zero), _mm256_unpackhi_epi8(t11, zero), fxHi);
    __m256i lo = lerp(topLo, botLo, fyLo), hi = lerp(topHi, botHi, fyHi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  if (i < n)
    GpuSample_BilinearSpanScalarArgs(bits, pitch, w, h, wrapU, wrapV, forceAlpha, int64_t{u} + int64_t{i} * du,
                                     int64_t{v} + int64_t{i} * dv, du, dv, n - i, out + i);
}

// Bilinear along a texel row with the same weights for every pixel: plain
// loads of neighbouring texels, no gathers. Rows r0 and r1 start at the first
// texel; the texel after each one is read only when fx > 0. The lerps are the
// scalar Lerp8 on 16-bit lanes.
void GpuSample_BilinearRowAvx2(const uint8_t* r0, const uint8_t* r1, uint32_t fx, uint32_t fy, bool forceAlpha,
                               int32_t n, uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i r128 = _mm256_set1_epi16(128);
  const __m256i orm = _mm256_set1_epi32(forceAlpha ? static_cast<int>(0xFF000000u) : 0);
  const __m256i wx = _mm256_set1_epi16(static_cast<short>(fx)), wx0 = _mm256_set1_epi16(static_cast<short>(256 - fx));
  const __m256i wy = _mm256_set1_epi16(static_cast<short>(fy)), wy0 = _mm256_set1_epi16(static_cast<short>(256 - fy));
  const uint32_t* a = reinterpret_cast<const uint32_t*>(r0);
  const uint32_t* b = reinterpret_cast<const uint32_t*>(r1);
  // The last, partial group loads only its own lanes (masked), so nothing
  // past the texels the caller vouched for is touched.
  __m256i mask = _mm256_set1_epi32(-1);
  auto load = [&](const uint32_t* p) {
    return _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask), orm);
  };
  auto lerp = [&](__m256i p, __m256i q, __m256i w0, __m256i w1) {
    __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(p, w0), _mm256_mullo_epi16(q, w1));
    return _mm256_srli_epi16(_mm256_add_epi16(x, r128), 8);
  };
  // Eight pixels of one row, lerped along x (or taken as they are when fx is 0).
  auto row = [&](const uint32_t* p, __m256i* lo, __m256i* hi) {
    __m256i t0 = load(p);
    if (fx == 0) {
      *lo = _mm256_unpacklo_epi8(t0, zero);
      *hi = _mm256_unpackhi_epi8(t0, zero);
      return;
    }
    __m256i t1 = load(p + 1);
    *lo = lerp(_mm256_unpacklo_epi8(t0, zero), _mm256_unpacklo_epi8(t1, zero), wx0, wx);
    *hi = lerp(_mm256_unpackhi_epi8(t0, zero), _mm256_unpackhi_epi8(t1, zero), wx0, wx);
  };
  auto group = [&](int32_t i) {
    if (fx == 0 && fy == 0) return load(a + i);  // texel-aligned: point reads
    __m256i topLo, topHi;
    row(a + i, &topLo, &topHi);
    if (fy != 0) {  // with weight 0 Lerp8 returns its first value: (t * 256 + 128) >> 8 == t
      __m256i botLo, botHi;
      row(b + i, &botLo, &botHi);
      topLo = lerp(topLo, botLo, wy0, wy);
      topHi = lerp(topHi, botHi, wy0, wy);
    }
    return _mm256_packus_epi16(topLo, topHi);
  };
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), group(i));
  if (i < n) {
    const int32_t m = n - i;
    mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    alignas(32) uint32_t tmp[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tmp), group(i));
    for (int32_t k = 0; k < m; ++k) out[i + k] = tmp[k];
  }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // not x86-64: never selected

bool GpuBlend_Avx2Supports(uint32_t, uint32_t) { return false; }
void GpuBlend_RowAvx2(uint32_t*, const uint32_t*, int32_t, uint32_t, uint32_t) {}
void GpuBlend_ModulateRowAvx2(uint32_t*, const uint32_t*, int32_t, uint32_t, bool, uint32_t, uint32_t) {}
GpuBlendRowFn GpuBlend_PickAvx2(uint32_t, uint32_t, bool) { return nullptr; }
void GpuSample_BilinearSpanAvx2(const uint8_t*, int32_t, int32_t, int32_t, bool, bool, bool, int32_t, int32_t, int32_t,
                                int32_t, int32_t, uint32_t*) {}
void GpuSample_BilinearRowAvx2(const uint8_t*, const uint8_t*, uint32_t, uint32_t, bool, int32_t, uint32_t*) {}

#endif
