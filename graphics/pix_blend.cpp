// Image-buffer blend kernels.
//   [Channel rules]  one functor per kernel: the reference arithmetic
//   [Reference]      plain loops over those rules
//   [SSE2]           four pixels per step, 16-bit lanes, same arithmetic
//   [Dispatch]       entry points and the blend-code table
#include "graphics/pix_blend.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VS_PIX_SSE2 1
#endif

namespace {

inline int ClampOpacity(int opacity) { return opacity < 0 ? 0 : opacity > 255 ? 255 : opacity; }

inline uint32_t* RowOf(uint32_t* base, int x, int y, int pitch) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(base) + static_cast<ptrdiff_t>(y) * pitch) + x;
}
inline const uint32_t* RowOf(const uint32_t* base, int x, int y, int pitch) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(base) + static_cast<ptrdiff_t>(y) * pitch) +
         x;
}

// [Channel rules] -----------------------------------------------------------
// d, s: 8-bit channels; e: effective opacity 0..255.

struct NormalRule {
  static int Apply(int d, int s, int e) { return ((s * e) >> 8) + ((d * (255 - e)) >> 8); }
};
struct MultiplyRule {
  static int Apply(int d, int s, int e) {
    const int k = ((255 - s) * e) >> 8;
    return (d * (255 - k)) >> 8;
  }
};
struct ScreenRule {
  static int Apply(int d, int s, int e) {
    const int k = (s * e) >> 8;
    return 255 - (((255 - d) * (255 - k)) >> 8);
  }
};
struct InvertRule {
  static int Apply(int d, int, int e) { return (d * (255 - e) + (255 - d) * e) >> 8; }
};
struct AddRule {
  static int Apply(int d, int s, int e) {
    const int v = d + ((s * e) >> 8);
    return v > 255 ? 255 : v;
  }
};
struct SubtractRule {
  static int Apply(int d, int s, int e) {
    const int v = d - ((s * e) >> 8);
    return v < 0 ? 0 : v;
  }
};

template <typename Rule>
inline uint32_t BlendPixel(uint32_t d, uint32_t s, int opacity) {
  const int e = (opacity * static_cast<int>(s >> 24)) >> 8;
  uint32_t out = 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8)
    out |= static_cast<uint32_t>(Rule::Apply((d >> sh) & 0xFF, (s >> sh) & 0xFF, e)) << sh;
  return out;
}

// [Reference] ---------------------------------------------------------------

template <typename Rule>
void BlendRef(uint32_t* dst, int dx, int dy, int width, int height, int dstPitch, const uint32_t* src, int sx, int sy,
              int srcPitch, int opacity) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  opacity = ClampOpacity(opacity);
  for (int y = 0; y < height; ++y) {
    uint32_t* d = RowOf(dst, dx, dy + y, dstPitch);
    const uint32_t* s = RowOf(src, sx, sy + y, srcPitch);
    for (int x = 0; x < width; ++x) d[x] = BlendPixel<Rule>(d[x], s[x], opacity);
  }
}

// [SSE2] --------------------------------------------------------------------
#if VS_PIX_SSE2

// Every product below is at most 255 x 255, so 16-bit lanes hold it exactly.
inline __m128i Mul8(__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8); }

