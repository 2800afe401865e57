// The hit regions, hot spots and the cursor object through the game's window
// procedure: posted pointer and key messages pass the real input routing,
// which asks the regions, and hot-spot labels run in the real interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/ui_fixture.h"

namespace ui_input_test {

using uitest::UiTest;

// A widget standing in for the ones to come: its hover and choices are logged.
class LoggedOwner : public HitOwner {
 public:
  LoggedOwner(int32_t id, int32_t value) : id_(id), value_(value) {}
  int32_t HoveredItem() const override { return hovered; }
  void SetHover(int32_t index) override { hovered = index == -2 ? 0 : index; }
  int32_t Choose(int32_t index) override {
    chosen.push_back(index == -2 ? hovered : index);
    return value_;
  }
  int32_t OwnerId() const override { return id_; }
  int32_t hovered = -1;
  std::vector<int32_t> chosen;

 private:
  int32_t id_, value_;
};

CHitRegion* Region(LoggedOwner* o, int32_t kind, int32_t priority, int32_t level, std::vector<HitRect> rects) {
  CHitRegion* r = Hit_Create(priority, level);
  r->SetOwner(kind, o);
  r->SetShape(kHitShapeRects, nullptr);
  for (size_t i = 0; i < rects.size(); ++i) r->SetRect(rects[i], int32_t(i));
  return r;
}

// What the click's answer was, as the input routing got it.
struct Clicks {
  static inline std::vector<std::vector<int32_t>> seen;
  static void Install() {
    seen.clear();
    InputServices& in = g_InputServices;
    static int32_t (*real)(int32_t*, int32_t*, int32_t*) = nullptr;
    real = in.hitChooseFocused;
    in.hitChooseFocused = [](int32_t* owner, int32_t* item, int32_t* value) {
      const int32_t kind = real(owner, item, value);
      seen.push_back({kind, *owner, *item, *value});
      return kind;
    };
  }
};

class UiInput : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MakeWindow();
    MakeCursor();
    Clicks::Install();
  }
};

TEST_F(UiInput, TheRegionOfHighestPriorityAtTheLevelTakesTheFocusAndTheClickReportsIt) {
  LoadText("waitinput\nend\n");
  Run();
  // Three overlapping regions: A at level 1 (not the script's), B and C at
  // level 0 and -1; B's priority is the lower, so it is asked first.
  LoggedOwner a(0x10050001, 11), b(0x10050002, 22), c(0x10050003, 33);
  Region(&a, kHitOwnerButtons, 1, 1, {{0, 0, 400, 400}});
  Region(&b, kHitOwnerButtons, 5, 0, {{0, 0, 10, 10}, {100, 100, 300, 300}});
  Region(&c, kHitOwnerButtons, 9, -1, {{0, 0, 400, 400}});
  std::vector<std::pair<int32_t, int32_t>> commands;
  static std::vector<std::pair<int32_t, int32_t>>* log = &commands;
  g_InputServices.saveScreenCommand = [](int32_t n, int32_t item) { log->push_back({n, item}); };

  MoveTo(150, 150);
  EXPECT_EQ(a.hovered, -1) << "level 1 does not answer at level 0";
  EXPECT_EQ(b.hovered, 1);
  EXPECT_EQ(c.hovered, -1);
  Click(150, 150);
  ASSERT_EQ(Clicks::seen.size(), 1u);
  EXPECT_EQ(Clicks::seen[0], (std::vector<int32_t>{2, 0x10050002, 1, 22})) << "a button: owner id, item, value";
  EXPECT_EQ(b.chosen, (std::vector<int32_t>{1}));
  EXPECT_EQ(commands, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}}));

  // Outside B, C takes the focus in the same move.
  MoveTo(350, 350);
  EXPECT_EQ(b.hovered, -1);
  EXPECT_EQ(c.hovered, 0);
  // One level deeper, A answers first.
  g_ScriptLevel = 1;
  MoveTo(351, 350);
  EXPECT_EQ(a.hovered, 0);
  EXPECT_EQ(c.hovered, -1);
  g_ScriptLevel = 0;
  // Nothing under the pointer: a click finds no focus and reaches the wait.
  MoveTo(700, 500);
  Click(700, 500);
  ASSERT_EQ(Clicks::seen.size(), 2u);
  EXPECT_EQ(Clicks::seen.back()[0], 0);
  EXPECT_EQ(g_WaitState, kWaitInput);
}

