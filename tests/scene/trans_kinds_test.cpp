// Transition captures and every kind's first, middle and last frames.
#include <cmath>
#include <string>
#include <vector>

#include "core/base/clock_engine.h"
#include "graphics/gfx_device.h"
#include "graphics/pix_rule.h"
#include "scene/spr_factory.h"
#include "scene/trans_plugin.h"
#include "tests/scene/trans_fixture.h"

namespace {

using namespace transtest;

// Checks transitions against known pictures: the fixture's capture hook puts a computed old or new
// picture where the scene would be, so expected frames can be worked out pixel by pixel. Tests
// either start a wipe through the Dx functions or go through the Gfx functions, which also handle
// hit regions and report a start time. They then step to a chosen time, where 0 means a frame was
// served and 1 means the transition is over, and read the back buffer. Ending is a separate call
// after the last step. Service hooks and transition state are globals, so the order of start, step
// and end matters throughout.
class TransKinds : public TransTest {};

// --- every kind: e = 0 old, e = d new, e = d / 2 golden -------------------------------------

struct KindCase {
  uint32_t type;
  // Also the file name of the golden image, so renaming an entry means renaming its file, and two
  // entries must not share a name.
  const char* name;
  int firstTolerance;  // e = 0 against the old picture
  // Both tolerances are the largest difference in one colour channel out of 255, not a number of
  // pixels. Only the two checker kinds need slack here.
  int lastTolerance;   // e = d against the new picture
  int32_t firstRow;    // rows checked at e = 0 start here (blinds show their first strip)
  // The same allowance sideways: blinds_right already shows new pixels in column 0 at e = 0, so
  // its check starts at column 1.
  int32_t firstColumn;
};

// Numbers with no entry here can still be valid types; 14 and 28, for instance, are accepted but
// draw nothing and have their own test below. The star kinds run here without any star definitions
// written, unlike in the star test.
const KindCase kKinds[] = {
    {1, "crossfade", 0, 0, 0, 0},      {2, "blinds_down", 0, 0, 1, 0},   {3, "blinds_right", 0, 0, 0, 1},
    {4, "checker_down", 0, 4, 0, 0},   {5, "checker_right", 0, 4, 0, 0}, {6, "zoom_out", 0, 0, 0, 0},
    {7, "zoom_in", 0, 0, 0, 0},        {8, "soft_right", 0, 0, 0, 0},    {9, "soft_left", 0, 0, 0, 0},
    {10, "soft_down", 0, 0, 0, 0},     {11, "soft_up", 0, 0, 0, 0},      {12, "spiral_in", 0, 0, 0, 0},
    {13, "spiral_out", 0, 0, 0, 0},    {20, "push_down", 0, 0, 0, 0},    {21, "push_up", 0, 0, 0, 0},
    {22, "push_right", 0, 0, 0, 0},    {23, "push_left", 0, 0, 0, 0},    {24, "push_down_fade", 0, 0, 0, 0},
    {25, "push_up_fade", 0, 0, 0, 0},  {26, "push_right_fade", 0, 0, 0, 0}, {27, "push_left_fade", 0, 0, 0, 0},
    {30, "wave", 0, 0, 0, 0},          {1001, "star_right", 0, 0, 0, 0}, {1002, "star_left", 0, 0, 0, 0},
};

// The last frame is drawn before the middle one, so elapsed time runs backwards from 1000 to 500.
// This passes only if a frame depends on the elapsed time alone and not on what the previous step
// drew.
TEST_F(TransKinds, FirstLastAndMiddleFrames) {
  const Image &oldPic = Picture(true), &newPic = Picture(false);
  constexpr int32_t d = 1000;
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    Dx_StartWipe(k.type, d, 0);
    // MaxDiff takes its left edge before its top edge, which is why the column is passed ahead of
    // the row.
    EXPECT_LE(MaxDiff(StepFrame(0), oldPic, k.firstColumn, k.firstRow), k.firstTolerance);
    EXPECT_LE(MaxDiff(StepFrame(d), newPic), k.lastTolerance);
    ExpectGolden(StepFrame(d / 2), k.name);
    Dx_EndTransition();
    EXPECT_EQ(g_TransitionType, 0u);
  }
}

