// The AVX-512 level: the row kernels of platform/gpu_rows.inl on the
// AVX-512 F/BW traits, sixteen pixels a step, and the bilinear span along a
// texel row (a picture scaled, not turned) magnified inside the texture; the
// other samplers and the diffuse rows stay those of the AVX2 level, which
// this level includes. As in the
// AVX2 file, the code below the includes is compiled for the instruction set
// and instantiates no library code; it runs only after the start-up check
// (gpu_simd.cpp) found AVX-512 F/BW/VL usable (processor and system).
#include <algorithm>
#include <cstdint>

#include "platform/gpu_device.h"
#include "platform/gpu_rows.h"
#include "platform/plat_target.h"

#if defined(__x86_64__)
VS_TARGET_BEGIN("avx512f,avx512bw,avx512vl")
#define GPU_VEC_AVX2_ONLY 1
#define GPU_VEC_AVX512 1
#include <immintrin.h>

#include "platform/gpu_vec.h"

namespace {
#include "platform/gpu_rows.inl"
// The shifts by GCC's vector operations, the permute and the bounds by the zero-masked
// form under an all-ones mask: the plain intrinsics start from an undefined
// register, which GCC 12 warns about once inlined here.
[[gnu::always_inline]] inline __m512i Sra32(__m512i a, int s) { return __m512i(__v16si(a) >> s); }
[[gnu::always_inline]] inline __m512i Shl32(__m512i a, int s) { return __m512i(__v16si(a) << s); }
[[gnu::always_inline]] inline __m512i Srl32(__m512i a, int s) { return __m512i(__v16su(a) >> s); }
[[gnu::always_inline]] inline __m512i Min32(__m512i a, __m512i b) {
  return _mm512_maskz_min_epi32(__mmask16(0xFFFF), a, b);
}
[[gnu::always_inline]] inline __m512i Max32(__m512i a, __m512i b) {
  return _mm512_maskz_max_epi32(__mmask16(0xFFFF), a, b);
}
// Hides the values of vector constants from the compiler.
[[gnu::always_inline]] inline void Opaque1(__m512i* v) { asm("" : "+v"(*v)); }
template <typename... T>
[[gnu::always_inline]] inline void Opaque(T*... v) {
  (Opaque1(v), ...);
}
[[gnu::always_inline]] inline __m512i Permute32(__m512i idx, __m512i a) {
  return _mm512_maskz_permutexvar_epi32(__mmask16(0xFFFF), idx, a);
}
}  // namespace

const GpuRowKernels* GpuRows_Avx512() {
  static const GpuRowKernels k = GpuRowsFor<GpuVecAvx512>();
  return &k;
}

void GpuSample_BilinearSpanRowsAvx2(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapV,
                                    bool forceAlpha, int32_t u, int32_t v, int32_t du, int32_t n, uint32_t* out);

namespace {
// a + round-half-up((b - a) * f / 256) on 16-bit lanes, f << 7 in f7 (the
// AVX2 sampler's Lerp7).
[[gnu::always_inline]] inline __m512i Lerp7(__m512i a, __m512i b, __m512i f7) {
  return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, a), f7));
}
}  // namespace

namespace {
// The columns and horizontal weights of a span's groups, kept for the next
// spans that start at the same position with the same step on a texture as
// wide: every row of a scaled quad's triangle starts so (its texel rows
// differ, these do not). A span is kept the second time its start is seen,
// so the one-off starts of the other triangle's rows do not push the kept
// ones out.
constexpr int kColumnGroups = 16;  // spans of up to 256 pixels
constexpr int kColumnSpans = 8;
struct SpanColumns {
  int32_t u = 0, du = 0, w = 0, n = 0;  // n: the pixels kept (0: none)
  int32_t seenU = 0, seenDu = 0, seenW = 0;
  int32_t base[kColumnGroups];  // a group inside the texture: its load base; -1: clamped
  alignas(64) int32_t ia[kColumnGroups][16];
  alignas(64) int32_t f2[kColumnGroups][16];
};
thread_local SpanColumns t_columns[kColumnSpans];
}  // namespace

