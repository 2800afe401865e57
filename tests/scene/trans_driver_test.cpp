// Transitions and the screen effect served by the frame driver (waits 10 and
// 19) on a real device: one drawn frame per pass, the end on the duration or
// on skip, and the live scene drawn by the end.
#include "core/app/app_wiring.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_services.h"
#include "tests/scene/trans_fixture.h"

namespace {

using namespace transtest;

uint32_t g_mode = 0;

class TransDriver : public TransTest {
 protected:
  void SetUp() override {
    TransTest::SetUp();
    App_WireVmServices();
    App_WireTransitions();
    g_VmServices.getModeWord = [] { return g_mode; };
    g_mode = 0;
  }
};

TEST_F(TransDriver, WaitTenStepsUntilTheDurationThenEnds) {
  const uint32_t start = Gfx_StartWipe(22, 340, 0, 0);
  g_LevelWaitStart[0] = start;
  g_WaitState = kWaitTransition;
  int frames = 0;
  for (uint32_t now = start; g_WaitState == kWaitTransition && frames < 100; now += 17, ++frames) {
    EXPECT_EQ(Vm_RunFrame(now, 0), 1);
    if (now - start == 170) {  // half way: the new picture's right half on the left
      const Image f = Frame();
      EXPECT_EQ(f[size_t(100) * kW + 10], NewPixel(522, 100) & 0xFFFFFFu);
      EXPECT_EQ(f[size_t(100) * kW + 600], OldPixel(88, 100) & 0xFFFFFFu);
    }
  }
  EXPECT_EQ(frames, 22);  // 0 .. 340 drawn, 357 ends
  EXPECT_EQ(g_TransitionType, 0u);
  EXPECT_EQ(FreedOwners().size(), 1u);
  EXPECT_EQ(MaxDiff(Frame(), Image(size_t(kW) * kH, 0)), 0);  // the live (empty) scene
}

TEST_F(TransDriver, SkipEndsARunningTransitionUnlessFlagged) {
  for (int32_t skippable : {1, 0}) {
    SCOPED_TRACE(skippable);
    const uint32_t start = Gfx_StartWipe(1, 1000, 0, 0);
    g_LevelWaitStart[0] = start;
    g_WaitState = kWaitTransition;
    g_TransitionSkippable = skippable;
    g_mode = 0x4;
    Vm_RunFrame(start + 17, 0);
    g_mode = 0;
    if (skippable) {
      EXPECT_EQ(g_WaitState, kWaitNone);
      EXPECT_EQ(g_TransitionType, 0u);
    } else {
      EXPECT_EQ(g_WaitState, kWaitTransition);
      EXPECT_EQ(g_TransitionType, 1u);
      Vm_RunFrame(start + 1017, 0);
      EXPECT_EQ(g_WaitState, kWaitNone);
    }
  }
}

TEST_F(TransDriver, WaitNineteenServesTheScreenEffect) {
  const uint32_t start = Gfx_StartScreenEffect(3, 0, 100, 0, 0);
  g_WaitState = kWaitScreenEffect;
  Vm_RunFrame(start + 50, 0);
  EXPECT_EQ(g_WaitState, kWaitScreenEffect);
  Vm_RunFrame(start + 101, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_TRUE(FreedOwners().empty());  // the effect frees no region
  g_WaitState = kWaitScreenEffect;
  Gfx_StartScreenEffect(3, 0, 100, 0, 0);
  g_mode = 0x4;
  Vm_RunFrame(start + 10, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
}

}  // namespace
