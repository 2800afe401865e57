// Sprite factories over a real graphic cache: definitions and their
// defaults, children and self-reference, the image-file fallback, colour
// planes, filters, clones, reloads and replacement.
#include <gtest/gtest.h>

#include <cstring>

#include "scene/anm_player.h"
#include "tests/scene/scene_fixture.h"

namespace scenetest {
namespace {

// Writes definitions and pictures into the game folder, builds sprites from them and checks the
// resulting fields. A sprite from a create, clone or reload call belongs to the test, which
// destroys it or inserts it into the list. The add calls insert the sprite themselves and return
// its id, or 0 on failure. The fixture expects no cache entry in use after shutdown, so a sprite
// left behind can fail a test whose own checks passed. The two shared pictures differ in size, 40
// x 20 and 10 x 8, so a width tells which one was used.
class SprFactoryTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    WriteImage("p.th", 40, 20, Solid(40, 20, 0xFF102030u));
    WriteImage("k.th", 10, 8, Solid(10, 8, 0xFF405060u));
  }
};

TEST_F(SprFactoryTest, DefinitionDefaults) {
  WriteDef("plain", "src = p.th\n");
  WriteDef("hidden", "src = p.th\nshow = 0\ntype = 7\nalpha = 100\nrgbcolor = 0x102030\nscale = 50, 25\n");
  Sprite* a = Spr_CreateFromDef("plain", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->layer, 5) << "no type: layer 5";
  EXPECT_EQ(a->state.show, kSprShowAll);
  EXPECT_EQ(a->width, 40);
  // The default centre is the middle of the bottom edge: half of 40 across and the full 20 down.
  EXPECT_FLOAT_EQ(a->state.centreX, 20);
  EXPECT_FLOAT_EQ(a->state.centreY, 20);
  // Half the screen width less the centre gives x 492, and the screen height less the centre gives
  // y 594.
  EXPECT_FLOAT_EQ(a->state.x, 512 - 20) << "preset -1: centred";
  EXPECT_FLOAT_EQ(a->state.y, 614 - 20) << "standing on the bottom edge";
  EXPECT_EQ(a->state.argb, 0xFFFFFFFFu);
  // The sprite has not been through a commit, so it has no previous frame to be drawn from.
  EXPECT_EQ(a->prevState.stateFlags, kSprStateAbsent);
  EXPECT_STREQ(a->name, "plain");
  Sprite* b = Spr_CreateFromDef("hidden", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->state.show, 12u) << "show 0: hidden until the script's show bit";
  EXPECT_EQ(b->layer, 7);
  // Alpha 100 is 0x64 and goes in the top byte above the rgbcolor value.
  EXPECT_EQ(b->state.argb, 0x64102030u);
  EXPECT_EQ(b->state.red, 0x10);
  EXPECT_FLOAT_EQ(b->state.scaleX, 50);
  EXPECT_FLOAT_EQ(b->state.scaleY, 25);
  Spr_Destroy(a, true);
  Spr_Destroy(b, true);
}

TEST_F(SprFactoryTest, PlainImageFallsBackThroughEpaTgaBmp) {
  // The three files differ in size, so the width shows which extension was picked. WriteImage
  // writes the same kind of data whatever the extension.
  WriteImage("pic.bmp", 3, 3, Solid(3, 3, ~0u));
  WriteImage("pic.tga", 4, 4, Solid(4, 4, ~0u));
  Sprite* s = Spr_CreateFromDef("pic", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, 4) << ".tga before .bmp";
  EXPECT_EQ(s->layer, 5);
  Spr_Destroy(s, true);
  WriteImage("pic.epa", 5, 5, Solid(5, 5, ~0u));
  s = Spr_CreateFromDef("pic", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, 5) << ".epa first";
  Spr_Destroy(s, true);
  // The same failure shows as a null pointer from the create call and as id 0 from the add call.
  EXPECT_EQ(Spr_CreateFromDef("nothing", -1, nullptr, 0, true, nullptr), nullptr);
  EXPECT_EQ(Spr_AddFromDef("nothing", -1, 0, 0), 0u);
}

