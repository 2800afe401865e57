// Screen quake: layer groups, sprite selection per kind and grouping mode,
// continuous quakes and attaching sprites to them.
#include <vector>

#include "core/base/clock_engine.h"
#include "core/vm/vm_context.h"
#include "motion_fixture.h"
#include "platform/plat_time.h"
#include "screens/scr_services.h"

using motiontest::MotionTest;

namespace {

// Checks which sprites a screen quake moves and how they are tied together. Eff_StartQuake takes a
// word of kind and mode: one-shot kinds put their steps in g_CurrentTimeline and make the script
// wait, while continuous kinds use g_QuakeTimeline and report through flags. Mode 0 gives sprites
// their own steps, mode 1 one leader per layer and mode 2 one leader per layer group, with the
// other sprites chained behind the leader. Sprites added to a running quake join through
// Eff_AttachToQuake. The option word, script level and quake parameters are globals, so the order
// of calls within a test matters.
class QuakeTest : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    // The option word is global, so it is saved before the effects bit is forced on. Without that
    // bit Eff_StartQuake builds no timeline.
    savedOptions_ = g_OptionWord;
    g_OptionWord |= kOptScreenEffects;
    g_ScriptLevel = 0;
    // The fixture's members are built before SetUp runs, so the fake clock is already installed at
    // this point.
    Sys_ResetClock();
  }
  void TearDown() override {
    g_OptionWord = savedOptions_;
    g_ScriptLevel = 0;
    MotionTest::TearDown();
  }
  // The sprite of the first step of each track that has one, in track order.
  static std::vector<Sprite*> Leaders(const MotionTimeline* t) {
    std::vector<Sprite*> out;
    for (int32_t tr = 0; tr < kMotionTracks; ++tr) {
      if (const MotionStep* st = t->StepAt(tr, 0)) out.push_back(st->sprite);
    }
    return out;
  }
  // The kind fills the upper 16 bits and the mode the lower: kind 0x8001 with mode 2 gives
  // 0x80010002. The shift is done unsigned because the kinds have their top bit set, which would
  // overflow a signed int.
  static int32_t Word(uint32_t kind, int32_t mode) { return static_cast<int32_t>((kind << 16) | uint32_t(mode)); }

  uint32_t savedOptions_ = 0;
  CFakeClock clock_{1000};
  CScopedClock scope_{&clock_};
};

TEST_F(QuakeTest, LayerGroups) {
  // Layers 0, 18, 28, 29 and -1 belong to no group, so they do not even match themselves, while 4,
  // 21 and 25 do. Neighbours such as 3 and 4, or 7 and 8, mark the edge between two groups.
  const struct {
    int32_t a, b;
    bool same;
  } cases[] = {{1, 3, true},   {2, 2, true},    {3, 4, false},  {4, 4, true},  {5, 7, true},   {7, 8, false},
               {8, 10, true},  {11, 15, true},  {15, 16, false}, {16, 17, true}, {18, 18, false}, {19, 20, true},
               {21, 21, true}, {21, 22, false}, {22, 24, true},  {25, 25, true}, {26, 27, true},  {0, 0, false},
               {28, 28, false}, {29, 29, false}, {-1, -1, false}};
  for (const auto& c : cases) EXPECT_EQ(Layer_SameGroup(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(QuakeTest, ModeZeroShakesEachSpriteOnItsListPosition) {
  Sprite* a = Add(1);
  Sprite* skipped = Add(2);
  skipped->passBits = 0x1;  // left out of kind 0x8001, but counted
  Sprite* c = Add(4);
  Add(30);  // above the level's layers
  int32_t wait = 0, flags = 0;
  Eff_StartQuake(Word(kQuakeOneShot, 0), 0, 8, 500, 0, &wait, &flags);
  ASSERT_NE(g_CurrentTimeline, nullptr);
  EXPECT_EQ(wait, kWaitQuake);
  EXPECT_EQ(g_QuakeParams.amplitude, 8);
  EXPECT_EQ((std::vector<Sprite*>{a, c}), Leaders(g_CurrentTimeline));
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0)->sprite, a);
  // The track number is the sprite's place in the list, so the skipped sprite leaves track 1 empty
  // and c stays on track 2.
  EXPECT_EQ(g_CurrentTimeline->StepAt(1, 0), nullptr);
  EXPECT_EQ(g_CurrentTimeline->StepAt(2, 0)->sprite, c);
  EXPECT_EQ(g_CurrentTimeline->StepAt(2, 0)->p[2], 0.0f);  // no decay
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0)->p[3], 90.0f);  // direction code 0
  EXPECT_EQ(flags, 0);
}

