// Motion timelines: step arithmetic, timing, finishing and sprite links.
#include <cmath>

#include "motion_fixture.h"

using motiontest::Ev;
using motiontest::MotionTest;

namespace {

// Runs timelines against a hand-set clock and compares sprite state with values worked out from
// the step formulas. Each case adds steps to numbered tracks, calls Start with a begin and end
// time in milliseconds, then Update with rising times. Steps in one track follow each other, while
// tracks run side by side. Steps add only the change since the last update, so several of them, or
// other code, can move one sprite. Timelines hold links to their sprites through the sprite's
// referrers list, which the delete, drop and replace cases check.
constexpr float kPiF = 3.1415925f;

TEST_F(MotionTest, MoveAppliesOnlyTheDifferenceAndEndsExactlyOnce) {
  Sprite* s = Add(5, 10, 20);
  MotionTimeline t;
  // The arguments after the sprite are dx, dy, the return-at-end flag, the duration, and append.
  // At 1500 half of the 1000 ms has passed, so x = 10 + 50 = 60.
  ASSERT_EQ(t.AddMove(0, s, 100, 0, 0, 1000, 1), 1);
  t.Start(1000, 3000);
  EXPECT_FALSE(t.Update(1500));
  EXPECT_FLOAT_EQ(X(s), 60);
  EXPECT_FALSE(t.Update(1990));
  EXPECT_FLOAT_EQ(X(s), 109);  // 99 applied
  // Another piece of code moves the sprite meanwhile: it is kept.
  Spr_ShiftPos(s, 0, 5, false);
  // The step adds its missing 100 - 99 = 1 pixel. Writing start plus distance instead would undo
  // the 5 pixels added to y in between.
  EXPECT_FALSE(t.Update(2000));
  EXPECT_FLOAT_EQ(X(s), 110);  // the last 1 pixel, once
  EXPECT_FLOAT_EQ(Y(s), 25);
  EXPECT_FALSE(t.Update(2500));
  EXPECT_FLOAT_EQ(X(s), 110);
  // The step ended at 2000, but Update reports true only from the timeline's own end at 3000, and
  // goes on doing so.
  EXPECT_TRUE(t.Update(3000));
  EXPECT_FLOAT_EQ(X(s), 110);
  EXPECT_TRUE(t.Update(3100));
}

TEST_F(MotionTest, TracksOfOneSpriteAddUp) {
  Sprite* s = Add(5, 0, 0);
  MotionTimeline t;
  // Both tracks start at 0, so at 500 each has applied half of its own move.
  t.AddMove(0, s, 100, 0, 0, 1000, 1);
  t.AddMove(1, s, 0, 50, 0, 1000, 1);
  t.Start(0, 1000);
  t.Update(500);
  EXPECT_FLOAT_EQ(X(s), 50);
  EXPECT_FLOAT_EQ(Y(s), 25);
  EXPECT_TRUE(t.Update(1000));
  EXPECT_FLOAT_EQ(X(s), 100);
  EXPECT_FLOAT_EQ(Y(s), 50);
}

TEST_F(MotionTest, DurationZeroSpansTheTimelineWithoutDelayingTheTrack) {
  Sprite* s = Add(5, 0, 0);
  MotionTimeline t;
  t.AddMove(0, s, 100, 0, 0, 500, 1);
  t.AddMove(0, s, 0, 100, 0, 0, 1);  // the whole timeline
  t.AddMove(0, s, 50, 0, 0, 500, 1);
  t.Start(0, 2000);
  EXPECT_EQ(t.StepAt(0, 1)->startTime, 0u);
  EXPECT_EQ(t.StepAt(0, 1)->span, 2000u);
  EXPECT_EQ(t.StepAt(0, 2)->startTime, 500u);  // not after the spanning step
  t.Update(250);
  EXPECT_FLOAT_EQ(X(s), 50);
  t.Update(1000);  // first done, second at half of the timeline
  EXPECT_FLOAT_EQ(X(s), 100);
  EXPECT_FLOAT_EQ(Y(s), 50);
  // The spanning step holds the track until 2000. The third step's time, 500 to 1000, passes
  // meanwhile, and its 50 pixels are applied when the track gets to it.
  EXPECT_EQ(t.CurrentIndex(0), 1);
  EXPECT_TRUE(t.Update(2000));
  EXPECT_FLOAT_EQ(X(s), 150);
  EXPECT_FLOAT_EQ(Y(s), 100);
}

TEST_F(MotionTest, FinishNowAppliesEveryStepInOrder) {
  Sprite* s = Add(5, 0, 0);
  s->state.alpha = 200;
  MotionTimeline t;
  t.AddMove(0, s, 30, 0, 0, 100, 1);
  t.AddMove(0, s, 0, 40, 1, 100, 1);  // returns to where the first left it
  t.AddAlpha(1, s, -100, 0, 300, 1);
  t.AddWait(2, 50, 1);
  t.AddSoundRequest(2, 9, 0, 10, 1);
  t.Start(0, 1000);
  // Finishing at once applies all the steps yet returns false. The later Update at the end time
  // returns true and must not send the sound request again.
  EXPECT_FALSE(t.Update(kMotionFinishNow));
  EXPECT_FLOAT_EQ(X(s), 30);
  EXPECT_FLOAT_EQ(Y(s), 0);
  EXPECT_EQ(s->state.alpha, 100);
  ASSERT_EQ(Ev().se.size(), 1u);
  EXPECT_EQ(Ev().se[0], 9);
  EXPECT_TRUE(t.Update(1000));
  EXPECT_EQ(Ev().se.size(), 1u);
}

TEST_F(MotionTest, EndlessTimelineAndShakeWithoutDecay) {
  Sprite* s = Add(5, 100, 100);
  // The argument 1 makes the timeline endless. Its end of 999 lies one before its start, which is
  // the Length of -1 checked below.
  MotionTimeline t(1);
  // Frequency term reaches a quarter wave at 5000 ms; decay would end a
  // timed shake within 0.1 s.
  const float freq = (kPiF / 2) * 6283.185f / 5000.0f;
  t.AddShake(0, s, 10, freq, 100, 0, 0, 1, 0, 0);
  t.Start(1000, 999);
  EXPECT_EQ(t.Length(), -1);
  // 6000 is 5000 ms after the start, so the full amplitude of 10 shows. A decay of 100 per second
  // would have used it up long before.
  EXPECT_FALSE(t.Update(6000));
  EXPECT_NEAR(X(s), 110, 0.01);
  EXPECT_NEAR(Y(s), 100, 0.01);
  EXPECT_NEAR(s->state.xTransient, 10, 0.01);  // the quake's timelines are transient
  EXPECT_FALSE(t.Update(500000));
  // Reset takes the shake's offset back out of both the position and the transient part.
  t.Reset();
  EXPECT_NEAR(X(s), 100, 1e-3);
  EXPECT_NEAR(s->state.xTransient, 0, 1e-3);
}

TEST_F(MotionTest, DecayedShakeReturnsToItsStartAndStays) {
  Sprite* s = Add(5, 100, 100);
  MotionTimeline t;
  const float freq = (kPiF / 2) * 6283.185f / 500.0f;  // quarter wave at 500 ms
  t.AddShake(0, s, 10, freq, 10, 90, 0, 1, 3000, 1);
  t.Start(0, 3000);
  // The decay is 10 per second: 10 - 10 * 0.5 = 5, at the peak of the wave. Up is towards smaller
  // y, so y = 95.
  t.Update(500);  // amplitude 5, straight up (direction 90)
  EXPECT_NEAR(X(s), 100, 1e-3);
  EXPECT_NEAR(Y(s), 95, 1e-3);
  t.Update(950);  // amplitude 0.5: back at the start
  EXPECT_FLOAT_EQ(X(s), 100);
  EXPECT_FLOAT_EQ(Y(s), 100);
  // By now 10 - 10 * 1.7 is -7. Without a stop at zero the shake would start again in the opposite
  // direction.
  t.Update(1700);
  EXPECT_FLOAT_EQ(Y(s), 100);
  EXPECT_TRUE(t.Update(3000));
  EXPECT_FLOAT_EQ(Y(s), 100);
}

TEST_F(MotionTest, ReturnAtEndPutsTheSpriteBack) {
  Sprite* s = Add(5, 0, 0);
  MotionTimeline t;
  t.AddMove(0, s, 100, 0, 1, 1000, 1);
  t.Start(0, 2000);
  t.Update(500);
  EXPECT_FLOAT_EQ(X(s), 50);
  t.Update(1000);
  // The flag after dy is 1 here, so the finished move is taken back instead of ending at 100.
  EXPECT_FLOAT_EQ(X(s), 0);
}

TEST_F(MotionTest, DestroyedSpriteLeavesFreedStepsAndOthersRun) {
  Sprite* a = Add(5, 0, 0);
  Sprite* b = Add(5, 0, 0);
  MotionTimeline t;
  t.AddMove(0, a, 100, 0, 0, 1000, 1);
  t.AddMove(0, a, 100, 0, 0, 1000, 1);
  t.AddMove(0, b, 0, 0, 0, 500, 1);  // a third step on another sprite
  t.AddMove(1, b, 100, 0, 0, 1000, 1);
  t.Start(0, 3000);
  t.Update(500);
  // Deletion takes two commits: the first drops the sprite from the scene, the second destroys it,
  // and only that frees the steps that point to it.
  Spr_Delete(a);
  Commit();
  Commit();  // a is destroyed now
  EXPECT_EQ(t.StepAt(0, 0)->kind, kMotionFreed);
  EXPECT_EQ(t.StepAt(0, 0)->sprite, nullptr);
  EXPECT_EQ(t.StepAt(0, 1)->kind, kMotionFreed);
  EXPECT_EQ(t.StepAt(0, 2)->kind, kMotionMove);
  EXPECT_EQ(t.StepAt(0, 2)->sprite, b);
  t.Update(1000);
  EXPECT_FLOAT_EQ(X(b), 100);
  // The first freed step still uses up 0 to 1000 and the second 1000 to 2000, so b's step in this
  // track keeps its place after them.
  EXPECT_EQ(t.CurrentIndex(0), 1);  // the freed step keeps the track's timing
  EXPECT_TRUE(t.Update(3000));
}

TEST_F(MotionTest, FlashPopsAndFadesEachPeriod) {
  MotionTimeline t;
  // The result is the total length, 4 flashes of 1000 ms.
  EXPECT_EQ(t.AddFlashOut(0, 4, 1000, 0xFFFFFF, 0, 0), 4000);
  Sprite* plane = t.StepAt(0, 0)->sprite;
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->layer, kMotionFlashLayer);
  EXPECT_TRUE(Spr_IsInScene(plane));
  t.Start(0, 4000);
  // The first update in a period gives 255, even 1 ms late at 3001. Later ones follow 384 - 512 *
  // ms / 1000, counted from the period's start and not clamped: 200 ms gives 282 and 900 ms gives
  // -77.
  const struct {
    uint32_t at;
    int32_t alpha;
  } cases[] = {{0, 255}, {200, 384 - 102}, {500, 128}, {750, 0}, {900, 384 - 461}, {1000, 255}, {1500, 128},
               {3001, 255}, {3250, 256}};
  for (const auto& c : cases) {
    t.Update(c.at);
    EXPECT_EQ(plane->state.alpha, c.alpha) << c.at;
  }
  // The timeline made the plane itself, so it also marks it deleted when it ends.
  EXPECT_TRUE(t.Update(4000));
  EXPECT_TRUE(plane->state.stateFlags & kSprStateDeleted);
}