// Each block starts its wipe while the previous one is still set, and only the last is ended, so a
// start must fully replace the running transition.
TEST_F(TransKinds, MiddleFramesFollowTheirFormulas) {
  const Image &oldPic = Picture(true), &newPic = Picture(false);
  // Cross-fade: new * p + old * (1 - p), p = 128 at e = d / 2.
  {
    const Image f = WipeFrame(1, 1000, 500);
    const int p = 128;
    int worst = 0;
    // The stride of 97 shares no factor with the width of 1024, so the samples drift across the
    // columns instead of staying in a few of them.
    for (size_t i = 0; i < f.size(); i += 97)
      for (int k = 0; k < 3; ++k) {
        // Adding 127 before dividing by 255 rounds to the nearest value. The weights 128 and 127
        // add up to 255, so equal old and new channels stay unchanged.
        const int want = (Channel(newPic[i], k) * p + Channel(oldPic[i], k) * (255 - p) + 127) / 255;
        worst = std::max(worst, std::abs(Channel(f[i], k) - want));
      }
    EXPECT_LE(worst, 2);
  }
  // Push down: old moved down by u = 307, the new picture's bottom rows on top.
  {
    const Image f = WipeFrame(20, 1000, 500);
    const int32_t u = 307;
    int worst = 0;
    for (int32_t y = 0; y < kH; y += 3)
      for (int32_t x = 0; x < kW; x += 5) {
        // At half time u is 614 * 500 / 1000 = 307. Screen row 0 therefore shows row 307 of the
        // new picture, row 306 shows its last row 613, and row 307 starts the old picture at its
        // row 0.
        const uint32_t want = y < u ? newPic[size_t(y + kH - u) * kW + x] : oldPic[size_t(y - u) * kW + x];
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(Channel(f[size_t(y) * kW + x], k) - Channel(want, k)));
      }
    EXPECT_EQ(worst, 0);
  }
  // Soft wipe left to right: front at 528, opaque left of 496, old beyond the front.
  {
    const Image f = WipeFrame(8, 1000, 500);
    // The 32 columns from 496 up to 528 hold the soft edge, where both pictures mix, and are left
    // unchecked.
    EXPECT_EQ(MaxDiff(f, newPic, 0, 0, 496, kH), 0);
    EXPECT_EQ(MaxDiff(f, oldPic, 528, 0, kW, kH), 0);
  }
  // Blinds down before the full block (y < 240): only 1..15-pixel strips, never above row 0.
  {
    // Ranges passed to MaxDiff exclude their end, so 64 to 65 below is a single row. Row 4, the
    // last row of the top strip, falls between the two final checks and is not compared.
    const Image f = WipeFrame(2, 1000, 74);  // s = 4, y = 64
    EXPECT_EQ(MaxDiff(f, newPic, 0, 64, kW, 65), 0);   // the leading strip, 1 pixel
    EXPECT_EQ(MaxDiff(f, oldPic, 0, 65, kW, kH), 0);  // nothing below it
    EXPECT_EQ(MaxDiff(f, newPic, 0, 0, kW, 4), 0);     // the fifth strip (t = 0, 5 rows)
    EXPECT_EQ(MaxDiff(f, oldPic, 0, 5, kW, 16), 0);
  }
  Dx_EndTransition();
}

// The end of the duration is inclusive: started at 100 with duration 500, time 600 still draws the
// complete new picture, and 601 is the first time that reports the end.
TEST_F(TransKinds, StepDrawsAtExactlyTheDurationAndEndsAfter) {
  Dx_StartWipe(1, 500, 0);
  EXPECT_EQ(Gfx_StepTransition(100, 600), 0);
  EXPECT_EQ(MaxDiff(Frame(), Picture(false)), 0);
  EXPECT_EQ(Gfx_StepTransition(100, 601), 1);
  Dx_EndTransition();
}

