// Composition modes and colour filters against hand-worked values; the fast
// blend and rule kernels against their plain references, bit for bit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/pix_blend.h"
#include "graphics/pix_composite.h"
#include "graphics/pix_filter.h"
#include "graphics/pix_kernels.h"
#include "graphics/pix_rule.h"
#include "platform/gpu_device.h"

namespace {

// Each row: a routine applied to (d, s) and the value worked out by hand
// from the per-channel rules (bytes shown as 0xAARRGGBB).
struct PixelCase {
  const char* what;
  int mode;  // composition mode, or one of the filter ids below
  // Destination pixel for a composition mode, and the input pixel for a filter.
  uint32_t d;
  // Source pixel. Among the filters only kColorize reads it, as the colour to tint with.
  uint32_t s;
  uint32_t want;
};
// Modes and filters share PixelCase::mode, so these ids start well above the composition modes in
// the table, which run from -1 to 13.
constexpr int kMono = 100, kSepia = 101, kSwap = 102, kHsv = 103, kRgb = 104, kColorize = 105;

// Runs one case on a copy of its destination and returns the result. The buffer filters work on a
// 1x1 image with the same pixel as input and output, so they must accept being run in place.
uint32_t Apply(const PixelCase& c) {
  uint32_t px = c.d;
  switch (c.mode) {
    case kMono: Pix_Monochrome(&px, 1, 1, &px); return px;
    case kSepia: Pix_Sepia(&px, 1, 1, &px); return px;
    case kSwap: Pix_SwapRedBlue(&px, 1, 1); return px;
    case kHsv: return Pix_RgbToHsv(c.d);
    case kRgb: return Pix_HsvToRgb(c.d);
    case kColorize: Pix_Colorize(c.s, &px, 1, 1, &px); return px;
    default: {
      // Through the rectangle entry point, inside a larger block, so origin
      // and pitch are exercised too.
      uint32_t dst[6] = {7, 7, 7, 7, c.d, 7};
      // The source is 2 pixels wide (pitch 8), so (1, 1) is index 3; the destination is 3 wide
      // (pitch 12), so its (1, 1) is index 4. Swapped pitches or origins would pick up a filler
      // instead of the case's pixel.
      const uint32_t src[4] = {9, 9, 9, c.s};
      Pix_Composite(dst, 1, 1, 12, src, 1, 1, 8, 1, 1, c.mode);
      // The five fillers of 7 add up to 35, so a write beside the target pixel shows up here.
      EXPECT_EQ(dst[0] + dst[1] + dst[2] + dst[3] + dst[5], 35u) << c.what;
      // The single-pixel routine and the rectangle routine must agree for every mode, including
      // those that do nothing.
      EXPECT_EQ(Pix_ComposePixel(c.d, c.s, c.mode), dst[4]) << c.what;
      return dst[4];
    }
  }
}

}  // namespace

