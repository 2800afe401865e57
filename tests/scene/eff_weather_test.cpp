// Rain, snow, falling sprites and the effect restore, on the headless device
// through the real graphic cache and renderer, with the engine generator
// seeded so every run draws the same weather.
#include <cmath>
#include <vector>

#include "core/base/clock_engine.h"
#include "core/app/app_wiring.h"
#include "core/base/sys_util.h"
#include "platform/plat_time.h"
#include "scene/eff_fall.h"
#include "scene/eff_rain.h"
#include "scene/eff_snow.h"
#include "scene/eff_weather.h"
#include "scene/quake_effect.h"
#include "scene_fixture.h"

using scenetest::SceneFixture;

namespace {

// Rain, snow and falling sprites keep their state behind free functions and global records, so
// nothing is held here except the clock. SetUp wires and resets that state and TearDown stops the
// weather again, which keeps one test's settings out of the next. Snow and falling sprites get no
// reset in SetUp; the tests that use them load them first.
class WeatherTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    App_WireEffects();
    Sys_ResetClock();
    // The minimum counts of drops and lit pixels below are checked against this one random
    // sequence, so another seed or an extra draw before it can move them.
    Sys_SeedRandomWith(1234);
    EffRain_Init();
    Eff_ClearWeatherRecords();
    // Flake and petal images: a white disc-free square is enough to count pixels.
    WriteImage("snow.epa", 32, 32, scenetest::Solid(32, 32, 0xFFFFFFFFu));
    WriteImage("sakura.epa", 256, 256, scenetest::Solid(256, 256, 0xFFFF80C0u));
  }
  void TearDown() override {
    // The weather has to stop while the renderer of the base fixture still exists, so the base
    // TearDown comes last.
    Eff_StopWeather();
    EffRain_Init();
    Eff_ClearWeatherRecords();
    SceneFixture::TearDown();
  }
  // Runs n frames of the renderer's per-frame work and draws the last.
  static std::vector<uint32_t> Frames(int n) {
    // Runs n - 1 prepares, because Dx_RenderFrame does the work of the last frame itself.
    // Frames(200) therefore advances the weather 200 times, which the live count of 200 in the
    // snow test relies on.
    for (int i = 1; i < n; ++i) Dx_RenderPrepare();
    Dx_RenderFrame(true, true, false);
    return ReadBack();
  }
  static int LitPixels(const std::vector<uint32_t>& px) {
    int n = 0;
    for (int32_t y = 0; y < 614; ++y)
      for (int32_t x = 0; x < 1024; ++x) n += At(px, x, y) != 0;
    return n;
  }

  // The order of these two members matters: scope_ takes the address of clock_, and since members
  // are destroyed in reverse, the scope ends before the clock it points to.
  CFakeClock clock_{1000};
  CScopedClock scope_{&clock_};
};

// ---- rain -------------------------------------------------------------------------
TEST_F(WeatherTest, RainSettingsTakeTheirCodesAndRefuseOthers) {
  // The rows are applied one after another to the same settings, so the checks below see the last
  // accepted value for a code. Code 5 appears twice for that reason: -3 replaces the earlier 20000
  // and is raised to 0.
  const struct {
    int32_t code, value;
    bool accepted;
  } cases[] = {{0, 5, true}, {1, 5, true}, {2, 5, true}, {3, 450, true}, {4, 2000, true}, {5, 20000, true},
               {5, -3, true}, {6, 1, false}, {7, 50, true}, {8, 30, true}, {9, 0, true}, {10, 36, true},
               {11, 1, false}, {-1, 1, false}};
  for (const auto& c : cases) EXPECT_EQ(EffRain_SetParam(c.code, c.value), c.accepted) << c.code;
  const RainSettings& s = EffRain_Settings();
  EXPECT_EQ(s.tilt, 450);
  // Code 4 is given in tenths, so 2000 is stored as 200.0.
  EXPECT_FLOAT_EQ(s.fallSpeed, 200.0f);
  EXPECT_EQ(s.count, 0);  // -3 after 20000 (cut to 10000)
  EXPECT_EQ(s.lengthRange, 50);
  // Directions come in tenths of a degree, 3600 to the turn, and are stored in radians with 0
  // meaning straight down, a quarter turn. The spread uses the same unit: 36 / 3600 * 6.2831853 =
  // 0.0628318.
  EXPECT_FLOAT_EQ(s.direction, 0.25f * 6.28318530718f);
  EXPECT_NEAR(s.spread, 0.0628318f, 1e-6);
  EffRain_SetParam(5, 20000);
  EXPECT_EQ(EffRain_Settings().count, kRainDropMax);
}

