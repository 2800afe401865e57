// The 3D particle system: emitters, nodes and their projection, the bands,
// trails, the bounds of its tables, and its save block.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/sys_util.h"
#include "platform/plat_time.h"
#include "scene/motion_timeline.h"
#include "scene/ptc_system.h"
#include "scene_fixture.h"

using scenetest::SceneFixture;

namespace {

// Drives the particle system through its free functions and checks what comes out: projected
// records, live counts, rendered pixels and saved bytes. The usual path is to fill an emitter and
// a node, store both in their tables, start the emitters and step a number of updates. A test that
// changes a node steps again before it reads the projected list. The tables, the camera and the
// random sequence are shared state outside the fixture, so they are reset around each test. Later
// tests reach the same nodes through motion timelines and through a serialized block.
class PtcTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    App_WireEffects();
    // A fixed seed keeps spawning repeatable from run to run.
    Sys_SeedRandomWith(77);
    // The camera is put back to its defaults as well, because tests below write ref and windA
    // straight into the shared camera.
    Ptc_StopAll();
    *Ptc_GetCamera() = PtcCamera{};
    // Still() names this file as its image, so it has to exist before any emitter is set.
    WriteImage("flake.epa", 8, 8, scenetest::Solid(8, 8, 0xFFFFFFFFu));
  }
  void TearDown() override {
    // Particles are stopped while the scene they draw into is still up; the base fixture goes
    // last.
    Ptc_StopAll();
    SceneFixture::TearDown();
  }
  // One emitter whose particles all sit at the centre (box 0), not falling.
  static EmitterParams Still(float x, float y, float z, int32_t maximum = 4) {
    EmitterParams p = {};
    std::strcpy(p.image, "flake.epa");
    p.maximum = maximum;
    p.centre[0] = x, p.centre[1] = y, p.centre[2] = z;
    p.size = 1.0f;
    return p;
  }
  // A node at the origin looking down +z: near 100, far 1100, fades 200 / 1000.
  static NodeParams Ahead() {
    NodeParams n = {};
    n.nearDepth = 100;
    n.fadeInEnd = 200;
    n.farDepth = 1100;
    n.fadeOutStart = 1000;
    n.focal = 500;
    n.scaleNear = 1.0f;
    n.scaleFar = 0.5f;
    n.intensity = 1.0f;
    return n;
  }
  // Progress is counted in calls, not in time: nothing here moves the fake clock between updates.
  static void Updates(int n) {
    for (int i = 0; i < n; ++i) Ptc_Update();
  }

  // Declared before scope_, which takes its address. Members are destroyed in reverse order, so
  // the clock outlives the scope that installed it.
  CFakeClock clock_{1000};
  CScopedClock scope_{&clock_};
};

TEST_F(PtcTest, ScaleRampFromNearToItsZeroPoint) {
  EmitterParams e = Still(0, 0, 1050);
  ASSERT_TRUE(Ptc_SetEmitter(1, &e));
  NodeParams n = Ahead();
  ASSERT_TRUE(Ptc_SetNode(9, &n));
  CameraNodeView v;
  ASSERT_TRUE(Ptc_FindNode(9, &v));
  // The scale loses 0.5 over the 1000 units from 100 to 1100, so it needs another 1000 to reach
  // zero: 2100.
  EXPECT_FLOAT_EQ(v.zeroDepth, 2100.0f);
  Ptc_StartEmitters();
  Updates(3);
  ASSERT_GT(Ptc_ProjectedCount(), 0);
  // At depth 1050 the scale is (2100 - 1050) / (2100 - 100) = 0.525 and the alpha (1100 - 1050) /
  // (1100 - 1000) = 0.5. The particle lies on the view axis, so x and y give the screen point of
  // that axis.
  const PtcProjected* r = Ptc_Projected(0);
  EXPECT_FLOAT_EQ(r->x, 512.0f);
  EXPECT_FLOAT_EQ(r->y, 307.0f);
  // scaleNear 1 at 100 and 0.5 at 1100 put the zero point at 2100.
  EXPECT_NEAR(r->scale, 0.525f, 1e-5);
  EXPECT_NEAR(r->alpha, 0.5f, 1e-5);  // half way through the fade-out
}

