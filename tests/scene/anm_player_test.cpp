// ANM player: stepping, commands, interpolations, undo, states, callbacks, clones.
#include <climits>
#include <cmath>

#include "core/base/clock_engine.h"
#include "core/base/sys_util.h"
#include "screens/scr_services.h"
#include "scene/anm_image.h"
#include "tests/scene/anm_fixture.h"

namespace anmtest {
namespace {

class AnmPlayerTest : public AnmTest {};

TEST_F(AnmPlayerTest, MoveOf100PixelsOver170MsMoves10PerStepAndEndsExactly) {
  Sprite* s = nullptr;
  AnimeObject* p = MakePlayer(R"(anm 1
section 0 main
stream main
  move 100 0 170
  move 0 5 0
)", &s);
  ASSERT_TRUE(p->Play(0));
  for (int step = 1; step <= 10; ++step) {
    Anm_UpdateAll();
    EXPECT_FLOAT_EQ(s->state.x, 10.0f * step) << "step " << step;
    EXPECT_FLOAT_EQ(s->state.y, 0.0f) << "the next command ran early, step " << step;
  }
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(s->state.x, 100.0f);
  EXPECT_FLOAT_EQ(s->state.y, 5.0f);
  // Animated offsets are transient: shown, not saved.
  EXPECT_FLOAT_EQ(s->state.xTransient, 100.0f);
}

TEST_F(AnmPlayerTest, ContinueCommandsRunInTheSameStepYieldCommandsTakeOne) {
  struct Case {
    const char* command;
    bool continues;
  };
  const Case cases[] = {
      {"nop", true},
      {"copyc 0 0 0 1 1 0 0", true},
      {"blendc 0 0 0 1 1 0 0 0", true},
      {"forkc idle", true},
      {"createc 0 0", true},
      {"copy 0 0 0 1 1 0 0", false},
      {"blend 0 0 0 1 1 0 0 0", false},
      {"fork idle", false},
      {"create 0 0", false},
      {"yield", false},
      {"jump next", false},
      {"src 0 0", false},
  };
  for (const Case& c : cases) {
    Sprite* s = nullptr;
    AnimeObject* p = MakePlayer(std::string("anm 1\nimage 0 \"pic.epa\"\nsection 0 main\n"
                                            "stream main\n  ") +
                                    c.command +
                                    "\nnext:\n  move 7 0 0\nidle:\n  wait 10000\n",
                                &s);
    p->Play(0);
    Anm_UpdateAll();
    EXPECT_FLOAT_EQ(s->state.x, c.continues ? 7.0f : 0.0f) << c.command;
    Anm_UpdateAll();
    EXPECT_FLOAT_EQ(s->state.x, 7.0f) << c.command;
    p->Stop();
  }
}

TEST_F(AnmPlayerTest, JumpToOwnStartYieldsForeverAndRestartLoops) {
  Sprite* s = nullptr;
  AnimeObject* p = MakePlayer("anm 1\nsection 0 main\nstream main\nloop:\n  jump loop\n", &s);
  p->Play(0);
  Steps(1000);
  EXPECT_EQ(p->TrackCount(), 1);

  Sprite* s2 = nullptr;
  AnimeObject* q = MakePlayer("anm 1\nsection 0 m\nstream m\n  move 1 0 0\n  restart\n", &s2);
  q->Play(0);
  Steps(10);
  EXPECT_FLOAT_EQ(s2->state.x, 5.0f);  // one move per two steps
}

TEST_F(AnmPlayerTest, StopSettlesUndoByKeepMode) {
  const char* text = "anm 1\nsection 0 m\nstream m\n  move 30 0 51\n  alpha -55 0\n  wait 1000\n";
  struct Case {
    int keepMode;
    int steps;
    float x;
    int alpha;
  };
  // 51 ms = 3 frames: the move ends at step 3, the alpha at step 4.
  const Case cases[] = {
      {2, 5, 0.0f, 255},   // finished changes undone
      {0, 5, 30.0f, 200},  // forgotten: the sprite stays moved
      {2, 2, 0.0f, 255},   // an unfinished move is undone too
      {1, 5, 30.0f, 200},  // kept for later
  };
  for (const Case& c : cases) {
    Sprite* s = nullptr;
    AnimeObject* p = MakePlayer(text, &s);
    p->Play(c.keepMode);
    Steps(c.steps);
    p->Stop();
    EXPECT_FLOAT_EQ(s->state.x, c.x) << "keep " << c.keepMode << " steps " << c.steps;
    EXPECT_EQ(s->state.alpha, c.alpha) << "keep " << c.keepMode;
    EXPECT_EQ(p->TrackCount(), 0);
    if (c.keepMode == 1) {
      EXPECT_FLOAT_EQ(p->undo.x, -30.0f);
      EXPECT_EQ(p->undo.alpha, 55);
    }
  }
}

TEST_F(AnmPlayerTest, ShakeWithRandomDirectionReturnsToItsStart) {
  Sprite* s = nullptr;
  Sys_SeedRandomWith(7);
  AnimeObject* p = MakePlayer("anm 1\nsection 0 m\nstream m\n  shake 8 10 0 0 -1 340\n", &s);
  p->Play(0);
  bool moved = false;
  for (int i = 0; i < 19; ++i) {
    Anm_UpdateAll();
    moved |= s->state.x != 0 || s->state.y != 0;
  }
  EXPECT_TRUE(moved);
  Anm_UpdateAll();  // frame 20 of 20
  // Back to the start up to the rounding of the float shifts on the way.
  EXPECT_NEAR(s->state.x, 0.0f, 1e-4);
  EXPECT_NEAR(s->state.y, 0.0f, 1e-4);
}

TEST_F(AnmPlayerTest, InterpolationsEndOnTheirExactValues) {
  struct Case {
    const char* command;
    float x, y, scaleX, scaleY, rotZ;
    int alpha, red;
  };
  const Case cases[] = {
      {"accel 100 0 50 0 170", 17.7225f, 0, 100, 100, 0, 255, 255},
      {"accelto 40 -20 5 5 170", 40, -20, 100, 100, 0, 255, 255},
      {"circle 0 50 90 170", -50, 50, 100, 100, 0, 255, 255},
      {"bezier2 60 10 30 90 170", 60, 10, 100, 100, 0, 255, 255},
      {"bezier3 60 10 0 90 40 -90 170", 60, 10, 100, 100, 0, 255, 255},
      {"movediv 10 -7 2 170", 5, -3.5f, 100, 100, 0, 255, 255},
      {"scale 50 170", 0, 0, 150, 150, 0, 255, 255},
      {"scalearea 100 2 170", 0, 0, 150, 150, 0, 255, 255},
      {"scalex -30 0 170", 0, 0, 70, 100, 0, 255, 255},
      {"scalexy 10 20 0 170", 0, 0, 110, 120, 0, 255, 255},
      {"rotate 400 170", 0, 0, 100, 100, 40, 255, 255},
      {"alpha -100 170", 0, 0, 100, 100, 0, 155, 255},
      {"rgb -55 0 0 170", 0, 0, 100, 100, 0, 255, 200},
  };
  for (const Case& c : cases) {
    Sprite* s = nullptr;
    AnimeObject* p =
        MakePlayer(std::string("anm 1\nsection 0 m\nstream m\n  ") + c.command + "\n", &s);
    p->Play(0);
    Steps(10);
    EXPECT_NEAR(s->state.x, c.x, 1e-3) << c.command;
    EXPECT_NEAR(s->state.y, c.y, 1e-3) << c.command;
    EXPECT_NEAR(s->state.scaleX, c.scaleX, 1e-3) << c.command;
    EXPECT_NEAR(s->state.scaleY, c.scaleY, 1e-3) << c.command;
    EXPECT_NEAR(s->state.rotZ, c.rotZ, 1e-3) << c.command;
    EXPECT_EQ(s->state.alpha, c.alpha) << c.command;
    EXPECT_EQ(s->state.red, c.red) << c.command;
    Anm_UpdateAll();
    EXPECT_EQ(p->TrackCount(), 0) << c.command;
  }
}

// The arc about (10, 0) from the sprite's start to (10, 10) stays on its
// circle and reaches the end point by even steps: no mirror image, no jump
// in the last step (the motion timeline's arc follows the same rule).
TEST_F(AnmPlayerTest, ArcMoveTravelsItsOwnArcToTheEndPoint) {
  for (int turns : {0, 1}) {
    Sprite* s = nullptr;
    AnimeObject* p = MakePlayer("anm 1\nsection 0 m\nstream m\n  arc 10 0 10 10 " + std::to_string(turns) +
                                    " 170\n  wait 9999\n",
                                &s);
    p->Play(0);
    float px = 0, py = 0, first = -1;
    for (int step = 1; step <= 10; ++step) {
      Anm_UpdateAll();
      const float x = s->state.x, y = s->state.y;
      EXPECT_NEAR(std::hypot(x - 10.0f, y), 10.0f, 1e-3) << "step " << step << " turns " << turns;
      const float d = std::hypot(x - px, y - py);
      if (first < 0) first = d;
      EXPECT_NEAR(d, first, 1e-2) << "step " << step << " turns " << turns;
      px = x;
      py = y;
    }
    EXPECT_NEAR(s->state.x, 10.0f, 1e-3);
    EXPECT_NEAR(s->state.y, 10.0f, 1e-3);
    p->Stop();
  }
}

// Operands near the 32-bit limits saturate: the deltas and the values they
// reach stay at the limit they run into instead of wrapping to the other end.
TEST_F(AnmPlayerTest, ExtremeOperandsSaturateInsteadOfWrapping) {
  struct Case {
    const char* command;
    int64_t alpha, red, clipRight;  // the values reached (alpha and red start at 255; -1: not asked)
  };
  constexpr int64_t kMax = INT32_MAX, kMin = INT32_MIN;
  const Case cases[] = {
      {"alpha 2147483647 170", kMax, 255, -1},
      {"alpha -2147483648 170", 255 + kMin, 255, -1},
      {"rgb 2147483647 0 0 170", 255, kMax, -1},
      {"rgb -2147483648 0 0 170", 255, 255 + kMin, -1},
      {"clip 0 0 2147483647 0 170", 255, 255, kMax},
  };
  for (const Case& c : cases) {
    Sprite* s = nullptr;
    AnimeObject* p = MakePlayer(std::string("anm 1\nsection 0 m\nstream m\n  ") + c.command + "\n  wait 9999\n", &s);
    p->Play(0);
    for (int step = 1; step <= 11; ++step) {
      Anm_UpdateAll();
      // Every step moves toward the limit, never past it to the other side.
      if (c.alpha > 255) {
        EXPECT_GE(s->state.alpha, 255) << c.command << " step " << step;
      }
      if (c.alpha < 255) {
        EXPECT_LE(s->state.alpha, 255) << c.command << " step " << step;
      }
      if (c.red > 255) {
        EXPECT_GE(s->state.red, 255) << c.command << " step " << step;
      }
      if (c.red < 255) {
        EXPECT_LE(s->state.red, 255) << c.command << " step " << step;
      }
    }
    if (c.alpha != 255) {
      EXPECT_EQ(s->state.alpha, c.alpha) << c.command;
    }
    if (c.red != 255) {
      EXPECT_EQ(s->state.red, c.red) << c.command;
    }
    if (c.clipRight != -1) {
      EXPECT_EQ(s->state.clipRight, c.clipRight) << c.command;
    }
    p->Stop();
  }
}

TEST_F(AnmPlayerTest, WaitFlagsAndWaitForShown) {
  Sprite* s = nullptr;
  AnimeObject* p =
      MakePlayer("anm 1\nsection 0 m\nstream m\n  waitflag 5\n  move 3 0 0\n  waitflag 6\n"
                 "  move 4 0 0\n  waitshown\n  move 5 0 0\n",
                 &s);
  Anm_SetWaitFlag(6, 1);  // already set: straight on in the same step
  p->Play(0);
  Steps(3);
  EXPECT_FLOAT_EQ(s->state.x, 0.0f);
  Anm_SetWaitFlag(5, 1);
  Anm_UpdateAll();  // the wait notices the flag
  EXPECT_FLOAT_EQ(s->state.x, 0.0f);
  Spr_SetShowBits(s, false, kSprShowSelf);
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(s->state.x, 3.0f);
  Anm_UpdateAll();  // flag 6 is set: its wait and the next move share the step
  EXPECT_FLOAT_EQ(s->state.x, 7.0f);
  Steps(3);  // waiting for the hidden sprite
  EXPECT_FLOAT_EQ(s->state.x, 7.0f);
  Spr_SetShowBits(s, true, kSprShowSelf);
  Anm_UpdateAll();  // the wait notices
  EXPECT_FLOAT_EQ(s->state.x, 7.0f);
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(s->state.x, 12.0f);

  // A flag index that cannot exist ends the track instead of waiting forever.
  AnimeObject* q = MakePlayer("anm 1\nsection 0 m\nstream m\n  waitflag 64\n  wait 1000\n");
  q->Play(0);
  Anm_UpdateAll();
  EXPECT_EQ(q->TrackCount(), 0);
  Anm_SetWaitFlag(64, 1);  // ignored
  EXPECT_EQ(Anm_GetWaitFlag(64), 0);
  EXPECT_EQ(Anm_GetWaitFlag(-1), 0);
}

TEST_F(AnmPlayerTest, WidgetStatesPickSectionsByVersion) {
  const std::string streams =
      "stream s0\n move 1 0 0\n wait 9999\nstream s1\n move 2 0 0\n wait 9999\n"
      "stream s2\n move 3 0 0\n wait 9999\nstream s6\n move 7 0 0\n wait 9999\n";
  Sprite* s2 = nullptr;
  AnimeObject* v2 =
      MakePlayer("anm 2\nsection 0 s0\nsection 1 s1\nsection 2 s2\n" + streams, &s2);
  Sprite* s4 = nullptr;
  AnimeObject* v4 = MakePlayer(
      "anm 4\nsection 0 s0\nsection 1 s1\nsection 2 s2\nsection 6 s6\n" + streams, &s4);
  ASSERT_TRUE(v2->SetState(7));
  ASSERT_TRUE(v4->SetState(7));
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(s2->state.x, 2.0f);  // no section 6: section 1
  EXPECT_FLOAT_EQ(s4->state.x, 7.0f);
  // State 7 plays with keep mode 2, so the next state undoes it; state 2 uses
  // keep mode 0, so state 3 leaves its move in place and adds its own.
  ASSERT_TRUE(v2->SetState(2));
  EXPECT_FLOAT_EQ(s2->state.x, 0.0f);
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(s2->state.x, 2.0f);
  ASSERT_TRUE(v2->SetState(3));
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(s2->state.x, 5.0f);
  EXPECT_EQ(v2->keepMode, 2);
  ASSERT_TRUE(v2->SetState(1));
  EXPECT_FLOAT_EQ(s2->state.x, 2.0f);
  EXPECT_EQ(v2->widgetState, 1);
  EXPECT_FALSE(v2->SetState(0));
  EXPECT_FALSE(v2->SetState(18));

  AnimeObject* v1 = MakePlayer("anm 1\nsection 0 s0\n" + streams);
  EXPECT_FALSE(v1->SetState(1));
  v2->Stop();
  v4->Stop();
}

TEST_F(AnmPlayerTest, AStateImageBuiltInMemoryRunsItsSectionAndLeavesTheOthersEmpty) {
  CAnmImage pulse;
  pulse.Cmd(kAnmAlphaBy, {-34, 34}).Cmd(kAnmAlphaBy, {34, 34}).Cmd(kAnmJump, {0});
  const std::vector<uint8_t> image = CAnmStateImage().Section(2, pulse).Bytes();
  // The header and six offsets, a lone end for each of the five other
  // sections, then the pulse.
  ASSERT_EQ(image.size(), 8u + 24u + 4u * 5u + 4u * pulse.Words().size());
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "ANM2");
  Sprite* s = MakeSprite();
  auto* p = new AnimeObject;
  s->anims[0] = p;
  p->LoadMemory(s, image.data(), uint32_t(image.size()), 0, nullptr);
  EXPECT_FALSE(p->Play(0) && p->TrackCount() > 0) << "a state image plays only by state";
  ASSERT_TRUE(p->SetState(3));  // section 2, with keep mode 2
  Steps(2);
  EXPECT_EQ(s->state.alpha, 255 - 34);
  Steps(2);
  EXPECT_EQ(s->state.alpha, 255);
  Steps(2);  // the jump back takes a step of its own
  EXPECT_EQ(s->state.alpha, 255 - 17) << "the stream loops";
  // Every other section is a lone end: its state stops the pulse, puts the
  // alpha back and runs nothing.
  for (int32_t state : {1, 2, 4, 5, 11}) {
    ASSERT_TRUE(p->SetState(3));
    Steps(1);
    ASSERT_TRUE(p->SetState(state));
    EXPECT_EQ(s->state.alpha, 255) << state;
    Steps(1);
    EXPECT_EQ(p->TrackCount(), 0) << state;
  }
  p->Stop();
}

TEST_F(AnmPlayerTest, EndCallbackFiresWhenTheAwaitedTrackEndsThenItsSectionRuns) {
  const std::string body =
      "section 0 s0\nsection 1 s1\nsection 2 s2\n"
      "stream s0\n wait 9999\nstream s1\n move 9 0 0\n wait 9999\n"
      "stream s2\n wait 51\n";
  Sprite* s = nullptr;
  AnimeObject* p = MakePlayer("anm 2\n" + body, &s);
  int widget = 0;
  EXPECT_FALSE(p->PlayWithCallback(1, &widget, 3)) << "no track runs yet";
  p->SetState(3);  // pressed: section 2, three frames
  ASSERT_TRUE(p->PlayWithCallback(1, &widget, 3));
  Steps(3);
  EXPECT_TRUE(Rec().calls.empty());
  EXPECT_FLOAT_EQ(s->state.x, 0.0f);
  Anm_UpdateAll();  // the pressed track ends: the button hears of it first
  ASSERT_EQ(Rec().calls.size(), 1u);
  EXPECT_EQ(Rec().calls[0], "button 3 1");
  EXPECT_FLOAT_EQ(s->state.x, 9.0f) << "section 1 starts in the same update";
  p->Stop();

  AnimeObject* v3 = MakePlayer("anm 3\n" + body);
  v3->SetState(3);
  EXPECT_FALSE(v3->PlayWithCallback(1, &widget, 3));
  v3->Stop();
}

TEST_F(AnmPlayerTest, EndCallbackKindsCallTheirWidgets) {
  struct Case {
    int kind;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {1, {"button 6 1"}},
      {2, {"bar hover-reset", "bar 6 1"}},
      {3, {"list 6 1"}},
      {7, {"button 6 2"}},
      {8, {"bar 6 2"}},
      {9, {"list 6 2"}},
      {4, {}},
      {5, {}},
      {0, {}},
  };
  for (const Case& c : cases) {
    Rec().calls.clear();
    AnimeObject* p = MakePlayer("anm 4\nsection 0 s\nstream s\n  wait 17\n");
    p->SetState(1);
    int widget = 0;
    ASSERT_TRUE(p->PlayWithCallback(c.kind, &widget, 6));
    Steps(3);
    EXPECT_EQ(Rec().calls, c.calls) << "kind " << c.kind;
    EXPECT_EQ(p->TrackCount(), 0) << "the callback track had no stream of its own";
  }
}

TEST_F(AnmPlayerTest, SoundCommandsUseTheVoiceTableAndSettings) {
  const int32_t savedVoice = g_VoiceVolume, savedSystem = g_SystemVoiceVolume;
  g_VoiceVolume = 8000;
  g_SystemVoiceVolume = 3000;
  AnimeObject* p = MakePlayer(
      "anm 1\nname 1 \"v_hero01\"\nsection 0 m\nstream m\n  voice 1\n  sysvoice 1\n");
  p->Play(0);
  Steps(3);
  EXPECT_EQ(Rec().calls,
            (std::vector<std::string>{"voice v_hero01 -1 4 4000", "voice v_hero01 -1 -2 3000"}));
  g_VoiceVolume = savedVoice;
  g_SystemVoiceVolume = savedSystem;
}

TEST_F(AnmPlayerTest, EndlessScrollWrapsAndClips) {
  const int32_t saved = g_BattleSpeed;
  g_BattleSpeed = 5;  // 0.68 pixels a step
  Sprite* s = nullptr;
  AnimeObject* p = MakePlayer("anm 1\nsection 0 m\nstream m\n  scroll 100 900 0\n", &s);
  p->Play(0);
  Anm_UpdateAll();
  EXPECT_NEAR(s->state.x, 1024.0f - 0.68f, 1e-3);
  EXPECT_EQ(s->state.clipLeft, 100 - 1023);  // screen coordinates minus the truncated position
  EXPECT_EQ(s->state.clipRight, 900 - 1023);
  EXPECT_EQ(s->state.clipBottom, 614);
  Steps(500);
  EXPECT_EQ(p->TrackCount(), 1);
  EXPECT_GE(s->state.x, 0.0f);
  g_BattleSpeed = saved;
}

TEST_F(AnmPlayerTest, ClonesRunIndependently) {
  Sprite* a = nullptr;
  AnimeObject* p = MakePlayer("anm 1\nimage 0 \"pic.epa\"\nsection 0 m\nstream m\n"
                              "  move 100 0 170\n  move 0 1 0\n",
                              &a);
  p->Play(2);
  Steps(3);
  Sprite* b = MakeSprite();
  AnimeObject* c = p->Clone(b);
  b->anims[0] = c;
  GraphicCacheEntry* pic = FakeGraphic("pic.epa");
  EXPECT_EQ(Rec().refs[pic], 2);
  EXPECT_EQ(c->TrackCount(), 1);
  p->Stop();  // undoes A's 30 pixels; the clone goes on
  EXPECT_FLOAT_EQ(a->state.x, 0.0f);
  Steps(7);
  EXPECT_FLOAT_EQ(a->state.x, 0.0f);
  EXPECT_FLOAT_EQ(b->state.x, 70.0f);  // the remaining 70 of the copied interpolation
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(b->state.y, 1.0f);
  Spr_Destroy(a, true);
  sprites_.erase(sprites_.begin());
  EXPECT_EQ(Rec().refs[pic], 1);
  Anm_UpdateAll();  // the clone does not touch the freed image
  EXPECT_EQ(c->header.images[0], pic);
}

TEST_F(AnmPlayerTest, WaitTickEndsWhenTheGameClockMoves) {
  Sprite* s = nullptr;
  AnimeObject* p = MakePlayer("anm 1\nsection 0 m\nstream m\n  waittick\n  move 1 0 0\n", &s);
  p->Play(0);
  Steps(3);
  EXPECT_FLOAT_EQ(s->state.x, 0.0f);
  Sys_TickPlayCounters();
  Steps(2);
  EXPECT_FLOAT_EQ(s->state.x, 1.0f);
}

TEST_F(AnmPlayerTest, ForksAreBoundedPerPlayer) {
  AnimeObject* doubling = MakePlayer("anm 1\nsection 0 m\nstream m\nloop:\n  fork loop\n  jump loop\n");
  doubling->Play(0);
  Steps(20);
  EXPECT_EQ(doubling->TrackCount(), kAnmMaxTracksPerPlayer);
  // A fork that continues forks once per update: the new track starts in the
  // next pass, and the chain is bounded like the rest.
  AnimeObject* chain = MakePlayer("anm 1\nsection 0 m\nstream m\nloop:\n  forkc loop\n  wait 9999\n");
  chain->Play(0);
  Anm_UpdateAll();
  EXPECT_EQ(chain->TrackCount(), 2);
  Steps(kAnmMaxTracksPerPlayer * 2);
  EXPECT_EQ(chain->TrackCount(), kAnmMaxTracksPerPlayer);
  doubling->Stop();
  chain->Stop();
}

// A stream that forks back to its own start and ends: each update runs every
// track once and returns; the fork made in it starts in the next one.
TEST_F(AnmPlayerTest, ForkToOwnStartThenEndReturnsFromEachUpdate) {
  AnimeObject* p = MakePlayer("anm 1\nsection 0 m\nstream m\nstart:\n  forkc start\n  end\n");
  p->Play(0);
  for (int pass = 1; pass <= 5; ++pass) {
    Anm_UpdateAll();  // returns: it never did before
    EXPECT_EQ(p->TrackCount(), 1) << "pass " << pass << ": the fork waits for the next pass";
  }
  p->Stop();
  EXPECT_EQ(p->TrackCount(), 0);
}

TEST_F(AnmPlayerTest, BadStreamsEndTheTrack) {
  const char* cases[] = {
      "anm 1\nsection 0 m\nstream m\n  jump 4000\n",          // beyond the file
      "anm 1\nsection 0 m\nstream m\n  jump -64\n",           // before the file
      "anm 1\nsection 0 m\nstream m\n  rjump 100 4000\n",     // taken random jump
      "anm 1\nsection 0 @100000\nstream m\n  wait 999\n",     // section offset beyond the file
      "anm 1\nsection 0 m\nstream m\n  move 1 0 0\n",         // runs off the end, no terminator
      "anm 1\nsection 0 m\nstream m\n  word 7 1 0\n",         // command cut short by the end
      "anm 1\nsection 0 m\nstream m\n  word 0x12345678\n",    // not a command
  };
  for (const char* text : cases) {
    AnimeObject* p = MakePlayer(text);
    p->Play(0);
    Steps(2);
    EXPECT_EQ(p->TrackCount(), 0) << text;
  }
}

// Damaged files, played on the exact-size buffer so a sanitizer build sees
// any read past the end: every load and step must stay inside the file.
TEST_F(AnmPlayerTest, RandomlyDamagedFilesStayInsideTheirBuffer) {
  const std::vector<uint8_t> good = Compile(R"(anm 4
image 0 "a.epa"
name 1 "se"
section 0 a
section 1 b
section 6 b
stream a
  move 10 0 34
  forkc side
  copyc 0 0 0 1 1 0 0
  jump a
side:
  alpha -20 51
  end
stream b
  setprops 3 1 1 100 100 0 0 0 255 255 255 255 0 0 0
  rjump 50 0
  waitflag 3
  end
)");
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> img = good;
    const int flips = 1 + int(next() % 6);
    for (int i = 0; i < flips; ++i) {
      const size_t at = next() % img.size();
      img[at] = (next() & 1) ? uint8_t(next()) : uint8_t(img[at] ^ (1u << (next() % 8)));
    }
    if (next() % 4 == 0) img.resize(next() % img.size());
    std::vector<uint8_t> exact(img.begin(), img.end());
    exact.shrink_to_fit();
    Sprite* s = MakeSprite();
    auto* p = new AnimeObject;
    s->anims[0] = p;
    p->LoadMemory(s, exact.data(), uint32_t(exact.size()), 0, nullptr);
    p->Play(0);
    p->SetState(1 + int(next() % 17));
    Steps(20);
    EXPECT_LE(p->TrackCount(), kAnmMaxTracksPerPlayer);
    Spr_Destroy(s, true);
    sprites_.pop_back();
  }
  Rec().refs.clear();
}

