#pragma once
// Text layers: rectangles of text on screen. A layer is a grid of half-width
// cells filled with Shift-JIS text at a cursor; every character becomes a
// glyph sprite (text/glyph_sprite.h). Strings carry backslash escape codes,
// ruby (\{base|ruby}), dash runs and colour changes; rows obey the line-end
// (kinsoku) rules and may be centred; a typewriter reveal fades the glyphs in.
//
// Layers are registered by id in one table of 128 slots (at most 127 layers,
// kept without gaps). The message window owns five layers of its own (ids
// 0-4, system flag 1) that a script layer may never replace; the script's
// layers (system flag 0) are saved with the game. The backlog keeps copies of
// layers as LayerTextRecord blocks.
//
// This module also starts and stops the whole text system (Txt_Startup).
// Every operation does nothing and returns 0 / null while the system is not
// started or when it is given no layer. Main thread only.
//
// Sections of the interface:
//   records            TextLayerLayout, TextReveal, TextLayer
//   text system        Txt_Startup, Txt_Shutdown
//   layer table        Txt_CreateLayer, Txt_AddLayer, Txt_FindLayer, removal
//   putting text       strings, characters, numbers, cursor
//   appearance         visibility, position, colours, fonts, flags, alpha, centring
//   reveal             Txt_HideForReveal, Txt_StepReveal, Txt_UpdateReveals
//   copies and saving  LayerTextRecord, Txt_SaveLayers, Txt_LoadLayers
#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/font_face.h"

struct GlyphSprite;
struct TextLayer;

// --- limits and codes ------------------------------------------------------------------
constexpr int kTxtLayerSlots = 128;
constexpr int kTxtMaxLayers = 127;
// Ids of the message window's own layers (message text of four sizes, the name).
constexpr int32_t kTxtSystemLayerIdFirst = 0;
constexpr int32_t kTxtSystemLayerIdLast = 4;
// The largest grid a layer may have. Covers every screen-sized layout with a
// pitch of 2 pixels or more; anything beyond is bad data, not a layout.
constexpr int64_t kTxtMaxLayerCells = int64_t{1} << 20;
// Ranges that stored layers and text records (saves, backlog entries) must
// keep: sizes a glyph can be drawn at, and screen-scale coordinates, pitches
// and offsets, so every sum the layout makes stays far inside int32.
constexpr int32_t kTxtStoredSizeMax = 1024;
constexpr int32_t kTxtStoredCoordMax = 1 << 20;
// Elements of each part of a ruby form \{base|ruby}.
constexpr int kTxtRubyMaxElements = 63;

// Layer flags.
constexpr uint32_t kTxtFlagCentre = 0x1;             // centre the rows after every string
constexpr uint32_t kTxtFlagNoLineEndRules = 0x4;
constexpr uint32_t kTxtFlagTypewriter = 0x8;         // the reveal restarts when it has ended
constexpr uint32_t kTxtFlagStoreOnly = 0x10000;      // text storage only, no glyphs
constexpr uint32_t kTxtFlagUnregistered = 0x20000;   // the owner draws and frees the glyphs

// Character codes are the text's little-endian words (lead byte low).
constexpr uint16_t kTxtCodeDash = 0x5C81;          // ― (Shift-JIS 0x815C)
constexpr uint16_t kTxtCodeDashFirst = 0xFF64;     // custom glyphs of a dash run
constexpr uint16_t kTxtCodeDashMiddle = 0xFF65;
constexpr uint16_t kTxtCodeDashLast = 0xFF66;
constexpr int kTxtCustomGlyphPair = 11;            // \G11 puts the run start and end together
constexpr uint16_t kTxtCodeFullMinus = 0x7C81;     // － (Shift-JIS 0x817C)
constexpr uint16_t kTxtCodeFullZero = 0x4F82;      // ０ (Shift-JIS 0x824F); digits follow in the high byte

// Text-reveal entry states.
constexpr int32_t kRevealWaiting = 0;
constexpr int32_t kRevealDone = -1;

// --- records -----------------------------------------------------------------------------

