// Script popup menus on the headless device: a bottom panel hidden behind
// its edge slides out when the pointer reaches its strip, answers a bound key
// and a click by calling the item's label in the interpreter, and slides back;
// child panels, toggles and radio pairs, clicks that miss every panel. The
// slid-out panel is read back from the frame (golden image).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/spr_props.h"
#include "tests/ui/ui_fixture.h"

namespace ui_menu_test {

using uitest::UiTest;

class UiMenu : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MakeWindow();
    MakeCursor();
    StartGraphics();
    Picture("mbg", 300, 100, 0xFF203040u);
    // Item pictures stand where their definitions put them within the panel.
    Picture("mi0", 80, 40, 0xFFC04040u, 10, 30);
    Picture("mi1", 80, 40, 0xFF40C040u, 110, 30);
    Picture("sub", 120, 60, 0xFF4040C0u);
    Picture("si", 100, 20, 0xFFE0E0E0u, 10, 10);
    Picture("scene", 1024, 614, 0xFF808080u);
  }
  static int32_t PanelY(int32_t key) {
    CPopupMenu* p = Menu_Find(key);
    return p ? p->Y() : -9999;
  }
};

// Panel 1 docked at the bottom, hidden behind it (dock 0x10002): its strip
// is y >= 560, its slide-back region y < 500. Item keys 'A' and 'B'.
constexpr const char kScript[] =
    "  spradd 1, file\"scene\", 0\n"
    "  menureset 1\n"
    "  menubg 1, file\"mbg\", 0, 0x10002, 560, 500\n"
    "  menuitem 1, -1, 10, 30, 80, 40, 3, file\"mi0\", 0x41, @pick0\n"
    "  set b1[5], res\n"
    "  menuitem 1, -1, 110, 30, 80, 40, 3, file\"mi1\", 0x42, @pick1\n"
    "  set b1[6], res\n"
    "  menuopen 1\n"
    "idle:\n"
    "  waitinput\n"
    "  jump @idle\n"
    "pick0:\n"
    "  add b1[0], 1\n"
    "  ret\n"
    "pick1:\n"
    "  add b1[1], 1\n"
    "  ret\n";

TEST_F(UiMenu, ABottomPanelSlidesOutAnswersItsKeysAndClicksAndDocksAgain) {
  g_OptionWord |= kOptFullScreen;  // the script opens its panels in auto-hide mode
  LoadText(kScript);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[5], 0);
  EXPECT_EQ(g_VarBank1[6], 1);
  CPopupMenu* p = Menu_Find(1);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->IsOpen());
  EXPECT_TRUE(p->AutoHide());
  EXPECT_EQ(p->Y(), 614) << "hidden behind the bottom edge";
  ASSERT_NE(Hit_First(), nullptr);
  Frame();

  // The strip: the panel slides up by 21, 21, 21, 21 and 16 pixels.
  MoveTo(500, 600);
  EXPECT_TRUE(p->IsSliding());
  std::vector<int32_t> ys;
  for (int i = 0; i < 5; ++i) {
    Frame();
    ys.push_back(PanelY(1));
  }
  EXPECT_EQ(ys, (std::vector<int32_t>{593, 572, 551, 530, 514}));
  EXPECT_FALSE(p->IsSliding());
  EXPECT_TRUE(p->IsSlidOut());
  EXPECT_EQ(Menu_SlidingCount(), 0);

  // Hovering the second item; the frame shows the panel over the scene.
  MoveTo(150, 560);
  EXPECT_EQ(p->HoveredItem(), 1);
  Frame();
  const std::vector<uint32_t> px = ReadBack();
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "menu_slid_out.ppm", px, kScreenWidth,
                              kWindowClientHeight);

  // Its key calls the item's label; the chain collapses and the panel docks.
  Key('B');
  EXPECT_EQ(g_VarBank1[1], 1);
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_FALSE(p->IsSlidOut());
  EXPECT_EQ(p->Y(), 614);
  // An unbound key is no route's.
  Key('C');
  EXPECT_EQ(g_VarBank1[0] + g_VarBank1[1], 1);

  // Out again, and a click on the first item.
  MoveTo(500, 605);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(p->IsSlidOut());
  Click(50, 560);
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(p->Y(), 614);

  // Out again; moving up past the hide offset slides it back at once.
  MoveTo(500, 605);
  for (int i = 0; i < 5; ++i) Frame();
  MoveTo(500, 400);
  EXPECT_FALSE(p->IsSlidOut());
  EXPECT_EQ(p->Y(), 614);

  // Windowed play (auto-hide off) stands the panel out at its edge.
  Menu_SetAutoHideAll(false);
  EXPECT_EQ(p->Y(), 514);
  MoveTo(150, 560);
  EXPECT_EQ(p->HoveredItem(), 1);
  Key('A');
  EXPECT_EQ(g_VarBank1[0], 2);
  EXPECT_EQ(p->Y(), 514) << "without auto-hide the panel stays";
}

