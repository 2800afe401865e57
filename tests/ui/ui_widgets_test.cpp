// The widgets a player chooses with, driven by scripts in the real
// interpreter and by posted messages through the game's window procedure on
// the headless device: a choice list chosen by a click and by keys (its
// hover and chosen frames read back), a button group whose hovered and
// pressed frames are read back and whose click continues the script, a
// slider dragged and pressed on its track into a script variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/ops_widgets.h"
#include "scene/spr_props.h"
#include "tests/ui/ui_fixture.h"
#include "text/glyph_sprite.h"

namespace ui_widgets_test {

using uitest::UiTest;

std::vector<uint32_t> Crop(const std::vector<uint32_t>& px, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  std::vector<uint32_t> out;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) out.push_back(px[size_t(y) * kScreenWidth + size_t(x)]);
  return out;
}

uint32_t At(const std::vector<uint32_t>& px, int32_t x, int32_t gameY) {
  return px[size_t(gameY + kWindowBand) * kScreenWidth + size_t(x)] & 0xFFFFFFu;
}

class UiWidgets : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MakeWindow();
    MakeCursor();
    StartGraphics();
    StartText();
    Picture("scene", 1024, 614, 0xFF303030u);
    Picture("line", 400, 60, 0xFF204060u);
    Picture("lineh", 400, 60, 0xFF60A0E0u);
  }
};

// Two answers; the first goes to @left, the second to @right. b1[0] is the
// path the story took.
constexpr const char kChoiceScript[] =
    "  spradd 1, file\"scene\", 0\n"
    "  choicestyle.hover file\"line\", file\"lineh\", =0xFFFFFF, =0xFFFF00, =0xFF4040\n"
    "  choicenew\n"
    "  choice text\"Left\", @left\n"
    "  choice text\"Right\", @right\n"
    "  choiceopen\n"
    "  set b1[0], 9\n"
    "  end\n"
    "left:\n"
    "  set b1[0], 1\n"
    "  waitinput\n"
    "right:\n"
    "  set b1[0], 2\n"
    "  waitinput\n";

TEST_F(UiWidgets, AChoiceListChosenByAClickBranchesTheStory) {
  g_MouseCursor->SetMoveSpeed(1000);
  LoadText(kChoiceScript);
  EXPECT_FALSE(Run());
  ASSERT_EQ(g_WaitState, kWaitChoiceList);
  ASSERT_NE(g_ChoiceList, nullptr);
  ASSERT_EQ(g_ChoiceList->Count(), 2);
  // Two lines of 60 with a gap of 4, centred: tops 243 and 307.
  EXPECT_EQ(g_ChoiceList->LineRect(0)->top, 243);
  EXPECT_EQ(g_ChoiceList->LineRect(1)->top, 307);
  EXPECT_EQ(g_ChoiceList->LineRect(0)->left, 312);
  EXPECT_EQ(g_ChoiceList->GlyphCount(0), 4);
  // The pointer eases towards the first line.
  EXPECT_TRUE(g_MouseCursor->KeepVisible());
  EXPECT_TRUE(g_MouseCursor->Moving());
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_FALSE(g_MouseCursor->Moving());
  EXPECT_EQ(g_MouseCursor->PointerX(), 512);
  EXPECT_EQ(g_MouseCursor->PointerY(), 273);
  EXPECT_EQ(g_ChoiceList->HoveredItem(), 0) << "the warp's move reached the list";

  // The second line hovered: its hover background and hover colour.
  MoveTo(512, 330);
  EXPECT_EQ(g_ChoiceList->HoveredItem(), 1);
  Frame();
  const std::vector<uint32_t> hover = ReadBack();
  EXPECT_EQ(At(hover, 320, 250), 0x204060u);
  EXPECT_EQ(At(hover, 320, 320), 0x60A0E0u);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "choice_hover.ppm", Crop(hover, 312, 243 + 27, 400, 124), 400,
                              124);

  Click(512, 330);
  EXPECT_EQ(g_ChoiceList, nullptr) << "a choice deletes the list";
  EXPECT_EQ(g_VarBank1[0], 2);
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_FALSE(g_MouseCursor->KeepVisible());
}