TEST_F(PtcTest, ProjectionFadesAndRejects) {
  // Depth 150 is half way through the fade-in, (150 - 100) / (200 - 100) = 0.5, and 600 lies
  // between the two fades. Depths 0 and -50 are short of the near depth; 2200 is past both the far
  // depth and the zero point at 2100.
  const struct {
    float z;
    bool shown;
    float alpha;
  } cases[] = {{150, true, 0.5f}, {600, true, 1.0f}, {1050, true, 0.5f}, {0, false, 0}, {-50, false, 0}, {2200, false, 0}};
  for (const auto& c : cases) {
    Ptc_StopAll();
    // A maximum of 1 makes the projected count exactly 1 or 0.
    EmitterParams e = Still(0, 0, c.z, 1);
    ASSERT_TRUE(Ptc_SetEmitter(1, &e));
    NodeParams n = Ahead();
    ASSERT_TRUE(Ptc_SetNode(1, &n));
    Ptc_StartEmitters();
    Updates(2);
    ASSERT_EQ(Ptc_ProjectedCount(), c.shown ? 1 : 0) << c.z;
    if (c.shown) {
      EXPECT_NEAR(Ptc_Projected(0)->alpha, c.alpha, 1e-4) << c.z;
    }
  }
}

TEST_F(PtcTest, IntensityZeroProjectsNothingUntilRaised) {
  EmitterParams e = Still(0, 0, 600);
  ASSERT_TRUE(Ptc_SetEmitter(1, &e));
  NodeParams n = Ahead();
  n.intensity = 0;
  ASSERT_TRUE(Ptc_SetNode(2, &n));
  Ptc_StartEmitters();
  Updates(5);
  EXPECT_EQ(Ptc_ProjectedCount(), 0);
  // The node is changed while the emitters run; one further update is enough to show the
  // particles, without a restart.
  ASSERT_TRUE(Ptc_SetNodeIntensity(2, false, 0.5f));
  Updates(1);
  EXPECT_GT(Ptc_ProjectedCount(), 0);
  // Node 3 was never set, so there is nothing to change and the call reports failure.
  EXPECT_FALSE(Ptc_SetNodeIntensity(3, false, 0.5f));
}

TEST_F(PtcTest, BandSplitsAtTheReferenceDepthAndDrawsInBoth) {
  // The reference depth lies between the emitters at 400 and 800, so one feeds the front band and
  // the other the back.
  Ptc_GetCamera()->ref[2] = 600;
  EmitterParams nearE = Still(0, 0, 400, 8), farE = Still(20, 0, 800, 8);
  ASSERT_TRUE(Ptc_SetEmitter(1, &nearE));
  ASSERT_TRUE(Ptc_SetEmitter(2, &farE));
  NodeParams n = Ahead();
  ASSERT_TRUE(Ptc_SetNode(1, &n));
  Ptc_StartEmitters();
  Updates(10);
  int front = 0, back = 0;
  float last = 0;
  for (int32_t i = 0; i < Ptc_ProjectedCount(); ++i) {
    const PtcProjected* r = Ptc_Projected(i);
    (r->front ? front : back) += 1;
    // The order holds across the whole list, not per band, so both bands share one sorted
    // sequence.
    EXPECT_GE(r->distance, last);  // nearest first
    last = r->distance;
  }
  EXPECT_GT(front, 0);
  EXPECT_GT(back, 0);
  const std::vector<uint32_t> px = Render();
  // The near emitter sits on the view axis, which projects to this pixel.
  EXPECT_NE(At(px, 512, 307), 0u);
}

// With a maximum of 1, the live count shows whether the single particle survives. It is read after
// 3, 12 and 15 updates, which covers the fall below the floor and the respawn after it.
TEST_F(PtcTest, ParticlesBelowTheFloorFallTenUpdatesBeforeTheyRespawn) {
  EmitterParams e = Still(0, 600, 600, 1);
  e.terminal = 10.0f;
  e.rate = 1.0f;
  ASSERT_TRUE(Ptc_SetEmitter(1, &e));
  NodeParams n = Ahead();
  ASSERT_TRUE(Ptc_SetNode(1, &n));
  Ptc_StartEmitters();
  Updates(3);  // spawned, speed 10, below the floor from the third update on
  EXPECT_EQ(Ptc_LiveCount(1), 1);
  Updates(9);
  EXPECT_EQ(Ptc_LiveCount(1), 1);
  Updates(3);
  EXPECT_EQ(Ptc_LiveCount(1), 1);  // respawned and brought back in
}

