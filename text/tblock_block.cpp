// Text blocks: a name and a message laid out together in one box of
// unregistered glyph sprites, drawn as text nodes of the draw list.
//
// [SECTION] making and freeing
// [SECTION] layout
// [SECTION] moving and colours
#include "text/tblock_block.h"

#include <algorithm>
#include <new>

#include "scene/draw_list.h"
#include "core/base/sys_util.h"
#include "core/base/txt_sjis.h"
#include "text/glyph_sprite.h"
#include "text/tlayer_layer.h"

namespace {

// Slots of one part's grid, as a text layer of that size and pitches would have.
int64_t GridCells(int32_t width, int32_t height, int32_t size, int32_t pitch, int32_t linePitch) {
  // Division truncates toward zero, so a box up to one pitch smaller than the glyph still counts
  // one row. The caller has to refuse zero pitches first.
  const int64_t rows = (int64_t{height} - size) / linePitch + 1;
  // Two slots per full pitch, since a wide glyph fills two. Width 400, size 24 and pitch 26 give 2
  // * 14 + 2 = 30 columns; with height 100 and line pitch 30 there are 3 rows, so 90 slots.
  const int64_t columns = 2 * ((int64_t{width} - size) / pitch) + 2;
  if (rows <= 0 || columns <= 0) return 0;
  return std::min(rows * columns, kTxtMaxLayerCells);
}

void ForEachGlyph(TextBlock* block, void (*fn)(GlyphSprite*, int32_t, int32_t), int32_t a, int32_t b) {
  // Null entries are the second slot of a wide glyph and are passed over.
  for (auto* list : {&block->nameGlyphs, &block->messageGlyphs, &block->rubyGlyphs})
    for (GlyphSprite* g : *list)
      if (g) fn(g, a, b);
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] making and freeing

TextBlock* Txt_CreateBlock(const TextBlockLayout& layout, int32_t ownerKey) {
  if (!Txt_IsStarted()) return nullptr;
  // The pitches are divisors in GridCells, so a zero must be stopped before the grids are
  // computed.
  if (layout.namePitch <= 0 || layout.messagePitch <= 0 || layout.nameLinePitch <= 0 ||
      layout.messageLinePitch <= 0)
    return nullptr;
  auto* block = new (std::nothrow) TextBlock;
  if (!block) return nullptr;
  block->context = Font_CreateContext();
  if (!block->context) {
    delete block;
    return nullptr;
  }
  block->nameFont = Font_Create(layout.nameFontKind, layout.nameFontSize);
  block->messageFont = Font_Create(layout.messageFontKind, layout.messageFontSize);
  block->flags = layout.flags;
  block->messageStart = layout.messageStart;
  const int64_t nameGrid = GridCells(layout.width, layout.height, layout.nameFontSize,
                                     layout.namePitch, layout.nameLinePitch);
  const int64_t messageGrid = GridCells(layout.width, layout.height, layout.messageFontSize,
                                        layout.messagePitch, layout.messageLinePitch);
  // One budget shared by the name, message and ruby lists, counted in slots. A name grid of 60 and
  // a message grid of 90 give 90 + 180 + 1 = 271.
  block->capacity = static_cast<int32_t>(std::max(nameGrid, messageGrid) + 2 * messageGrid + 1);
  block->nameColour = layout.nameColour;
  block->messageColour = layout.messageColour;
  // Kept as a float so that an odd pitch is not rounded early: with pitch 25 a narrow glyph
  // advances 12 (12.5 cut), a wide one the full 25.
  block->halfNamePitch = static_cast<float>(layout.namePitch) * 0.5f;
  block->halfMessagePitch = static_cast<float>(layout.messagePitch) * 0.5f;
  block->nameLinePitch = layout.nameLinePitch;
  block->messageLinePitch = layout.messageLinePitch;
  block->x = layout.x;
  block->y = layout.y;
  block->width = layout.width;
  block->height = layout.height;
  block->nameFontKind = layout.nameFontKind;
  block->messageFontKind = layout.messageFontKind;
  block->nameFontSize = layout.nameFontSize;
  block->messageFontSize = layout.messageFontSize;
  block->ownerKey = ownerKey;
  return block;
}

// Empties the block but keeps its fonts, context, position and colours, so it can be laid out
// again.
void Txt_ClearBlock(TextBlock* block) {
  if (!block) return;
  for (auto* list : {&block->nameGlyphs, &block->messageGlyphs, &block->rubyGlyphs}) {
    for (GlyphSprite* g : *list) {
      if (!g) continue;
      // The draw list refers to the glyph, so it has to be taken out before it is freed.
      DrawList_RemoveText(g);
      Txt_FreeUnregisteredGlyph(g);
    }
    list->clear();
  }
  block->laidOut = false;
}

void Txt_FreeBlock(TextBlock* block) {
  if (!block) return;
  Txt_ClearBlock(block);
  // A layout that stopped at a glyph it could not make returns with a block font still selected,
  // so the context lets go of it before the fonts are deleted.
  if (block->context) Font_SelectFont(block->context, nullptr);
  Font_DeleteContext(block->context);
  Font_Delete(block->nameFont);
  Font_Delete(block->messageFont);
  delete block;
}

// ---------------------------------------------------------------------------
// [SECTION] layout

namespace {

// The drawing point of one part of the block.
struct Pen {
  int32_t x = 0, y = 0;
  int32_t lineStart = 0;
  int32_t right = 0, bottom = 0;  // limits: a point past them wraps / ends the layout
  int32_t linePitch = 0;
  float halfPitch = 0;
  bool ended = false;
  bool lineHasGlyph = false;