TEST_F(UiWidgets, AChoiceListChosenByKeysShowsTheChosenColourAndBranches) {
  LoadText(kChoiceScript);
  EXPECT_FALSE(Run());
  ASSERT_EQ(g_WaitState, kWaitChoiceList);
  Key(kVkDown);  // no line yet: line 0
  EXPECT_EQ(g_ChoiceList->HoveredItem(), 0);
  Key(kVkUp);  // wraps to the last line
  EXPECT_EQ(g_ChoiceList->HoveredItem(), 1);
  Key(kVkDown);
  EXPECT_EQ(g_ChoiceList->HoveredItem(), 0);
  // The chosen colour, as Enter leaves it, on the frame.
  ASSERT_EQ(g_ChoiceList->OnKey(kVkReturn), g_ChoiceList->Value(0));
  Frame();
  const std::vector<uint32_t> chosen = ReadBack();
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "choice_chosen.ppm", Crop(chosen, 312, 243 + 27, 400, 124),
                              400, 124);
  Key(kVkReturn);
  EXPECT_EQ(g_ChoiceList, nullptr);
  EXPECT_EQ(g_VarBank1[0], 1);
}

TEST_F(UiWidgets, ChoiceLinesShareTheScreenAndASeventhTallLineIsRefused) {
  Picture("tall", 300, 100, 0xFF808080u);
  CTextBrunch list;
  ChoiceStyle style;
  style.background = "tall";
  list.SetStyle(style);
  EXPECT_EQ(list.AddChoice("A", 1), 0);
  EXPECT_EQ(list.LineRect(0)->top, 257);
  list.AddChoice("B", 2);
  list.AddChoice("C", 3);
  EXPECT_EQ(list.LineRect(0)->top, 151);
  EXPECT_EQ(list.LineRect(1)->top, 255);
  EXPECT_EQ(list.LineRect(2)->top, 359);
  list.AddChoice("D", 4);
  list.AddChoice("E", 5);
  EXPECT_EQ(list.AddChoice("F", 6), 5);
  EXPECT_EQ(list.LineRect(0)->top, 1) << "six lines with a gap of 2";
  EXPECT_EQ(list.LineRect(1)->top, 103);
  EXPECT_EQ(list.AddChoice("G", 7), 0);
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.AddChoice(nullptr, 1), 0);
  // Five double-byte characters make five glyphs, centred in 1024.
  CTextBrunch wide;
  wide.SetStyle(style);
  wide.AddChoice("\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8", 1);
  ASSERT_EQ(wide.GlyphCount(0), 5);
  int32_t x0 = 0, y0 = 0, x4 = 0, y4 = 0;
  Txt_GetGlyphPosition(wide.Glyph(0, 0), &x0, &y0);
  Txt_GetGlyphPosition(wide.Glyph(0, 4), &x4, &y4);
  const int32_t w = wide.Glyph(0, 4)->cellW;
  EXPECT_EQ(x0, (1024 - 5 * w) / 2);
  EXPECT_EQ(x4 + w - x0, 5 * w);
  // Enter with no line only highlights line 0; Left on line 0 wraps.
  EXPECT_EQ(list.OnKey(kVkReturn), -1);
  EXPECT_EQ(list.HoveredItem(), 0);
  list.OnKey(kVkLeft);
  EXPECT_EQ(list.HoveredItem(), 5);
  list.OnKey(kVkRight);
  EXPECT_EQ(list.HoveredItem(), 0);
  EXPECT_EQ(list.Choose(3), 4);
  EXPECT_EQ(list.Choose(9), -1) << "a line outside the list";
}

TEST_F(UiWidgets, AChoiceListWithoutLinesDoesNotHoldTheScript) {
  LoadText(
      "  choicenew\n"
      "  choice text\"Nowhere\", =6\n"
      "  choiceopen\n"
      "  set b1[0], 5\n"
      "  waitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 5);
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_ChoiceList->Count(), 0) << "a line whose target is no instruction is left out";
}