TEST(PixTable, CompositionModesAndFilters) {
  // Some rows worked through: "multi" has red 0x80 * 0x80 / 255 = 0x40; "dodge" has red 64 * 255 /
  // (255 - 64) = 85 = 0x55; "sub" has blue 0x40 - 0x50, which stops at 0. HSV values hold the hue
  // in degrees from bit 16 up, then saturation and value in a byte each. "hsv negative hue wraps"
  // gives -30 + 360 = 330 = 0x14A, which needs a ninth bit and so reaches into the alpha byte.
  const PixelCase cases[] = {
      {"normal opaque source", 0, 0x80102030, 0xFF0000FF, 0xFF0000FF},
      {"normal half over opaque", 0, 0xFF0000FF, 0x80FF0000, 0xFF80007F},
      {"normal both translucent", 0, 0x32000064, 0x64C80000, 0x83980016},
      {"normal both transparent: average, alpha 0", 0, 0x000000FF, 0x00FF0000, 0x007F007F},
      {"half-alpha normal", 12, 0x32000064, 0x64C80000, 0x5B6D002B},
      {"back: destination over source", 8, 0x32000064, 0x64C80000, 0x837A0026},
      {"back both transparent", 8, 0x00000003, 0x00000005, 0x00000003},
      {"multi", 1, 0x1180FF40, 0x998080FF, 0x11408040},
      {"screen", 2, 0x1180FF40, 0x998080FF, 0x11C0FFFF},
      {"screen white", 2, 0x11123456, 0x00FFFFFF, 0x11FFFFFF},
      {"screen black", 2, 0x11123456, 0xFF000000, 0x11123456},
      {"dodge", 3, 0x11401020, 0x00408000, 0x11552020},
      {"dodge source 255", 3, 0x11000000, 0x00FFFFFF, 0x11FFFFFF},
      {"invert", 4, 0x11408040, 0x12345678, 0x11BF7FBF},
      {"add", 5, 0x1180FF40, 0x99100120, 0x1190FF60},
      {"trueadd", 7, 0x1180FF40, 0x99100120, 0x1190FF60},
      {"sub", 6, 0x1180FF40, 0x99100150, 0x1170FE00},
      {"write", 9, 0x1180FF40, 0x99100150, 0x99100150},
      {"alpha write", 10, 0x1180FF40, 0x99100150, 0x9980FF40},
      {"alpha multi", 11, 0x1180FF40, 0x99100150, 0x0A80FF40},
      {"mode 13 does nothing", 13, 0x1180FF40, 0x99100150, 0x1180FF40},
      {"mode -1 does nothing", -1, 0x1180FF40, 0x99100150, 0x1180FF40},
      {"mono", kMono, 0x80102030, 0, 0x801C1C1C},
      {"mono white", kMono, 0xFFFFFFFF, 0, 0xFFFFFFFF},
      {"sepia", kSepia, 0x80102030, 0, 0x80191612},
      {"sepia white", kSepia, 0xFFFFFFFF, 0, 0xFFDCC3A4},
      {"red/blue swap", kSwap, 0x80102030, 0, 0x80300C10},
      {"hsv red", kHsv, 0x00FF0000, 0, 0x0000FFFF},
      {"hsv green", kHsv, 0x0000FF00, 0, 0x0078FFFF},
      {"hsv blue", kHsv, 0x000000FF, 0, 0x00F0FFFF},
      {"hsv grey", kHsv, 0x77808080, 0, 0x00000080},
      {"hsv blue-ish", kHsv, 0x00102030, 0, 0x00D2AA30},
      {"hsv negative hue wraps", kHsv, 0x00FF0080, 0, 0x014AFFFF},
      {"rgb from hsv", kRgb, 0x00D2AA30, 0, 0x00102030},
      {"rgb from grey hsv", kRgb, 0x00000080, 0, 0x00808080},
      {"colourise to red", kColorize, 0x80102030, 0x00FF0000, 0x80301010},
      {"colourise keeps grey", kColorize, 0x40808080, 0x00FF0000, 0x40808080},
  };
  // The message is built only when the comparison fails. Running Apply again for it is harmless
  // because the case itself is never modified.
  for (const PixelCase& c : cases) EXPECT_EQ(Apply(c), c.want) << c.what << std::hex << " got 0x" << Apply(c);
}

TEST(PixTable, HsvRoundTripIsCloseAndGreyStaysGrey) {
  for (uint32_t i = 0; i < 4096; ++i) {
    // Multiplying by a large odd constant scatters the 4096 samples over the 24-bit colours, the
    // same ones on each run.
    const uint32_t rgb = (i * 2654435761u) & 0xFFFFFF;
    // Hue is kept in whole degrees and saturation and value in bytes, so the way back cannot be
    // exact; up to 6 per channel is accepted.
    const uint32_t back = Pix_HsvToRgb(Pix_RgbToHsv(rgb));
    for (int sh = 0; sh < 24; sh += 8)
      EXPECT_NEAR(int((back >> sh) & 0xFF), int((rgb >> sh) & 0xFF), 6) << std::hex << rgb;
  }
}

