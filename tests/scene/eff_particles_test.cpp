// The particle overlay on the headless device through the real graphic cache
// and renderer, with the engine's 15-bit generator seeded so every run makes
// the same cloud: creation rules, restarts, the colour fade of rising
// particles, multi-frame steps, the script's overlay in the renderer's
// per-frame work and back band, and golden frames of a drifting and a rising
// set.
#include <cmath>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/clock_engine.h"
#include "core/base/sys_util.h"
#include "platform/plat_time.h"
#include "scene/eff_particles.h"
#include "scene/spr_store.h"
#include "scene_fixture.h"
#include "tests/support/golden_image.h"

using scenetest::SceneFixture;

namespace eff_particles_test {

class ParticlesTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    App_WireEffects();
    Sys_SeedRandomWith(4321);
    // A soft pink disc with a white core.
    std::vector<uint32_t> petal(size_t(64) * 64, 0);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f);
        if (d < 31.5f && std::abs(x - 32) < 20) petal[size_t(y) * 64 + x] = d < 12 ? 0xFFFFFFFFu : 0xFFFF70B0u;
      }
    WriteImage("petal.tga", 64, 64, petal);
    WriteImage("star.tga", 32, 32, scenetest::Solid(32, 32, 0xFFFFE080u));
  }
  void TearDown() override {
    Eff_StopParticles();
    SceneFixture::TearDown();
  }
  // Every fourth pixel of every fourth row of the whole back buffer.
  static std::vector<uint32_t> Quarter(const std::vector<uint32_t>& px, int32_t* w, int32_t* h) {
    const int32_t bw = BackWidth(), bh = int32_t(px.size() / size_t(bw));
    *w = bw / 4;
    *h = bh / 4;
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < *h; ++y)
      for (int32_t x = 0; x < *w; ++x) out.push_back(At(px, x * 4, y * 4));
    return out;
  }

  CFakeClock clock_{1000};
  CScopedClock scope_{&clock_};
};