// A button picture of three rows (normal, hovered, pressed) and its
// animation: version 2, sections by button state.
class UiButtons : public UiWidgets {
 protected:
  void SetUp() override {
    UiWidgets::SetUp();
    std::vector<uint32_t> px(size_t(120) * 120);
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 120; ++x)
        px[size_t(y) * 120 + x] = y < 40 ? 0xFF808080u : y < 80 ? 0xFFE0C040u : 0xFFE04040u;
    WriteImage("btn.th", 120, 120, px);
    WriteAnm("btn.anm",
             "anm 2\n"
             "section 0 rest\nsection 1 rest\nsection 2 hover\nsection 3 rest\nsection 4 press\n"
             "stream rest\n  src 0 0\n  end\n"
             "stream hover\n  src 0 40\n  end\n"
             "stream press\n  src 0 80\n  wait 102\n  end\n");
    for (const char* name : {"b1", "b2"}) {
      const int32_t x = name[1] == '1' ? 300 : 600;
      WriteDef(name, "src = btn.th\nclip = 0, 0, 120, 40\nxcenter = 0\nycenter = 0\nxpos = " + std::to_string(x) +
                         "\nypos = 400\nanime = btn.anm\n");
    }
  }
};

constexpr const char kButtonScript[] =
    "  spradd 1, file\"scene\", 0\n"
    "  btn 0, 255, 300, 400, 420, 440, file\"b1\", @yes\n"
    "  btn 0, 255, 600, 400, 720, 440, file\"b2\", @no\n"
    "  btnshow 0, 1\n"
    "  set b1[0], 9\n"
    "  end\n"
    "yes:\n"
    "  set b1[0], 1\n"
    "  waitinput\n"
    "no:\n"
    "  set b1[0], 2\n"
    "  waitinput\n";

TEST_F(UiButtons, AButtonGroupShowsItsHoverAndPressAndItsClickContinuesTheScript) {
  LoadText(kButtonScript);
  EXPECT_FALSE(Run());
  ASSERT_EQ(g_WaitState, kWaitButtonGroup);
  CButton* g = g_ScriptButtons[0];
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->IsActive());
  EXPECT_EQ(g->ButtonCount(), 2);
  for (int i = 0; i < 3; ++i) Pass();
  const std::vector<uint32_t> rest = ReadBack();
  EXPECT_EQ(At(rest, 310, 410), 0x808080u);
  EXPECT_EQ(g->Button(0)->state, kButtonNormal);

  MoveTo(350, 420);
  EXPECT_EQ(g->HoveredItem(), 0);
  EXPECT_EQ(g->Button(0)->state, kButtonHovered);
  for (int i = 0; i < 3; ++i) Pass();
  const std::vector<uint32_t> hover = ReadBack();
  EXPECT_EQ(At(hover, 310, 410), 0xE0C040u);
  EXPECT_EQ(At(hover, 610, 410), 0x808080u);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "button_hover.ppm", Crop(hover, 280, 400 + 27, 460, 60), 460,
                              60);

  // The click: the script goes on at the button's value once its press has played.
  Click(350, 420);
  EXPECT_EQ(g->Button(0)->state, kButtonPressed);
  EXPECT_EQ(g_WaitState, kWaitClickedButton);
  Pass();
  const std::vector<uint32_t> pressed = ReadBack();
  EXPECT_EQ(At(pressed, 310, 410), 0xE04040u);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "ui" / "button_pressed.ppm", Crop(pressed, 280, 400 + 27, 460, 60),
                              460, 60);
  for (int i = 0; i < 12 && g_WaitState != kWaitInput; ++i) Pass();
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_NE(g_ScriptButtons[0], nullptr) << "click mode 1 keeps the group";
}