TEST_F(WeatherTest, RainDirectionZeroFallsStraightDownAndNineHundredRunsRight) {
  for (int32_t dir : {0, 900}) {
    EffRain_Init();
    EffRain_SetParam(9, dir);
    // A spread of zero takes the random part out of the angle, so the cross component can be
    // compared with zero. The speed of 100 is stored as 10.0, which puts the main component above
    // 9.
    EffRain_SetParam(10, 0);
    EffRain_SetParam(4, 100);
    EffRain_Start(0);
    for (int32_t i = 0; i < 50; ++i) {
      // Start has already given the drops their velocities, so they can be read without a single
      // update.
      const RainDrop& d = EffRain_Drop(i);
      if (dir == 0) {
        EXPECT_NEAR(d.vx, 0.0f, 1e-5) << i;
        EXPECT_GT(d.vy, 9.0f) << i;
      } else {
        EXPECT_GT(d.vx, 9.0f) << i;
        EXPECT_NEAR(d.vy, 0.0f, 1e-5) << i;
      }
    }
    EffRain_Stop();
  }
}

TEST_F(WeatherTest, RainKeepsTheRawDefaultsOfDirectionAndSpread) {
  // The preset sets only count, speed and tilt: 90 and 10 stay radians.
  EffRain_SetParam(5, 256);
  EffRain_Start(0);
  EXPECT_FLOAT_EQ(EffRain_Settings().direction, 90.0f);
  EXPECT_FLOAT_EQ(EffRain_Settings().spread, 10.0f);
  float lo = 1e9f, hi = -1e9f;
  for (int32_t i = 0; i < 256; ++i) {
    const RainDrop& d = EffRain_Drop(i);
    // atan2 folds the angle into -pi to pi, so the widest possible range is about 6.28. A raw
    // spread of 10 radians is more than a full turn, and the limit of 5.0 leaves room for gaps
    // between the 256 samples.
    const float a = std::atan2(d.vy, d.vx);
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  EXPECT_GT(hi - lo, 5.0f);  // spread over nearly every direction
}

TEST_F(WeatherTest, RainCountGrowsOneAFrameAndZeroMovesNothing) {
  EffRain_SetParam(5, 3);
  EffRain_Start(0);
  for (int k = 1; k <= 5; ++k) {
    EffRain_Update();
    // With a count of 3 the five updates give 1, 2, 3, 3, 3.
    EXPECT_EQ(EffRain_CurrentCount(), std::min(k, 3));
  }
  // Rain has to be stopped before it is started with new settings, because a start while it runs
  // is ignored.
  EffRain_Stop();
  EffRain_SetParam(5, 0);
  EffRain_Start(0);
  for (int k = 0; k < 5; ++k) EffRain_Update();
  EXPECT_EQ(EffRain_CurrentCount(), 0);
  for (int32_t i = 0; i < kRainDropMax; ++i) ASSERT_FALSE(EffRain_Drop(i).used) << i;
}

TEST_F(WeatherTest, StartingRainTwiceKeepsTheRunningRain) {
  EffRain_SetParam(5, 100);
  EffRain_Start(0);
  for (int k = 0; k < 20; ++k) EffRain_Update();
  // Taken as a copy, since a reference would follow the drop and the comparison would hold even
  // after a restart.
  const RainDrop before = EffRain_Drop(7);
  // The advance of 50 must be ignored along with the start: the count stays at the 20 reached by
  // the updates, and the drop does not move.
  EffRain_Start(50);
  EXPECT_EQ(EffRain_CurrentCount(), 20);
  EXPECT_FLOAT_EQ(EffRain_Drop(7).x[0], before.x[0]);
  EXPECT_FLOAT_EQ(EffRain_Drop(7).y[0], before.y[0]);
}

TEST_F(WeatherTest, PreAdvancedRainIsOnScreenAtOnceAndDrawsInBothBands) {
  EffRain_SetParam(5, 2000);
  EffRain_SetParam(4, 100);
  EffRain_SetParam(9, 100);
  EffRain_SetParam(10, 50);
  EffRain_Start(100);
  // An advanced start goes straight to the full count. Growing by one a step, 100 steps would have
  // brought in just 100 drops.
  EXPECT_EQ(EffRain_CurrentCount(), 2000);
  int back = 0, front = 0;
  for (int32_t i = 0; i < 2000; ++i) {
    const RainDrop& d = EffRain_Drop(i);
    if (!d.used || !d.onScreen) continue;
    (d.band == kRainBandBack ? back : front) += 1;
    // Depth alone decides the band: at -700 or farther a drop belongs to the back. Back drops have
    // brightness 50 to 127 and front drops 100 to 149, so the ranges overlap and brightness cannot
    // tell the band.
    EXPECT_EQ(d.band == kRainBandBack, d.z <= -700.0f);
    EXPECT_GE(d.brightness, d.band == kRainBandBack ? 50 : 100);
    EXPECT_LT(d.brightness, d.band == kRainBandBack ? 128 : 150);
  }
  EXPECT_GT(back, 50);
  EXPECT_GT(front, 50);
  EXPECT_GT(LitPixels(Frames(2)), 500);
  EffRain_Stop();
  // One more frame after the stop must be black, which shows that the drops of both bands left the
  // scene with the rain.
  EXPECT_EQ(LitPixels(Frames(1)), 0);
}

// ---- snow -------------------------------------------------------------------------
TEST_F(WeatherTest, SnowSettingsClampAndRefuse) {
  EffSnow_Load(kSnowImage);
  ASSERT_NE(EffSnow_Image(), nullptr);
  EXPECT_TRUE(EffSnow_SetParam(5, 300));
  EXPECT_EQ(EffSnow_Settings().count, 256);
  EXPECT_TRUE(EffSnow_SetParam(5, -1));
  EXPECT_EQ(EffSnow_Settings().count, 0);
  for (int32_t c : {0, 1, 2, 3, 4, 7, 8}) EXPECT_TRUE(EffSnow_SetParam(c, 10)) << c;
  for (int32_t c : {6, 9, -1}) EXPECT_FALSE(EffSnow_SetParam(c, 10)) << c;
  // One of the codes set to 10 above feeds this limit in tenths, hence 1.0.
  EXPECT_FLOAT_EQ(EffSnow_Settings().nearLimit, 1.0f);
}

TEST_F(WeatherTest, SnowOfCountZeroUsesNoFlakeAndDrawsNothing) {
  EffSnow_Load(kSnowImage);
  EffSnow_SetParam(5, 0);
  EffSnow_Start();
  EXPECT_EQ(LitPixels(Frames(30)), 0);
  for (int32_t i = 0; i < kSnowFlakeMax; ++i) ASSERT_FALSE(EffSnow_Flake(i).used);
}

TEST_F(WeatherTest, SnowFallsInBothBandsAndStartingTwiceChangesNothing) {
  EffSnow_Load(kSnowImage);
  EffSnow_Start();
  const std::vector<uint32_t> a = Frames(200);
  // One flake joins per frame, so 200 frames give 200 flakes, still under the maximum of 256.
  EXPECT_EQ(EffSnow_LiveCount(), 200);
  EXPECT_GT(LitPixels(a), 500);
  const SnowFlake before = EffSnow_Flake(3);
  EffSnow_Start();
  EXPECT_FLOAT_EQ(EffSnow_Flake(3).y, before.y);
  EXPECT_EQ(EffSnow_LiveCount(), 200);
  int bands[2] = {};
  for (int32_t i = 0; i < kSnowFlakeMax; ++i) {
    const SnowFlake& f = EffSnow_Flake(i);
    // The band is used as an index here, so it has to be 0 or 1.
    if (f.used) bands[f.band] += 1;
  }
  EXPECT_GT(bands[0], 0);
  EXPECT_GT(bands[1], 0);
}

TEST_F(WeatherTest, SnowFadesInOverItsTime) {
  EffSnow_Load(kSnowImage);
  EffSnow_SetParam(7, 1000);
  EffSnow_Start();
  EXPECT_EQ(EffSnow_GlobalAlpha(), 0);
  for (int k = 0; k < 30; ++k) {  // 30 frames of 17 ms
    // The fade takes its time from the play counters, so they are ticked before each update;
    // updates alone would leave the alpha where it was.
    Sys_TickPlayCounters();
    EffSnow_Update();
  }
  // 30 ticks of 17 ms are 510 ms, and 510 * 255 / 1000 rounds to 130. The next 40 ticks reach 1190
  // ms, past the fade time, where the alpha must stay at 255.
  EXPECT_EQ(EffSnow_GlobalAlpha(), MulDiv(510, 255, 1000));
  for (int k = 0; k < 40; ++k) {
    Sys_TickPlayCounters();
    EffSnow_Update();
  }
  EXPECT_EQ(EffSnow_GlobalAlpha(), 255);
}

TEST_F(WeatherTest, LoweredSnowCountLetsVisibleFlakesFinish) {
  EffSnow_Load(kSnowImage);
  EffSnow_Start();
  for (int k = 0; k < 256; ++k) EffSnow_Update();
  EffSnow_SetParam(5, 10);
  EffSnow_Update();
  // The live count drops at once, while the flakes above it keep falling until they leave the
  // screen. The 1000 updates that follow give them the time to do so.
  EXPECT_EQ(EffSnow_LiveCount(), 10);
  for (int k = 0; k < 1000; ++k) EffSnow_Update();
  // Every flake above the count has been thrown back in and now stands unseen.
  for (int32_t i = 10; i < kSnowFlakeMax; ++i) EXPECT_FALSE(EffSnow_Flake(i).visible) << i;
}

TEST_F(WeatherTest, SnowWithoutItsImageRunsAndDrawsNothing) {
  EffSnow_Load("missing.epa");
  EXPECT_EQ(EffSnow_Image(), nullptr);
  EffSnow_Start();
  EXPECT_EQ(LitPixels(Frames(50)), 0);
  // A missing image must not keep the snow from starting: it counts as active and just has nothing
  // to draw.
  EXPECT_TRUE(EffSnow_IsActive());
}

// ---- falling sprites ----------------------------------------------------------------
TEST_F(WeatherTest, FallSettingsTakeTheirCodesAndRefuseOthers) {
  EffFall_Init("sakura.epa");
  ASSERT_NE(EffFall_Image(), nullptr);
  EXPECT_EQ(EffFall_Settings().size, 63);
  for (int32_t c : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11}) EXPECT_TRUE(EffFall_SetParam(c, 300)) << c;
  for (int32_t c : {6, 12, -1}) EXPECT_FALSE(EffFall_SetParam(c, 1)) << c;
  const FallSettings& s = EffFall_Settings();
  // The value 300 shows each code's scale: the count is cut to 256, the fall speed is in tenths
  // (30.0), the spin spread in thousandths (0.3), and the frame interval is taken as it is.
  EXPECT_EQ(s.count, 256);
  EXPECT_FLOAT_EQ(s.fallSpeed, 30.0f);
  EXPECT_FLOAT_EQ(s.spinSpread, 0.3f);
  EXPECT_EQ(s.frameInterval, 300);
  EffFall_SetParam(5, -4);
  EXPECT_EQ(EffFall_Settings().count, 0);
}

