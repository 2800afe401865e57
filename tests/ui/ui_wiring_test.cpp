// What the composition root joins the widgets to: a running wipe's input
// region, and the pointer clip of the full-screen display states.
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace ui_wiring_test {

using uitest::UiTest;

class Watcher : public HitOwner {
 public:
  int32_t HoveredItem() const override { return hovered; }
  void SetHover(int32_t index) override { hovered = index == -2 ? 0 : index; }
  int32_t Choose(int32_t) override { return 1; }
  int32_t hovered = -1;
};

class UiWiring : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MakeWindow();
    MakeCursor();
  }
};

TEST_F(UiWiring, ARunningWipeHoldsTheBandAboveThePictureUntilItEnds) {
  StartGraphics();
  App_WireTransitions();
  App_WireWidgets();
  Watcher behind;
  CHitRegion* r = Hit_Create(16, 0);
  r->SetOwner(kHitOwnerButtons, &behind);
  r->SetShape(kHitShapeRects, nullptr);
  r->SetRect(HitRect{0, -27, 1024, 100}, 0);

  Gfx_StartWipe(1, 1000, 2, 0);  // at game time 0
  CHitRegion* wipe = Hit_First();
  ASSERT_NE(wipe, nullptr);
  EXPECT_EQ(wipe->OwnerKind(), kHitOwnerTransition);
  EXPECT_EQ(wipe->Priority(), kTransHitPriority);
  EXPECT_EQ(wipe->Level(), 2);
  EXPECT_FALSE(wipe->Disabled());
  g_ScriptLevel = 2;
  Hit_OnMouseMove(500, -10, 2);
  EXPECT_EQ(behind.hovered, -1) << "the wipe's region answers in the band first";
  int32_t out[3] = {};
  EXPECT_EQ(Hit_ChooseFocused(out), kHitChoseTransition);
  g_ScriptLevel = 0;
  Hit_OnMouseMove(500, 50, 0);
  EXPECT_EQ(behind.hovered, 0) << "inside the picture the wipe's region is silent";

  Gfx_EndScreenTransition();
  for (CHitRegion* p = Hit_First(); p; p = Hit_Next(p)) EXPECT_NE(p->OwnerKind(), kHitOwnerTransition);
  EXPECT_EQ(Hit_Count(), 1);
}

TEST_F(UiWiring, FullScreenClipsThePointerToTheDrawnAreaAndWindowedFreesIt) {
  // Display state 1 on the adapter's 1024 x 768 mode: bars of 77 above and below.
  StartGraphics(true);
  PlatRect clip;
  ASSERT_TRUE(PlatWin_GetCursorClip(window_, &clip));
  EXPECT_EQ(clip.left, 0);
  EXPECT_EQ(clip.top, 77);
  EXPECT_EQ(clip.right, 1024);
  EXPECT_EQ(clip.bottom, 691);
  // The pointer itself is held inside.
  PlatWin_SetCursorPos(window_, 5, 5);
  int32_t x = 0, y = 0;
  PlatWin_GetCursorPos(window_, &x, &y);
  EXPECT_EQ(y, 77);
  Gfx_ShutdownSystem();
  graphics_ = false;
  EXPECT_FALSE(PlatWin_GetCursorClip(window_, nullptr));
  Gfx_SetDeviceHooks(GfxDeviceHooks{});
  Gpu_SetAdapterConfig(nullptr);
}

}  // namespace ui_wiring_test