TEST_F(MotionTest, FlashPeriodZeroDoesNotDivide) {
  MotionTimeline t;
  // The length comes out as 3, as three periods of 1 ms would give.
  EXPECT_EQ(t.AddFlashOut(0, 3, 0, 0xFF0000, 0, 0), 3);
  t.Start(0, 3);
  t.Update(1);
  EXPECT_TRUE(t.Update(3));
}

TEST_F(MotionTest, TwentyFirstStepIsRefusedAndFreeTracksAreFound) {
  Sprite* s = Add();
  MotionTimeline t;
  for (int i = 0; i < kMotionStepsPerTrack; ++i) ASSERT_EQ(t.AddMove(3, s, 1, 0, 0, 10, 1), 1) << i;
  EXPECT_EQ(t.AddMove(3, s, 1, 0, 0, 10, 1), 0);
  // The refused step must leave the last valid one, index 19, as it was.
  EXPECT_EQ(t.StepAt(3, 19)->kind, kMotionMove);
  // Without append the track is replaced by the one step.
  EXPECT_EQ(t.AddMove(3, s, 5, 0, 0, 0, 0), 1);
  EXPECT_NE(t.StepAt(3, 0), nullptr);
  EXPECT_EQ(t.StepAt(3, 1), nullptr);

  // Any-track requests (64 and up, or -1) take the first empty track; with
  // none left, a track of waits only is reused; otherwise no slot.
  MotionTimeline full;
  for (int tr = 0; tr < kMotionTracks; ++tr) {
    if (tr == 40) {
      ASSERT_EQ(full.AddWait(tr, 10, 1), 1);
    } else {
      ASSERT_EQ(full.AddMove(tr, s, 1, 0, 0, 10, 1), 1);
    }
  }
  // Only track 40 holds nothing but a wait, so it is the one replaced. After that every track has
  // a move, and the next two requests get 0.
  EXPECT_EQ(full.AddMove(-1, s, 2, 0, 0, 10, 1), 1);
  EXPECT_EQ(full.StepAt(40, 0)->kind, kMotionMove);
  EXPECT_EQ(full.AddMove(64, s, 2, 0, 0, 10, 1), 0);
  EXPECT_EQ(full.AddMove(1000, s, 2, 0, 0, 10, 1), 0);
}