TEST(PixBlend, KernelsByHandAndByCode) {
  // Opacity 255 and source alpha 255 give e = 254, not 255.
  uint32_t d = 0x00000000;
  const uint32_t white = 0xFFFFFFFF;
  // 255 * 255 >> 8 is 254, and 255 * 254 >> 8 is 253, so white over black stops at 0xFD. The
  // result is opaque although the destination's alpha was 0.
  Pix_BlendNormalMmx(&d, 0, 0, 1, 1, 4, &white, 0, 0, 4, 255);
  EXPECT_EQ(d, 0xFFFDFDFDu);
  d = 0x00000000;
  Pix_BlendDodge(&d, 0, 0, 1, 1, 4, &white, 0, 0, 4, 300);  // clamped to 255
  EXPECT_EQ(d, 0xFFFFFFFFu);
  d = 0x00204060;
  Pix_BlendAddMmx(&d, 0, 0, 1, 1, 4, &white, 0, 0, 4, -5);  // clamped to 0: colour kept, alpha set
  EXPECT_EQ(d, 0xFF204060u);

  // The high part of a code does not stop the lookup: 0x13010006 finds the kernel of code 6, while
  // 0x13010008 has none, just like plain 8. Code 7 shares the add kernel.
  EXPECT_EQ(Pix_KernelForBlendCode(0), &Pix_BlendNormalMmx);
  EXPECT_EQ(Pix_KernelForBlendCode(3), &Pix_BlendDodge);
  EXPECT_EQ(Pix_KernelForBlendCode(7), &Pix_BlendAddMmx);
  EXPECT_EQ(Pix_KernelForBlendCode(0x13010006), &Pix_BlendSubtractMmx);
  EXPECT_EQ(Pix_KernelForBlendCode(0x13010008), nullptr);
  EXPECT_EQ(Pix_KernelForBlendCode(8), nullptr);
}

TEST(PixBlend, FastKernelsMatchReferenceBitForBit) {
  std::mt19937 rng(1234);
  // Three spare columns leave room for the widest block at source column 2 (2 + 13 = 15 of 16) and
  // destination column 1.
  const int W = 13, H = 5, pitch = (W + 3) * 4;
  std::vector<uint32_t> src((W + 3) * H), dst0((W + 3) * H);
  for (uint32_t code = 0; code <= 7; ++code) {
    // -3 and 999 lie outside 0 to 255, so both kernels must clamp them alike.
    for (int opacity : {-3, 0, 1, 77, 128, 254, 255, 999}) {
      // Widths on both sides of 4 and 8 exercise whole vector steps as well as the leftover pixels
      // at a row's end.
      for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 13}) {
        for (auto& p : src) {
          p = rng();
          // Corners of the arithmetic: opaque, transparent, black, white.
          if (rng() % 4 == 0) p |= 0xFF000000u;
          // This comes after the opaque step, so a pixel picked by both ends up transparent. The
          // white step below leaves alpha alone, which lets white occur with any alpha.
          if (rng() % 8 == 0) p &= 0x00FFFFFFu;
          if (rng() % 8 == 0) p |= 0x00FFFFFFu;
        }
        for (auto& p : dst0) p = rng() % 8 == 0 ? 0 : rng();
        std::vector<uint32_t> a = dst0, b = dst0;
        // The block covers rows 1 to 3 of 5 in the destination and starts at a different column in
        // the source, so the two sides are aligned differently.
        Pix_KernelForBlendCode(code)(a.data(), 1, 1, width, H - 2, pitch, src.data(), 2, 0, pitch, opacity);
        Pix_ReferenceKernelForBlendCode(code)(b.data(), 1, 1, width, H - 2, pitch, src.data(), 2, 0, pitch, opacity);
        // Whole buffers are compared, so a stray write outside the block fails as well as a wrong
        // pixel inside it.
        ASSERT_EQ(a, b) << "code " << code << " opacity " << opacity << " width " << width;
      }
    }
  }
}