TEST_F(AnmPlayerTest, SlotCommandsUseTheSlotsAndRefuseBadSlots) {
  Sprite* s = nullptr;
  AnimeObject* p = MakePlayer(
      "anm 1\nimage 2 \"pic.epa\"\nname 4 \"se_click\"\nsection 0 m\nstream m\n"
      "  copy 2 0 0 8 8 0 0\n  se 4\n  copy 10 0 0 8 8 0 0\n  se -1\n  copy 3 0 0 8 8 0 0\n",
      &s);
  p->Play(0);
  Steps(6);
  ASSERT_EQ(Rec().copySources.size(), 1u);  // slots 10 and -1 refused, slot 3 has no image
  EXPECT_EQ(Rec().copySources[0], FakeGraphic("pic.epa"));
  ASSERT_EQ(Rec().calls.size(), 2u);
  EXPECT_EQ(Rec().calls[0], "loadSe se_click");
  EXPECT_EQ(Rec().calls[1], "playSe 12");
  EXPECT_EQ(p->transformOnly, 0);
}

TEST_F(AnmPlayerTest, MissingImagesLeaveTransformsRunningAndFiltersReplaceImages) {
  Sprite* s = nullptr;
  AnimeObject* p = MakePlayer("anm 1\nimage 0 \"missing.epa\"\nimage 1 \"b.epa\"\n"
                              "section 0 m\nstream m\n  copy 0 0 0 4 4 0 0\n  move 6 0 0\n",
                              &s);
  EXPECT_EQ(p->header.images[0], nullptr);
  p->Play(0);
  Steps(2);
  EXPECT_TRUE(Rec().copySources.empty());
  EXPECT_FLOAT_EQ(s->state.x, 6.0f);

  GraphicCacheEntry* b = FakeGraphic("b.epa");
  EXPECT_FALSE(p->ApplyFilter(1)) << "no filtered copies without the graphic cache";
  EXPECT_EQ(p->header.images[1], b);
  Anm_Services().cloneFiltered = [](GraphicCacheEntry*, int32_t key) -> GraphicCacheEntry* {
    GraphicCacheEntry* g = FakeGraphic("mono" + std::to_string(key));
    ++Rec().refs[g];
    return g;
  };
  EXPECT_TRUE(p->ApplyFilter(1));
  EXPECT_EQ(p->header.images[1], FakeGraphic("mono1"));
  EXPECT_EQ(Rec().refs[b], 0) << "the unfiltered image is released";
}