// The AVX2 span along a texel row (dv = 0) sixteen pixels a step, up to a
// texel a pixel forwards on textures of at least 32 texels a row (others
// take the AVX2 sampler). Where every pixel's two columns lie inside the
// texture, sixteen pixels' first texels lie within sixteen of a row and come
// from one load per row and a permute, their second texels from a load one
// texel on; the groups at the texture's edges clamp their columns and pick
// them from 32 texels of the row, and the last group stores only its own
// pixels. The channels are lerped in place as two sets of 16-bit lanes (blue
// and red, green and alpha) instead of unpacked to words: the same lerps in
// the same order, so the same bits. The columns and weights of the groups
// inside the texture come from SpanColumns when the span's start was kept.
namespace {
// The span (OVER false: its samples into out), or the span blended at once
// over out by the source-alpha pair with the diffuse's alpha in place of the
// samples' (OVER true: the rows' overConstAlpha kernel, the same operations on
// the same lanes).
template <bool OVER>
void SpanRows512(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapV, bool forceAlpha, int32_t u,
                 int32_t v, int32_t du, int32_t n, uint32_t* out, uint32_t alpha) {
  const int32_t v8 = (v + 128) >> 8;
  const int32_t y0 = v8 >> 8;
  const int32_t fy = v8 & 255;
  auto address = [&](int32_t k) {
    if (wrapV) {
      k %= h;
      return k < 0 ? k + h : k;
    }
    return k < 0 ? 0 : (k >= h ? h - 1 : k);
  };
  const uint32_t* r0 = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(address(y0)) * pitch);
  const uint32_t* r1 = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(address(y0 + 1)) * pitch);
  // The kept columns of this start, or the slot to keep them in: looked up
  // before any vector lives, for the thread's own slots are reached as if
  // by a call (the library is built position-independent), which would
  // save and restore every live vector register around it.
  SpanColumns* kept = nullptr;
  bool keep = false;
  if (n <= 16 * kColumnGroups) {
    SpanColumns& c = t_columns[static_cast<uint32_t>(u ^ (u >> 9) ^ (du << 3)) % kColumnSpans];
    if (c.n >= n && c.u == u && c.du == du && c.w == w) {
      kept = &c;
    } else if (c.seenU == u && c.seenDu == du && c.seenW == w) {
      kept = &c;
      keep = true;
      c.u = u, c.du = du, c.w = w, c.n = n;
    } else {
      c.seenU = u, c.seenDu = du, c.seenW = w;
    }
  }
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i orm = _mm512_set1_epi32(forceAlpha ? static_cast<int>(0xFF000000u) : 0);
  __m512i low = _mm512_set1_epi32(0x00FF00FF);
  const __m512i fx7Bits = _mm512_set1_epi32(255 << 7);
  const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1), last = _mm512_set1_epi32(w - 1);
  const __m512i wy7 = _mm512_set1_epi16(static_cast<short>(fy << 7));
  const __m512i ldu = _mm512_mullo_epi32(lane, _mm512_set1_epi32(du));
  // The lerps of sixteen pixels from their four texels, fx << 7 in both
  // 16-bit lanes of each pixel in f2: the blue and red lanes, the green and
  // alpha lanes.
  struct Halves {
    __m512i even, odd;
  };
  auto finish = [&](__m512i t00, __m512i t10, __m512i t01, __m512i t11, __m512i f2) __attribute__((always_inline)) {
    __m512i even = Lerp7(_mm512_and_si512(t00, low), _mm512_and_si512(t10, low), f2);
    __m512i odd = Lerp7(_mm512_srli_epi16(t00, 8), _mm512_srli_epi16(t10, 8), f2);
    if (fy != 0) {  // with weight 0 the vertical lerp returns the top row
      even = Lerp7(even, Lerp7(_mm512_and_si512(t01, low), _mm512_and_si512(t11, low), f2), wy7);
      odd = Lerp7(odd, Lerp7(_mm512_srli_epi16(t01, 8), _mm512_srli_epi16(t11, 8), f2), wy7);
    }
    return Halves{even, odd};
  };
  // A group inside the texture: first columns base + ia.
  auto inside = [&](int32_t base, __m512i ia, __m512i f2) __attribute__((always_inline)) {
    const __m512i t00 = Permute32(ia, _mm512_loadu_si512(r0 + base));
    const __m512i t10 = Permute32(ia, _mm512_loadu_si512(r0 + base + 1));
    __m512i t01 = t00, t11 = t10;
    if (fy != 0) {
      t01 = Permute32(ia, _mm512_loadu_si512(r1 + base));
      t11 = Permute32(ia, _mm512_loadu_si512(r1 + base + 1));
    }
    return finish(t00, t10, t01, t11, f2);
  };
  auto x0At = [&](int32_t j) { return (u + j * du + 128) >> 16; };
  // A group at an edge, its columns clamped, ascending: the first pixel's
  // first column is the lowest, the last pixel's second one at most sixteen
  // on (or the last column), so all lie in the 32 from `base`.
  auto clamped = [&](int32_t i, __m512i x0, __m512i f2) __attribute__((always_inline)) {
    const __m512i a = Min32(Max32(x0, zero), last);
    const __m512i b = Min32(Max32(_mm512_add_epi32(x0, one), zero), last);
    const int32_t base = std::min(std::clamp(x0At(i), 0, w - 1), w - 32);  // a's first lane
    const __m512i ia = _mm512_sub_epi32(a, _mm512_set1_epi32(base));
    const __m512i ib = _mm512_sub_epi32(b, _mm512_set1_epi32(base));
    const __m512i p0 = _mm512_loadu_si512(r0 + base), q0 = _mm512_loadu_si512(r0 + base + 16);
    const __m512i t00 = _mm512_permutex2var_epi32(p0, ia, q0), t10 = _mm512_permutex2var_epi32(p0, ib, q0);
    __m512i t01 = t00, t11 = t10;
    if (fy != 0) {
      const __m512i p1 = _mm512_loadu_si512(r1 + base), q1 = _mm512_loadu_si512(r1 + base + 16);
      t01 = _mm512_permutex2var_epi32(p1, ia, q1);
      t11 = _mm512_permutex2var_epi32(p1, ib, q1);
    }
    return finish(t00, t10, t01, t11, f2);
  };
  // The blend's constants: the alpha in both 16-bit lanes of every pixel,
  // and the alpha lane alone to put in place of the samples' own.
  __m512i constAlpha = _mm512_set1_epi32(static_cast<int>(alpha | alpha << 16));
  __m512i alphaLane = _mm512_set1_epi32(static_cast<int>(alpha << 16));
  __m512i greenLane = _mm512_set1_epi32(0x0000FFFF);
  __m512i invAlpha = _mm512_xor_si512(constAlpha, low);
  __m512i r128 = _mm512_set1_epi16(128), k257 = _mm512_set1_epi16(257);
  // Kept in registers, not made again from scalars in the loop (the
  // compiler otherwise rebuilds them by broadcasts each group).
  Opaque(&low);
  if constexpr (OVER) Opaque(&r128, &k257, &greenLane, &constAlpha, &alphaLane, &invAlpha);
  auto mul255 = [&](__m512i a, __m512i b) __attribute__((always_inline)) {
    return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(a, b), r128), k257);
  };
  auto store = [&](int32_t i, Halves px) __attribute__((always_inline)) {
    const bool whole = i + 16 <= n;
    const __mmask16 mask = whole ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << (n - i)) - 1);
    __m512i word;
    if constexpr (OVER) {
      const __m512i d = whole ? _mm512_loadu_si512(out + i) : _mm512_maskz_loadu_epi32(mask, out + i);
      const __m512i so = _mm512_ternarylogic_epi32(px.odd, greenLane, alphaLane, 0xEA);  // (a & b) | c
      const __m512i re = _mm512_add_epi16(mul255(px.even, constAlpha), mul255(_mm512_and_si512(d, low), invAlpha));
      const __m512i ro = _mm512_add_epi16(mul255(so, constAlpha), mul255(_mm512_srli_epi16(d, 8), invAlpha));
      word = _mm512_or_si512(re, _mm512_slli_epi16(ro, 8));
    } else {
      // Every lane is 0..255, so the halves go back together without packing.
      word = _mm512_ternarylogic_epi32(px.even, _mm512_slli_epi16(px.odd, 8), orm, 0xFE);  // a | b | c
    }
    if (whole) _mm512_storeu_si512(out + i, word);
    else _mm512_mask_storeu_epi32(out + i, mask, word);
  };
  // s: the group's first position and a half, u + i * du + 128, by steps
  // (u8 = s >> 8 rounded, its column s >> 16).
  const int32_t du15 = 15 * du, du16 = 16 * du;
  for (int32_t i = 0, g = 0, s = u + 128; i < n; i += 16, ++g, s += du16) {
    if (kept && !keep) {
      if (kept->base[g] >= 0) {
        store(i, inside(kept->base[g], _mm512_load_si512(kept->ia[g]), _mm512_load_si512(kept->f2[g])));
        continue;
      }
    }
    const int32_t first = s >> 16;  // x0At(i)
    if (i + 16 <= n && first >= 0 && (s + du15) >> 16 <= w - 2) {
      // The positions less the load base's columns (their low 16 bits
      // unchanged): the columns from the base and fx << 7 = (u8 & 255) << 7
      // straight from them.
      const int32_t base = std::min(first, w - 17);
      const __m512i U = _mm512_add_epi32(_mm512_set1_epi32(s - base * 65536), ldu);
      const __m512i ia = Sra32(U, 16);
      const __m512i fx = _mm512_and_si512(Srl32(U, 1), fx7Bits);
      const __m512i f2 = _mm512_or_si512(fx, Shl32(fx, 16));
      if (keep) {
        kept->base[g] = base;
        _mm512_store_si512(kept->ia[g], ia);
        _mm512_store_si512(kept->f2[g], f2);
      }
      store(i, inside(base, ia, f2));
      continue;
    }
    if (keep) kept->base[g] = -1;
    const __m512i U = _mm512_add_epi32(_mm512_set1_epi32(s), ldu);
    const __m512i fx = _mm512_and_si512(Srl32(U, 1), fx7Bits);
    store(i, clamped(i, Sra32(U, 16), _mm512_or_si512(fx, Shl32(fx, 16))));
  }
}
}  // namespace