TEST_F(WeatherTest, FallCountZeroBringsNoPieceAndRaisingItOneAFrame) {
  EffFall_Init("sakura.epa");
  EffFall_SetParam(5, 0);
  EffFall_Start();
  for (int k = 0; k < 10; ++k) EffFall_Update();
  EXPECT_EQ(EffFall_LiveCount(), 0);
  for (int32_t i = 0; i < kFallPieceMax; ++i) ASSERT_FALSE(EffFall_Piece(i).used);
  // The count is raised while the effect runs, with no new start, and the pieces still come in one
  // per update.
  EffFall_SetParam(5, 5);
  for (int k = 1; k <= 3; ++k) {
    EffFall_Update();
    EXPECT_EQ(EffFall_LiveCount(), k);
  }
}

TEST_F(WeatherTest, FallPiecesWithoutAPositiveIntervalKeepTheirFrame) {
  EffFall_Init("sakura.epa");
  EffFall_SetParam(11, 2);  // drawn intervals -10..13
  EffFall_Start();
  for (int k = 0; k < 300; ++k) EffFall_Update();
  int still = 0, moved = 0;
  for (int32_t i = 0; i < kFallPieceMax; ++i) {
    const FallingPiece& p = EffFall_Piece(i);
    // An interval of zero or less means the piece does not animate. A piece with a positive
    // interval that stands at frame 0 is counted on neither side, as its frame alone does not show
    // whether it has moved.
    if (p.frameInterval <= 0) {
      EXPECT_EQ(p.frame, 0) << i;
      still += 1;
    } else if (p.frame != 0) {
      moved += 1;
    }
  }
  EXPECT_GT(still, 0);
  EXPECT_GT(moved, 0);
}

