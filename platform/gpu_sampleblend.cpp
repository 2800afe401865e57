// Texel rows sampled and blended in one pass: the bilinear sampler along a
// texel row at a texel a pixel (GpuSample_BilinearRow) feeding the alpha
// pair's fused modulate-blend rows straight, for the two sprite forms whose
// diffuse is white in colour (a picture faded by its alpha); and, at the
// AVX-512 level, that sampler sixteen pixels a step for rows that copy. In two passes
// the samples are written out and read back, and the two kernels each
// split the pixels into their channels; here the lerps leave the channels
// where the blend takes them (the even and odd bytes of 16-bit lanes) and
// the blend runs on them. The same lerps and the same products in the same
// order as the two kernels, so the same bits. The code below the includes is
// compiled for AVX2 and AVX-512 and runs only at those levels.
#include <cstdint>

#include "platform/gpu_device.h"
#include "platform/gpu_internal.h"
#include "platform/plat_target.h"

#if defined(__x86_64__)
#include <immintrin.h>

// ============================================================================
// AVX2: eight pixels a step
// ============================================================================
VS_TARGET_BEGIN("avx2")
namespace {

// GpuMul255 on 16-bit lanes of 0..255: (a * b + 128) * 257 >> 16.
[[gnu::always_inline]] inline __m256i Mul255(__m256i a, __m256i b) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128)),
                            _mm256_set1_epi16(257));
}
// The sampler's lerp: a + ((b - a) * f + 128) >> 8 with f << 7 in f7.
[[gnu::always_inline]] inline __m256i Lerp7(__m256i a, __m256i b, __m256i f7) {
  return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), f7));
}