TEST_F(MotionTest, UnlistedSpriteIsSkippedUnlessAllowed) {
  Sprite* s = Make();
  Spr_SetPos(s, 0, 0, false);
  {
    MotionTimeline t;
    t.AddMove(0, s, 100, 0, 0, 100, 1);
    t.Start(0, 1000);
    t.Update(200);
    // The step's time is over, but the sprite is not in the scene, so the step is never applied.
    EXPECT_EQ(t.StepAt(0, 0)->applied, 0);
    EXPECT_FLOAT_EQ(X(s), 0);
  }
  {
    MotionTimeline t;
    t.SetUnlistedOk(1);
    t.AddMove(0, s, 100, 0, 0, 100, 1);
    t.Start(0, 1000);
    t.Update(200);
    EXPECT_EQ(t.StepAt(0, 0)->applied, 1);
    EXPECT_FLOAT_EQ(X(s), 100);
  }
  // An unlisted sprite belongs to the test. It is destroyed after both timelines have gone out of
  // scope.
  Spr_Destroy(s, true);
}

TEST_F(MotionTest, SpanZeroAppliesTheEndStateAtOnce) {
  Sprite* s = Add(5, 0, 0);
  s->state.alpha = 255;
  MotionTimeline t;
  t.AddAccelMoveTo(0, s, 5, 5, 30, -20, 0, 0, 0);
  t.AddAlpha(1, s, -100, 0, 0, 0);
  // A speed of 10 over no time covers no distance, so x stays at the 30 set by track 0.
  t.AddAccelMove(2, s, 10, 0, 0, 0, 0, 0, 0);
  t.AddScaleArea(3, s, 100, 0, 0, 0, 0);
  // Start and end are equal, so steps of duration 0 get a span of 0. Progress may not be worked
  // out by dividing by it.
  t.Start(1000, 1000);
  EXPECT_TRUE(t.Update(1000));
  EXPECT_FLOAT_EQ(X(s), 30);
  EXPECT_FLOAT_EQ(Y(s), -20);
  EXPECT_EQ(s->state.alpha, 155);
  EXPECT_FLOAT_EQ(s->state.scaleX, 200);
}