// What a layer is made from (filled by callers; the message window keeps tables of them).
struct TextLayerLayout {
  int32_t fontKind = 0;
  int32_t id = 0;
  int32_t x = 0, y = 0;           // top-left of the text area on screen
  int32_t width = 0, height = 0;  // of the text area
  int32_t pitch = 0;              // advance of a full-width character
  int32_t linePitch = 0;
  int32_t fontSize = 0;           // pixels
  uint32_t flags = 0;
  uint32_t colours[4] = {};        // 0xRRGGBB: top-left, top-right, bottom-left, bottom-right
  uint32_t outlineColours[4] = {};
  int32_t rubySize = 0;
  int32_t rubyOffset = 0;  // how far ruby sits above its base glyph
  uint8_t rubyOn = 0;
};

struct TextRevealEntry {
  GlyphSprite* glyph = nullptr;
  int32_t start = 0;               // clock value at which the fade begins
  int32_t state = kRevealWaiting;  // 0 waiting, k >= 1 fading (step k), -1 done
};

// The typewriter reveal of one layer. The lists have room for one entry per
// cell; times are in clock units, the clock grows by speed per step.
struct TextReveal {
  bool running = false;
  std::vector<TextRevealEntry> text;  // size = capacity; the first textCount in use
  std::vector<TextRevealEntry> ruby;
  int32_t textCount = 0;
  int32_t rubyCount = 0;
  TextLayer* layer = nullptr;
  int32_t nextStart = 0;  // start time of the next glyph put
  int32_t spacing = 0;    // time between glyph starts
  int32_t clock = 0;
  int32_t speed = 0;      // clock advance per step
  int32_t fade = 0;       // steps a glyph takes to reach full alpha

  // Every glyph at the layer's applied alpha, every entry done, stopped.
  void Finish();
  // Every entry waiting with its glyph hidden, clock 0, running.
  void Restart();
};

struct TextLayer {
  int32_t visible = 1;
  TextFont* textFont = nullptr;     // null for prerendered kinds (the context draws with the default)
  FontContext* context = nullptr;   // the text font selected
  int32_t fontKind = 0;
  int32_t id = 0;
  uint32_t flags = 0;
  // columns = 2 * ((width - font size) / pitch) + 2, rows = (height - font size) / line pitch + 1.
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t cellCount = 0;
  uint32_t colours[4] = {};         // for new text
  uint32_t outlineColours[4] = {};
  // One byte per cell in use; a double-width character keeps its lead byte in
  // its first cell and its trail byte in the next. 2 x cellCount bytes.
  std::vector<uint8_t> text;
  int32_t cursor = 0;  // the next cell, row-major
  float halfPitch = 0;  // pitch * 0.5
  int32_t linePitch = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t fontSize = 0;
  int32_t ownerKey = 0;      // copied into every glyph: the draw pass
  int32_t alpha = 255;       // as last set, not clamped
  int32_t appliedAlpha = 255;  // 0..255, what the glyphs got
  // One slot per cell: a character's glyph sits in the slot of its first cell.
  std::vector<GlyphSprite*> glyphs;
  // As many as cells, filled first-free, not tied to cells.
  std::vector<GlyphSprite*> rubyGlyphs;
  int32_t rubySize = 0;
  int32_t rubyOffset = 0;
  uint8_t rubyOn = 0;
  TextFont* rubyFont = nullptr;
  TextReveal reveal;
  int32_t systemFlag = 0;  // 1 for the message window's layers: never saved, never replaced by the script
};

// --- text system ---------------------------------------------------------------------------

// Stops a running system first, empties the layer table, starts the glyph
// back end and loads the prerendered font data. Returns 1.
int Txt_Startup();
// Removes every layer, shuts the glyph back end down (which releases the
// global font) and frees the prerendered font data.
void Txt_Shutdown();
bool Txt_IsStarted();

// --- layer table ---------------------------------------------------------------------------