// Every instruction set's table (the portable one included) against the
// reference rules, not only the one this processor picks.
TEST(PixBlend, EveryLevelsKernelsMatchTheReference) {
  std::vector<const PixKernelTable*> tables = {PixKernels_Scalar(), PixKernels_Sse2()};
  // A kernel above the detected level would execute instructions this processor lacks, so the
  // wider tables are added only after the check.
  if (Gpu_DetectedSimdLevel() >= GPUSIMD_AVX2) tables.push_back(PixKernels_Avx2());
  if (Gpu_DetectedSimdLevel() >= GPUSIMD_AVX512) tables.push_back(PixKernels_Avx512());  // null without VBMI
  // Maps a table slot to the blend code of its reference, so the order must match that of
  // t->blend. Slots and codes part after 2: dodge, code 3, has no slot, and slot 3 is invert, code
  // 4.
  const uint32_t codes[kPixOpCount] = {0, 1, 2, 4, 5, 6};  // normal, multiply, screen, invert, add, subtract
  std::mt19937 rng(77);
  const int W = 21, H = 3, pitch = (W + 3) * 4;
  std::vector<uint32_t> src((W + 3) * H), dst0((W + 3) * H);
  for (const PixKernelTable* t : tables) {
    if (!t) continue;
    for (int op = 0; op < kPixOpCount; ++op)
      for (int opacity : {0, 1, 128, 255})
        for (int width : {1, 2, 7, 8, 9, 17, 21}) {
          for (auto& p : src) p = rng() % 5 == 0 ? (rng() | 0xFF000000u) : rng();
          for (auto& p : dst0) p = rng();
          std::vector<uint32_t> a = dst0, b = dst0;
          t->blend[op](a.data(), 1, 1, width, H - 1, pitch, src.data(), 2, 0, pitch, opacity);
          Pix_ReferenceKernelForBlendCode(codes[op])(b.data(), 1, 1, width, H - 1, pitch, src.data(), 2, 0, pitch,
                                                     opacity);
          ASSERT_EQ(a, b) << "op " << op << " opacity " << opacity << " width " << width << " vector " << t->vector;
        }
    for (int progress : {0, 100, 255})
      for (int width : {1, 5, 8, 13, 21}) {
        std::vector<uint32_t> o(src.size()), n(src.size()), r(src.size());
        for (size_t i = 0; i < o.size(); ++i) o[i] = rng(), n[i] = rng(), r[i] = rng();
        std::vector<uint32_t> a = dst0, b = dst0;
        // The inputs are passed as whole frames with the block's origin (1, 1), but the output
        // pointer must already stand at the block's corner: pitch / 4 + 1 skips one row and one
        // column. The last argument is the table row of this progress. The reference below takes
        // the frame's start for the output too.
        t->rule(o.data(), n.data(), r.data(), a.data() + pitch / 4 + 1, 1, 1, width, H - 1, pitch, pitch,
                Pix_RuleMixTable() + progress * kPixRuleLevels);
        Pix_RuleBlendRef(o.data(), n.data(), r.data(), b.data(), 1, 1, width, H - 1, pitch, progress);
        ASSERT_EQ(a, b) << "rule " << progress << " width " << width << " vector " << t->vector;
      }
  }
}

