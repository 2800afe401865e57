// Sliders on the headless device: the value a track press, the keys and the
// wheel give for each axis type, default ranges, targets, a range or a track
// of 0, a full item table, and the snapshot's size and check.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/vm/vm_value.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "tests/ui/ui_fixture.h"

namespace ui_slider_test {

using uitest::UiTest;

class UiSlider : public UiTest {
 protected:
  // The graphics device has to be started before the pictures are made, and the sliders find these
  // pictures by name. The bars are 220 long, which leaves a track of 200 for a thumb of 20.
  void SetUp() override {
    UiTest::SetUp();
    StartGraphics();
    Picture("bar", 220, 20, 0xFF406040u);
    Picture("vbar", 20, 220, 0xFF406040u);
    Picture("thumb", 20, 20, 0xFFE0E0E0u);
    Picture("item", 16, 16, 0xFF8080FFu);
  }
  // A bar at (100, 300) with its thumb on the track start.
  static ScrollBarRecord Record(int32_t axis, int32_t kind, int32_t end) {
    ScrollBarRecord r;
    // The flags tell SetupBar which fields to take from the record. Where a flag is missing, the
    // slider works out a default instead.
    r.flags = kSliderBarPosGiven | kSliderThumbPosGiven | kSliderRangeGiven | kSliderStepsGiven;
    // Axis types 1 and 3 are horizontal, 0 and 2 vertical. Types 2 and 3 count from the far end.
    std::snprintf(r.barImage, sizeof r.barImage, "%s", axis == 1 || axis == 3 ? "bar" : "vbar");
    std::snprintf(r.thumbImage, sizeof r.thumbImage, "thumb");
    r.axis = axis;
    r.barX = 100;
    r.barY = 300;
    r.barRect = axis == 1 || axis == 3 ? HitRect{0, 0, 220, 20} : HitRect{0, 0, 20, 220};
    r.thumbRect = HitRect{0, 0, 20, 20};
    const bool reversed = axis >= 2;
    // On a reversed axis the value 0 is at the far end of the track, so the thumb starts 200
    // further on: 100 + 200 across, or 300 + 200 down.
    r.thumbX = axis == 3 ? 300 : 100;
    r.thumbY = axis == 2 ? 500 : 300;
    (void)reversed;
    r.track = 200;
    r.lineStep = 100;
    r.pageStep = 2000;
    r.origin = 0;
    r.rangeEnd = end;
    r.targetKind = kind;
    return r;
  }
};

TEST_F(UiSlider, ATrackPressPutsTheThumbsMiddleUnderThePointer) {
  CScrollBar s(1, 0);
  ASSERT_EQ(s.SetupBar(Record(1, kSliderTargetNone, 10000)), 1);
  s.ShowAtOwnLevel(1);
  // Half the thumb's width, 10, is taken off the pointer, so 210 puts the thumb at 200. That is
  // 100 of the track's 200 pixels and gives half of 10000.
  ASSERT_TRUE(s.JumpTo(100 + 100 + 10, 310));
  EXPECT_EQ(s.Position(), 5000);
  EXPECT_EQ(s.ThumbCoordinate(), 200);
  s.JumpTo(50, 310);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.ThumbCoordinate(), 100) << "held at the track's start";
  // Reversed axes count from the far end.
  CScrollBar r(2, 0);
  ASSERT_EQ(r.SetupBar(Record(3, kSliderTargetNone, 10000)), 1);
  // The thumb goes to 250, which is 50 back from its start at 300, and 50 of 200 pixels gives
  // 2500.
  r.JumpTo(300 - 50 + 10, 310);
  EXPECT_EQ(r.Position(), 2500);
}