TEST_F(UiButtons, KeysMoveTheHoverAndEnterChoosesWithTheAfterClickActionDelete) {
  std::string script = kButtonScript;
  script.replace(script.find("btnshow 0, 1"), 12, "btnshow 0, 0");
  LoadText(script);
  EXPECT_FALSE(Run());
  for (int i = 0; i < 2; ++i) Pass();
  // Frames pass between the keys, as they do between a player's presses:
  // a button that was just left is selectable again once its leaving ends.
  auto key = [this](int32_t k) {
    Key(k);
    for (int i = 0; i < 3; ++i) Pass();
  };
  key(kVkRight);  // no hover yet: the first selectable button
  CButton* g = g_ScriptButtons[0];
  EXPECT_EQ(g->HoveredItem(), 0);
  key(kVkRight);
  EXPECT_EQ(g->HoveredItem(), 1);
  key(kVkRight);
  EXPECT_EQ(g->HoveredItem(), 0) << "wraps over the empty slots";
  key(kVkLeft);
  EXPECT_EQ(g->HoveredItem(), 1);
  Key(kVkReturn);
  EXPECT_EQ(g_WaitState, kWaitClickedButton);
  for (int i = 0; i < 12 && g_WaitState != kWaitInput; ++i) Pass();
  EXPECT_EQ(g_VarBank1[0], 2);
  EXPECT_EQ(g_ScriptButtons[0], nullptr) << "click mode 0 deletes the group after its animation";
}

TEST_F(UiButtons, GroupEdgeCasesOfIndexesChecksSuspensionAndTheSnapshot) {
  CButton g(5, 0);
  ButtonDescriptor d;
  d.imageName = "b1";
  d.rect = HitRect{0, 0, 10, 10};
  d.value = 40;
  EXPECT_EQ(g.AddButton(0, d), 0);
  EXPECT_EQ(g.AddButton(300, d), 1) << "past 254: the first empty slot";
  d.value = 41;
  EXPECT_EQ(g.AddButton(0, d), 0) << "an occupied slot is replaced";
  EXPECT_EQ(g.Button(0)->value, 41);
  EXPECT_EQ(g.ButtonCount(), 2);
  d.imageName = "no-such-picture";
  EXPECT_EQ(g.AddButton(7, d), -1);
  EXPECT_EQ(g.Button(7), nullptr);
  // A check button: pressed twice it is unchecked again.
  d.imageName = "b1";
  d.value = static_cast<int32_t>(0xFFFF0101u);
  ASSERT_EQ(g.AddButton(5, d), 5);
  g.Show(1);
  for (int i = 0; i < 3; ++i) Frame();  // the appearing animations end
  EXPECT_EQ(g.Press(5), -1);
  EXPECT_TRUE(g.IsChecked(5));
  g.Press(5);
  EXPECT_FALSE(g.IsChecked(5));
  EXPECT_FALSE(g.IsChecked(0)) << "a push button is never checked";
  // With buttons in 0 and 5 and the hover on 5, Right wraps to 0.
  g.RemoveButton(1);
  g.SetHover(5);
  for (int i = 0; i < 3; ++i) Frame();
  bool anim = false;
  g.OnKey(kVkRight, &anim);
  EXPECT_EQ(g.HoveredItem(), 0);
  // Suspended: no keys, no hover; Show resumes without appearing again.
  g.Suspend();
  EXPECT_FALSE(g.IsActive());
  EXPECT_EQ(g.OnKey(kVkReturn, &anim), -1);
  EXPECT_EQ(g.Choose(0), -1);
  g.Show(3);
  EXPECT_TRUE(g.IsActive());
  EXPECT_EQ(g.HoveredItem(), -1) << "the hover is dropped";
  EXPECT_EQ(g.Button(0)->state, kButtonLeaving) << "no appearing animation again";
  EXPECT_EQ(g.AfterClickAction(), 3);
  // Indexes outside the group are refused.
  EXPECT_EQ(g.Choose(254), -1);
  EXPECT_EQ(g.SetButtonState(300, 1, true), -1);
  EXPECT_FALSE(g.MoveButtonTo(200, 0, 0));
  // The snapshot.
  EXPECT_EQ(Ui_SaveButtonGroup(&g, nullptr, 0), kButtonSnapshotBytes);
  EXPECT_EQ(Ui_SaveButtonGroup(nullptr, nullptr, 0), 0u) << "no group";
  std::vector<uint8_t> snap(kButtonSnapshotBytes);
  EXPECT_EQ(Ui_SaveButtonGroup(&g, snap.data(), 100), 0u);
  ASSERT_EQ(Ui_SaveButtonGroup(&g, snap.data(), uint32_t(snap.size())), kButtonSnapshotBytes);
  EXPECT_EQ(Ui_RestoreButtonGroup(nullptr, snap.data(), uint32_t(snap.size())), 0u);
  EXPECT_EQ(Ui_RestoreButtonGroup(&g, snap.data(), 100), 0u);
  char name[32];
  EXPECT_STREQ(Ui_ButtonGroupName(snap.data(), 8, name), "");
}