// Every level's rule mix, from rule pixels and from rule values, over every
// progress row and every rule value (the upper half of the row too), at
// widths around each level's step, against the reference; the rows beside
// the block keep their pixels.
TEST(PixRule, EveryLevelsMixMatchesTheReferenceAtEveryProgress) {
  std::vector<const PixKernelTable*> tables = {PixKernels_Scalar(), PixKernels_Sse2()};
  if (Gpu_DetectedSimdLevel() >= GPUSIMD_AVX2) tables.push_back(PixKernels_Avx2());
  if (Gpu_DetectedSimdLevel() >= GPUSIMD_AVX512) tables.push_back(PixKernels_Avx512());
  std::mt19937 rng(5);
  // The widest block, 69 pixels from column 1, ends at column 70 of 72, so there are pixels to
  // guard on both sides.
  const int W = 70, H = 5, pitch = (W + 2) * 4;
  std::vector<uint32_t> o((W + 2) * H), n(o.size()), r(o.size()), out0(o.size());
  for (size_t i = 0; i < o.size(); ++i) {
    o[i] = rng();
    n[i] = rng();
    // 7 shares no factor with 256, so any 256 pixels in a row hold each value once, and the buffer
    // has 360. The upper 24 bits are noise that the mix must ignore.
    r[i] = (rng() & 0xFFFFFF00u) | uint32_t((i * 7) & 255);  // every rule value
    out0[i] = rng();
  }
  // Differs from the 72 pixels of a frame row, so a kernel that steps through the values with the
  // pixels' stride reads the wrong ones.
  constexpr int kValuePitch = W + 9;
  std::vector<uint8_t> values(size_t(kValuePitch) * H, 0xEE);
  for (int y = 0; y < H; ++y)
    Pix_RuleValues(r.data() + size_t(y) * (W + 2), W + 2, values.data() + size_t(y) * kValuePitch);
  for (const PixKernelTable* t : tables) {
    if (!t) continue;
    for (int progress = 0; progress < 256; ++progress)
      for (int width : {1, 15, 16, 17, 31, 33, 48, 63, 69}) {
        std::vector<uint32_t> a = out0, b = out0;
        t->rule(o.data(), n.data(), r.data(), a.data() + pitch / 4 + 1, 1, 1, width, H - 1, pitch, pitch,
                Pix_RuleMixTable() + progress * kPixRuleLevels);
        Pix_RuleBlendRef(o.data(), n.data(), r.data(), b.data(), 1, 1, width, H - 1, pitch, progress);
        ASSERT_EQ(a, b) << "progress " << progress << " width " << width << " vector " << t->vector;
        // The rule as its values, rows at their own pitch.
        std::vector<uint32_t> c = out0;
        // The value pitch is in bytes, one per value, and stands between the pitch of the input
        // frames and that of the output.
        t->ruleValues(o.data(), n.data(), values.data(), c.data() + pitch / 4 + 1, 1, 1, width, H - 1, pitch,
                      kValuePitch, pitch, Pix_RuleMixTable() + progress * kPixRuleLevels);
        ASSERT_EQ(c, b) << "values, progress " << progress << " width " << width << " vector " << t->vector;
      }
  }
}

