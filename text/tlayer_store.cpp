// Text layers: LayerTextRecord copies for the backlog, and the save block of
// the script's layers. Both are written and read field by field,
// little-endian, with every size and count checked against the bytes given.
//
// [SECTION] byte access
// [SECTION] LayerTextRecord
// [SECTION] save block
// [SECTION] load
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "text/glyph_sprite.h"
#include "text/tlayer_internal.h"
#include "text/tlayer_layer.h"

namespace {

// ---------------------------------------------------------------------------
// [SECTION] byte access

void PutU32(uint8_t* p, uint32_t v) {
  // Writing single bytes fixes the order whatever the host's endianness, and p needs no alignment.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void PutI32(uint8_t* p, int32_t v) {
  PutU32(p, static_cast<uint32_t>(v));
}
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(GetU32(p));
}
uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t FloatBits(float f) {
  uint32_t u;
  // Copying the bytes keeps the exact bit pattern, without a pointer cast that would break the
  // aliasing rules.
  std::memcpy(&u, &f, sizeof u);
  return u;
}
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// ---------------------------------------------------------------------------
// [SECTION] LayerTextRecord

// Where a ruby glyph sits in the flow of the text, in hundredths of a cell:
// its x offset in its row plus 100 per cell occupied by the rows above.
int32_t RubyPosition(const TextLayer* layer, const GlyphSprite* glyph,
                     const std::vector<int64_t>& cellsAbove) {
  // With y 100, linePitch 30, rubyOffset 8 and a glyph at y 122, the row is (122 + 8 - 100) / 30 =
  // 1. If the glyph is 30 to the right of the layer's x, halfPitch is 12 and 20 cells are used
  // above, the position is 250 + 2000 = 2250.
  int gx = 0, gy = 0;
  Txt_GetGlyphPosition(glyph, &gx, &gy);
  int64_t row = (int64_t{gy} + layer->rubyOffset - layer->y) / layer->linePitch;
  // The upper bound is rows, not rows - 1, because cellsAbove has one entry more than there are
  // rows.
  row = std::clamp<int64_t>(row, 0, layer->rows);
  const double inRow =
      layer->halfPitch != 0 ? 100.0 * (int64_t{gx} - layer->x) / layer->halfPitch : 0.0;
  const double position = std::trunc(inRow) + 100.0 * static_cast<double>(cellsAbove[static_cast<size_t>(row)]);
  // The clamp comes before the cast, since converting a double outside the int32 range is
  // undefined.
  return static_cast<int32_t>(std::clamp(position, -2147483648.0, 2147483647.0));
}

}  // namespace

