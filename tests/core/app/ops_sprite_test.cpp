// Sprite instructions (group 0x0400) assembled into scripts and run through
// the interpreter on the real sprite store, factories and renderer.
#include "core/app/ops_sprite.h"

#include <cmath>

#include "scene/motion_timeline.h"
#include "scene/quake_effect.h"
#include "tests/core/app/ops_sprite_fixture.h"

namespace {

using namespace Asm;
using opstest::OpsTest;

// An operand word of an invalid reference kind (7).
AsmOperand Bad() { return Raw(Vm_MakeRef(7, 3)); }

// Gives each test a headless renderer and three graphics in plain colours, so that a pixel read
// back tells which sprite it came from. Scripts leave results in g_VarBank1, and the tests then
// look the sprites up by number in the real store.
class OpsSprite : public OpsTest {
 protected:
  void SetUp() override {
    OpsTest::SetUp();
    Start(true);
    WriteImage("chara.th", 40, 80, opstest::Solid(40, 80, 0xFF2040C0u));
    WriteImage("bg.th", 64, 64, opstest::Solid(64, 64, 0xFF10A010u));
    WriteDef("chara", "src = chara.th\nxpos = 100\nypos = 50\n");  // no type: layer 5
    // Like chara this has no type, so it is an ordinary sprite that a script can move between
    // layers. The bg definition uses the same picture as a background and lands on layer 1.
    WriteDef("back", "src = bg.th\nxpos = 0\nypos = 0\n");
    WriteDef("bg", "src = bg.th\ntype = background\nxcenter = 0\nycenter = 0\nxpos = 0\nypos = 0\n");
  }
  // The quake timeline is deleted while the graphics are still up, because the base TearDown shuts
  // them down. Clearing the flags keeps a quake bit from reaching the next test.
  void TearDown() override {
    Eff_DeleteQuakeTimeline();
    g_VmFlags = 0;
    OpsTest::TearDown();
  }
};

TEST_F(OpsSprite, CreationByNumberTakesTheLevelBandAndRecordsTheGraphicAsSeen) {
  CScriptBuilder b;
  // Reserves the seen-file flags that the seen instruction reads and creation sets.
  b.SetFileFlagCount(8);
  b.Emit(kOpSprSeen, {Imm(int32_t(b.FileIndex("chara")))});
  // Each result is copied to the variable bank at once, since the next instruction that answers
  // overwrites the register.
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpSprAdd, {Imm(7), File("chara"), Imm(0)});
  b.Emit(kOpAssign, {B1(1), Res()});
  b.Emit(kOpSprSeen, {Imm(int32_t(b.FileIndex("chara")))});
  b.Emit(kOpAssign, {B1(2), Res()});
  b.Emit(kOpSprAdd, {Imm(8), File("missing"), Imm(0)});
  b.Emit(kOpAssign, {B1(3), Res()});
  Load(b);
  // The level has to be in place before Run, because creation takes it into account: 5 + 30 = 35
  // for level 1.
  g_ScriptLevel = 1;
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 0) << "not seen before";
  EXPECT_EQ(g_VarBank1[1], 7);
  EXPECT_EQ(g_VarBank1[2], 1) << "seen after creation";
  EXPECT_EQ(g_VarBank1[3], 0) << "no definition, no sprite";
  Sprite* s = Spr_FindById(7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->layer, 35) << "definition layer 5 at level 1";
  EXPECT_EQ(Spr_FindById(8), nullptr);
}

TEST_F(OpsSprite, TheSameNumberReplacesTheEarlierSprite) {
  CScriptBuilder b;
  b.Emit(kOpSprAdd, {Imm(3), File("chara"), Imm(0)});
  b.Emit(kOpSprAdd, {Imm(3), File("bg"), Imm(0)});
  Load(b);
  EXPECT_TRUE(Run());
  Sprite* s = Spr_FindById(3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->layer, 1) << "the background replaced the character";
  int live = 0;
  // A lookup by number would return one sprite even if two shared it, so the list itself is
  // walked. Entries that are no longer live are left out before their number is read.
  for (uint32_t i = 0; i < g_SpriteCount; ++i) live += Spr_IsLive(g_SpriteList[i]) && g_SpriteList[i]->id == 3;
  EXPECT_EQ(live, 1);
}

