// Art of the save and load screens.
//
// [SECTION] drawing        [SECTION] lettering
// [SECTION] grid sheets    [SECTION] list sheet
// [SECTION] writing
#include "tools/sysart_save.h"

#include <algorithm>
#include <cstring>

#include "core/base/data_keys.h"
#include "tools/tool_common.h"

namespace SA = DataKeys::SaveArt;

namespace {

// [SECTION] drawing
// Colours are BGRA words written as 0xAARRGGBB.
constexpr uint32_t kNight = 0xFF161C30;
constexpr uint32_t kDeep = 0xFF222B48;
constexpr uint32_t kPlate = 0xFF2E3A62;
constexpr uint32_t kEdge = 0xFF8FA3E0;
constexpr uint32_t kInk = 0xFFF2F4FA;
constexpr uint32_t kHover = 0xFF4A5C96;
constexpr uint32_t kCurrent = 0xFFC9902E;
constexpr uint32_t kOff = 0xFF3C3F48;
constexpr uint32_t kOffInk = 0xFF80838C;
constexpr uint32_t kWarn = 0xFFB0303A;
constexpr uint32_t kGold = 0xFFF0C040;
// Alpha 0 is the default canvas fill, so whatever a sheet does not paint stays transparent.
constexpr uint32_t kClear = 0x00000000;

// A picture in memory with simple painting calls. Pixels are replaced, not blended, so the last
// call on a spot wins and a translucent colour is stored with its own alpha instead of tinting
// what lies below.
struct Canvas {
  ImgPicture pic;
  Canvas(int w, int h, uint32_t fill = kClear) {
    pic.width = static_cast<uint32_t>(w);
    pic.height = static_cast<uint32_t>(h);
    pic.pixels.assign(static_cast<size_t>(w) * h, fill);
    pic.hasAlpha = true;
  }
  // Clips to the picture, so the shapes and letters built on it may run over the border. Rows
  // follow one another from the top: in a picture 1024 wide, x 5 and y 2 give index 2 * 1024 + 5 =
  // 2053.
  void Put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < static_cast<int>(pic.width) && y < static_cast<int>(pic.height))
      pic.pixels[static_cast<size_t>(y) * pic.width + x] = c;
  }
  // The right and bottom ends are exclusive, and a width or height of zero or less paints nothing.
  void Fill(int x, int y, int w, int h, uint32_t c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Put(i, j, c);
  }
  void Fill(SA::Cell r, uint32_t c) { Fill(r.x, r.y, r.w, r.h, c); }
  // The border grows inward: with h = 164 and t = 1 the bottom strip is row y + 163, still inside
  // the rectangle.
  void Frame(int x, int y, int w, int h, uint32_t c, int t = 1) {
    Fill(x, y, w, t, c);
    Fill(x, y + h - t, w, t, c);
    Fill(x, y, t, h, c);
    Fill(x + w - t, y, t, h, c);
  }
  void Frame(SA::Cell r, uint32_t c, int t = 1) { Frame(r.x, r.y, r.w, r.h, c, t); }
  // A plate: filled, with an edge.
  void Plate(SA::Cell r, uint32_t fill, uint32_t edge) {
    // The fill goes first because it covers the whole cell and would wipe out the edge.
    Fill(r, fill);
    Frame(r, edge);
  }
};

// [SECTION] lettering
// A 5 x 7 block lettering: each row a string of '#' and '.'.
struct Glyph {
  char c;
  // Top row first. Each string needs all five characters, since Text reads columns 0 to 4 without
  // checking the length.
  const char* rows[7];
};
// Capitals, digits and a few marks only. A label that uses another character needs a glyph here,
// or it shows a gap in that place.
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