// The record is a header, a text area of one byte per cell and, if the layer has ruby glyphs, a
// ruby block. The text area keeps its full size even with toCursorOnly: with 40 cells and the
// cursor at 12, twelve bytes are copied and 28 stay zero.
bool Txt_CopyLayerText(const TextLayer* layer, bool toCursorOnly, std::vector<uint8_t>* out) {
  if (!tlayer::Ready(layer) || !out) return false;
  const int32_t cells = layer->cellCount;
  // The clamp keeps an out-of-range cursor from making the copy longer than the text area. The
  // cursor field itself is stored unclamped.
  const int32_t textLength = toCursorOnly ? std::clamp(layer->cursor, 0, cells) : cells;
  std::vector<const GlyphSprite*> ruby;
  if (layer->rubyOn)
    for (const GlyphSprite* g : layer->rubyGlyphs)
      if (g) ruby.push_back(g);
  const size_t n = ruby.size();
  const size_t size = n > 0 ? static_cast<size_t>(cells) + kLayerTextHeaderSize + kLayerTextRubyHeaderSize +
                                  kLayerTextRubyEntrySize * n + kLayerTextRubyTail
                            : static_cast<size_t>(cells) + kLayerTextHeaderSize;
  try {
    // The zero fill matters: the unused text bytes and the tail after the ruby entries are not
    // written again. Running out of memory leaves an empty vector and returns false.
    out->assign(size, 0);
  } catch (const std::bad_alloc&) {
    out->clear();
    return false;
  }
  uint8_t* p = out->data();
  PutI32(p + 0, layer->id);
  PutI32(p + 4, layer->visible);
  PutI32(p + 8, kLayerTextHeaderSize);
  PutI32(p + 12, textLength);
  PutI32(p + 16, layer->cursor);
  // Zero marks a record without ruby; it cannot be a real offset, because the header lies there.
  PutI32(p + 20, n > 0 ? kLayerTextHeaderSize + cells : 0);
  std::memcpy(p + kLayerTextHeaderSize, layer->text.data(), static_cast<size_t>(textLength));
  if (n == 0) return true;

  // A running total of used cells: rows using 10 and 8 cells give 0, 10, 18, so entry r is the
  // count above row r.
  std::vector<int64_t> cellsAbove(static_cast<size_t>(layer->rows) + 1, 0);
  for (int32_t r = 0; r < layer->rows; ++r) {
    int64_t used = 0;
    for (int32_t c = 0; c < layer->columns; ++c)
      used += Txt_GetGlyphCells(layer->glyphs[static_cast<size_t>(r) * layer->columns + c]);
    cellsAbove[static_cast<size_t>(r) + 1] = cellsAbove[static_cast<size_t>(r)] + used;
  }
  // The ruby block follows the whole text area, not the copied length, and so agrees with the
  // offset stored in the header.
  uint8_t* q = p + kLayerTextHeaderSize + cells;
  PutU32(q + 0, static_cast<uint32_t>(n));
  PutI32(q + 4, layer->rubySize);
  PutI32(q + 8, layer->fontKind);
  PutI32(q + 12, layer->rubyOffset);
  PutI32(q + 16, 0);
  q += kLayerTextRubyHeaderSize;
  for (const GlyphSprite* g : ruby) {
    PutU16(q + 0, g->code);
    PutU16(q + 2, 0);
    PutI32(q + 4, RubyPosition(layer, g, cellsAbove));
    for (int k = 0; k < 4; ++k) PutU32(q + 8 + 4 * k, g->colours[k]);
    q += kLayerTextRubyEntrySize;
  }
  return true;
}

