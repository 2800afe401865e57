// Motion timeline instructions, run through the interpreter and the frame
// driver's waits 5 and 21.
#include "core/app/ops_motion.h"

#include <fstream>
#include <sstream>

#include "graphics/gfx_device.h"
#include "scene/motion_timeline.h"
#include "scene/quake_effect.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "screens/scr_services.h"
#include "tests/core/vm/vm_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace Asm;

// Stands in for the mode word. The captureless lambda in SetUp can read it because it has
// namespace scope, so a test acts as if a key were held just by assigning to it.
uint32_t g_mode = 0;

// Each test starts with one sprite, id 7 on layer 5 at (100, 200), and an empty scene. The
// expected positions below are that start plus the offsets of the steps.
class OpsMotion : public VmTest {
 protected:
  // The base SetUp goes first so that the mode hook set here stays in place. Screen effects are
  // switched on because without them a start applies the end values instead of playing the
  // timeline.
  void SetUp() override {
    VmTest::SetUp();
    g_GraphicsReady = 1;
    Spr_ResetScene();
    g_OptionWord |= kOptScreenEffects;
    g_mode = 0;
    g_VmServices.getModeWord = [] { return g_mode; };
    hero_ = AddSprite(5, 7, 100, 200);
  }
  // The timeline and the quake refer to sprites, so both go before Spr_DestroyAll. The base class
  // is torn down last.
  void TearDown() override {
    Motion_DeleteCurrent();
    Eff_DeleteQuakeTimeline();
    g_QuakeParams = {};
    Spr_DestroyAll();
    g_GraphicsReady = 0;
    VmTest::TearDown();
  }
  // Inserts a 64 by 64 sprite under a fixed id. The layer is set before the insert, and the check
  // on the returned id catches an id that was not granted, since scripts address the sprite by
  // that number.
  static Sprite* AddSprite(int32_t layer, uint32_t id, float x, float y) {
    Sprite* s = Spr_AllocRecord();
    Spr_InitDefaults(s, 64, 64);
    s->layer = layer;
    EXPECT_EQ(Spr_Insert(s, id), id);
    Spr_SetPos(s, x, y, false);
    return s;
  }
  // Serves frames at the given game times.
  static void FrameAt(uint32_t now) { Vm_RunFrame(now, 0); }

  Sprite* hero_ = nullptr;
};

// Track 0 holds two moves that run one after the other, 0 to 1000 and 1000 to 1500 ms, while track
// 1 fades over 0 to 1000 ms. The timeline itself lasts 2000 ms, longer than its steps, so the wait
// must follow the timeline and not the last step.
TEST_F(OpsMotion, ScriptBuildsStartsAndWaitsOnTheTimeline) {
  CScriptBuilder b;
  b.Emit(kOpMotionNew, {});
  b.Emit(OpsMotion_Long(kOpMotionMove), {Imm(0), Imm(7), Imm(100), Imm(0), Imm(1000)});
  b.Emit(OpsMotion_Long(kOpMotionMove), {Imm(0), Imm(7), Imm(0), Imm(-40), Imm(500)});  // after the first
  b.Emit(OpsMotion_Long(kOpMotionAlpha), {Imm(1), Imm(7), Imm(-255), Imm(1000)});        // beside it
  b.Emit(kOpMotionStart, {Imm(2000), Imm(0)});
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  Load(b);
  // False means the script stopped at a wait, here the one set by the start instruction, so the
  // assignment after it has not run.
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitTimeline);
  ASSERT_NE(g_CurrentTimeline, nullptr);
  EXPECT_EQ(g_TransitionSkippable, 1);
  // Half of the first move gives x = 100 + 100 / 2 = 150. Half of the fade is 127.5, which counts
  // as 128 and leaves 127.
  FrameAt(500);
  EXPECT_FLOAT_EQ(hero_->state.x, 150);
  EXPECT_EQ(hero_->state.alpha, 255 - 128);
  // Running the interpreter again during the wait must not get past the start instruction, so the
  // variable stays 0.
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 0);
  // The first move ended at 1000 with x = 200. The second is 250 of its 500 ms in, so y = 200 - 40
  // / 2 = 180.
  FrameAt(1250);
  EXPECT_FLOAT_EQ(hero_->state.x, 200);
  EXPECT_FLOAT_EQ(hero_->state.y, 180);
  EXPECT_EQ(hero_->state.alpha, 0);
  EXPECT_EQ(g_WaitState, kWaitTimeline);  // the timeline's own time is not over
  // The last move ended at 1500 with y = 160, but only the 2000 ms of the start instruction
  // release the script.
  FrameAt(2000);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_FLOAT_EQ(hero_->state.y, 160);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  // The script's timeline places the sprite for good (nothing transient).
  EXPECT_FLOAT_EQ(hero_->state.xTransient, 0);
}