struct NormalVec {
  static __m128i Apply(__m128i d, __m128i s, __m128i e, __m128i k255) {
    return _mm_add_epi16(Mul8(s, e), Mul8(d, _mm_sub_epi16(k255, e)));
  }
};
struct MultiplyVec {
  static __m128i Apply(__m128i d, __m128i s, __m128i e, __m128i k255) {
    const __m128i k = Mul8(_mm_sub_epi16(k255, s), e);
    return Mul8(d, _mm_sub_epi16(k255, k));
  }
};
struct ScreenVec {
  static __m128i Apply(__m128i d, __m128i s, __m128i e, __m128i k255) {
    const __m128i k = Mul8(s, e);
    return _mm_sub_epi16(k255, Mul8(_mm_sub_epi16(k255, d), _mm_sub_epi16(k255, k)));
  }
};
struct InvertVec {
  static __m128i Apply(__m128i d, __m128i, __m128i e, __m128i k255) {
    // The two products sum to at most 255 x 255.
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(k255, e)), _mm_mullo_epi16(_mm_sub_epi16(k255, d), e)), 8);
  }
};
struct AddVec {
  static __m128i Apply(__m128i d, __m128i s, __m128i e, __m128i) {
    return _mm_add_epi16(d, Mul8(s, e));  // the saturating pack caps at 255
  }
};
struct SubtractVec {
  static __m128i Apply(__m128i d, __m128i s, __m128i e, __m128i) { return _mm_subs_epu16(d, Mul8(s, e)); }
};

inline __m128i BroadcastAlpha(__m128i px16) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

template <typename Rule, typename Vec>
void BlendSse2(uint32_t* dst, int dx, int dy, int width, int height, int dstPitch, const uint32_t* src, int sx,
               int sy, int srcPitch, int opacity) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  opacity = ClampOpacity(opacity);
  const __m128i zero = _mm_setzero_si128();
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i op = _mm_set1_epi16(static_cast<short>(opacity));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int y = 0; y < height; ++y) {
    uint32_t* d = RowOf(dst, dx, dy + y, dstPitch);
    const uint32_t* s = RowOf(src, sx, sy + y, srcPitch);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
      const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
      const __m128i sLo = _mm_unpacklo_epi8(sv, zero), sHi = _mm_unpackhi_epi8(sv, zero);
      const __m128i dLo = _mm_unpacklo_epi8(dv, zero), dHi = _mm_unpackhi_epi8(dv, zero);
      const __m128i eLo = Mul8(BroadcastAlpha(sLo), op), eHi = Mul8(BroadcastAlpha(sHi), op);
      const __m128i rLo = Vec::Apply(dLo, sLo, eLo, k255);
      const __m128i rHi = Vec::Apply(dHi, sHi, eHi, k255);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(_mm_packus_epi16(rLo, rHi), alpha));
    }
    for (; x < width; ++x) d[x] = BlendPixel<Rule>(d[x], s[x], opacity);
  }
}
#endif

}  // namespace

// [Dispatch] ----------------------------------------------------------------

#define VS_PIX_ARGS                                                                                             \
  uint32_t *destination, int dx, int dy, int width, int height, int destinationPitch, const uint32_t *source, \
      int sx, int sy, int sourcePitch, int opacity
#define VS_PIX_PASS destination, dx, dy, width, height, destinationPitch, source, sx, sy, sourcePitch, opacity

void Pix_BlendNormalRef(VS_PIX_ARGS) { BlendRef<NormalRule>(VS_PIX_PASS); }
void Pix_BlendMultiplyRef(VS_PIX_ARGS) { BlendRef<MultiplyRule>(VS_PIX_PASS); }
void Pix_BlendScreenRef(VS_PIX_ARGS) { BlendRef<ScreenRule>(VS_PIX_PASS); }
void Pix_BlendInvertRef(VS_PIX_ARGS) { BlendRef<InvertRule>(VS_PIX_PASS); }
void Pix_BlendAddRef(VS_PIX_ARGS) { BlendRef<AddRule>(VS_PIX_PASS); }
void Pix_BlendSubtractRef(VS_PIX_ARGS) { BlendRef<SubtractRule>(VS_PIX_PASS); }

