// Hit regions, the UI event queue and script hot spots on their own: list
// order, levels, shapes and their edges, owners that go away, drags, the
// answers of a click, and the hot spots' save block.
#include "ui/ui_regions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui_regions_test {

// A widget that logs what the regions ask of it.
class FakeOwner : public HitOwner {
 public:
  // The id comes back through OwnerId and the value through Choose, so a test can tell which of
  // the two ended up in a click's report.
  explicit FakeOwner(int32_t id = 0, int32_t value = 100) : id_(id), value_(value) {}
  int32_t HoveredItem() const override { return hovered; }
  void SetHover(int32_t index) override {
    log.push_back("hover " + std::to_string(index));
    // Item -2 is stored as item 0. Other numbers are kept as they come, -1 standing for no hovered
    // item.
    hovered = index == -2 ? 0 : index;
    // The handler runs after hovered is updated, so whatever it deletes or reads sees the new
    // hover state.
    if (onHover) onHover();
  }
  int32_t Choose(int32_t index) override {
    log.push_back("choose " + std::to_string(index));
    // Index -1 is the question about a click that hit nothing, and its answer can be set by the
    // test. Otherwise the hovered item is added to the value: value 100 with item 1 hovered gives
    // 101.
    return index == -1 ? chooseNothing : value_ + hovered;
  }
  int32_t OwnerId() const override { return id_; }
  void BeginDrag(int32_t x, int32_t) override { dragFrom = x; }
  bool DragTo(int32_t x, int32_t) override {
    dragTo = x;
    // True only when the pointer is away from the point where the drag began, so a drag from 50 to
    // 350 counts as a change.
    return x != dragFrom;
  }
  void EndDrag() override { log.push_back("end drag"); }
  bool JumpTo(int32_t x, int32_t) override {
    jumpedTo = x;
    return true;
  }
  void OnEdgeStrip(int32_t kind) override { log.push_back("strip " + std::to_string(kind)); }

  // Starts at -1, so a test that still finds -1 knows that no hover was left on this owner.
  int32_t hovered = -1;
  int32_t chooseNothing = -1;
  int32_t dragFrom = 0, dragTo = 0, jumpedTo = -1;
  std::vector<std::string> log;
  // A plain function pointer takes only lambdas without captures, so a handler has to reach its
  // target through a global such as g_victimOwner.
  void (*onHover)() = nullptr;

 private:
  int32_t id_, value_;
};

// Builds a region of rectangles for an owner. The shape has to be set before the rectangles,
// because SetRect is refused while the region has no data. A rectangle's place in the list becomes
// its index, which is the number HitTest answers.
CHitRegion* Rects(FakeOwner* owner, int32_t kind, int32_t priority, int32_t level,
                  std::initializer_list<HitRect> rects) {
  CHitRegion* r = Hit_Create(priority, level);
  EXPECT_NE(r, nullptr);
  r->SetOwner(kind, owner);
  EXPECT_TRUE(r->SetShape(kHitShapeRects, nullptr));
  int32_t i = 0;
  for (const HitRect& rect : rects) EXPECT_TRUE(r->SetRect(rect, i++));
  return r;
}

class HitTest : public ::testing::Test {
 protected:
  // The regions and hot spots are global state shared by the tests, so a test starts from a reset
  // rather than from what the last one left.
  void SetUp() override {
    Hit_ResetAll();
    Hit_ResetHotSpots();
  }
  // The fake owners are locals of the test body and are gone by now, along with their regions.
  // What can remain are hot spots, whose regions sit in the same list, and regions set up with an
  // owner key instead of an object.
  void TearDown() override {
    Hit_FreeHotSpots();
    Hit_FreeAll();
  }
};