// Gives null for a character without a glyph, which Text turns into a blank; the space in "NO
// DATA" works this way.
const Glyph* Find(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// The width of a text at a scale: 6 units a character, less the last gap.
int TextWidth(const char* s, int scale) {
  // "SAVE" at scale 2 is (4 * 6 - 1) * 2 = 46 pixels wide. The empty text is handled apart because
  // the formula would give a negative width.
  const int n = static_cast<int>(std::strlen(s));
  return n == 0 ? 0 : (n * 6 - 1) * scale;
}

// x and y are the top left corner of the first letter. Only the '#' units are painted, as squares
// of scale by scale pixels, so the ground shows between the strokes. Nothing here keeps the text
// inside a cell.
void Text(Canvas& c, int x, int y, const char* s, int scale, uint32_t ink) {
  // The step to the next letter sits in the loop header so that the continue below still moves on
  // by a full character.
  for (; *s; ++s, x += 6 * scale) {
    const Glyph* g = Find(*s);
    if (!g) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->rows[row][col] == '#') c.Fill(x + col * scale, y + row * scale, scale, scale, ink);
  }
}

// A text centred in a cell, as large as fits (up to scale 3).
void Label(Canvas& c, SA::Cell r, const char* s, uint32_t ink, int maxScale = 3) {
  // Shrinks until the text leaves 4 pixels spare in both directions, but stops at scale 1 even if
  // it still does not fit; a long text in a small cell then spills over its neighbours.
  int scale = maxScale;
  while (scale > 1 && (TextWidth(s, scale) > r.w - 4 || 7 * scale > r.h - 4)) --scale;
  // "SAVE DATA" in the cell 24, 16, 432, 36 fits at scale 3: it is 159 wide and 21 high, so it
  // starts at x = 24 + 136 = 160 and y = 16 + 7 = 23.
  Text(c, r.x + (r.w - TextWidth(s, scale)) / 2, r.y + (r.h - 7 * scale) / 2, s, scale, ink);
}

// A button cell in one of its four states.
void Button(Canvas& c, SA::Cell r, const char* label, int state) {
  // Both tables are indexed by state, which must be 0 to 3 and is not checked. If kButtonStates
  // grew, the entries without a colour would be zero, that is, transparent.
  const uint32_t fill[SA::kButtonStates] = {kPlate, kHover, kCurrent, kOff};
  const uint32_t edge[SA::kButtonStates] = {kEdge, kInk, kGold, kOffInk};
  c.Plate(r, fill[state], edge[state]);
  Label(c, r, label, state == 3 ? kOffInk : kInk, 2);
}

// [SECTION] grid sheets
ImgPicture GridBack() {
  // Opaque throughout. The ruling comes first so that the solid bands at the top, bottom and left
  // cover it, and the well frames go on last.
  Canvas c(1024, 614, kNight);
  for (int y = 0; y < 614; y += 4) c.Fill(0, y, 1024, 1, kDeep);  // a faint ruling
  c.Fill(0, 0, 1024, 70, kDeep);
  c.Fill(0, 556, 1024, 58, kDeep);
  c.Fill(16, 70, 84, 486, kDeep);
  for (int i = 0; i < 9; ++i) {  // the slot wells the pictures sit in
    // Column from i % 3, row from i / 3. For i = 5 that is x = 644, y = 236, so the frame starts
    // at 641, 233 and leaves 3 pixels around an area of 260 by 158. Neighbouring frames overlap by
    // 4 pixels.
    const int x = (i % 3 == 0 ? 120 : i % 3 == 1 ? 382 : 644), y = (i / 3 == 0 ? 76 : i / 3 == 1 ? 236 : 396);
    c.Frame(x - 3, y - 3, 266, 164, kEdge);
  }
  return c.pic;
}