TEST_F(OpsSprite, SettersPlaceForGood) {
  CScriptBuilder b;
  b.Emit(kOpSprAdd, {Imm(5), File("chara"), Imm(0)});
  // The shift adds to the position just set: 300 + 10 = 310 and -20 + 5 = -15. Both change the
  // lasting state, so the transient part stays 0.
  b.Emit(kOpSprPos, {Imm(5), Imm(300), Imm(-20)});
  b.Emit(kOpSprShift, {Imm(5), Imm(10), Imm(5)});
  b.Emit(kOpSprAlpha, {Imm(5), Imm(128)});
  // The last operand divides the three angles before they are wrapped: 45.5, then -10 which
  // becomes 350, then 360 which becomes 0.
  b.Emit(kOpSprRotationXYZ, {Imm(5), Imm(455), Imm(-100), Imm(3600), Imm(10)});
  b.Emit(kOpSprScaleXY, {Imm(5), Imm(150), Imm(75)});
  b.Emit(kOpSprCentre, {Imm(5), Imm(20), Imm(40)});
  b.Emit(kOpSprClip, {Imm(5), Imm(1), Imm(2), Imm(30), Imm(60)});
  b.Emit(kOpSprRgb, {Imm(5), Imm(10), Imm(20), Imm(30)});
  b.Emit(kOpSprSrcOffset, {Imm(5), Imm(4), Imm(6)});
  b.Emit(kOpSprZoomCentre, {Imm(5), Imm(12), Imm(14)});
  // After the sprite number come amplitude, step, divisor and speed. 5 / 2 has to stay 2.5, so the
  // division must not be done in whole numbers.
  b.Emit(kOpSprRaster, {Imm(5), Imm(8), Imm(5), Imm(2), Imm(3)});
  b.Emit(kOpSprLayer, {Imm(5), Imm(9)});
  b.Emit(kOpSprShow, {Imm(5), Imm(0)});
  Load(b);
  EXPECT_TRUE(Run());
  Sprite* s = Spr_FindById(5);
  ASSERT_NE(s, nullptr);
  const SpriteState& st = s->state;
  EXPECT_FLOAT_EQ(st.x, 310);
  EXPECT_FLOAT_EQ(st.y, -15);
  EXPECT_FLOAT_EQ(st.xTransient, 0);
  EXPECT_EQ(st.alpha, 128);
  EXPECT_EQ(st.alphaTransient, 0);
  EXPECT_FLOAT_EQ(st.rotX, 45.5f) << "455 / 10";
  EXPECT_FLOAT_EQ(st.rotY, 350.0f) << "-10 kept in [0, 360)";
  EXPECT_FLOAT_EQ(st.rotZ, 0.0f) << "360 wraps";
  EXPECT_FLOAT_EQ(st.scaleX, 150);
  EXPECT_FLOAT_EQ(st.scaleY, 75);
  EXPECT_FLOAT_EQ(st.centreX, 20);
  EXPECT_FLOAT_EQ(st.centreY, 40);
  EXPECT_EQ(st.clipLeft, 1);
  EXPECT_EQ(st.clipBottom, 60);
  EXPECT_EQ(st.red, 10);
  EXPECT_EQ(st.blue, 30);
  EXPECT_EQ(st.srcX, 4);
  EXPECT_EQ(st.srcY, 6);
  EXPECT_FLOAT_EQ(st.zoomCentreX, 12);
  EXPECT_FLOAT_EQ(st.rasterAmp, 8);
  EXPECT_FLOAT_EQ(st.rasterStep, 2.5f) << "step / divisor";
  EXPECT_EQ(st.rasterSpeed, 3);
  EXPECT_EQ(s->layer, 9) << "the layer as given, no level offset";
  // Hiding has to clear both bits; one left set would fail the check.
  EXPECT_EQ(st.show & (kSprShowSelf | kSprShowSaved), 0u);
}

TEST_F(OpsSprite, InvalidOperandKindsReadAsZeroAndTheScriptGoesOn) {
  CScriptBuilder b;
  b.Emit(kOpSprAdd, {Imm(5), File("chara"), Imm(0)});
  b.Emit(kOpSprPos, {Imm(5), Bad(), Imm(77)});
  b.Emit(kOpSprAlpha, {Bad(), Imm(1)});  // sprite 0: nobody
  b.Emit(kOpSprRotationXYZ, {Imm(5), Imm(90), Imm(0), Imm(0), Bad()});  // divisor 0: as given
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 1) << "the script reached its end";
  Sprite* s = Spr_FindById(5);
  ASSERT_NE(s, nullptr);
  // The definition put the sprite at x 100, so 0 shows that the bad operand was written as zero
  // and the instruction was not skipped. The good operand beside it still took effect.
  EXPECT_FLOAT_EQ(s->state.x, 0);
  EXPECT_FLOAT_EQ(s->state.y, 77);
  // The alpha of 1 was addressed to sprite 0, so sprite 5 keeps full alpha.
  EXPECT_EQ(s->state.alpha, 255);
  EXPECT_FLOAT_EQ(s->state.rotX, 90);
}