TEST_F(AnmPlayerTest, DeleteChildrenAndDeleteSprite) {
  Sprite* parent = nullptr;
  AnimeObject* p = MakePlayer("anm 1\nsection 0 m\nstream m\n  delchildren\n  move 2 0 0\n", &parent);
  Sprite* child = Spr_AllocRecord();
  Spr_InitDefaults(child, 10, 10);
  Spr_AddChild(parent, child, 0);
  ASSERT_EQ(parent->childCount, 1u);
  p->Play(0);
  Anm_UpdateAll();
  EXPECT_TRUE(child->state.stateFlags & kSprStateDeleted);
  Anm_UpdateAll();
  EXPECT_FLOAT_EQ(parent->state.x, 2.0f);

  // A child that deletes itself is destroyed, and its player with it.
  Sprite* kid = Spr_AllocRecord();
  Spr_InitDefaults(kid, 10, 10);
  Spr_AddChild(parent, kid, 0);
  images_.push_back(Compile("anm 1\nsection 0 m\nstream m\n  delete\n"));
  kid->anims[0] = new AnimeObject;
  kid->anims[0]->LoadMemory(kid, images_.back().data(), uint32_t(images_.back().size()), 0, nullptr);
  kid->anims[0]->Play(0);
  ASSERT_EQ(parent->childCount, 2u);
  Anm_UpdateAll();
  EXPECT_EQ(parent->childCount, 1u);
}

}  // namespace
}  // namespace anmtest