TEST_F(PtcTest, TablesAreBounded) {
  // Asks for 5000 particles per emitter; the live count further down must come out at
  // kPtcParticleMax whatever was asked.
  EmitterParams e = Still(0, 0, 600, 5000);
  for (int32_t id = 0; id < kPtcEmitterMax; ++id) ASSERT_TRUE(Ptc_SetEmitter(id, &e)) << id;
  EXPECT_FALSE(Ptc_SetEmitter(kPtcEmitterMax, &e));
  EXPECT_TRUE(Ptc_SetEmitter(3, &e));  // an existing id is set again
  EXPECT_EQ(Ptc_EmitterCount(), kPtcEmitterMax);
  NodeParams n = Ahead();
  for (int32_t id = 0; id < kPtcNodeMax; ++id) ASSERT_TRUE(Ptc_SetNode(id, &n));
  EXPECT_FALSE(Ptc_SetNode(kPtcNodeMax, &n));
  // Node 1 already exists, so the refusal comes from the value and not from the full table. Moving
  // it to an infinite position is refused too.
  n.focal = NAN;
  EXPECT_FALSE(Ptc_SetNode(1, &n));
  EXPECT_FALSE(Ptc_MoveNode(1, true, INFINITY, 0, 0));
  // Both tables are full here. Emptying them leaves a single emitter and node for the particle
  // limits below.
  Ptc_FreeAll();
  ASSERT_TRUE(Ptc_SetEmitter(0, &e));
  // n still holds the NaN from the refused call.
  n.focal = 500;
  ASSERT_TRUE(Ptc_SetNode(0, &n));
  Ptc_StartEmitters();
  Ptc_Advance(2000000000);  // cut, so it ends
  EXPECT_EQ(Ptc_LiveCount(0), kPtcParticleMax);
  Updates(1);
  EXPECT_LE(Ptc_ProjectedCount(), kPtcProjectedMax);
}

TEST_F(PtcTest, DegenerateNodesDivideByNothing) {
  EmitterParams e = Still(0, 0, 600, 4);
  ASSERT_TRUE(Ptc_SetEmitter(1, &e));
  NodeParams n = Ahead();
  // Both fades now have zero width and the scale has no slope, so each ramp formula would have a
  // zero divisor.
  n.fadeInEnd = n.nearDepth;
  n.fadeOutStart = n.farDepth;
  n.scaleFar = n.scaleNear;
  ASSERT_TRUE(Ptc_SetNode(1, &n));
  ASSERT_TRUE(Ptc_SetNodeMode(1, 1, 0.0f));  // flat at depth 0: no picture
  Ptc_StartEmitters();
  Updates(5);
  EXPECT_EQ(Ptc_ProjectedCount(), 0);
  // The same node at a usable flat depth must project again, and with a finite scale in spite of
  // the equal near and far scales.
  ASSERT_TRUE(Ptc_SetNodeMode(1, 1, 600.0f));
  Updates(1);
  ASSERT_GT(Ptc_ProjectedCount(), 0);
  EXPECT_TRUE(std::isfinite(Ptc_Projected(0)->scale));
  EXPECT_TRUE(Ptc_SetEmitterRange(1, 1, -5, -9, 0));  // a bad range still spawns
  // Here the range is in order, but the selector 2 is refused; the next call fails because emitter
  // 7 was never set.
  EXPECT_FALSE(Ptc_SetEmitterRange(1, 2, 1, 2, 0));
  EXPECT_FALSE(Ptc_SetEmitterRange(7, 1, 1, 2, 0));
}

TEST_F(PtcTest, TimelineStepsMoveANodeByItsHandle) {
  NodeParams n = Ahead();
  ASSERT_TRUE(Ptc_SetNode(4, &n));
  void* h = Motion_Services().findNode(4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Motion_Services().findNode(5), nullptr);
  MotionTimeline t(1);
  // Three tracks act on one node at once. Half way, at 50 of 100, the move has covered half of
  // (10, 20, 30), hence x 5 and z 15.
  t.AddNodeMove(0, h, 10, 20, 30, 0, 0, 1);
  // Angles are in tenths of a degree: 900 is 90 degrees, or 1.5707963 radians at the end.
  t.AddNodeRotate(1, h, 900, 0, 0, 0, 0, 1);
  // Values are in steps of 1/255 and are added, so -255 takes the intensity from 1 to 0.
  t.AddNodeValue(2, h, -255, 0, 0, 1);
  t.Start(0, 100);
  t.Update(50);
  CameraNodeView v;
  ASSERT_TRUE(Ptc_FindNode(4, &v));
  EXPECT_FLOAT_EQ(v.params.x, 5.0f);
  EXPECT_FLOAT_EQ(v.params.z, 15.0f);
  t.Update(100);
  ASSERT_TRUE(Ptc_FindNode(4, &v));
  EXPECT_FLOAT_EQ(v.params.y, 20.0f);
  EXPECT_NEAR(v.params.rotX, 1.5707963f, 1e-5);
  EXPECT_NEAR(v.params.intensity, 0.0f, 1e-6);
  // A freed node leaves the steps without a target.
  MotionTimeline t2(1);
  t2.AddNodeMove(0, h, 10, 0, 0, 0, 0, 1);
  t2.Start(0, 100);
  // Freed after Start, so the step is already running and holds the old handle when the next
  // update reaches it.
  Ptc_FreeAll();
  t2.Update(100);
  EXPECT_FALSE(Ptc_FindNode(4, &v));
}

