// Rectangle regions with corner values: union, overlap sums, cut merging and
// subtraction.
#include "scene/fx2_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Builds a piece from its edges and its corner values in the order top left, top right, bottom
// left, bottom right; corners left out are zero.
RectPiece R(float l, float t, float r, float b, float tl = 0, float tr = 0, float bl = 0, float br = 0) {
  RectPiece p;
  p.left = l, p.top = t, p.right = r, p.bottom = b;
  p.valueTL = tl, p.valueTR = tr, p.valueBL = bl, p.valueBR = br;
  return p;
}

// Right and bottom edges are excluded, so rectangles that touch share no point: x = 10 belongs to
// the one that starts at 10.
bool Inside(const RectPiece& p, float x, float y) { return x >= p.left && x < p.right && y >= p.top && y < p.bottom; }

// The pieces of a go into list 1 and those of b into list 2. Within one list the cases use no
// overlapping pieces, so a point takes at most one value from each side.
struct UnionCase {
  const char* name;
  std::vector<RectPiece> a, b;
};

// Every sample point is covered once by the result when it lies in either
// input, never otherwise, and carries the sum of the inputs' values (the
// cases stay below the cap, which applies per corner).
TEST(RectRegionTest, CombineCoversTheUnionOnceWithSummedValues) {
  const UnionCase cases[] = {
      {"partial overlap", {R(0, 0, 40, 30, 0, 100, 50, 150)}, {R(20, 10, 60, 50, 10, 10, 90, 90)}},
      {"inside", {R(0, 0, 50, 50, 128, 128, 128, 128)}, {R(10, 10, 20, 30, 0, 100, 0, 100)}},
      {"disjoint", {R(0, 0, 10, 10, 5, 5, 5, 5)}, {R(20, 20, 30, 30, 7, 7, 7, 7)}},
      {"touching edges", {R(0, 0, 10, 10, 1, 2, 3, 4)}, {R(10, 0, 20, 10, 9, 9, 9, 9)}},
      {"two over one", {R(0, 0, 30, 20, 128, 128, 128, 128), R(30, 0, 60, 20, 0, 64, 0, 64)},
       {R(10, 5, 50, 40, 100, 100, 100, 100)}},
      {"band over tiles",
       {R(0, 0, 25, 25, 128, 128, 128, 128), R(25, 0, 50, 25, 128, 128, 128, 128),
        R(0, 25, 25, 50, 128, 128, 128, 128), R(25, 25, 50, 50, 128, 128, 128, 128)},
       {R(15, 0, 35, 50, 100, 0, 100, 0)}},
  };
  for (const UnionCase& c : cases) {
    SCOPED_TRACE(c.name);
    RectRegion region;
    for (const auto& p : c.a) region.Add(1, p);
    for (const auto& p : c.b) region.Add(2, p);
    // Combine puts its result into list 3, and Rewind sets the reading position back to the start
    // before Next walks the list.
    region.Combine();
    region.Rewind();
    std::vector<RectPiece> out;
    while (const RectPiece* p = region.Next(3)) out.push_back(*p);
    // Samples lie at half positions, so none falls on the whole-numbered edges of the inputs. The
    // grid of 70 by 60 reaches past the inputs, which also tests points that must stay uncovered.
    for (float y = 0.5f; y < 60; y += 1.0f) {
      for (float x = 0.5f; x < 70; x += 1.0f) {
        float want = 0;
        bool covered = false;
        for (const auto* list : {&c.a, &c.b}) {
          for (const auto& p : *list) {
            if (Inside(p, x, y)) {
              covered = true;
              // In the case "inside" at (10.5, 10.5) the first rectangle gives 128 and the second,
              // rising from 0 to 100 over 10 units, gives 5, so 133 is wanted.
              want += Rect_ValueAt(p, x, y);
            }
          }
        }
        want = std::min(want, 255.0f);
        int hits = 0;
        float got = 0;
        for (const auto& p : out) {
          if (Inside(p, x, y)) {
            ++hits;
            got = Rect_ValueAt(p, x, y);
          }
        }
        // Exactly one piece may cover a point. Two would apply the value twice when the pieces are
        // drawn, and none would leave a hole.
        ASSERT_EQ(hits, covered ? 1 : 0) << x << "," << y;
        if (covered) {
          ASSERT_NEAR(got, want, 0.01f) << x << "," << y;
        }
      }
    }
  }
}

