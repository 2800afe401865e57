// The image-buffer kernels at the AVX-512 level: the AVX2 table with its own
// rule mix, sixteen pixels a step. The AVX2 mix looks its 256-entry mix row
// up with a gather, which waits on eight loads a step and is most of the
// mix's time; here the row lives in four registers and two byte permutes
// (VBMI) and a select by the index's top bit look sixteen pixels up at once.
// The arithmetic is the portable kernel's, lane for lane. The code below the
// includes is compiled for AVX-512 F/BW/VBMI and instantiates no library
// code; it runs only when the processor has VBMI and the drawing device chose
// its AVX-512 level (which checks that the system keeps the registers).
#include <cstdint>

#include "graphics/pix_kernels.h"
#include "platform/gpu_device.h"
#include "platform/plat_target.h"

#if defined(__x86_64__)
namespace {
bool HasVbmi() { return __builtin_cpu_supports("avx512vbmi"); }
}  // namespace

VS_TARGET_BEGIN("avx512f,avx512bw,avx512vl,avx512vbmi")
#include <immintrin.h>

namespace {

inline const uint32_t* RowAt(const uint32_t* base, int x, int y, int pitch) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(base) + static_cast<long>(y) * pitch) + x;
}

// Each pixel's rule value into its three colour bytes (the alpha byte's
// look-up is never stored), from rule pixels (their low bytes) or values.
inline __m512i SpreadLowBytes(__m512i v) {
  const __m512i spread = _mm512_set4_epi32(static_cast<int>(0x800C0C0Cu), static_cast<int>(0x80080808u),
                                           static_cast<int>(0x80040404u), static_cast<int>(0x80000000u));
  return _mm512_shuffle_epi8(v, spread);
}
inline __m512i RuleIndex(const uint32_t* m, __mmask16 k) { return SpreadLowBytes(_mm512_maskz_loadu_epi32(k, m)); }
inline __m512i RuleIndex(const uint8_t* m, __mmask16 k) {
  return SpreadLowBytes(_mm512_maskz_cvtepu8_epi32(k, _mm_maskz_loadu_epi8(k, m)));
}

// new * b / 256 + (old * (255 - b) >> 8) per colour channel, b from the mix
// row at the pixel's rule value; the output keeps its alpha byte.
template <typename R>
void RuleRowsOf(const uint32_t* oldFrame, const uint32_t* newFrame, const R* rule, uint32_t* out, int x, int y,
                int width, int height, int pitch, int rulePitch, int outPitch, const uint8_t* mix) {
  const __m512i t0 = _mm512_loadu_si512(mix), t1 = _mm512_loadu_si512(mix + 64);
  const __m512i t2 = _mm512_loadu_si512(mix + 128), t3 = _mm512_loadu_si512(mix + 192);
  const __m512i zero = _mm512_setzero_si512(), k255 = _mm512_set1_epi16(255);
  const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
  for (int r = 0; r < height; ++r) {
    const uint32_t* o = RowAt(oldFrame, x, y + r, pitch);
    const uint32_t* n = RowAt(newFrame, x, y + r, pitch);
    const R* m = reinterpret_cast<const R*>(reinterpret_cast<const uint8_t*>(rule) +
                                            static_cast<long>(y + r) * rulePitch) + x;
    uint32_t* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + static_cast<long>(r) * outPitch);
    for (int i = 0; i < width; i += 16) {
      const __mmask16 k = width - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (width - i)) - 1);
      const __m512i idx = RuleIndex(m + i, k);
      const __m512i lo = _mm512_permutex2var_epi8(t0, idx, t1), hi = _mm512_permutex2var_epi8(t2, idx, t3);
      const __m512i b = _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
      const __m512i ov = _mm512_maskz_loadu_epi32(k, o + i), nv = _mm512_maskz_loadu_epi32(k, n + i);
      const __m512i dv = _mm512_maskz_loadu_epi32(k, d + i);
      const __m512i bLo = _mm512_unpacklo_epi8(b, zero), bHi = _mm512_unpackhi_epi8(b, zero);
      const __m512i rLo =
          _mm512_add_epi16(_mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(nv, zero), bLo), 8),
                           _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(ov, zero),
                                                                _mm512_sub_epi16(k255, bLo)),
                                             8));
      const __m512i rHi =
          _mm512_add_epi16(_mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(nv, zero), bHi), 8),
                           _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(ov, zero),
                                                                _mm512_sub_epi16(k255, bHi)),
                                             8));
      // colour ? mixed : kept, bit by bit.
      const __m512i px = _mm512_ternarylogic_epi32(colour, _mm512_packus_epi16(rLo, rHi), dv, 0xCA);
      _mm512_mask_storeu_epi32(d + i, k, px);
    }
  }
}

void RuleRowsVbmi(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, uint32_t* out, int x,
                  int y, int width, int height, int pitch, int outPitch, const uint8_t* mix) {
  RuleRowsOf(oldFrame, newFrame, rule, out, x, y, width, height, pitch, pitch, outPitch, mix);
}
void RuleValueRowsVbmi(const uint32_t* oldFrame, const uint32_t* newFrame, const uint8_t* rule, uint32_t* out, int x,
                       int y, int width, int height, int pitch, int rulePitch, int outPitch, const uint8_t* mix) {
  RuleRowsOf(oldFrame, newFrame, rule, out, x, y, width, height, pitch, rulePitch, outPitch, mix);
}

}  // namespace

VS_TARGET_END()

const PixKernelTable* PixKernels_Avx512() {
  static const PixKernelTable* t = []() -> const PixKernelTable* {
    const PixKernelTable* avx2 = PixKernels_Avx2();
    if (!avx2 || !HasVbmi() || Gpu_DetectedSimdLevel() < GPUSIMD_AVX512) return nullptr;
    static PixKernelTable k = *avx2;
    k.rule = &RuleRowsVbmi;
    k.ruleValues = &RuleValueRowsVbmi;
    return &k;
  }();
  return t;
}

#else  // not x86-64: never selected
const PixKernelTable* PixKernels_Avx512() { return nullptr; }
#endif