TEST_F(HitTest, ListIsOrderedByPriorityAndALaterRegionOfTheSamePriorityComesFirst) {
  FakeOwner a, b, c;
  CHitRegion* ra = Rects(&a, kHitOwnerButtons, 16, 0, {{0, 0, 100, 100}});
  CHitRegion* rb = Rects(&b, kHitOwnerButtons, 5, 0, {{0, 0, 100, 100}});
  CHitRegion* rc = Rects(&c, kHitOwnerButtons, 16, 0, {{0, 0, 100, 100}});
  // A lower number comes first, so 5 precedes the two 16s. Of those, rc was created after ra and
  // stands before it.
  EXPECT_EQ(Hit_First(), rb);
  EXPECT_EQ(Hit_Next(rb), rc);
  EXPECT_EQ(Hit_Next(rc), ra);
  // The three rectangles are the same, so the answer depends on list order alone.
  EXPECT_EQ(Hit_FindAt(50, 50, 0), rb);
}

TEST_F(HitTest, RegionsAnswerAtTheirOwnLevelOnlyAndLevelMinusOneEverywhere) {
  FakeOwner a, b;
  CHitRegion* two = Rects(&a, kHitOwnerButtons, 1, 2, {{0, 0, 100, 100}});
  CHitRegion* any = Rects(&b, kHitOwnerButtons, 2, -1, {{0, 0, 100, 100}});
  EXPECT_EQ(two->HitTest(10, 10, 1), -1);
  EXPECT_EQ(two->HitTest(10, 10, 2), 0);
  for (int32_t level : {0, 1, 2, 4}) EXPECT_EQ(any->HitTest(10, 10, level), 0) << level;
  EXPECT_EQ(Hit_FindAt(10, 10, 1), any);
  // Both regions contain the point at level 2, and priority 1 beats priority 2. At level 1 only
  // the region with level -1 answers.
  EXPECT_EQ(Hit_FindAt(10, 10, 2), two);
}

TEST_F(HitTest, RightAndBottomEdgesAreOutsideAndTheGameAreaEndsAt614) {
  FakeOwner a;
  // The second rectangle runs down to 700 on purpose, well past the last game row, 613.
  CHitRegion* r = Rects(&a, kHitOwnerButtons, 1, 0, {{10, 20, 30, 40}, {0, 600, 1024, 700}});
  EXPECT_EQ(r->HitTest(10, 20, 0), 0);
  // Column 29 and row 39 are the last ones inside a rectangle that ends at 30 and 40.
  EXPECT_EQ(r->HitTest(29, 39, 0), 0);
  EXPECT_EQ(r->HitTest(30, 30, 0), -1);
  EXPECT_EQ(r->HitTest(20, 40, 0), -1);
  EXPECT_EQ(r->HitTest(500, 613, 0), 1);
  EXPECT_EQ(r->HitTest(500, 614, 0), -1) << "client row 641 lies below the window";
  // Stored 27 lower and clipped to the client area.
  ASSERT_NE(r->ClientRect(1), nullptr);
  // Game row 600 plus the offset of 27 gives client row 627, while the bottom, 700 + 27 = 727, is
  // cut to the client height.
  EXPECT_EQ(r->ClientRect(1)->top, 627);
  EXPECT_EQ(r->ClientRect(1)->bottom, kHitClientHeight);
}

// Rectangles and points come from scripts and saved games: the extremes of
// the value range clip to the client area like any other.
TEST_F(HitTest, RectanglesAndPointsAtTheEndsOfTheRangeClipToTheClientArea) {
  FakeOwner a;
  CHitRegion* r = Rects(&a, kHitOwnerButtons, 1, 0, {{INT32_MIN, INT32_MIN, INT32_MAX, 10}});
  // INT32_MAX - 5 plus the offset of 27 does not fit in an int32_t. The shift must not overflow,
  // or a rectangle far below the window could turn into one at a negative row.
  EXPECT_FALSE(r->SetRect(HitRect{INT32_MIN, INT32_MAX - 5, INT32_MAX, INT32_MAX}, 1)) << "wholly below the window";
  ASSERT_NE(r->ClientRect(0), nullptr);
  EXPECT_EQ(r->ClientRect(0)->left, 0);
  EXPECT_EQ(r->ClientRect(0)->top, 0);
  EXPECT_EQ(r->ClientRect(0)->right, kHitClientWidth);
  // The bottom edge is 10 + 27 = 37. The other three sides are cut to the client area.
  EXPECT_EQ(r->ClientRect(0)->bottom, 37);
  EXPECT_EQ(r->HitTest(5, 5, 0), 0);
  // The same offset is applied to a tested point, so the largest row must miss too instead of
  // wrapping round into the rectangle.
  EXPECT_EQ(r->HitTest(5, INT32_MAX, 0), -1);
  EXPECT_EQ(r->HitTest(INT32_MAX, 5, 0), -1);
}