TEST_F(UiSlider, KeysAndTheWheelFollowTheAxisType) {
  struct Case {
    int32_t axis, key, expect;
  } kCases[] = {
      {0, kVkPrior, 3000}, {2, kVkPrior, 7000}, {0, kVkNext, 7000}, {2, kVkNext, 3000},
      {1, kVkEnd, 10000},  {3, kVkEnd, 0},      {1, kVkHome, 0},    {3, kVkHome, 10000},
      {1, kVkLeft, 4900},  {3, kVkLeft, 5100},  {0, kVkUp, 4900},   {2, kVkUp, 5100},
      {1, kVkRight, 5100}, {3, kVkRight, 4900}, {0, kVkDown, 5100}, {2, kVkDown, 4900},
      {0, kVkLeft, 5000},  {1, kVkUp, 5000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << " key " << c.key);
    CScrollBar s(1, 0);
    ASSERT_EQ(s.SetupBar(Record(c.axis, kSliderTargetNone, 10000)), 1);
    s.SetPosition(5000);
    EXPECT_EQ(s.OnKey(c.key), c.expect);
  }
  CScrollBar s(1, 0);
  s.SetupBar(Record(1, kSliderTargetNone, 10000));
  // A key the slider has no use for gives -1, unlike an arrow across its direction, which gives
  // the unchanged position.
  EXPECT_EQ(s.OnKey('A'), -1);
  // One notch forward lowers a horizontal volume slider by its line step.
  s.SetPosition(5000);
  // The wheel's delta is the signed high word, 120 for a notch. 0xFF88 is -120, which moves the
  // slider back up by one step.
  EXPECT_EQ(s.OnWheel(uintptr_t{120} << 16), 4900);
  EXPECT_EQ(s.OnWheel(uintptr_t{0xFF88} << 16), 5000);
  EXPECT_EQ(s.OnWheel(0x0000FFFFu), 0) << "no delta in the high word";
  s.SetPosition(99999);
  EXPECT_EQ(s.Position(), 10000) << "clamped";
}