#if VS_PIX_SSE2
void Pix_BlendNormalMmx(VS_PIX_ARGS) { BlendSse2<NormalRule, NormalVec>(VS_PIX_PASS); }
void Pix_BlendMultiplyMmx(VS_PIX_ARGS) { BlendSse2<MultiplyRule, MultiplyVec>(VS_PIX_PASS); }
void Pix_BlendScreenMmx(VS_PIX_ARGS) { BlendSse2<ScreenRule, ScreenVec>(VS_PIX_PASS); }
void Pix_BlendInvertMmx(VS_PIX_ARGS) { BlendSse2<InvertRule, InvertVec>(VS_PIX_PASS); }
void Pix_BlendAddMmx(VS_PIX_ARGS) { BlendSse2<AddRule, AddVec>(VS_PIX_PASS); }
void Pix_BlendSubtractMmx(VS_PIX_ARGS) { BlendSse2<SubtractRule, SubtractVec>(VS_PIX_PASS); }
bool Pix_HaveSimdKernels() { return true; }
#else
void Pix_BlendNormalMmx(VS_PIX_ARGS) { BlendRef<NormalRule>(VS_PIX_PASS); }
void Pix_BlendMultiplyMmx(VS_PIX_ARGS) { BlendRef<MultiplyRule>(VS_PIX_PASS); }
void Pix_BlendScreenMmx(VS_PIX_ARGS) { BlendRef<ScreenRule>(VS_PIX_PASS); }
void Pix_BlendInvertMmx(VS_PIX_ARGS) { BlendRef<InvertRule>(VS_PIX_PASS); }
void Pix_BlendAddMmx(VS_PIX_ARGS) { BlendRef<AddRule>(VS_PIX_PASS); }
void Pix_BlendSubtractMmx(VS_PIX_ARGS) { BlendRef<SubtractRule>(VS_PIX_PASS); }
bool Pix_HaveSimdKernels() { return false; }
#endif

void Pix_BlendDodge(VS_PIX_ARGS) {
  if (!destination || !source || width <= 0 || height <= 0) return;
  opacity = ClampOpacity(opacity);
  for (int y = 0; y < height; ++y) {
    uint32_t* d = RowOf(destination, dx, dy + y, destinationPitch);
    const uint32_t* s = RowOf(source, sx, sy + y, sourcePitch);
    for (int x = 0; x < width; ++x) {
      int e = opacity * static_cast<int>(s[x] >> 24) / 255;
      if (e > 255) e = 255;
      uint32_t out = 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8) {
        const int k = e * static_cast<int>((s[x] >> sh) & 0xFF) / 255;
        int v = 255;
        if (k != 255) {
          v = static_cast<int>((d[x] >> sh) & 0xFF) * 255 / (255 - k);
          if (v > 254) v = 255;
        }
        out |= static_cast<uint32_t>(v) << sh;
      }
      d[x] = out;
    }
  }
}

#undef VS_PIX_ARGS
#undef VS_PIX_PASS

namespace {
int KernelIndex(uint32_t code) {
  if (code <= 7) return static_cast<int>(code);
  if (code >= kPixBlendCodeBase && code <= kPixBlendCodeBase + 7) return static_cast<int>(code - kPixBlendCodeBase);
  return -1;
}
}  // namespace

PixBlendKernel Pix_KernelForBlendCode(uint32_t blendCode) {
  static const PixBlendKernel kTable[8] = {Pix_BlendNormalMmx, Pix_BlendMultiplyMmx, Pix_BlendScreenMmx,
                                           Pix_BlendDodge,     Pix_BlendInvertMmx,   Pix_BlendAddMmx,
                                           Pix_BlendSubtractMmx, Pix_BlendAddMmx};
  const int i = KernelIndex(blendCode);
  return i < 0 ? nullptr : kTable[i];
}

PixBlendKernel Pix_ReferenceKernelForBlendCode(uint32_t blendCode) {
  static const PixBlendKernel kTable[8] = {Pix_BlendNormalRef, Pix_BlendMultiplyRef, Pix_BlendScreenRef,
                                           Pix_BlendDodge,     Pix_BlendInvertRef,   Pix_BlendAddRef,
                                           Pix_BlendSubtractRef, Pix_BlendAddRef};
  const int i = KernelIndex(blendCode);
  return i < 0 ? nullptr : kTable[i];
}