// A picture that is missing or cannot be decoded says so on stderr, once per
// name; the factory fails as before. The names are this test's own, as the
// reports are once per name (forgotten only by the test hook).
TEST_F(SprFactoryTest, MissingOrDamagedPicturesAreReportedOncePerName) {
  // 64 letters are not a picture in any format, so the file is found but decoding fails.
  dir_.Write("graph/rp_damaged.epa", std::string(64, 'x'));
  WriteImage("rp_fine.epa", 2, 2, Solid(2, 2, ~0u));
  struct Case {
    const char* name;
    const char* line;  // empty: no line
  } cases[] = {
      {"rp_absent.epa", "graph\\rp_absent.epa: missing\n"},
      {"rp_absent2", "graph\\rp_absent2 (.epa, .tga, .bmp): missing\n"},
      {"rp_damaged.epa", "graph\\rp_damaged.epa: cannot be decoded\n"},
      {"rp_damaged", "graph\\rp_damaged.epa: cannot be decoded\n"},  // said before: nothing new
      {"rp_fine", ""},
  };
  // Clears what earlier tests reported. It must stay outside the loop, as the silent second rounds
  // and the rp_damaged case depend on remembered names.
  File_ForgetReports();
  for (const Case& c : cases) {
    for (int round = 0; round < 2; ++round) {
      testing::internal::CaptureStderr();
      // The sprite is destroyed only after the captured text is taken, so the text covers creation
      // alone.
      Sprite* s = Spr_CreateFromDef(c.name, -1, nullptr, 0, true, nullptr);
      const std::string err = testing::internal::GetCapturedStderr();
      if (s) Spr_Destroy(s, true);
      EXPECT_EQ(s != nullptr, std::string(c.name) == "rp_fine") << c.name;
      // The name rp_damaged resolves to rp_damaged.epa, which the case before it has already
      // reported. It is silent even in round 0, so the order of the table matters.
      const bool sayNow = round == 0 && *c.line && std::string(c.name) != "rp_damaged";
      EXPECT_EQ(err, sayNow ? std::string(c.line) : std::string()) << c.name << " round " << round;
    }
  }
}

TEST_F(SprFactoryTest, ChildPlacementRelativeOrOnScreen) {
  // The number after a child's name chooses its placement: 1 relative to the parent, 0 on the
  // screen.
  WriteDef("parent", "src = p.th\nxpos = 100\nypos = 50\nchild = rel, 1\nchild = abs, 0\n");
  WriteDef("rel", "src = k.th\n");
  WriteDef("abs", "src = k.th\n");
  Sprite* p = Spr_CreateFromDef("parent", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->childCount, 2u);
  const Sprite* rel = p->children[0];
  const Sprite* abs = p->children[1];
  // Relative: the child's centre sits on the parent's centre (100 + 20, 50 + 20).
  EXPECT_FLOAT_EQ(rel->state.x + rel->state.centreX, 120);
  EXPECT_FLOAT_EQ(rel->state.y + rel->state.centreY, 70);
  // On screen: centred at the bottom of the screen.
  EXPECT_FLOAT_EQ(abs->state.x, 512 - 5);
  EXPECT_FLOAT_EQ(abs->state.y, 614 - 8);
  EXPECT_TRUE(rel->inherit & kSprInheritCentre) << "centre not given: it follows the parent";
  EXPECT_TRUE(rel->flags & kSprFlagChild);
  EXPECT_EQ(std::string(p->childDefs[0].file), "rel");
  // The children are not destroyed one by one; they go with their parent.
  Spr_Destroy(p, true);
}