TEST_F(UiButtons, ASceneButtonSurvivesTheSaveOfItsGroupAndASpriteDestroyedDropsItsButton) {
  LoadText(
      "  btn 3, 2, 300, 400, 420, 440, file\"b1\", @x\n"
      "  btnshow 3, 1\n"
      "  waitinput\n"
      "x:\n"
      "  waitinput\n");
  Run();
  CButton* g = g_ScriptButtons[3];
  ASSERT_NE(g, nullptr);
  std::vector<uint8_t> snap(kButtonSnapshotBytes);
  ASSERT_EQ(Ui_SaveButtonGroup(g, snap.data(), uint32_t(snap.size())), kButtonSnapshotBytes);
  CButton copy(3, 0);
  ASSERT_EQ(Ui_RestoreButtonGroup(&copy, snap.data(), uint32_t(snap.size())), kButtonSnapshotBytes);
  ASSERT_NE(copy.Button(2), nullptr);
  EXPECT_EQ(copy.Button(2)->sprite, g->Button(2)->sprite) << "the scene sprite came back by its id";
  EXPECT_TRUE(copy.IsActive());
  copy.RemoveBySprite(copy.Button(2)->sprite);
  // Destroying the sprite by other code drops the script group's button.
  Sprite* s = g->GetButtonSprite(2);
  ASSERT_NE(s, nullptr);
  Spr_Destroy(s, true);
  EXPECT_EQ(g->Button(2), nullptr);
  EXPECT_EQ(g->ButtonCount(), 0);
}

TEST_F(UiWidgets, ASliderDraggedByPostedMovesSetsItsVariable) {
  Picture("bar", 220, 20, 0xFF406040u);
  Picture("thumb", 20, 20, 0xFFE0E0E0u);
  // Slider 0, horizontal (axis 1), bar at (100, 300), thumb on the track
  // start, track 200, values 0..1000, steps 10 and 100, into b1[3]. A file
  // operand is a plain number, so it also serves where a value is read.
  LoadText(
      "  slider.full 0, file\"bar\", file\"thumb\", 100, 300, 0, 0, 220, 20, 100, 300, 0, 0, 20, 20, 200, 0, 1000, "
      "10, 100, 1, 1, =0x10000003\n"
      "  slidershow 0\n"
      "  slidershown 0\n"
      "  set b1[4], res\n"
      "  waitinput\n");
  EXPECT_FALSE(Run());
  CScrollBar* s = g_ScriptScrollBars[0];
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->IsSetUp());
  EXPECT_EQ(g_VarBank1[4], 1);
  EXPECT_EQ(s->Range(), 1000);
  // Press on the thumb's middle, drag by 100 pixels: position 500.
  MoveTo(110, 310);
  EXPECT_EQ(s->HoveredItem(), kHitItemThumb);
  Post(kWmLButtonDown, kMkLButton, Pos(110, 310));
  Pump();
  EXPECT_TRUE(s->Dragging());
  for (int32_t x : {130, 170, 210}) MoveTo(x, 312);
  EXPECT_EQ(s->Position(), 500);
  EXPECT_EQ(g_VarBank1[3], 500) << "event 9 pushed the value into the variable";
  // Past the end the thumb stops at the end: the range.
  MoveTo(400, 310);
  EXPECT_EQ(g_VarBank1[3], 1000);
  EXPECT_EQ(s->ThumbCoordinate(), 300);
  Post(kWmLButtonUp, 0, Pos(400, 310));
  Pump();
  EXPECT_FALSE(s->Dragging());
  EXPECT_EQ(g_WaitState, kWaitInput);
  // A press on the track puts the thumb's middle under the pointer.
  MoveTo(160, 310);
  EXPECT_EQ(s->HoveredItem(), kHitItemTrack);
  Post(kWmLButtonDown, kMkLButton, Pos(160, 310));
  Post(kWmLButtonUp, 0, Pos(160, 310));
  Pump();
  EXPECT_EQ(s->Position(), 250);
  EXPECT_EQ(g_VarBank1[3], 250);
  // The frame shows the thumb where the value put it.
  Frame();
  const std::vector<uint32_t> px = ReadBack();
  EXPECT_EQ(At(px, 150 + 5, 305), 0xE0E0E0u);
  EXPECT_EQ(At(px, 120, 305), 0x406040u);
}

}  // namespace ui_widgets_test

