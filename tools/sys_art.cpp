// The art of the system screens.
//
// [SECTION] save and load screens     [SECTION] option screen
// [SECTION] writing
#include "tools/sys_art.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/data_keys.h"
#include "screens/opt_layout.h"
#include "tools/pic_canvas.h"
#include "tools/tool_common.h"

namespace {

using Tool::PicCanvas;
using Tool::PicCanvas_Blank;

// [SECTION] save and load screens
namespace save_art {

namespace SA = DataKeys::SaveArt;

// Colours are BGRA words written as 0xAARRGGBB.
constexpr uint32_t kNight = 0xFF161C30;
constexpr uint32_t kDeep = 0xFF222B48;
constexpr uint32_t kPlate = 0xFF2E3A62;
constexpr uint32_t kEdge = 0xFF8FA3E0;
constexpr uint32_t kInk = 0xFFF2F4FA;
constexpr uint32_t kHover = 0xFF4A5C96;
constexpr uint32_t kCurrent = 0xFFC9902E;
// The fill and lettering of button state 3; the second also letters the NO DATA cells.
constexpr uint32_t kOff = 0xFF3C3F48;
constexpr uint32_t kOffInk = 0xFF80838C;
constexpr uint32_t kWarn = 0xFFB0303A;
constexpr uint32_t kGold = 0xFFF0C040;

// Lettering.
// A 5 x 7 block lettering: each row a string of '#' and '.'.
struct Glyph {
  char c;
  // Text reads exactly five characters of each row, so a shorter string would be read past its
  // end.
  const char* rows[7];
};
// Capitals, digits and five marks. There is no lower case and no space: Text draws nothing for a
// character without an entry.
constexpr Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'/', {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
    {':', {".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

// Null for a character without a glyph, which the caller must check.
const Glyph* Find(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// The width of a text at a scale: 6 units a character, less the last gap.
int TextWidth(const char* s, int scale) {
  // "SAVE" at scale 2 is (4 * 6 - 1) * 2 = 46 pixels. The empty text is a case of its own because
  // the formula would give a negative width.
  const int n = static_cast<int>(std::strlen(s));
  return n == 0 ? 0 : (n * 6 - 1) * scale;
}

// The point (x, y) is the top left of the first letter. The step to the next letter sits in the
// loop header, so a character without a glyph still takes its place; this is how the space in "NO
// DATA" becomes a gap.
void Text(PicCanvas& c, int x, int y, const char* s, int scale, uint32_t ink) {
  for (; *s; ++s, x += 6 * scale) {
    const Glyph* g = Find(*s);
    if (!g) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->rows[row][col] == '#') c.Fill(x + col * scale, y + row * scale, scale, scale, ink);
  }
}

// A text centred in a cell, as large as fits (up to scale 3).
void Label(PicCanvas& c, SA::Cell r, const char* s, uint32_t ink, int maxScale = 3) {
  // Starts at the largest scale and shrinks until the text leaves 4 pixels free in each direction.
  // Scale 1 is used even if it does not fit, and the text then runs over the cell. "DELETE" in an
  // 80 x 24 cell with maxScale 2 is 70 x 14, so it stays at 2 and starts 5 pixels in from the left
  // and the top.
  int scale = maxScale;
  while (scale > 1 && (TextWidth(s, scale) > r.w - 4 || 7 * scale > r.h - 4)) --scale;
  Text(c, r.x + (r.w - TextWidth(s, scale)) / 2, r.y + (r.h - 7 * scale) / 2, s, scale, ink);
}

// A button cell in one of its four states.
void Button(PicCanvas& c, SA::Cell r, const char* label, int state) {
  // Both tables are indexed by state, which must be 0 to 3: plain, hover, current and off colours
  // in that order. The sheet loops pass the state straight on as the cell's index too, so this
  // order is also the order of the looks in the sheet.
  const uint32_t fill[SA::kButtonStates] = {kPlate, kHover, kCurrent, kOff};
  const uint32_t edge[SA::kButtonStates] = {kEdge, kInk, kGold, kOffInk};
  c.Plate(r, fill[state], edge[state]);
  // The plate goes down first because it fills the whole cell and would cover the letters. State 3
  // also dims the lettering.
  Label(c, r, label, state == 3 ? kOffInk : kInk, 2);
}

// Grid sheets.
ImgPicture GridBack() {
  ImgPicture pic = PicCanvas_Blank(1024, 614, kNight);
  PicCanvas c(&pic);
  // Drawn before the bands and the side panel, which are solid in the same colour and swallow the
  // lines beneath them.
  for (int y = 0; y < 614; y += 4) c.Fill(0, y, 1024, 1, kDeep);  // a faint ruling
  c.Fill(0, 0, 1024, 70, kDeep);
  c.Fill(0, 556, 1024, 58, kDeep);
  // The side panel runs from y 70 to 555, exactly between the top band and the bottom one at 556.
  // A change to one of these heights needs the others changed with it.
  c.Fill(16, 70, 84, 486, kDeep);
  for (int i = 0; i < 9; ++i) {  // the slot wells the pictures sit in
    // Row by row, three to a row, 262 pixels apart across and 160 down. Well 5 is column 2 of row
    // 1, so it lies at (644, 236).
    const int x = (i % 3 == 0 ? 120 : i % 3 == 1 ? 382 : 644), y = (i / 3 == 0 ? 76 : i / 3 == 1 ? 236 : 396);
    // The frame starts 3 pixels outside the well and is 266 x 164, so neighbouring frames overlap
    // by 4 pixels in both directions.
    c.Frame(x - 3, y - 3, 266, 164, 1, kEdge);
  }
  return pic;
}

ImgPicture GridParts() {
  ImgPicture pic = PicCanvas_Blank(SA::kGridPartsWidth, SA::kGridPartsHeight);
  PicCanvas c(&pic);
  // The words follow the index order of GridFooterButton. The array takes its size from the layout
  // constant: if that grows without a new word here, the last entries are null and Label would
  // pass a null to strlen. The same holds for the other word lists sized by a layout constant.
  const char* footer[SA::kGridFooterButtons] = {"COPY", "DELETE", "SAVE", "LOAD", "BACK"};
  for (int b = 0; b < SA::kGridFooterButtons; ++b)
    for (int s = 0; s < SA::kButtonStates; ++s) Button(c, SA::GridFooterButton(b, s), footer[b], s);
  const char* pages[SA::kGridPageButtons] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "Q2", "Q"};
  for (int p = 0; p < SA::kGridPageButtons; ++p)
    for (int s = 0; s < SA::kButtonStates; ++s) Button(c, SA::GridPageButton(p, s), pages[p], s);
  // Titles get no plate, only gold letters at up to scale 3, so the longer ones may come out
  // smaller than the others when their cells are narrow.
  const char* titles[SA::kGridModeTitles] = {"SAVE", "LOAD", "DELETE", "COPY FROM", "COPY TO"};
  for (int t = 0; t < SA::kGridModeTitles; ++t) Label(c, SA::GridModeTitle(t), titles[t], kGold);
  c.Plate(SA::GridNewMarker(), kCurrent, kGold);
  Label(c, SA::GridNewMarker(), "NEW", kInk, 2);
  // The empty and the damaged slot are complete cells with their words painted in, the plate
  // before the letters.
  c.Plate(SA::GridEmptySlot(), kDeep, kEdge);
  Label(c, SA::GridEmptySlot(), "NO DATA", kOffInk, 3);
  c.Plate(SA::GridDamagedSlot(), 0xFF301820, kWarn);
  Label(c, SA::GridDamagedSlot(), "DAMAGED", kWarn, 3);
  return pic;
}

ImgPicture GridFrame() {
  ImgPicture pic = PicCanvas_Blank(SA::kSlotPictureWidth, SA::kSlotPictureHeight);
  PicCanvas c(&pic);
  c.Frame(0, 0, SA::kSlotPictureWidth, SA::kSlotPictureHeight, 2, kEdge);
  // Both bands use the colour of kNight with a lower alpha, 0xC0 here and 0xA0 for the one below.
  // The second has fixed coordinates, x 4 to 255 and y 104 to 151, so it does not follow a change
  // of the slot picture's size.
  c.Fill(SA::GridDateStrip(), 0xC0161C30);   // the date's band
  c.Fill(4, 104, 252, 48, 0xA0161C30);       // the caption's and the line's band
  return pic;
}

ImgPicture GridMarks() {
  ImgPicture pic = PicCanvas_Blank(SA::kGridMarkWidth, SA::kGridMarkHeight);
  PicCanvas c(&pic);
  for (int d = 0; d < 10; ++d) {
    const SA::Cell r = SA::MarkDigit(d);
    // Text needs a terminated string, so the digit is put before a zero. The sum stays a single
    // character because d is below 10.
    const char s[2] = {static_cast<char>('0' + d), 0};
    Text(c, r.x + 2, r.y + 2, s, 1, kInk);
    // The same digit again one pixel lower, which makes the horizontal strokes two pixels thick.
    // The digit then covers 5 x 8 pixels, from 2 to 9 down the cell.
    Text(c, r.x + 2, r.y + 3, s, 1, kInk);  // a heavier stroke
  }
  Label(c, SA::MarkDateSeparator(), "/", kInk, 1);
  Label(c, SA::MarkColon(), ":", kInk, 1);
  const uint32_t badge[4] = {0xFFD04040, 0xFF40A0D0, 0xFF50B050, 0xFFD0A030};
  // The badges are indexed from 0 but show 1 to 4.
  for (int b = 0; b < 4; ++b) {
    c.Plate(SA::MarkBadge(b), badge[b], kInk);
    const char s[2] = {static_cast<char>('1' + b), 0};
    Label(c, SA::MarkBadge(b), s, kInk, 2);
  }
  c.Plate(SA::MarkBadgeA(), kCurrent, kGold);
  Label(c, SA::MarkBadgeA(), "BATTLE", kInk, 1);
  c.Plate(SA::MarkBadgeB(), kHover, kEdge);
  Label(c, SA::MarkBadgeB(), "EXTRA", kInk, 1);
  Label(c, SA::MarkChapterLabel(), "-", kInk, 1);
  Label(c, SA::MarkSectionLabel(), ".", kInk, 1);
  const char* parts[4] = {"A", "B", "C", "D"};
  for (int p = 0; p < 4; ++p) {
    c.Plate(SA::MarkPartImage(p), kPlate, kEdge);
    Label(c, SA::MarkPartImage(p), parts[p], kInk, 1);
  }
  c.Plate(SA::MarkCaptionLabel(), kCurrent, kGold);
  // These two are the colours of kInk and kCurrent at alpha 0xE0 and carry no lettering.
  c.Fill(SA::MarkCaptionBack(), 0xE0F2F4FA);
  c.Fill(SA::MarkCaptionCap(), 0xE0C9902E);
  c.Plate(SA::MarkMessageLabel(), kHover, kEdge);
  return pic;
}

// The list sheet.
ImgPicture ListSheet() {
  ImgPicture pic = PicCanvas_Blank(SA::kListSheetWidth, SA::kListSheetHeight);
  PicCanvas c(&pic);
  // The fill uses the cell's own position, but the ruling, the panel and the title below use plain
  // sheet coordinates. They agree only while ListBack lies at the sheet's top left corner.
  const SA::Cell back = SA::ListBack();
  c.Fill(back, kNight);
  for (int y = 0; y < back.h; y += 4) c.Fill(0, y, back.w, 1, kDeep);
  c.Fill(24, 60, 432, 494, kDeep);
  // At scale 3 the title is 159 x 21, which fits the 432 x 36 cell, so it starts at (160, 23).
  Label(c, SA::Cell{24, 16, 432, 36}, "SAVE DATA", kGold);
  c.Plate(SA::ListEntry(), kPlate, kEdge);
  // Index 0 is the plain look and 1 the highlighted one, in the colours of button states 0 and 1.
  for (int h = 0; h < 2; ++h) {
    c.Plate(SA::ListYes(h), h ? kHover : kPlate, h ? kInk : kEdge);
    Label(c, SA::ListYes(h), "YES", kInk, 2);
    c.Plate(SA::ListNo(h), h ? kHover : kPlate, h ? kInk : kEdge);
    Label(c, SA::ListNo(h), "NO", kInk, 2);
  }
  const char* nav[SA::kListNavButtons] = {"OK", "NEXT", "PREV", "DELETE", "CLOSE"};
  for (int b = 0; b < SA::kListNavButtons; ++b)
    for (int s = 0; s < SA::kButtonStates; ++s) Button(c, SA::ListNavButton(b, s), nav[b], s);
  // In the index order of ListQuestion; a changed order here would put the wrong question on the
  // screen.
  const char* questions[SA::kListQuestions] = {"SAVE HERE?", "LOAD THIS?", "OVERWRITE?", "DELETE THIS?"};
  for (int q = 0; q < SA::kListQuestions; ++q) Label(c, SA::ListQuestion(q), questions[q], kInk);
  c.Plate(SA::ListPanel(), kDeep, kGold);
  c.Plate(SA::ListRecord(), kDeep, kEdge);
  // The three words are placed relative to the record's plate, 30 pixels apart, and drawn after it
  // so that it does not cover them. They move with the cell if the layout changes.
  const SA::Cell rec = SA::ListRecord();
  Text(c, rec.x + 20, rec.y + 104, "BEST", 1, kEdge);
  Text(c, rec.x + 20, rec.y + 134, "SCORE", 1, kEdge);
  Text(c, rec.x + 20, rec.y + 164, "TIME", 1, kEdge);
  // Two sets of digits in one pass: one at up to scale 3, the other held at scale 1.
  for (int d = 0; d < 10; ++d) {
    const char s[2] = {static_cast<char>('0' + d), 0};
    Label(c, SA::ListBigDigit(d), s, kInk, 3);
    Label(c, SA::ListDigit(d), s, kInk, 1);
  }
  Label(c, SA::ListSeparator(), "/", kInk, 1);
  Label(c, SA::ListColon(), ":", kInk, 1);
  Label(c, SA::ListNoData(), "NO DATA", kOffInk, 2);
  Label(c, SA::ListDamaged(), "DAMAGED", kWarn, 2);
  c.Plate(SA::ListCompleted(), kCurrent, kGold);
  Label(c, SA::ListCompleted(), "CLEAR", kInk, 1);
  for (int l = 0; l < 5; ++l) {
    c.Plate(SA::ListLevelImage(l), kPlate, kEdge);
    // A letter, one digit and the terminator. This way of making the digit holds only for indexes
    // up to 9.
    const char s[3] = {'L', static_cast<char>('0' + l), 0};
    Label(c, SA::ListLevelImage(l), s, kInk, 1);
  }
  for (int v = 0; v < 4; ++v) {
    c.Plate(SA::ListValueImage(v), kPlate, kEdge);
    const char s[3] = {'V', static_cast<char>('0' + v), 0};
    Label(c, SA::ListValueImage(v), s, kInk, 1);
  }
  // Each mark has two looks and no lettering: index 0 in the off colours, index 1 in gold.
  for (int m = 0; m < SA::kListCharaMarks; ++m) {
    c.Plate(SA::ListCharaMark(m, 0), kOff, kOffInk);
    c.Plate(SA::ListCharaMark(m, 1), kGold, kInk);
  }
  return pic;
}

}  // namespace save_art

// [SECTION] option screen
// Faces, captions and labels carry their numbers, so a picture of the screen
// shows which control is which; the selected look of a face is gold.
namespace option_art {

using namespace optlayout;

// Digits of a 3 x 5 font, a row a byte (bit 2 the left column).
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// The mask 4 >> col is 4, 2, 1 for the columns from left to right, so a row value of 5 paints the
// outer two. The digit d must be 0 to 9, as it indexes the table unchecked.
void Digit(PicCanvas& c, int32_t x, int32_t y, int32_t d, int32_t scale, uint32_t colour) {
  for (int32_t row = 0; row < 5; ++row)
    for (int32_t col = 0; col < 3; ++col)
      if (kDigits[d][row] & (4 >> col)) c.Fill(x + col * scale, y + row * scale, scale, scale, colour);
}
// The number's digits from (x, y), scale pixels a font dot.
void Number(PicCanvas& c, int32_t x, int32_t y, int32_t n, int32_t scale, uint32_t colour) {
  // A digit is 3 dots wide and the next starts 4 dots on, so 12 at scale 2 has its digits at x and
  // x + 8 and is 14 pixels wide. n must not be negative: the minus sign would index before the
  // digit table.
  const std::string s = std::to_string(n);
  for (size_t i = 0; i < s.size(); ++i) Digit(c, x + int32_t(i) * 4 * scale, y, s[i] - '0', scale, colour);
}
// A triangle pointing left, right, up or down inside the rectangle.
void Arrow(PicCanvas& c, const Src& s, char dir, uint32_t colour) {
  // The arrow reaches r pixels each way from the middle of the cell, r being a third of the
  // shorter side, so it keeps clear of the plate's edge.
  const int32_t cx = s.x + s.w / 2, cy = s.y + s.h / 2, r = std::min(s.w, s.h) / 3;
  for (int32_t j = -r; j <= r; ++j)
    for (int32_t i = -r; i <= r; ++i) {
      // Turns the pixel's offset into a distance towards the tip and one sideways, so one test
      // serves all directions. Any letter but l, r or u points down. The half-width shrinks from r
      // at the base to 0 at the tip: with r = 6 it is 6 at the base, 3 in the middle and 0 at the
      // point.
      const int32_t along = dir == 'l' ? -i : dir == 'r' ? i : dir == 'u' ? -j : j;
      const int32_t across = dir == 'l' || dir == 'r' ? j : i;
      if (std::abs(across) <= (r - along) / 2 && along >= -r) c.Put(cx + i, cy + j, colour);
    }
}

void PaintFace(PicCanvas& c, int32_t n) {
  // Both looks share a column, the selected one kFaceSelectedDy lower, and are painted alike
  // except for the colours. The bar starts at x + 40, clear of the number: even three digits at
  // scale 2 end at x + 28.
  const Src normal{FaceSrcX(n), FaceSrcY(n), kFaceW, kFaceH};
  const Src lit{normal.x, normal.y + kFaceSelectedDy, kFaceW, kFaceH};
  c.Plate(normal, 0xFF2A3A5Au, 0xFF8090B0u);
  Number(c, normal.x + 6, normal.y + 6, n + 1, 2, 0xFFFFFFFFu);
  c.Fill(normal.x + 40, normal.y + 9, 40, 3, 0xFF8090B0u);
  c.Plate(lit, 0xFFE8C040u, 0xFFFFFFFFu);
  Number(c, lit.x + 6, lit.y + 6, n + 1, 2, 0xFF302000u);
  c.Fill(lit.x + 40, lit.y + 9, 40, 3, 0xFF806010u);
}

ImgPicture Sheet() {
  ImgPicture pic = PicCanvas_Blank(kSheetW, kSheetH);
  PicCanvas c(&pic);
  c.Plate(kTitlePiece, 0xFF203060u, 0xFFC0D0F0u);
  // Six blocks 22 pixels apart, every second one 6 lower, stand for the title's lettering. The
  // last one ends 136 pixels into the piece.
  for (int32_t i = 0; i < 6; ++i) c.Fill(kTitlePiece.x + 10 + 22 * i, kTitlePiece.y + 8 + (i % 2) * 6, 16, 12, 0xFFC0D0F0u);
  for (int32_t n = 0; n < kFaces; ++n) PaintFace(c, n);
  // The glow: a light veil with a bright edge.
  c.Fill(kGlow.x, kGlow.y, kGlow.w, kGlow.h, 0x90FFFFFFu);
  // Drawn after the veil, which covers the same rectangle and would otherwise hide the edge.
  c.Frame(kGlow.x, kGlow.y, kGlow.w, kGlow.h, 1, 0xFFFFFFFFu);
  // The marker: an orange disc.
  for (int32_t j = 0; j < kMarker.h; ++j)
    for (int32_t i = 0; i < kMarker.w; ++i) {
      // Doubled offsets keep the centre exact when it falls between two pixels: for a width of 16,
      // dx runs from -15 to 15. The radius comes from the width alone, so the marker is meant to
      // be square.
      const int32_t dx = 2 * i - kMarker.w + 1, dy = 2 * j - kMarker.h + 1;
      if (dx * dx + dy * dy <= kMarker.w * kMarker.w) c.Put(kMarker.x + i, kMarker.y + j, 0xFFFF7020u);
    }
  // Slider parts.
  c.Plate(kSliderBar, 0xFF303848u, 0xFF9098A8u);
  // Tick marks a tenth of the track apart, shifted by half a thumb so that each lines up with the
  // thumb's middle when its left edge is x along the track. The track must be at least 10 pixels
  // long, or the step is 0 and the loop does not end.
  for (int32_t x = 0; x <= kSliderTrack; x += kSliderTrack / 10)
    c.Fill(kSliderBar.x + kSliderThumb.w / 2 + x, kSliderBar.y + 4, 1, kSliderBar.h - 8, 0xFF9098A8u);
  c.Plate(kSliderThumb, 0xFFE0E8F0u, 0xFF404850u);
  c.Plate(kSliderLeft, 0xFF404860u, 0xFFA0A8C0u);
  Arrow(c, kSliderLeft, 'l', 0xFFFFFFFFu);
  c.Plate(kSliderRight, 0xFF404860u, 0xFFA0A8C0u);
  Arrow(c, kSliderRight, 'r', 0xFFFFFFFFu);
  // The scroll bar.
  c.Plate(kScrollBar, 0xFF182030u, 0xFF607090u);
  // The groove stops 44 pixels short of the bar at both ends, hence the 88 taken off its height.
  c.Fill(kScrollBar.x + 14, kScrollBar.y + 44, 4, kScrollBar.h - 88, 0xFF304058u);
  c.Plate(kScrollThumb, 0xFFD0D8E8u, 0xFF405060u);
  c.Plate(kScrollUp, 0xFF404860u, 0xFFA0A8C0u);
  Arrow(c, kScrollUp, 'u', 0xFFFFFFFFu);
  c.Plate(kScrollDown, 0xFF404860u, 0xFFA0A8C0u);
  Arrow(c, kScrollDown, 'd', 0xFFFFFFFFu);
  // Captions and section titles.
  for (int32_t k = 0; k < kCaptions; ++k) {
    const Src s = CaptionSrc(k);
    c.Plate(s, 0xFF1C2840u, 0xFF607090u);
    Number(c, s.x + 6, s.y + 6, k + 1, 2, 0xFFB0E0FFu);
    // The bar's length runs from 20 to 104 pixels and repeats every eight captions, so neighbours
    // differ in shape as well as in number: k = 10 gives 44.
    c.Fill(s.x + 34, s.y + 9, 20 + (k % 8) * 12, 3, 0xFF607090u);
  }
  for (int32_t p = 0; p < 4; ++p) {
    const Src s = TitleSrc(p);
    c.Plate(s, 0xFF3050A0u, 0xFFE0E8FFu);
    // A single Digit is enough, as p + 1 is at most 4; at scale 4 it covers 12 x 20 pixels.
    Digit(c, s.x + 8, s.y + 5, p + 1, 4, 0xFFFFFFFFu);
    c.Fill(s.x + 30, s.y + 13, 150, 4, 0xFFE0E8FFu);
  }
  // The text page's sample windows and the battle page's emblems.
  c.Plate(kSampleWindow, 0xFF102040u, 0xFF80A0E0u);
  c.Plate(kSampleNameBox, 0xFF204080u, 0xFF80A0E0u);
  for (const Src& e : {kEmblemA, kEmblemB}) {
    // Two bars 6 pixels thick cross in the middle of the emblem and stop 2 pixels from its edges.
    c.Fill(e.x + e.w / 2 - 3, e.y + 2, 6, e.h - 4, 0xFFE04040u);
    c.Fill(e.x + 2, e.y + e.h / 2 - 3, e.w - 4, 6, 0xFFE04040u);
  }
  // Readout digits: each digit across its two halves.
  for (int32_t d = 0; d < 10; ++d) {
    // One fill and one digit span both halves from the position of half 0, so the layout must
    // place half 1 directly to its right. The digit ends 19 pixels across and 21 down, and the two
    // halves together must have room for that.
    const int32_t x = DigitSrcX(d, 0), y = DigitSrcY(d);
    c.Fill(x, y, 2 * kDigitHalfW, kDigitH, 0xC0101820u);
    Digit(c, x + 7, y + 1, d, 4, 0xFFFFFFFFu);
  }
  // The frame's pieces.
  for (int32_t i = 0; i < 3; ++i) {
    // These three carry the numbers 7, 8 and 9, the ones Frame leaves out when it draws the
    // footer. They come in an enabled and a disabled look because their look changes on the
    // screen.
    c.Plate(kFooterFaceEnabled[i], 0xFF305070u, 0xFFB0C8E0u);
    Number(c, kFooterFaceEnabled[i].x + 8, kFooterFaceEnabled[i].y + 6, 7 + i, 2, 0xFFFFFFFFu);
    c.Plate(kFooterFaceDisabled[i], 0xFF383838u, 0xFF606060u);
    Number(c, kFooterFaceDisabled[i].x + 8, kFooterFaceDisabled[i].y + 6, 7 + i, 2, 0xFF707070u);
  }
  c.Fill(kRuleTop.x, kRuleTop.y, kRuleTop.w, kRuleTop.h, 0xFF80A0D0u);
  c.Fill(kRuleBottom.x, kRuleBottom.y, kRuleBottom.w, kRuleBottom.h, 0xFF80A0D0u);
  c.Plate(kScrollLabel, 0xFF304060u, 0xFF80A0D0u);
  for (int32_t i = 0; i < 4; ++i) {
    const Src& s = kCorners[i];
    // The corners run top left, top right, bottom left, bottom right. Each is an L of two 3-pixel
    // bars along its outer sides, so i = 1 gets the top and the right one.
    const bool right = i % 2 == 1, bottom = i >= 2;
    c.Fill(s.x, bottom ? s.y + s.h - 3 : s.y, s.w, 3, 0xFF80A0D0u);
    c.Fill(right ? s.x + s.w - 3 : s.x, s.y, 3, s.h, 0xFF80A0D0u);
  }
  return pic;
}

ImgPicture Labels() {
  ImgPicture pic = PicCanvas_Blank(kInfoW, kInfoH);
  PicCanvas c(&pic);
  for (int32_t k = 0; k < kLabels; ++k) {
    const Src s = LabelSrc(k);
    c.Plate(s, 0xE0202020u, 0xFFF0D060u);
    Number(c, s.x + 8, s.y + 7, k + 1, 2, 0xFFF0D060u);
    // Three to six dashes, depending on k, stand for the label's words. The longest row ends 40 +
    // 5 * 44 + 36 = 296 pixels into the label.
    for (int32_t w = 0; w < 3 + k % 4; ++w) c.Fill(s.x + 40 + w * 44, s.y + 10, 36, 4, 0xFFE0E0E0u);
  }
  Arrow(c, kLabelArrow, 'r', 0xFFF0D060u);
  c.Fill(kLabelUnderline.x, kLabelUnderline.y, kLabelUnderline.w, kLabelUnderline.h, 0xFFF0D060u);
  return pic;
}

ImgPicture Background() {
  ImgPicture pic = PicCanvas_Blank(kScreenW, kScreenH);
  PicCanvas c(&pic);
  for (int32_t y = 0; y < kScreenH; ++y) {
    // Runs from 0 in the top row to 63 in the bottom one and drives all three colours. At most
    // they reach 0x1F, 0x3F and, on a grid line, 0x8F, so no channel spills into the next when
    // they are packed below.
    const uint32_t k = uint32_t(y) * 64 / kScreenH;
    for (int32_t x = 0; x < kScreenW; ++x) {
      const bool grid = x % 64 == 0 || y % 64 == 0;
      const uint32_t r = 0x10 + k / 4, g = 0x20 + k / 2, b = 0x40 + k + (grid ? 16 : 0);
      c.Put(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  }
  return pic;
}

ImgPicture Frame() {
  ImgPicture pic = PicCanvas_Blank(kScreenW, kScreenH);
  PicCanvas c(&pic);
  // The inner edges of the top and bottom bands. Nothing is painted between them apart from the
  // shadows, so that area stays as PicCanvas_Blank made it.
  const int32_t top = 67, bottom = 564;
  // The bands must come before the title's rectangle is cleared and before the tabs and footer
  // buttons are drawn, since they would cover both.
  c.Fill(0, 0, kScreenW, top, 0xFF101828u);
  c.Fill(0, bottom, kScreenW, kScreenH - bottom, 0xFF101828u);
  for (int32_t i = 0; i < 8; ++i) {
    // A black shadow that fades away from each band: alpha 0x90 in the row next to it, 0x12 less
    // in each further row and 0x12 in the eighth. More rows would take it to zero and below.
    const uint32_t a = uint32_t(0x90 - i * 0x12) << 24;
    c.Fill(0, top + i, kScreenW, 1, a);
    c.Fill(0, bottom - 1 - i, kScreenW, 1, a);
  }
  // The title piece shows through.
  c.Fill(kTitleX, kTitleY, kTitlePiece.w, kTitlePiece.h, 0);
  // Tabs and the footer buttons that never change their look.
  for (int32_t b : {0, 1, 2, 3, 4, 5, 9}) {
    const Rect& r = kFooterRects[b];
    // The layout gives these buttons as edges while Plate takes a position and a size, hence the
    // subtractions.
    const Src s{r.left, r.top, r.right - r.left, r.bottom - r.top};
    // The first four get a bluer fill than the rest; the number drawn on each is its index plus
    // one, which fits the 7 to 9 painted in Sheet.
    c.Plate(s, b < 4 ? 0xFF284070u : 0xFF305070u, 0xFFB0C8E0u);
    Number(c, s.x + 8, s.y + 6, b + 1, 2, 0xFFFFFFFFu);
  }
  return pic;
}

}  // namespace option_art

}  // namespace

// [SECTION] writing
std::vector<SysArtPicture> SysArt_SaveScreenSheets() {
  namespace SA = DataKeys::SaveArt;
  using namespace save_art;
  // The pictures are painted anew on every call and nothing is kept between calls. Each is paired
  // with its sheet's name, which SysArt_Write uses as the file name.
  return {
      {SA::kGridBackSheet, GridBack()},  {SA::kGridPartsSheet, GridParts()}, {SA::kGridFrameSheet, GridFrame()},
      {SA::kGridMarkSheet, GridMarks()}, {SA::kListSheet, ListSheet()},
  };
}

std::vector<SysArtPicture> SysArt_OptionScreenPictures() {
  using namespace option_art;
  return {
      {kSheet, Sheet()},
      {kInfoSheet, Labels()},
      {kBackground, Background()},
      {kFrameImage, Frame()},
  };
}

// Stops at the first picture that fails and leaves the files already written in place. An empty
// list succeeds. The error pointer may be null.
bool SysArt_Write(const std::vector<SysArtPicture>& pictures, const std::string& folder, std::string* error) {
  for (const SysArtPicture& p : pictures) {
    std::string why;
    // An empty result means the encoding failed, and nothing is written for that picture.
    const std::vector<uint8_t> epa = ImgTool_EncodePicture(p.picture, ImgOutFormat::Epa, 32, &why);
    const std::string path = folder + "/" + p.name;
    if (epa.empty() || !Tool::WriteFile(path, std::vector<unsigned char>(epa.begin(), epa.end()))) {
      // The message names the path, and adds the encoder's reason only when there is one.
      if (error) *error = "cannot write " + path + (why.empty() ? "" : ": " + why);
      return false;
    }
  }
  return true;
}
