/*
 * Checks the order in which the draw list issues its calls, by replacing its hooks with recorders
 * and comparing the text log of a whole frame. Tests add sprites with a group mask and a priority,
 * then Draw empties the log, runs DrawList_DrawAll and returns what was recorded. A frame goes
 * through the low band, the glyphs in two passes, then the high band. Entries show only while one
 * of their groups is on, and groups start off, so a test has to switch one on before it expects
 * sprites. The log and the hooks are global and are set up again for each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "spr_fixture.h"

namespace {

// Records the draw calls as text: "s:<layer>" per sprite, "b:<hex>" per
// blend, "o:<n>" / "g:<n>" per glyph pass, "p" for the pause step.
std::vector<std::string>& Calls() {
  static std::vector<std::string> c;
  return c;
}

// Glyph pointers here are small numbers cast to a pointer, and GlyphNo casts them back. They point
// at nothing, so neither the list nor a hook may dereference them.
int GlyphNo(GlyphSprite* g) { return static_cast<int>(reinterpret_cast<intptr_t>(g)); }
GlyphSprite* Glyph(int n) { return reinterpret_cast<GlyphSprite*>(static_cast<intptr_t>(n)); }

class DrawListTest : public sprtest::SpriteTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the recorders installed below are the hooks in force. The log
    // is static and still holds the previous test's calls until it is cleared.
    SpriteTest::SetUp();
    Calls().clear();
    DrawListHooks& h = DrawList_Hooks();
    // The number recorded is the sprite's id, which Named chooses, and not its layer.
    h.drawSprite = [](Sprite* s) { Calls().push_back("s:" + std::to_string(s->id)); };
    h.setBlend = [](uint32_t b) {
      // Room for "b:", at most eight hex digits and the terminator: 11 bytes.
      char buf[16];
      std::snprintf(buf, sizeof buf, "b:%x", b);
      Calls().push_back(buf);
    };
    h.drawGlyphOutlined = [](GlyphSprite* g) { Calls().push_back("o:" + std::to_string(GlyphNo(g))); };
    h.drawGlyphGradient = [](GlyphSprite* g) { Calls().push_back("g:" + std::to_string(GlyphNo(g))); };
    h.pauseStep = [] { Calls().push_back("p"); };
  }
  // A listed sprite whose id names it in the call record.
  static Sprite* Named(uint32_t id, int32_t layer = 40) { return Add(layer, id); }
  // Returns a copy of one frame's calls, so a later frame does not change a result already taken.
  static std::vector<std::string> Draw() {
    Calls().clear();
    DrawList_DrawAll();
    return Calls();
  }
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(DrawListTest, PrioritiesOrderTheBandsAndEqualOnesKeepTheirOrder) {
  DrawList_SetGroupVisible(0x4, true);
  ASSERT_TRUE(DrawList_Add(0x4, 31, Named(1)));
  ASSERT_TRUE(DrawList_Add(0x4, 5, Named(2)));
  ASSERT_TRUE(DrawList_Add(0x4, 5, Named(3)));
  ASSERT_TRUE(DrawList_Add(0x4, 1, Named(4)));
  ASSERT_TRUE(DrawList_Add(0x4, 5, Named(5)));
  ASSERT_TRUE(DrawList_Add(0x4, 30, Named(6)));
  ASSERT_TRUE(DrawList_Add(0x4, 35, Named(7)));
  // The three entries of priority 5 come out as 2, 3, 5, the order they were added in, though 4
  // was added between them. With no glyphs listed, no blend change is recorded.
  EXPECT_EQ(Draw(), (V{"s:4", "s:2", "s:3", "s:5", "s:6", "s:1", "s:7"}));
}

TEST_F(DrawListTest, PriorityZeroTakesTheLayer) {
  Sprite* high = Named(1, 45);
  Sprite* low = Named(2, 12);
  DrawList_Add(0x1, 0, high);
  DrawList_Add(0x1, 0, low);
  // No group is on, so nothing would be drawn; the bands are inspected directly. Layer 45 lands in
  // the high band and 12 in the low one, and the entry stores the layer as its priority.
  ASSERT_NE(g_DrawList->highEntries, nullptr);
  EXPECT_EQ(g_DrawList->highEntries->sprite, high);
  EXPECT_EQ(g_DrawList->highEntries->priority, 45);
  ASSERT_NE(g_DrawList->lowEntries, nullptr);
  EXPECT_EQ(g_DrawList->lowEntries->sprite, low);
  EXPECT_FALSE(DrawList_Add(0x1, 5, nullptr));
}

TEST_F(DrawListTest, GlyphsAreDrawnBetweenTheBandsInTwoPasses) {
  DrawList_SetGroupVisible(0x100, true);
  DrawList_Add(0x100, 22, Named(1));
  DrawList_Add(0x100, 33, Named(2));
  DrawList_AddText(Glyph(1));  // A
  DrawList_AddText(Glyph(2));  // B
  // A new glyph goes in right behind the head, not at the end: 1, then 1 2, then 1 3 2.
  DrawList_AddText(Glyph(3));  // C
  EXPECT_FALSE(DrawList_AddText(nullptr));
  // Each pass covers the whole glyph list under its own blend, so all outlines come before the
  // first gradient. The blend returns to 0 before the high band is drawn.
  EXPECT_EQ(Draw(), (V{"s:1", "b:358100", "o:1", "o:3", "o:2", "b:20000", "g:1", "g:3", "g:2", "b:0",
                       "s:2"}));
  // Glyphs ignore the groups; removing the head makes its successor the head.
  DrawList_SetGroupVisible(0x100, false);
  EXPECT_TRUE(DrawList_RemoveText(Glyph(1)));
  EXPECT_FALSE(DrawList_RemoveText(Glyph(1)));
  EXPECT_EQ(Draw(), (V{"b:358100", "o:3", "o:2", "b:20000", "g:3", "g:2", "b:0"}));
  // With 3 as the head, 4 is placed between 3 and 2.
  DrawList_AddText(Glyph(4));
  EXPECT_EQ(Draw(), (V{"b:358100", "o:3", "o:4", "o:2", "b:20000", "g:3", "g:4", "g:2", "b:0"}));
}

TEST_F(DrawListTest, GroupSwitchesHideEntriesButKeepTheirPlace) {
  DrawList_Add(0x8, 5, Named(1));
  DrawList_Add(0x10, 5, Named(2));
  // An entry in two groups is drawn while either is on, and only once when both are.
  DrawList_Add(0x8 | 0x10, 5, Named(3));
  EXPECT_EQ(Draw(), V{});
  // The return value is the whole mask of enabled groups after the change, not the earlier state.
  EXPECT_EQ(DrawList_SetGroupVisible(0x10, true), 0x10u);
  // One enabled bit is enough: 0x40 is off, yet the query is true.
  EXPECT_TRUE(DrawList_IsGroupVisible(0x10 | 0x40));
  EXPECT_FALSE(DrawList_IsGroupVisible(0x8));
  EXPECT_EQ(Draw(), (V{"s:2", "s:3"}));
  EXPECT_EQ(DrawList_SetGroupVisible(0x10, false), 0u);
  EXPECT_EQ(DrawList_SetGroupVisible(0x8, true), 0x8u);
  EXPECT_EQ(Draw(), (V{"s:1", "s:3"}));
  DrawList_SetGroupVisible(0x10, true);
  // Sprite 2 comes back between 1 and 3, so hiding it did not take its entry out of the list.
  EXPECT_EQ(Draw(), (V{"s:1", "s:2", "s:3"}));
  // The pause overlay's scrolling text steps only while its bit is on.
  DrawList_SetGroupVisible(kDrawGroupPauseScroll, true);
  EXPECT_EQ(Draw().back(), "p");
}

TEST_F(DrawListTest, RemoveTakesChildrenAndSearchesBothBands) {
  DrawList_SetGroupVisible(0x1, true);
  Sprite* parent = Named(1, 40);
  Sprite* child = Make(40);
  // The reverse of the parent: a low layer listed at a high priority. A search that picked the
  // band from the layer would miss both entries.
  Sprite* grandchild = Make(3);
  Spr_AddChild(parent, child, 0);
  Spr_AddChild(child, grandchild, 0);
  DrawList_Add(0x1, 5, parent);  // layer says high band, priority puts it low
  DrawList_Add(0x1, 31, child);
  DrawList_Add(0x1, 34, grandchild);
  Sprite* other = Named(2, 40);
  DrawList_Add(0x1, 5, other);
  EXPECT_TRUE(DrawList_Remove(parent));
  EXPECT_EQ(Draw(), (V{"s:2"}));
  // The children's entries went with the first call, so nothing is left to find and the result is
  // false.
  EXPECT_FALSE(DrawList_Remove(parent));
  EXPECT_FALSE(DrawList_Remove(nullptr));
}

TEST_F(DrawListTest, RemoveTakesOnlyTheFirstOfTwoEntries) {
  DrawList_SetGroupVisible(0x1, true);
  Sprite* s = Named(1, 10);
  DrawList_Add(0x1, 5, s);
  DrawList_Add(0x1, 24, s);
  EXPECT_TRUE(DrawList_Remove(s));
  EXPECT_EQ(Draw(), (V{"s:1"}));
  // DrawList_Forget returns how many entries it dropped. One of the two went with DrawList_Remove,
  // so a single one remains.
  EXPECT_EQ(DrawList_Forget(s), 1u);
  EXPECT_EQ(Draw(), V{});
}

TEST_F(DrawListTest, NothingHappensWithoutAList) {
  DrawList_Destroy();
  Sprite* s = Named(1);
  EXPECT_FALSE(DrawList_Add(0x1, 5, s));
  EXPECT_FALSE(DrawList_Remove(s));
  EXPECT_FALSE(DrawList_AddText(Glyph(1)));
  EXPECT_FALSE(DrawList_RemoveText(Glyph(1)));
  // With no list there is no mask to keep the bit in, so the result is 0, and the list created
  // below starts with every group off.
  EXPECT_EQ(DrawList_SetGroupVisible(0x1, true), 0u);
  EXPECT_FALSE(DrawList_IsGroupVisible(0x1));
  EXPECT_EQ(Draw(), V{});
  EXPECT_TRUE(DrawList_Create());
  EXPECT_EQ(g_DrawList->enabledGroups, 0u);
}

// Frames drawn between changes to the bands show each change at once; a
// draw that adds an entry shows it from the next frame, and a draw that
// removes one never reaches it (the rest of that frame waits for the next).
TEST_F(DrawListTest, ChangesBetweenAndDuringFramesAreDrawnSafely) {
  DrawList_SetGroupVisible(0x4, true);
  Sprite* a = Named(1);
  Sprite* b = Named(2);
  Sprite* c = Named(3);
  ASSERT_TRUE(DrawList_Add(0x4, 5, a));
  ASSERT_TRUE(DrawList_Add(0x4, 6, b));
  EXPECT_EQ(Draw(), (V{"s:1", "s:2"}));
  ASSERT_TRUE(DrawList_Add(0x4, 40, c));
  EXPECT_EQ(Draw(), (V{"s:1", "s:2", "s:3"}));
  ASSERT_TRUE(DrawList_Remove(a));
  EXPECT_EQ(Draw(), (V{"s:2", "s:3"}));

  // The hooks capture nothing, so the sprites they act on are passed through statics.
  static Sprite* s_target;
  static Sprite* s_added;
  s_target = c;
  s_added = Named(4);
  DrawList_Hooks().drawSprite = [](Sprite* s) {
    Calls().push_back("s:" + std::to_string(s->id));
    // Clearing the pointer makes the hook act once, so the second frame runs without a change.
    if (s->id == 2 && s_target) {
      DrawList_Remove(s_target);  // gone before its turn
      s_target = nullptr;
    }
  };
  // Sprite 3 sits behind 2 in this frame and is removed while 2 is being drawn, so it must not be
  // reached through a link taken earlier.
  EXPECT_EQ(Draw(), (V{"s:2"}));
  EXPECT_EQ(Draw(), (V{"s:2"}));
  DrawList_Hooks().drawSprite = [](Sprite* s) {
    Calls().push_back("s:" + std::to_string(s->id));
    if (s->id == 2 && s_added) {
      // Priority 7 puts the new entry behind sprite 2, at a place this frame has not reached yet.
      // It is still left out until the next frame.
      DrawList_Add(0x4, 7, s_added);
      s_added = nullptr;
    }
  };
  EXPECT_EQ(Draw(), (V{"s:2"}));
  EXPECT_EQ(Draw(), (V{"s:2", "s:4"}));
}