TEST_F(PtcTest, TrailsFollowProjectedParticlesAndFreeThemselves) {
  Ptc_Start(0, 8, 12, 4, 0, 1.0f);
  EmitterParams e = Still(0, -100, 600, 2);
  e.terminal = 3.0f;
  e.rate = 0.5f;
  ASSERT_TRUE(Ptc_SetEmitter(1, &e));
  NodeParams n = Ahead();
  ASSERT_TRUE(Ptc_SetNode(1, &n));
  Ptc_StartEmitters();
  Updates(20);
  EXPECT_TRUE(Ptc_TrailsOn());
  EXPECT_GT(Ptc_TrailCount(), 0);
  // The ribbon covers more than the particles' own few pixels.
  const std::vector<uint32_t> px = Render();
  int lit = 0;
  // The window is 45 by 180 pixels around the centre column, along which the particles fall.
  for (int32_t y = 150; y < 330; ++y)
    for (int32_t x = 490; x < 535; ++x) lit += At(px, x, y) != 0;
  EXPECT_GT(lit, 80);
  Ptc_SetNodeIntensity(1, true, 0);  // nothing projected: every trail detaches and dies
  Updates(14);
  EXPECT_EQ(Ptc_TrailCount(), 0);
  Ptc_StopAll();
  EXPECT_FALSE(Ptc_TrailsOn());
}

TEST_F(PtcTest, SaveBlockRoundTripsAndRestoresARunningSystem) {
  Ptc_GetCamera()->windA[0] = 0.5f;
  Ptc_GetCamera()->ref[2] = 700;
  EmitterParams e = Still(0, 0, 600, 16);
  e.box[0] = 100;
  e.terminal = 2;
  e.rate = 0.1f;
  ASSERT_TRUE(Ptc_SetEmitter(3, &e));
  NodeParams n = Ahead();
  ASSERT_TRUE(Ptc_SetNode(8, &n));
  ASSERT_TRUE(Ptc_MoveNode(8, true, 1, 2, 3));
  Ptc_StartEmitters();
  // A null buffer only asks for the size: 48 bytes of header, 176 for the one emitter and 60 for
  // the one node.
  const size_t size = Ptc_Serialize(nullptr, 0);
  EXPECT_EQ(size, 48u + 176u + 60u);
  std::vector<uint8_t> block(size);
  // A buffer one byte short writes no partial block; the result is 0.
  EXPECT_EQ(Ptc_Serialize(block.data(), size - 1), 0u);
  ASSERT_EQ(Ptc_Serialize(block.data(), size), size);
  // Stopped first, so the running state checked below can only come from the block.
  Ptc_StopAll();
  ASSERT_TRUE(Ptc_Deserialize(block.data(), block.size()));
  EXPECT_TRUE(Ptc_IsRunning());
  EXPECT_FLOAT_EQ(Ptc_GetCamera()->windA[0], 0.5f);
  CameraNodeView v;
  ASSERT_TRUE(Ptc_FindNode(8, &v));
  EXPECT_FLOAT_EQ(v.params.x, 1);
  EXPECT_FLOAT_EQ(v.params.y, 2);
  EXPECT_FLOAT_EQ(v.params.z, 3);
  EXPECT_EQ(Ptc_LiveCount(3), 16);  // 1000 pre-advance steps
  Updates(1);
  EXPECT_GT(Ptc_ProjectedCount(), 0);
}

TEST_F(PtcTest, MalformedSaveBlocksAreRefused) {
  EmitterParams e = Still(0, 0, 600);
  ASSERT_TRUE(Ptc_SetEmitter(1, &e));
  std::vector<uint8_t> good(Ptc_Serialize(nullptr, 0));
  Ptc_Serialize(good.data(), good.size());
  // Short blocks.
  for (size_t cut : {size_t(0), size_t(10), size_t(43), good.size() - 1}) {
    EXPECT_FALSE(Ptc_Deserialize(good.data(), cut)) << cut;
  }
  // An emitter count past the table.
  std::vector<uint8_t> bad = good;
  // The low and high bytes turn a count of 1 into 0x7F0000FF, large but still positive as a signed
  // number.
  bad[40] = 0xFF;
  bad[43] = 0x7F;
  EXPECT_FALSE(Ptc_Deserialize(bad.data(), bad.size()));
  // An image name that leaves the game folder is skipped.
  bad = good;
  // The first emitter record starts at byte 48 with its image name. The 12 bytes are 11 characters
  // and the terminator.
  std::memcpy(&bad[48], "..\\..\\etc\\x", 12);
  EXPECT_FALSE(Ptc_Deserialize(bad.data(), bad.size()));
  // The emitter set at the start is gone too: a refused block does not bring back the earlier
  // table.
  EXPECT_EQ(Ptc_EmitterCount(), 0);
  EXPECT_TRUE(Ptc_Deserialize(good.data(), good.size()));
  EXPECT_EQ(Ptc_EmitterCount(), 1);
}

}  // namespace