TEST_F(HitTest, AnOutsideRegionOverTheGameAreaAnswersOnlyInTheBandAndBeyond) {
  CHitRegion* r = Hit_Create(10, -1);
  // This region is tied to a number instead of a HitOwner object, so it has no owner whose
  // destruction would remove it.
  r->SetOwnerKey(kHitOwnerTransition, 1);
  ASSERT_TRUE(r->SetShape(kHitShapeOutside, nullptr));
  ASSERT_TRUE(r->SetRect(HitRect{0, 0, 1024, 614}, 0));
  EXPECT_EQ(r->HitTest(512, 300, 0), -1);
  // Row -10 is client row 17, inside the 27 rows above the game picture. The outside shape has a
  // single area and answers index 0.
  EXPECT_EQ(r->HitTest(512, -10, 0), 0) << "the band above the picture";
  EXPECT_EQ(r->HitTest(1030, 300, 0), 0);
  EXPECT_EQ(Hit_FindAt(512, -10, 3), r);
  // Nothing behind it hears the band.
  FakeOwner behind;
  // Starting at -27 makes this rectangle cover the band as well. Its priority, 16, puts it after
  // the outside region's 10, so it would be hovered if the first region let the move through.
  Rects(&behind, kHitOwnerButtons, 16, 0, {{0, -27, 1024, 614}});
  EXPECT_EQ(Hit_FindAt(512, -10, 0), r);
  EXPECT_FALSE(Hit_OnMouseMove(512, -10, 0));
  EXPECT_EQ(behind.hovered, -1);
}

TEST_F(HitTest, AMaskAnswersTheIndexPaintedUnderThePoint) {
  FakeOwner a;
  CHitRegion* r = Hit_Create(16, 0);
  r->SetOwner(kHitOwnerButtons, &a);
  ASSERT_TRUE(r->SetShape(kHitShapeMask, nullptr));
  // A fresh mask has no index painted anywhere and answers -1.
  EXPECT_EQ(r->HitTest(5, 5, 0), -1);
  ASSERT_TRUE(r->SetRect(HitRect{0, 0, 50, 50}, 3));
  ASSERT_TRUE(r->SetRect(HitRect{40, 40, 100, 100}, 7));
  EXPECT_EQ(r->HitTest(5, 5, 0), 3);
  // The point (45, 45) lies in both rectangles. A mask holds one index per point, so the later
  // paint, 7, replaces the 3.
  EXPECT_EQ(r->HitTest(45, 45, 0), 7);
  EXPECT_EQ(r->HitTest(99, 99, 0), 7);
  EXPECT_EQ(r->HitTest(100, 99, 0), -1);
  EXPECT_EQ(r->HitTest(-1, 5, 0), -1);
  EXPECT_EQ(r->HitTest(5, 614, 0), -1);
  r->ClearRect(7);
  // Clearing 7 does not bring back the 3 that was painted over, so the overlap is now empty. Item
  // 3 survives only where 7 never covered it.
  EXPECT_EQ(r->HitTest(45, 45, 0), -1);
  EXPECT_EQ(r->HitTest(5, 5, 0), 3);
  // A mask image that cannot be loaded leaves the region without data.
  EXPECT_FALSE(r->SetShape(kHitShapeMask, "no-such-mask"));
  // This point answered 3 just before, so the failed load has also dropped the mask that was
  // there.
  EXPECT_EQ(r->HitTest(5, 5, 0), -1);
}