// A zero duration is the exception to the inclusive end: elapsed 0 equals the duration, yet the
// step reports the end at once. The types cover several drawing methods, since progress must not
// be computed by dividing by zero in any of them.
TEST_F(TransKinds, ZeroDurationEndsAtOnce) {
  for (uint32_t type : {1u, 2u, 8u, 12u, 30u, 1001u}) {
    Dx_StartWipe(type, 0, 0);
    EXPECT_EQ(Gfx_StepTransition(1000, 1000), 1) << type;
    Dx_EndTransition();
  }
  // Holds only while the game clock stands still between the start and the comparison.
  EXPECT_EQ(Gfx_StartFadeIn(1, 0, 0), Sys_GetGameTime());
  EXPECT_EQ(Gfx_StepTransition(Sys_GetGameTime(), Sys_GetGameTime()), 1);
  Gfx_EndScreenTransition();
}

// A type without drawing code still runs for its full time: steps return 0 and leave the back
// buffer alone, then return 1 past the duration. The rule type belongs here because it is started
// as a plain wipe, with no rule image loaded.
TEST_F(TransKinds, AcceptedTypesWithoutDrawingKeepTheLastPicture) {
  Dx_StartWipe(1, 1000, 0);
  Gfx_StepTransition(0, 0);  // the old picture is on the back buffer
  for (uint32_t type : {14u, 19u, 28u, 29u, 31u, 500u, kTransTypeRule}) {
    Dx_StartWipe(type, 1000, 0);
    EXPECT_EQ(Gfx_StepTransition(0, 500), 0) << type;
    EXPECT_EQ(MaxDiff(Frame(), Picture(true)), 0) << type;
    EXPECT_EQ(Gfx_StepTransition(0, 1001), 1) << type;
  }
  Dx_EndTransition();
}

// With graphics down every start returns 0 and both steps return 1, so a caller waiting on a step
// does not wait forever. Ending is still allowed and frees no hit region.
TEST_F(TransKinds, NothingRunsWhileGraphicsAreDown) {
  g_GraphicsReady = 0;
  EXPECT_EQ(Gfx_StartWipe(1, 1000, 0, 0), 0u);
  EXPECT_EQ(Gfx_StartFadeOut(1, 1000, 0), 0u);
  EXPECT_EQ(Gfx_StartRuleTransition("rule", 1000, 0), 0u);
  EXPECT_EQ(Gfx_StartScreenEffect(1, 1, 100, 0, 0), 0u);
  EXPECT_EQ(Gfx_StepTransition(0, 10), 1);
  EXPECT_EQ(Gfx_StepScreenEffect(10), 1);
  Gfx_EndScreenTransition();
  EXPECT_TRUE(FreedOwners().empty());
  // Restored before TearDown, which releases device resources and shuts the system down.
  g_GraphicsReady = 1;
}

// A function-local static, because the hooks below are lambdas without captures and can reach only
// static data.
std::vector<std::string>& Events() {
  static std::vector<std::string> e;
  return e;
}

TEST_F(TransKinds, WipeRegionIsMadeBeforeTheCaptureAndEnabledAfter) {
  Events().clear();
  // Only its address matters: it is the handle that must come back unchanged in the enable call,
  // and any other pointer is logged as "enable?".
  static int region = 0;
  Trans_Services().createHitRegion = [](int32_t priority, int32_t level) -> void* {
    Events().push_back("create " + std::to_string(priority) + " " + std::to_string(level));
    return &region;
  };
  Trans_Services().enableHitRegion = [](void* r) { Events().push_back(r == &region ? "enable" : "enable?"); };
  Dx_TransitionRenderHook() = [](bool oldFrame, bool) {
    Events().push_back(oldFrame ? "old" : "new");
    Self()->Blit(oldFrame);
  };
  Gfx_StartWipe(2, 500, 3, 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"create 10 3", "old", "new", "enable"}));
  // Fades and rule images register none.
  Events().clear();
  Gfx_StartFadeIn(1, 500, 0);
  // An empty log also shows that a fade captures neither picture, since the render hook would have
  // recorded it.
  EXPECT_TRUE(Events().empty());
  Gfx_EndScreenTransition();
}