TEST(RectRegionTest, OverlapOfTwoHalvesIsCappedAt255) {
  RectRegion region;
  region.Add(1, R(0, 0, 10, 10, 128, 128, 128, 128));
  region.Add(2, R(0, 0, 10, 10, 128, 128, 128, 128));
  region.Combine();
  region.Rewind();
  const RectPiece* p = region.Next(3);
  ASSERT_NE(p, nullptr);
  // 128 + 128 is 256, one above the cap. As the rectangles are identical, the result is a single
  // piece and the next read finds the end of the list.
  EXPECT_FLOAT_EQ(p->valueTL, 255);
  EXPECT_FLOAT_EQ(p->valueBR, 255);
  EXPECT_EQ(region.Next(3), nullptr);
}

TEST(RectRegionTest, CutsMergeOnlyWithTheSameExtent) {
  struct Case {
    const char* name;
    RectPiece p, q;
    size_t cutsAfter;
    RectPiece merged;
  };
  // Two cuts may merge when their union is itself a rectangle: same left and right, or same top
  // and bottom, with no gap between. In "edge without extent" the widths are 10 and 8, so one
  // merged cut would remove an area that neither covers; in "same extent, apart" it would remove
  // the strip from 3 to 5.
  const Case cases[] = {
      {"vertical touch", R(0, 2, 10, 5), R(0, 5, 10, 8), 1, R(0, 2, 10, 8)},
      {"vertical overlap", R(0, 2, 10, 6), R(0, 4, 10, 9), 1, R(0, 2, 10, 9)},
      {"horizontal touch", R(0, 0, 4, 10), R(4, 0, 7, 10), 1, R(0, 0, 7, 10)},
      {"edge without extent", R(0, 0, 10, 5), R(0, 5, 8, 10), 2, {}},
      {"same extent, apart", R(0, 0, 10, 3), R(0, 5, 10, 8), 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectNode n(R(0, 0, 20, 20));
    n.AddCut(c.p);
    n.AddCut(c.q);
    n.Subtract();
    ASSERT_EQ(n.cuts.size(), c.cutsAfter);
    // The expected rectangle is filled in just for the cases that merge; the others leave it empty
    // and are judged by the count.
    if (c.cutsAfter == 1) {
      EXPECT_EQ(n.cuts[0].left, c.merged.left);
      EXPECT_EQ(n.cuts[0].top, c.merged.top);
      EXPECT_EQ(n.cuts[0].right, c.merged.right);
      EXPECT_EQ(n.cuts[0].bottom, c.merged.bottom);
    }
  }
}

TEST(RectRegionTest, SubtractSplitsAroundCutsAndInterpolates) {
  // A cut over the whole rectangle leaves nothing.
  RectNode whole(R(0, 0, 10, 10));
  // The cut reaches 5 units past each side, so clipping to the rectangle is tested as well.
  whole.AddCut(R(-5, -5, 15, 15));
  whole.Subtract();
  EXPECT_EQ(whole.NextPiece(), nullptr);

  // A hole in the middle leaves left, right, top and bottom pieces whose
  // corner values follow the rectangle's ramp.
  RectNode n(R(0, 0, 100, 100, 0, 100, 0, 100));
  n.AddCut(R(40, 30, 60, 70));
  n.Subtract();
  std::vector<RectPiece> pieces;
  while (const RectPiece* p = n.NextPiece()) pieces.push_back(*p);
  ASSERT_EQ(pieces.size(), 4u);
  float area = 0;
  for (const auto& p : pieces) {
    area += (p.right - p.left) * (p.bottom - p.top);
    // The ramp runs from 0 to 100 over a width of 100, so the value at a point equals its x. A
    // correctly interpolated corner therefore carries its own left or right edge as its value.
    EXPECT_NEAR(p.valueTL, p.left, 1e-4);
    EXPECT_NEAR(p.valueTR, p.right, 1e-4);
  }
  // 10000 less the hole of 20 by 40 is 9200; a gap or an overlap between the four pieces would
  // change the sum.
  EXPECT_FLOAT_EQ(area, 100 * 100 - 20 * 40);
}

TEST(RectRegionTest, AddToListZeroClearsAndNextSkipsNothingLive) {
  RectRegion region;
  region.Add(1, R(0, 0, 1, 1));
  region.Add(3, R(0, 0, 1, 1));
  EXPECT_EQ(region.Size(1), 1u);
  // List number 0 is a command to clear: both filled lists end up empty and the piece passed along
  // is not stored in them.
  region.Add(0, R(0, 0, 1, 1));
  EXPECT_EQ(region.Size(1), 0u);
  EXPECT_EQ(region.Size(3), 0u);
  EXPECT_EQ(region.Next(3), nullptr);
  // A list number that does not exist reads as an empty list.
  EXPECT_EQ(region.Next(7), nullptr);
}

}  // namespace
