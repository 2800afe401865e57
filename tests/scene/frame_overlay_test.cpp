// The frame overlay: loading, plain and slide modes, animated and immediate
// show and hide, the hidden state across a mode change, and the save record.
#include <cstring>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "scene/frame_overlay.h"
#include "scene/motion_timeline.h"
#include "scene_fixture.h"

using scenetest::SceneFixture;

namespace {

// Stands in for the game's name table. Id 0 and ids outside 1 to 5 give null, 4 gives an empty
// name, and 5 names a file that SetUp does not write, so a test picks the kind of failure by id.
const char* Names(int32_t id) {
  static const char* kNames[] = {nullptr, "bar_top.epa", "bar_bottom.epa", "corner.epa", "", "missing.epa"};
  return id >= 1 && id <= 5 ? kNames[id] : nullptr;
}

class OverlayTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    App_WireEffects();
    // Loading turns ids into file names through this source, so it is set before a test calls
    // FrameOverlay_Load. The image heights of 60 and 40 are the distances the slide tests expect.
    FrameOverlay_SetNameSource(Names);
    WriteImage("bar_top.epa", 1024, 60, scenetest::Solid(1024, 60, 0xFF202020u));
    WriteImage("bar_bottom.epa", 1024, 40, scenetest::Solid(1024, 40, 0xFF303030u));
    WriteImage("corner.epa", 16, 16, scenetest::Solid(16, 16, 0xFFFF0000u));
  }
  void TearDown() override {
    // The overlay's images go first, while the name source and the base fixture's renderer are
    // still in place.
    FrameOverlay_Release();
    FrameOverlay_SetNameSource(nullptr);
    SceneFixture::TearDown();
  }
  // An empty slot counts as not shown, so a false result does not prove that an image is there and
  // hidden.
  static bool Shown(int32_t k) {
    Sprite* s = FrameOverlay_Image(k);
    return s && (s->state.show & kSprShowLayer) != 0;
  }
};

TEST_F(OverlayTest, LoadingWithoutAFirstIdLoadsNothing) {
  // Without a first id the load succeeds but does nothing, even though ids 2 and 3 are valid.
  EXPECT_TRUE(FrameOverlay_Load(0, 2, 3, 0));
  EXPECT_FALSE(FrameOverlay_IsLoaded());
  EXPECT_EQ(FrameOverlay_Image(1), nullptr);
  EXPECT_TRUE(FrameOverlay_Load(1, 2, 4, 5));  // empty and missing names leave their slots empty
  EXPECT_TRUE(FrameOverlay_IsLoaded());
  EXPECT_NE(FrameOverlay_Image(0), nullptr);
  EXPECT_NE(FrameOverlay_Image(1), nullptr);
  EXPECT_EQ(FrameOverlay_Image(2), nullptr);
  EXPECT_EQ(FrameOverlay_Image(3), nullptr);
  // The bar's position is read from the sprite, so the pixel checks hold wherever the overlay
  // places it: ten rows down is inside the 60 rows of the bar, ten rows up is outside.
  const int32_t y = static_cast<int32_t>(FrameOverlay_Image(0)->state.y);
  const std::vector<uint32_t> px = Render();
  EXPECT_EQ(At(px, 500, y + 10), 0x202020u);
  EXPECT_EQ(At(px, 500, y - 10), 0u);
}

TEST_F(OverlayTest, ShowingAVisibleOverlayIsRefusedAndPlainModeEndsAtOnce) {
  ASSERT_TRUE(FrameOverlay_Load(1, 2, 3, 0));
  // A loaded overlay starts out visible, so showing it again is refused. Hiding is accepted and,
  // in plain mode, is done at the first update, whatever duration was given.
  EXPECT_FALSE(FrameOverlay_Show(1, 0, 1000));
  EXPECT_TRUE(FrameOverlay_Show(0, 0, 1000));
  EXPECT_TRUE(FrameOverlay_Update(17));
  EXPECT_FALSE(Shown(0));
  EXPECT_FALSE(Shown(2));
}

TEST_F(OverlayTest, SlideModeFadesOverHalfTheTimeAndSlidesOverAllOfIt) {
  ASSERT_TRUE(FrameOverlay_Load(1, 2, 0, 0));
  Sprite* top = FrameOverlay_Image(0);
  const float y0 = top->state.y;
  FrameOverlay_SetMode(kFrameOverlaySlide);
  FrameOverlay_SetVisible(0);  // out by its height, transparent
  EXPECT_FLOAT_EQ(top->state.y, y0 - 60);
  EXPECT_EQ(top->state.alpha, 0);
  ASSERT_TRUE(FrameOverlay_Show(1, 1000, 1000));
  EXPECT_FALSE(FrameOverlay_Update(1250));
  // A quarter of the way through, 250 of the 500 ms fade have passed, so alpha is about 127. The
  // slide uses the full 1000 ms and has covered 15 of its 60 pixels, leaving the bar 45 above its
  // place.
  EXPECT_NEAR(top->state.alpha, 127, 1);
  EXPECT_NEAR(top->state.y, y0 - 45, 0.01);
  // The fade is complete here but the slide is not, so the update still reports false.
  EXPECT_FALSE(FrameOverlay_Update(1500));
  EXPECT_EQ(top->state.alpha, 255);
  EXPECT_TRUE(FrameOverlay_Update(2000));
  EXPECT_FLOAT_EQ(top->state.y, y0);
  // Hiding keeps full alpha for the first half, then fades out.
  ASSERT_TRUE(FrameOverlay_Show(0, 3000, 1000));
  EXPECT_FALSE(FrameOverlay_Update(3250));
  EXPECT_EQ(top->state.alpha, 255);
  // The show flag stays set while the bar moves out and is cleared at the end; clearing it sooner
  // would cut the animation off.
  EXPECT_TRUE(Shown(0));
  EXPECT_FALSE(FrameOverlay_Update(3750));
  EXPECT_NEAR(top->state.alpha, 127, 1);
  EXPECT_TRUE(FrameOverlay_Update(4000));
  EXPECT_FALSE(Shown(0));
  EXPECT_FLOAT_EQ(top->state.y, y0 - 60);
}