TEST_F(TransKinds, EndFreesTheWipeRegionAndResetsTheType) {
  Gfx_StartWipe(3, 1000, 0, 0);
  EXPECT_EQ(g_TransitionType, 3u);
  Gfx_EndScreenTransition();
  EXPECT_EQ(g_TransitionType, 0u);
  ASSERT_EQ(FreedOwners().size(), 1u);
  EXPECT_EQ(FreedOwners()[0], kTransHitOwner);
  // The end draws the live scene (empty here: black).
  EXPECT_EQ(MaxDiff(Frame(), Image(size_t(kW) * kH, 0)), 0);
}

// --- rule image ------------------------------------------------------------------------------

uint32_t RulePixel(int32_t x, int32_t y) { return 0xFF000000u | uint32_t((x / 4 + y / 3) & 255); }

// The drawn frames are compared with the reference kernel run on the same three images, with no
// tolerance, so the drawing path must agree with it bit for bit in colour.
TEST_F(TransKinds, RuleImageMixesThroughTheRuleKernel) {
  WriteThum("rule_full.th", kW, kH, RulePixel);
  // The name is tried as given first.
  Gfx_StartRuleTransition("rule_full.th", 1000, 0);
  ASSERT_EQ(g_TransitionType, kTransTypeRule);
  std::vector<uint32_t> oldPx(size_t(kW) * kH), newPx(size_t(kW) * kH), rule(size_t(kW) * kH), out(size_t(kW) * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      oldPx[size_t(y) * kW + x] = OldPixel(x, y);
      newPx[size_t(y) * kW + x] = NewPixel(x, y);
      rule[size_t(y) * kW + x] = RulePixel(x, y);
    }
  for (int32_t e : {0, 300, 500, 1000}) {
    SCOPED_TRACE(e);
    // MulDiv rounds to nearest, so the four times give p = 0, 77, 128 and 255.
    const int p = std::min(255, MulDiv(255, e, 1000));
    Pix_RuleBlendRef(oldPx.data(), newPx.data(), rule.data(), out.data(), 0, 0, kW, kH, kW * 4, p);
    Image want(out.size());
    // The kernel's alpha byte is dropped because frames read back hold colour only.
    for (size_t i = 0; i < out.size(); ++i) want[i] = out[i] & 0xFFFFFFu;
    ASSERT_EQ(Gfx_StepTransition(1000, uint32_t(1000 + e)), 0);
    EXPECT_EQ(MaxDiff(Frame(), want), 0);
  }
  // Frame() still holds the last step of the loop, e = 1000. One level of difference from the new
  // picture is allowed here, although the kernel's own result had to match exactly.
  EXPECT_LE(MaxDiff(Frame(), Picture(false)), 1);
  Gfx_EndScreenTransition();
  EXPECT_EQ(g_RuleImage, nullptr);
  EXPECT_EQ(g_RuleEntry, nullptr);
}

// One image is half size and the other is a single column short, so an almost fitting image is
// refused too. A refusal must leave no transition type, no image and no captured frame behind, and
// no cache entry held.
TEST_F(TransKinds, RuleImageSmallerThanTheScreenOrMissingIsRefused) {
  WriteThum("rule_small.th", 512, 307, RulePixel);
  WriteThum("rule_narrow.th", 1023, 614, RulePixel);
  for (const char* name : {"rule_small.th", "rule_narrow.th", "no_such_rule"}) {
    EXPECT_EQ(Gfx_StartRuleTransition(name, 1000, 0), 0u) << name;
    EXPECT_EQ(g_TransitionType, 0u) << name;
    EXPECT_EQ(g_RuleImage, nullptr);
    EXPECT_EQ(g_RuleOldFrame, nullptr);
  }
  EXPECT_EQ(Tex_CacheEntriesInUse(), 0);
}