void GpuSample_BilinearSpanRowsAvx512(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapV,
                                      bool forceAlpha, int32_t u, int32_t v, int32_t du, int32_t n, uint32_t* out) {
  if (du < 0 || du > 65536 || w < 32) {
    GpuSample_BilinearSpanRowsAvx2(bits, pitch, w, h, wrapV, forceAlpha, u, v, du, n, out);
    return;
  }
  SpanRows512<false>(bits, pitch, w, h, wrapV, forceAlpha, u, v, du, n, out, 0);
}

// The same span blended straight over dst as the rows' overConstAlpha kernel
// blends it (the source-alpha pair, the samples' alpha replaced by `alpha`):
// no row of samples in between. False, drawing nothing, outside the span's
// plainest form (see above).
bool GpuSample_BilinearSpanOverAvx512(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, bool wrapV,
                                      bool forceAlpha, int32_t u, int32_t v, int32_t du, int32_t n, uint32_t* dst,
                                      uint32_t alpha) {
  if (du < 0 || du > 65536 || w < 32) return false;
  SpanRows512<true>(bits, pitch, w, h, wrapV, forceAlpha, u, v, du, n, dst, alpha & 255);
  return true;
}

VS_TARGET_END()

#else  // not x86-64: never selected

const GpuRowKernels* GpuRows_Avx512() { return nullptr; }
void GpuSample_BilinearSpanRowsAvx512(const uint8_t*, int32_t, int32_t, int32_t, bool, bool, int32_t, int32_t, int32_t,
                                      int32_t, uint32_t*) {}
bool GpuSample_BilinearSpanOverAvx512(const uint8_t*, int32_t, int32_t, int32_t, bool, bool, int32_t, int32_t, int32_t,
                                      int32_t, uint32_t*, uint32_t) {
  return false;
}

#endif