TEST_F(HitTest, SetRectRefusesIndexesPastTheTableAndRectanglesThatClipToNothing) {
  FakeOwner a;
  CHitRegion* r = Hit_Create(16, 0);
  r->SetOwner(kHitOwnerButtons, &a);
  EXPECT_FALSE(r->SetRect(HitRect{0, 0, 10, 10}, 0)) << "no data yet";
  ASSERT_TRUE(r->SetShape(kHitShapeRects, nullptr));
  // The table has 256 entries, so 255 is the last index accepted and 256 the first refused.
  EXPECT_FALSE(r->SetRect(HitRect{0, 0, 10, 10}, 256));
  EXPECT_FALSE(r->SetRect(HitRect{0, 0, 10, 10}, -1));
  ASSERT_TRUE(r->SetRect(HitRect{0, 0, 10, 10}, 255));
  EXPECT_EQ(r->HitTest(5, 5, 0), 255);
  // Index 255 held a valid rectangle until now. The refusal must empty that entry, or the old area
  // would go on answering.
  EXPECT_FALSE(r->SetRect(HitRect{2000, 0, 3000, 10}, 255));
  EXPECT_EQ(r->HitTest(5, 5, 0), -1) << "a refused rectangle leaves no stale area";
  EXPECT_FALSE(r->SetRect(HitRect{10, 10, 10, 20}, 4));
  ASSERT_TRUE(r->SetShape(kHitShapeOutside, nullptr));
  // Every point is outside an empty rectangle, so accepting it would make the region answer
  // everywhere.
  EXPECT_FALSE(r->SetRect(HitRect{5, 5, 5, 5}, 0));
}

TEST_F(HitTest, AnOwnerThatGoesAwayTakesItsRegionsAndEventsWithIt) {
  // Held by a pointer so that the owner can be destroyed in the middle of the test, while its
  // regions and a queued event still exist.
  auto owner = std::make_unique<FakeOwner>(7);
  Rects(owner.get(), kHitOwnerButtons, 16, 0, {{0, 0, 10, 10}});
  Rects(owner.get(), kHitOwnerButtons, 17, 0, {{0, 0, 10, 10}});
  FakeOwner other;
  Rects(&other, kHitOwnerButtons, 18, 0, {{0, 0, 10, 10}});
  // Events are filed under the owner's address, which is how the destruction finds the ones to
  // drop. The data, 7 or 8, tells afterwards whose event survived.
  ASSERT_EQ(Ui_PostEvent(reinterpret_cast<uintptr_t>(owner.get()), kUiEventSliderMoved, 7), 1);
  ASSERT_EQ(Ui_PostEvent(reinterpret_cast<uintptr_t>(&other), kUiEventSliderMoved, 8), 1);
  ASSERT_EQ(Hit_Count(), 3);
  owner.reset();
  // Two of the three regions and one of the two events belonged to the owner.
  EXPECT_EQ(Hit_Count(), 1);
  EXPECT_EQ(Ui_EventCount(), 1);
  int32_t data = 0;
  EXPECT_EQ(Ui_PopEvent(&data), kUiEventSliderMoved);
  EXPECT_EQ(data, 8);
  // The move reaches the survivor only.
  EXPECT_FALSE(Hit_OnMouseMove(5, 5, 0));
  EXPECT_EQ(other.hovered, 0);
}

// Global because the hover handler cannot capture anything.
FakeOwner* g_victimOwner = nullptr;

TEST_F(HitTest, RegionsDeletedWhileAWalkRunsAreNeverAskedAgain) {
  // Moving onto A takes the focus from B, and B's hover handler deletes the
  // regions of C, which the walk has not reached yet.
  FakeOwner a, b;
  auto c = std::make_unique<FakeOwner>();
  g_victimOwner = c.get();
  Rects(&a, kHitOwnerButtons, 1, 0, {{0, 0, 10, 10}});
  Rects(&b, kHitOwnerButtons, 2, 0, {{20, 0, 30, 10}});
  Rects(c.get(), kHitOwnerButtons, 3, 0, {{0, 0, 10, 10}});
  // Sets B up as the holder of the focus, so that the move has to take it away and thereby runs
  // the handler.
  b.hovered = 0;
  // Kind -1 removes the owner's regions whatever their kind. This happens inside the walk, so a
  // next region remembered from before the call would point at freed memory.
  b.onHover = [] { Hit_FreeByOwner(g_victimOwner, -1); };
  EXPECT_FALSE(Hit_OnMouseMove(5, 5, 0));
  EXPECT_EQ(a.hovered, 5 - 5);
  EXPECT_EQ(b.hovered, -1);
  // Only C's regions were deleted, not C itself, so its log can still be read. It would hold a
  // hover entry if the walk had gone on to its region, which contains the point.
  EXPECT_TRUE(c->log.empty());
  EXPECT_EQ(Hit_Count(), 2);
  c.reset();
}