// --- star wipes ------------------------------------------------------------------------------

uint32_t StarPixel(int32_t, int32_t) { return 0xFFFFFF00u; }

TEST_F(TransKinds, StarWipeBandsWashesAndStars) {
  WriteThum("star.th", 32, 32, StarPixel);
  // The definitions must exist before the wipe starts, because the four star sprites are expected
  // straight after the start.
  for (int i = 1; i <= 4; ++i)
    dir_.Write("graph/SYS_STARWIPE0" + std::to_string(i) + ".def", "type = normal\nsrc = star.th\nlayer = l_none\nxcenter = 16\nycenter = 16\n");
  Dx_SetWipeColour(0x80FFFFFF);
  // The top byte of the colour is discarded; the wash takes its opacity from the elapsed time
  // instead.
  EXPECT_EQ(g_WipeColour, 0xFFFFFFu);
  Dx_StartWipe(kTransTypeStarRight, 1000, 0);
  for (Sprite* s : g_StarSprites) ASSERT_NE(s, nullptr);
  // The boundary travels this distance over the duration: 2348 * 100 / 1000 = 234.8 at the step
  // below, with band 1 lagging 512 pixels behind.
  EXPECT_EQ(g_TransitionExtent, 300 + 2048);
  ASSERT_EQ(Gfx_StepTransition(0, 100), 0);
  const Image f = Frame(), oldPic = Picture(true), newPic = Picture(false);
  // Band 1 (rows 95-134, boundary at -512 + 234.8 < 0): the old picture only.
  EXPECT_EQ(MaxDiff(f, oldPic, 0, 96, kW, 134), 0);
  // Band 2 (rows 134-201, boundary at 234.8): the wash is still opaque
  // (288 - 29 > 255) over the new part, the old picture beyond the boundary,
  // and band 2's star centred on the boundary.
  EXPECT_EQ(f[size_t(140) * kW + 10], 0xFFFFFFu);
  // Column 236 is the first one clear of the boundary at 234.8. A 32-pixel star turned about its
  // middle reaches about 23 rows from row 167, so rows 136 to 143 stay free of it.
  EXPECT_EQ(MaxDiff(f, oldPic, 236, 136, kW, 144), 0);  // above the turning star
  EXPECT_EQ(f[size_t(167) * kW + 234], 0xFFFF00u);
  // At the end every band shows the new picture and the wash has cleared.
  ASSERT_EQ(Gfx_StepTransition(0, 1000), 0);
  // Reaching the new picture exactly means the wash and all stars have left the screen.
  EXPECT_EQ(MaxDiff(Frame(), newPic), 0);
  // A device reset keeps the stars and captures again.
  Dx_ReleaseTransitionTextures();
  ASSERT_TRUE(Dx_RestoreTransitionTiles());
  for (Sprite* s : g_StarSprites) EXPECT_NE(s, nullptr);
  ASSERT_EQ(Gfx_StepTransition(0, 1000), 0);
  EXPECT_EQ(MaxDiff(Frame(), newPic), 0);
  Gfx_EndScreenTransition();
  for (Sprite* s : g_StarSprites) EXPECT_EQ(s, nullptr);
}

// --- fades -----------------------------------------------------------------------------------