// A mix made in whole rows into pieces (tile textures, say), over a band of
// rows or all of them, from the rule's pixels or its values: each piece holds
// what the frame-sized mix has in its rectangle, overlapping pieces alike,
// and nothing beside its rectangle.
TEST(PixRule, PiecesGetTheFrameMixOfTheirRectangles) {
  std::mt19937 rng(8);
  const int W = 61, H = 23, pitch = W * 4;
  // The mix keeps the alpha already in the output, so the frame and the piece buffers below must
  // start from the same fill for their pixels to compare equal.
  std::vector<uint32_t> o(W * H), n(o.size()), r(o.size()), whole(o.size(), 0x11000000u);
  for (size_t i = 0; i < o.size(); ++i) o[i] = rng(), n[i] = rng(), r[i] = rng();
  const int progress = 141;
  Pix_RuleBlend(o.data(), n.data(), r.data(), whole.data(), 0, 0, W, H, pitch, progress);
  std::vector<uint8_t> values(o.size());
  Pix_RuleValues(r.data(), r.size(), values.data());
  struct Box {
    int l, t, r, b;
  };
  // Right and bottom are exclusive. The first four overlap by two columns (29 and 30) and two rows
  // (10 and 11) and together cover the frame; the last is a single pixel inside the first. The
  // largest extents, 32 wide and 13 high, fit the 40 x 16 buffers from (2, 1).
  const Box boxes[] = {{0, 0, 31, 12}, {29, 0, 61, 12}, {0, 10, 31, 23}, {29, 10, 61, 23}, {5, 3, 6, 4}};
  constexpr int kOut = 40;  // every piece's buffer: 40 x 16, block at (2, 1)
  // With the band 4 to 17 the one-pixel box, which lies on row 3, gets no rows at all and its
  // buffer must stay as filled.
  for (auto [top, bottom] : {std::pair{0, H}, std::pair{4, 17}}) {
    std::vector<std::vector<uint32_t>> bufs;
    std::vector<PixRulePiece> pieces;
    for (size_t i = 0; i < std::size(boxes); ++i) bufs.emplace_back(kOut * 16, 0x11000000u);
    for (size_t i = 0; i < std::size(boxes); ++i) {
      const Box& bx = boxes[i];
      // The piece holds a raw pointer into bufs, which must outlive the mix. It stands for the
      // box's own corner (l, t) even when the band starts lower: with top 4, the first box's first
      // written row is its fifth.
      pieces.push_back(PixRulePiece{bx.l, bx.t, bx.r, bx.b, bufs[i].data() + kOut + 2, kOut * 4});
    }
    Pix_RuleBlendPieces(o.data(), n.data(), r.data(), pitch, top, bottom, pieces.data(), int(pieces.size()),
                        progress);
    // The same from the rule's values into a second set of buffers.
    std::vector<std::vector<uint32_t>> fromValues(bufs.size(), std::vector<uint32_t>(kOut * 16, 0x11000000u));
    std::vector<PixRulePiece> valuePieces = pieces;
    for (size_t i = 0; i < valuePieces.size(); ++i) valuePieces[i].out = fromValues[i].data() + kOut + 2;
    Pix_RuleBlendPiecesOfValues(o.data(), n.data(), values.data(), pitch, W, top, bottom, valuePieces.data(),
                                int(valuePieces.size()), progress);
    for (size_t i = 0; i < bufs.size(); ++i) ASSERT_EQ(fromValues[i], bufs[i]) << "values, piece " << i;
    for (size_t i = 0; i < std::size(boxes); ++i) {
      const Box& bx = boxes[i];
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < kOut; ++x) {
          // Maps a buffer position back to the frame, undoing the block's offset of (2, 1): for
          // the second box, buffer (2, 1) is frame (29, 0).
          const int fx = bx.l + x - 2, fy = bx.t + y - 1;
          const bool inside = fx >= bx.l && fx < bx.r && fy >= bx.t && fy < bx.b && fy >= top && fy < bottom;
          const uint32_t want = inside ? whole[size_t(fy) * W + fx] : 0x11000000u;
          ASSERT_EQ(bufs[i][size_t(y) * kOut + x], want) << "piece " << i << " at " << x << "," << y;
        }
    }
  }
}

TEST(PixRule, TableCornersAndSpotValues) {
  // An entry sits at progress * 256 + rule value and is the weight of the new picture. Progress 0
  // must therefore show only the old picture and 255 only the new one, whatever the rule holds.
  const uint8_t* t = Pix_RuleMixTable();
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(t[v], 0) << v;
    EXPECT_EQ(t[255 * 256 + v], 255) << v;
  }
  // Worked out from the cosine ease: (progress, rule value) -> entry.
  EXPECT_EQ(t[128 * 256 + 100], 145);
  // At one progress a higher rule value lags behind: row 128 has 145 for value 100 but still 0 for
  // 193. Low rule values change over first.
  EXPECT_EQ(t[128 * 256 + 193], 0);
  EXPECT_EQ(t[64 * 256 + 0], 157);
  EXPECT_EQ(t[200 * 256 + 150], 255);
  EXPECT_EQ(t[100 * 256 + 50], 168);
}