TEST_F(MotionTest, StepFormulasAtHalfAndEnd) {
  Sprite* s = Add(5, 0, 0);
  s->state.alpha = 255;
  MotionTimeline t;
  t.AddAlpha(0, s, -255, 0, 1000, 1);
  t.AddScale(1, s, 100, 0, 1000, 1);
  t.AddRotate(2, s, 90, 0, 1000, 1);
  t.AddRgb(3, s, -100, 0, 51, 0, 1000, 1);
  t.AddClip(4, s, 10, 0, -11, 0, 0, 1000, 1);
  t.AddAccelMove(5, s, 0, 0, 100, 0, 0, 1000, 1);  // 100 px/s^2 from rest
  t.Start(0, 2000);
  t.Update(500);
  EXPECT_EQ(s->state.alpha, 127);  // MulDiv(-255, 500, 1000) = -128 (half away from zero)
  EXPECT_FLOAT_EQ(s->state.scaleX, 150);
  EXPECT_FLOAT_EQ(s->state.scaleY, 150);
  EXPECT_FLOAT_EQ(s->state.rotZ, 45);
  EXPECT_EQ(s->state.red, 205);
  // Half of 51 is 25.5, rounded to 26. The sum, 281, shows that colour is not clamped to 255 here.
  EXPECT_EQ(s->state.blue, 255 + 26);
  EXPECT_EQ(s->state.clipLeft, 5);
  // Half of -11 is -5.5, which rounds away from zero to -6.
  EXPECT_EQ(s->state.clipRight, 100 - 6);
  // From rest the distance is a * t * t / 2: 100 * 0.25 / 2 = 12.5 after half a second, and 50
  // after a full one.
  EXPECT_FLOAT_EQ(X(s), 12.5f);
  t.Update(1000);
  EXPECT_EQ(s->state.alpha, 0);
  EXPECT_FLOAT_EQ(s->state.scaleX, 200);
  EXPECT_FLOAT_EQ(s->state.rotZ, 90);
  EXPECT_EQ(s->state.red, 155);
  EXPECT_EQ(s->state.clipRight, 89);
  EXPECT_FLOAT_EQ(X(s), 50);
}