TEST_F(OverlayTest, FinishingEarlyAppliesTheEndButReportsNotDone) {
  ASSERT_TRUE(FrameOverlay_Load(1, 2, 0, 0));
  FrameOverlay_SetMode(kFrameOverlaySlide);
  ASSERT_TRUE(FrameOverlay_Show(0, 0, 1000));
  // Code that waits for a true result cannot take it from this call, although the end state is
  // already applied.
  EXPECT_FALSE(FrameOverlay_Update(kMotionFinishNow));
  EXPECT_EQ(FrameOverlay_Image(0)->state.alpha, 0);
  EXPECT_FALSE(Shown(0));
}

TEST_F(OverlayTest, PlainImmediateHideHidesEveryLoadedImage) {
  ASSERT_TRUE(FrameOverlay_Load(5, 2, 3, 0));  // image 0's file is missing
  EXPECT_EQ(FrameOverlay_Image(0), nullptr);
  // Hiding must step over the empty slot 0 and still reach the images behind it.
  FrameOverlay_SetVisible(0);
  EXPECT_FALSE(Shown(1));
  EXPECT_FALSE(Shown(2));
  FrameOverlay_SetVisible(1);
  EXPECT_TRUE(Shown(2));
}

TEST_F(OverlayTest, AHiddenOverlayTakesTheHiddenStateOfItsNewMode) {
  ASSERT_TRUE(FrameOverlay_Load(1, 2, 0, 0));
  Sprite* bottom = FrameOverlay_Image(1);
  const float y0 = bottom->state.y;
  FrameOverlay_SetVisible(0);  // plain: in place, hidden
  FrameOverlay_SetMode(kFrameOverlaySlide);
  // The new mode's hidden state is applied at once: the bottom bar moves down by its own height of
  // 40, where the top bar moves up by 60.
  EXPECT_FLOAT_EQ(bottom->state.y, y0 + 40);
  EXPECT_EQ(bottom->state.alpha, 0);
  FrameOverlay_SetVisible(1);
  EXPECT_FLOAT_EQ(bottom->state.y, y0);
  EXPECT_EQ(bottom->state.alpha, 255);
  FrameOverlay_SetVisible(0);
  FrameOverlay_SetMode(kFrameOverlayPlain);
  // Plain mode hides through the show flag and leaves the image in place, so the slide offset has
  // to be undone here, or the bar would appear 40 pixels too low when shown.
  EXPECT_FLOAT_EQ(bottom->state.y, y0);
  EXPECT_FALSE(Shown(1));
  FrameOverlay_SetVisible(1);
  EXPECT_TRUE(Shown(1));
  EXPECT_EQ(bottom->state.alpha, 255);
}

TEST_F(OverlayTest, SaveRecordRoundTrips) {
  uint8_t rec[kFrameOverlayRecordSize];
  // Filling the buffer first exposes bytes that saving fails to write: with nothing loaded the
  // whole record must come out zero.
  std::memset(rec, 0xAA, sizeof rec);
  EXPECT_EQ(FrameOverlay_SaveState(rec), kFrameOverlayRecordSize);
  for (uint8_t b : rec) ASSERT_EQ(b, 0);
  EXPECT_TRUE(FrameOverlay_RestoreState(rec, sizeof rec));
  EXPECT_FALSE(FrameOverlay_IsLoaded());

  ASSERT_TRUE(FrameOverlay_Load(1, 2, 3, 0));
  FrameOverlay_SetMode(kFrameOverlaySlide);
  FrameOverlay_SetVisible(0);
  FrameOverlay_SaveState(rec);
  EXPECT_EQ(rec[0], 0);
  EXPECT_EQ(rec[28], 1);
  // The record stores the ids given to the load, 1, 2 and 3 at bytes 32, 36 and 40, and no image
  // data, so a restore needs the name source and the files.
  EXPECT_EQ(rec[32], 1);
  EXPECT_EQ(rec[36], 2);
  EXPECT_EQ(rec[40], 3);
  float h0;
  std::memcpy(&h0, rec + 20, 4);
  EXPECT_FLOAT_EQ(h0, 60.0f);
  EXPECT_FALSE(FrameOverlay_RestoreState(rec, sizeof rec - 1));
  // A restore that fails on its size does not keep the old overlay, which is unloaded here.
  EXPECT_FALSE(FrameOverlay_IsLoaded());
  ASSERT_TRUE(FrameOverlay_RestoreState(rec, sizeof rec));
  EXPECT_TRUE(FrameOverlay_IsLoaded());
  EXPECT_EQ(FrameOverlay_Mode(), kFrameOverlaySlide);
  EXPECT_FALSE(FrameOverlay_IsVisible());
  EXPECT_EQ(FrameOverlay_Image(0)->state.alpha, 0);
  EXPECT_TRUE(Shown(2));  // images 2 and 3 keep their show state in slide mode
}

}  // namespace
