// The particle-overlay words of group 0xf008 through the interpreter, with
// graphics on the headless device: start from an image and a count, stop.
#include "core/app/ops_ptoverlay.h"

#include "scene/eff_particles.h"
#include "tests/core/app/ops_sprite_fixture.h"

namespace ops_ptoverlay_test {

class OpsPtOverlay : public opstest::OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    Start(true);
    WriteImage("petal.tga", 8, 8, opstest::Solid(8, 8, 0xFFFF80C0u));
  }
  void TearDown() override {
    Eff_StopParticles();
    OpsTest::TearDown();
  }
};

TEST_F(OpsPtOverlay, StartsAndStopsTheScriptOverlay) {
  LoadText("top:\n  ptloverlay file\"petal\", 5\n  end\n");
  Run();
  ASSERT_TRUE(Eff_ParticlesActive());
  ASSERT_NE(Eff_ScriptParticles(), nullptr);
  EXPECT_EQ(Eff_ScriptParticles()->Count(), 5);
  // A second start refills the same set.
  LoadText("top:\n  ptloverlay file\"petal\", 2\n  end\n");
  Run();
  EXPECT_EQ(Eff_ScriptParticles()->Count(), 2);
  LoadText("top:\n  ptloverlaystop\n  end\n");
  Run();
  EXPECT_FALSE(Eff_ParticlesActive());
  EXPECT_EQ(Eff_ScriptParticles(), nullptr);
  // A missing image still marks the overlay active, with no particles.
  LoadText("top:\n  ptloverlay file\"nothing\", 3\n  end\n");
  Run();
  EXPECT_TRUE(Eff_ParticlesActive());
  EXPECT_EQ(Eff_ScriptParticles()->Count(), 0);
}

}  // namespace ops_ptoverlay_test
