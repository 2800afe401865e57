// The save screens' art: every sheet the screens cut from exists at its size,
// and every rectangle they cut lies inside its sheet and holds a picture.
#include "tools/sys_art.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "core/base/data_keys.h"

namespace sys_art_test {

namespace SA = DataKeys::SaveArt;

// One rectangle together with the name of the sheet it is cut from; the name is the key into the
// sheet map of the test below.
struct Use {
  const char* sheet;
  SA::Cell cell;
};

// Collects the rectangles from the same SaveArt functions that define them, single cells first and
// then the indexed families. A new cell is checked only once it is added here, while a raised
// count constant widens its loop by itself.
std::vector<Use> Cells() {
  std::vector<Use> u = {{SA::kGridBackSheet, SA::GridBack()},         {SA::kGridPartsSheet, SA::GridNewMarker()},
                        {SA::kGridPartsSheet, SA::GridEmptySlot()},   {SA::kGridPartsSheet, SA::GridDamagedSlot()},
                        {SA::kGridFrameSheet, SA::GridFrame()},       {SA::kGridMarkSheet, SA::MarkDateSeparator()},
                        {SA::kGridMarkSheet, SA::MarkColon()},        {SA::kGridMarkSheet, SA::MarkBadgeA()},
                        {SA::kGridMarkSheet, SA::MarkBadgeB()},       {SA::kGridMarkSheet, SA::MarkCaptionLabel()},
                        {SA::kGridMarkSheet, SA::MarkCaptionBack()},  {SA::kGridMarkSheet, SA::MarkCaptionCap()},
                        {SA::kGridMarkSheet, SA::MarkMessageLabel()}, {SA::kListSheet, SA::ListBack()},
                        {SA::kListSheet, SA::ListEntry()},            {SA::kListSheet, SA::ListPanel()},
                        {SA::kListSheet, SA::ListRecord()},           {SA::kListSheet, SA::ListNoData()},
                        {SA::kListSheet, SA::ListDamaged()},          {SA::kListSheet, SA::ListCompleted()},
                        {SA::kListSheet, SA::ListSeparator()},        {SA::kListSheet, SA::ListColon()}};
  for (int b = 0; b < SA::kGridFooterButtons; ++b)
    for (int s = 0; s < SA::kButtonStates; ++s) u.push_back({SA::kGridPartsSheet, SA::GridFooterButton(b, s)});
  for (int p = 0; p < SA::kGridPageButtons; ++p)
    for (int s = 0; s < SA::kButtonStates; ++s) u.push_back({SA::kGridPartsSheet, SA::GridPageButton(p, s)});
  for (int t = 0; t < SA::kGridModeTitles; ++t) u.push_back({SA::kGridPartsSheet, SA::GridModeTitle(t)});
  // Each digit is drawn in three sets, one on the grid's mark sheet and two on the list sheet.
  for (int d = 0; d < 10; ++d) {
    u.push_back({SA::kGridMarkSheet, SA::MarkDigit(d)});
    u.push_back({SA::kListSheet, SA::ListBigDigit(d)});
    u.push_back({SA::kListSheet, SA::ListDigit(d)});
  }
  for (int b = 0; b < 4; ++b) {
    u.push_back({SA::kGridMarkSheet, SA::MarkBadge(b)});
    u.push_back({SA::kGridMarkSheet, SA::MarkPartImage(b)});
    u.push_back({SA::kListSheet, SA::ListValueImage(b)});
  }
  for (int l = 0; l < 5; ++l) u.push_back({SA::kListSheet, SA::ListLevelImage(l)});
  for (int h = 0; h < 2; ++h) {
    u.push_back({SA::kListSheet, SA::ListYes(h)});
    u.push_back({SA::kListSheet, SA::ListNo(h)});
  }
  for (int b = 0; b < SA::kListNavButtons; ++b)
    for (int s = 0; s < SA::kButtonStates; ++s) u.push_back({SA::kListSheet, SA::ListNavButton(b, s)});
  for (int q = 0; q < SA::kListQuestions; ++q) u.push_back({SA::kListSheet, SA::ListQuestion(q)});
  for (int m = 0; m < SA::kListCharaMarks; ++m)
    for (int lit = 0; lit < 2; ++lit) u.push_back({SA::kListSheet, SA::ListCharaMark(m, lit)});
  return u;
}

TEST(SysArtSave, EveryCellLiesInsideItsSheetAndIsDrawn) {
  std::map<std::string, ImgPicture> sheets;
  // The pictures are moved into a map by name, so two sheets with the same name would collapse
  // into one and fail the count below.
  for (SysArtPicture& s : SysArt_SaveScreenSheets()) sheets[s.name] = std::move(s.picture);
  ASSERT_EQ(sheets.size(), 5u);
  EXPECT_EQ(sheets[SA::kGridBackSheet].width, 1024u);
  EXPECT_EQ(sheets[SA::kGridBackSheet].height, 614u);
  EXPECT_EQ(sheets[SA::kGridFrameSheet].width, uint32_t(SA::kSlotPictureWidth));
  for (const Use& u : Cells()) {
    // This has to come before the indexing, because operator[] on a map would quietly add an empty
    // picture for an unknown name.
    ASSERT_TRUE(sheets.count(u.sheet)) << u.sheet;
    const ImgPicture& p = sheets[u.sheet];
    EXPECT_GE(u.cell.x, 0);
    EXPECT_GE(u.cell.y, 0);
    // The right and bottom edges are exclusive, so a cell may end exactly at the sheet's width or
    // height: x 1000 with w 24 still fits a width of 1024.
    EXPECT_LE(u.cell.x + u.cell.w, int(p.width)) << u.sheet << " " << u.cell.x << "," << u.cell.y;
    EXPECT_LE(u.cell.y + u.cell.h, int(p.height)) << u.sheet << " " << u.cell.x << "," << u.cell.y;
    bool inked = false;
    // The expectations above do not stop the test, so both loops also end at the sheet's right and
    // bottom edges; a cell reaching past them is reported without reading beyond the picture
    // there.
    for (int y = u.cell.y; y < u.cell.y + u.cell.h && !inked && y < int(p.height); ++y)
      for (int x = u.cell.x; x < u.cell.x + u.cell.w && x < int(p.width); ++x)
        if (p.pixels[size_t(y) * p.width + x] >> 24) {
          // The break leaves only the inner loop; the flag in the outer condition ends the search
          // over the rows.
          inked = true;
          break;
        }
    EXPECT_TRUE(inked) << u.sheet << " cell at " << u.cell.x << "," << u.cell.y << " is empty";
  }
}

}  // namespace sys_art_test