TEST_F(HitTest, MovingFromAButtonOfOneGroupToAnotherGroupMovesTheHoverInOneMove) {
  FakeOwner g1(1), g2(2);
  Rects(&g1, kHitOwnerButtons, 16, 0, {{0, 0, 100, 50}});
  Rects(&g2, kHitOwnerButtons, 16, 0, {{0, 60, 100, 110}, {0, 120, 100, 170}});
  Hit_OnMouseMove(10, 10, 0);
  EXPECT_EQ(g1.hovered, 0);
  EXPECT_EQ(g2.hovered, -1);
  // Point (10, 130) is in the second rectangle of g2, so a single call must both clear g1 and set
  // item 1. A second move is not needed.
  Hit_OnMouseMove(10, 130, 0);
  EXPECT_EQ(g1.hovered, -1);
  EXPECT_EQ(g2.hovered, 1);
  // Off every region: the focus goes.
  Hit_OnMouseMove(500, 500, 0);
  EXPECT_EQ(g2.hovered, -1);
}

TEST_F(HitTest, AClickReportsTheKindTheOwnerIdTheHoveredItemAndTheValue) {
  struct Case {
    int32_t kind;
    int32_t result;
    int32_t id;
  } kCases[] = {
      {kHitOwnerChoice, kHitChoseChoice, 0},  {kHitOwnerButtons, kHitChoseButton, 0x10030000},
      {kHitOwnerSlider, kHitChoseSlider, 3},  {kHitOwnerMenu, kHitChoseMenu, 42},
      {6, kHitChoseOther, 6},                 {9, kHitChoseOther, 9},
      {14, kHitChoseOther, 14},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    // The choice owner gets id 99 while 0 is expected in the report, which proves that its id is
    // not used for that kind.
    FakeOwner o(c.kind == kHitOwnerChoice ? 99 : c.id, 100);
    // Two rectangles, with the pointer on the second, make the hovered item 1, so it cannot be
    // mistaken for a zero left in the output array.
    Rects(&o, c.kind, 16, 0, {{0, 0, 10, 10}, {20, 0, 30, 10}});
    Hit_OnMouseMove(25, 5, 0);
    int32_t out[3] = {};
    EXPECT_EQ(Hit_ChooseFocused(out), c.result);
    // The output array is checked only for kinds with a result of their own.
    if (c.result != kHitChoseOther) {
      EXPECT_EQ(out[0], c.id);
      EXPECT_EQ(out[1], 1);
      EXPECT_EQ(out[2], 101);
    }
    const std::string chosen = o.log.back();
    // Kind 6 is asked with index 0, the other kinds in the table with -2.
    EXPECT_EQ(chosen, c.kind == 6 ? "choose 0" : "choose -2");
    Hit_FreeByOwner(&o, -1);
  }
  // The wipe's region has focus of its own and reports 255.
  CHitRegion* r = Hit_Create(10, -1);
  r->SetOwnerKey(kHitOwnerTransition, 1);
  r->SetShape(kHitShapeOutside, nullptr);
  r->SetRect(HitRect{0, 0, 1024, 614}, 0);
  Hit_OnMouseMove(10, -5, 0);
  EXPECT_TRUE(r->HasFocus());
  int32_t out[3] = {};
  EXPECT_EQ(Hit_ChooseFocused(out), kHitChoseTransition);
  Hit_OnMouseMove(10, 100, 0);
  EXPECT_FALSE(r->HasFocus());
  EXPECT_EQ(Hit_ChooseFocused(out), kHitChoseNothing);
}