TEST_F(SprFactoryTest, SelfReferenceStopsAtTheDepthLimit) {
  // The definition names itself as its child, so without a limit the creation would never end.
  // Reaching the limit cuts the chain and still returns a sprite.
  WriteDef("loop", "src = k.th\nchild = loop, 1\n");
  Sprite* s = Spr_CreateFromDef("loop", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(s);
  int32_t depth = 1;
  // The top sprite counts as depth 1, and each step down adds one.
  for (const Sprite* c = s; c->childCount; c = c->children[0]) ++depth;
  EXPECT_EQ(depth, kSprMaxChildDepth);
  Spr_Destroy(s, true);
}

TEST_F(SprFactoryTest, ColourPlaneNameAndTranslucency) {
  Sprite* s = Spr_CreateColourPlane(0, 16, 8, 0x80000abcu);
  ASSERT_TRUE(s);
  // The name is COLOR followed by the colour in lower-case hexadecimal, the form from which a
  // scene restore reads the colour back.
  EXPECT_STREQ(s->name, "COLOR80000abc");
  EXPECT_EQ(Spr_BlendFamily(s->blend), kSprBlendFamilyPolygon);
  EXPECT_EQ(s->kind, kSprKindColourQuads);
  ASSERT_TRUE(s->geom);
  EXPECT_EQ(s->geom->quadColour[0][3], 0x80000abcu);
  Spr_Destroy(s, true);
  Sprite* t = Spr_CreateColourPlane(0, 1, 1, 0xabu);
  EXPECT_STREQ(t->name, "COLORab") << "no leading zeros";
  Spr_Destroy(t, true);
}

TEST_F(SprFactoryTest, SecondFilterReplacesTheFirstPair) {
  const uint32_t first = Spr_AddColourFilter(kSprFilterMonoBlend, 8, 0);
  ASSERT_NE(first, 0u);
  EXPECT_STREQ(Spr_FindById(first)->name, "COLORMONO");
  // One filter takes two list entries, the screen copy and the filter that uses it.
  ASSERT_EQ(g_SpriteCount, 2u);
  const uint32_t second = Spr_AddColourFilter(kSprFilterSepiaBlend, 8, 0);
  ASSERT_NE(second, 0u);
  // A replaced sprite is marked deleted and may stay in the list for a while, so the count is
  // checked after two commits.
  Gfx_CommitFrame(0);
  Gfx_CommitFrame(0);
  ASSERT_EQ(g_SpriteCount, 2u) << "the first pair is gone";
  EXPECT_STREQ(Spr_FindById(second)->name, "COLORSEPIA");
}

TEST_F(SprFactoryTest, ListLimitRefusesFactories) {
  // Fills the list to the limit exactly, so the next factory call is the first that must be
  // refused.
  for (uint32_t i = 0; i < kSprListedLimit; ++i) ASSERT_TRUE(AddPixels(Solid(1, 1, ~0u), 1, 1, 5, 0, 0));
  EXPECT_EQ(Spr_AddColourPlane(0, 0, 5, 0), 0u);
  EXPECT_EQ(Spr_AddFromPixels(nullptr, 1, 1, 5, 0), 0u);
  EXPECT_EQ(g_SpriteCount, kSprListedLimit);
}

TEST_F(SprFactoryTest, CloneAndSubSprite) {
  WriteDef("parent", "src = p.th\nchild = kid, 1\n");
  WriteDef("kid", "src = k.th\n");
  Sprite* p = Spr_CreateFromDef("parent", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(p);
  // Taken before cloning, because a clone shares the graphic and must add exactly one reference.
  const int32_t refs = p->graphic->refCount;
  Sprite* bare = Spr_Clone(p, 0);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->graphic, p->graphic);
  EXPECT_EQ(p->graphic->refCount, refs + 1);
  EXPECT_TRUE(bare->flags & kSprFlagCopy);
  EXPECT_EQ(bare->childCount, 0u);
  // This flag copies the children too. The copied child must be a new sprite that points to the
  // clone, not to the original parent.
  Sprite* deep = Spr_Clone(p, kSprCloneChildren);
  ASSERT_TRUE(deep);
  ASSERT_EQ(deep->childCount, 1u);
  EXPECT_NE(deep->children[0], p->children[0]);
  EXPECT_EQ(deep->children[0]->parent, deep);
  // Cuts an 8 x 6 piece at (10, 5) out of the source and places it at (3, 4). Its clip and centre
  // are measured from the piece, so clipRight is 8 and centreX is 4.
  Sprite* sub = Spr_CreateSubSprite(p, 3, 4, 10, 5, 8, 6, nullptr, 0);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->width, 8);
  EXPECT_EQ(sub->state.srcX, 10);
  EXPECT_EQ(sub->state.clipRight, 8);
  EXPECT_FLOAT_EQ(sub->state.centreX, 4);
  const uint32_t id = Spr_AddClone(p, 0, 0, 60, 0);
  ASSERT_NE(id, 0u);
  // The parent has the default layer 5, and the clone call adds 60 to it.
  EXPECT_EQ(Spr_FindById(id)->layer, 65);
  // The clone made by Spr_AddClone is in the list and is left to the fixture's shutdown.
  for (Sprite* s : {bare, deep, sub, p}) Spr_Destroy(s, true);
}