TEST_F(QuakeTest, ModeOneLeadsPerLayerAndChainsTheRest) {
  Sprite* l0 = Add(0);  // before any leader: neither shaken nor chained
  Sprite* a = Add(1);
  Sprite* b = Add(1);
  Sprite* c = Add(4);
  Sprite* d = Add(4);
  int32_t wait = 0;
  Eff_StartQuake(Word(kQuakeOneShot, 1), 3, 5, 500, 0, &wait, nullptr);
  ASSERT_NE(g_CurrentTimeline, nullptr);
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0)->sprite, a);
  // Unlike mode 0, tracks are numbered by leader: c is fourth in the list but the second leader,
  // so it takes track 1.
  EXPECT_EQ(g_CurrentTimeline->StepAt(1, 0)->sprite, c);
  EXPECT_EQ(g_CurrentTimeline->StepAt(2, 0), nullptr);
  // Chains stay within a layer: b follows a on layer 1, d follows c on layer 4.
  EXPECT_EQ(a->chainNext, b);
  EXPECT_EQ(c->chainNext, d);
  EXPECT_EQ(b->chainNext, nullptr);
  EXPECT_EQ(l0->chainNext, nullptr);
  EXPECT_EQ(l0->chainPrev, nullptr);
}

TEST_F(QuakeTest, ModeTwoLeadsPerLayerGroup) {
  Sprite* a = Add(1);
  Sprite* b = Add(2);
  Sprite* c = Add(3);
  Sprite* d = Add(5);
  int32_t wait = 0;
  Eff_StartQuake(Word(kQuakeOneShot, 2), 2, 5, 500, 0, &wait, nullptr);
  ASSERT_NE(g_CurrentTimeline, nullptr);
  // Layers 1, 2 and 3 form one group, so a leads b and c. Layer 5 belongs to the next group, so d
  // leads alone.
  EXPECT_EQ((std::vector<Sprite*>{a, d}), Leaders(g_CurrentTimeline));
  EXPECT_EQ(a->chainNext, b);
  EXPECT_EQ(b->chainNext, c);
  EXPECT_EQ(d->chainPrev, nullptr);
  // The chain follows its leader's shake.
  const float x0 = c->state.x;
  g_CurrentTimeline->Update(Sys_GetGameTime() + 100);
  // The leader's own x serves as the offset here, which holds only for a leader that rests at x 0.
  EXPECT_FLOAT_EQ(c->state.x - x0, a->state.x);
}