TEST_F(HitTest, AClickWithNothingFocusedTellsOpenPanelsThatItMissedThem) {
  FakeOwner panel(5);
  // The owner's answer to Choose(-1) decides the result: -2 makes the click count as
  // kHitChoseOther, -1 as nothing chosen.
  panel.chooseNothing = -2;
  Rects(&panel, kHitOwnerMenu, 0, -1, {{0, 0, 10, 10}});
  int32_t out[3] = {};
  EXPECT_EQ(Hit_ChooseFocused(out), kHitChoseOther);
  EXPECT_EQ(panel.log.back(), "choose -1");
  panel.chooseNothing = -1;
  EXPECT_EQ(Hit_ChooseFocused(out), kHitChoseNothing);
}

TEST_F(HitTest, ADraggedSliderQueuesItsIdAndOthersStayStillUntilTheDragEnds) {
  FakeOwner slider(4), button(2);
  CHitRegion* rs = Rects(&slider, kHitOwnerSlider, 19, 0, {{0, 0, 200, 20}});
  Rects(&button, kHitOwnerButtons, 16, 0, {{300, 0, 400, 20}});
  Hit_BeginDrag(rs, 50, 10);
  EXPECT_TRUE(Hit_IsDragging());
  EXPECT_EQ(slider.dragFrom, 50);
  EXPECT_EQ(rs->DragState(), 1);
  EXPECT_EQ(Hit_FindAt(350, 10, 0), nullptr) << "regions in a drag do not answer";
  // During the drag the move goes to DragTo instead of the hover walk. DragTo reports a change,
  // 350 against 50, and that puts the slider's id, 4, in the queue.
  EXPECT_TRUE(Hit_OnMouseMove(350, 10, 0));
  EXPECT_EQ(slider.dragTo, 350);
  EXPECT_EQ(button.hovered, -1);
  int32_t data = 0;
  EXPECT_EQ(Ui_PopEvent(&data), kUiEventSliderMoved);
  EXPECT_EQ(data, 4);
  Hit_EndDrag();
  EXPECT_FALSE(Hit_IsDragging());
  // The size is unsigned, so with fewer than two entries the index size() - 2 would wrap round.
  ASSERT_GE(slider.log.size(), 2u);
  EXPECT_EQ(slider.log[slider.log.size() - 2], "end drag");
  EXPECT_EQ(slider.log.back(), "hover -1") << "the dragged slider loses the focus";
  EXPECT_EQ(slider.hovered, -1);
  EXPECT_EQ(rs->DragState(), 0);
  // The same point as during the drag now hovers the button, since the slider no longer takes the
  // moves.
  Hit_OnMouseMove(350, 10, 0);
  EXPECT_EQ(button.hovered, 0);
}

TEST_F(HitTest, APressOnAFocusedSlidersTrackJumpsItsThumb) {
  FakeOwner slider(3);
  CHitRegion* r = Hit_Create(19, 0);
  r->SetOwner(kHitOwnerSlider, &slider);
  r->SetShape(kHitShapeRects, nullptr);
  // The thumb lies within the track's first 20 columns. A point in both answers the thumb, as the
  // press at (10, 10) shows, while (100, 10) is on the track alone.
  r->SetRect(HitRect{0, 0, 20, 20}, kHitItemThumb);
  r->SetRect(HitRect{0, 0, 200, 20}, kHitItemTrack);
  int32_t out[3] = {};
  // A press counts only after a move has given the slider its hover, so the same point answers 0
  // here and jumps the thumb below.
  EXPECT_EQ(Hit_PressScrollTrack(100, 10, 0, out), 0) << "not focused";
  Hit_OnMouseMove(100, 10, 0);
  EXPECT_EQ(slider.hovered, kHitItemTrack);
  EXPECT_EQ(Hit_PressScrollTrack(100, 10, 0, out), kUiEventSliderMoved);
  EXPECT_EQ(slider.jumpedTo, 100);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], kHitItemTrack);
  Hit_OnMouseMove(10, 10, 0);
  EXPECT_TRUE(r->IsSliderThumb());
  EXPECT_EQ(Hit_PressScrollTrack(10, 10, 0, out), kHitItemThumb) << "the last test's answer";
}