  // Moves right and wraps once the next glyph would start past the limit. With right at 376, a
  // step of 26 from 350 stays on the line, while one from 360 goes to the next line's start.
  // Passing the bottom ends the layout for good, as nothing here clears the flag.
  void Advance(int32_t dx) {
    x += dx;
    if (x <= right) return;
    y += linePitch;
    x = lineStart;
    lineHasGlyph = false;
    if (y > bottom) ended = true;
  }
};

// Makes glyphs at a pen and files them in one of the block's slot lists. The glyphs belong to the
// block, so a run that stops halfway leaves them there for Txt_ClearBlock.
class Layout {
 public:
  explicit Layout(TextBlock* b) : b_(b) {}

  // One character as a glyph at the pen. False when the glyph is not made.
  bool Put(Pen& pen, uint16_t code, uint32_t colour, int32_t size, int32_t kind,
           std::vector<GlyphSprite*>& slots) {
    // Running out of room is not a failure: the rest of the text is dropped and the caller carries
    // on.
    if (pen.ended) return true;
    const bool wide = Txt_IsSjisLeadByte(code) != 0;
    if (Used() + (wide ? 2 : 1) > b_->capacity) {
      pen.ended = true;  // the slots are spent: the layout ends here
      return true;
    }
    const uint32_t colours[4] = {colour, colour, colour, colour};
    GlyphSprite* g = Txt_CreateUnregisteredGlyph(code, colours, kOutline, b_->context, size, kind, b_->ownerKey);
    if (!g) return false;
    DrawList_AddText(g);
    Txt_SetGlyphPosition(g, pen.x, pen.y);
    slots.push_back(g);
    // The null keeps slot indices equal to half-width cells, which LayoutRuby relies on when it
    // steps two slots past a wide glyph.
    if (wide) slots.push_back(nullptr);
    // Set before the advance, because a wrap clears it again: a glyph that fills its line leaves
    // the pen on a new, empty one.
    pen.lineHasGlyph = true;
    pen.Advance(static_cast<int32_t>((wide ? 2.0f : 1.0f) * pen.halfPitch));
    return true;
  }

  // A Shift-JIS run; empty bytes are skipped.
  bool PutText(Pen& pen, const char* text, size_t length, uint32_t colour, int32_t size, int32_t kind,
               std::vector<GlyphSprite*>& slots) {
    size_t i = 0;
    while (i < length && !pen.ended) {
      // The length ends the run, not a terminator, so zero bytes inside it are stepped over.
      if (text[i] == 0) {
        ++i;
        continue;
      }
      const uint16_t word = Txt_WordAt(text, i, length);
      uint16_t code;
      // A lead byte that is the last byte of the run has no partner and is put as a single byte,
      // so nothing past the length is used as its second half.
      if (Txt_IsSjisLeadByte(word) && i + 1 < length) {
        code = word;
        i += 2;
      } else {
        code = static_cast<uint8_t>(text[i]);
        i += 1;
      }
      if (!Put(pen, code, colour, size, kind, slots)) return false;
    }
    return true;
  }

  int32_t Used() const {
    return static_cast<int32_t>(b_->nameGlyphs.size() + b_->messageGlyphs.size() + b_->rubyGlyphs.size());
  }

  static constexpr uint32_t kOutline[4] = {kTxtBlockOutline, kTxtBlockOutline, kTxtBlockOutline,
                                           kTxtBlockOutline};

