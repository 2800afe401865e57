/*
 * Checks the ordered scene list and what hangs on it: ids, lookups, children, chains, referrers,
 * copies and draw list entries. Deleting a listed sprite only marks it. A commit runs the purge
 * before the snapshot, so the first commit copies the mark into the previous frame's state and the
 * second one frees the record. The tests share the global list and id counter, and they learn of a
 * release through the fixture's referrer hook, since a freed record must not be read.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "graphics/gfx_device.h"
#include "spr_fixture.h"

using sprtest::GraphicRefs;
using sprtest::SpriteTest;

namespace {

// Copies the live part of the list so that its whole order can be compared at once. Sprites marked
// for deletion are included until the purge removes them.
std::vector<Sprite*> Listed() { return std::vector<Sprite*>(g_SpriteList, g_SpriteList + g_SpriteCount); }

}  // namespace

TEST_F(SpriteTest, InsertKeepsLayerOrderAndPutsNewSpritesAfterTheirLayer) {
  Sprite* a = Add(5);
  Sprite* b = Add(3);
  Sprite* c = Add(5);
  Sprite* d = Add(7);
  Sprite* e = Add(5);
  // Layers 5, 3, 5, 7, 5 sort to 3, 5, 5, 5, 7, and the three sprites of layer 5 keep the order in
  // which they were added.
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{b, a, c, e, d}));
}

TEST_F(SpriteTest, GeneratedIdsCarryLayerAndCounter) {
  Sprite* a = Add(0x805);  // only the low 11 bits of the layer go into the id
  // A generated id has the top bit set, the layer in the 11 bits from bit 20 and the counter in
  // the low 20 bits. 0x805 loses its bit 11 and becomes 0x005.
  EXPECT_EQ(a->id, 0x80000000u | (0x005u << 20) | 0u);
  Sprite* b = Add(5);
  // Both layers reduce to 5 in the id, so only the counter, which the layers share, keeps the two
  // ids apart.
  EXPECT_EQ(b->id, 0x80000000u | (5u << 20) | 1u);
}

TEST_F(SpriteTest, RequestedIdThatClashesDeletesTheOldSprite) {
  Sprite* old = Add(5, 7);
  Commit();
  Sprite* fresh = Add(6, 7);
  EXPECT_EQ(fresh->id, 7u);
  // For a while two listed sprites carry id 7. The lookup skips the marked one and so finds the
  // new sprite.
  EXPECT_TRUE(Marked(old));
  EXPECT_EQ(Spr_FindById(7), fresh);
  // The old one still draws in the previous frame until the purge.
  Commit();
  EXPECT_TRUE(Spr_IsInScene(old));
  EXPECT_TRUE(old->prevState.stateFlags & kSprStateDeleted);
  Commit();
  EXPECT_TRUE(Freed(old));
  EXPECT_EQ(g_SpriteCount, 1u);
  EXPECT_EQ(Spr_FindById(7), fresh);
}

TEST_F(SpriteTest, GeneratedIdsStayUniqueAcrossCounterWrap) {
  Sprite* first = Add(5);  // counter 0
  Sprite* second = Add(5);  // counter 1
  // One step before the wrap: the next id uses 0xFFFFF, and the one after that starts again from
  // 0.
  g_SpriteIdCounter = kSprIdCounterWrap - 1;
  Sprite* last = Add(5);
  EXPECT_EQ(last->id & 0xFFFFFu, 0xFFFFFu);
  // The counter wraps to 0 and 1, both still listed: both are skipped.
  Sprite* after = Add(5);
  EXPECT_EQ(after->id & 0xFFFFFu, 2u);
  // Deleted sprites still hold their ids until they are freed.
  Spr_Delete(first);
  // Forces the counter back onto taken numbers. 0 belongs to a sprite that is only marked, and 1
  // and 2 to living ones, so the search has to go past all three.
  g_SpriteIdCounter = 0;
  Sprite* again = Add(5);
  EXPECT_NE(again->id, first->id);
  std::set<uint32_t> ids;
  for (Sprite* s : Listed()) ids.insert(s->id);
  EXPECT_EQ(ids.size(), g_SpriteCount);
  (void)second;
}

TEST_F(SpriteTest, DeletionIsHiddenAtOnceAndFreedAtTheSecondCommit) {
  Sprite* keep = Add(5);
  Sprite* gone = Add(5);
  uint32_t id = gone->id;
  Spr_Delete(gone);
  EXPECT_EQ(Spr_FindById(id), nullptr);
  // The index counts living sprites only, so with one of two deleted there is no second one. A
  // bound of -1 leaves the layers unlimited.
  EXPECT_EQ(Spr_FindNth(1, -1), nullptr);
  EXPECT_EQ(Spr_FindNth(0, -1), keep);

  Commit();  // N: the purge finds no mark in prevState yet; the snapshot takes it
  ASSERT_FALSE(Freed(gone));
  EXPECT_TRUE(Spr_IsInScene(gone));
  EXPECT_TRUE(gone->prevState.stateFlags & kSprStateDeleted);
  // The previous frame's list still points at the record, which is why the first commit must not
  // free it.
  bool inPrev = false;
  for (uint32_t i = 0; i < g_PrevSpriteCount; ++i) inPrev |= g_PrevSpriteList[i] == gone;
  EXPECT_TRUE(inPrev);

  Commit();  // N + 1
  EXPECT_TRUE(Freed(gone));
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{keep}));
  // The purge took the sprite out before the snapshot copied the list, so the previous list no
  // longer holds a pointer to it.
  EXPECT_EQ(g_PrevSpriteCount, 1u);
}

TEST_F(SpriteTest, ListAcceptsAtMost512AndFactoriesStopAt511) {
  std::vector<Sprite*> made;
  for (uint32_t i = 0; i < kSprListedLimit; ++i) made.push_back(Add(static_cast<int32_t>(i % 40)));
  // Factories are told there is no room at 511 although the list itself takes 512. The gap of one
  // slot is deliberate room for a second sprite of a pair.
  EXPECT_FALSE(Spr_HasRoom());
  EXPECT_EQ(g_SpriteCount, 511u);
  // The filter pair's second sprite may still take the last slot.
  Sprite* last = Make(50);
  EXPECT_NE(Spr_Insert(last, 0), 0u);
  EXPECT_EQ(g_SpriteCount, 512u);
  Sprite* refused = Make(3);
  EXPECT_EQ(Spr_Insert(refused, 0), 0u);
  // A refused insertion destroys the sprite, so a caller must not touch the pointer after a return
  // of 0.
  EXPECT_TRUE(Freed(refused));
  EXPECT_EQ(g_SpriteCount, 512u);
  // Nothing was overwritten.
  std::set<Sprite*> listed(g_SpriteList, g_SpriteList + g_SpriteCount);
  for (Sprite* s : made) EXPECT_TRUE(listed.count(s));
  EXPECT_TRUE(listed.count(last));
}

TEST_F(SpriteTest, InsertingAListedSpriteAgainIsRefusedWithoutHarm) {
  Sprite* s = Add(5);
  // Here the return of 0 does not destroy anything, because the list still holds the sprite. A
  // return of 0 alone therefore does not tell whether the record is gone.
  EXPECT_EQ(Spr_Insert(s, 0), 0u);
  EXPECT_EQ(g_SpriteCount, 1u);
  EXPECT_FALSE(Freed(s));
}

TEST_F(SpriteTest, LookupsAndBulkDeletionsWaitForGraphics) {
  Sprite* s = Add(5, 3);
  g_GraphicsReady = 0;
  EXPECT_EQ(Spr_FindById(3), nullptr);
  EXPECT_FALSE(Spr_IsInScene(s));
  // Without graphics this does nothing at all; the sprite is found again, unmarked, as soon as
  // they are back.
  Spr_DeleteAll();
  g_GraphicsReady = 1;
  EXPECT_EQ(Spr_FindById(3), s);
}

TEST_F(SpriteTest, FindByLayerWalksWithACursor) {
  Add(4);
  Sprite* a = Add(5);
  Sprite* b = Add(5);
  Sprite* c = Add(6);
  Spr_Delete(b);
  uint32_t cursor = 0;
  EXPECT_EQ(Spr_FindByLayer(5, &cursor), a);
  // The cursor is left one past the hit: the sprite sits at index 1, so the next search starts at
  // 2 and cannot return it again.
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(Spr_FindByLayer(5, &cursor), nullptr);
  cursor = 0;
  EXPECT_EQ(Spr_FindInLayerRange(5, 6, &cursor), a);
  // The upper layer is included here, so layer 6 is found by the range 5 to 6.
  EXPECT_EQ(Spr_FindInLayerRange(5, 6, &cursor), c);
  // The bound itself is excluded: below 5 there is only the sprite of layer 4.
  EXPECT_EQ(Spr_FindNth(0, 5)->layer, 4);
  EXPECT_EQ(Spr_FindNth(1, 5), nullptr);  // the search ends at the bound
}

TEST_F(SpriteTest, SetLayerKeepsTheListSortedInBothDirections) {
  Sprite* a = Add(1);
  Sprite* b = Add(3);
  Sprite* c = Add(3);
  Sprite* d = Add(5);
  // The return value is the new index. Leaving the front shifts the two sprites of layer 3 down,
  // and the moved one goes after them at index 2.
  EXPECT_EQ(Spr_SetLayer(a, 3), 2u);  // after b and c
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{b, c, a, d}));
  EXPECT_EQ(Spr_SetLayer(d, 3), 3u);  // after a, the last of layer 3
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{b, c, a, d}));
  EXPECT_EQ(Spr_SetLayer(b, 0), 0u);
  EXPECT_EQ(Spr_SetLayer(b, 9), 3u);
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{c, a, d, b}));
  Sprite* loose = Make(2);
  // A sprite that is not listed has no index, so the list size comes back as the value for not
  // found. The test destroys the sprite itself because the list does not hold it.
  EXPECT_EQ(Spr_SetLayer(loose, 4), g_SpriteCount);
  Spr_Destroy(loose, true);
}

TEST_F(SpriteTest, MoveInLayerStopsAtTheLayerEdge) {
  Sprite* lo = Add(4);
  Sprite* a = Add(5);
  Sprite* b = Add(5);
  Sprite* c = Add(5);
  Sprite* hi = Add(6);
  // The step is cut at the end of the layer, so 1000 puts the sprite last in layer 5 and never
  // past the sprite of layer 6.
  EXPECT_EQ(Spr_MoveInLayer(a->id, 1000), 1);
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{lo, b, c, a, hi}));
  EXPECT_EQ(Spr_MoveInLayer(a->id, -1), 1);
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{lo, b, a, c, hi}));
  // INT32_MIN has no positive counterpart, so the distance cannot simply be negated; the move has
  // to end at the front of the layer.
  EXPECT_EQ(Spr_MoveInLayer(a->id, INT32_MIN), 1);
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{lo, a, b, c, hi}));
  EXPECT_EQ(Spr_MoveInLayer(0x1234, 1), 0);
}

TEST_F(SpriteTest, ChildArrayOrderFollowsTheMask) {
  Sprite* p = Add(5);
  Sprite* plain = Make();
  Sprite* before = Make();
  Sprite* beforeFront = Make();
  Sprite* groupFront = Make();
  // The stored masks decide the groups; the argument only decides the place.
  before->inherit = kSprInheritDrawBefore;
  // Only this bit is stored, so both such children form one group ahead of the rest.
  beforeFront->inherit = kSprInheritDrawBefore;
  ASSERT_TRUE(Spr_AddChild(p, plain, 0));
  ASSERT_TRUE(Spr_AddChild(p, before, kSprInheritDrawBefore));
  ASSERT_TRUE(Spr_AddChild(p, beforeFront, kSprInheritDrawBefore | kSprInheritGroupFront));
  ASSERT_TRUE(Spr_AddChild(p, groupFront, kSprInheritGroupFront));
  // The array grows as plain; before, plain; beforeFront, before, plain. The last child goes to
  // the front of the second group, not of the whole array, and so lands at index 2.
  ASSERT_EQ(p->childCount, 4u);
  EXPECT_EQ(p->children[0], beforeFront);
  EXPECT_EQ(p->children[1], before);
  EXPECT_EQ(p->children[2], groupFront);
  EXPECT_EQ(p->children[3], plain);
  EXPECT_EQ(plain->parent, p);
  EXPECT_TRUE(plain->flags & kSprFlagChild);
  // Indexes are checked as unsigned.
  EXPECT_EQ(Spr_GetChild(p, static_cast<uint32_t>(-1)), nullptr);
  EXPECT_EQ(Spr_GetChild(p, 4), nullptr);
  EXPECT_EQ(Spr_GetChild(p, 3), plain);
}

TEST_F(SpriteTest, ChildArrayGrowsPastTen) {
  Sprite* p = Add(5);
  std::vector<Sprite*> kids;
  for (int i = 0; i < 25; ++i) {
    kids.push_back(Make());
    ASSERT_TRUE(Spr_AddChild(p, kids.back(), 0));
  }
  EXPECT_EQ(p->childCount, 25u);
  // Growing must keep order and pointers, and capacity stays above the count, so a free slot
  // remains after the last child.
  EXPECT_GT(p->childCapacity, 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(p->children[i], kids[i]);
}

TEST_F(SpriteTest, DeletingAChildDestroysItAtOnce) {
  Sprite* p = Add(5);
  Sprite* a = Make();
  Sprite* b = Make();
  Spr_AddChild(p, a, 0);
  Spr_AddChild(p, b, 0);
  // Unlike a top-level sprite, a child is freed inside the call, so its pointer is dead on return
  // and the array has already closed the gap.
  EXPECT_EQ(Spr_Delete(a), 1);
  EXPECT_TRUE(Freed(a));
  ASSERT_EQ(p->childCount, 1u);
  EXPECT_EQ(p->children[0], b);
}

TEST_F(SpriteTest, DeletedChildrenWaitForTheirOwnSecondCommit) {
  Sprite* p = Add(5);
  Sprite* a = Make();
  Sprite* b = Make();
  Spr_AddChild(p, a, 0);
  Spr_AddChild(p, b, 0);
  a->state.stateFlags |= kSprStateDeleted;  // as a renderer-side deletion leaves it
  // Setting the flag by hand bypasses the delete call, so the root must be told separately that
  // something below it changed.
  Spr_MarkRootChanged(a);
  Commit();
  EXPECT_FALSE(Freed(a));
  // b is deleted one frame later; the mark on the parent must outlive a's purge.
  b->state.stateFlags |= kSprStateDeleted;
  Spr_MarkRootChanged(b);
  Commit();
  EXPECT_TRUE(Freed(a));
  EXPECT_FALSE(Freed(b));
  // Each child needs its own two commits: the second commit freed a but only recorded the mark of
  // b, and this third one frees b.
  Commit();
  EXPECT_TRUE(Freed(b));
  EXPECT_EQ(p->childCount, 0u);
  // The parent's mark goes one commit after the last child, and the parent itself is never deleted
  // by it.
  Commit();
  EXPECT_FALSE(p->state.stateFlags & kSprStateChildDeleted);
  EXPECT_FALSE(Freed(p));
}

TEST_F(SpriteTest, DeleteChildrenMarksThemAndTheRoot) {
  Sprite* p = Add(5);
  Sprite* mid = Make();
  Sprite* leaf = Make();
  Spr_AddChild(p, mid, 0);
  Spr_AddChild(mid, leaf, 0);
  // On a child: its children go at once.
  Spr_DeleteChildren(mid);
  EXPECT_TRUE(Freed(leaf));
  EXPECT_EQ(mid->childCount, 0u);
  // On a top-level sprite: marked, freed at the second commit.
  Spr_DeleteChildren(p);
  EXPECT_TRUE(Marked(mid));
  EXPECT_TRUE(p->state.stateFlags & kSprStateChildDeleted);
  Commit();
  EXPECT_FALSE(Freed(mid));
  Commit();
  EXPECT_TRUE(Freed(mid));
  EXPECT_EQ(p->childCount, 0u);
}

TEST_F(SpriteTest, DestroyingAParentFreesItsChildren) {
  Sprite* p = Add(5);
  Sprite* c = Make();
  Sprite* gc = Make();
  Spr_AddChild(p, c, 0);
  Spr_AddChild(c, gc, 0);
  // Only the top sprite is deleted; the child and grandchild are released with it because each
  // parent owns its array.
  Spr_Delete(p);
  Commit();
  Commit();
  EXPECT_TRUE(Freed(p));
  EXPECT_TRUE(Freed(c));
  EXPECT_TRUE(Freed(gc));
}

TEST_F(SpriteTest, ProtectedScreenCopyGoesOnlyWithItsFilter) {
  Sprite* copy = Make(0);
  copy->flags |= kSprFlagProtected;
  copy->kind = kSprKindScreenCopy;
  Spr_Insert(copy, 0);
  Sprite* filter = Make(6);
  filter->kind = kSprKindColourFilter;
  // The link runs from the filter to the copy, and it is the way by which the copy's deletion is
  // reached.
  filter->pair = copy;
  Spr_Insert(filter, 0);

  EXPECT_EQ(Spr_Delete(copy), 0);
  // The copy sits on layer 0, yet protection makes the bulk deletion pass over it just as the
  // single deletion did.
  Spr_DeleteLayer(0);
  EXPECT_FALSE(Marked(copy));

  Spr_DeletePaired();
  EXPECT_TRUE(Marked(filter));
  EXPECT_TRUE(Marked(copy));
  Commit();
  Commit();
  EXPECT_TRUE(Freed(copy));
  EXPECT_TRUE(Freed(filter));
  EXPECT_EQ(g_SpriteCount, 0u);
}

TEST_F(SpriteTest, BulkDeletionsMatchTheirLayers) {
  Sprite* s1 = Add(1);
  Sprite* s5 = Add(5);
  Sprite* s9 = Add(9);
  Sprite* s30 = Add(30);
  // The upper layer is excluded here, unlike in the range lookup, so layer 9 survives this call
  // and falls to the next one, which includes its starting layer.
  Spr_DeleteLayerRange(5, 9);  // hi excluded
  EXPECT_TRUE(Marked(s5));
  EXPECT_FALSE(Marked(s9));
  Spr_DeleteFromLayer(9);
  EXPECT_TRUE(Marked(s9));
  EXPECT_TRUE(Marked(s30));
  EXPECT_FALSE(Marked(s1));
  Spr_MarkScreenCapture(s1);
  Spr_DeleteAll();
  EXPECT_TRUE(Marked(s1));
  // The capture mark is dropped at the moment of deletion, while the sprite itself stays listed.
  EXPECT_FALSE(Spr_HasScreenCapture());
  EXPECT_EQ(g_SpriteCount, 4u);  // still listed until the purge
}

TEST_F(SpriteTest, ChainUnlinkJoinsTheNeighbours) {
  Sprite* a = Add();
  Sprite* b = Add();
  Sprite* c = Add();
  Spr_LinkChain(a, c);
  Spr_LinkChain(a, b);  // right after a: a, b, c
  EXPECT_EQ(a->chainNext, b);
  EXPECT_EQ(b->chainNext, c);
  // Linking to null takes the sprite out of its chain and joins its neighbours to each other.
  Spr_LinkChain(b, nullptr);
  EXPECT_EQ(a->chainNext, c);
  EXPECT_EQ(c->chainPrev, a);
  EXPECT_EQ(b->chainNext, nullptr);
  EXPECT_EQ(b->chainPrev, nullptr);
  // Destroying a member leaves no link to freed memory.
  Spr_LinkChain(a, b);
  Spr_Destroy(b, true);
  EXPECT_EQ(a->chainNext, c);
  // With only a and c left, clearing from c must also cut the link that a holds to it.
  Spr_ClearChain(c);
  EXPECT_EQ(a->chainNext, nullptr);
  EXPECT_EQ(c->chainPrev, nullptr);
}

TEST_F(SpriteTest, ReferrerListCountsAndIgnoresRemovalsWhileBusy) {
  Sprite* s = Add();
  SpriteRefList* refs = s->referrers;
  int timeline = 0;
  // Index 0 belongs to the holder registered by the fixture, so the first new one gets 1. Adding
  // the same holder again returns the same index and raises its count to 2.
  EXPECT_EQ(refs->Add(kSprRefTimeline, &timeline), 1);
  EXPECT_EQ(refs->Add(kSprRefTimeline, &timeline), 1);
  EXPECT_EQ(refs->Find(kSprRefTimeline, &timeline)->refCount, 2u);
  EXPECT_TRUE(refs->Remove(kSprRefTimeline, &timeline));
  // One removal undoes one Add; the entry disappears only with the second.
  EXPECT_NE(refs->Find(kSprRefTimeline, &timeline), nullptr);
  EXPECT_TRUE(refs->Remove(kSprRefTimeline, &timeline));
  EXPECT_EQ(refs->Find(kSprRefTimeline, &timeline), nullptr);
  EXPECT_FALSE(refs->Remove(kSprRefTimeline, &timeline));
  int widgets[25];
  for (int i = 0; i < 25; ++i) EXPECT_EQ(refs->Add(kSprRefWidget, &widgets[i]), i + 1);
  EXPECT_EQ(refs->At(static_cast<uint32_t>(-1)), nullptr);
  refs->busy = 1;
  // The same call returned false just before, as the holder is no longer in the list. While busy
  // the list skips the removal and answers true.
  EXPECT_TRUE(refs->Remove(kSprRefTimeline, &timeline));  // reported done
  refs->busy = 0;

  // A holder that removes itself while being told must not disturb the walk.
  static int calls;
  calls = 0;
  Spr_Services().referrerDrop[kSprRefWidget] = [](void* holder, Sprite* owner) {
    ++calls;
    // A removal from inside the callback must succeed, or the list must already be detached from
    // the sprite.
    EXPECT_TRUE(owner->referrers == nullptr || owner->referrers->Remove(kSprRefWidget, holder));
  };
  Spr_Destroy(s, true);
  // The 25 widgets and the fixture's own holder are each told exactly once.
  EXPECT_EQ(calls, 26);
}

TEST_F(SpriteTest, RetargetHandsTimelineHoldersTheNewSprite) {
  Sprite* a = Add();
  Sprite* b = Add();
  int timeline = 0;
  a->referrers->Add(kSprRefTimeline, &timeline);
  // Static, so that the lambda can reach it without a capture.
  static std::vector<std::pair<Sprite*, Sprite*>> seen;
  seen.clear();
  Spr_Services().referrerRetarget = [](void*, Sprite* from, Sprite* to) { seen.push_back({from, to}); };
  a->referrers->Retarget(b);
  ASSERT_EQ(seen.size(), 1u);  // the widget holder is not a timeline
  EXPECT_EQ(seen[0].first, a);
  EXPECT_EQ(seen[0].second, b);
  // The list now names the new sprite as its owner, so later notifications come from that one.
  EXPECT_EQ(a->referrers->owner, b);
}

TEST_F(SpriteTest, DeepCopyOwnsCopiesOfTheChildren) {
  Sprite* p = Add();
  // A stand-alone number serves as the graphic, since the fixture's hooks only count and never
  // look at it.
  p->graphic = reinterpret_cast<GraphicCacheEntry*>(0x10);
  Sprite* c = Make();
  Spr_AddChild(p, c, 0);
  p->chainNext = nullptr;
  Sprite* copy = Spr_DeepCopy(p);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GraphicRefs(), 1);
  EXPECT_TRUE(copy->flags & kSprFlagCopy);
  // The copy starts without a referrer list: the holders know the original, and must not be told
  // when the copy goes.
  EXPECT_EQ(copy->referrers, nullptr);
  ASSERT_EQ(copy->childCount, 1u);
  EXPECT_NE(copy->children[0], c);
  EXPECT_EQ(copy->children[0]->parent, copy);
  Spr_Destroy(copy, true);
  // Destroying the copy gives back the one reference it took, and the source keeps its own child.
  EXPECT_EQ(GraphicRefs(), 0);
  EXPECT_EQ(p->childCount, 1u);
  p->graphic = nullptr;
}

TEST_F(SpriteTest, MoveChildLeavingCopy) {
  Sprite* p = Add();
  Sprite* q = Add();
  Sprite* c = Make();
  Spr_AddChild(p, c, 0);
  // Starting at -2 shows that the failed call really writes -1 and does not leave the variable
  // alone.
  int32_t index = -2;
  EXPECT_EQ(Spr_MoveChildLeavingCopy(p, 5, q, &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(Spr_MoveChildLeavingCopy(p, 0, q, &index), c);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(c->parent, q);
  // The old parent keeps its child count because a copy fills the slot, while the original now
  // belongs to q.
  ASSERT_EQ(p->childCount, 1u);
  EXPECT_NE(p->children[0], c);
  EXPECT_EQ(p->children[0]->parent, p);
}

TEST_F(SpriteTest, DestroyLeavesNoDrawListEntryBehind) {
  Sprite* s = Add(40);
  DrawList_Add(0x4, 5, s);  // a band its layer does not suggest
  DrawList_Add(0x4, 31, s);  // registered twice
  // Destroying has to search both bands of the draw list and remove every match. Trusting the
  // layer, or stopping at the first hit, would leave a pointer to a freed record.
  Spr_Destroy(s, true);
  EXPECT_EQ(g_DrawList->lowEntries, nullptr);
  EXPECT_EQ(g_DrawList->highEntries, nullptr);
}

TEST_F(SpriteTest, ScreenCaptureMarksAreCounted) {
  Sprite* a = Add();
  Sprite* b = Add();
  Spr_MarkScreenCapture(a);
  Spr_MarkScreenCapture(a);
  Spr_MarkScreenCapture(b);
  // Marking the same sprite twice counts once, so two sprites give 2.
  EXPECT_EQ(Spr_ScreenCaptureCount(), 2u);
  Spr_Delete(a);
  EXPECT_EQ(Spr_ScreenCaptureCount(), 1u);
  Spr_Destroy(b, true);
  EXPECT_FALSE(Spr_HasScreenCapture());
}

TEST_F(SpriteTest, UnlinkFromSceneClosesTheGap) {
  Sprite* a = Add();
  Sprite* b = Add();
  Sprite* c = Add();
  EXPECT_EQ(Spr_UnlinkFromScene(b), 2u);
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{a, c}));
  // The sprite is no longer listed, so the second call changes nothing and returns the same
  // remaining count.
  EXPECT_EQ(Spr_UnlinkFromScene(b), 2u);
  Spr_Destroy(b, true);
}

TEST_F(SpriteTest, NullIsAcceptedEverywhere) {
  EXPECT_EQ(Spr_Insert(nullptr, 0), 0u);
  EXPECT_EQ(Spr_Delete(nullptr), 0);
  EXPECT_FALSE(Spr_Destroy(nullptr, true));
  EXPECT_FALSE(Spr_AddChild(nullptr, nullptr, 0));
  EXPECT_EQ(Spr_DeepCopy(nullptr), nullptr);
  // The calls without an expectation return nothing to compare; they pass by coming back.
  Spr_LinkChain(nullptr, nullptr);
  Spr_ClearChain(nullptr);
  Spr_MarkRootChanged(nullptr);
  Spr_SnapshotState(nullptr);
  Spr_DeleteChildren(nullptr);
}

TEST_F(SpriteTest, AddChildRefusesCyclesAndSecondParents) {
  Sprite* a = Add();
  Sprite* b = Make();
  Sprite* c = Make();
  ASSERT_TRUE(Spr_AddChild(a, b, 0));
  ASSERT_TRUE(Spr_AddChild(b, c, 0));
  // a is already an ancestor of c. Closing the loop would send every recursive walk and
  // destruction round forever.
  EXPECT_FALSE(Spr_AddChild(c, a, 0));
  EXPECT_FALSE(Spr_AddChild(c, c, 0));
  Sprite* d = Add();
  // Two arrays holding one child would both free it, so a child must leave its first parent before
  // it can join another.
  EXPECT_FALSE(Spr_AddChild(d, c, 0));
  EXPECT_EQ(d->childCount, 0u);
  EXPECT_EQ(c->parent, b);
  // A deep copy names the source's parent without sitting in its array, so
  // it can still be attached.
  Sprite* copy = Spr_DeepCopy(c);
  EXPECT_EQ(copy->parent, b);
  EXPECT_TRUE(Spr_AddChild(d, copy, 0));
  EXPECT_EQ(b->childCount, 1u);
}

TEST_F(SpriteTest, InsertBeforeTakesTheReplacedSpritesPlace) {
  Sprite* a = Add(5);
  Sprite* old = Add(5, 9);
  Sprite* c = Add(5);
  Sprite* fresh = Make(5);
  EXPECT_EQ(Spr_InsertBefore(fresh, old, 9), 9u);
  Spr_DeleteIfInScene(old);
  // The old sprite is only marked, so it stays listed right behind its replacement until the
  // purge; the lookup by id already finds the new one.
  EXPECT_EQ(Listed(), (std::vector<Sprite*>{a, fresh, old, c}));
  EXPECT_EQ(Spr_FindById(9), fresh);
  Sprite* loose = Make(3);
  EXPECT_NE(Spr_InsertBefore(loose, nullptr, 0), 0u);  // plain insertion
  EXPECT_EQ(g_SpriteList[0], loose);
}

// A long deterministic mix of operations; ASan checks that nothing touches a
// freed record, the invariants below check the list itself.
TEST_F(SpriteTest, RandomOperationsKeepTheSceneConsistent) {
  // A fixed seed makes a failing run repeatable.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The upper half of the seed is used because the low bits of such a generator repeat in short
    // cycles.
    return (seed >> 16) % n;
  };
  // The lambda receives itself so that it can recurse. It must return void because a failing
  // ASSERT leaves it with a plain return.
  auto childCheck = [](const Sprite* p, auto&& self) -> void {
    for (uint32_t i = 0; i < p->childCount; ++i) {
      ASSERT_EQ(p->children[i]->parent, p);
      self(p->children[i], self);
    }
  };
  for (int step = 0; step < 2500; ++step) {
    uint32_t op = next(10);
    // This may be null while the list is empty and may be a sprite already marked for deletion;
    // both are meant to reach the calls below.
    Sprite* any = g_SpriteCount ? g_SpriteList[next(g_SpriteCount)] : nullptr;
    switch (op) {
      case 0:
      case 1:
        // One insertion in three asks for an id from 1 to 20, a range small enough to make clashes
        // with listed sprites common.
        if (Spr_HasRoom()) Spr_Insert(Make(static_cast<int32_t>(next(12))), next(3) ? 0 : 1 + next(20));
        break;
      case 2:
        Spr_Delete(any);
        break;
      case 3:
        // The random mask only affects the child's place in the array, and the limit of 30 lets
        // arrays grow past their first capacity without swelling.
        if (any && any->childCount < 30) Spr_AddChild(any, Make(any->layer), next(0x200));
        break;
      case 4:
        if (any && any->childCount) Spr_Delete(any->children[next(any->childCount)]);
        break;
      case 5:
        Spr_DeleteChildren(any);
        break;
      case 6:
        // The second pick can be the same sprite, so linking a sprite to itself is covered as
        // well.
        if (any && g_SpriteCount > 1) Spr_LinkChain(any, g_SpriteList[next(g_SpriteCount)]);
        Spr_ShiftChainPos(any, 1, 1, true);
        break;
      case 7:
        Spr_SetLayer(any, static_cast<int32_t>(next(12)));
        // The step runs from -3 to 3, so moves in both directions and of zero length occur.
        Spr_MoveInLayer(any ? any->id : 0, static_cast<int32_t>(next(7)) - 3);
        break;
      case 8:
        // These entries are never removed by the test, so each destruction has to clear its own.
        if (any) DrawList_Add(1, static_cast<int32_t>(next(40)), any);
        break;
      default:
        // Only the value 9 arrives here, so about one step in ten commits and several changes
        // usually pile up in between.
        Commit();
        break;
    }
    // The checks run after every step, not only after commits, so the order must also hold while
    // marked sprites are still listed.
    for (uint32_t i = 1; i < g_SpriteCount; ++i) ASSERT_LE(g_SpriteList[i - 1]->layer, g_SpriteList[i]->layer);
    std::set<Sprite*> unique(g_SpriteList, g_SpriteList + g_SpriteCount);
    // A pointer listed twice would shrink the set, and would later be freed twice.
    ASSERT_EQ(unique.size(), g_SpriteCount);
    for (uint32_t i = 0; i < g_SpriteCount; ++i) childCheck(g_SpriteList[i], childCheck);
  }
  Spr_DeleteAll();
  Commit();
  // The first commit records the marks and this one frees; draw list entries left over now would
  // point at freed sprites.
  Commit();
  EXPECT_EQ(g_SpriteCount, 0u);
  EXPECT_EQ(g_DrawList->lowEntries, nullptr);
  EXPECT_EQ(g_DrawList->highEntries, nullptr);
}