// An unregistered layer, or null when the area is narrower or lower than the
// font size, a pitch is 0 or less, or the grid exceeds kTxtMaxLayerCells.
TextLayer* Txt_CreateLayer(const TextLayerLayout& layout, int32_t ownerKey, int32_t systemFlag);
// Registers a new layer and returns the layout's id; -1 when 127 layers are
// registered (also when the id would replace one), when creation fails, or when
// a script layer (system flag 0) would replace one of the message window's.
// A registered layer with the same id is freed and replaced in its slot.
int32_t Txt_AddLayer(const TextLayerLayout& layout, int32_t ownerKey, int32_t systemFlag);
TextLayer* Txt_FindLayer(int32_t id);
// Frees a registered layer and closes the gap in the table.
void Txt_RemoveLayer(TextLayer* layer);
void Txt_RemoveAllLayers();
// Every layer with system flag 0.
void Txt_RemoveScriptLayers();
// Frees a layer: its reveal is finished first, then glyphs, fonts and the
// record go. A layer still in the table leaves it.
void Txt_FreeLayer(TextLayer* layer);
int Txt_LayerCount();
// The layer in table slot index (0 .. count - 1), or null.
TextLayer* Txt_LayerAt(int index);

// --- putting text ----------------------------------------------------------------------------

// Puts a Shift-JIS string (NUL-terminated) with its escape codes. Returns the
// number of characters put (custom glyphs, dash glyphs and numbers count one
// each, a ruby form the characters of its base), or 0 when a character, the
// \\ escape or a ruby form cannot be put: the text put so far stays, but the
// rows are neither centred nor revealed.
int Txt_PutString(TextLayer* layer, const char* text);
// The same for length bytes of text (a NUL byte also ends it).
int Txt_PutText(TextLayer* layer, const char* text, size_t length);
// A double-width character (the little-endian word) and a single-width one.
// Null colours take the layer's. 1, or 0 when it cannot be put.
int Txt_PutWideChar(TextLayer* layer, uint16_t code, const uint32_t colours[4]);
int Txt_PutChar(TextLayer* layer, uint8_t byte, const uint32_t colours[4]);
// Decimal digits, full width (０..９, －) or ASCII. 1, or 0 when a character fails.
int Txt_PutNumber(TextLayer* layer, int32_t value, const uint32_t colours[4], bool fullWidth);
// At least digits places with leading zeros (a negative value needs 2 and
// spends one on the sign). A value with more digits than places is put whole.
// The characters put, or 0 when one failed.
int Txt_PutNumberPadded(TextLayer* layer, int32_t value, int32_t digits, const uint32_t colours[4],
                        bool fullWidth);
int Txt_PutNumberDefault(TextLayer* layer, int32_t value, bool fullWidth);
int Txt_PutNumberPaddedDefault(TextLayer* layer, int32_t value, int32_t digits, bool fullWidth);
// Before the last row: start of the next row; in the last row: cell count (full).
void Txt_NewLine(TextLayer* layer);
// Column and row taken as unsigned 16-bit values and limited to columns and rows.
void Txt_SetCursor(TextLayer* layer, int32_t column, int32_t row);
// Takes back the character before the cursor.
void Txt_Backspace(TextLayer* layer);
// Empties the grid, frees every glyph, cursor 0, reveal emptied and timed again.
void Txt_ClearLayer(TextLayer* layer);

// --- appearance ----------------------------------------------------------------------------------

void Txt_SetLayerVisible(TextLayer* layer, int32_t visible);
void Txt_SetLayerPosition(TextLayer* layer, int32_t x, int32_t y);
void Txt_MoveLayer(TextLayer* layer, int32_t dx, int32_t dy);
// Colours for new text (masked to 24 bits).
void Txt_SetLayerColours(TextLayer* layer, const uint32_t colours[4]);
void Txt_SetLayerShadowColours(TextLayer* layer, const uint32_t colours[4]);
// The font of new text (and of new ruby when ruby is on). 1, or 0 without a layer.
int Txt_SetLayerFont(TextLayer* layer, int32_t fontKind);
// Turns ruby on with the size and offset and makes the ruby font.
void Txt_SetRubyFont(TextLayer* layer, int32_t rubySize, int32_t rubyOffset);
void Txt_SetLayerStyleFlags(TextLayer* layer, uint32_t flags);
// Stores the value as given and applies it, limited to 0..255, to the text
// glyphs of the cells before the cursor. Ruby glyphs are not touched.
void Txt_SetLayerAlpha(TextLayer* layer, int32_t alpha);
void Txt_AddLayerAlpha(TextLayer* layer, int32_t delta);
int32_t Txt_GetLayerAlpha(const TextLayer* layer);
// Only with kTxtFlagCentre: every row's glyphs centred in the layer width.
void Txt_CentreLines(TextLayer* layer);