TEST_F(SprFactoryTest, ReplaceFromDefTakesThePlaceAndKeepsMatchingPlayers) {
  // None of the ANM files exist. The test compares file names and player pointers, for which a
  // player without an animation is enough.
  WriteDef("one", "src = p.th\nanime = walk.anm\n");
  WriteDef("two", "src = k.th\nanime = walk.anm\n");
  WriteDef("three", "src = k.th\nanime = run.anm\n");
  const uint32_t id = Spr_AddFromDef("one", -1, 42, 0);
  ASSERT_EQ(id, 42u);
  Sprite* old = Spr_FindById(id);
  Spr_SetPos(old, 30, 40, false);
  Spr_SetAlpha(old, 99, false);
  AnimeObject* player = old->anims[0];
  ASSERT_NE(player, nullptr) << "an ANM that does not load leaves a player that plays nothing";
  ASSERT_TRUE(Spr_ReplaceFromDef(id, "two", kSprReloadMatchSlots));
  Sprite* now = Spr_FindById(id);
  ASSERT_NE(now, old);
  EXPECT_EQ(now->anims[0], player) << "same ANM file: the player moves over";
  // Moving a player must also change its link back to the sprite, or it would go on driving the
  // old one.
  EXPECT_EQ(player->sprite, now);
  EXPECT_EQ(now->width, 10);
  // The picture comes from the new definition, but alpha and position come from the replaced
  // sprite.
  EXPECT_EQ(now->state.alpha, 99);
  EXPECT_FLOAT_EQ(now->state.x, 30);
  EXPECT_EQ(Spr_ListIndex(now) + 1, Spr_ListIndex(old)) << "placed just before the old one";
  // The old sprite is marked deleted yet still listed, which is why its index and state can be
  // read here.
  EXPECT_TRUE(old->state.stateFlags & kSprStateDeleted);
  ASSERT_TRUE(Spr_ReplaceFromDef(id, "three", kSprReloadMatchSlots));
  EXPECT_NE(Spr_FindById(id)->anims[0], player) << "another file: a new player";
  EXPECT_FALSE(Spr_ReplaceFromDef(999, "two", 0));
}

TEST_F(SprFactoryTest, ReplaceFilteredKeepsTheId) {
  Sprite* s = AddPixels(Solid(4, 4, 0xFFFF0000u), 4, 4, 5, 0, 0, 9);
  ASSERT_TRUE(s);
  ASSERT_EQ(Spr_ReplaceFiltered(9, kTexFilterMono), 1);
  Sprite* f = Spr_FindById(9);
  ASSERT_NE(f, s);
  EXPECT_EQ(f->filter, kTexFilterMono);
  // The filtered sprite gets a graphic of its own, so the original pixels stay unchanged for
  // anything that shares them.
  EXPECT_NE(f->graphic, s->graphic);
  EXPECT_EQ(Spr_ReplaceFiltered(12345, kTexFilterMono), 0);
}