 private:
  TextBlock* b_;
};

// Ruby glyphs of a record, placed over the message glyphs by their positions.
void LayoutRuby(TextBlock* b, const LayerTextRecordView& record, const Pen& messagePen) {
  TextFont* font = Font_Create(record.fontKind, record.rubySize);
  Font_SelectFont(b->context, font);
  const auto& slots = b->messageGlyphs;
  // Baseline for ruby whose position lies beyond the message: the y of the last real glyph, found
  // from the back past null slots, or the pen's y when the message has none.
  int32_t lastLineY = messagePen.y;
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    if (*it) {
      Txt_GetGlyphPosition(*it, nullptr, &lastLineY);
      break;
    }
  }
  Layout layout(b);
  for (const LayerTextRubyEntry& e : record.ruby) {
    if (layout.Used() + 1 > b->capacity) break;
    GlyphSprite* g = Txt_CreateUnregisteredGlyph(e.code, e.colours, Layout::kOutline, b->context,
                                                 record.rubySize, b->messageFontKind, b->ownerKey);
    // A ruby glyph that cannot be made is left out and the others still follow, whereas a failed
    // name or message glyph ends the layout.
    if (!g) continue;
    DrawList_AddText(g);
    int64_t p = e.position;
    size_t i = 0;
    // Positions count 100 per half-width cell. Over wide glyphs, 450 becomes 250, then 50, and
    // stops at slot 4, the third glyph; with a half pitch of 13 the ruby starts 6.5 pixels into it
    // before conversion. Exactly 200 stays on the current glyph.
    while (p > 200 && i < slots.size()) {
      const bool wide = Txt_GetGlyphCells(slots[i]) == 2;
      p -= wide ? 200 : 100;
      i += wide ? 2 : 1;
    }
    // Used when the position runs past the message: the left edge of the box, one line below the
    // last message line.
    int gx = b->x, gy = lastLineY + b->messageLinePitch;
    if (i < slots.size() && slots[i]) {
      Txt_GetGlyphPosition(slots[i], &gx, &gy);
      gx = Sys_SatAdd(gx, Sys_SatFloatToInt(b->halfMessagePitch * static_cast<float>(p) / 100.0f));
    }
    Txt_SetGlyphPosition(g, gx, Sys_SatSub(gy, record.rubyOffset));
    b->rubyGlyphs.push_back(g);
  }
  Font_SelectFont(b->context, nullptr);
  Font_Delete(font);
}

}  // namespace