// Runs the same script twice, once skippable and once not, with the skip key held for a single
// frame at 100 ms of an 800 ms timeline.
TEST_F(OpsMotion, SkipFinishesAtOnceUnlessNotSkippable) {
  for (int notSkippable = 0; notSkippable <= 1; ++notSkippable) {
    // The first pass leaves the sprite at x = 100, so each pass puts it back to 0 before building
    // its timeline.
    Spr_SetPos(hero_, 0, 0, false);
    CScriptBuilder b;
    b.Emit(kOpMotionNew, {});
    b.Emit(OpsMotion_Long(kOpMotionMove), {Imm(3), Imm(7), Imm(80), Imm(0), Imm(400)});
    b.Emit(OpsMotion_Long(kOpMotionMove), {Imm(3), Imm(7), Imm(20), Imm(0), Imm(400)});
    b.Emit(kOpMotionStart, {Imm(800), Imm(notSkippable)});
    // Writes 1 in the skippable pass and would write 2 in the other, so the value tells which
    // script got past its wait.
    b.Emit(kOpAssign, {B1(1), Imm(notSkippable + 1)});
    Load(b);
    Run();
    g_mode = 0x4;  // Ctrl
    FrameAt(100);
    g_mode = 0;
    if (notSkippable) {
      EXPECT_EQ(g_TransitionSkippable, 0);
      EXPECT_EQ(g_WaitState, kWaitTimeline);
      // The key is ignored and the first move plays normally: 100 of 400 ms gives 80 * 100 / 400 =
      // 20.
      EXPECT_FLOAT_EQ(hero_->state.x, 20);
    } else {
      EXPECT_EQ(g_WaitState, kWaitNone);
      EXPECT_FLOAT_EQ(hero_->state.x, 100);  // both steps, in order
      Run();
      EXPECT_EQ(g_VarBank1[1], 1);
    }
  }
}

// With screen effects off the start instruction leaves the sprite at its end position and waits
// one frame instead of on the timeline. The move by -100 takes x from 100 to 0 before any frame is
// served.
TEST_F(OpsMotion, ScreenEffectsOffAppliesEveryEndAtOnce) {
  g_OptionWord &= ~kOptScreenEffects;
  CScriptBuilder b;
  b.Emit(kOpMotionNew, {});
  b.Emit(OpsMotion_Long(kOpMotionMove), {Imm(0), Imm(7), Imm(-100), Imm(0), Imm(1000)});
  b.Emit(kOpMotionStart, {Imm(1000), Imm(0)});
  b.Emit(kOpAssign, {B1(0), Imm(5)});
  Load(b);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitOneFrame);
  EXPECT_FLOAT_EQ(hero_->state.x, 0);
  FrameAt(17);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 5);
}