template <bool CONST_ALPHA>
void OverRowAvx2(const uint32_t* r0, const uint32_t* r1, uint32_t fx, uint32_t fy, bool forceAlpha, int32_t n,
                 uint32_t* dst, uint32_t diffuse) {
  const __m256i lo8 = _mm256_set1_epi16(0x00FF);
  const __m256i orm = _mm256_set1_epi32(forceAlpha ? static_cast<int>(0xFF000000u) : 0);
  const __m256i wx = _mm256_set1_epi16(static_cast<short>(fx << 7)), wy = _mm256_set1_epi16(static_cast<short>(fy << 7));
  const uint32_t da = diffuse >> 24;
  const __m256i constAlpha = _mm256_set1_epi32(static_cast<int>(da | da << 16));
  const __m256i alphaLane = _mm256_set1_epi32(static_cast<int>(da << 16)), greenLane = _mm256_set1_epi32(0x0000FFFF);
  const __m256i difO = _mm256_srli_epi16(_mm256_set1_epi32(static_cast<int>(diffuse)), 8);
  // With one alpha, the target's products by its inverse ia straight from the
  // target's bytes: each byte less 128 (signed) times ia, by pairs with 0
  // (|ia * (b - 128)| < 2^15: no saturation), and ia * 128 + 128 added back
  // (wrapping: the sum, ia * b + 128, is under 2^16).
  const uint32_t ia = 255 - da;
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i iaEven = _mm256_set1_epi16(static_cast<short>(ia)), iaOdd = _mm256_set1_epi16(static_cast<short>(ia << 8));
  const __m256i iaRound = _mm256_set1_epi16(static_cast<short>(static_cast<uint16_t>(ia * 128 + 128)));
  __m256i mask = _mm256_set1_epi32(-1);
  // The last pixels load and store only their own lanes (MASKED): nothing
  // past the texels the caller vouched for, or past the row, is touched.
  auto load = [&]<bool MASKED>(const uint32_t* p) __attribute__((always_inline)) {
    if constexpr (MASKED) return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
    else return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  };
  // Texels as the sampler reads them; where the texel's alpha is replaced
  // below (CONST_ALPHA) the forced alpha would only be lerped and dropped
  // (the lanes lerp apart).
  auto texels = [&]<bool MASKED>(const uint32_t* p) __attribute__((always_inline)) {
    if constexpr (CONST_ALPHA) return load.template operator()<MASKED>(p);
    else return _mm256_or_si256(load.template operator()<MASKED>(p), orm);
  };
  // One texel row's eight pixels, lerped along x, as even and odd lanes.
  auto row = [&]<bool MASKED>(const uint32_t* p, __m256i* e, __m256i* o) __attribute__((always_inline)) {
    const __m256i t0 = texels.template operator()<MASKED>(p);
    if (fx == 0) {
      *e = _mm256_and_si256(t0, lo8);
      *o = _mm256_srli_epi16(t0, 8);
      return;
    }
    const __m256i t1 = texels.template operator()<MASKED>(p + 1);
    *e = Lerp7(_mm256_and_si256(t0, lo8), _mm256_and_si256(t1, lo8), wx);
    *o = Lerp7(_mm256_srli_epi16(t0, 8), _mm256_srli_epi16(t1, 8), wx);
  };
  auto step = [&]<bool MASKED>(int32_t i) __attribute__((always_inline)) {
    __m256i se, so;
    row.template operator()<MASKED>(r0 + i, &se, &so);
    if (fy != 0) {  // with weight 0 the lerp down returns the top row
      __m256i e2, o2;
      row.template operator()<MASKED>(r1 + i, &e2, &o2);
      se = Lerp7(se, e2, wy);
      so = Lerp7(so, o2, wy);
    }
    __m256i a;
    if constexpr (CONST_ALPHA) {
      // The texel's alpha forced to 255 times the diffuse's: the diffuse's.
      so = _mm256_or_si256(_mm256_and_si256(so, greenLane), alphaLane);
      a = constAlpha;
    } else {
      so = Mul255(so, difO);  // green times 255 stays green
      a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(so, 0xF5), 0xF5);
    }
    const __m256i d8 = load.template operator()<MASKED>(dst + i);
    __m256i pe, po;  // each target channel times the inverse alpha, plus 128
    if constexpr (CONST_ALPHA) {
      const __m256i dx = _mm256_xor_si256(d8, bias);
      pe = _mm256_add_epi16(_mm256_maddubs_epi16(iaEven, dx), iaRound);
      po = _mm256_add_epi16(_mm256_maddubs_epi16(iaOdd, dx), iaRound);
    } else {
      const __m256i inv = _mm256_xor_si256(a, lo8);
      pe = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(d8, lo8), inv), _mm256_set1_epi16(128));
      po = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(d8, 8), inv), _mm256_set1_epi16(128));
    }
    const __m256i k257 = _mm256_set1_epi16(257);
    const __m256i re = _mm256_add_epi16(Mul255(se, a), _mm256_mulhi_epu16(pe, k257));
    const __m256i ro = _mm256_add_epi16(Mul255(so, a), _mm256_mulhi_epu16(po, k257));
    const __m256i out = _mm256_or_si256(re, _mm256_slli_epi16(ro, 8));
    if constexpr (MASKED) _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, out);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
  };
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) step.template operator()<false>(i);
  if (i < n) {
    mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    step.template operator()<true>(i);
  }
}

}  // namespace
VS_TARGET_END()

// ============================================================================
// AVX-512: sixteen pixels a step
// ============================================================================
VS_TARGET_BEGIN("avx512f,avx512bw,avx512vl")
namespace {

[[gnu::always_inline]] inline __m512i Mul255(__m512i a, __m512i b) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(a, b), _mm512_set1_epi16(128)),
                            _mm512_set1_epi16(257));
}
[[gnu::always_inline]] inline __m512i Lerp7(__m512i a, __m512i b, __m512i f7) {
  return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, a), f7));
}