namespace ui_widgets_test {

TEST_F(UiButtons, SlotsOutsideTheirTablesDoNothingAndTheScriptGoesOn) {
  LoadText(
      "  setres 7\n"
      "  btn -1, 0, 0, 0, 10, 10, file\"b1\", @end\n"
      "  btnshow 0, 1\n"           // no group 0: no wait
      "  btnhide 40\n"
      "  btnenable 50, 0, 1\n"
      "  btnremove 32, 0\n"
      "  btnmove 99, 0, 5, 5\n"
      "  btnalpha -3, 0, 100\n"
      "  btncursor 70, 0\n"
      "  btnactive 77\n"
      "  set b1[0], res\n"
      "  setres 7\n"
      "  btnexists -1\n"
      "  set b1[1], res\n"
      "  setres 7\n"
      "  sliderset 11, 5\n"
      "  slidershow -1\n"
      "  sliderhide 10\n"
      "  slideritem 12, file\"b1\", 1\n"
      "  slidershown 99\n"
      "  set b1[2], res\n"
      "  choice text\"no list\", @end\n"
      "  choiceopen\n"
      "  btnmaskadd 3, 0, file\"b1\", @end\n"
      "  set b1[3], 1\n"
      "end:\n"
      "  waitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitInput);
  EXPECT_EQ(g_VarBank1[0], 0) << "an empty slot is not active";
  EXPECT_EQ(g_VarBank1[1], 0);
  EXPECT_EQ(g_VarBank1[2], 7) << "an empty slider slot leaves the result";
  EXPECT_EQ(g_VarBank1[3], 1);
  for (CButton* b : g_ScriptButtons) EXPECT_EQ(b, nullptr);
  EXPECT_EQ(g_ChoiceList, nullptr);
}

TEST_F(UiButtons, LeavingALevelAndARestartDeleteTheirGroupsAndTheChoiceList) {
  LoadText(
      "  btn 40, 0, 0, 0, 10, 10, file\"b1\", @a\n"   // a new group in slot 1, level 0
      "  levelcall #deeper\n"
      "  waitinput\n"
      "deeper:\n"
      "  btn 2, 0, 0, 0, 10, 10, file\"b1\", @a\n"    // level 1
      "  btn 0, 0, 0, 0, 10, 10, file\"b2\", @a\n"    // level 1
      "  choicenew\n"
      "  clearlevel\n"
      "  set b1[0], 1\n"
      "  waitinput\n"
      "a:\n"
      "  waitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_ScriptLevel, 1);
  EXPECT_NE(g_ScriptButtons[1], nullptr) << "level 0 stays";
  EXPECT_EQ(g_ScriptButtons[2], nullptr) << "level 1 goes with 0x01001201";
  EXPECT_EQ(g_ScriptButtons[0], nullptr);
  ASSERT_NE(g_ChoiceList, nullptr);
  // The restart takes group 0 and the choice list.
  g_ScriptButtons[0] = new CButton(0, 0);
  LoadText("  restart\n  waitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_ScriptButtons[0], nullptr);
  EXPECT_EQ(g_ChoiceList, nullptr);
  EXPECT_NE(g_ScriptButtons[1], nullptr);
}

}  // namespace ui_widgets_test