// The short move has no duration operand. It drops what the track held and takes its span from the
// start instruction, so the earlier move by 500 must leave no trace in x.
TEST_F(OpsMotion, ShortFormReplacesTheTrackAndSpansTheTimeline) {
  CScriptBuilder b;
  b.Emit(kOpMotionNew, {});
  b.Emit(OpsMotion_Long(kOpMotionMove), {Imm(0), Imm(7), Imm(500), Imm(0), Imm(100)});
  b.Emit(kOpMotionMove, {Imm(0), Imm(7), Imm(0), Imm(100)});
  b.Emit(kOpMotionStart, {Imm(1000), Imm(0)});
  Load(b);
  Run();
  ASSERT_NE(g_CurrentTimeline, nullptr);
  // One step is left on track 0; appending, as the long form does, would have put the short move
  // in second place.
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 1), nullptr);
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0)->span, 1000u);
  // Half of the 1000 ms span gives y = 200 + 100 / 2 = 250.
  FrameAt(500);
  EXPECT_FLOAT_EQ(hero_->state.x, 100);
  EXPECT_FLOAT_EQ(hero_->state.y, 250);
}

// The script mixes operands that must be ignored with a few valid steps. Reaching the last
// assignment proves that no bad one halted it, and the step checks prove that none left a step
// behind.
TEST_F(OpsMotion, BadOperandsDoNothingAndNeverHalt) {
  CScriptBuilder b;
  // No timeline yet: every adder and the start do nothing.
  b.Emit(OpsMotion_Long(kOpMotionMove), {Imm(0), Imm(7), Imm(5), Imm(5), Imm(10)});
  // With no timeline there is nothing to wait for; a wait set here would make Run return false.
  b.Emit(kOpMotionStart, {Imm(100), Imm(0)});
  b.Emit(kOpMotionNew, {});
  b.Emit(OpsMotion_Long(kOpMotionMove), {Imm(0), Imm(99), Imm(5), Imm(5), Imm(10)});  // unknown sprite
  b.Emit(OpsMotion_Long(kOpMotionRotate), {Imm(2), B1(5000), Imm(45), Imm(10)});    // undecodable id: 0
  b.Emit(OpsMotion_Long(kOpMotionNodeMove), {Imm(0), Imm(3), Imm(1), Imm(1), Imm(1), Imm(10)});  // no node
  b.Emit(kOpMotionClear, {Imm(-1)});  // outside 0..63: ignored
  b.Emit(kOpMotionClear, {Imm(64)});
  b.Emit(OpsMotion_Long(kOpMotionMove), {Imm(-1), Imm(7), Imm(1), Imm(0), Imm(10)});  // any free track
  b.Emit(kOpMotionWait, {Imm(63), Imm(10)});
  b.Emit(kOpMotionSound, {Imm(62), Imm(4), Imm(10)});
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  ASSERT_NE(g_CurrentTimeline, nullptr);
  // Track -1 resolved to track 0, the first free one, because the failed adders before it had
  // added nothing.
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0)->sprite, hero_);
  EXPECT_EQ(g_CurrentTimeline->StepAt(1, 0), nullptr);
  EXPECT_EQ(g_CurrentTimeline->StepAt(2, 0), nullptr);
  EXPECT_EQ(g_CurrentTimeline->StepAt(63, 0)->kind, kMotionWait);
  EXPECT_EQ(g_CurrentTimeline->StepAt(62, 0)->kind, kMotionSound);
  EXPECT_EQ(g_CurrentTimeline->StepAt(62, 0)->soundId, 4);
}