TEST_F(MotionTest, FadeSpanningAnEndlessTimelineStaysInRange) {
  Sprite* s = Add();
  s->state.alpha = 200;
  MotionTimeline t(1);
  t.AddAlpha(0, s, -100, 0, 0, 0);
  // The fade's span is the unsigned maximum. Read as a signed number it would be -1, and the alpha
  // change would be huge instead of about -0.002.
  t.Start(0, 0xFFFFFFFFu);
  t.Update(100000);
  EXPECT_EQ(s->state.alpha, 200);  // 100000 ms of a 49-day span: no visible change
}

TEST_F(MotionTest, CircleAndArcMovesEndOnTheirPath) {
  Sprite* a = Add(5, 0, 0);
  Sprite* b = Add(5, 0, 0);
  MotionTimeline t;
  t.AddCircleMove(0, a, 10, 0, 360, 0, 1000, 1);  // a full turn about (10, 0)
  t.AddArcMove(1, b, 10, 0, 10, 10, 0, 0, 1000, 1);
  t.Start(0, 1000);
  t.Update(500);
  // Half a turn about (10, 0) carries the start (0, 0) to the opposite side, (20, 0).
  EXPECT_NEAR(X(a), 20, 1e-3);
  EXPECT_NEAR(Y(a), 0, 1e-3);
  // The arc stays on its circle and arrives at the end point without a jump.
  EXPECT_NEAR(std::hypot(X(b) - 10, Y(b)), 10, 1e-3);
  // One millisecond before the end the arc must already be close to (10, 10), so that the exact
  // end value set at 1000 causes no visible jump.
  t.Update(999);
  EXPECT_NEAR(X(b), 10, 0.1);
  EXPECT_NEAR(Y(b), 10, 0.1);
  t.Update(1000);
  EXPECT_NEAR(X(a), 0, 1e-3);
  EXPECT_FLOAT_EQ(X(b), 10);
  EXPECT_FLOAT_EQ(Y(b), 10);
}

