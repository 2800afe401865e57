// Image-buffer blend kernels.
//   [Channel rules]  one functor per kernel: the reference arithmetic
//   [Reference]      plain loops over those rules
//   [Dispatch]       entry points (the fast ones from pix_kernels.inl, per
//                    instruction set) and the blend-code table
#include "graphics/pix_blend.h"

#include <cstddef>

#include "graphics/pix_kernels.h"

namespace {

// The rules need e within 0..255; values outside would make 255 - e negative or push channels out
// of their byte.
inline int ClampOpacity(int opacity) { return opacity < 0 ? 0 : opacity > 255 ? 255 : opacity; }

// The pitch is in bytes but x is in pixels, so the row step is done on a byte pointer and x is
// added after the cast back.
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
  // The two products are shifted separately, and each drops its fraction. With d = s = 255 and e =
  // 128 the result is 127 + 126 = 253. Merging the shifts would change results.
  static int Apply(int d, int s, int e) { return ((s * e) >> 8) + ((d * (255 - e)) >> 8); }
};
struct MultiplyRule {
  static int Apply(int d, int s, int e) {
    // k is how much the source darkens. For s = 55 and e = 254, k is 198, and d = 200 becomes (200
    // x 57) >> 8 = 44. White gives k = 0, yet 200 still drops to 199 through the shift.
    const int k = ((255 - s) * e) >> 8;
    return (d * (255 - k)) >> 8;
  }
};
struct ScreenRule {
  static int Apply(int d, int s, int e) {
    // Multiply on inverted channels, so the lost fraction brightens instead: with a black source,
    // d = 200 becomes 201.
    const int k = (s * e) >> 8;
    return 255 - (((255 - d) * (255 - k)) >> 8);
  }
};
struct InvertRule {
  // The source colour plays no part; its alpha still matters through e. Here both products are
  // added before the single shift, unlike NormalRule.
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
  // Shifting by 8 instead of dividing by 255 means full opacity and full alpha give 65025 >> 8 =
  // 254, so a normal blend never quite replaces the destination. A source alpha of 0 still runs
  // the rule and sets the alpha to 255.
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

}  // namespace

// [Dispatch] ----------------------------------------------------------------

#define VS_PIX_ARGS                                                                                             \
  uint32_t *destination, int dx, int dy, int width, int height, int destinationPitch, const uint32_t *source, \
      int sx, int sy, int sourcePitch, int opacity
// Must list the names in the order of VS_PIX_ARGS: nearly all are int, so a swapped pair would
// still compile.
#define VS_PIX_PASS destination, dx, dy, width, height, destinationPitch, source, sx, sy, sourcePitch, opacity

void Pix_BlendNormalRef(VS_PIX_ARGS) { BlendRef<NormalRule>(VS_PIX_PASS); }
void Pix_BlendMultiplyRef(VS_PIX_ARGS) { BlendRef<MultiplyRule>(VS_PIX_PASS); }
void Pix_BlendScreenRef(VS_PIX_ARGS) { BlendRef<ScreenRule>(VS_PIX_PASS); }
void Pix_BlendInvertRef(VS_PIX_ARGS) { BlendRef<InvertRule>(VS_PIX_PASS); }
void Pix_BlendAddRef(VS_PIX_ARGS) { BlendRef<AddRule>(VS_PIX_PASS); }
void Pix_BlendSubtractRef(VS_PIX_ARGS) { BlendRef<SubtractRule>(VS_PIX_PASS); }

// These wrappers look up the PixKernels() table on each call, which gives the blend-code table
// below fixed functions to point at.
void Pix_BlendNormalMmx(VS_PIX_ARGS) { PixKernels().blend[kPixOpNormal](VS_PIX_PASS); }
void Pix_BlendMultiplyMmx(VS_PIX_ARGS) { PixKernels().blend[kPixOpMultiply](VS_PIX_PASS); }
void Pix_BlendScreenMmx(VS_PIX_ARGS) { PixKernels().blend[kPixOpScreen](VS_PIX_PASS); }
void Pix_BlendInvertMmx(VS_PIX_ARGS) { PixKernels().blend[kPixOpInvert](VS_PIX_PASS); }
void Pix_BlendAddMmx(VS_PIX_ARGS) { PixKernels().blend[kPixOpAdd](VS_PIX_PASS); }
void Pix_BlendSubtractMmx(VS_PIX_ARGS) { PixKernels().blend[kPixOpSubtract](VS_PIX_PASS); }
bool Pix_HaveSimdKernels() { return PixKernels().vector; }

// Serves as both the fast and the reference kernel. It divides by 255 where the other rules shift
// by 8, so full opacity and alpha do reach e = 255, and e = 0 leaves the colour unchanged.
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
        // k = 255 would divide by zero, so it yields white even over black. Otherwise d = 100 with
        // k = 55 gives 25500 / 200 = 127, and d = 200 with k = 155 gives 510, held to 255.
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
// Both code ranges share one index: 3 and 0x13010003 each give 3. Other codes give -1, which the
// callers turn into null.
int KernelIndex(uint32_t code) {
  if (code <= 7) return static_cast<int>(code);
  if (code >= kPixBlendCodeBase && code <= kPixBlendCodeBase + 7) return static_cast<int>(code - kPixBlendCodeBase);
  return -1;
}
}  // namespace

PixBlendKernel Pix_KernelForBlendCode(uint32_t blendCode) {
  // Position is the blend code, so the order must not change. Codes 5 and 7 both add.
  static const PixBlendKernel kTable[8] = {Pix_BlendNormalMmx, Pix_BlendMultiplyMmx, Pix_BlendScreenMmx,
                                           Pix_BlendDodge,     Pix_BlendInvertMmx,   Pix_BlendAddMmx,
                                           Pix_BlendSubtractMmx, Pix_BlendAddMmx};
  const int i = KernelIndex(blendCode);
  return i < 0 ? nullptr : kTable[i];
}

PixBlendKernel Pix_ReferenceKernelForBlendCode(uint32_t blendCode) {
  // Has to stay in step with the table above, entry for entry, or comparisons would pair different
  // blends.
  static const PixBlendKernel kTable[8] = {Pix_BlendNormalRef, Pix_BlendMultiplyRef, Pix_BlendScreenRef,
                                           Pix_BlendDodge,     Pix_BlendInvertRef,   Pix_BlendAddRef,
                                           Pix_BlendSubtractRef, Pix_BlendAddRef};
  const int i = KernelIndex(blendCode);
  return i < 0 ? nullptr : kTable[i];
}