// --- reveal ----------------------------------------------------------------------------------------

// Timing from the text-speed mode (bits 4-7 of g_OptionWord) and the slider
// g_TextStyleSetting, then every text entry timed again from the start.
void Txt_ApplyTextSpeed(TextLayer* layer);
// Hides every entry still waiting and starts the reveal.
void Txt_HideForReveal(TextLayer* layer);
// One step; true when every entry is done (the reveal then stops).
bool Txt_StepReveal(TextLayer* layer, TextReveal* reveal);
// Once per drawn frame: steps running reveals of visible layers, restarts
// stopped typewriter layers while a text speed is set.
void Txt_UpdateReveals();
bool Txt_AnyRevealRunning();
void Txt_FinishAllReveals();

// --- copies and saving ------------------------------------------------------------------------------

// The LayerTextRecord block (little-endian):
//   0  layer id, 4 visible word, 8 header size (24), 12 text length, 16 cursor,
//   20 offset of the ruby block from the record start (0: none),
//   24 C text bytes (C = the layer's cell count; the first text-length bytes
//      are the text, the rest zero),
//   24 + C ruby block: glyph count n, ruby size, font kind, ruby offset,
//      reserved 0, then n entries of 24 bytes {u16 code, u16 0, i32 position,
//      four u32 corner colours}; 24 zero bytes close a record with ruby.
// A ruby position is in hundredths of a half-width cell from the start of the
// text: the glyph's x offset in its row plus 100 per cell of the rows above.
constexpr int kLayerTextHeaderSize = 24;
constexpr int kLayerTextRubyHeaderSize = 20;
constexpr int kLayerTextRubyEntrySize = 24;
constexpr int kLayerTextRubyTail = 24;

struct LayerTextRubyEntry {
  uint16_t code = 0;
  int32_t position = 0;
  uint32_t colours[4] = {};
};

// A record read back and checked.
struct LayerTextRecordView {
  int32_t layerId = 0;
  int32_t visible = 0;
  int32_t textLength = 0;
  int32_t cursor = 0;
  const uint8_t* text = nullptr;  // into the record; textLength bytes of text
  int32_t cellCount = 0;          // text bytes the record holds
  bool hasRuby = false;
  int32_t rubySize = 0;
  int32_t fontKind = 0;
  int32_t rubyOffset = 0;
  std::vector<LayerTextRubyEntry> ruby;
};

// Copies the layer's text (all cells, or up to the cursor) and its ruby into
// *out (its size is the record's allocated size). False without a layer or
// system, or when memory fails.
bool Txt_CopyLayerText(const TextLayer* layer, bool toCursorOnly, std::vector<uint8_t>* out);
// Reads a record of size bytes; false when its header size, text length,
// ruby offset or ruby count does not fit the size, or when its ruby size
// (0..kTxtStoredSizeMax) or ruby offset (within kTxtStoredCoordMax) is out of
// range.
bool Txt_ReadLayerTextRecord(const uint8_t* data, size_t size, LayerTextRecordView* out);

// The text-layer save block: u32 count, then per script layer in table order
// 25 words {visible, id, font kind, flags, columns, rows, width, height, four
// text colours, four outline colours, half pitch (float), line pitch, x, y,
// font size, cursor, ruby size, ruby offset, ruby on}, the columns x rows
// text bytes, and per cell {u32 1 when the cell holds a glyph, its four text
// colours}. Size 4 + sum of (100 + 21 x cells).
constexpr int kTxtSaveLayerWords = 25;
constexpr int kTxtSaveCellBytes = 20;

// With no buffer: the byte size of the block. With one: writes the block and
// returns the number of layers stored, or -1 when capacity is too small.
// -1 while the system is not started.
int64_t Txt_SaveLayers(uint8_t* buffer, size_t capacity);
// The block in a vector (empty when the system is not started).
std::vector<uint8_t> Txt_SaveLayersBlock();
// Rebuilds the stored layers (the script layers should be removed first).
// The whole block is checked before anything is made: 0 when a count, size,
// pitch or grid does not agree (a stored grid must match the columns x rows
// its layout gives); a layer that cannot be registered is skipped. 1 when read.
int Txt_LoadLayers(const uint8_t* block, size_t size);