TEST_F(TransKinds, FadePlaneRunsFromOpaqueToClearAndGoesAtTheEnd) {
  // The returned start time is passed back as the first argument of each step, which works out the
  // elapsed time from it.
  const uint32_t start = Gfx_StartFadeIn(1, 1000, 0x204080);
  ASSERT_NE(Trans_FadePlane(), nullptr);
  EXPECT_EQ(g_TransitionType, kTransTypeFadeIn + 1);
  auto centre = [] { return Frame()[size_t(300) * kW + 500]; };
  ASSERT_EQ(Gfx_StepTransition(start, start), 0);
  EXPECT_EQ(centre(), 0x204080u);
  ASSERT_EQ(Gfx_StepTransition(start, start + 1000), 0);
  // Black is the empty scene showing through the now clear plane, not part of the fade colour.
  EXPECT_EQ(centre(), 0u);
  Gfx_EndScreenTransition();
  EXPECT_EQ(Trans_FadePlane(), nullptr);

  const uint32_t out = Gfx_StartFadeOut(1, 1000, 0xFFFFFF);
  ASSERT_EQ(Gfx_StepTransition(out, out + 500), 0);
  const uint32_t c = centre();
  // Half-opaque white over the black scene gives about 255 / 2, and the tolerance of 1 leaves room
  // for rounding.
  EXPECT_NEAR(int(c & 255), 128, 1);
  Gfx_EndScreenTransition();
}

// The plane is an ordinary sprite that a script can delete mid-fade. The transition must then
// forget it and keep stepping without touching it; the local pointer is not used again after the
// purge.
TEST_F(TransKinds, FadeSurvivesTheScriptDeletingItsPlane) {
  const uint32_t start = Gfx_StartFadeOut(1, 1000, 0xFF0000);
  Sprite* plane = Trans_FadePlane();
  ASSERT_NE(plane, nullptr);
  Spr_DeleteIfInScene(plane);
  Spr_PurgeDeleted();
  Spr_SnapshotScene();
  Spr_PurgeDeleted();
  Spr_SnapshotScene();
  EXPECT_EQ(Trans_FadePlane(), nullptr);
  EXPECT_EQ(Gfx_StepTransition(start, start + 100), 0);
  Gfx_EndScreenTransition();
}

// Only kind 1 makes a fade plane in these tests. Kind 2 starts and keeps time, but the old picture
// put on the back buffer beforehand stays as it was.
TEST_F(TransKinds, OtherFadeKindsDrawNothing) {
  Dx_StartWipe(1, 1000, 0);
  Gfx_StepTransition(0, 0);
  const uint32_t start = Gfx_StartFadeIn(2, 1000, 0xFFFFFF);
  EXPECT_EQ(Trans_FadePlane(), nullptr);
  EXPECT_EQ(Gfx_StepTransition(start, start + 500), 0);
  EXPECT_EQ(MaxDiff(Frame(), Picture(true)), 0);
  Gfx_EndScreenTransition();
}

// --- plug-in seam ----------------------------------------------------------------------------

TEST_F(TransKinds, PluginTransitionsGoThroughTheHost) {
  EXPECT_EQ(Eff_StartPluginTransition(0, 1000, 0), 0u);  // no host yet
  static int frames = 0, ends = 0;
  // The statics are initialised once per process, so they are cleared here for repeated runs of
  // the test.
  frames = ends = 0;
  // A copy of the whole host table, put back at the end because the table outlives the test.
  TransPluginHost saved = Trans_PluginHost();
  Trans_PluginHost().start = [](int32_t, int32_t d, int32_t) -> uint32_t {
    // The start hook itself sets the type that sends later steps to the plug-in.
    g_TransitionType = kTransTypePlugin;
    g_TransitionDuration = d;
    return 77;
  };
  Trans_PluginHost().drawFrame = [](uint32_t, uint32_t now) -> int32_t {
    ++frames;
    return now >= 300 ? 1 : 0;
  };
  Trans_PluginHost().end = [] { ++ends; };
  EXPECT_EQ(Eff_StartPluginTransition(0, 1000, 0), 77u);
  EXPECT_EQ(Gfx_StepTransition(77, 100), 0);
  // Only 223 of the 1000 time units have passed, yet the step passes on the 1 returned by
  // drawFrame.
  EXPECT_EQ(Gfx_StepTransition(77, 300), 1);  // the plug-in decides, not the duration
  Gfx_EndScreenTransition();
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(ends, 1);
  Trans_PluginHost() = saved;
}

}  // namespace
