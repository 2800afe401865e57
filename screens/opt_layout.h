#pragma once
// The option screen's layout data: where every piece of the screen stands
// and where its picture is cut from. Pure data, no code: the screen builds
// its sprites, buttons and sliders from it, and the art writer of tools/
// paints the screen's pictures ("sys_o_files02.EPA", "sys_o_info02.EPA",
// "sys_o_base01.EPA", "sys_o_base_btn_kage.EPA") to match.
//
// Positions of the pages are strip coordinates: the text section starts at
// y 0, the sound section at 513, the system section at 1204 and the battle
// section at 1805; at scroll position s the strip's y is drawn at y - s. The
// frame is fixed: its bands (y 0..67 and 564..614) cover the strip.
#include <cstdint>

namespace optlayout {

// --- pictures ---------------------------------------------------------------------
inline constexpr const char* kSheet = "sys_o_files02.EPA";
inline constexpr const char* kInfoSheet = "sys_o_info02.EPA";
inline constexpr const char* kBackground = "sys_o_base01.EPA";
inline constexpr const char* kFrameImage = "sys_o_base_btn_kage.EPA";
inline constexpr int32_t kScreenW = 1024, kScreenH = 614;
inline constexpr int32_t kSheetW = 1024, kSheetH = 1124;
inline constexpr int32_t kInfoW = 640, kInfoH = 672;

// A rectangle of a sheet.
struct Src {
  int32_t x, y, w, h;
};

// Choice faces: face picture c (0..kFaces-1) on the sheet, its selected look
// kFaceSelectedDy below. A row's choice c shows picture c. The long rows of
// the sound page cut their smaller faces from the same pictures.
inline constexpr int32_t kFaces = 48;
inline constexpr int32_t kFaceW = 100, kFaceH = 22;
inline constexpr int32_t kLongFaceW = 94, kLongFaceH = 19;
inline constexpr int32_t kFaceCols = 8, kFaceStrideX = 108, kFaceStrideY = 48, kFaceTop = 40;
inline constexpr int32_t kFaceSelectedDy = 24;
constexpr int32_t FaceSrcX(int32_t c) { return (c % kFaceCols) * kFaceStrideX; }
constexpr int32_t FaceSrcY(int32_t c) { return kFaceTop + (c / kFaceCols) * kFaceStrideY; }

// The selection marker: a child of the face, 18 x 18 at (-5, -5) from it.
inline constexpr Src kMarker{451, 723, 18, 18};
inline constexpr int32_t kMarkerDx = -5, kMarkerDy = -5;
// The hover glow laid over a choice of a one-of row or a frame button; cut
// to the button's size.
inline constexpr Src kGlow{0, 336, 140, 36};

// Slider parts (the pages' horizontal sliders).
inline constexpr Src kSliderBar{0, 380, 220, 16};
inline constexpr Src kSliderThumb{230, 380, 14, 24};
inline constexpr Src kSliderLeft{250, 380, 20, 20};
inline constexpr Src kSliderRight{274, 380, 20, 20};
// The screen's vertical scroll bar.
inline constexpr Src kScrollBar{900, 40, 32, 465};
inline constexpr Src kScrollThumb{940, 40, 14, 99};
inline constexpr Src kScrollUp{960, 40, 20, 30};
inline constexpr Src kScrollDown{960, 74, 20, 30};

// Captions: caption k (one per row of controls) with its number on it.
inline constexpr int32_t kCaptions = 66;
inline constexpr int32_t kCaptionW = 160, kCaptionH = 22;
constexpr Src CaptionSrc(int32_t k) { return Src{(k % 6) * 168, 430 + (k / 6) * 26, kCaptionW, kCaptionH}; }
// Section titles 0..3 (text, sound, system, battle).
constexpr Src TitleSrc(int32_t page) { return Src{page * 210, 750, 200, 30}; }

// The text page's two sample window pictures and the battle page's emblems.
inline constexpr Src kSampleWindow{0, 960, 500, 50};
inline constexpr Src kSampleNameBox{510, 960, 120, 26};
inline constexpr Src kEmblemA{640, 960, 40, 40};
inline constexpr Src kEmblemB{690, 960, 40, 40};

// Readout digits: digit d is two halves of 13 x 21.
inline constexpr int32_t kDigitHalfW = 13, kDigitH = 21;
constexpr int32_t DigitSrcX(int32_t d, int32_t half) { return (d % 2 == 0 ? 191 : 219) + half * 13; }
constexpr int32_t DigitSrcY(int32_t d) { return 1017 + 21 * (d / 2); }

// The frame's pieces.
inline constexpr Src kTitlePiece{0, 0, 140, 35};
inline constexpr Src kFooterFaceEnabled[3] = {{300, 1017, 121, 24}, {430, 1017, 121, 24}, {560, 1017, 121, 24}};
inline constexpr Src kFooterFaceDisabled[3] = {{690, 1017, 121, 24}, {820, 1017, 121, 24}, {300, 1043, 121, 24}};
inline constexpr Src kRuleTop{430, 1043, 500, 3};
inline constexpr Src kRuleBottom{430, 1048, 500, 3};
inline constexpr Src kScrollLabel{430, 1053, 32, 14};
inline constexpr Src kCorners[4] = {{300, 1069, 24, 24}, {330, 1069, 24, 24}, {360, 1069, 24, 24}, {390, 1069, 24, 24}};

// Hover labels on the info sheet: label k at (0, 24 k), 301 x 24; the hover
// sprite's two children.
inline constexpr int32_t kLabels = 28;
inline constexpr int32_t kLabelW = 301, kLabelH = 24;
constexpr Src LabelSrc(int32_t k) { return Src{0, k * kLabelH, kLabelW, kLabelH}; }
inline constexpr Src kLabelArrow{320, 0, 16, 24};
inline constexpr Src kLabelUnderline{320, 30, 301, 4};
// Where a label stands from the hovered choice's picture.
inline constexpr int32_t kLabelDx = -4, kLabelDy = -26;

// --- frame -------------------------------------------------------------------------
// A piece at a fixed place of the screen.
struct Place {
  int32_t x, y;
  Src src;
};
inline constexpr Place kFramePieces[6] = {
    {310, 64, kRuleTop},     {310, 560, kRuleBottom},  {96, 70, kCorners[0]},
    {872, 70, kCorners[1]},  {96, 538, kCorners[2]},   {872, 538, kCorners[3]},
};
inline constexpr Place kFrameExtra{898, 66, kScrollLabel};
inline constexpr int32_t kTitleX = 103, kTitleY = 20;

// Footer buttons: their hit rectangles (left, top, right, bottom).
struct Rect {
  int32_t left, top, right, bottom;
};
inline constexpr int32_t kFooterButtons = 12;
inline constexpr const char* kFooterNames[kFooterButtons] = {
    "sys_o_id01", "sys_o_id02", "sys_o_id03", "sys_o_id04", "sys_o_id05",  "sys_o_id06",
    "sys_o_id07", "sys_o_id08", "sys_o_id09", "sys_o_id10", "sys_o_dmy1", "sys_o_dmy2"};
inline constexpr Rect kFooterRects[kFooterButtons] = {
    {332, 34, 465, 58},  {473, 34, 606, 58},  {614, 34, 747, 58},  {755, 34, 888, 58},
    {117, 570, 238, 594}, {278, 570, 399, 594}, {405, 570, 526, 594}, {532, 570, 653, 594},
    {659, 570, 780, 594}, {786, 570, 907, 605}, {0, 0, 1024, 67},     {0, 564, 1024, 614}};
// The strip positions the four tabs scroll to.
inline constexpr int32_t kSectionTops[4] = {0, 513, 1204, 1805};
inline constexpr int32_t kStripEnd = 1805;

// The scroll bar.
inline constexpr int32_t kScrollBarX = 898, kScrollBarY = 81;
inline constexpr int32_t kScrollThumbX = 907, kScrollThumbY = 129, kScrollTrack = 270;
inline constexpr int32_t kScrollUpX = 904, kScrollUpY = 87, kScrollDownX = 904, kScrollDownY = 510;
inline constexpr int32_t kScrollLineStep = 20, kScrollPageStep = 10;

// --- pages ---------------------------------------------------------------------------
// Rows of a page: a caption at x 110, the controls from x 290.
inline constexpr int32_t kCaptionX = 110;
inline constexpr int32_t kChoiceX = 290, kChoiceStep = 110;
inline constexpr int32_t kLongStepX = 99, kLongStepY = 23, kLongPerLine = 5;
inline constexpr int32_t kTitleDx = 110, kTitleDy = 80;

// A choice row. Kinds: one selected choice, independent toggles, push
// buttons; long rows wrap into lines of five smaller faces.
enum RowKind : int32_t { kRowOneOf = 0, kRowToggles = 1, kRowPush = 2 };
struct RowSpec {
  int32_t group;
  int32_t kind;
  int32_t count;
  bool longRow;
  int32_t x, y;     // the first choice (x 0: the standard column)
  int32_t stepY;    // not 0: the choices stand one below the other, this far apart
  int32_t caption;  // caption picture, -1 none
  int32_t label;    // hover label picture, -1 none
};
// A slider row: the caption, the left step item, the bar, the right item and
// the readout, left to right.
struct SliderSpec {
  int32_t slider;
  int32_t y;
  int32_t caption;
};
inline constexpr int32_t kSliderLeftX = 290, kSliderBarX = 314, kSliderRightX = 538, kReadoutX = 566;
inline constexpr int32_t kSliderTrack = kSliderBar.w - kSliderThumb.w;

constexpr int32_t ChoiceLeft(const RowSpec& r, int32_t c) {
  const int32_t x0 = r.x ? r.x : kChoiceX;
  if (r.stepY) return x0;
  return r.longRow ? x0 + kLongStepX * (c % kLongPerLine) : x0 + kChoiceStep * c;
}
constexpr int32_t ChoiceTop(const RowSpec& r, int32_t c) {
  if (r.stepY) return r.y + r.stepY * c;
  return r.longRow ? r.y + kLongStepY * (c / kLongPerLine) : r.y;
}
constexpr int32_t ChoiceW(const RowSpec& r) { return r.longRow ? kLongFaceW : kFaceW; }
constexpr int32_t ChoiceH(const RowSpec& r) { return r.longRow ? kLongFaceH : kFaceH; }

// Text page: section 0.
inline constexpr RowSpec kTextRows[5] = {
    {0, kRowOneOf, 2, false, 0, 196, 0, 2, 0}, {1, kRowOneOf, 3, false, 0, 430, 0, 6, 1},
    {2, kRowOneOf, 2, false, 0, 234, 0, 3, 2}, {3, kRowOneOf, 2, false, 0, 272, 0, 4, 3},
    {4, kRowOneOf, 2, false, 0, 310, 0, 5, 4},
};
inline constexpr SliderSpec kTextSliders[4] = {{0, 120, 0}, {1, 158, 1}, {2, 468, 7}, {3, 506, 8}};
inline constexpr int32_t kSampleWindowX = 300, kSampleWindowY = 368, kSampleNameX = 300, kSampleNameY = 340;

// Sound page: section 1 (strip 513).
inline constexpr RowSpec kSoundRows[4] = {
    {0, kRowOneOf, 4, false, 0, 861, 0, 15, 5},   {1, kRowToggles, 37, true, 0, 899, 0, 16, 6},
    {2, kRowOneOf, 35, true, 0, 1090, 0, 17, 7},  {3, kRowPush, 3, false, 660, 671, 38, -1, 8},
};
inline constexpr SliderSpec kSoundSliders[6] = {{0, 633, 9},  {1, 671, 10}, {2, 709, 11},
                                                {3, 747, 12}, {4, 785, 13}, {5, 823, 14}};
// The sample buttons stand beside the voice, effect and system-voice sliders.

// System page: section 2 (strip 1204); row k at y 1316 + 29 k, the preview
// button beside the pause-mode row.
inline constexpr int32_t kSystemRowY0 = 1316, kSystemRowStep = 29;
inline constexpr RowSpec kSystemRows[16] = {
    {0, kRowOneOf, 4, false, 0, 1316 + 29 * 0, 0, 19, 9},    {1, kRowOneOf, 2, false, 0, 1316 + 29 * 1, 0, 20, 10},
    {2, kRowOneOf, 2, false, 0, 1316 + 29 * 2, 0, 21, 11},   {3, kRowOneOf, 2, false, 0, 1316 + 29 * 3, 0, 22, 12},
    {4, kRowOneOf, 3, false, 0, 1316 + 29 * 4, 0, 23, 13},   {5, kRowOneOf, 3, false, 0, 1316 + 29 * 5, 0, 24, 14},
    {6, kRowOneOf, 2, false, 0, 1316 + 29 * 6, 0, 25, 15},   {7, kRowOneOf, 2, false, 0, 1316 + 29 * 7, 0, 26, 16},
    {8, kRowOneOf, 2, false, 0, 1316 + 29 * 8, 0, 27, 17},   {9, kRowOneOf, 2, false, 0, 1316 + 29 * 9, 0, 28, 18},
    {10, kRowOneOf, 2, false, 0, 1316 + 29 * 10, 0, 29, 19}, {11, kRowToggles, 5, false, 0, 1316 + 29 * 11, 0, 30, 20},
    {12, kRowToggles, 5, false, 0, 1316 + 29 * 12, 0, 31, 21}, {13, kRowOneOf, 2, false, 0, 1316 + 29 * 13, 0, 32, 22},
    {14, kRowOneOf, 2, false, 0, 1316 + 29 * 14, 0, 33, 23}, {15, kRowPush, 1, false, 620, 1316 + 29 * 14, 0, -1, 24},
};

// Battle page: section 3 (strip 1805).
inline constexpr RowSpec kBattleRows[3] = {
    {0, kRowOneOf, 3, false, 0, 1925, 0, 34, 25},
    {1, kRowOneOf, 2, false, 0, 1963, 0, 35, 26},
    {2, kRowToggles, 5, false, 0, 2001, 0, 36, 27},
};
inline constexpr SliderSpec kBattleSliders[1] = {{0, 2039, 37}};
inline constexpr int32_t kEmblemAX = 330, kEmblemAY = 1880, kEmblemBX = 380, kEmblemBY = 1880;

// Button names of the pages' groups, by page (1..4) and group: the name of
// choice c is the prefix followed by c + 1 in the given number of digits.
struct GroupNames {
  const char* prefix;
  int32_t digits;
};
inline constexpr GroupNames kTextNames[5] = {
    {"sys_ot_bvw", 2}, {"sys_ot_bfont", 2}, {"sys_ot_bsac", 2}, {"sys_ot_bst", 2}, {"sys_ot_bskip", 2}};
inline constexpr GroupNames kSoundNames[4] = {
    {"sys_os_bvstop", 2}, {"sys_os_bvon", 3}, {"sys_os_bvon2", 2}, {"sys_os_bstest", 2}};
inline constexpr GroupNames kSystemNames[16] = {
    {"sys_os_dispmode", 2},    {"sys_os_naexec", 2},      {"sys_os_nasnd", 2},      {"sys_os_effect", 2},
    {"sys_os_rcexec", 2},      {"sys_os_curtype", 2},     {"sys_os_catmove", 2},    {"sys_os_iferase", 2},
    {"sys_os_viewhelp", 2},    {"sys_os_viewnotify", 2},  {"sys_os_viewconfirm", 2}, {"sys_os_dispmesbtn", 2},
    {"sys_os_dispsysbtn", 2},  {"sys_os_escmode", 2},     {"sys_os_mkmode", 2},     {"sys_os_mkmode_test", 0}};
inline constexpr GroupNames kBattleNames[3] = {{"sys_ob_rank", 2}, {"sys_ob_auto", 2}, {"sys_os_bvon1", 2}};

}  // namespace optlayout