TEST_F(UiMenu, ChildPanelsOpenAtTheirItemAndHoverMovesBetweenThem) {
  CPopupMenu* top = Menu_Create(10);
  CPopupMenu* a = Menu_Create(11);
  CPopupMenu* b = Menu_Create(12);
  ASSERT_TRUE(top && a && b);
  ASSERT_TRUE(top->SetBackground("mbg", kMenuDocked, kMenuEdgeTop, 0, 0));
  ASSERT_EQ(top->AddItem(-1, "mi0", 10, 30, 80, 40), 0);
  ASSERT_EQ(top->AddItem(-1, "mi1", 110, 30, 80, 40), 1);
  top->SetItemAction(0, kMenuActionChild, 3, 11, 0, 0);
  top->SetItemAction(1, kMenuActionChild, 3, 12, 0, 0);
  // Free panels below their item.
  ASSERT_TRUE(a->SetBackground("sub", kMenuFree1, kMenuEdgeBottom, 0, 0));
  ASSERT_EQ(a->AddItem(-1, "si", 10, 10, 100, 20), 0);
  a->SetItemAction(0, kMenuActionPlain, 3, 0x100, 0, 0);
  ASSERT_TRUE(b->SetBackground("sub", kMenuFree1, kMenuEdgeBottom, 0, 0));
  ASSERT_EQ(b->AddItem(-1, "si", 10, 10, 100, 20), 0);
  b->SetItemAction(0, kMenuActionPlain, 3, 0x200, 0, 0);
  top->Open(false, nullptr);
  EXPECT_EQ(top->Y(), 0);

  // A click on item 0 opens panel 11 below it (absolutely placed).
  EXPECT_EQ(top->Select(0), -2);
  ASSERT_EQ(top->Child(), a);
  EXPECT_TRUE(a->IsOpen());
  EXPECT_EQ(a->X(), 10);
  EXPECT_EQ(a->Y(), 70);
  EXPECT_EQ(Menu_Current(), top);
  // Hovering item 1 closes 11 and opens 12.
  top->SetHover(1);
  EXPECT_FALSE(a->IsOpen());
  ASSERT_EQ(top->Child(), b);
  EXPECT_EQ(b->X(), 110);
  // Opened twice, a child lands in the same place.
  top->SetHover(0);
  top->SetHover(1);
  EXPECT_EQ(b->X(), 110);
  EXPECT_EQ(b->Y(), 70);
  // Leaving the top panel for the child keeps the child open.
  top->SetHover(-1);
  EXPECT_TRUE(b->IsOpen());
  // The child's item: its value, and the chain collapses.
  EXPECT_EQ(b->Choose(0), 0x200);
  EXPECT_FALSE(b->IsOpen());
  EXPECT_EQ(top->Child(), nullptr);
  EXPECT_TRUE(top->IsOpen()) << "a docked root stays open";
  // The same item twice closes its child again.
  top->Select(0);
  EXPECT_TRUE(a->IsOpen());
  top->Select(0);
  EXPECT_FALSE(a->IsOpen());
  // Indexes outside the panel are refused.
  EXPECT_EQ(top->Select(256), -1);
  EXPECT_EQ(top->Select(7), -1);
  EXPECT_FALSE(top->SetItemAction(256, 0, 3, 0, 0, 0));
  EXPECT_EQ(top->AddItem(300, "mi0", 0, 0, 1, 1), -1);
  // Deleting an open child leaves the parent without it.
  top->Select(0);
  Menu_Delete(11);
  EXPECT_EQ(top->Child(), nullptr);
  EXPECT_EQ(top->Select(0), -2);
  EXPECT_EQ(top->Child(), nullptr) << "no panel of that key any more";
}