TEST_F(OpsSprite, DeletionOfOneAndOfAll) {
  // Each round deletes everything in one of two ways: the delete instruction with number -1, or
  // the delete-all instruction without operands.
  for (uint32_t op : {kOpSprDelete, kOpSprDeleteAll}) {
    CScriptBuilder b;
    b.Emit(kOpSprAdd, {Imm(1), File("bg"), Imm(0)});
    b.Emit(kOpSprAdd, {Imm(2), File("chara"), Imm(0)});
    b.Emit(kOpSprDelete, {Imm(2)});
    b.Emit(kOpSprDelete, {Imm(99)});  // nobody: nothing
    Load(b);
    EXPECT_TRUE(Run());
    EXPECT_NE(Spr_FindById(1), nullptr);
    EXPECT_EQ(Spr_FindById(2), nullptr);
    // A UI sprite goes too.
    Spr_AddFromPixels(opstest::Solid(4, 4, 0xFFFFFFFFu).data(), 4, 4, 40, 600);
    // A second script does the full deletion, so that the checks above can still see sprite 1
    // alive after the single deletions.
    CScriptBuilder all;
    if (op == kOpSprDelete) all.Emit(op, {Imm(-1)});
    else all.Emit(op, {});
    Load(all);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Spr_FindById(1), nullptr) << std::hex << op;
    EXPECT_EQ(Spr_FindById(600), nullptr) << std::hex << op;
    Gfx_CommitFrame(0);
    Gfx_CommitFrame(0);
  }
}

TEST_F(OpsSprite, ClonesFiltersAndReplacement) {
  CScriptBuilder b;
  b.SetFileFlagCount(8);
  b.Emit(kOpSprAdd, {Imm(1), File("chara"), Imm(0)});
  // Makes sprite 2 from sprite 1 with a layer base of 30. Clone, filter and replace answer with
  // the sprite's number, or 0 when there is no such sprite to work on.
  b.Emit(kOpSprClone, {Imm(2), Imm(1), Imm(30)});
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpSprCloneFlags, {Imm(3), Imm(99), Imm(0), Imm(1)});  // no source
  b.Emit(kOpAssign, {B1(1), Res()});
  b.Emit(kOpSprFiltered, {Imm(1), Imm(1)});
  b.Emit(kOpAssign, {B1(2), Res()});
  b.Emit(kOpSprReplace, {Imm(2), File("bg"), Imm(0), Imm(0)});
  b.Emit(kOpAssign, {B1(3), Res()});
  b.Emit(kOpSprReplace, {Imm(42), File("bg"), Imm(0), Imm(0)});
  b.Emit(kOpAssign, {B1(4), Res()});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 2);
  EXPECT_EQ(g_VarBank1[1], 0);
  EXPECT_EQ(g_VarBank1[2], 1) << "sepia copy made";
  Sprite* sepia = Spr_FindById(1);
  ASSERT_NE(sepia, nullptr);
  EXPECT_EQ(sepia->filter, 2) << "kind 1 is the sepia filter";
  // This is read after sprite 2 was replaced by bg, so it also shows that replacement keeps the
  // layer: 30 + 5 = 35, where a newly created bg would be on layer 1.
  EXPECT_EQ(Spr_FindById(2)->layer, 35) << "clone: layer base + layer within the level";
  EXPECT_EQ(g_VarBank1[3], 2);
  EXPECT_EQ(g_VarBank1[4], 0) << "no sprite 42";
}

TEST_F(OpsSprite, FlatteningTheLevelsLowerLayersIntoOneCapture) {
  // Sprites 1 and 2 lie on layers 0 and 5 and go into the capture, while sprite 3 on layer 11 is
  // out of its reach.
  CScriptBuilder b;
  b.Emit(kOpSprAdd, {Imm(1), File("back"), Imm(0)});
  b.Emit(kOpSprLayer, {Imm(1), Imm(0)});
  b.Emit(kOpSprPos, {Imm(1), Imm(0), Imm(0)});
  b.Emit(kOpSprAdd, {Imm(2), File("chara"), Imm(0)});
  b.Emit(kOpSprAdd, {Imm(3), File("back"), Imm(0)});
  b.Emit(kOpSprLayer, {Imm(3), Imm(11)});  // above the flattened band: stays
  b.Emit(kOpSprFlatten, {Imm(50), Imm(0)});
  b.Emit(kOpAssign, {B1(0), Res()});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 50);
  EXPECT_EQ(Spr_FindById(1), nullptr);
  EXPECT_EQ(Spr_FindById(2), nullptr);
  EXPECT_NE(Spr_FindById(3), nullptr);
  Sprite* cap = Spr_FindById(50);
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(cap->layer, 1);
  EXPECT_TRUE(Spr_HasScreenCapture());
  // The capture shows what the layers showed.
  const std::vector<uint32_t> frame = Render();
  // The point lies inside the character drawn at (100, 50). That sprite is gone by now, so its
  // colour can come only from the capture.
  EXPECT_EQ(At(frame, 110, 60), 0x2040C0u);
  EXPECT_EQ(At(frame, 5, 5), 0x10A010u);
}