TEST_F(WeatherTest, FallingPiecesDrawAndStoppingRemovesTheImage) {
  EffFall_Init("sakura.epa");
  EffFall_Start();
  EXPECT_GT(LitPixels(Frames(300)), 1000);
  EffFall_Deactivate();
  EffFall_Stop();
  EXPECT_EQ(EffFall_Image(), nullptr);
  EXPECT_EQ(LitPixels(Frames(1)), 0);
}

// ---- restore ------------------------------------------------------------------------
TEST_F(WeatherTest, RestoreWithEffectsOffKeepsBitsAndRecords) {
  g_SnowParams = SnowParams{3, 4, 0, 0};
  g_RainParams = RainParams{1, 0, 100, 0, 0, 200, 2000, 0};
  // The mask of -1 asks for every effect, yet the last argument turns them off, so the result is
  // 0. The records must survive this, or a later restore would have nothing to work from.
  EXPECT_EQ(Eff_RestorePersistentEffects(-1, 0, false), 0);
  EXPECT_FALSE(EffSnow_IsActive());
  EXPECT_FALSE(EffRain_IsActive());
  EXPECT_EQ(g_SnowParams.on, 3);
}

TEST_F(WeatherTest, RestoreRecreatesSnowRainAndFallFromTheRecords) {
  g_SnowParams = SnowParams{3, 104, 25, 0};
  g_RainParams = RainParams{1, 10, 500, 30, 40, 200, 1500, 9};
  g_FallParams = FallParams{2, {50, 70, 128, 0, 0, 0, 0}};
  EXPECT_EQ(Eff_RestorePersistentEffects(-1, 0, true), kEffFlagSnow | kEffFlagRain | kEffFlagFall);
  const SnowSettings& s = EffSnow_Settings();
  // Preset 104 splits into 100, which gives the near limit of 24, and 4, which gives a count of
  // 128 (4 % 3 = 1) and a speed of 12 (4 / 3 = 1).
  EXPECT_FLOAT_EQ(s.nearLimit, 24.0f);
  EXPECT_EQ(s.count, 128);
  EXPECT_FLOAT_EQ(s.fallSpeed, 12.0f);
  EXPECT_EQ(s.tilt, 25);
  const RainSettings& r = EffRain_Settings();
  EXPECT_EQ(r.tilt, 10);
  EXPECT_EQ(r.count, 500);
  EXPECT_FLOAT_EQ(r.fallSpeed, 150.0f);
  const FallSettings& f = EffFall_Settings();
  // 900 stands in no field of the record, so the tilt comes from the preset, while size 50 and
  // count 128 are the first and third words.
  EXPECT_EQ(f.tilt, 900);
  EXPECT_EQ(f.wind, 0);
  EXPECT_EQ(f.count, 128);
  EXPECT_EQ(f.size, 50);
  EXPECT_EQ(f.frameInterval, 2);
  EXPECT_TRUE(EffFall_IsActive());
  EXPECT_EQ(EffFall_Image(), nullptr);  // no sakura2.epa in this folder
}

