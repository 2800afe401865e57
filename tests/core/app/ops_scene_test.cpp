// Scene-image and transition instructions through the interpreter and the
// frame driver's waits 10 and 19: skip rules, effects off, zero operands and
// the level's scene-replacement flags.
#include "core/app/ops_scene.h"

#include <vector>

#include "graphics/gfx_device.h"
#include "scene/gfx_capture.h"
#include "scene/fx2_effect.h"
#include "scene/motion_timeline.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"
#include "scene/trans_plugin.h"
#include "screens/scr_services.h"
#include "tests/core/vm/vm_fixture.h"

namespace ops_scene_test {

using namespace Asm;

uint32_t g_mode = 0;
std::vector<int32_t>& Deleted() {
  static std::vector<int32_t> d;
  return d;
}

class OpsScene : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    // Graphics "up" without a device: starts record their type, nothing is drawn.
    g_GraphicsReady = 1;
    Spr_ResetScene();
    g_OptionWord |= kOptScreenEffects;
    g_mode = 0;
    g_VmServices.getModeWord = [] { return g_mode; };
    g_VmServices.deleteLayerSprites = [](int32_t layer) { Deleted().push_back(layer); };
    Deleted().clear();
    g_TransitionType = 0;
  }
  void TearDown() override {
    Motion_DeleteCurrent();
    g_TransitionType = 0;
    Spr_DestroyAll();
    g_GraphicsReady = 0;
    VmTest::TearDown();
  }
  // Runs one instruction and returns the wait it set.
  int32_t RunOne(uint32_t op, std::initializer_list<AsmOperand> operands) {
    CScriptBuilder b;
    b.Emit(op, operands);
    Load(b);
    g_WaitState = 0;
    Run();
    return g_WaitState;
  }
};

struct SkipCase {
  const char* name;
  int32_t flags;
  uint32_t mode;
  bool effectsOn;
  int32_t type;
  int32_t wait;
  bool started;
  int32_t skippable;
};

TEST_F(OpsScene, WipeStartsOrWaitsOneFrameByTheSkipRules) {
  const SkipCase cases[] = {
      {"plain", 0, 0, true, 5, kWaitTransition, true, 1},
      {"skipping", 0, 0x4, true, 5, kWaitOneFrame, false, 1},
      {"skipping, not skippable", 1, 0x4, true, 5, kWaitTransition, true, 0},
      {"skip setting bit", 0, 0x1, true, 5, kWaitOneFrame, false, 1},
      {"effects off", 0, 0, false, 5, kWaitOneFrame, false, 1},
      {"effects off, not skippable", 1, 0, false, 5, kWaitOneFrame, false, 0},
      {"type 0", 0, 0, true, 0, kWaitOneFrame, false, 1},
      {"auto mode is not skipping", 0, 0x800, true, 8, kWaitTransition, true, 1},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_TransitionType = 0;
    g_mode = c.mode;
    if (c.effectsOn) {
      g_OptionWord |= kOptScreenEffects;
    } else {
      g_OptionWord &= ~kOptScreenEffects;
    }
    CScriptBuilder b;
    b.Emit(kOpSceneWipe, {Imm(c.type), Imm(1000), Imm(c.flags)});
    Load(b);
    Run();
    EXPECT_EQ(g_WaitState, c.wait);
    EXPECT_EQ(g_TransitionType, c.started ? uint32_t(c.type) : 0u);
    EXPECT_EQ(g_TransitionSkippable, c.skippable);
    EXPECT_EQ(g_LevelTransitionFlags[0][0], 1);
    EXPECT_EQ(g_LevelTransitionFlags[1][0], 1);
  }
  g_OptionWord |= kOptScreenEffects;
}

TEST_F(OpsScene, FlagFourKeepsTheSceneFlags) {
  g_LevelTransitionFlags[0][0] = g_LevelTransitionFlags[1][0] = 0;
  EXPECT_EQ(RunOne(kOpSceneWipeB, {Imm(1), Imm(300), Imm(4)}), kWaitTransition);
  EXPECT_EQ(g_LevelTransitionFlags[0][0], 0);
  EXPECT_EQ(g_LevelTransitionFlags[1][0], 0);
  EXPECT_EQ(RunOne(kOpSceneWipeAlias, {Imm(1), Imm(300), Imm(0)}), kWaitTransition);
  EXPECT_EQ(g_LevelTransitionFlags[0][0], 1);
}

