/*
 * Pins down small shared helpers for rectangles, random numbers, scaled division, texture tiling,
 * angles, XOR text and bounded copies, with attention to the edges of their ranges. The random
 * tests run on a fake clock and seed the generator before each test, because Sys_Random depends on
 * the time, the generator and a call counter together. The other tests need no setup and compare
 * results with fixed values.
 */
#include "core/base/sys_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/base/clock_engine.h"
#include "core/base/data_keys.h"
#include "platform/plat_time.h"

namespace {


class SysUtilRandom : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_SeedRandomWith(7);
  }
  CFakeClock clock_{0x12345};
  // Declared after clock_, whose address it takes, so it is also destroyed first and does not
  // outlive the clock.
  CScopedClock scope_{&clock_};
};

TEST(SysUtilRect, IntersectAndUnion) {
  Rect out{9, 9, 9, 9};
  // Touching edges do not overlap and leave out untouched.
  EXPECT_EQ(Gfx_IntersectRect({0, 0, 10, 10}, {10, 0, 20, 10}, &out), 0);
  EXPECT_EQ(out.left, 9);
  EXPECT_EQ(Gfx_IntersectRect({0, 0, 10, 10}, {5, -5, 20, 6}, &out), 1);
  EXPECT_EQ(out.left, 5);
  EXPECT_EQ(out.top, 0);
  EXPECT_EQ(out.right, 10);
  EXPECT_EQ(out.bottom, 6);
  EXPECT_EQ(Gfx_UnionRect({0, 5, 10, 10}, {-3, 7, 4, 30}, &out), 1);
  EXPECT_EQ(out.left, -3);
  EXPECT_EQ(out.top, 5);
  EXPECT_EQ(out.right, 10);
  EXPECT_EQ(out.bottom, 30);
}

TEST_F(SysUtilRandom, EngineRandHasFifteenBitRangeAndIsSeedable) {
  int32_t lo = 1 << 30, hi = -1;
  std::vector<int32_t> first;
  for (int i = 0; i < 20000; ++i) {
    const int32_t v = Sys_Rand15();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    if (i < 8) first.push_back(v);
  }
  EXPECT_GE(lo, 0);
  EXPECT_LE(hi, kSysRandMax);
  EXPECT_GT(hi, 32000);  // the whole range is used
  Sys_SeedRandomWith(7);
  for (int32_t v : first) EXPECT_EQ(Sys_Rand15(), v);
  const float u = Sys_RandUnit();
  EXPECT_GE(u, 0.0f);
  EXPECT_LT(u, 1.0f);
}

TEST_F(SysUtilRandom, RandomFollowsTimerPlusRandPlusCounter) {
  // Replay the formula with a second generator seeded the same way.
  Sys_SeedRandomWith(99);
  std::vector<int32_t> rands;
  for (int i = 0; i < 5; ++i) rands.push_back(Sys_Rand15());
  Sys_SeedRandomWith(99);
  for (uint32_t i = 0; i < 5; ++i) {
    // The start time 0x12345 exceeds 16 bits, so the mask matters: it leaves 0x2345, or 9029. With
    // a draw of 100 the first call gives (9029 + 100 + 1) % 1000 = 130.
    const uint32_t expect = ((clock_.NowMs() & 0xFFFF) + static_cast<uint32_t>(rands[i]) + (i + 1)) % 1000u;
    EXPECT_EQ(Sys_Random(1000), static_cast<int32_t>(expect));
  }
}

TEST_F(SysUtilRandom, LimitsAndRanges) {
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Sys_Random(1), 0);
  EXPECT_EQ(Sys_Random(0), 0);
  EXPECT_EQ(Sys_Random(-5), 0);
  EXPECT_EQ(Sys_Random31(0), 0);
  EXPECT_EQ(Sys_Random31(-1), 0);
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    clock_.Advance(3);
    const int32_t v = Sys_Random31(1000000);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 1000000);
    // Ten buckets of 100000 each; a 16-bit value would stay below 65536 and fill only the first.
    seen.insert(v / 100000);
  }
  EXPECT_EQ(seen.size(), 10u);  // reaches all of a range far above 16 bits
}

TEST(SysUtilMulDiv, WindowsSemantics) {
  struct Case {
    int32_t a, b, c, want;
  } cases[] = {
      {10, 10, 3, 33},   {10, 10, -3, -33},  {5, 1, 2, 3},      {-5, 1, 2, -3},
      {5, -1, -2, 3},    {7, 1, 2, 4},       {1, 1, 0, -1},     {0, 5, 0, -1},
      {INT32_MAX, 2, 2, INT32_MAX},          {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {INT32_MAX, 4, 2, -1},                 {INT32_MIN, 1, -1, -1},
      {65536, 65536, 65536, 65536},          {-2, 3, 4, -2},  // -1.5 rounds away from zero
  };
  // Halves round away from zero, as 5 * 1 / 2 = 2.5 gives 3. A zero divisor or a result beyond 32
  // bits gives -1: INT32_MIN / -1 would be 2147483648. Since -1 can also be a true quotient, it is
  // no sure sign of failure.
  for (const Case& k : cases) EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.want) << k.a << "*" << k.b << "/" << k.c;
}