// Emits each step instruction in its short and its long form, one per track, and compares the kind
// and duration of the stored step. A new step instruction needs a row in this table.
TEST_F(OpsMotion, EveryStepWordAddsItsKind) {
  // Static so that the captureless lambda below can return it. Only id 3 resolves to a node.
  static float node[3];
  node[0] = node[1] = node[2] = 0;
  Motion_Services().findNode = [](int32_t id) -> void* { return id == 3 ? node : nullptr; };
  const struct {
    uint32_t word;
    int32_t kind;
  } cases[] = {
      {kOpMotionMove, kMotionMove},           {kOpMotionAccel, kMotionAccelMove},
      {kOpMotionCircle, kMotionCircleMove},   {kOpMotionAlpha, kMotionAlpha},
      {kOpMotionScale, kMotionScale},         {kOpMotionRotate, kMotionRotate},
      {kOpMotionShake, kMotionShake},         {kOpMotionRotXYZ, kMotionRotateXYZ},
      {kOpMotionClip, kMotionClip},           {kOpMotionPreset, kMotionMove},
      {kOpMotionAccelTo, kMotionAccelMoveTo}, {kOpMotionArc, kMotionArcMove},
      {kOpMotionScaleArea, kMotionScaleArea}, {kOpMotionScaleX, kMotionScaleX},
      {kOpMotionScaleY, kMotionScaleY},       {kOpMotionBezier2, kMotionBezier2},
      {kOpMotionBezier3, kMotionBezier3},     {kOpMotionShakeFine, kMotionShakeFine},
      {kOpMotionRgb, kMotionRgb},             {kOpMotionZoom, kMotionZoomCentre},
      {kOpMotionRaster, kMotionRaster},       {kOpMotionNodeMove, kMotionNodeMove},
      {kOpMotionNodeRotate, kMotionNodeRotate}, {kOpMotionNodeValue, kMotionNodeValue},
  };
  for (int longForm = 0; longForm <= 1; ++longForm) {
    CScriptBuilder b;
    b.Emit(kOpMotionNew, {});
    int32_t track = 0;
    for (const auto& c : cases) {
      // Relies on the node kinds having the highest numbers. Node steps address node 3, the others
      // sprite 7.
      const bool nodeStep = c.kind >= kMotionNodeMove;
      std::vector<AsmOperand> ops = {Imm(track++), Imm(nodeStep ? 3 : 7)};
      // The low byte of an instruction word is its length in words, the opcode included. A long
      // move has length 6: the loop below pads to opcode plus four operands, and the duration then
      // makes the fifth.
      const uint32_t word = longForm ? OpsMotion_Long(c.word) : c.word;
      while (ops.size() + 1 < (word & 0xFFu) - (longForm ? 1u : 0u)) ops.push_back(Imm(2));
      if (longForm) ops.push_back(Imm(250));
      b.Emit(word, ops);
    }
    Load(b);
    // Nothing starts the timeline, so the script runs to its end and the steps can be inspected as
    // they were added.
    EXPECT_TRUE(Run());
    ASSERT_NE(g_CurrentTimeline, nullptr);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
      const MotionStep* st = g_CurrentTimeline->StepAt(i, 0);
      ASSERT_NE(st, nullptr) << std::hex << cases[i].word;
      EXPECT_EQ(st->kind, cases[i].kind) << std::hex << cases[i].word;
      EXPECT_EQ(st->duration, longForm ? 250u : 0u) << std::hex << cases[i].word;
      // Only the two shakes are marked to return at their end, so that they leave the sprite where
      // it was.
      const bool shake = cases[i].kind == kMotionShake || cases[i].kind == kMotionShakeFine;
      EXPECT_EQ(st->returnAtEnd, shake ? 1 : 0) << std::hex << cases[i].word;
    }
  }
}

// The old timeline is built directly and never gets a frame. The new instruction must still apply
// both of its moves, so x = 100 + 10 + 1 = 111 and y = 200 + 20 = 220.
TEST_F(OpsMotion, NewTimelineFinishesTheOldOne) {
  g_CurrentTimeline = new MotionTimeline();
  g_CurrentTimeline->AddMove(0, hero_, 10, 20, 0, 500, 1);
  g_CurrentTimeline->AddMove(0, hero_, 1, 0, 0, 500, 1);
  CScriptBuilder b;
  b.Emit(kOpMotionNew, {});
  Load(b);
  Run();
  ASSERT_NE(g_CurrentTimeline, nullptr);
  EXPECT_EQ(g_CurrentTimeline->StepAt(0, 0), nullptr);  // a fresh, empty timeline
  EXPECT_FLOAT_EQ(hero_->state.x, 111);
  EXPECT_FLOAT_EQ(hero_->state.y, 220);
}

