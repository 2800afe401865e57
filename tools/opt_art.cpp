// Pictures of the option screen.
#include "tools/opt_art.h"

#include <algorithm>
#include <cstdlib>

#include "screens/opt_layout.h"

using namespace optlayout;

namespace {

// Digits of a 3 x 5 font, a row a byte (bit 2 the left column).
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// A picture of ARGB words that starts in one colour, transparent by default. The shape helpers end
// in Put, so what runs over the edge is cut there. A later shape replaces the pixels under it,
// alpha included, so the order of calls decides what shows.
struct Canvas {
  int32_t w, h;
  std::vector<uint32_t> px;
  Canvas(int32_t width, int32_t height, uint32_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}

  void Put(int32_t x, int32_t y, uint32_t c) {
    // Without this test a column past the right edge would land in the next row, and a row past
    // the bottom outside the vector.
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
  void Fill(int32_t x, int32_t y, int32_t fw, int32_t fh, uint32_t c) {
    for (int32_t j = 0; j < fh; ++j)
      for (int32_t i = 0; i < fw; ++i) Put(x + i, y + j, c);
  }
  // The four one-pixel bars lie inside the rectangle, so a border never makes a part larger than
  // its layout rectangle.
  void Frame(int32_t x, int32_t y, int32_t fw, int32_t fh, uint32_t c) {
    Fill(x, y, fw, 1, c);
    Fill(x, y + fh - 1, fw, 1, c);
    Fill(x, y, 1, fh, c);
    Fill(x + fw - 1, y, 1, fh, c);
  }
  // The border comes second because the fill covers the edge pixels too.
  void Box(const Src& s, uint32_t fill, uint32_t border) {
    Fill(s.x, s.y, s.w, s.h, fill);
    Frame(s.x, s.y, s.w, s.h, border);
  }
  // d indexes the font table unchecked and must be 0 to 9. Each set dot becomes a scale x scale
  // square: row 1 of the digit 1 is 6, binary 110, so its left and middle columns are painted.
  void Digit(int32_t x, int32_t y, int32_t d, int32_t scale, uint32_t c) {
    for (int32_t row = 0; row < 5; ++row)
      for (int32_t col = 0; col < 3; ++col)
        if (kDigits[d][row] & (4 >> col)) Fill(x + col * scale, y + row * scale, scale, scale, c);
  }
  // The number's digits from (x, y), scale pixels a font dot.
  void Number(int32_t x, int32_t y, int32_t n, int32_t scale, uint32_t c) {
    const std::string s = std::to_string(n);
    // A digit takes three dots and one blank, so at scale 2 the digits start 8 pixels apart. n
    // must not be negative, since a minus sign has no row in the font.
    for (size_t i = 0; i < s.size(); ++i) Digit(x + int32_t(i) * 4 * scale, y, s[i] - '0', scale, c);
  }
  // A triangle pointing left, right, up or down inside the rectangle.
  void Arrow(const Src& s, char dir, uint32_t c) {
    // The arrow reaches r pixels from the centre each way: a 30 x 60 rectangle gives r = 10 around
    // (15, 30).
    const int32_t cx = s.x + s.w / 2, cy = s.y + s.h / 2, r = std::min(s.w, s.h) / 3;
    for (int32_t j = -r; j <= r; ++j)
      for (int32_t i = -r; i <= r; ++i) {
        // along grows towards the tip and across is the distance from the axis, so one test serves
        // all four directions. A dir other than l, r or u points down.
        const int32_t along = dir == 'l' ? -i : dir == 'r' ? i : dir == 'u' ? -j : j;
        const int32_t across = dir == 'l' || dir == 'r' ? j : i;
        // The half-width shrinks towards the tip: with r = 10 it is 10 at the base, 5 in the
        // middle and 0 at the tip.
        if (std::abs(across) <= (r - along) / 2 && along >= -r) Put(cx + i, cy + j, c);
      }
  }
};

// Takes the pixels over without copying them, so the canvas must not be drawn on afterwards.
OptArtPicture Picture(const char* name, Canvas&& c) {
  OptArtPicture p;
  p.name = name;
  p.width = c.w;
  p.height = c.h;
  p.pixels = std::move(c.px);
  return p;
}

// Paints both looks of a face, the selected one kFaceSelectedDy below the normal one. The number
// shown is n + 1, so face 0 reads 1.
void PaintFace(Canvas& c, int32_t n) {
  const Src normal{FaceSrcX(n), FaceSrcY(n), kFaceW, kFaceH};
  const Src lit{normal.x, normal.y + kFaceSelectedDy, kFaceW, kFaceH};
  c.Box(normal, 0xFF2A3A5Au, 0xFF8090B0u);
  c.Number(normal.x + 6, normal.y + 6, n + 1, 2, 0xFFFFFFFFu);
  c.Fill(normal.x + 40, normal.y + 9, 40, 3, 0xFF8090B0u);
  c.Box(lit, 0xFFE8C040u, 0xFFFFFFFFu);
  c.Number(lit.x + 6, lit.y + 6, n + 1, 2, 0xFF302000u);
  c.Fill(lit.x + 40, lit.y + 9, 40, 3, 0xFF806010u);
}

// Paints each part at the source rectangle the layout gives, so the sheet follows a change of the
// layout. Pixels that no part covers stay transparent.
Canvas Sheet() {
  Canvas c(kSheetW, kSheetH);
  c.Box(kTitlePiece, 0xFF203060u, 0xFFC0D0F0u);
  for (int32_t i = 0; i < 6; ++i) c.Fill(kTitlePiece.x + 10 + 22 * i, kTitlePiece.y + 8 + (i % 2) * 6, 16, 12, 0xFFC0D0F0u);
  for (int32_t n = 0; n < kFaces; ++n) PaintFace(c, n);
  // The glow: a light veil with a bright edge.
  c.Fill(kGlow.x, kGlow.y, kGlow.w, kGlow.h, 0x90FFFFFFu);
  c.Frame(kGlow.x, kGlow.y, kGlow.w, kGlow.h, 0xFFFFFFFFu);
  // The marker: an orange disc.
  for (int32_t j = 0; j < kMarker.h; ++j)
    for (int32_t i = 0; i < kMarker.w; ++i) {
      // Doubled distances from the centre stay whole for an even size: a width of 8 gives dx from
      // -7 to 7 in steps of 2. The radius is doubled likewise, which makes it the marker's width.
      const int32_t dx = 2 * i - kMarker.w + 1, dy = 2 * j - kMarker.h + 1;
      if (dx * dx + dy * dy <= kMarker.w * kMarker.w) c.Put(kMarker.x + i, kMarker.y + j, 0xFFFF7020u);
    }
  // Slider parts.
  c.Box(kSliderBar, 0xFF303848u, 0xFF9098A8u);
  // The ticks stand a tenth of the track apart, shifted by half a thumb to where its middle lies
  // when its left edge is x pixels into the bar. A track of 200 gives 11 ticks, 0 to 200. The
  // track must be at least 10, or the step would be 0 and the loop endless.
  for (int32_t x = 0; x <= kSliderTrack; x += kSliderTrack / 10)
    c.Fill(kSliderBar.x + kSliderThumb.w / 2 + x, kSliderBar.y + 4, 1, kSliderBar.h - 8, 0xFF9098A8u);
  c.Box(kSliderThumb, 0xFFE0E8F0u, 0xFF404850u);
  c.Box(kSliderLeft, 0xFF404860u, 0xFFA0A8C0u);
  c.Arrow(kSliderLeft, 'l', 0xFFFFFFFFu);
  c.Box(kSliderRight, 0xFF404860u, 0xFFA0A8C0u);
  c.Arrow(kSliderRight, 'r', 0xFFFFFFFFu);
  // The scroll bar.
  c.Box(kScrollBar, 0xFF182030u, 0xFF607090u);
  c.Fill(kScrollBar.x + 14, kScrollBar.y + 44, 4, kScrollBar.h - 88, 0xFF304058u);
  c.Box(kScrollThumb, 0xFFD0D8E8u, 0xFF405060u);
  c.Box(kScrollUp, 0xFF404860u, 0xFFA0A8C0u);
  c.Arrow(kScrollUp, 'u', 0xFFFFFFFFu);
  c.Box(kScrollDown, 0xFF404860u, 0xFFA0A8C0u);
  c.Arrow(kScrollDown, 'd', 0xFFFFFFFFu);
  // Captions and section titles.
  for (int32_t k = 0; k < kCaptions; ++k) {
    const Src s = CaptionSrc(k);
    c.Box(s, 0xFF1C2840u, 0xFF607090u);
    c.Number(s.x + 6, s.y + 6, k + 1, 2, 0xFFB0E0FFu);
    // The bar's length cycles from 20 to 104 pixels, so neighbouring captions differ in shape as
    // well as in number.
    c.Fill(s.x + 34, s.y + 9, 20 + (k % 8) * 12, 3, 0xFF607090u);
  }
  for (int32_t p = 0; p < 4; ++p) {
    const Src s = TitleSrc(p);
    c.Box(s, 0xFF3050A0u, 0xFFE0E8FFu);
    c.Digit(s.x + 8, s.y + 5, p + 1, 4, 0xFFFFFFFFu);
    c.Fill(s.x + 30, s.y + 13, 150, 4, 0xFFE0E8FFu);
  }
  // The text page's sample windows and the battle page's emblems.
  c.Box(kSampleWindow, 0xFF102040u, 0xFF80A0E0u);
  c.Box(kSampleNameBox, 0xFF204080u, 0xFF80A0E0u);
  for (const Src& e : {kEmblemA, kEmblemB}) {
    c.Fill(e.x + e.w / 2 - 3, e.y + 2, 6, e.h - 4, 0xFFE04040u);
    c.Fill(e.x + 2, e.y + e.h / 2 - 3, e.w - 4, 6, 0xFFE04040u);
  }
  // Readout digits: each digit across its two halves.
  for (int32_t d = 0; d < 10; ++d) {
    // Only the left half's place is asked for; the fill and the figure run on into the next
    // kDigitHalfW columns, so both halves must lie side by side on the sheet.
    const int32_t x = DigitSrcX(d, 0), y = DigitSrcY(d);
    c.Fill(x, y, 2 * kDigitHalfW, kDigitH, 0xC0101820u);
    c.Digit(x + 7, y + 1, d, 4, 0xFFFFFFFFu);
  }
  // The frame's pieces.
  for (int32_t i = 0; i < 3; ++i) {
    c.Box(kFooterFaceEnabled[i], 0xFF305070u, 0xFFB0C8E0u);
    // The numbers 7 to 9 are the ones Frame() leaves out, as it paints buttons 0 to 5 and 9 as 1
    // to 6 and 10.
    c.Number(kFooterFaceEnabled[i].x + 8, kFooterFaceEnabled[i].y + 6, 7 + i, 2, 0xFFFFFFFFu);
    c.Box(kFooterFaceDisabled[i], 0xFF383838u, 0xFF606060u);
    c.Number(kFooterFaceDisabled[i].x + 8, kFooterFaceDisabled[i].y + 6, 7 + i, 2, 0xFF707070u);
  }
  c.Fill(kRuleTop.x, kRuleTop.y, kRuleTop.w, kRuleTop.h, 0xFF80A0D0u);
  c.Fill(kRuleBottom.x, kRuleBottom.y, kRuleBottom.w, kRuleBottom.h, 0xFF80A0D0u);
  c.Box(kScrollLabel, 0xFF304060u, 0xFF80A0D0u);
  for (int32_t i = 0; i < 4; ++i) {
    const Src& s = kCorners[i];
    // The corners go top left, top right, bottom left, bottom right; each gets one bar along its
    // outer horizontal edge and one along its outer vertical edge.
    const bool right = i % 2 == 1, bottom = i >= 2;
    c.Fill(s.x, bottom ? s.y + s.h - 3 : s.y, s.w, 3, 0xFF80A0D0u);
    c.Fill(right ? s.x + s.w - 3 : s.x, s.y, 3, s.h, 0xFF80A0D0u);
  }
  return c;
}

Canvas Labels() {
  Canvas c(kInfoW, kInfoH);
  for (int32_t k = 0; k < kLabels; ++k) {
    const Src s = LabelSrc(k);
    c.Box(s, 0xE0202020u, 0xFFF0D060u);
    c.Number(s.x + 8, s.y + 7, k + 1, 2, 0xFFF0D060u);
    // Three to six bars, depending on the label; the sixth ends 40 + 5 * 44 + 36 = 296 pixels from
    // the label's left edge.
    for (int32_t w = 0; w < 3 + k % 4; ++w) c.Fill(s.x + 40 + w * 44, s.y + 10, 36, 4, 0xFFE0E0E0u);
  }
  c.Arrow(kLabelArrow, 'r', 0xFFF0D060u);
  c.Fill(kLabelUnderline.x, kLabelUnderline.y, kLabelUnderline.w, kLabelUnderline.h, 0xFFF0D060u);
  return c;
}

Canvas Background() {
  Canvas c(kScreenW, kScreenH);
  for (int32_t y = 0; y < kScreenH; ++y) {
    // k rises from 0 at the top to 63 in the last row and brightens the picture downwards.
    const uint32_t k = uint32_t(y) * 64 / kScreenH;
    for (int32_t x = 0; x < kScreenW; ++x) {
      const bool grid = x % 64 == 0 || y % 64 == 0;
      // No channel may pass 255, or it would spill into the next one when packed; blue comes
      // highest, at 64 + 63 + 16 = 143.
      const uint32_t r = 0x10 + k / 4, g = 0x20 + k / 2, b = 0x40 + k + (grid ? 16 : 0);
      c.px[size_t(y) * kScreenW + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return c;
}

Canvas Frame() {
  Canvas c(kScreenW, kScreenH);
  // The rows between these two stay transparent apart from the shadows, so what lies beneath the
  // frame shows there.
  const int32_t top = 67, bottom = 564;
  c.Fill(0, 0, kScreenW, top, 0xFF101828u);
  c.Fill(0, bottom, kScreenW, kScreenH - bottom, 0xFF101828u);
  for (int32_t i = 0; i < 8; ++i) {
    // Black whose alpha falls by 18 a row, from 144 beside the bar to 18 in the eighth row. A
    // ninth row would reach 0, and more would wrap round.
    const uint32_t a = uint32_t(0x90 - i * 0x12) << 24;
    c.Fill(0, top + i, kScreenW, 1, a);
    c.Fill(0, bottom - 1 - i, kScreenW, 1, a);
  }
  // The title piece shows through.
  c.Fill(kTitleX, kTitleY, kTitlePiece.w, kTitlePiece.h, 0);
  // Tabs and the footer buttons that never change their look.
  for (int32_t b : {0, 1, 2, 3, 4, 5, 9}) {
    const Rect& r = kFooterRects[b];
    // The layout gives these rectangles as edges, while Box wants a size.
    const Src s{r.left, r.top, r.right - r.left, r.bottom - r.top};
    c.Box(s, b < 4 ? 0xFF284070u : 0xFF305070u, 0xFFB0C8E0u);
    c.Number(s.x + 8, s.y + 6, b + 1, 2, 0xFFFFFFFFu);
  }
  return c;
}

}  // namespace

std::vector<OptArtPicture> OptArt_Paint() {
  std::vector<OptArtPicture> out;
  out.push_back(Picture(kSheet, Sheet()));
  out.push_back(Picture(kInfoSheet, Labels()));
  out.push_back(Picture(kBackground, Background()));
  out.push_back(Picture(kFrameImage, Frame()));
  return out;
}