template <bool CONST_ALPHA>
void OverRowAvx512(const uint32_t* r0, const uint32_t* r1, uint32_t fx, uint32_t fy, bool forceAlpha, int32_t n,
                   uint32_t* dst, uint32_t diffuse) {
  const __m512i lo8 = _mm512_set1_epi16(0x00FF);
  const __m512i orm = _mm512_set1_epi32(forceAlpha ? static_cast<int>(0xFF000000u) : 0);
  const __m512i wx = _mm512_set1_epi16(static_cast<short>(fx << 7)), wy = _mm512_set1_epi16(static_cast<short>(fy << 7));
  const uint32_t da = diffuse >> 24;
  const __m512i constAlpha = _mm512_set1_epi32(static_cast<int>(da | da << 16));
  const __m512i alphaLane = _mm512_set1_epi32(static_cast<int>(da << 16)), greenLane = _mm512_set1_epi32(0x0000FFFF);
  const __m512i difO = _mm512_srli_epi16(_mm512_set1_epi32(static_cast<int>(diffuse)), 8);
  const uint32_t ia = 255 - da;  // as in OverRowAvx2
  const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
  const __m512i iaEven = _mm512_set1_epi16(static_cast<short>(ia)), iaOdd = _mm512_set1_epi16(static_cast<short>(ia << 8));
  const __m512i iaRound = _mm512_set1_epi16(static_cast<short>(static_cast<uint16_t>(ia * 128 + 128)));
  // As in OverRowAvx2: no forced alpha where the texel's is replaced.
  auto texels = [&](const uint32_t* p, __mmask16 m) __attribute__((always_inline)) {
    if constexpr (CONST_ALPHA) return _mm512_maskz_loadu_epi32(m, p);
    else return _mm512_or_si512(_mm512_maskz_loadu_epi32(m, p), orm);
  };
  auto row = [&](const uint32_t* p, __mmask16 m, __m512i* e, __m512i* o) __attribute__((always_inline)) {
    const __m512i t0 = texels(p, m);
    if (fx == 0) {
      *e = _mm512_and_si512(t0, lo8);
      *o = _mm512_srli_epi16(t0, 8);
      return;
    }
    const __m512i t1 = texels(p + 1, m);
    *e = Lerp7(_mm512_and_si512(t0, lo8), _mm512_and_si512(t1, lo8), wx);
    *o = Lerp7(_mm512_srli_epi16(t0, 8), _mm512_srli_epi16(t1, 8), wx);
  };
  auto step = [&](int32_t i, __mmask16 m) __attribute__((always_inline)) {
    __m512i se, so;
    row(r0 + i, m, &se, &so);
    if (fy != 0) {
      __m512i e2, o2;
      row(r1 + i, m, &e2, &o2);
      se = Lerp7(se, e2, wy);
      so = Lerp7(so, o2, wy);
    }
    __m512i a;
    if constexpr (CONST_ALPHA) {
      so = _mm512_or_si512(_mm512_and_si512(so, greenLane), alphaLane);
      a = constAlpha;
    } else {
      so = Mul255(so, difO);
      a = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(so, 0xF5), 0xF5);
    }
    const __m512i d8 = _mm512_maskz_loadu_epi32(m, dst + i);
    __m512i pe, po;  // as in OverRowAvx2
    if constexpr (CONST_ALPHA) {
      const __m512i dx = _mm512_xor_si512(d8, bias);
      pe = _mm512_add_epi16(_mm512_maddubs_epi16(iaEven, dx), iaRound);
      po = _mm512_add_epi16(_mm512_maddubs_epi16(iaOdd, dx), iaRound);
    } else {
      const __m512i inv = _mm512_xor_si512(a, lo8);
      pe = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(d8, lo8), inv), _mm512_set1_epi16(128));
      po = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(d8, 8), inv), _mm512_set1_epi16(128));
    }
    const __m512i k257 = _mm512_set1_epi16(257);
    const __m512i re = _mm512_add_epi16(Mul255(se, a), _mm512_mulhi_epu16(pe, k257));
    const __m512i ro = _mm512_add_epi16(Mul255(so, a), _mm512_mulhi_epu16(po, k257));
    _mm512_mask_storeu_epi32(dst + i, m, _mm512_or_si512(re, _mm512_slli_epi16(ro, 8)));
  };
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) step(i, static_cast<__mmask16>(0xFFFF));
  if (i < n) step(i, static_cast<__mmask16>((1u << (n - i)) - 1));  // its own lanes only
}

