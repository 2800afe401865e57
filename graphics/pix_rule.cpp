/*
 * Mixes an old and a new frame, weighing them per pixel by a table entry found from the progress
 * and the rule value. The blend functions clamp the progress, select one 256-byte row of the
 * shared table and pass it to a kernel from PixKernels(), or to the plain loop in
 * Pix_RuleBlendRef. The variants differ in where the output lies and in whether the rule comes as
 * pixels or as single bytes.
 */
#include "graphics/pix_rule.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "graphics/pix_kernels.h"

namespace {

struct RuleTable {
  uint8_t entry[kPixRuleLevels * kPixRuleLevels];
  uint8_t spare[4] = {};  // the vector look-ups read four bytes at an entry
  RuleTable() {
    for (int p = 0; p < kPixRuleLevels; ++p) {
      // The threshold runs from 0 to 383, which is 255 + 128, so at full progress even rule value
      // 255 has passed the whole 128-wide ramp and each entry is 255. At progress 0 each entry is
      // 0.
      const int k = 383 * p / 255;
      for (int v = 0; v < kPixRuleLevels; ++v) {
        uint8_t e = 0;
        if (v <= k) {
          // At progress 128, k = 192: value 64 gives c = 255 and entry 255, value 128 gives c =
          // 127 and entry 74, and value 200 is still 0. The cosine makes the change start slowly.
          const int c = (k - v) * 255 / 128;
          e = c >= 255 ? 255 : static_cast<uint8_t>((1.0 - std::cos(c * 1.57079632675 / 255)) * 255);
        }
        entry[p * kPixRuleLevels + v] = e;
      }
    }
  }
};

inline int Clamp(int progress) { return progress < 0 ? 0 : progress > 255 ? 255 : progress; }

// Each product is cut to whole numbers by itself, so the sum is at most 254: with b = 0 an old 200
// becomes 200 * 255 >> 8 = 199. keep supplies the alpha byte only.
inline uint32_t MixPixel(uint32_t o, uint32_t n, uint32_t keep, int b) {
  uint32_t out = keep & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) {
    const int nc = (n >> sh) & 0xFF, oc = (o >> sh) & 0xFF;
    out |= static_cast<uint32_t>(nc * b / 256 + ((oc * (255 - b)) >> 8)) << sh;
  }
  return out;
}

template <typename T>
inline T* Row(T* base, int x, int y, int pitch) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  // y steps by bytes, x by pixels, hence the cast back before x is added.
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + static_cast<ptrdiff_t>(y) * pitch) + x;
}

}  // namespace

const uint8_t* Pix_RuleMixTable() {
  static const RuleTable table;
  return table.entry;
}

void Pix_RuleBlendRef(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, uint32_t* out, int x,
                      int y, int width, int height, int pitch, int progress) {
  if (!oldFrame || !newFrame || !rule || !out || width <= 0 || height <= 0) return;
  const uint8_t* mix = Pix_RuleMixTable() + Clamp(progress) * kPixRuleLevels;
  for (int r = 0; r < height; ++r) {
    const uint32_t* o = Row(oldFrame, x, y + r, pitch);
    const uint32_t* n = Row(newFrame, x, y + r, pitch);
    const uint32_t* m = Row(rule, x, y + r, pitch);
    uint32_t* d = Row(out, x, y + r, pitch);
    // The output pixel is passed in before it is overwritten, which is how its alpha survives.
    for (int i = 0; i < width; ++i) d[i] = MixPixel(o[i], n[i], d[i], mix[m[i] & 0xFF]);
  }
}

void Pix_RuleBlend(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, uint32_t* out, int x,
                   int y, int width, int height, int pitch, int progress) {
  if (!oldFrame || !newFrame || !rule || !out || width <= 0 || height <= 0) return;
  // The kernel offsets the frames and the rule by (x, y) itself but expects out at the first pixel
  // to write, so only out is moved here.
  PixKernels().rule(oldFrame, newFrame, rule, Row(out, x, y, pitch), x, y, width, height, pitch, pitch,
                    Pix_RuleMixTable() + Clamp(progress) * kPixRuleLevels);
}

void Pix_RuleBlendTo(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, int x, int y, int width,
                     int height, int pitch, uint32_t* out, int outPitch, int progress) {
  if (!oldFrame || !newFrame || !rule || !out || width <= 0 || height <= 0) return;
  PixKernels().rule(oldFrame, newFrame, rule, out, x, y, width, height, pitch, outPitch,
                    Pix_RuleMixTable() + Clamp(progress) * kPixRuleLevels);
}

namespace {

template <typename R, typename Kernel>
void MixPieces(const uint32_t* oldFrame, const uint32_t* newFrame, const R* rule, int pitch, int rulePitch, int top,
               int bottom, const PixRulePiece* pieces, int count, int progress, Kernel kernel) {
  if (!oldFrame || !newFrame || !rule || !pieces || count <= 0) return;
  const uint8_t* mix = Pix_RuleMixTable() + Clamp(progress) * kPixRuleLevels;
  // Frame rows form the outer loop, and each kernel call covers one row of one piece.
  for (int y = top; y < bottom; ++y) {
    for (int i = 0; i < count; ++i) {
      const PixRulePiece& p = pieces[i];
      // Pieces that miss this row, have no width or have no output are passed over, so the caller
      // need not trim the list to [top, bottom).
      if (y < p.top || y >= p.bottom || p.left >= p.right || !p.out) continue;
      // Output rows count from the piece's own top: with top = 10, frame row 12 goes to output row
      // 2. The column is 0 because out already stands for p.left.
      kernel(oldFrame, newFrame, rule, Row(p.out, 0, y - p.top, p.outPitch), p.left, y, p.right - p.left, 1, pitch,
             rulePitch, p.outPitch, mix);
    }
  }
}

}  // namespace

void Pix_RuleBlendPieces(const uint32_t* oldFrame, const uint32_t* newFrame, const uint32_t* rule, int pitch, int top,
                         int bottom, const PixRulePiece* pieces, int count, int progress) {
  const PixRuleKernel kernel = PixKernels().rule;
  // A pixel rule shares the frames' pitch, so the lambda drops the separate rule pitch that this
  // kernel type does not take.
  MixPieces(oldFrame, newFrame, rule, pitch, pitch, top, bottom, pieces, count, progress,
            [kernel](const uint32_t* o, const uint32_t* n, const uint32_t* r, uint32_t* out, int x, int y, int w,
                     int h, int p, int, int outPitch, const uint8_t* mix) {
              kernel(o, n, r, out, x, y, w, h, p, outPitch, mix);
            });
}

void Pix_RuleBlendPiecesOfValues(const uint32_t* oldFrame, const uint32_t* newFrame, const uint8_t* values, int pitch,
                                 int valuePitch, int top, int bottom, const PixRulePiece* pieces, int count,
                                 int progress) {
  MixPieces(oldFrame, newFrame, values, pitch, valuePitch, top, bottom, pieces, count, progress,
            PixKernels().ruleValues);
}

void Pix_RuleValues(const uint32_t* rule, size_t count, uint8_t* values) {
  if (!rule || !values) return;
  // The cast keeps the low byte, the same one the pixel form masks out.
  for (size_t i = 0; i < count; ++i) values[i] = static_cast<uint8_t>(rule[i]);
}