TEST_F(WeatherTest, RestoreOfAnUnknownFallPresetRunsWithoutAnImage) {
  EffFall_Init("sakura.epa");
  g_FallParams = FallParams{4, {40, 50, 60, 0, 0, 0, 0}};
  EXPECT_EQ(Eff_RestorePersistentEffects(kEffFlagFall, 0, true), kEffFlagFall);
  EXPECT_TRUE(EffFall_IsActive());
  EXPECT_EQ(EffFall_Settings().count, 60);
}

TEST_F(WeatherTest, SnowPresetTable) {
  // Presets 0 to 8 combine three counts (preset % 3: 32, 128, 256) with three speeds (preset / 3:
  // 6, 12, 24). Preset 8 gives 256 and 24. Outside that range, as for 9 and -1, the result is 256
  // and 12.
  const struct {
    int32_t preset, count;
    float speed, nearLimit;
  } cases[] = {{0, 32, 6.0f, 12.0f},   {1, 128, 6.0f, 12.0f},  {2, 256, 6.0f, 12.0f}, {3, 32, 12.0f, 12.0f},
               {8, 256, 24.0f, 12.0f}, {9, 256, 12.0f, 12.0f}, {100, 32, 6.0f, 24.0f}, {-1, 256, 12.0f, 24.0f}};
  for (const auto& c : cases) {
    EffSnow_Load(kSnowImage);
    EffSnow_ApplyPreset(c.preset);
    EXPECT_EQ(EffSnow_Settings().count, c.count) << c.preset;
    EXPECT_FLOAT_EQ(EffSnow_Settings().fallSpeed, c.speed) << c.preset;
    EXPECT_FLOAT_EQ(EffSnow_Settings().nearLimit, c.nearLimit) << c.preset;
  }
}