TEST_F(OpsSprite, QuakeDropAndAttach) {
  CScriptBuilder b;
  b.Emit(kOpSprAdd, {Imm(1), File("bg"), Imm(0)});
  Load(b);
  g_OptionWord |= kOptScreenEffects;
  // The quake starts before the script runs, so sprite 1 is created while the timeline already
  // exists. That is the case in which creation itself has to join the sprite to it.
  Eff_StartQuake(static_cast<int32_t>(kQuakeContinuous << 16), 2, 8, 0, 0, &g_WaitState, &g_VmFlags);
  ASSERT_NE(g_QuakeTimeline, nullptr);
  ASSERT_TRUE(g_VmFlags & kVmFlagQuake);
  // The quake was given the wait state to write to, so it is cleared here to let the script run
  // straight through.
  g_WaitState = kWaitNone;
  EXPECT_TRUE(Run());
  Sprite* s = Spr_FindById(1);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->referrers->Find(kSprRefTimeline, g_QuakeTimeline), nullptr) << "joined the running quake";
  CScriptBuilder del;
  del.Emit(kOpSprDelete, {Imm(1)});
  Load(del);
  EXPECT_TRUE(Run());
  EXPECT_EQ(s->referrers->Find(kSprRefTimeline, g_QuakeTimeline), nullptr) << "dropped before deletion";
}

}  // namespace

namespace {

using namespace Asm;

TEST_F(OpsSprite, CornerMeshUnderBothWordsAndARasterStepWithoutDivisor) {
  CScriptBuilder b;
  for (int32_t id : {5, 6, 7}) {
    b.Emit(kOpSprAdd, {Imm(id), File("chara"), Imm(0)});
    // Places the three at x 100, 400 and 700, far enough apart that the compared areas do not
    // overlap.
    b.Emit(kOpSprPos, {Imm(id), Imm(100 + 300 * (id - 5)), Imm(100)});
  }
  // Moves the top left corner right by 12 and the top right corner left by 12, which narrows the
  // top edge from 40 to 16 pixels and leaves the bottom as it was.
  b.Emit(kOpSprCornerMesh, {Imm(5), Imm(12), Imm(0), Imm(-12), Imm(0), Imm(0), Imm(0), Imm(0), Imm(0)});
  b.Emit(kOpSprCornerMeshAlt, {Imm(6), Imm(12), Imm(0), Imm(-12), Imm(0), Imm(0), Imm(0), Imm(0), Imm(0)});
  b.Emit(kOpSprRaster, {Imm(7), Imm(2), Imm(-1), Imm(0), Imm(1)});
  Load(b);
  EXPECT_TRUE(Run());
  // The step -1 read as an unsigned 32-bit word is 4294967295. A float cannot hold that exactly,
  // but the expected value is rounded in the same way.
  EXPECT_FLOAT_EQ(Spr_FindById(7)->state.rasterStep, 4294967295.0f) << "without a divisor the step is an unsigned word";
  // With its raster switched off sprite 7 is drawn undistorted and serves as the reference for the
  // two deformed ones.
  Spr_SetRaster(Spr_FindById(7), 0, 0, 0, false);
  const std::vector<uint32_t> frame = Render();
  int differs = 0;
  for (int32_t y = 90; y < 190; ++y)
    for (int32_t x = -20; x < 60; ++x) {
      EXPECT_EQ(At(frame, 100 + x, y), At(frame, 400 + x, y)) << "both words deform alike at " << x << ", " << y;
      differs += At(frame, 100 + x, y) != At(frame, 700 + x, y);
    }
  // Each side loses a triangle of about 12 * 80 / 2 = 480 pixels, some 960 together, so 100 leaves
  // ample room for edge differences.
  EXPECT_GT(differs, 100) << "the top edge was moved in by 12 pixels on each side";
}

}  // namespace