TEST(PixRule, BlendMatchesReferenceAndKeepsAlpha) {
  std::mt19937 rng(99);
  const int W = 11, H = 4, pitch = (W + 2) * 4;
  std::vector<uint32_t> o((W + 2) * H), n(o.size()), r(o.size()), out0(o.size());
  // -1 and 300 lie outside the table's rows, so Pix_RuleBlend has to bring them into range before
  // indexing, with the same result as the reference.
  for (int progress : {-1, 0, 64, 128, 200, 255, 300}) {
    for (int width : {1, 3, 4, 5, 8, 11}) {
      for (size_t i = 0; i < o.size(); ++i) {
        o[i] = rng();
        n[i] = rng();
        r[i] = rng();
        out0[i] = rng();
      }
      std::vector<uint32_t> a = out0, b = out0;
      Pix_RuleBlend(o.data(), n.data(), r.data(), a.data(), 1, 1, width, H - 1, pitch, progress);
      Pix_RuleBlendRef(o.data(), n.data(), r.data(), b.data(), 1, 1, width, H - 1, pitch, progress);
      ASSERT_EQ(a, b) << progress << " " << width;
      // Neither the old nor the new picture's alpha may reach the output, inside the block or
      // beside it.
      for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i] >> 24, out0[i] >> 24);
    }
  }
  // Into another buffer with its own pitch (a texture's rows): the pixels the
  // frame-sized output gets, at every level.
  for (int progress : {0, 77, 255})
    for (int width : {1, 7, 8, 9, 11}) {
      for (size_t i = 0; i < o.size(); ++i) {
        o[i] = rng();
        n[i] = rng();
        r[i] = rng() | (i % 3 == 0 ? 0xFFu : 0u);  // the top entries too
        out0[i] = rng();
      }
      std::vector<uint32_t> a = out0;
      Pix_RuleBlend(o.data(), n.data(), r.data(), a.data(), 1, 1, width, H - 1, pitch, progress);
      const int outPitch = 64 * 4;
      std::vector<uint32_t> c(64 * H, 0x5A5A5A5Au);
      // Seeds the texture's block with the pixels the frame-sized output started from. Their alpha
      // survives the mix, so the comparison would fail on the marker's 0x5A without this.
      for (int y = 0; y < H - 1; ++y)
        for (int x = 0; x < width; ++x) c[y * 64 + 3 + x] = out0[(y + 1) * (W + 2) + 1 + x];
      // The origin (1, 1) applies to the three inputs only; c.data() + 3 is already the block's
      // corner.
      Pix_RuleBlendTo(o.data(), n.data(), r.data(), 1, 1, width, H - 1, pitch, c.data() + 3, outPitch, progress);
      for (int y = 0; y < H - 1; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(c[y * 64 + 3 + x], a[(y + 1) * (W + 2) + 1 + x]) << progress << " " << width;
      // The markers on either side of the first row must survive, which catches a vector step that
      // writes past the width.
      ASSERT_EQ(c[2], 0x5A5A5A5Au);
      ASSERT_EQ(c[3 + width], 0x5A5A5A5Au);
    }
  // By hand: mix 145 of new 200 and old 100 -> 200*145/256 + (100*110 >> 8) = 113 + 42.
  const uint32_t oldPx = 0x00646464, newPx = 0x00C8C8C8, rule = 0x00000064;
  // Progress 128 with rule value 0x64 = 100 selects the entry 145, and the old picture gets 255 -
  // 145 = 110. 113 + 42 is 155 = 0x9B in each channel, and the alpha 0xAB set here stays although
  // both pictures have 0.
  uint32_t out = 0xAB000000;
  Pix_RuleBlend(&oldPx, &newPx, &rule, &out, 0, 0, 1, 1, 4, 128);
  EXPECT_EQ(out, 0xAB9B9B9Bu);
}