TEST_F(WeatherTest, WeatherRecordsRoundTripFieldByField) {
  g_QuakeParams = QuakeParams{int32_t(0x80030001u), 3, 20, 7};
  g_SnowParams = SnowParams{3, 5, -6, 700};
  g_FallParams = FallParams{100, {1, 2, 3, 4, 5, 6, -7}};
  g_RainParams = RainParams{1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t block[kEffWeatherBlockSize];
  EXPECT_FALSE(Eff_WriteWeatherRecords(block, sizeof block - 1));
  ASSERT_TRUE(Eff_WriteWeatherRecords(block, sizeof block));
  // Words are stored low byte first, so 0x80030001 begins with 0x01 and ends with 0x80. The four
  // quake words fill 16 bytes, which puts the first snow field at byte 16.
  EXPECT_EQ(block[0], 0x01);
  EXPECT_EQ(block[3], 0x80);
  EXPECT_EQ(block[16], 3);
  Eff_ClearWeatherRecords();
  EXPECT_FALSE(Eff_ReadWeatherRecords(block, sizeof block - 1));
  // A block one byte short must be refused before anything is written, so the cleared records stay
  // zero.
  EXPECT_EQ(g_SnowParams.on, 0);
  ASSERT_TRUE(Eff_ReadWeatherRecords(block, sizeof block));
  EXPECT_EQ(g_QuakeParams.kindWord, int32_t(0x80030001u));
  EXPECT_EQ(g_SnowParams.tilt, -6);
  EXPECT_EQ(g_FallParams.word[6], -7);
  EXPECT_EQ(g_RainParams.spare, 8);
}

}  // namespace