TEST_F(MotionTest, BezierMovesPassTheirMidpoints) {
  Sprite* a = Add(5, 0, 0);
  Sprite* b = Add(5, 0, 0);
  MotionTimeline t;
  t.AddBezierMove2(0, a, 100, 0, 50, 100, 0, 1000, 1);
  t.AddBezierMove3(1, b, 100, 0, 0, 100, 100, 100, 0, 1000, 1);
  t.Start(0, 1000);
  t.Update(500);
  // At the midpoint a quadratic curve weighs start, control and end by 1/4, 1/2 and 1/4. With the
  // start at 0, x = 25 + 25 = 50.
  EXPECT_FLOAT_EQ(X(a), 2 * 0.25f * 50 + 0.25f * 100);
  EXPECT_FLOAT_EQ(Y(a), 50);
  EXPECT_FLOAT_EQ(X(b), 50);
  // A cubic weighs its two controls by 3/8 each at the midpoint, so y = 2 * 3/8 * 100 = 75.
  EXPECT_FLOAT_EQ(Y(b), 75);
  t.Update(1000);
  EXPECT_FLOAT_EQ(X(a), 100);
  EXPECT_FLOAT_EQ(Y(b), 0);
}

TEST_F(MotionTest, EventStepsFireWhenTheirTimeIsOver) {
  Sprite* s = Add();
  MotionTimeline t;
  t.AddSoundRequest(0, 11, 0, 500, 1);
  t.AddSystemSound(1, 42, 300, 1);
  t.AddAnimRestart(2, s, 1, 200, 1);
  t.Start(0, 1000);
  // The duration acts as a delay. At 250 only the 200 ms restart is due, at 499 the 300 ms sound
  // as well, and the 500 ms one waits for exactly 500.
  t.Update(250);
  EXPECT_EQ(Ev().restarts, 1);
  EXPECT_TRUE(Ev().se.empty());
  EXPECT_TRUE(Ev().battleSe.empty());
  t.Update(499);
  EXPECT_EQ(Ev().battleSe, std::vector<int32_t>{42});
  EXPECT_TRUE(Ev().se.empty());
  t.Update(500);
  EXPECT_EQ(Ev().se, std::vector<int32_t>{11});
  t.Update(1000);
  EXPECT_EQ(Ev().se.size(), 1u);
  EXPECT_EQ(Ev().restarts, 1);
}

TEST_F(MotionTest, NodeStepsMoveTheCameraNode) {
  MotionTimeline t;
  // The fixture's findNode knows only id 7 and returns the recording array, so the node moves can
  // be read from Ev().node.
  void* node = Motion_Services().findNode(7);
  ASSERT_NE(node, nullptr);
  t.AddNodeMove(0, node, 10, -20, 30, 0, 1000, 1);
  EXPECT_EQ(t.AddNodeMove(1, nullptr, 1, 1, 1, 0, 10, 1), 0);
  t.Start(0, 1000);
  t.Update(500);
  EXPECT_FLOAT_EQ(Ev().node[0], 5);
  EXPECT_FLOAT_EQ(Ev().node[1], -10);
  t.Update(1000);
  EXPECT_FLOAT_EQ(Ev().node[2], 30);
}