TEST_F(QuakeTest, OneShotDecayAndUnknownInput) {
  Add(1);
  int32_t wait = 0;
  Eff_StartQuake(Word(kQuakeOneShotDecaying, 0), 0, 10, 5000, 0, &wait, nullptr);
  // Decay is amplitude lost per second: 10 * 1000 / 5000 = 2.
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0)->p[2], 2.0f);
  Eff_StartQuake(Word(kQuakeOneShotDecaying, 0), 0, 1, 5000, 0, &wait, nullptr);
  // 1 * 1000 / 5000 would be 0.2, which is raised to the minimum.
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0)->p[2], 1.0f);  // at least 1
  Eff_StartQuake(Word(kQuakeOneShotDecaying, 0), 0, 10, 0, 0, &wait, nullptr);  // 0 ms counts as 1
  // With the duration taken as 1 ms, 10 * 1000 / 1 = 10000.
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0)->p[2], 10000.0f);
  EXPECT_TRUE(g_CurrentTimeline->Update(Sys_GetGameTime()));  // a 0 ms quake is over at once

  // An unknown direction adds no step; the timeline still runs.
  Eff_StartQuake(Word(kQuakeOneShot, 0), 9, 10, 100, 0, &wait, nullptr);
  ASSERT_NE(g_CurrentTimeline, nullptr);
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0), nullptr);
  // Kinds outside 0x8001..0x8004 do nothing; -1 with no stored kind neither.
  MotionTimeline* before = g_CurrentTimeline;
  // The earlier quakes left a wait code here. Clearing it lets the final check prove that neither
  // ignored call set one.
  wait = 0;
  Eff_StartQuake(Word(0x8005, 0), 0, 10, 100, 0, &wait, nullptr);
  Eff_StartQuake(-1, 0, 0, 100, 0, &wait, nullptr);
  EXPECT_EQ(g_CurrentTimeline, before);
  EXPECT_EQ(wait, 0);
}

TEST_F(QuakeTest, ScreenEffectsOffFreesTheTimelineWithoutWaiting) {
  Add(1);
  // Ownership passes to the global; the call below is expected to free this timeline and clear the
  // pointer.
  g_CurrentTimeline = new MotionTimeline();
  g_OptionWord &= ~kOptScreenEffects;
  int32_t wait = 0, flags = 0;
  Eff_StartQuake(Word(kQuakeOneShot, 0), 0, 10, 500, 0, &wait, &flags);
  EXPECT_EQ(g_CurrentTimeline, nullptr);
  EXPECT_EQ(wait, 0);
  Eff_StartQuake(Word(kQuakeContinuous, 0), 0, 10, 0, 0, &wait, &flags);
  EXPECT_EQ(g_QuakeTimeline, nullptr);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(g_QuakeParams.kindWord, Word(kQuakeContinuous, 0));  // kept for a later restore
}

TEST_F(QuakeTest, ContinuousQuakeRunsUntilStoppedAndIsRestorable) {
  Sprite* s = Add(1, 50, 50);
  Sprite* high = Add(20, 0, 0);
  int32_t wait = 0, flags = 0;
  Eff_StartQuake(Word(kQuakeContinuousBack, 0), 6, 10, 0, 3, &wait, &flags);
  ASSERT_NE(g_QuakeTimeline, nullptr);
  // A continuous quake reports itself through flags and leaves wait at 0, so the script is not
  // held up.
  EXPECT_EQ(flags, kQuakeFlagRunning | kQuakeFlagBack);
  EXPECT_EQ(wait, 0);
  EXPECT_EQ(g_QuakeTimeline->transient(), 1);
  EXPECT_EQ(g_QuakeTimeline->FindSpriteByLayer(20), nullptr);  // 0x8004: layers 0..10
  // No time, however late, ends a continuous quake: Update keeps returning false until it is
  // stopped.
  EXPECT_FALSE(g_QuakeTimeline->Update(Sys_GetGameTime() + 123456));
  EXPECT_NE(s->state.x, 50);
  // A sprite attached later follows the same rule.
  Sprite* late = Add(12);
  Eff_AttachToQuake(late);
  EXPECT_EQ(g_QuakeTimeline->FindSpriteByLayer(12), nullptr);
  Sprite* lateLow = Add(3, 0, 0);
  Eff_AttachToQuake(lateLow);
  EXPECT_EQ(g_QuakeTimeline->FindSpriteByLayer(3), lateLow);

  // Kind 0 stops the quake, clears the stored kind and takes the shake back out of the sprites, so
  // s returns to 50.
  Eff_StartQuake(0, 0, 0, 0, 0, &wait, &flags);
  EXPECT_EQ(g_QuakeTimeline, nullptr);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(g_QuakeParams.kindWord, 0);
  EXPECT_NEAR(s->state.x, 50, 1e-3);  // back at rest
  EXPECT_NEAR(s->state.xTransient, 0, 1e-3);
  EXPECT_EQ(high->state.x, 0);

  // With -1 the quake is rebuilt from the stored parameters and the zeros passed as arguments are
  // not used. The stored kind is no longer the back one, so layer 20 is included this time.
  g_QuakeParams = QuakeParams{Word(kQuakeContinuous, 0), 3, 4, 0};
  Eff_StartQuake(-1, 0, 0, 0, 0, &wait, &flags);
  ASSERT_NE(g_QuakeTimeline, nullptr);
  EXPECT_EQ(flags, kQuakeFlagRunning);
  EXPECT_EQ(g_QuakeTimeline->FindSpriteByLayer(20), high);
}

