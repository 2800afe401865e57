/*
 * Checks how property setters change a sprite, the children that inherit from it and the sprites
 * chained after it. A property keeps its current value and the transient part of it; the last bool
 * of a set or shift call says which kind of change it is, and the saved value is the difference of
 * the two. The tests call the setters and then read the state fields directly, because the getters
 * add normalising and a graphics check of their own. Angle and quad alpha helpers need no scene
 * and run as plain tests without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "graphics/gfx_device.h"
#include "spr_fixture.h"

using sprtest::SpriteTest;

namespace {

// The saved value is not stored anywhere, only derived: x 150 with a transient part of 50 means
// 100 is saved.
float SavedX(const Sprite* s) { return s->state.x - s->state.xTransient; }

}  // namespace

// ---------------------------------------------------------------------------
// Transient parts

TEST_F(SpriteTest, TransientRulesOfSetAndShift) {
  Sprite* s = Add();
  Spr_SetPos(s, 100, 0, false);
  // An animation moves it: shown, not saved.
  Spr_ShiftPos(s, 20, 0, true);
  // A transient set adds only its difference to what is already transient. x stands at 120 with 20
  // transient, so going to 150 adds 30: transient 50, saved still 100.
  Spr_SetPos(s, 150, 0, true);
  EXPECT_FLOAT_EQ(s->state.x, 150);
  EXPECT_FLOAT_EQ(SavedX(s), 100);
  // A permanent shift keeps the animated part apart.
  Spr_ShiftPos(s, 5, 0, false);
  // x is now 155 and the transient part is untouched at 50, so the whole shift of 5 lands in the
  // saved value.
  EXPECT_FLOAT_EQ(SavedX(s), 105);
  EXPECT_FLOAT_EQ(s->state.xTransient, 50);
  // The script places it for good: the current value becomes the saved one.
  Spr_SetPos(s, 300, 0, false);
  EXPECT_FLOAT_EQ(s->state.xTransient, 0);
  EXPECT_FLOAT_EQ(SavedX(s), 300);
  // A transient shift after it is excluded again.
  Spr_ShiftPos(s, -40, 0, true);
  // x is 260 with -40 transient, and 260 + 40 gives the saved 300; transient parts may be
  // negative.
  EXPECT_FLOAT_EQ(SavedX(s), 300);
  EXPECT_TRUE(s->dirty & kSprDirtyPos);
}

// Each property gets a permanent value first and a transient change second. Subtracting the
// transient part must then give back the permanent value, whether the second call was a set or a
// shift.
TEST_F(SpriteTest, EveryTransientPropertyFollowsTheSameRules) {
  Sprite* s = Add();
  Spr_SetAlpha(s, 200, false);
  Spr_ShiftAlpha(s, -50, true);
  Spr_SetRgb(s, 10, 20, 30, false);
  Spr_ShiftRgb(s, 5, 5, 5, true);
  Spr_SetScaleXY(s, 50, 60, false);
  // A transient set over 50 has to record 80 - 50 = 30, not 80, or the saved scale would come out
  // as -30.
  Spr_SetScaleXY(s, 80, 90, true);
  Spr_SetRotationXYZ(s, 10, 20, 30, false);
  Spr_ShiftRotationXYZ(s, 1, 2, 3, true);
  Spr_SetSrcOffset(s, 4, 8, false);
  Spr_ShiftSrcOffset(s, 1, 1, true);
  Spr_SetClip(s, SpriteRect{1, 2, 3, 4}, false);
  Spr_ShiftClip(s, SpriteRect{1, 1, 1, 1}, true);
  Spr_SetRaster(s, 2.0f, 0.5f, 3, false);
  Spr_ShiftRaster(s, 1.0f, 0.25f, 2, true);
  const SpriteState& st = s->state;
  EXPECT_EQ(st.alpha - st.alphaTransient, 200);
  EXPECT_EQ(st.red - st.redTransient, 10);
  EXPECT_EQ(st.blue - st.blueTransient, 30);
  EXPECT_FLOAT_EQ(st.scaleX - st.scaleXTransient, 50);
  EXPECT_FLOAT_EQ(st.scaleY - st.scaleYTransient, 60);
  EXPECT_FLOAT_EQ(st.rotZ - st.rotZTransient, 30);
  EXPECT_EQ(st.srcX - st.srcXTransient, 4);
  EXPECT_EQ(st.clipBottom - st.clipBottomTransient, 4);
  EXPECT_FLOAT_EQ(st.rasterAmp - st.rasterAmpTransient, 2.0f);
  EXPECT_EQ(st.rasterSpeed - st.rasterSpeedTransient, 3);
  // The current value does include the transient change: 200 - 50.
  EXPECT_EQ(st.alpha, 150);
  EXPECT_FLOAT_EQ(st.scaleX, 80);
}

// ---------------------------------------------------------------------------
// Inheritance

TEST_F(SpriteTest, ChildrenFollowPositionByDifference) {
  Sprite* p = Add();
  Sprite* follows = Make();
  Sprite* stays = Make();
  follows->inherit = kSprInheritPos;
  // The mask argument is 0 although this child inherits position. The setters go by the mask
  // stored in the child, which is set before the position changes below.
  Spr_AddChild(p, follows, 0);
  Spr_AddChild(p, stays, 0);
  Spr_SetPos(follows, 500, 20, false);
  Spr_SetPos(p, 10, 10, false);
  // The parent went from 0, 0 to 10, 10, and that difference is added to the child's own 500, 20.
  EXPECT_FLOAT_EQ(follows->state.x, 510);
  EXPECT_FLOAT_EQ(follows->state.y, 30);
  EXPECT_FLOAT_EQ(stays->state.x, 0);
  // The child takes the parent's transient flag with the difference.
  Spr_ShiftPos(p, 5, 0, true);
  EXPECT_FLOAT_EQ(follows->state.xTransient, 5);
  EXPECT_FLOAT_EQ(follows->state.x - follows->state.xTransient, 510);
}

// Unlike position, these properties overwrite what the child had, so a child's own value is lost
// at the parent's next change.
TEST_F(SpriteTest, ChildrenTakeScaleRotationAndAlphaByValue) {
  Sprite* p = Add();
  Sprite* c = Make();
  c->inherit = kSprInheritScale | kSprInheritRotation | kSprInheritAlpha;
  Spr_AddChild(p, c, 0);
  Spr_SetScale(c, 300, false);
  Spr_SetScale(p, 120, false);
  EXPECT_FLOAT_EQ(c->state.scaleX, 120);  // the parent's new value, not a difference
  Spr_ShiftScale(p, 10, false);
  // The parent's shift is resolved first, 120 + 10, and the child receives the resulting 130.
  EXPECT_FLOAT_EQ(c->state.scaleY, 130);
  Spr_SetRotation(c, 45, false);
  // The parent turns from 0 to 370, which is stored as 10; the child's 45 plays no part.
  Spr_ShiftRotation(p, 370, false);
  EXPECT_FLOAT_EQ(c->state.rotZ, 10);
  Spr_SetAlpha(c, 10, false);
  Spr_ShiftAlpha(p, -55, false);
  // The parent's 255 - 55 replaces the child's 10.
  EXPECT_EQ(c->state.alpha, 200);
}

TEST_F(SpriteTest, ChildrenFollowColourAndCentreByDifference) {
  Sprite* p = Add();
  Sprite* c = Make();
  Sprite* other = Make();
  c->inherit = kSprInheritRgb | kSprInheritCentre;
  Spr_AddChild(p, c, 0);
  Spr_AddChild(p, other, 0);
  Spr_SetRgb(c, 100, 100, 100, false);
  // The defaults are 255 for each channel, so the child moves by the differences noted here and
  // keeps its own tint.
  Spr_SetRgb(p, 235, 255, 245, false);  // -20, 0, -10
  EXPECT_EQ(c->state.red, 80);
  EXPECT_EQ(c->state.green, 100);
  EXPECT_EQ(c->state.blue, 90);
  EXPECT_EQ(other->state.red, 255);
  Spr_SetCentre(c, 5, 5);
  Spr_SetCentre(p, 10, 20);
  // The parent's centre started at 0, 0, so the child's 5, 5 gains the full 10, 20.
  EXPECT_FLOAT_EQ(c->state.centreX, 15);
  EXPECT_FLOAT_EQ(c->state.centreY, 25);
  EXPECT_FLOAT_EQ(other->state.centreX, 0);
}

TEST_F(SpriteTest, ChainFormsMoveTheSpritesAfterIt) {
  Sprite* a = Add();
  Sprite* b = Add();
  Sprite* c = Add();
  Spr_LinkChain(a, b);
  Spr_LinkChain(b, c);
  // Starting in the middle of the chain moves that sprite and the ones after it, but not the ones
  // before it.
  Spr_SetPosWithChain(b, 10, 0, false);
  EXPECT_FLOAT_EQ(a->state.x, 0);
  EXPECT_FLOAT_EQ(b->state.x, 10);
  EXPECT_FLOAT_EQ(c->state.x, 10);
  Spr_ShiftChainPos(a, 1, 2, true);
  EXPECT_FLOAT_EQ(c->state.x, 11);
  EXPECT_FLOAT_EQ(c->state.yTransient, 2);
  // Only the address matters here: it identifies the holder in the referrer list.
  int quake = 0;
  int32_t entry = a->referrers->Add(kSprRefTimeline, &quake);
  Spr_ShiftPosWithChainAndRef(a, 3, 4, entry, true);
  // The shift is also added up in the referrer entry, so the holder's share of the movement can be
  // told from the rest.
  EXPECT_FLOAT_EQ(a->referrers->At(static_cast<uint32_t>(entry))->storedX, 3);
  EXPECT_FLOAT_EQ(c->state.x, 14);
  // A bad entry index skips the bookkeeping but not the movement. Both calls still shift the
  // chain, while storedX stays at 3.
  Spr_ShiftPosWithChainAndRef(a, 1, 1, -1, true);   // no entry
  Spr_ShiftPosWithChainAndRef(a, 1, 1, 999, true);  // an entry the list does not hold
  EXPECT_FLOAT_EQ(a->referrers->At(static_cast<uint32_t>(entry))->storedX, 3);
  // The shifts of 1, 3, 1 and 1 all reached the head of the chain; the earlier move of 10 began at
  // b and did not.
  EXPECT_FLOAT_EQ(a->state.x, 6);
}

// ---------------------------------------------------------------------------
// Angles

TEST(SpriteAngle, NormalisesIntoTheTurn) {
  // The range is half open: 0 is in it and 360 wraps to 0. A negative angle comes up from below,
  // so -30 gives 330.
  struct Case {
    float in, out;
  } cases[] = {{370, 10}, {-30, 330}, {360, 0}, {-360, 0}, {720.5f, 0.5f}, {0, 0}, {359.5f, 359.5f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Spr_NormaliseAngle(c.in), c.out) << c.in;
}

TEST(SpriteAngle, NonFiniteAndHugeValuesTerminateInRange) {
  // Removing 360 in steps would never finish for 1e30f, where the subtraction is lost in rounding.
  // The tiny -1e-8f is a trap of another kind: adding 360 to it rounds to exactly 360.0f, which is
  // out of range.
  const float inputs[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -1e30f,
                          std::numeric_limits<float>::max(), -1e-8f, std::numeric_limits<float>::denorm_min()};
  for (float in : inputs) {
    float out = Spr_NormaliseAngle(in);
    EXPECT_GE(out, 0.0f) << in;
    EXPECT_LT(out, 360.0f) << in;
  }
  // NaN fails every ordering comparison, so a plain range test cannot catch it; it is pinned to 0
  // here.
  EXPECT_EQ(Spr_NormaliseAngle(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST_F(SpriteTest, RotationReadsBackNormalisedWithRawTransient) {
  Sprite* s = Add();
  Spr_SetRotation(s, 370, false);
  EXPECT_FLOAT_EQ(Spr_GetRotation(s), 10);
  Spr_SetRotation(s, -30, false);
  EXPECT_FLOAT_EQ(Spr_GetRotation(s), 330);
  Spr_ShiftRotation(s, 40, true);
  EXPECT_FLOAT_EQ(Spr_GetRotation(s), 10);
  // Only the visible angle wraps, 330 + 40 to 10. The transient part keeps the raw 40, since a
  // wrapped sum no longer shows how far the sprite was turned.
  EXPECT_FLOAT_EQ(s->state.rotZTransient, 40);
  Spr_ShiftRotationXYZ(s, std::numeric_limits<float>::infinity(), 1e38f, 0, false);
  // Starting values outside the range make a getter that writes nothing fail the checks on x and
  // y.
  float x = -1, y = -1, z = -1;
  Spr_GetRotationXYZ(s, &x, &y, &z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_GE(y, 0.0f);
  EXPECT_LT(y, 360.0f);
}

// ---------------------------------------------------------------------------
// Packed colour

TEST_F(SpriteTest, AlphaIsStoredAsGivenAndClampedWhenPacked) {
  Sprite* s = Add();
  Spr_SetAlpha(s, 300, false);
  EXPECT_EQ(Spr_GetAlpha(s), 300);
  EXPECT_EQ(s->state.argb >> 24, 255u);
  // The shift starts from the stored 300 and gives 200. Had the set clamped the stored value to
  // 255, the result would be 155.
  Spr_ShiftAlpha(s, -100, false);
  EXPECT_EQ(Spr_GetAlpha(s), 200);
  EXPECT_EQ(s->state.argb >> 24, 200u);
  Spr_SetAlpha(s, -5, false);
  EXPECT_EQ(s->state.argb >> 24, 0u);
  Spr_SetRgb(s, -1, 300, 128, false);
  // Each channel is clamped on its own: -1 packs as 00, 300 as FF and 128 as 80.
  EXPECT_EQ(s->state.argb & 0xFFFFFFu, 0x00FF80u);
  Spr_SetAlpha(s, 255, false);
  Spr_EnableMasterAlpha(s);
  Spr_SetMasterAlpha(s, 128);
  // The master alpha scales the sprite's own alpha: 255 * 128 / 255 = 128.
  EXPECT_EQ(s->state.argb >> 24, 128u);
  Spr_SetMasterAlpha(s, -1);
  EXPECT_EQ(s->state.argb >> 24, 0u);
  // Repeated shifts saturate instead of overflowing.
  Spr_ShiftAlpha(s, INT32_MAX, false);
  Spr_ShiftAlpha(s, INT32_MAX, false);
  EXPECT_EQ(Spr_GetAlpha(s), INT32_MAX);
}

TEST_F(SpriteTest, MasterAlphaReachesChildrenThatFollowAlpha) {
  Sprite* p = Add();
  Sprite* c = Make();
  Sprite* other = Make();
  c->inherit = kSprInheritAlpha;
  Spr_AddChild(p, c, 0);
  Spr_AddChild(p, other, 0);
  // Switching the master alpha on sets the flag in children that inherit alpha, and the value set
  // afterwards follows the same path.
  Spr_EnableMasterAlpha(p);
  EXPECT_TRUE(c->flags & kSprFlagMasterAlpha);
  EXPECT_FALSE(other->flags & kSprFlagMasterAlpha);
  Spr_SetMasterAlpha(p, 51);
  EXPECT_EQ(c->state.argb >> 24, 51u);
  EXPECT_EQ(other->state.argb >> 24, 255u);
}

TEST_F(SpriteTest, SetRgbWorksBeforeGraphicsAndOtherSettersWait) {
  Sprite* s = Add();
  g_GraphicsReady = 0;
  Spr_SetRgb(s, 1, 2, 3, false);
  // These calls are dropped, not kept for later: x is still 0 and alpha still 255 once graphics
  // are ready again.
  Spr_SetPos(s, 50, 50, false);
  Spr_SetAlpha(s, 7, false);
  // The getters answer -1 without graphics, the same value they give for a null sprite.
  EXPECT_EQ(Spr_GetAlpha(s), -1);
  EXPECT_EQ(Spr_GetFlags(s), -1);
  g_GraphicsReady = 1;
  EXPECT_EQ(s->state.red, 1);
  EXPECT_EQ(s->state.argb & 0xFFFFFFu, 0x010203u);
  EXPECT_FLOAT_EQ(s->state.x, 0);
  EXPECT_EQ(Spr_GetAlpha(s), 255);
  EXPECT_EQ(Spr_GetAlpha(nullptr), -1);
  EXPECT_FLOAT_EQ(Spr_GetScale(nullptr), -1.0f);
  EXPECT_FLOAT_EQ(Spr_GetRotation(nullptr), -1.0f);
}

// ---------------------------------------------------------------------------
// Placement, clip, raster, show bits

TEST_F(SpriteTest, PresetPositionsSubtractTheCentre) {
  Sprite* s = Add();
  s->state.centreX = 50;
  s->state.centreY = 50;
  // The expected x is the target less the centre of 50, so code 3 aims at 512 and gives 462. Code
  // 99 ends in the same place as code 3.
  struct Case {
    int32_t code;
    float x;
  } cases[] = {{0, -100}, {1, -50}, {3, 462}, {5, 974}, {6, 1024}, {455, 860}, {99, 462}};
  for (const Case& c : cases) {
    Spr_SetPresetPos(s, c.code, false);
    EXPECT_FLOAT_EQ(s->state.x, c.x) << c.code;
    EXPECT_FLOAT_EQ(s->state.y, 564) << c.code;
  }
  // Setting and reading the centre must be exact inverses while the sprite's centre is not 0.
  Spr_SetCentreScreenPos(s, 512, 307, false);
  float cx, cy;
  Spr_GetCentreScreenPos(s, &cx, &cy);
  EXPECT_FLOAT_EQ(cx, 512);
  EXPECT_FLOAT_EQ(cy, 307);
}

TEST_F(SpriteTest, ClipAndSourceForms) {
  Sprite* s = Add();
  Spr_SetPos(s, 10.9f, 20.2f, false);
  // The screen rectangle becomes relative to the sprite with the position's fraction cut off: 10 -
  // 10 = 0. Rounding 10.9 up to 11 would give -1.
  Spr_SetClipScreen(s, SpriteRect{10, 20, 60, 70}, false);
  SpriteRect r{};
  ASSERT_EQ(Spr_GetClip(s, &r), 1);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 50);
  // A source rectangle also sets the sprite's size and resets the clip to it, so width and right
  // edge both become 30.
  Spr_SetSrcRect(s, 3, 4, 30, 40, false);
  EXPECT_EQ(s->width, 30);
  EXPECT_EQ(s->state.clipRight, 30);
  EXPECT_EQ(s->state.srcY, 4);
  // Polygon sprites have no source rectangle.
  Sprite* poly = Add();
  poly->blend = 0x13010000;
  Spr_SetSrcOffset(poly, 9, 9, false);
  EXPECT_EQ(poly->state.srcX, 0);
}

TEST_F(SpriteTest, RasterSwitchesByAmplitude) {
  Sprite* s = Add();
  Spr_SetRaster(s, 0.005f, 1.0f, 2, false);
  EXPECT_EQ(s->state.rasterOn, 0);
  // A planted phase makes the reset visible: crossing from off to on, 0.005 + 0.995, must start
  // the wave at 0.
  s->state.rasterPhase = 5.0f;
  Spr_ShiftRaster(s, 0.995f, 0, 0, false);
  EXPECT_EQ(s->state.rasterOn, 1);
  EXPECT_FLOAT_EQ(s->state.rasterPhase, 0.0f);
  s->state.rasterPhase = 3.0f;
  Spr_ShiftRaster(s, 1.0f, 0, 0, false);
  EXPECT_FLOAT_EQ(s->state.rasterPhase, 3.0f);  // already on: the phase runs on
  Spr_SetRaster(s, -0.01f, 1.0f, 2, false);
  EXPECT_EQ(s->state.rasterOn, 0);
}

TEST_F(SpriteTest, ShowBitsAndShowLayer) {
  Sprite* a = Add(19);
  Sprite* b = Add(20);
  // Only the layer bit is cleared, and only on that exact layer, so other reasons for hiding a
  // sprite are not disturbed.
  Spr_ShowLayer(19, false);
  EXPECT_EQ(a->state.show, kSprShowAll & ~kSprShowLayer);
  EXPECT_EQ(b->state.show, kSprShowAll);
  EXPECT_EQ(Spr_SetShowBits(a, true, kSprShowLayer), a);
  EXPECT_EQ(a->state.show, kSprShowAll);
}

// ---------------------------------------------------------------------------
// Quads

TEST_F(SpriteTest, AddQuadStoresCornersAndGrowsTheClip) {
  Sprite* s = Add();
  s->blend = 0x13010000;
  Spr_SetAlpha(s, 128, false);
  // The clip begins as 0, 0, 100, 50 and grows to the union with the corners: the left edge drops
  // to -20, the right edge rises to 210 and the top stays 0.
  SpriteQuad q{-10, 5, 200, 0, -20, 60, 210, 70, {0xFF112233u, 0x80112233u, 0xFF000000u, 0x00FFFFFFu}};
  ASSERT_EQ(Spr_AddQuad(s, q), 1);
  EXPECT_EQ(s->count, 1);
  EXPECT_EQ(s->state.clipLeft, -20);
  EXPECT_EQ(s->state.clipTop, 0);
  EXPECT_EQ(s->state.clipRight, 210);
  EXPECT_EQ(s->state.clipBottom, 70);
  EXPECT_EQ(s->geom->quadColour[0][0], 0x80112233u);  // 128 * 255 / 255
  EXPECT_EQ(s->geom->quadColour[0][1], 0x40112233u);  // 128 * 128 / 255
  // An alpha change rewrites the effective colours of a polygon sprite.
  Spr_SetAlpha(s, 255, false);
  // The new alpha is applied to the base colour, not to the earlier result 0x40, so fading out and
  // back in loses nothing.
  EXPECT_EQ(s->geom->quadColour[0][1], 0x80112233u);
  // The snapshot keeps a copy for the previous frame.
  Commit();
  ASSERT_NE(s->prevGeom, nullptr);
  EXPECT_EQ(s->prevGeom->quadColour[0][1], 0x80112233u);
}

TEST_F(SpriteTest, QuadLimitAndIndexesAreChecked) {
  Sprite* s = Add();
  s->blend = 0x13010000;
  SpriteQuad q{0, 0, 1, 0, 0, 1, 1, 1, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (uint32_t i = 0; i < kSprMaxQuads; ++i) ASSERT_EQ(Spr_AddQuad(s, q), 1);
  // A copy of the whole geometry shows that the refused quad wrote nothing, neither past the last
  // slot nor into it.
  SpriteGeometry before = *s->geom;
  EXPECT_EQ(Spr_AddQuad(s, q), 0);
  EXPECT_EQ(s->count, 256);
  EXPECT_EQ(std::memcmp(&before, s->geom, sizeof before), 0);
  const uint32_t cols[4] = {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u};
  EXPECT_EQ(Spr_SetQuadColors(s, static_cast<uint32_t>(-1), cols), 0);
  EXPECT_EQ(Spr_SetQuadColors(s, 256, cols), 0);
  // Colouring a quad also rebuilds its working corners from the stored ones, so the planted 99
  // returns to 0.
  s->geom->work[255][0].x = 99;
  EXPECT_EQ(Spr_SetQuadColors(s, 255, cols), 1);
  EXPECT_EQ(s->geom->quadBase[255][0], 0x80FF0000u);
  EXPECT_FLOAT_EQ(s->geom->work[255][0].x, 0);
  Sprite* plain = Add();
  EXPECT_EQ(Spr_SetQuadColors(plain, 0, cols), 0);
}

TEST(SpriteQuadAlpha, ScaleAndReplace) {
  const uint32_t src[4] = {0xFF102030u, 0x80102030u, 0x00102030u, 0x40FFFFFFu};
  uint32_t dst[4];
  // Scaling keeps the proportions between corners: FF becomes 80, 80 becomes 40 (128 * 128 / 255 =
  // 64) and 00 stays 00.
  Spr_ScaleQuadAlpha(src, dst, 128);
  EXPECT_EQ(dst[0], 0x80102030u);
  EXPECT_EQ(dst[1], 0x40102030u);
  EXPECT_EQ(dst[2], 0x00102030u);
  Spr_SetQuadAlpha(src, dst, 300);  // packed alpha stays a byte
  EXPECT_EQ(dst[3], 0xFFFFFFFFu);
  Spr_SetQuadAlpha(src, dst, 7);
  EXPECT_EQ(dst[0], 0x07102030u);
}

TEST_F(SpriteTest, RectanglesIntoTheGraphicAreMovedBySourceOffset) {
  Sprite* s = Add();
  EXPECT_EQ(Spr_CopyRectInto(s, 1, 2, 3, 4, 5, 6, nullptr), 0);  // no graphic
  // A made-up handle is enough because the hooks below never dereference it. It is cleared at the
  // end so that teardown does not release it.
  s->graphic = reinterpret_cast<GraphicCacheEntry*>(0x20);
  // Static storage lets the lambdas below write here without a capture.
  static int32_t got[8];
  Spr_Services().graphicCopyRect = [](GraphicCacheEntry*, int32_t x, int32_t y, int32_t w, int32_t h,
                                      int32_t sx, int32_t sy, GraphicCacheEntry*) {
    int32_t v[] = {x, y, w, h, sx, sy, 0, 0};
    std::memcpy(got, v, sizeof v);
    return true;
  };
  Spr_Services().graphicBlendRect = [](GraphicCacheEntry*, int32_t x, int32_t, int32_t, int32_t, int32_t,
                                       int32_t, GraphicCacheEntry*, int32_t mode) {
    got[0] = x;
    got[7] = mode;
    return false;
  };
  Spr_SetSrcOffset(s, 100, 200, false);
  EXPECT_EQ(Spr_CopyRectInto(s, 1, 2, 3, 4, 5, 6, nullptr), 1);
  // Only the destination moves by the source offset, 1 + 100 and 2 + 200; size and source position
  // pass through unchanged.
  EXPECT_EQ(got[0], 101);
  EXPECT_EQ(got[1], 202);
  EXPECT_EQ(got[2], 3);
  EXPECT_EQ(got[5], 6);
  // The result reports what the hook returned, which is false here even though the call was made.
  EXPECT_EQ(Spr_BlendRectInto(s, 7, 0, 1, 1, 0, 0, nullptr, 9), 0);
  EXPECT_EQ(got[0], 107);
  EXPECT_EQ(got[7], 9);
  s->graphic = nullptr;
}