TEST_F(UiInput, AHotSpotsEnterAndLeaveLabelsRunOnceEach) {
  // Bank 1 element 0 counts entries, element 1 leaves; res holds the key.
  LoadText(
      "  hotspot 7, 100, 100, 200, 100, @in, @out\n"
      "  set b1[2], res\n"
      "idle:\n"
      "  waitinput\n"
      "  jump @idle\n"
      "in:\n"
      "  add b1[0], 1\n"
      "  ret\n"
      "out:\n"
      "  add b1[1], 1\n"
      "  ret\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[2], 7);
  ASSERT_EQ(Hit_HotSpotCount(), 1);
  MoveTo(10, 10);
  EXPECT_EQ(g_VarBank1[0], 0);
  MoveTo(150, 150);
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_WaitState, kWaitInput) << "the label returned to the wait";
  MoveTo(160, 160);
  MoveTo(299, 199);
  EXPECT_EQ(g_VarBank1[0], 1) << "moves inside enter nothing again";
  EXPECT_EQ(g_VarBank1[1], 0);
  MoveTo(300, 150);
  EXPECT_EQ(g_VarBank1[1], 1);
  MoveTo(500, 400);
  EXPECT_EQ(g_VarBank1[1], 1);
  EXPECT_EQ(g_VarBank1[0], 1);
}