TEST_F(SprFactoryTest, GraphicSourcesByBlendFamily) {
  // The vertex list gives one quad as four corners, each with x, y and a colour.
  WriteDef("poly", "layer = p_add\nvertex = 0, 0, 0xFF0000FF, 10, 0, 0xFF0000FF, 0, 5, 0xFF00FF00, 10, 5, 0xFF00FF00\n"
                   "xsize = 10\nysize = 5\nalpha = 128\n");
  // The same layer and size as poly, but without a vertex line.
  WriteDef("nopoly", "layer = p_add\nxsize = 10\nysize = 5\n");
  // With neither a picture nor a layer, the size alone gives a blank graphic.
  WriteDef("blank", "xsize = 12\nysize = 6\n");
  // The source dupparent stands for the parent's graphic, so this definition works as a child and
  // fails by itself.
  WriteDef("dup", "src = dupparent\n");
  WriteDef("withdup", "src = p.th\nchild = dup, 1\n");
  WriteDef("movie", "layer = v_add\nsrc = intro.mpg\n");
  Sprite* poly = Spr_CreateFromDef("poly", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(poly);
  EXPECT_EQ(poly->kind, kSprKindColourQuads);
  EXPECT_EQ(poly->count, 1);
  EXPECT_EQ(poly->graphic, nullptr);
  // The corner's alpha 0xFF times 128/255 is 128, or 0x80.
  EXPECT_EQ(poly->geom->quadColour[0][0] >> 24, 0x80u) << "alpha scales the quads' colours";
  EXPECT_EQ(Spr_CreateFromDef("nopoly", -1, nullptr, 0, true, nullptr), nullptr) << "a polygon without quads";
  Sprite* blank = Spr_CreateFromDef("blank", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->width, 12);
  ASSERT_TRUE(blank->graphic);
  EXPECT_EQ(Spr_CreateFromDef("dup", -1, nullptr, 0, true, nullptr), nullptr) << "dupparent without a parent";
  Sprite* parent = Spr_CreateFromDef("withdup", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(parent);
  ASSERT_EQ(parent->childCount, 1u);
  EXPECT_EQ(parent->children[0]->graphic, parent->graphic) << "shares the parent's graphic";
  EXPECT_EQ(Spr_CreateFromDef("movie", -1, nullptr, 0, true, nullptr), nullptr) << "no movie playback wired";
  for (Sprite* s : {poly, blank, parent}) Spr_Destroy(s, true);
}

TEST_F(SprFactoryTest, DescriptorsAndBareSprites) {
  // The braces zero the fields not set below. A scale left at 0 would shrink the sprite to
  // nothing, so it is set to 100 percent.
  SpriteDesc d{};
  d.imageFile = "p.th";
  d.x = 5;
  d.y = 6;
  d.w = 20;
  d.h = 10;
  // 300 is 0x12C and does not fit in the packed colour's alpha byte; cut off, it would become
  // 0x2C.
  d.alpha = 300;
  d.scaleX = d.scaleY = 100;
  Sprite* s = Spr_CreateFromDesc(d, nullptr, 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->state.argb >> 24, 255u) << "packed alpha clamped";
  // Descriptors put the centre in the middle of the image, 20 / 2 and 10 / 2, not on the bottom
  // edge as definitions do.
  EXPECT_FLOAT_EQ(s->state.centreX, 10);
  EXPECT_FLOAT_EQ(s->state.centreY, 5);
  SpriteDesc child = d;
  child.imageFile = nullptr;  // a blank graphic of w x h
  Sprite* c = Spr_CreateFromDesc(child, s, kSprInheritRelativeAtCreate);
  ASSERT_TRUE(c);
  // The parent's x 5 plus the child's own x 5.
  EXPECT_FLOAT_EQ(c->state.x, 10) << "parent's position plus x";
  EXPECT_EQ(c->parent, s);
  Sprite* copy = Spr_CreateBare(kSprKindScreenCopy, nullptr);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->flags & kSprFlagProtected);
  EXPECT_EQ(copy->passBits, 15u);
  ASSERT_TRUE(copy->graphic);
  EXPECT_TRUE(copy->graphic->flags & kTexRenderTarget);
  Sprite* f = Spr_CreateBare(kSprKindCallerFilter, copy);
  // The second argument becomes the filter's pair, which links it to the screen copy it works on.
  EXPECT_EQ(f->pair, copy);
  EXPECT_EQ(f->referrers, nullptr);
  EXPECT_EQ(Spr_CreateBare(3, nullptr), nullptr);
  // c is not in this list because it goes with its parent s. The filter is destroyed before the
  // copy it points to.
  for (Sprite* x : {f, copy, s}) Spr_Destroy(x, true);
}

TEST_F(SprFactoryTest, OnDemandGraphicsLoadWhenAsked) {
  WriteDef("lazy", "src = p.th\nxpos = 0\nypos = 0\nraster = 4, 1, 2\n");
  Sprite* s = Spr_CreateFromDefOnDemand("lazy", -1, nullptr, 0, true, nullptr);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->graphic);
  EXPECT_TRUE(s->graphic->flags & kTexOnDemand);
  // The definition asks for a raster wave, so the flag being off shows that the line was read and
  // dropped.
  EXPECT_FALSE(s->state.rasterOn) << "raster is ignored on demand";
  ASSERT_NE(Spr_Insert(s, 0), 0u);
  // The load comes before the frame is drawn, since an on-demand graphic is not filled by
  // creation.
  Spr_LoadTexturesDefault(s);
  const auto px = Render();
  EXPECT_EQ(At(px, 1, 1), 0x102030u);
}