// Lays out name, message and ruby in that order and returns the height used, or 0 when it is
// refused or a name or message glyph cannot be made. Glyphs made before such a failure stay in the
// block until it is cleared.
int32_t Txt_LayoutBlock(TextBlock* block, size_t nameLength, const char* name, size_t messageLength,
                        const char* message, const uint8_t* record, size_t recordSize) {
  if (!Txt_IsStarted() || !block) return 0;
  if (block->laidOut) Txt_ClearBlock(block);
  if (!name) nameLength = 0;
  if (!message) messageLength = 0;
  const bool hasName = nameLength > 0;
  const bool centred = (block->flags & kTxtBlockCentreName) != 0;
  const uint32_t low = block->flags & kTxtBlockLowMask;
  // While centring, the low bits are the width to centre in, so zero is refused. Any earlier
  // layout has already been cleared by then.
  if (hasName && centred && low == 0) return 0;
  // Set before the first glyph is made, so that a layout that fails partway is still cleared by
  // the next one.
  block->laidOut = true;
  Layout layout(block);

  Pen pen;
  pen.x = pen.lineStart = block->x;
  pen.y = block->y;
  int32_t lastPitch = block->nameLinePitch;
  if (hasName) {
    pen.right = block->x + block->width - block->nameFontSize;
    pen.bottom = block->y + block->height - block->nameFontSize;
    pen.linePitch = block->nameLinePitch;
    pen.halfPitch = block->halfNamePitch;
    const bool brackets = (block->flags & kTxtBlockBrackets) != 0;
    if (centred) {
      // Non-zero bytes equal half-width cells, as a wide character has two bytes; the two brackets
      // add four. Eight bytes with brackets make 12 cells, so with a half pitch of 13 and a width
      // of 400 the pen starts at 200 - 78 = 122 from the left edge.
      int64_t count = std::count_if(name, name + nameLength, [](char c) { return c != 0; });
      if (brackets) count += 4;
      pen.x = block->x + static_cast<int32_t>(low / 2) -
              static_cast<int32_t>(static_cast<float>((count + 1) / 2) * block->halfNamePitch);
    }
    Font_SelectFont(block->context, block->nameFont);
    bool ok = true;
    if (brackets)
      ok = layout.Put(pen, kTxtCodeBracketOpen, block->nameColour, block->nameFontSize,
                      block->nameFontKind, block->nameGlyphs);
    ok = ok && layout.PutText(pen, name, nameLength, block->nameColour, block->nameFontSize,
                              block->nameFontKind, block->nameGlyphs);
    if (ok && brackets)
      ok = layout.Put(pen, kTxtCodeBracketClose, block->nameColour, block->nameFontSize,
                      block->nameFontKind, block->nameGlyphs);
    if (!ok) return 0;
  }

  // A name that used up the box or the slots leaves no room, and the message is skipped.
  if (!pen.ended) {
    // An explicit start column comes before the below-the-name rule and leaves y alone, so the
    // message begins on the name's last line. With neither, it follows straight after the name.
    // Wrapped lines return to the box's left edge in each case.
    if ((block->messageStart & kTxtBlockLowMask) != 0) {
      pen.x = block->x + static_cast<int32_t>(block->messageStart & kTxtBlockLowMask);
    } else if (!centred && low == kTxtBlockMessageBelow) {
      pen.x = block->x;
      pen.y += block->nameLinePitch;
      pen.lineHasGlyph = false;
    }
    pen.lineStart = block->x;
    pen.right = block->x + block->width - block->messageFontSize;
    pen.bottom = block->y + block->height - block->messageFontSize;
    pen.linePitch = block->messageLinePitch;
    pen.halfPitch = block->halfMessagePitch;
    // The limits now follow the message font, and the pen may have moved down a line, so the
    // bottom is checked again before anything is put.
    if (pen.y > pen.bottom) pen.ended = true;
    if (messageLength > 0) lastPitch = block->messageLinePitch;
    Font_SelectFont(block->context, block->messageFont);
    // Indents by one wide character, on top of any start column.
    if (!hasName && (block->messageStart & kTxtBlockIndentNoName))
      pen.Advance(static_cast<int32_t>(2.0f * block->halfMessagePitch));
    if (!layout.PutText(pen, message, messageLength, block->messageColour, block->messageFontSize,
                        block->messageFontKind, block->messageGlyphs))
      return 0;
  }

  LayerTextRecordView view;
  // Ruby comes last because it is placed by the finished message glyphs. A record that cannot be
  // read only costs the ruby.
  if (record && Txt_ReadLayerTextRecord(record, recordSize, &view) && view.hasRuby)
    LayoutRuby(block, view, pen);
  Font_SelectFont(block->context, nullptr);
  // The current line counts only if it holds a glyph, so a wrap after the last character adds no
  // empty line. A name line of pitch 30 above two message lines of pitch 32 gives 62 + 32 = 94.
  return pen.y - block->y + (pen.lineHasGlyph ? lastPitch : 0);
}

// ---------------------------------------------------------------------------
// [SECTION] moving and colours

void Txt_MoveBlock(TextBlock* block, int32_t dx, int32_t dy) {
  if (!block) return;
  ForEachGlyph(block, [](GlyphSprite* g, int32_t a, int32_t b) { Txt_MoveGlyph(g, a, b); }, dx, dy);
  // The origin moves with the glyphs, so the next layout and Txt_SetBlockPosition start from the
  // new place.
  block->x += dx;
  block->y += dy;
}

void Txt_SetBlockPosition(TextBlock* block, int32_t x, int32_t y) {
  if (!block) return;
  Txt_MoveBlock(block, x - block->x, y - block->y);
}

void Txt_SetBlockColours(TextBlock* block, uint32_t nameColour, uint32_t messageColour) {
  if (!block) return;
  // Stored as well as applied, so a later layout uses the new colours. Ruby glyphs keep those of
  // their record.
  block->nameColour = nameColour;
  block->messageColour = messageColour;
  const uint32_t n[4] = {nameColour, nameColour, nameColour, nameColour};
  const uint32_t m[4] = {messageColour, messageColour, messageColour, messageColour};
  for (GlyphSprite* g : block->nameGlyphs) Txt_SetGlyphColours(g, n);
  for (GlyphSprite* g : block->messageGlyphs) Txt_SetGlyphColours(g, m);
}

// Counts glyphs, not slots: one narrow and one wide character give 2, though they take 3 slots.
int32_t Txt_BlockGlyphCount(const TextBlock* block) {
  if (!block) return 0;
  int32_t n = 0;
  for (const auto* list : {&block->nameGlyphs, &block->messageGlyphs, &block->rubyGlyphs})
    n += static_cast<int32_t>(std::count_if(list->begin(), list->end(), [](GlyphSprite* g) { return g; }));
  return n;
}