TEST(SysUtilTiling, ChoosesLeastCostTies_ToLarger) {
  struct Case {
    uint32_t flags;
    int32_t w, h, size, cols, rows;
  } cases[] = {
      {kTileExact, 100, 100, 128, 1, 1},
      {kTileSingle, 300, 20, 512, 1, 1},
      {kTileSingle | kTileExact, 256, 10, 256, 1, 1},
      {kTileSingle, 30, 30, 32, 1, 1},
      {kTileExact, 256, 600, 256, 1, 3},
      {kTileExact, 32, 32, 32, 1, 1},      // 4096 against 12288...
      {0, 254, 254, 256, 1, 1},
      {0, 255, 600, 256, 2, 3},
      {0, 30, 30, 32, 1, 1},
      {0, 31, 31, 64, 1, 1},               // 2x2x4096 = 16384 > 12288
      {0, 0, 0, 256, 0, 0},
  };
  for (const Case& k : cases) {
    int32_t cols = -1, rows = -1;
    // Without flags a tile side loses two pixels: 254 fits one tile of 256 but 255 needs two
    // columns, and 600 needs three rows. kTileExact uses the full side, so 256 fits one column.
    EXPECT_EQ(Tex_ChooseTiling(k.flags, k.w, k.h, &cols, &rows), k.size) << k.flags << " " << k.w << "x" << k.h;
    EXPECT_EQ(cols, k.cols);
    EXPECT_EQ(rows, k.rows);
  }
}

TEST(SysUtilAngle, Directions) {
  EXPECT_NEAR(Sys_AngleBetween(1, 0, 1, 1), 270.0f, 1e-3);
  EXPECT_NEAR(Sys_AngleBetween(1, 0, 0, 0), 0.0f, 1e-3);
  EXPECT_NEAR(Sys_AngleBetween(0, 1, 1, 1), 90.0f, 1e-3);
  // All-zero input has no direction; the result must still be a number from 0 up to but not
  // including 360.
  const float z = Sys_AngleBetween(0, 0, 0, 0);
  EXPECT_FALSE(std::isnan(z));
  EXPECT_GE(z, 0.0f);
  EXPECT_LT(z, 360.0f);
}

TEST(SysUtilXor, RoundTripsAndUsesSharedStep) {
  std::vector<uint8_t> data(600);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> copy = data;
  File_XorDescramble(copy.data(), copy.size(), DataKeys::kTextPoolKey);
  EXPECT_EQ(copy[0], static_cast<uint8_t>(data[0] ^ DataKeys::kTextPoolKey));
  // The key grows by the step for each byte and wraps at 8 bits; starting again from the same key
  // in the second call makes XOR undo itself.
  EXPECT_EQ(copy[1], static_cast<uint8_t>(data[1] ^ static_cast<uint8_t>(DataKeys::kTextPoolKey + DataKeys::kTextPoolStep)));
  File_XorDescramble(copy.data(), copy.size(), DataKeys::kTextPoolKey);
  EXPECT_EQ(copy, data);
}

TEST(SysUtilText, BoundedCopyCutsOnCharacterBoundary) {
  char buf[256];
  // 127 double-byte characters (254 bytes) then one more: 256 bytes of text.
  std::string s;
  for (int i = 0; i < 128; ++i) s += "\x82\xa0";
  EXPECT_EQ(Sys_CopyTextBounded(buf, sizeof buf, s.c_str()), 254u);
  EXPECT_EQ(buf[254], 0);
  // One ASCII byte first shifts the pairs: the cut still keeps whole pairs.
  std::string t = "A" + s;
  // The buffer leaves 255 bytes for text: one ASCII byte and 127 pairs fill it exactly, while two
  // ASCII bytes leave room for 126 pairs, 254 in all.
  EXPECT_EQ(Sys_CopyTextBounded(buf, sizeof buf, t.c_str()), 255u);
  EXPECT_EQ(static_cast<uint8_t>(buf[254]), 0xa0);
  std::string u = "AB" + s;
  EXPECT_EQ(Sys_CopyTextBounded(buf, sizeof buf, u.c_str()), 254u);
  // Short texts are copied whole; a trailing lone lead byte is kept alone.
  EXPECT_EQ(Sys_CopyTextBounded(buf, sizeof buf, "abc\x82"), 4u);
  EXPECT_EQ(std::strlen(buf), 4u);
  EXPECT_EQ(Sys_CopyTextBounded(buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(Sys_CopyTextBounded(buf, 3, "\x82\xa0\x82\xa0"), 2u);
}

}  // namespace
