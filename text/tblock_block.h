#pragma once
// Text blocks: static text laid out in one go - a speaker name (optionally in
// 【brackets】 or centred) followed by a message, each with its own font,
// pitch and colour, plus the message's ruby taken from a LayerTextRecord
// (text/tlayer_layer.h). Unlike a text layer a block has no cursor, no grid
// and no reveal. Its glyphs are unregistered glyph sprites entered as text
// nodes of the draw list (scene/draw_list.h), so they are drawn between the
// draw list's low and high bands. The backlog view makes one block per entry.
//
// Main thread only; nothing works before the text system is started.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/font_face.h"

struct GlyphSprite;

// Layout flags.
constexpr uint32_t kTxtBlockBrackets = 0x10000;        // the name between 【 and 】
constexpr uint32_t kTxtBlockCentreName = 0x1000000;    // centred in the width of the low 16 bits
constexpr uint32_t kTxtBlockLowMask = 0xFFFF;
constexpr uint32_t kTxtBlockMessageBelow = 0xFFFF;     // low 16 bits, without centring
// Message-start word: low 16 bits an x offset; this bit indents a message without a name.
constexpr uint32_t kTxtBlockIndentNoName = 0x10000;
// Every glyph of a block has this outline colour on all four corners.
constexpr uint32_t kTxtBlockOutline = 0x513974;
constexpr uint16_t kTxtCodeBracketOpen = 0x7981;   // 【 (Shift-JIS 0x8179)
constexpr uint16_t kTxtCodeBracketClose = 0x7A81;  // 】 (Shift-JIS 0x817A)

struct TextBlockLayout {
  uint32_t flags = 0;
  uint32_t messageStart = 0;
  uint32_t nameColour = 0;     // 0xRRGGBB
  uint32_t messageColour = 0;
  int32_t namePitch = 0;       // full-width advance
  int32_t messagePitch = 0;
  int32_t nameLinePitch = 0;
  int32_t messageLinePitch = 0;
  int32_t x = 0, y = 0;        // top-left corner
  int32_t width = 0, height = 0;
  int32_t nameFontKind = 0;
  int32_t messageFontKind = 0;
  int32_t nameFontSize = 0;
  int32_t messageFontSize = 0;
};

struct TextBlock {
  bool laidOut = false;
  TextFont* nameFont = nullptr;
  TextFont* messageFont = nullptr;
  FontContext* context = nullptr;
  uint32_t flags = 0;
  uint32_t messageStart = 0;
  // max(name grid, message grid) + 2 x message grid + 1, a grid being rows x
  // columns as for a text layer of the part's size and pitches.
  int32_t capacity = 0;
  uint32_t nameColour = 0;
  uint32_t messageColour = 0;
  float halfNamePitch = 0;
  float halfMessagePitch = 0;
  int32_t nameLinePitch = 0, messageLinePitch = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t nameFontKind = 0, messageFontKind = 0;
  int32_t nameFontSize = 0, messageFontSize = 0;
  int32_t ownerKey = 0;
  // Glyph slots in layout order: a double-width glyph takes two (the second
  // null). Name slots, then message slots; ruby glyphs are kept apart.
  std::vector<GlyphSprite*> nameGlyphs;
  std::vector<GlyphSprite*> messageGlyphs;
  std::vector<GlyphSprite*> rubyGlyphs;
};

// A block, or null before the text system starts or when a pitch or line
// pitch is 0 or less.
TextBlock* Txt_CreateBlock(const TextBlockLayout& layout, int32_t ownerKey);
// Lays out the name and message (Shift-JIS bytes; empty bytes are skipped)
// and the ruby of a LayerTextRecord (record/recordSize; none when null or
// malformed). A block already laid out is cleared first. Returns the height
// used, or 0 when a glyph is not made (what was laid out stays) or a centred
// name has width 0.
int32_t Txt_LayoutBlock(TextBlock* block, size_t nameLength, const char* name, size_t messageLength,
                        const char* message, const uint8_t* record, size_t recordSize);
// Takes every glyph off the draw list and frees it; the block is not laid out.
void Txt_ClearBlock(TextBlock* block);
void Txt_FreeBlock(TextBlock* block);
// Every glyph moves by the difference to the stored origin, which becomes (x, y).
void Txt_SetBlockPosition(TextBlock* block, int32_t x, int32_t y);
void Txt_MoveBlock(TextBlock* block, int32_t dx, int32_t dy);
// Name glyphs in nameColour, message glyphs in messageColour (all four corners).
void Txt_SetBlockColours(TextBlock* block, uint32_t nameColour, uint32_t messageColour);
int32_t Txt_BlockGlyphCount(const TextBlock* block);
