// The rule image's frames written straight into the rule's own tile textures
// against the general way (a frame-sized mix copied through the scratch
// texture into the new frame's tiles), pixel for pixel, at every drawing
// level, on one and several threads, recorded frames drawn by bands and draw
// by draw; and the tile textures across the release and restore of a reset.
#include <string>
#include <vector>

#include "graphics/gfx_device.h"
#include "graphics/pix_rule.h"
#include "tests/scene/trans_fixture.h"
#include "tests/support/gpu_levels.h"

namespace {

using namespace transtest;

// Every rule value, in steps of every size, so each frame holds pixels all
// along the mix row.
uint32_t RuleAt(int32_t x, int32_t y) { return 0xFF000000u | uint32_t((x * 3 + y * 5 + (x * y) % 7) & 255); }
// Another rule, for a second transition.
uint32_t OtherRuleAt(int32_t x, int32_t y) { return 0xFF000000u | uint32_t((255 - x / 4 + y / 2) & 255); }

class TransRule : public TransTest {
 protected:
  void TearDown() override {
    Trans_SetRuleTilesEnabled(true);
    Gpu_SetWorkerThreads(8);
    Gpu_SetFrameBanding(GPUBANDING_AUTO);
    Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
    TransTest::TearDown();
  }

  // The frame at e the general way and the tile textures' way.
  static void Both(int32_t e, Image* general, Image* tiles) {
    Trans_SetRuleTilesEnabled(false);
    *general = StepFrame(e);
    Trans_SetRuleTilesEnabled(true);
    *tiles = StepFrame(e);
  }
  static size_t Differing(const Image& a, const Image& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  // The reference mix's colours at progress p.
  static Image Reference(int p, uint32_t (*ruleAt)(int32_t, int32_t) = RuleAt) {
    std::vector<uint32_t> o(size_t(kW) * kH), n(o.size()), r(o.size()), out(o.size());
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        o[size_t(y) * kW + x] = OldPixel(x, y);
        n[size_t(y) * kW + x] = NewPixel(x, y);
        r[size_t(y) * kW + x] = ruleAt(x, y);
      }
    Pix_RuleBlendRef(o.data(), n.data(), r.data(), out.data(), 0, 0, kW, kH, kW * 4, p);
    for (uint32_t& px : out) px &= 0xFFFFFFu;
    return out;
  }
};

TEST_F(TransRule, TileTexturesGiveTheGeneralWaysFrames) {
  WriteThum("rule_all.th", kW, kH, RuleAt);
  Gfx_StartRuleTransition("rule_all.th", 1000, 0);
  ASSERT_EQ(g_TransitionType, kTransTypeRule);
  vstest::ForEachLevelAndForm([&] {
    for (int32_t e : {0, 137, 500, 861, 1000}) {
      SCOPED_TRACE(e);
      Image general, tiles;
      Both(e, &general, &tiles);
      EXPECT_EQ(Differing(tiles, general), 0u);
    }
  });
  // And both are the reference mix.
  Image general, tiles;
  Both(500, &general, &tiles);
  EXPECT_EQ(Differing(tiles, Reference(MulDiv(255, 500, 1000))), 0u);
  Gfx_EndScreenTransition();
  EXPECT_EQ(g_RuleImage, nullptr);
}

TEST_F(TransRule, TileTexturesComeBackAfterAResetAndANewRule) {
  WriteThum("rule_all.th", kW, kH, RuleAt);
  Gfx_StartRuleTransition("rule_all.th", 1000, 0);
  ASSERT_EQ(g_TransitionType, kTransTypeRule);
  const int p = MulDiv(255, 300, 1000);
  EXPECT_EQ(Differing(StepFrame(300), Reference(p)), 0u);
  // What a device reset does to the transitions (the fixture's own pictures
  // are default-pool textures, so the device itself cannot be reset here).
  Trans_ReleaseTextures();
  ASSERT_TRUE(Trans_RestoreTextures());
  EXPECT_EQ(Differing(StepFrame(300), Reference(p)), 0u) << "made again by the next frame";
  const int q = MulDiv(255, 700, 1000);
  EXPECT_EQ(Differing(StepFrame(700), Reference(q)), 0u);
  // A second rule transition after the first has ended mixes its own rule.
  Gfx_EndScreenTransition();
  WriteThum("rule_other.th", kW, kH, OtherRuleAt);
  Gfx_StartRuleTransition("rule_other.th", 1000, 0);
  ASSERT_EQ(g_TransitionType, kTransTypeRule);
  EXPECT_EQ(Differing(StepFrame(700), Reference(q, OtherRuleAt)), 0u);
  Gfx_EndScreenTransition();
}

}  // namespace
