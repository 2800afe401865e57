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

void GpuBlend_RowScalarPair(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t sf, uint32_t df);
void GpuBlend_ModulateRowScalarPair(uint32_t* dst, const uint32_t* tex, int32_t n, uint32_t diffuse,
                                    bool forceAlpha, uint32_t sf, uint32_t df);

namespace {

inline __m256i Mul255(__m256i a, __m256i b) {
  __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}
inline __m256i Alpha(__m256i v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
inline __m256i Inv(__m256i v) { return _mm256_xor_si256(v, _mm256_set1_epi16(255)); }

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
    __m256i s8 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), orm);
    __m256i d8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i slo = _mm256_unpacklo_epi8(s8, zero), shi = _mm256_unpackhi_epi8(s8, zero);
    if constexpr (MOD) {
      slo = Mul255(slo, dif);
      shi = Mul255(shi, dif);
    }
    __m256i dlo = _mm256_unpacklo_epi8(d8, zero), dhi = _mm256_unpackhi_epi8(d8, zero);
    __m256i rlo = _mm256_add_epi16(Term<SF>(slo, slo, dlo), Term<DF>(dlo, slo, dlo));
    __m256i rhi = _mm256_add_epi16(Term<SF>(shi, shi, dhi), Term<DF>(dhi, shi, dhi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(rlo, rhi));
  }
  if (i < n) {
    if (MOD) GpuBlend_ModulateRowScalarPair(dst + i, src + i, n - i, diffuse, orMask != 0, SF, DF);
    else GpuBlend_RowScalarPair(dst + i, src + i, n - i, SF, DF);
  }
}

using Fn = void (*)(uint32_t*, const uint32_t*, int32_t, uint32_t, uint32_t);

template <bool MOD>
Fn Pick(uint32_t sf, uint32_t df) {
#define VS_PAIR(a, b) \
  if (sf == a && df == b) return &Loop<a, b, MOD>;
  VS_PAIR(GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA)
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

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // not x86-64: never selected

bool GpuBlend_Avx2Supports(uint32_t, uint32_t) { return false; }
void GpuBlend_RowAvx2(uint32_t*, const uint32_t*, int32_t, uint32_t, uint32_t) {}
void GpuBlend_ModulateRowAvx2(uint32_t*, const uint32_t*, int32_t, uint32_t, bool, uint32_t, uint32_t) {}

#endif