TEST_F(MotionTest, FinishResetClearAndDrop) {
  Sprite* a = Add(5, 0, 0);
  Sprite* b = Add(5, 0, 0);
  {
    MotionTimeline t;
    t.AddMove(0, a, 100, 0, 0, 1000, 1);
    t.AddMove(0, a, 0, 100, 0, 1000, 1);  // never begun when finished
    t.AddMove(1, b, 100, 0, 0, 1000, 1);
    t.Start(0, 2000);
    t.Update(500);
    t.ClearTrack(1, 0);  // without finishing: b stays half way
    EXPECT_EQ(t.StepAt(1, 0), nullptr);
    EXPECT_FLOAT_EQ(X(b), 50);
    t.ClearTrack(64, 1);  // tracks outside 0..63 are ignored
    t.ClearTrack(-1, 1);
    EXPECT_EQ(t.StepAt(-1, 0), nullptr);
    EXPECT_EQ(t.StepAt(0, 20), nullptr);
    // Finishing completes the half-done x move and also applies the y move that had not begun, so
    // a ends at (100, 100).
    EXPECT_EQ(t.FinishAll(), 1);
    EXPECT_TRUE(t.IsFinished());
    EXPECT_FALSE(t.IsStarted());
    EXPECT_FLOAT_EQ(X(a), 100);
    EXPECT_FLOAT_EQ(Y(a), 100);
    // A finished timeline reports true at once, though 600 is well before its end at 2000.
    EXPECT_TRUE(t.Update(600));
  }

  MotionTimeline d;
  d.AddMove(0, a, 10, 0, 0, 1000, 1);
  d.AddMove(1, b, 10, 0, 0, 1000, 1);
  d.Start(0, 1000);
  // Dropping a sprite applies its unfinished steps, so a goes from 100 to 110, and then frees
  // them. The null sprite further down does the same for all that are left.
  d.DropSprite(a);  // finished first
  EXPECT_FLOAT_EQ(X(a), 110);
  EXPECT_EQ(d.StepAt(0, 0)->kind, kMotionFreed);
  EXPECT_EQ(d.FindSpriteByLayer(5), b);
  d.DropSprite(nullptr);
  EXPECT_FLOAT_EQ(X(b), 60);
  EXPECT_EQ(d.StepAt(1, 0), nullptr);
  EXPECT_EQ(d.FindSpriteByLayer(5), nullptr);
  // Both counts cover the first timeline too, which has gone out of scope: no step may leave a
  // link behind on a sprite.
  EXPECT_EQ(a->referrers->count, 0u);
  EXPECT_EQ(b->referrers->count, 0u);
}

TEST_F(MotionTest, ShakeAddedToARunningTimelineSpansIt) {
  Sprite* s = Add(5, 0, 0);
  Sprite* other = Add(5, 0, 0);
  MotionTimeline t(1);
  t.AddMove(0, other, 10, 0, 0, 100, 1);
  t.Start(1000, 999);
  t.Update(1500);
  const float freq = (kPiF / 2) * 6283.185f / 1000.0f;  // quarter wave 1000 ms after the start
  // Track 64 asks for any free track. Track 0 is taken, so the step lands in track 1.
  t.AddShake(64, s, 8, freq, 0, 0, 0, 1, 0, 0);
  const MotionStep* st = t.StepAt(1, 0);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->span, 0xFFFFFFFFu);
  // The step counts from the timeline's start, not from the time it was added at 1500. That puts
  // the quarter wave at 2000.
  EXPECT_EQ(st->startTime, 1000u);
  EXPECT_EQ(st->begun, 1);
  t.Update(2000);
  EXPECT_NEAR(X(s), 8, 1e-3);
}

TEST_F(MotionTest, ReplacedSpriteTakesOverTheSteps) {
  Sprite* a = Add(5, 0, 0);
  Sprite* b = Add(5, 0, 0);
  MotionTimeline t;
  t.AddMove(0, a, 100, 0, 0, 1000, 1);
  t.Start(0, 1000);
  t.Update(500);
  a->referrers->Retarget(b);  // the list moves with the replacement
  // Retarget points the steps at b, and the swap gives b the list that names them. The progress
  // stays with the step, so b receives only the remaining 50 pixels.
  std::swap(a->referrers, b->referrers);
  t.Update(1000);
  EXPECT_FLOAT_EQ(X(a), 50);
  EXPECT_FLOAT_EQ(X(b), 50);
  t.ReplaceSprite(b, nullptr);  // nothing
  EXPECT_EQ(t.StepAt(0, 0)->sprite, b);
}

}  // namespace