TEST_F(ParticlesTest, CreationFollowsTheDriftingAndRisingRules) {
  ParticleSet one;
  ASSERT_TRUE(one.Create("petal.tga", 1, false));
  ASSERT_EQ(one.Count(), 1);
  const Particle* p = one.head();
  EXPECT_EQ(p->next, nullptr);
  EXPECT_EQ(p->flags, kPtlFlags);
  EXPECT_EQ(p->cycling, 0);
  EXPECT_GE(p->dx, 5.0f);
  EXPECT_LT(p->dx, 15.0f);
  EXPECT_FLOAT_EQ(p->dy, p->dx * 614.0f / 1024.0f);
  EXPECT_LE(p->startX, -254.0f);
  EXPECT_GT(p->startX, -1278.0f);
  EXPECT_LE(p->startY, -254.0f);
  EXPECT_GE(p->spin, 0.5f);
  EXPECT_EQ(p->sprite->blend, kPtlBlendDrifting);
  EXPECT_TRUE(p->sprite->flags & kSprFlagChild);
  EXPECT_FLOAT_EQ(p->sprite->state.x, p->startX);
  EXPECT_EQ(g_SpriteCount, 0u);  // none of them is in the scene list

  ParticleSet rising;
  ASSERT_TRUE(rising.Create("star.tga", 20, true));
  EXPECT_EQ(rising.Count(), 20);
  EXPECT_EQ(rising.head()->period, 200);
  EXPECT_EQ(rising.head()->sprite->blend, kPtlBlendRising);
  for (const Particle* q = rising.head(); q; q = q->next) {
    EXPECT_EQ(q->cycling, 1);
    EXPECT_GE(q->startX, 256.0f);
    EXPECT_LT(q->startX, 768.0f);
    EXPECT_GE(q->startY, 624.0f);
    EXPECT_LT(q->startY, 656.0f);
    EXPECT_LE(q->dy, 0.0f);
    if (q != rising.head()) {
      EXPECT_GE(q->period, 100);
      EXPECT_LT(q->period, 300);
      EXPECT_EQ(q->sprite->graphic, rising.head()->sprite->graphic);  // clones share the picture
    }
  }
  ParticleSet none;
  EXPECT_TRUE(none.Create("petal.tga", 0, false));
  EXPECT_EQ(none.Count(), 0);
  EXPECT_FALSE(none.Create("missing", 5, false));
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(ParticlesTest, ADriftingParticleRestartsWhenItReachesTheRightOrBottomEdge) {
  ParticleSet set;
  ASSERT_TRUE(set.Create("petal.tga", 1, false));
  Particle* p = set.head();
  p->dx = 10;
  p->dy = 1;
  Spr_SetPos(p->sprite, 1004, 100, false);
  set.Step(1);
  EXPECT_FLOAT_EQ(p->sprite->state.x, 1014);
  // The check follows the move: 1014 + 10 reaches 1024 in this step.
  Spr_SetPos(p->sprite, 1014, 100, false);
  set.Step(1);
  EXPECT_FLOAT_EQ(p->sprite->state.x, p->startX);
  EXPECT_FLOAT_EQ(p->sprite->state.y, p->startY);
  Spr_SetPos(p->sprite, 100, 613, false);
  set.Step(1);
  EXPECT_FLOAT_EQ(p->sprite->state.x, p->startX);
}

TEST_F(ParticlesTest, ARisingParticleRestartsEachPeriodAndFadesOverItsLast255Frames) {
  ParticleSet set;
  ASSERT_TRUE(set.Create("star.tga", 1, true));
  Particle* p = set.head();
  p->period = p->counter = 100;
  for (int32_t f = 1; f < 100; ++f) {
    set.Step(1);
    ASSERT_EQ(p->counter, 100 - f);
    EXPECT_EQ(p->sprite->state.red, 100 - f);
  }
  set.Step(1);  // the hundredth frame
  EXPECT_EQ(p->counter, 100);
  EXPECT_FLOAT_EQ(p->sprite->state.x, p->startX);
  EXPECT_FLOAT_EQ(p->sprite->state.y, p->startY);
  // A longer period is drawn fully bright until the counter drops below 256.
  p->period = p->counter = 300;
  set.Step(10);
  EXPECT_EQ(p->sprite->state.red, 255);
  set.Step(40);
  EXPECT_EQ(p->sprite->state.green, 250);
}

TEST_F(ParticlesTest, ThreeFramesAtOnceMoveAsFarAsThreeSingleSteps) {
  Sys_SeedRandomWith(99);
  ParticleSet a;
  ASSERT_TRUE(a.Create("petal.tga", 3, false));
  Sys_SeedRandomWith(99);
  ParticleSet b;
  ASSERT_TRUE(b.Create("petal.tga", 3, false));
  a.Step(3);
  for (int i = 0; i < 3; ++i) b.Step(1);
  for (const Particle *p = a.head(), *q = b.head(); p && q; p = p->next, q = q->next) {
    EXPECT_NEAR(p->sprite->state.x, q->sprite->state.x, 1e-3);
    EXPECT_NEAR(p->sprite->state.y, q->sprite->state.y, 1e-3);
    EXPECT_NEAR(p->sprite->state.rotZ, q->sprite->state.rotZ, 1e-3);
  }
}

TEST_F(ParticlesTest, TheScriptOverlayIsSteppedAndDrawnByTheRenderer) {
  EXPECT_FALSE(Eff_ParticlesActive());
  Eff_StartParticles("missing", 10);
  EXPECT_TRUE(Eff_ParticlesActive());  // active, no particles
  EXPECT_EQ(Eff_ScriptParticles()->Count(), 0);
  Eff_StartParticles("petal.tga", 40);
  ASSERT_EQ(Eff_ScriptParticles()->Count(), 40);
  const Particle* first = Eff_ScriptParticles()->head();
  const float x0 = first->sprite->state.x;
  Dx_RenderPrepare();
  EXPECT_FLOAT_EQ(first->sprite->state.x, x0 + first->dx);  // one frame per drawn frame
  for (int i = 0; i < 119; ++i) Dx_RenderPrepare();
  Dx_RenderFrame(false, true, true);
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> q = Quarter(ReadBack(), &w, &h);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "scene" / "particles_drifting.ppm", q, w, h);
  Eff_StopParticles();
  EXPECT_FALSE(Eff_ParticlesActive());
  EXPECT_EQ(Eff_ScriptParticles(), nullptr);
}

TEST_F(ParticlesTest, ARisingSetDrawnByItsOwner) {
  ParticleSet stars;
  ASSERT_TRUE(stars.Create("star.tga", 30, true));
  stars.Step(150);
  for (int i = 0; i < 30; ++i) stars.Step(1);
  Dx_BeginScene();
  stars.Draw();
  Dx_EndScene(false);
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> q = Quarter(ReadBack(), &w, &h);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "scene" / "particles_rising.ppm", q, w, h);
}

}  // namespace eff_particles_test