TEST_F(OpsMotion, SoundStepPlaysThroughTheSoundInterface) {
  static std::vector<int32_t> played;
  played.clear();
  // Packs both arguments into one number: sound 3 with loop 0 is recorded as 30.
  Motion_Services().playSe = [](int32_t id, int32_t loop) { played.push_back(id * 10 + loop); };
  CScriptBuilder b;
  b.Emit(kOpMotionNew, {});
  b.Emit(kOpMotionSound, {Imm(0), Imm(3), Imm(300)});
  b.Emit(kOpMotionStart, {Imm(600), Imm(0)});
  Load(b);
  Run();
  // The sound plays when its 300 ms are over, not when the step begins, so at 299 nothing has been
  // heard.
  FrameAt(299);
  EXPECT_TRUE(played.empty());
  FrameAt(300);
  EXPECT_EQ(played, std::vector<int32_t>{30});
  // Finishing the timeline must not play the sound a second time.
  FrameAt(600);
  EXPECT_EQ(played.size(), 1u);
  EXPECT_EQ(g_WaitState, kWaitNone);
}

TEST_F(OpsMotion, OneShotQuakeIsServedInWaitTwentyOne) {
  Sprite* overlay = AddSprite(5, 8, 0, 0);
  // The high half of the first argument selects the kind of quake. A one-shot quake holds the
  // script in its own wait for the 500 ms given here.
  Eff_StartQuake(static_cast<int32_t>((kQuakeOneShot << 16) | 1), 3, 6, 500, 0, &g_WaitState, &g_VmFlags);
  EXPECT_EQ(g_WaitState, kWaitQuake);
  EXPECT_EQ(hero_->chainNext, overlay);
  FrameAt(10);
  EXPECT_NE(hero_->state.x, 100);
  // The sprites start at x = 0 and x = 100, so equal distances from those starts show that they
  // share one offset.
  EXPECT_FLOAT_EQ(overlay->state.x - 0, hero_->state.x - 100);  // moved together
  FrameAt(500);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_FLOAT_EQ(hero_->state.x, 100);
  EXPECT_EQ(hero_->chainNext, nullptr);  // chains broken at the end

  // Skipping finishes it at once.
  Eff_StartQuake(static_cast<int32_t>(kQuakeOneShot << 16), 3, 6, 500, 0, &g_WaitState, &g_VmFlags);
  g_mode = 0x1;
  FrameAt(20);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_FLOAT_EQ(hero_->state.x, 100);
}

// A continuous quake sets a flag and no wait. The test therefore sets an unrelated input wait
// itself and checks that frames still move the sprite, then lets sprites join and leave while the
// quake runs.
TEST_F(OpsMotion, ContinuousQuakeRunsBesideTheScriptUntilItEnds) {
  Eff_StartQuake(static_cast<int32_t>(kQuakeContinuous << 16), 3, 6, 0, 0, &g_WaitState, &g_VmFlags);
  EXPECT_EQ(g_VmFlags & kVmFlagQuake, kVmFlagQuake);
  EXPECT_EQ(g_WaitState, kWaitNone);
  g_WaitState = kWaitInput;
  FrameAt(10);
  EXPECT_NE(hero_->state.x, 100);
  // A sprite the script creates meanwhile joins through the hook.
  Sprite* late = AddSprite(9, 12, 0, 0);
  // The hook takes the sprite id, 12, while the lookup afterwards goes by layer, 9.
  g_VmServices.attachToQuake(12);
  ASSERT_NE(g_QuakeTimeline, nullptr);
  EXPECT_EQ(g_QuakeTimeline->FindSpriteByLayer(9), late);
  // Deleting a layer's sprites takes them out of the quake first.
  Sprite* kept = AddSprite(9, 13, 0, 0);
  kept->flags |= kSprFlagProtected;
  g_VmServices.deleteLayerSprites(9);
  EXPECT_EQ(g_QuakeTimeline->FindSpriteByLayer(9), nullptr);
  // Deletion only marks the record at this point, so its state can still be read. The protected
  // sprite on the same layer stays live.
  EXPECT_TRUE(late->state.stateFlags & kSprStateDeleted);
  EXPECT_TRUE(Spr_IsLive(kept));
  g_QuakeTimeline->FinishAll();  // an owner ended it: the driver stops the quake
  FrameAt(30);
  EXPECT_EQ(g_QuakeTimeline, nullptr);
  EXPECT_EQ(g_VmFlags & kVmFlagQuake, 0);
  EXPECT_FLOAT_EQ(hero_->state.x, 100);
}

