// The two-phase screen effect: its shapes, the hold and the sum of phases.
#include "scene/fx2_effect.h"

#include "scene/fx2_region.h"
#include "tests/scene/trans_fixture.h"

namespace {

using namespace transtest;

class Fx2Effect : public TransTest {
 protected:
  // The frame at e ms after a start at game time 0.
  static Image At(int32_t e) {
    EXPECT_EQ(Gfx_StepScreenEffect(uint32_t(e)), 0) << e;
    return Frame();
  }
  void Start(int32_t in, int32_t out, int32_t T, int32_t D) {
    Gfx_StartScreenEffect(in, out, T, D, 0);
    g_EffectStart = 0;
    g_EffectOutStart = uint32_t(D);
  }
  // old + (new - old) * a / 255 per channel.
  static Image Mix(int a) {
    const Image &o = Picture(true), &n = Picture(false);
    Image m(o.size());
    for (size_t i = 0; i < o.size(); ++i) {
      uint32_t c = 0;
      for (int k = 0; k < 3; ++k)
        c |= uint32_t((Channel(n[i], k) * a + Channel(o[i], k) * (255 - a) + 127) / 255) << (8 * k);
      m[i] = c;
    }
    return m;
  }
};

TEST_F(Fx2Effect, UniformFirstPhaseFadesInToHalf) {
  Start(1, 0, 1000, 0);
  EXPECT_LE(MaxDiff(At(0), Picture(true)), 0);
  EXPECT_LE(MaxDiff(At(500), Mix(64)), 1);
  EXPECT_LE(MaxDiff(At(1000), Mix(128)), 1);
  EXPECT_EQ(Gfx_StepScreenEffect(1001), 1);
  Gfx_EndScreenEffect();
}

TEST_F(Fx2Effect, UnknownFirstKindShowsNothingUntilTheHold) {
  Start(9, 0, 1000, 500);
  EXPECT_EQ(MaxDiff(At(999), Picture(true)), 0);
  EXPECT_LE(MaxDiff(At(1200), Mix(128)), 1);
  EXPECT_EQ(Gfx_StepScreenEffect(1501), 1);
}

TEST_F(Fx2Effect, BothPhasesAtHalfSumTo255) {
  Start(1, 1, 100, 100);
  EXPECT_EQ(MaxDiff(At(200), Picture(false)), 0);
}

TEST_F(Fx2Effect, SweepShapesPutTheBandWhereTheyShould) {
  // Left to right, P = T / 2: X = 576, band [448, 576), 128 to its left.
  Start(2, 0, 1000, 0);
  const Image f = At(500);
  EXPECT_LE(MaxDiff(f, Mix(128), 0, 0, 448, kH), 1);
  EXPECT_EQ(MaxDiff(f, Picture(true), 576, 0, kW, kH), 0);
  // Bottom to top: T0 = 614 - 371 = 243, band [243, 371), 128 below.
  Start(5, 0, 1000, 0);
  const Image g = At(500);
  EXPECT_LE(MaxDiff(g, Mix(128), 0, 371, kW, kH), 1);
  EXPECT_EQ(MaxDiff(g, Picture(true), 0, 0, kW, 243), 0);
}

TEST_F(Fx2Effect, OverlappingPhasesPerShapeMatchTheirGoldenFrames) {
  for (int32_t kind = 1; kind <= 5; ++kind) {
    SCOPED_TRACE(kind);
    Start(kind, kind, 1000, 400);
    ExpectGolden(At(700), "fx2_kind" + std::to_string(kind));
  }
}

TEST_F(Fx2Effect, ZeroLengthEndsAtOnce) {
  Start(1, 1, 0, 0);
  EXPECT_EQ(Gfx_StepScreenEffect(0), 1);
}

TEST_F(Fx2Effect, ShapesOfOneTileCountTheTilesInOrder) {
  RectRegion r;
  Fx2_AddShape(&r, 1, 4, 500, 1000);  // Y = 371: band [243, 371), swept [0, 243)
  r.Rewind();
  std::vector<int32_t> tiles;
  while (const RectPiece* p = r.Next(1)) tiles.push_back(p->tile);
  // Band pieces in tile rows 0 and 1 (10 tiles), then the swept part in row 0 (5).
  ASSERT_EQ(tiles.size(), 15u);
  EXPECT_EQ(tiles[0], 0);
  EXPECT_EQ(tiles[9], 9);
  EXPECT_EQ(tiles[10], 0);
}

}  // namespace