TEST_F(SprFactoryTest, ReloadModes) {
  WriteDef("a", "src = p.th\nchild = kid, 1\n");
  // Differs from the first definition in picture, centre and child, so each field shows whether it
  // came from the old sprite or from the definition.
  WriteDef("b", "src = k.th\nxcenter = 0\nycenter = 0\nchild = other, 1\n");
  WriteDef("kid", "src = k.th\n");
  WriteDef("other", "src = k.th\n");
  // The old child is kid and the definition's child is other. Matching by slot finds different
  // files and makes a new child, while moving all keeps kid whatever the definition says.
  struct Case {
    int32_t mode;
    const char* firstChild;  // name of the new sprite's first child, "" for none
    bool centreFromDef;
  } cases[] = {
      {kSprReloadMatchSlots, "other", false},
      {kSprReloadMoveAll, "kid", false},
      {kSprReloadAllNew, "other", false},
      {kSprReloadNone, "", false},
      {kSprReloadMoveAll | kSprReloadCentreFromDef, "kid", true},
  };
  for (const Case& c : cases) {
    // Each mode starts from a new old sprite, because a reload that moves children changes it.
    Sprite* old = Spr_CreateFromDef("a", -1, nullptr, 0, true, nullptr);
    ASSERT_TRUE(old);
    Spr_SetPos(old, 100, 200, false);
    // The old centre is (20, 20), so at position (100, 200) the centre point is at (120, 220) on
    // the screen.
    const float screenCx = old->state.x + old->state.centreX, screenCy = old->state.y + old->state.centreY;
    Sprite* n = Spr_ReloadFromDef("b", old, c.mode);
    ASSERT_TRUE(n) << c.mode;
    if (*c.firstChild) {
      ASSERT_GE(n->childCount, 1u) << c.mode;
      EXPECT_STREQ(n->children[0]->name, c.firstChild) << c.mode;
    } else {
      EXPECT_EQ(n->childCount, 0u) << c.mode;
    }
    EXPECT_EQ(old->childCount, 1u) << "a moved child leaves a copy: " << c.mode;
    if (c.centreFromDef) {
      // The definition's centre is (0, 0), so the position itself has to move to (120, 220) to
      // hold the point in place.
      EXPECT_FLOAT_EQ(n->state.centreX, 0);
      EXPECT_FLOAT_EQ(n->state.x + n->state.centreX, screenCx) << "the old centre point stays on the screen";
      EXPECT_FLOAT_EQ(n->state.y + n->state.centreY, screenCy);
    } else {
      EXPECT_FLOAT_EQ(n->state.x, 100);
      // Without the flag the old centre is kept at 20, although the definition gives xcenter = 0.
      EXPECT_FLOAT_EQ(n->state.centreX, old->state.centreX);
    }
    // The clip follows the new 10-pixel picture and not the old 40-pixel one.
    EXPECT_EQ(n->state.clipRight, 10);
    Spr_Destroy(n, true);
    Spr_Destroy(old, true);
  }
}

// The check needs no device or folder, so it runs without the fixture.
TEST(SprFactoryNames, SafeAssetNames) {
  struct Case {
    // A name may go down into a subfolder. Empty names, dot parts, a leading slash of either kind,
    // a drive letter and control characters are refused.
    const char* name;
    bool ok;
  } cases[] = {
      {"bg01", true},          {"chara\\face.epa", true}, {"", false},           {"..\\system.dat", false},
      {"a\\..\\..\\b", false}, {"\\etc\\passwd", false},  {"/etc/passwd", false}, {"c:\\x", false},
      {".", false},            {"a/./b", false},          {"x\x01y", false},      {"ok.th", true},
  };
  // The second argument is the size of the field holding the name, as names in a saved block come
  // in fixed-size fields.
  for (const Case& c : cases) EXPECT_EQ(Spr_IsSafeAssetName(c.name, 32), c.ok) << c.name;
  // Four letters fill the array without a terminating NUL. The check must stop at the given size
  // and refuse the name.
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(Spr_IsSafeAssetName(unterminated, sizeof unterminated));
}

}  // namespace
}  // namespace scenetest