// The samples alone, written over dst: the even and odd lanes put back
// together (each lane is 0..255, so an or in place of a pack).
// A forced alpha is or'ed into the samples, not the texels: the lanes lerp
// apart, and lerps of 255 give 255.
void CopyRowAvx512(const uint32_t* r0, const uint32_t* r1, uint32_t fx, uint32_t fy, bool forceAlpha, int32_t n,
                   uint32_t* dst) {
  const __m512i lo8 = _mm512_set1_epi16(0x00FF);
  const __m512i orm = _mm512_set1_epi32(forceAlpha ? static_cast<int>(0xFF000000u) : 0);
  const __m512i wx = _mm512_set1_epi16(static_cast<short>(fx << 7)), wy = _mm512_set1_epi16(static_cast<short>(fy << 7));
  auto texels = [&](const uint32_t* p, __mmask16 m) __attribute__((always_inline)) {
    return _mm512_maskz_loadu_epi32(m, p);
  };
  auto row = [&](const uint32_t* p, __mmask16 m, __m512i* e, __m512i* o) __attribute__((always_inline)) {
    const __m512i t0 = texels(p, m);
    if (fx == 0) {
      *e = _mm512_and_si512(t0, lo8);
      *o = _mm512_srli_epi16(t0, 8);
      return;
    }
    const __m512i t1 = texels(p + 1, m);
    *e = Lerp7(_mm512_and_si512(t0, lo8), _mm512_and_si512(t1, lo8), wx);
    *o = Lerp7(_mm512_srli_epi16(t0, 8), _mm512_srli_epi16(t1, 8), wx);
  };
  auto step = [&](int32_t i, __mmask16 m) __attribute__((always_inline)) {
    __m512i e, o;
    row(r0 + i, m, &e, &o);
    if (fy != 0) {
      __m512i e2, o2;
      row(r1 + i, m, &e2, &o2);
      e = Lerp7(e, e2, wy);
      o = Lerp7(o, o2, wy);
    }
    _mm512_mask_storeu_epi32(dst + i, m, _mm512_ternarylogic_epi32(e, _mm512_slli_epi16(o, 8), orm, 0xFE));
  };
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) step(i, static_cast<__mmask16>(0xFFFF));
  if (i < n) step(i, static_cast<__mmask16>((1u << (n - i)) - 1));
}

}  // namespace
VS_TARGET_END()

bool GpuSampleBlend_OverRow(const GpuSpanSampler& s, int32_t x0, int32_t ya, int32_t yb, uint32_t fx, uint32_t fy,
                            int32_t n, uint32_t* dst, uint32_t diffuse, bool texelAlphaForced) {
  const GpuSimdLevel level = Gpu_ActiveSimdLevel();
  if (level < GPUSIMD_AVX2) return false;
  if (n <= 0) return true;
  const uint32_t* r0 = reinterpret_cast<const uint32_t*>(s.bits + static_cast<size_t>(ya) * s.pitch) + x0;
  const uint32_t* r1 = reinterpret_cast<const uint32_t*>(s.bits + static_cast<size_t>(fy ? yb : ya) * s.pitch) + x0;
  if (level >= GPUSIMD_AVX512) {
    (texelAlphaForced ? OverRowAvx512<true> : OverRowAvx512<false>)(r0, r1, fx, fy, s.forceAlpha, n, dst, diffuse);
  } else {
    (texelAlphaForced ? OverRowAvx2<true> : OverRowAvx2<false>)(r0, r1, fx, fy, s.forceAlpha, n, dst, diffuse);
  }
  return true;
}

bool GpuSampleBlend_CopyRow(const GpuSpanSampler& s, int32_t x0, int32_t ya, int32_t yb, uint32_t fx, uint32_t fy,
                            int32_t n, uint32_t* dst) {
  if (Gpu_ActiveSimdLevel() < GPUSIMD_AVX512) return false;
  if (n <= 0) return true;
  const uint32_t* r0 = reinterpret_cast<const uint32_t*>(s.bits + static_cast<size_t>(ya) * s.pitch) + x0;
  const uint32_t* r1 = reinterpret_cast<const uint32_t*>(s.bits + static_cast<size_t>(fy ? yb : ya) * s.pitch) + x0;
  CopyRowAvx512(r0, r1, fx, fy, s.forceAlpha, n, dst);
  return true;
}

#else  // not x86-64: the two passes

bool GpuSampleBlend_OverRow(const GpuSpanSampler&, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, uint32_t*,
                            uint32_t, bool) {
  return false;
}
bool GpuSampleBlend_CopyRow(const GpuSpanSampler&, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, uint32_t*) {
  return false;
}

#endif
