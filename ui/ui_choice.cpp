// The choice list.
#include "ui/ui_choice.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/base/txt_sjis.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "sound/snd_services.h"
#include "text/glyph_sprite.h"
#include "ui/ui_cursor.h"

namespace {

// Builds a vertical list of text lines, lays it out centred on the screen and turns pointer or key
// input into the chosen line's value. SetStyle comes first, since AddChoice makes its sprites and
// glyphs from the stored names and colours. AddChoice leaves a new line hidden and lays out the
// whole list again; Open then shows the lines and enables the hit region. SetHover, OnKey and
// Choose change the highlight through Highlight, which keeps hovered_, colours and backgrounds in
// step. Close only hides, while FreeLines gives up glyphs and sprites and empties the list.
constexpr int32_t kScreenW = 1024, kScreenH = 614;
constexpr int32_t kSePanCentre = 3;
constexpr int32_t kChoiceFontKind = 1;
constexpr int32_t kKeyEnter = 13, kKeySpace = 32, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

// Names longer than 31 characters are cut to fit, and a null source leaves an empty string, which
// Name turns back into null.
void Copy(char (&dst)[32], const char* src) {
  dst[0] = '\0';
  if (src) std::snprintf(dst, sizeof dst, "%s", src);
}

const char* Name(const char (&s)[32]) { return s[0] ? s : nullptr; }

void ShowSprite(Sprite* s, bool on) {
  if (s) Spr_SetShowBits(s, on, kSprShowLayer);
}

// Takes the pointer by reference so that the caller's slot is cleared together with the sprite.
void DeleteSprite(Sprite*& s) {
  if (s) Spr_DeleteIfInScene(s);
  s = nullptr;
}

}  // namespace

// The region starts disabled, so lines added before Open cannot be hit. Creation may fail, which
// is why later uses test region_ first.
CTextBrunch::CTextBrunch() {
  region_ = Hit_Create(kChoiceRegionPriority, 0);
  if (region_) {
    region_->SetOwner(kHitOwnerChoice, this);
    region_->SetShape(kHitShapeRects, nullptr);
    region_->SetDisabled(true);
  }
}

CTextBrunch::~CTextBrunch() {
  Close();
  FreeLines();
  Hit_FreeByOwner(this, -1);
}

int32_t CTextBrunch::SetStyle(const ChoiceStyle& style) {
  // This copies only the pointers held in the style. The names are therefore duplicated into the
  // list's own buffers, and later code reads those instead of the style's strings.
  style_ = style;
  Copy(hover_background_name_, style.hoverBackground);
  Copy(background_name_, style.background);
  Copy(sounds_[0], style.openSound);
  Copy(sounds_[1], style.moveSound);
  Copy(sounds_[2], style.chooseSound);
  open_ = false;
  return 1;
}

void CTextBrunch::PlaySound(const char* name) {
  if (!name || !name[0]) return;
  const int32_t id = Snd_LoadSe(name, -1, kSePanCentre);
  if (id >= 0) Snd_PlaySe(id, 0);
}

int32_t CTextBrunch::GlyphCount(int32_t line) const { return line >= 0 && line < count_ ? lines_[line].count : 0; }

GlyphSprite* CTextBrunch::Glyph(int32_t line, int32_t i) const {
  if (line < 0 || line >= count_ || i < 0 || i >= lines_[line].count) return nullptr;
  return lines_[line].glyphs[i];
}

void CTextBrunch::Colour(int32_t line, uint32_t colour) {
  const uint32_t c[4] = {colour, colour, colour, colour};
  for (int32_t i = 0; i < lines_[line].count; ++i)
    if (lines_[line].glyphs[i]) Txt_SetGlyphColours(lines_[line].glyphs[i], c);
}

// Showing a line brings up its plain background only, as the hover image belongs to Highlight.
// Hiding turns off both images, whichever was visible.
void CTextBrunch::ShowLine(int32_t line, bool on) {
  ShowSprite(backgrounds_[line], on);
  if (!on) ShowSprite(hover_backgrounds_[line], false);
  for (int32_t i = 0; i < lines_[line].count; ++i)
    if (lines_[line].glyphs[i]) Txt_SetGlyphVisible(lines_[line].glyphs[i], on ? 1 : 0);
}