TEST_F(QuakeTest, AttachFollowsTheLeaderOfItsLayerOrGroup) {
  Sprite* leader = Add(5, 0, 0);
  int32_t wait = 0, flags = 0;
  Eff_StartQuake(Word(kQuakeContinuous, 1), 3, 10, 0, 0, &wait, &flags);
  ASSERT_NE(g_QuakeTimeline, nullptr);
  g_QuakeTimeline->Update(Sys_GetGameTime() + 5);
  const float offset = leader->state.x;
  // With a zero offset the position check below would pass even if attaching added nothing.
  ASSERT_NE(offset, 0.0f);
  Sprite* follower = Add(5, 100, 0);
  Eff_AttachToQuake(follower);
  EXPECT_FLOAT_EQ(follower->state.x, 100 + offset);  // the leader's current offset
  EXPECT_EQ(leader->chainNext, follower);
  Sprite* own = Add(6, 0, 0);  // mode 1: no leader on layer 6, own shake
  Eff_AttachToQuake(own);
  EXPECT_EQ(g_QuakeTimeline->FindSpriteByLayer(6), own);
  Sprite* kept = Add(7, 0, 0);
  // Bit 0x4 keeps a sprite out of this continuous kind, as bit 0x1 does for the one-shot kind
  // above. Attaching it therefore adds no step.
  kept->passBits = 0x4;
  Eff_AttachToQuake(kept);
  EXPECT_EQ(g_QuakeTimeline->FindSpriteByLayer(7), nullptr);

  // Mode 2: the first group layer holding a leader gives the offset.
  Eff_StartQuake(Word(kQuakeContinuous, 2), 3, 10, 0, 0, &wait, &flags);
  EXPECT_EQ(g_QuakeTimeline->StepAt(0, 0)->sprite, leader);  // chains rebuilt in list order
  EXPECT_EQ(leader->chainNext, follower);
  g_QuakeTimeline->Update(Sys_GetGameTime() + 5);
  Sprite* grouped = Add(7, 0, 0);  // group {5, 6, 7}
  Eff_AttachToQuake(grouped);
  // A newcomer is linked directly behind the leader, ahead of the follower that held that place
  // before.
  EXPECT_EQ(leader->chainNext, grouped);
  Eff_DropFromQuake(leader);
  // The follower is on layer 5 as well, but it does not take over as leader when the old one is
  // dropped.
  EXPECT_EQ(g_QuakeTimeline->FindSpriteByLayer(5), nullptr);
}

TEST_F(QuakeTest, OneShotIncludesTheLayersOfTheScriptLevel) {
  Sprite* low = Add(4);
  Sprite* mid = Add(40);
  Sprite* top = Add(60);
  // Level 1 brings layer 40 into the quake, while layer 60 still lies above it.
  g_ScriptLevel = 1;
  // Both result pointers may be null.
  Eff_StartQuake(Word(kQuakeOneShot, 0), 0, 10, 500, 0, nullptr, nullptr);
  ASSERT_NE(g_CurrentTimeline, nullptr);
  EXPECT_EQ((std::vector<Sprite*>{low, mid}), Leaders(g_CurrentTimeline));
  (void)top;
}

}  // namespace