TEST_F(UiSlider, DefaultRangesAndStepsComeFromTheTarget) {
  struct Case {
    int32_t kind, range, line, page;
  } kCases[] = {{kSliderTargetNone, 255, 1, 5},
                {kSliderTargetAlpha, 255, 1, 32},
                {kSliderTargetBgm, 10000, 100, 2000},
                {kSliderTargetVoice, 10000, 100, 2000},
                {kSliderTargetSe, 10000, 100, 2000},
                {kSliderTargetVariable, 200, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    ScrollBarRecord r = Record(1, c.kind, 0);
    // Dropping the range and step flags makes SetupBar choose defaults from the target kind.
    r.flags = kSliderBarPosGiven | kSliderThumbPosGiven;
    r.lineStep = r.pageStep = 0;
    CScrollBar s(1, 0);
    ASSERT_EQ(s.SetupBar(r), 1);
    EXPECT_EQ(s.Range(), c.range);
    // Preset to -1 so that a value GetSteps failed to fill in cannot pass for a real step.
    int32_t line = -1, page = -1;
    EXPECT_EQ(s.GetSteps(&line, &page), 0);
    if (c.kind != kSliderTargetVariable) {
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(page, c.page);
    }
  }
  // Without positions the thumb is placed by the axis on the bar.
  ScrollBarRecord r;
  std::snprintf(r.barImage, sizeof r.barImage, "bar");
  std::snprintf(r.thumbImage, sizeof r.thumbImage, "thumb");
  r.axis = 3;
  CScrollBar s(1, 0);
  ASSERT_EQ(s.SetupBar(r), 1);
  // The bar is 220 wide and the thumb 20, which leaves 200 both as the thumb's start on a reversed
  // axis and as the track's length.
  EXPECT_EQ(s.Record().thumbX, 200) << "at the bar's right end";
  EXPECT_EQ(s.Record().track, 200);
}

TEST_F(UiSlider, SetRangeWithEndZeroTakesTheTrackAndAVariableGetsOriginPlusPosition) {
  ScrollBarRecord r = Record(1, kSliderTargetVariable, 100);
  r.track = 150;
  r.target = static_cast<int32_t>(Vm_MakeRef(kRefBank1, 7));
  CScrollBar s(1, 0);
  ASSERT_EQ(s.SetupBar(r), 1);
  // An end of 0 stands for the track's length, so the range of 100 from the record becomes 150.
  EXPECT_EQ(s.SetRange(10, 0), 150);
  EXPECT_EQ(s.Origin(), 10);
  s.SetPosition(0);
  s.ApplyValue();
  EXPECT_EQ(g_VarBank1[7], 10);
  s.SetPosition(1000);
  s.ApplyValue();
  // Position 1000 is held at the range's end, 150, and the origin of 10 is added on top.
  EXPECT_EQ(g_VarBank1[7], 160);
}

TEST_F(UiSlider, AFadingAndAScrollingSpriteFollowTheValue) {
  // The picture is 500 wider than the 1024 columns of the game area, and that surplus becomes the
  // scroll range. Position 250 then shifts the sprite 250 to the left.
  Picture("wide", 1524, 100, 0xFF102030u);
  const uint32_t wide = Spr_AddFromDef("wide", -1, 0, 0);
  const uint32_t pic = Spr_AddFromDef("item", -1, 0, 0);
  ASSERT_TRUE(wide && pic);
  ScrollBarRecord r = Record(1, kSliderTargetScroll, 0);
  r.flags &= ~(kSliderRangeGiven | kSliderStepsGiven);
  r.target = static_cast<int32_t>(wide);
  CScrollBar scroll(1, 0);
  ASSERT_EQ(scroll.SetupBar(r), 1);
  EXPECT_EQ(scroll.Range(), 500);
  scroll.SetPosition(250);
  scroll.ApplyValue();
  float x = 0, y = 0;
  Spr_GetPos(Spr_FindById(wide), &x, &y);
  EXPECT_EQ(x, -250.0f);
  r.targetKind = kSliderTargetAlpha;
  r.target = static_cast<int32_t>(pic);
  CScrollBar fade(2, 0);
  ASSERT_EQ(fade.SetupBar(r), 1);
  fade.SetPosition(128);
  fade.ApplyValue();
  EXPECT_EQ(Spr_GetAlpha(Spr_FindById(pic)), 128);
}

TEST_F(UiSlider, ARangeOrATrackOfZeroNeverDivides) {
  // The range is flagged as given, so an end of 0 stays 0 here and is not replaced by the default
  // of 255.
  ScrollBarRecord r = Record(1, kSliderTargetNone, 0);
  r.track = 0;
  CScrollBar s(1, 0);
  ASSERT_EQ(s.SetupBar(r), 1);
  EXPECT_EQ(s.Range(), 0);
  s.ShowAtOwnLevel(1);
  // Value and thumb place are normally found by dividing by the track or the range. With both 0, a
  // press, a drag, a key and the wheel must still end at position 0.
  EXPECT_TRUE(s.JumpTo(500, 310));
  EXPECT_EQ(s.Position(), 0);
  s.BeginDrag(100, 310);
  s.DragTo(300, 310);
  EXPECT_EQ(s.Position(), 0);
  s.EndDrag();
  EXPECT_EQ(s.OnKey(kVkEnd), 0);
  EXPECT_EQ(s.OnWheel(uintptr_t{120} << 16), 0);
  s.SetPosition(50);
  EXPECT_EQ(s.Position(), 0);
  // A track of 0 with a range: the thumb is at the start or at the end.
  ScrollBarRecord t = Record(1, kSliderTargetNone, 100);
  t.track = 0;
  CScrollBar u(2, 0);
  ASSERT_EQ(u.SetupBar(t), 1);
  // The thumb would go to 290, beyond its start at 100, so the value jumps to the end of the
  // range. With no track, the thumb itself stays at 100 whatever the value.
  u.JumpTo(300, 310);
  EXPECT_EQ(u.Position(), 100);
  u.SetPosition(50);
  EXPECT_EQ(u.ThumbCoordinate(), 100);
  // A bar whose picture cannot be made leaves the slider without a record.
  ScrollBarRecord bad = Record(1, kSliderTargetNone, 100);
  std::snprintf(bad.barImage, sizeof bad.barImage, "missing");
  CScrollBar v(3, 0);
  EXPECT_EQ(v.SetupBar(bad), 0);
  EXPECT_FALSE(v.IsSetUp());
  EXPECT_EQ(Ui_SaveScrollBar(&v, nullptr, 0), 0u);
  EXPECT_EQ(v.OnKey(kVkEnd), 0) << "nothing to move, and no crash";
}

TEST_F(UiSlider, ItemsStepTheValueTheTableHolds253AndTheSnapshotGrowsBy132) {
  CScrollBar s(4, 0);
  ASSERT_EQ(s.SetupBar(Record(1, kSliderTargetNone, 10000)), 1);
  ScrollItemRecord it;
  it.flags = 1;
  std::snprintf(it.image, sizeof it.image, "item");
  it.rect = HitRect{0, 0, 16, 16};
  for (int32_t a : {kSliderLineUp, kSliderPageUp, kSliderToBottomRight}) {
    it.action = a;
    // Steps of 20 keep items 16 wide from overlapping.
    it.x = 400 + 20 * a;
    it.y = 300;
    ASSERT_EQ(s.AddItem(it), 1);
  }
  // A head of 196 bytes, the count included, then 3 items of 132 and 4 bytes for the shown flag
  // make 196 + 396 + 4 = 596.
  EXPECT_EQ(Ui_SaveScrollBar(&s, nullptr, 0), 596u);
  std::vector<uint8_t> block(596);
  ASSERT_EQ(Ui_SaveScrollBar(&s, block.data(), 596), 596u);
  EXPECT_EQ(block[0], 3);
  EXPECT_EQ(Ui_SaveScrollBar(&s, block.data(), 595), 0u);
  // A save reader's check of the snapshot: whole as written, refused when
  // any count, slot, name or flag is not one the writer gives.
  EXPECT_TRUE(Ui_CheckScrollBarSnapshot(block.data(), 596));
  // Each row changes one byte of a good snapshot or gives a wrong size. An item is a 4-byte slot
  // number followed by its record, and names are 32 bytes long, so offset 31 is where the closing
  // zero must be.
  const struct {
    const char* what;
    size_t at;
    uint8_t value;
    uint32_t size;
  } kDamage[] = {
      {"a short block", 0, 3, 595},
      {"a longer one", 0, 3, 597},
      {"one item more than the bytes", 0, 4, 596},
      {"254 items", 0, 254, 596},
      {"axis 4", 8, 4, 596},
      {"an unterminated bar name", 4 + 8 + 31, 'x', 596},
      {"an unterminated thumb name", 4 + 56 + 31, 'x', 596},
      {"item slot 253", 196, 253, 596},
      {"slots out of order", 196 + 132, 0, 596},
      {"an unterminated item name", 196 + 4 + 8 + 31, 'x', 596},
      {"an unterminated hover name", 196 + 4 + 92 + 31, 'x', 596},
      {"a shown flag of 2", 592, 2, 596},
  };
  for (const auto& d : kDamage) {
    std::vector<uint8_t> bad = block;
    // The buffer grows to the claimed size when that is 597, so the check never gets a size larger
    // than the memory behind it.
    bad.resize(std::max<size_t>(bad.size(), d.size));
    bad[d.at] = d.value;
    EXPECT_FALSE(Ui_CheckScrollBarSnapshot(bad.data(), d.size)) << d.what;
  }
  EXPECT_FALSE(Ui_CheckScrollBarSnapshot(nullptr, 596));
  s.ShowAtOwnLevel(1);
  // Byte 592 holds the shown flag. The block was written before ShowAtOwnLevel, so it still says
  // hidden.
  EXPECT_EQ(block[595 - 3], 0) << "saved while hidden";
  EXPECT_EQ(s.Choose(0), 0);
  // The three items act on the running value: a line of 100, a page of 2000 on top of it, then the
  // end of the range.
  EXPECT_EQ(s.Position(), 100);
  EXPECT_EQ(s.Choose(1), 0);
  EXPECT_EQ(s.Position(), 2100);
  EXPECT_EQ(s.Choose(2), 0);
  EXPECT_EQ(s.Position(), 10000);
  EXPECT_EQ(s.Choose(kHitItemThumb), -1);
  EXPECT_EQ(s.Choose(200), -1) << "an item that is not there";
  // Fill the table: the 254th item is refused.
  for (int32_t i = 3; i < kSliderItems; ++i) ASSERT_EQ(s.AddItem(it), 1) << i;
  EXPECT_EQ(s.AddItem(it), 0);
  EXPECT_EQ(s.ItemCount(), kSliderItems);
}

}  // namespace ui_slider_test