TEST_F(HitTest, EventsComeOutInTheOrderTheyWentIn) {
  // Owner 1 gets events 0, 2 and 4 and owner 2 gets 1 and 3, so purging owner 1 takes entries from
  // the front, middle and end of the queue.
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(Ui_PostEvent(i % 2 + 1, kUiEventHotSpot, i), 1);
  Ui_PurgeEvents(1);
  int32_t data = -1;
  EXPECT_EQ(Ui_PopEvent(&data), kUiEventHotSpot);
  EXPECT_EQ(data, 1);
  EXPECT_EQ(Ui_PopEvent(&data), kUiEventHotSpot);
  EXPECT_EQ(data, 3);
  EXPECT_EQ(Ui_PopEvent(&data), 0);
  // Popping an empty queue also sets the data to 0, so the 3 from the last event does not linger.
  EXPECT_EQ(data, 0);
  ASSERT_EQ(Ui_PostEvent(9, kUiEventHotSpot, 1), 1);
  Ui_ClearEvents();
  EXPECT_EQ(Ui_EventCount(), 0);
}

TEST_F(HitTest, AHotSpotReportsEnterLeaveEnterAsThePointerCrossesItsEdge) {
  ASSERT_NE(Hit_SetHotSpot(1, HitRect{100, 100, 200, 200}, 0x40, 0x80, 0), nullptr);
  std::vector<int32_t> labels;
  // Moves the pointer and, when the move reports that something was queued, drains the queue so
  // that labels end up in order of arrival.
  auto move = [&](int32_t x, int32_t y) {
    if (!Hit_OnMouseMove(x, y, 0)) return;
    int32_t data = 0;
    while (Ui_PopEvent(&data) == kUiEventHotSpot) labels.push_back(data);
  };
  move(50, 50);
  move(150, 150);
  // Still inside the hot spot, so no label is added. Only crossing the edge reports.
  move(160, 160);
  move(250, 150);
  move(150, 150);
  EXPECT_EQ(labels, (std::vector<int32_t>{0x40, 0x80, 0x40}));
  EXPECT_EQ(Hit_FindAt(150, 150, 0), nullptr) << "hot spots never take the focus";
  Hit_DeleteHotSpot(1);
  EXPECT_EQ(Hit_Count(), 0);
  EXPECT_FALSE(Hit_OnMouseMove(50, 50, 0));
}

TEST_F(HitTest, AHotSpotMadeUnderThePointerEntersAtTheNextMoveAndKeepsItsLevel) {
  ASSERT_NE(Hit_SetHotSpot(3, HitRect{0, 0, 100, 100}, 4, 8, 2), nullptr);
  EXPECT_FALSE(Hit_OnMouseMove(50, 50, 1)) << "another level";
  // No earlier move outside is needed, because a new hot spot is armed for entering from the
  // start.
  EXPECT_TRUE(Hit_OnMouseMove(50, 50, 2));
  Ui_ClearEvents();
  // Setting the key again takes the new rectangle and labels, arms it for
  // entering, and keeps level 2.
  HotSpot* s = Hit_SetHotSpot(3, HitRect{200, 200, 300, 300}, 12, 16, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->level, 2);
  EXPECT_FALSE(s->armedForLeave);
  EXPECT_EQ(Hit_HotSpotCount(), 1);
  EXPECT_TRUE(Hit_OnMouseMove(250, 250, 2));
  int32_t data = 0;
  EXPECT_EQ(Ui_PopEvent(&data), kUiEventHotSpot);
  EXPECT_EQ(data, 12);
}