TEST_F(UiInput, AHotSpotWhoseLabelIsNoInstructionIsRefusedAndTheScriptGoesOn) {
  LoadText(
      "  hotspot 3, 0, 0, 50, 50, =6, =0\n"
      "  set b1[0], res\n"
      "  hotspot 4, 0, 0, 50, 50, =0x7FFFFFF0, =0\n"
      "  set b1[1], res\n"
      "  hotspot 5, 0, 0, 0, 0, =0, =0\n"
      "  set b1[2], res\n"
      "  waitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], -1) << "an offset inside a word";
  EXPECT_EQ(g_VarBank1[1], -1) << "an offset past the script";
  EXPECT_EQ(g_VarBank1[2], 5) << "an empty rectangle is a hot spot that never answers";
  EXPECT_EQ(Hit_HotSpotCount(), 1);
  MoveTo(0, 0);
  EXPECT_EQ(g_WaitState, kWaitInput);
}

TEST_F(UiInput, TheCursorHidesAfterItsIdleFramesAndReappearsOnAMove) {
  LoadText("  cursoridle 5\n  cursorgetidle\n  set b1[0], res\n  waitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 5);
  EXPECT_EQ(g_MouseCursor->IdleFrames(), 5);
  MoveTo(100, 100);
  const int shown = PlatWin_GetCursorCount();
  ASSERT_GE(shown, 0);
  for (int i = 0; i < 4; ++i) g_MouseCursor->Update();
  EXPECT_TRUE(g_MouseCursor->SystemCursorShown());
  g_MouseCursor->Update();
  EXPECT_TRUE(g_MouseCursor->IdleHidden());
  EXPECT_FALSE(g_MouseCursor->SystemCursorShown());
  EXPECT_LT(PlatWin_GetCursorCount(), 0) << "the window took message 0x505 and hid the pointer";
  MoveTo(101, 100);
  g_MouseCursor->Update();
  EXPECT_TRUE(g_MouseCursor->SystemCursorShown());
  EXPECT_GE(PlatWin_GetCursorCount(), 0);
  // A press and a release count as activity too; while a choice list keeps
  // it visible, the pointer never hides.
  g_MouseCursor->SetKeepVisible(true);
  for (int i = 0; i < 50; ++i) g_MouseCursor->Update();
  EXPECT_TRUE(g_MouseCursor->SystemCursorShown());
  g_MouseCursor->SetKeepVisible(false);
  g_MouseCursor->Update();
  EXPECT_FALSE(g_MouseCursor->SystemCursorShown());
  Post(kWmLButtonDown, kMkLButton, Pos(101, 100));
  Pump();
  g_MouseCursor->Update();
  EXPECT_TRUE(g_MouseCursor->SystemCursorShown());
  Post(kWmLButtonUp, 0, Pos(101, 100));
  Pump();
}

TEST_F(UiInput, AnAutomaticMoveFollowsTheEasedCurveToItsTarget) {
  LoadText("  cursorspeed 1000\n  waitinput\n");
  EXPECT_FALSE(Run());
  MoveTo(100, 100);  // client (100, 127)
  g_MouseCursor->MoveTo(500, 300);  // client (500, 327)
  EXPECT_TRUE(g_MouseCursor->Moving());
  EXPECT_FLOAT_EQ(g_MouseCursor->MoveSteps(), 10.0f);
  std::vector<std::pair<int32_t, int32_t>> path;
  for (int i = 0; i < 6 && g_MouseCursor->Moving(); ++i) {
    g_MouseCursor->Update();
    int32_t x = 0, y = 0;
    ASSERT_TRUE(PlatWin_GetCursorPos(window_, &x, &y));
    path.push_back({x, y});
  }
  // Steps 7.67, 8.67, 9.67, then the target: start + 2t(1-t) 0.7 d + t^2 d.
  ASSERT_EQ(path.size(), 4u);
  auto at = [](float step) {
    const float t = step / 10.0f;
    const float f = 2 * t * (1 - t) * 0.7f + t * t;
    return std::pair<int32_t, int32_t>{int32_t(100 + f * 400), int32_t(127 + f * 200)};
  };
  EXPECT_EQ(path[0], at(10.0f * 2 / 3 + 1));
  EXPECT_EQ(path[1], at(10.0f * 2 / 3 + 2));
  EXPECT_EQ(path[2], at(10.0f * 2 / 3 + 3));
  EXPECT_EQ(path[3], (std::pair<int32_t, int32_t>{500, 327}));
  EXPECT_GT(path[0].first - 100, 300) << "more than three quarters of the way at the first frame";
  // The warp reaches the game as a pointer move of its own.
  Pump();
  EXPECT_EQ(g_MouseCursor->PointerX(), 500);
  EXPECT_EQ(g_MouseCursor->PointerY(), 300);
  // Speed 20000 is taken as 10000: a one-frame move; speed 0 moves nothing.
  g_MouseCursor->SetMoveSpeed(20000);
  EXPECT_EQ(g_MouseCursor->MoveSpeed(), 10000);
  g_MouseCursor->MoveTo(10, 10);
  g_MouseCursor->Update();
  EXPECT_FALSE(g_MouseCursor->Moving());
  int32_t x = 0, y = 0;
  PlatWin_GetCursorPos(window_, &x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 37);
  g_MouseCursor->SetMoveSpeed(0);
  g_MouseCursor->MoveTo(300, 300);
  EXPECT_FALSE(g_MouseCursor->Moving());
}

TEST_F(UiInput, TheCursorKindAndTheCursorObjectCanBeMadeAgainByTheScript) {
  LoadText("  cursorkind =2\n  cursornew\n  cursoridle 9\n  cursorkind =7\n  waitinput\n");
  CMouseCursor* before = g_MouseCursor;
  EXPECT_FALSE(Run());
  EXPECT_NE(g_MouseCursor, nullptr);
  (void)before;
  EXPECT_EQ(g_MouseCursor->Window(), window_);
  EXPECT_EQ(g_MouseCursor->IdleFrames(), 9);
  EXPECT_EQ(g_CursorKind, 7);
  EXPECT_EQ(g_MouseCursor->Kind(), 0) << "an unknown kind is refused";
  EXPECT_EQ(PlatWin_GetCursorShape(window_), 2);
}

TEST_F(UiInput, ASliderThumbPressedAndDraggedTakesMovesAndItsReleaseTurnsNoPage) {
  // A slider-like owner: the thumb is item 253 of its region.
  class Thumb : public LoggedOwner {
   public:
    Thumb() : LoggedOwner(3, 0) {}
    void BeginDrag(int32_t x, int32_t) override { from = x; }
    bool DragTo(int32_t x, int32_t) override {
      at = x;
      return true;
    }
    int32_t from = -1, at = -1;
  } thumb;
  CHitRegion* r = Hit_Create(19, 0);
  r->SetOwner(kHitOwnerSlider, &thumb);
  r->SetShape(kHitShapeRects, nullptr);
  r->SetRect(HitRect{100, 100, 120, 120}, kHitItemThumb);
  LoadText("  waitinput\n");
  Run();
  int32_t applied = -1;
  static int32_t* seen = &applied;
  g_InputServices.scrollBarApply = [](int32_t slot) { *seen = slot; };
  MoveTo(110, 110);
  EXPECT_EQ(thumb.hovered, kHitItemThumb);
  Post(kWmLButtonDown, kMkLButton, Pos(110, 110));
  Pump();
  EXPECT_EQ(g_MouseCursor->PressState(), 2);
  EXPECT_EQ(thumb.from, 110);
  MoveTo(180, 110);
  EXPECT_EQ(thumb.at, 180);
  EXPECT_EQ(applied, 3) << "event 9 reached the script slider's value";
  Post(kWmLButtonUp, 0, Pos(180, 110));
  Pump();
  EXPECT_FALSE(Hit_IsDragging());
  EXPECT_TRUE(Clicks::seen.empty()) << "the release belongs to the drag";
  EXPECT_EQ(g_WaitState, kWaitInput);
}

}  // namespace ui_input_test