TEST_F(OpsScene, RunningTransitionEndsOnSkipUnlessFlagged) {
  for (int32_t flags : {0, 1}) {
    SCOPED_TRACE(flags);
    g_mode = 0;
    CScriptBuilder b;
    b.Emit(kOpSceneWipe, {Imm(3), Imm(1000), Imm(flags)});
    Load(b);
    Run();
    ASSERT_EQ(g_WaitState, kWaitTransition);
    Vm_RunFrame(g_LevelWaitStart[0] + 100, 0);
    EXPECT_EQ(g_WaitState, kWaitTransition);
    g_mode = 0x4;
    Vm_RunFrame(g_LevelWaitStart[0] + 200, 0);
    if (flags) {
      EXPECT_EQ(g_WaitState, kWaitTransition);
      EXPECT_EQ(g_TransitionType, 3u);
      g_mode = 0;
      Vm_RunFrame(g_LevelWaitStart[0] + 1001, 0);  // past the duration
    }
    EXPECT_EQ(g_WaitState, kWaitNone);
    EXPECT_EQ(g_TransitionType, 0u);
  }
}

TEST_F(OpsScene, FadesReuseTheLastSkippableSetting) {
  g_mode = 0;
  EXPECT_EQ(RunOne(kOpSceneWipe, {Imm(1), Imm(100), Imm(1)}), kWaitTransition);
  g_mode = 0x4;
  EXPECT_EQ(RunOne(kOpSceneFadeIn, {Imm(2), Imm(500), Imm(0)}), kWaitTransition);
  EXPECT_EQ(g_TransitionType, kTransTypeFadeIn + 2);
  EXPECT_EQ(RunOne(kOpSceneWipe, {Imm(1), Imm(100), Imm(0)}), kWaitOneFrame);  // skippable again
  EXPECT_EQ(RunOne(kOpSceneFadeOut, {Imm(2), Imm(500), Imm(0)}), kWaitOneFrame);
  g_mode = 0;
  EXPECT_EQ(RunOne(kOpSceneFadeOut, {Imm(0), Imm(500), Imm(0)}), kWaitOneFrame);  // kind 0
}

TEST_F(OpsScene, ZeroOperandsStartNothing) {
  EXPECT_EQ(RunOne(kOpSceneStarRight, {Imm(0xFF0000), Imm(0), Imm(0)}), kWaitOneFrame);
  EXPECT_EQ(g_TransitionType, 0u);
  EXPECT_EQ(RunOne(kOpSceneRule, {Raw(0), Imm(500), Imm(0)}), kWaitOneFrame);
  EXPECT_EQ(RunOne(kOpSceneRuleB, {Raw(0), Imm(500), Imm(2)}), kWaitOneFrame);
  // A rule image that cannot be found: the wait runs, with nothing started.
  EXPECT_EQ(RunOne(kOpSceneRule, {File("missing_rule"), Imm(500), Imm(0)}), kWaitTransition);
  EXPECT_EQ(g_TransitionType, 0u);
  // The star wipe with a duration records its colour and type.
  EXPECT_EQ(RunOne(kOpSceneStarLeft, {Imm(0x123456), Imm(800), Imm(0)}), kWaitTransition);
  EXPECT_EQ(g_TransitionType, kTransTypeStarLeft);
  EXPECT_EQ(g_WipeColour, 0x123456u);
  Dx_EndTransition();
}