TEST_F(UiMenu, TogglesFormARadioPairWhenTheDockTypeHasBitZero) {
  for (int32_t dock : {kMenuEdgeTop, kMenuEdgeBottom}) {
    SCOPED_TRACE(dock);
    CPopupMenu* p = Menu_Create(20 + dock);
    ASSERT_TRUE(p->SetBackground("mbg", kMenuDocked, dock, 0, 0));
    p->AddItem(-1, "mi0", 10, 30, 80, 40);
    p->AddItem(-1, "mi1", 110, 30, 80, 40);
    p->SetItemAction(0, kMenuActionToggle, 3, 1, 2, 0);
    p->SetItemAction(1, kMenuActionToggle, 3, 3, 4, 0);
    p->Open(false, nullptr);
    EXPECT_EQ(p->Select(0), 1);
    EXPECT_EQ(p->Select(1), 3);
    EXPECT_EQ(p->Item(0)->toggled, dock == kMenuEdgeBottom) << "odd dock types switch the other off";
    EXPECT_TRUE(p->Item(1)->toggled);
    EXPECT_EQ(p->Select(1), 4);
    EXPECT_FALSE(p->Item(1)->toggled);
  }
}

TEST_F(UiMenu, AClickOutsideEveryPanelClosesFreePanelsAndDocksTheOthers) {
  g_OptionWord |= kOptFullScreen;
  LoadText(kScript);
  Run();
  CPopupMenu* p = Menu_Find(1);
  CPopupMenu* free = Menu_Create(2);
  ASSERT_TRUE(free->SetBackground("sub", kMenuFree2, kMenuEdgeRight, 0, 0));
  free->AddItem(-1, "si", 0, 0, 100, 20);
  free->SetItemAction(0, kMenuActionPlain, 3, 5, 0, 0);
  free->Open(true, nullptr);
  MoveTo(500, 600);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(p->IsSlidOut());
  Click(700, 300);
  EXPECT_FALSE(free->IsOpen());
  EXPECT_FALSE(p->IsSlidOut());
  EXPECT_EQ(g_WaitState, kWaitInput);
  // A press that misses the current chain collapses it too.
  MoveTo(500, 600);
  for (int i = 0; i < 5; ++i) Frame();
  p->Select(0);  // a plain item: the panel is not current
  EXPECT_EQ(Menu_Current(), nullptr);
  // Suspending removes its regions and route; resuming binds them again.
  p->SetSuspended(true);
  EXPECT_TRUE(p->IsSuspended());
  const int32_t routes = Inp_RouteCount();
  Key('A');
  EXPECT_EQ(g_VarBank1[0], 0);
  p->SetSuspended(false);
  EXPECT_EQ(Inp_RouteCount(), routes + 1);
  Key('A');
  EXPECT_EQ(g_VarBank1[0], 1);
  // Deleting every panel leaves no region or route behind.
  Menu_DeleteAll();
  EXPECT_EQ(Inp_RouteCount(), 0);
  EXPECT_EQ(Hit_Count(), 0);
}

}  // namespace ui_menu_test