TEST_F(HitTest, HotSpotsSaveAs68BytesForTwoAndComeBackArmedForEntering) {
  Hit_SetHotSpot(1, HitRect{0, 0, 10, 10}, 0x20, 0x24, 0);
  Hit_SetHotSpot(2, HitRect{50, 60, 70, 80}, 0x28, 0, 1);
  Hit_OnMouseMove(5, 5, 0);  // the first is armed for leaving now
  Ui_ClearEvents();
  // Without a buffer the call returns the size needed: a count of 4 bytes plus 2 records of 32,
  // which is 68.
  EXPECT_EQ(Hit_SaveHotSpots(nullptr, 0), 68u);
  std::vector<uint8_t> block(68);
  EXPECT_EQ(Hit_SaveHotSpots(block.data(), 67), 0u);
  ASSERT_EQ(Hit_SaveHotSpots(block.data(), 68), 68u);
  // The count is stored with its low byte first.
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[4 + 32 + 4], 60) << "the second record's top";
  Hit_FreeHotSpots();
  EXPECT_EQ(Hit_Count(), 0);
  ASSERT_EQ(Hit_RestoreHotSpots(block.data(), 68), 68u);
  ASSERT_EQ(Hit_HotSpotCount(), 2);
  const HotSpot* a = Hit_FindHotSpot(1);
  const HotSpot* b = Hit_FindHotSpot(2);
  ASSERT_TRUE(a && b);
  // The first spot was armed for leaving when saved, but that state is not brought back.
  EXPECT_FALSE(a->armedForLeave);
  EXPECT_EQ(b->rect.bottom, 80);
  EXPECT_EQ(b->level, 1);
  EXPECT_EQ(b->enterLabel, 0x28);
  EXPECT_TRUE(Hit_OnMouseMove(5, 5, 0)) << "re-entered after the restore";
}

TEST_F(HitTest, AHotSpotBlockWhoseCountDoesNotFitIsRefusedWhole) {
  Hit_SetHotSpot(9, HitRect{0, 0, 10, 10}, 4, 4, 0);
  std::vector<uint8_t> block(4 + 32, 0);
  block[0] = 2;  // two records claimed, one present
  // Two records need 4 + 2 * 32 = 68 bytes and the block has 36. The count is checked before the
  // present hot spots are touched, so key 9 survives.
  EXPECT_EQ(Hit_RestoreHotSpots(block.data(), uint32_t(block.size())), 0u);
  EXPECT_NE(Hit_FindHotSpot(9), nullptr) << "nothing changed";
  block[0] = 0xFF;
  block[3] = 0xFF;
  // The count is now 0xFF0000FF, negative as a signed number, and its product with 32 does not fit
  // in 32 bits. Neither may slip past the size check.
  EXPECT_EQ(Hit_RestoreHotSpots(block.data(), uint32_t(block.size())), 0u);
  EXPECT_EQ(Hit_RestoreHotSpots(block.data(), 3), 0u);
  EXPECT_EQ(Hit_RestoreHotSpots(nullptr, 100), 0u);
}

TEST_F(HitTest, EdgeStripsOnlyReactToMovesAndAreNeverFocused) {
  FakeOwner panel(1);
  Rects(&panel, kHitOwnerEdgeOut, 31, -1, {{0, 600, 1024, 614}});
  EXPECT_EQ(Hit_FindAt(10, 605, 0), nullptr);
  // The strip's owner is told of the move, yet the call returns false and no hover is set.
  EXPECT_FALSE(Hit_OnMouseMove(10, 605, 0));
  ASSERT_FALSE(panel.log.empty());
  EXPECT_EQ(panel.log.back(), "strip 32");
  EXPECT_EQ(panel.hovered, -1);
}

TEST_F(HitTest, DisabledRegionsAndThoseOfAnOwnerCanBeSwitchedOff) {
  FakeOwner a;
  Rects(&a, kHitOwnerButtons, 16, 0, {{0, 0, 10, 10}});
  Rects(&a, kHitOwnerSlider, 19, 0, {{0, 0, 10, 10}});
  Hit_SetDisabledByOwner(&a, kHitOwnerButtons, true);
  // The buttons' priority, 16, would come before the slider's 19, so the slider answers only
  // because the buttons are switched off.
  EXPECT_EQ(Hit_FindAt(5, 5, 0)->OwnerKind(), kHitOwnerSlider);
  Hit_SetDisabledByOwner(&a, -1, true);
  EXPECT_EQ(Hit_FindAt(5, 5, 0), nullptr);
  Hit_SetDisabledByOwner(&a, -1, false);
  EXPECT_NE(Hit_FindAt(5, 5, 0), nullptr);
  // The second argument narrows the removal, so one of the owner's two regions stays. With -1 both
  // would go.
  Hit_FreeByOwner(&a, 19);
  EXPECT_EQ(Hit_Count(), 1);
}

}  // namespace ui_regions_test