// A transition with flag 0x2 counts the lag behind real time as play time.
// On paced frames game time runs up to a frame ahead of real time: that adds
// nothing (it once added about 1193 hours).
TEST_F(OpsScene, AccumulatedPlayTimeCountsOnlyARealLag) {
  struct Case {
    const char* name;
    int32_t realAhead;  // real time minus game time, ms
    uint32_t addedMs;
  } cases[] = {{"game time a frame ahead", -17, 0}, {"a millisecond ahead", -1, 0}, {"level", 0, 0},
               {"real time 250 ms ahead", 250, 250}};
  for (const Case& c : cases) {
    Sys_ResetClock();
    Sys_TickPlayCounters();  // game time 17 ms, real time as set below
    clock_.Set(uint32_t(int64_t(clock_.NowMs()) + 17 + c.realAhead));
    g_TotalPlayTime = PlayTime{5, 1000};
    const uint32_t gameBefore = Sys_GetGameTime();
    // A star wipe with zero duration and flag 0x2: accumulates and waits a frame.
    EXPECT_EQ(RunOne(kOpSceneStarRight, {Imm(0xFF0000), Imm(0), Imm(2)}), kWaitOneFrame) << c.name;
    EXPECT_EQ(g_TotalPlayTime.hours, 5u) << c.name;
    EXPECT_EQ(g_TotalPlayTime.ms, 1000u + c.addedMs) << c.name;
    EXPECT_GE(Sys_GetGameTime(), gameBefore) << c.name << ": game time never steps back";
  }
}

TEST_F(OpsScene, ScreenEffectWaitsNineteenAndSkips) {
  EXPECT_EQ(RunOne(kOpSceneEffect, {Imm(1), Imm(2), Imm(300), Imm(100), Imm(0)}), kWaitScreenEffect);
  EXPECT_EQ(g_EffectInKind, 1);
  EXPECT_EQ(g_EffectEndTime, 400);
  g_mode = 0x4;
  EXPECT_EQ(RunOne(kOpSceneEffect, {Imm(1), Imm(2), Imm(300), Imm(100), Imm(0)}), kWaitOneFrame);
  EXPECT_EQ(RunOne(kOpSceneEffect, {Imm(1), Imm(2), Imm(300), Imm(100), Imm(1)}), kWaitScreenEffect);
}

TEST_F(OpsScene, PluginWithoutHostGoesOnAtOnce) {
  g_LevelWaitStart[0] = 99;
  EXPECT_EQ(RunOne(kOpScenePlugin, {Imm(0), Imm(500), Imm(0)}), 0);
  EXPECT_EQ(g_LevelWaitStart[0], 0u);
  TransPluginHost saved = Trans_PluginHost();
  Trans_PluginHost().start = [](int32_t, int32_t, int32_t) -> uint32_t { return 1234; };
  EXPECT_EQ(RunOne(kOpScenePlugin, {Imm(0), Imm(500), Imm(0)}), kWaitTransition);
  EXPECT_EQ(g_LevelWaitStart[0], 1234u);
  Trans_PluginHost() = saved;
}

TEST_F(OpsScene, BackgroundAfterATransitionClearsTheLevelOnce) {
  g_ScriptLevel = 1;
  CScriptBuilder b;
  b.Emit(kOpSceneWipe, {Imm(1), Imm(100), Imm(0)});
  b.Emit(kOpSceneBackground, {File("no_such_bg")});
  b.Emit(kOpSceneBackground, {File("no_such_bg")});
  b.Emit(kOpSceneCharacter, {Imm(0), File("no_such_char"), Imm(0)});
  Load(b);
  Run();
  ASSERT_EQ(g_WaitState, kWaitTransition);
  g_WaitState = 0;
  Run();
  // Characters first, then the background, of level 1 (layers 34 and 31); the
  // second background and the character find nothing pending.
  EXPECT_EQ(Deleted(), (std::vector<int32_t>{34, 31}));
  EXPECT_EQ(g_ResultRegister, 0);  // no such definition
  g_ScriptLevel = 0;
}

TEST_F(OpsScene, MoveToPresetWithEffectsOffFinishesAtOnce) {
  g_OptionWord &= ~kOptScreenEffects;
  EXPECT_EQ(RunOne(kOpSceneMoveToPreset, {Imm(0), Imm(2), Imm(500)}), kWaitOneFrame);
  g_OptionWord |= kOptScreenEffects;
  EXPECT_EQ(RunOne(kOpSceneMoveToPreset, {Imm(0), Imm(2), Imm(500)}), kWaitTimeline);
}

}  // namespace ops_scene_test