void CTextBrunch::Layout(int32_t top, int32_t gap) {
  for (int32_t i = 0; i < count_; ++i) {
    const int32_t x = (area_.right - area_.left - line_width_) / 2;
    const int32_t y = top + i * (line_height_ + gap);
    rects_[i] = HitRect{x, y, x + line_width_, y + line_height_};
    // The rectangle's index in the region equals the line index, so a hit can be used directly as
    // a line number.
    if (region_) region_->SetRect(rects_[i], i);
    if (backgrounds_[i]) Spr_SetPos(backgrounds_[i], float(x), float(y), false);
    if (hover_backgrounds_[i]) Spr_SetPos(hover_backgrounds_[i], float(x), float(y), false);
    const Line& l = lines_[i];
    const int32_t gy = y + (line_height_ - l.fontHeight) / 2;
    for (int32_t g = 0; g < l.count; ++g) {
      int32_t gx = 0, oldY = 0;
      if (l.glyphs[g] && Txt_GetGlyphPosition(l.glyphs[g], &gx, &oldY)) Txt_SetGlyphPosition(l.glyphs[g], gx, gy);
    }
  }
}

int32_t CTextBrunch::AddChoice(const char* text, int32_t value) {
  if (!text || count_ >= kChoiceLines) return 0;
  int32_t top = 0, gap = 0;
  if (count_ > 0) {
    const int32_t m = count_ + 1;
    gap = kChoiceGap;
    top = (kScreenH - m * (line_height_ + gap)) / 2;
    while (top <= 0 && gap > 0) {
      --gap;
      top = (kScreenH - m * (line_height_ + gap)) / 2;
    }
    if (top <= 0) return 0;
  }
  const int32_t n = count_;
  texts_[n] = text;
  values_[n] = value;
  auto make = [](const char* name) -> Sprite* {
    if (!name) return nullptr;
    const uint32_t id = Spr_AddFromDefAtLayer(name, -1, kChoiceLayer, 0, nullptr);
    Sprite* s = id ? Spr_FindById(id) : nullptr;
    ShowSprite(s, false);
    return s;
  };
  hover_backgrounds_[n] = make(Name(hover_background_name_));
  backgrounds_[n] = make(Name(background_name_));
  // The first line's background sets the width and height used for every line; without one both
  // stay 0. A single line needs no gap and is simply centred.
  if (n == 0) {
    line_width_ = line_height_ = 0;
    if (backgrounds_[0]) Spr_GetSize(backgrounds_[0], &line_width_, &line_height_);
    gap = 0;
    top = (kScreenH - line_height_) / 2;
  }

  // One glyph a character, side by side, then the row centred on the screen.
  Line& l = lines_[n];
  const size_t length = std::strlen(text);
  // A character takes at least one byte, so length + 1 zeroed entries hold every glyph and still
  // leave a null at the end.
  l.glyphs = new (std::nothrow) GlyphSprite*[length + 1]();
  if (l.glyphs) {
    const uint32_t colours[4] = {style_.normalColour, style_.normalColour, style_.normalColour, style_.normalColour};
    const uint32_t edge[4] = {kChoiceEdgeColour, kChoiceEdgeColour, kChoiceEdgeColour, kChoiceEdgeColour};
    int32_t x = 0;
    for (size_t at = 0; at < length;) {
      uint16_t code = static_cast<uint8_t>(text[at]);
      size_t step = 1;
      // A lead byte is paired with its successor only when one exists; a lead byte at the very end
      // of the text is handled as a single-byte code.
      if (Txt_IsSjisLeadByte(Txt_WordAt(text, at, length)) && at + 1 < length) {
        code = Txt_WordAt(text, at, length);
        step = 2;
      }
      // Advancing before the glyph is made lets a failed glyph be skipped without stalling the
      // loop.
      at += step;
      GlyphSprite* g = Font_CreateRegisteredGlyph(code, colours, edge, nullptr, 0, kChoiceFontKind, 0);
      if (!g) continue;
      Txt_SetGlyphPosition(g, x, 0);
      Txt_SetGlyphVisible(g, 0);
      x += g->cellW;
      if (g->cellH > l.fontHeight) l.fontHeight = g->cellH;
      l.glyphs[l.count++] = g;
    }
    l.width = x;
    // The row was built from x 0, so one shift centres it: ten cells 20 wide make 200, and each
    // glyph moves right by 412.
    const int32_t shift = (kScreenW - x) / 2;
    for (int32_t i = 0; i < l.count; ++i) Txt_MoveGlyph(l.glyphs[i], shift, 0);
  }
  // The count must grow before Layout, which walks count_ lines and would otherwise leave out the
  // new one.
  count_ = n + 1;
  Layout(top, gap);
  if (open_) ShowLine(n, true);
  return count_ - 1;
}