ImgPicture GridParts() {
  Canvas c(SA::kGridPartsWidth, SA::kGridPartsHeight);
  // The position in this list is the button index handed to GridFooterButton, so the order must
  // match the cells. The same holds for the lists below; raising a count without adding a text
  // leaves a null pointer that TextWidth would pass to strlen.
  const char* footer[SA::kGridFooterButtons] = {"COPY", "DELETE", "SAVE", "LOAD", "BACK"};
  for (int b = 0; b < SA::kGridFooterButtons; ++b)
    for (int s = 0; s < SA::kButtonStates; ++s) Button(c, SA::GridFooterButton(b, s), footer[b], s);
  const char* pages[SA::kGridPageButtons] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "Q2", "Q"};
  for (int p = 0; p < SA::kGridPageButtons; ++p)
    for (int s = 0; s < SA::kButtonStates; ++s) Button(c, SA::GridPageButton(p, s), pages[p], s);
  const char* titles[SA::kGridModeTitles] = {"SAVE", "LOAD", "DELETE", "COPY FROM", "COPY TO"};
  // The titles get no plate, only gold letters on the clear ground.
  for (int t = 0; t < SA::kGridModeTitles; ++t) Label(c, SA::GridModeTitle(t), titles[t], kGold);
  c.Plate(SA::GridNewMarker(), kCurrent, kGold);
  Label(c, SA::GridNewMarker(), "NEW", kInk, 2);
  c.Plate(SA::GridEmptySlot(), kDeep, kEdge);
  Label(c, SA::GridEmptySlot(), "NO DATA", kOffInk, 3);
  c.Plate(SA::GridDamagedSlot(), 0xFF301820, kWarn);
  Label(c, SA::GridDamagedSlot(), "DAMAGED", kWarn, 3);
  return c.pic;
}

// The middle stays transparent; only the 2-pixel border and the two bands are painted.
ImgPicture GridFrame() {
  Canvas c(SA::kSlotPictureWidth, SA::kSlotPictureHeight);
  c.Frame(0, 0, SA::kSlotPictureWidth, SA::kSlotPictureHeight, kEdge, 2);
  // The night colour at alpha C0, 192 of 255, so a picture below shows through faintly. The colour
  // is written out here and in the next line, so a change to kNight does not reach them.
  c.Fill(SA::GridDateStrip(), 0xC0161C30);   // the date's band
  c.Fill(4, 104, 252, 48, 0xA0161C30);       // the caption's and the line's band
  return c.pic;
}

ImgPicture GridMarks() {
  Canvas c(SA::kGridMarkWidth, SA::kGridMarkHeight);
  for (int d = 0; d < 10; ++d) {
    const SA::Cell r = SA::MarkDigit(d);
    // Label and Text take terminated strings, so the single digit is built with a closing zero: d
    // = 7 gives "7".
    const char s[2] = {static_cast<char>('0' + d), 0};
    Text(c, r.x + 2, r.y + 2, s, 1, kInk);
    // The second copy, one row lower, doubles the horizontal strokes. The digit is then 8 rows
    // high, from r.y + 2 to r.y + 9, and the cell must have room for that because Text does not
    // clip to it.
    Text(c, r.x + 2, r.y + 3, s, 1, kInk);  // a heavier stroke
  }
  Label(c, SA::MarkDateSeparator(), "/", kInk, 1);
  Label(c, SA::MarkColon(), ":", kInk, 1);
  const uint32_t badge[4] = {0xFFD04040, 0xFF40A0D0, 0xFF50B050, 0xFFD0A030};
  // The badge index runs from 0 to 3 while the number shown on it runs from 1 to 4.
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
  // The ink and current colours again, at alpha E0 (224 of 255); they do not follow changes to
  // kInk and kCurrent.
  c.Fill(SA::MarkCaptionBack(), 0xE0F2F4FA);
  c.Fill(SA::MarkCaptionCap(), 0xE0C9902E);
  c.Plate(SA::MarkMessageLabel(), kHover, kEdge);
  return c.pic;
}