// Everything is parsed into a local view and moved to *out only at the end, so a rejected record
// leaves *out as it was. The view's text points into data, which must outlive it.
bool Txt_ReadLayerTextRecord(const uint8_t* data, size_t size, LayerTextRecordView* out) {
  if (!data || !out || size < static_cast<size_t>(kLayerTextHeaderSize)) return false;
  LayerTextRecordView v;
  v.layerId = GetI32(data + 0);
  v.visible = GetI32(data + 4);
  if (GetI32(data + 8) != kLayerTextHeaderSize) return false;
  v.textLength = GetI32(data + 12);
  v.cursor = GetI32(data + 16);
  const uint32_t rubyOffset = GetU32(data + 20);
  size_t textEnd = size;
  if (rubyOffset != 0) {
    // If size is smaller than the ruby header, the subtraction wraps to a huge value and its test
    // passes; the last test then rejects the record.
    if (rubyOffset < static_cast<uint32_t>(kLayerTextHeaderSize) ||
        size - kLayerTextRubyHeaderSize < rubyOffset || size < static_cast<size_t>(kLayerTextRubyHeaderSize))
      return false;
    textEnd = rubyOffset;
  }
  // The cell count is not stored. It is the space between the header and the ruby block, or the
  // end of the data when there is no ruby.
  v.cellCount = static_cast<int32_t>(std::min<size_t>(textEnd - kLayerTextHeaderSize, 0x7FFFFFFF));
  if (v.textLength < 0 || v.textLength > v.cellCount) return false;
  v.text = data + kLayerTextHeaderSize;
  if (rubyOffset != 0) {
    const uint8_t* q = data + rubyOffset;
    const uint32_t n = GetU32(q);
    // Dividing the remaining space avoids the overflow that multiplying the count by the entry
    // size could cause. The test also comes before the resize, so a false count cannot ask for
    // more entries than the data holds.
    const size_t room = (size - rubyOffset - kLayerTextRubyHeaderSize) / kLayerTextRubyEntrySize;
    if (n > room) return false;
    v.hasRuby = true;
    v.rubySize = GetI32(q + 4);
    v.fontKind = GetI32(q + 8);
    v.rubyOffset = GetI32(q + 12);
    if (v.rubySize < 0 || v.rubySize > kTxtStoredSizeMax || v.rubyOffset < -kTxtStoredCoordMax ||
        v.rubyOffset > kTxtStoredCoordMax)
      return false;
    q += kLayerTextRubyHeaderSize;
    try {
      v.ruby.resize(n);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (uint32_t i = 0; i < n; ++i, q += kLayerTextRubyEntrySize) {
      LayerTextRubyEntry& e = v.ruby[i];
      e.code = GetU16(q);
      e.position = GetI32(q + 4);  // any value: the layout saturates what it makes of it
      for (int k = 0; k < 4; ++k) e.colours[k] = GetU32(q + 8 + 4 * k);
    }
  }
  *out = std::move(v);
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] save block

namespace {

// This must match what WriteLayer emits: the header words, then one text byte and one fixed-size
// record per cell. Txt_SaveLayers checks the capacity with this sum alone.
size_t LayerBytes(const TextLayer* layer) {
  return static_cast<size_t>(kTxtSaveLayerWords) * 4 +
         static_cast<size_t>(layer->cellCount) * (1 + kTxtSaveCellBytes);
}

uint8_t* WriteLayer(const TextLayer* L, uint8_t* p) {
  // The order of these words is the format. ReadStoredLayer picks them by index, for example
  // columns at 4, halfPitch at 16 and the cursor at 21, so a change here needs the same change
  // there.
  const uint32_t words[kTxtSaveLayerWords] = {
      static_cast<uint32_t>(L->visible), static_cast<uint32_t>(L->id),
      static_cast<uint32_t>(L->fontKind), L->flags,
      static_cast<uint32_t>(L->columns), static_cast<uint32_t>(L->rows),
      static_cast<uint32_t>(L->width), static_cast<uint32_t>(L->height),
      L->colours[0], L->colours[1], L->colours[2], L->colours[3],
      L->outlineColours[0], L->outlineColours[1], L->outlineColours[2], L->outlineColours[3],
      FloatBits(L->halfPitch), static_cast<uint32_t>(L->linePitch),
      static_cast<uint32_t>(L->x), static_cast<uint32_t>(L->y),
      static_cast<uint32_t>(L->fontSize), static_cast<uint32_t>(L->cursor),
      static_cast<uint32_t>(L->rubySize), static_cast<uint32_t>(L->rubyOffset),
      static_cast<uint32_t>(L->rubyOn)};
  for (uint32_t w : words) {
    PutU32(p, w);
    p += 4;
  }
  const auto cells = static_cast<size_t>(L->cellCount);
  std::memcpy(p, L->text.data(), cells);
  p += cells;
  for (size_t c = 0; c < cells; ++c) {
    const GlyphSprite* g = L->glyphs[c];
    // Each record is a presence word and four colours. Empty cells are written as zeros to keep
    // the records the same size. The character is not stored here; loading takes it from the text
    // bytes.
    PutU32(p, g ? 1u : 0u);
    for (int k = 0; k < 4; ++k) PutU32(p + 4 + 4 * k, g ? g->colours[k] : 0u);
    p += kTxtSaveCellBytes;
  }
  return p;
}

}  // namespace

// With a null buffer the result is the number of bytes needed; otherwise it is the number of
// layers written. Both cases return -1 when the system is not started, and a buffer that is too
// small gets nothing written.
int64_t Txt_SaveLayers(uint8_t* buffer, size_t capacity) {
  if (!Txt_IsStarted()) return -1;
  size_t size = 4;
  int32_t count = 0;
  for (int i = 0; i < Txt_LayerCount(); ++i) {
    const TextLayer* L = Txt_LayerAt(i);
    // System layers are left out. The writing loop below must use the same test, or the size and
    // count would not fit the data.
    if (L->systemFlag != 0) continue;
    size += LayerBytes(L);
    ++count;
  }
  if (!buffer) return static_cast<int64_t>(size);
  if (capacity < size) return -1;
  uint8_t* p = buffer;
  PutU32(p, static_cast<uint32_t>(count));
  p += 4;
  for (int i = 0; i < Txt_LayerCount(); ++i) {
    const TextLayer* L = Txt_LayerAt(i);
    if (L->systemFlag == 0) p = WriteLayer(L, p);
  }
  return count;
}

std::vector<uint8_t> Txt_SaveLayersBlock() {
  std::vector<uint8_t> block;
  const int64_t size = Txt_SaveLayers(nullptr, 0);
  // A started system needs at least the four bytes of the count, so having no layers still gives a
  // block with count 0; an empty vector means failure.
  if (size <= 0) return block;
  try {
    block.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (Txt_SaveLayers(block.data(), block.size()) < 0) block.clear();
  return block;
}

// ---------------------------------------------------------------------------
// [SECTION] load

namespace {

// The two pointers refer to the caller's block, so a StoredLayer may be used only while that block
// exists.
struct StoredLayer {
  TextLayerLayout layout;
  int32_t visible = 1;
  int32_t cursor = 0;
  int32_t cells = 0;
  const uint8_t* text = nullptr;
  const uint8_t* cellRecords = nullptr;
};

// Reads and checks one stored layer at p (remaining bytes left).
bool ReadStoredLayer(const uint8_t*& p, size_t& left, StoredLayer* out) {
  // On success p and left move past the layer, ready for the next one. On failure they may already
  // have moved past the header, so the caller has to stop there.
  const size_t header = static_cast<size_t>(kTxtSaveLayerWords) * 4;
  if (left < header) return false;
  uint32_t w[kTxtSaveLayerWords];
  for (int i = 0; i < kTxtSaveLayerWords; ++i) w[i] = GetU32(p + 4 * i);
  p += header;
  left -= header;
  const auto columns = static_cast<int32_t>(w[4]);
  const auto rows = static_cast<int32_t>(w[5]);
  // The product is formed in 64 bits: 65536 by 65536 would overflow an int32. Once it is within
  // the limit, the plain multiplication below is fine.
  if (columns <= 0 || rows <= 0 || int64_t{columns} * rows > kTxtMaxLayerCells) return false;
  const int32_t cells = columns * rows;
  const size_t bytes = static_cast<size_t>(cells) * (1 + kTxtSaveCellBytes);
  if (left < bytes) return false;

  TextLayerLayout& l = out->layout;
  l.fontKind = static_cast<int32_t>(w[2]);
  l.id = static_cast<int32_t>(w[1]);
  l.flags = w[3];
  l.width = static_cast<int32_t>(w[6]);
  l.height = static_cast<int32_t>(w[7]);
  for (int k = 0; k < 4; ++k) {
    l.colours[k] = w[8 + k];
    l.outlineColours[k] = w[12 + k];
  }
  const float halfPitch = BitsFloat(w[16]);
  // The finite test is needed because comparisons with NaN are false and would let it through. The
  // upper bound keeps the doubled value within int32.
  if (!std::isfinite(halfPitch) || halfPitch <= 0 || halfPitch > 1e6f) return false;
  l.pitch = static_cast<int32_t>(halfPitch * 2);
  l.linePitch = static_cast<int32_t>(w[17]);
  l.x = static_cast<int32_t>(w[18]);
  l.y = static_cast<int32_t>(w[19]);
  l.fontSize = static_cast<int32_t>(w[20]);
  l.rubySize = static_cast<int32_t>(w[22]);
  l.rubyOffset = static_cast<int32_t>(w[23]);
  l.rubyOn = w[24] != 0 ? 1 : 0;
  // Requiring the width and height to be at least the font size keeps the subtractions in the grid
  // check from going negative.
  if (l.pitch <= 0 || l.linePitch <= 0 || l.width < l.fontSize || l.height < l.fontSize) return false;
  // Sizes a glyph can have and screen-scale positions: the layout's sums of
  // these never overflow.
  auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  if (!within(l.fontSize, 1, kTxtStoredSizeMax) || !within(l.rubySize, 0, kTxtStoredSizeMax) ||
      !within(l.x, -kTxtStoredCoordMax, kTxtStoredCoordMax) || !within(l.y, -kTxtStoredCoordMax, kTxtStoredCoordMax) ||
      !within(l.rubyOffset, -kTxtStoredCoordMax, kTxtStoredCoordMax) || !within(l.width, 1, kTxtStoredCoordMax) ||
      !within(l.height, 1, kTxtStoredCoordMax) || !within(l.linePitch, 1, kTxtStoredCoordMax) ||
      !within(l.pitch, 1, kTxtStoredCoordMax))
    return false;
  // The grid the layout makes must be the grid stored.
  const int64_t wantColumns = 2 * ((int64_t{l.width} - l.fontSize) / l.pitch) + 2;
  // Width 480, font size 24 and pitch 24 give 2 * (456 / 24) + 2 = 40 columns; height 100 with
  // linePitch 30 gives 76 / 30 + 1 = 3 rows. A mismatch would put the stored cells in the wrong
  // places.
  const int64_t wantRows = (int64_t{l.height} - l.fontSize) / l.linePitch + 1;
  if (wantColumns != columns || wantRows != rows) return false;

  out->visible = static_cast<int32_t>(w[0]);
  // The cursor is taken as stored; RebuildLayer checks its range before using it.
  out->cursor = static_cast<int32_t>(w[21]);
  out->cells = cells;
  out->text = p;
  out->cellRecords = p + cells;
  p += bytes;
  left -= bytes;
  return true;
}

void RebuildLayer(const StoredLayer& s) {
  if (Txt_AddLayer(s.layout, 0, 0) < 0) return;  // e.g. the id of a message-window layer
  TextLayer* L = Txt_FindLayer(s.layout.id);
  // The copy and the cell loop below rely on the new layer having as many cells as the stored one.
  if (!L || L->cellCount != s.cells) return;
  std::memcpy(L->text.data(), s.text, static_cast<size_t>(s.cells));
  // The glyphs go back to the cells they were in: the line-end rules that
  // placed them must not move them again.
  const uint32_t flags = L->flags;
  L->flags |= kTxtFlagNoLineEndRules;
  for (int32_t row = 0; row < L->rows; ++row) {
    for (int32_t col = 0; col < L->columns; ++col) {
      const int32_t cell = row * L->columns + col;
      const uint8_t* rec = s.cellRecords + static_cast<size_t>(cell) * kTxtSaveCellBytes;
      // A presence word other than 1 leaves the cell without a glyph, though its text byte has
      // already been copied.
      if (GetU32(rec) != 1) continue;
      uint32_t colours[4];
      for (int k = 0; k < 4; ++k) colours[k] = GetU32(rec + 4 + 4 * k);
      const uint8_t lead = s.text[cell];
      // The last cell has no following byte; without this test the read would run into the cell
      // records.
      const uint8_t trail = cell + 1 < s.cells ? s.text[cell + 1] : 0;
      // The lead byte goes in the low half: the Shift-JIS bytes 0x82 0xA0 become 0xA082.
      const auto word = static_cast<uint16_t>(lead | trail << 8);
      // The cursor is set for each glyph, so its place does not depend on how the previous one
      // moved the cursor.
      Txt_SetCursor(L, col, row);
      if (Txt_IsSjisLeadByte(word))
        Txt_PutWideChar(L, word, colours);
      else
        Txt_PutChar(L, lead, colours);
    }
  }
  // The layer's own flags come back before the lines are centred, so the temporary flag affects
  // only the placing of glyphs.
  L->flags = flags;
  Txt_CentreLines(L);
  // Appending after a load continues where the saved text ended.
  L->cursor = s.cursor >= 0 && s.cursor <= L->cellCount ? s.cursor : L->cursor;
  Txt_SetLayerVisible(L, s.visible);
}

}  // namespace

int Txt_LoadLayers(const uint8_t* block, size_t size) {
  if (!Txt_IsStarted() || !block || size < 4) return 0;
  const uint32_t count = GetU32(block);
  // Checked before the vector is sized, so the stored count cannot cause a huge allocation.
  if (count > static_cast<uint32_t>(kTxtMaxLayers)) return 0;
  std::vector<StoredLayer> stored(count);
  const uint8_t* p = block + 4;
  size_t left = size - 4;
  // All layers are read and checked before the first is rebuilt, so a block that fails here
  // changes no layer. Bytes after the last layer are ignored.
  for (uint32_t i = 0; i < count; ++i)
    if (!ReadStoredLayer(p, left, &stored[i])) return 0;
  for (const StoredLayer& s : stored) RebuildLayer(s);
  // The result says that the block was well formed; a layer that RebuildLayer had to skip does not
  // change it.
  return 1;
}