void CTextBrunch::Open() {
  if (open_) return;
  for (int32_t i = 0; i < count_; ++i) ShowLine(i, true);
  PlaySound(Name(sounds_[0]));
  if (g_MouseCursor) {
    g_MouseCursor->SetKeepVisible(true);
    if (count_ > 0) g_MouseCursor->MoveTo((rects_[0].left + rects_[0].right) / 2, (rects_[0].top + rects_[0].bottom) / 2);
  }
  if (region_) region_->SetDisabled(false);
  open_ = true;
}

void CTextBrunch::Close() {
  if (!open_) return;
  for (int32_t i = 0; i < count_; ++i) ShowLine(i, false);
  if (g_MouseCursor) g_MouseCursor->SetKeepVisible(false);
  if (region_) region_->SetDisabled(true);
  open_ = false;
}

// Leaves one line and enters another; -1 on either side means no line. Equal indices return early,
// so resting on a line does not replay the move sound.
void CTextBrunch::Highlight(int32_t from, int32_t to) {
  if (from == to) return;
  if (from >= 0 && from < count_) {
    ShowSprite(hover_backgrounds_[from], false);
    if (open_) ShowSprite(backgrounds_[from], true);
    Colour(from, style_.normalColour);
  }
  hovered_ = to;
  if (to >= 0 && to < count_) {
    // The plain background is hidden only when a hover image replaces it; otherwise it stays and
    // the text colour alone marks the line.
    if (hover_backgrounds_[to]) {
      ShowSprite(hover_backgrounds_[to], open_);
      ShowSprite(backgrounds_[to], false);
    }
    Colour(to, style_.hoverColour);
    PlaySound(Name(sounds_[1]));
  }
}

void CTextBrunch::SetHover(int32_t line) {
  if (line == -2) {
    if (hovered_ != -1 || count_ == 0) return;
    line = 0;
  }
  if (line < -1 || line >= count_) return;
  Highlight(hovered_, line);
}

int32_t CTextBrunch::OnKey(int32_t key) {
  if (count_ == 0) return -1;
  if (hovered_ == -1) {
    Highlight(-1, 0);
    return -1;
  }
  switch (key) {
    case kKeyEnter:
    case kKeySpace:
      Colour(hovered_, style_.chosenColour);
      PlaySound(Name(sounds_[2]));
      return values_[hovered_];
    case kKeyLeft:
    case kKeyUp:
      Highlight(hovered_, hovered_ == 0 ? count_ - 1 : hovered_ - 1);
      return -1;
    case kKeyRight:
    case kKeyDown:
      Highlight(hovered_, hovered_ == count_ - 1 ? 0 : hovered_ + 1);
      return -1;
    default:
      return -1;
  }
}

int32_t CTextBrunch::Choose(int32_t line) {
  // A choice on another line first moves the highlight there, so the old line gets its normal
  // colour back before the new one is given the chosen colour.
  if (line != -2 && line != hovered_) {
    if (line < 0 || line >= count_) return -1;
    Highlight(hovered_, line);
  }
  if (hovered_ < 0 || hovered_ >= count_) return -1;
  Colour(hovered_, style_.chosenColour);
  return values_[hovered_];
}

void CTextBrunch::FreeLines() {
  for (int32_t i = 0; i < count_; ++i) {
    Line& l = lines_[i];
    for (int32_t g = 0; g < l.count; ++g) Font_ReleaseGlyphLater(l.glyphs[g]);
    delete[] l.glyphs;
    // Resetting the record clears the freed array pointer and the glyph count, so AddChoice can
    // fill this slot again from zero.
    l = Line{};
    DeleteSprite(backgrounds_[i]);
    DeleteSprite(hover_backgrounds_[i]);
    texts_[i] = nullptr;
    if (region_) region_->ClearRect(i);
  }
  count_ = 0;
  hovered_ = -1;
}