// The low byte of each raw opcode is the operand count plus one, for example 06 for the five
// operands of the move.
TEST_F(OpsMotion, TextFormAssemblesTheGroupWithRawOpcodes) {
  LoadText(
      "  op 0x04010001\n"
      "  op 0x04010206 0, 7, 30, 0, 300\n"
      "  op 0x04010505 1, 7, -55, 300\n"
      "  op 0x04010808 2, 7, 4, 100, 0, 0, 0\n"
      "  op 0x04010103 300, 0\n"
      "  set b1[2], 1\n");
  EXPECT_FALSE(Run());
  FrameAt(300);
  EXPECT_TRUE(Run());
  // The move gives 100 + 30 and the fade 255 - 55. The step on track 2 must leave no offset
  // behind, or x would miss 130.
  EXPECT_FLOAT_EQ(hero_->state.x, 130);
  EXPECT_EQ(hero_->state.alpha, 200);
  EXPECT_EQ(g_VarBank1[2], 1);
}

// The demo's motion scene, on sprites made here (whether or not the sprite
// instructions can build its pictures): the character slides and fades out
// and back, then both sprites shake and come to rest where they were.
TEST_F(OpsMotion, DemoMotionSceneRunsThroughTheFrameDriver) {
  std::ifstream in(vstest::DataDir() / ".." / ".." / "demo" / "motion" / "motion.vsa");
  if (!in) GTEST_SKIP() << "demo sources not found";
  std::stringstream source;
  source << in.rdbuf();
  // The scene script addresses its sprites by id, so the background must be 1 and the character 2.
  Sprite* bg = AddSprite(1, 1, 0, 0);
  Sprite* chara = AddSprite(4, 2, 300, 200);
  LoadText(source.str());
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitTimeline);
  // Halfway through the first 700 ms: x goes from 300 to 60 and passes 180, alpha goes from 255 to
  // 55 and passes 155. The way back takes until 1400.
  FrameAt(350);
  EXPECT_FLOAT_EQ(chara->state.x, 180);
  EXPECT_EQ(chara->state.alpha, 155);
  FrameAt(700);
  EXPECT_FLOAT_EQ(chara->state.x, 60);
  EXPECT_EQ(chara->state.alpha, 55);
  FrameAt(1400);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_FLOAT_EQ(chara->state.x, 300);
  EXPECT_EQ(chara->state.alpha, 255);

  EXPECT_FALSE(Run());  // the shake; the engine clock has not moved, so it starts at 0
  EXPECT_EQ(g_WaitState, kWaitTimeline);
  FrameAt(100);
  EXPECT_NE(chara->state.y, 200);
  EXPECT_NEAR(chara->state.x, 300, 1e-3);
  EXPECT_NEAR(chara->state.y - 200, bg->state.y, 1e-4);  // the screen moves as one
  FrameAt(1000);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_FLOAT_EQ(chara->state.y, 200);
  EXPECT_FLOAT_EQ(bg->state.y, 0);
  EXPECT_TRUE(Run());
}

}  // namespace