// [SECTION] list sheet
ImgPicture ListSheet() {
  Canvas c(SA::kListSheetWidth, SA::kListSheetHeight);
  const SA::Cell back = SA::ListBack();
  c.Fill(back, kNight);
  // The ruling, the panel and the title count from the sheet's corner, not from back.x and back.y,
  // so they match the background cell only while it starts at 0, 0.
  for (int y = 0; y < back.h; y += 4) c.Fill(0, y, back.w, 1, kDeep);
  c.Fill(24, 60, 432, 494, kDeep);
  Label(c, SA::Cell{24, 16, 432, 36}, "SAVE DATA", kGold);
  c.Plate(SA::ListEntry(), kPlate, kEdge);
  // h is 0 for the plain look and 1 for the highlighted one; unlike the navigation buttons, these
  // have just two states.
  for (int h = 0; h < 2; ++h) {
    c.Plate(SA::ListYes(h), h ? kHover : kPlate, h ? kInk : kEdge);
    Label(c, SA::ListYes(h), "YES", kInk, 2);
    c.Plate(SA::ListNo(h), h ? kHover : kPlate, h ? kInk : kEdge);
    Label(c, SA::ListNo(h), "NO", kInk, 2);
  }
  const char* nav[SA::kListNavButtons] = {"OK", "NEXT", "PREV", "DELETE", "CLOSE"};
  for (int b = 0; b < SA::kListNavButtons; ++b)
    for (int s = 0; s < SA::kButtonStates; ++s) Button(c, SA::ListNavButton(b, s), nav[b], s);
  const char* questions[SA::kListQuestions] = {"SAVE HERE?", "LOAD THIS?", "OVERWRITE?", "DELETE THIS?"};
  for (int q = 0; q < SA::kListQuestions; ++q) Label(c, SA::ListQuestion(q), questions[q], kInk);
  c.Plate(SA::ListPanel(), kDeep, kGold);
  c.Plate(SA::ListRecord(), kDeep, kEdge);
  const SA::Cell rec = SA::ListRecord();
  // Placed relative to the record cell, 30 pixels apart, so the captions move along with it.
  Text(c, rec.x + 20, rec.y + 104, "BEST", 1, kEdge);
  Text(c, rec.x + 20, rec.y + 134, "SCORE", 1, kEdge);
  Text(c, rec.x + 20, rec.y + 164, "TIME", 1, kEdge);
  for (int d = 0; d < 10; ++d) {
    const char s[2] = {static_cast<char>('0' + d), 0};
    // Two sets of digits from the same glyphs: the big ones may grow to scale 3, the small ones
    // are held at 1.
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
    const char s[3] = {'L', static_cast<char>('0' + l), 0};
    Label(c, SA::ListLevelImage(l), s, kInk, 1);
  }
  for (int v = 0; v < 4; ++v) {
    c.Plate(SA::ListValueImage(v), kPlate, kEdge);
    const char s[3] = {'V', static_cast<char>('0' + v), 0};
    Label(c, SA::ListValueImage(v), s, kInk, 1);
  }
  // The two states carry no lettering and differ by colour alone: 0 is grey, 1 is gold.
  for (int m = 0; m < SA::kListCharaMarks; ++m) {
    c.Plate(SA::ListCharaMark(m, 0), kOff, kOffInk);
    c.Plate(SA::ListCharaMark(m, 1), kGold, kInk);
  }
  return c.pic;
}

}  // namespace

// [SECTION] writing
std::vector<SysArtSheet> SysArt_SaveScreenSheets() {
  // Each call paints all five sheets anew, and the name paired with a picture becomes its file
  // name.
  return {
      {SA::kGridBackSheet, GridBack()},  {SA::kGridPartsSheet, GridParts()}, {SA::kGridFrameSheet, GridFrame()},
      {SA::kGridMarkSheet, GridMarks()}, {SA::kListSheet, ListSheet()},
  };
}

bool SysArt_WriteSaveScreenSheets(const std::string& folder, std::string* error) {
  // Stops at the first failure; sheets written before it stay in the folder.
  for (const SysArtSheet& sheet : SysArt_SaveScreenSheets()) {
    std::string why;
    const std::vector<uint8_t> epa = ImgTool_EncodePicture(sheet.picture, ImgOutFormat::Epa, 32, &why);
    // The graph folder need not exist, since Tool::WriteFile makes missing parent folders.
    const std::string path = folder + "/graph/" + sheet.name;
    if (epa.empty() || !Tool::WriteFile(path, std::vector<unsigned char>(epa.begin(), epa.end()))) {
      // The reason is added only when the encoder gave one; otherwise the message ends with the
      // path.
      if (error) *error = "cannot write " + path + (why.empty() ? "" : ": " + why);
      return false;
    }
  }
  return true;
}
