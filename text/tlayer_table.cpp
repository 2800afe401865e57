// Text layers: the text system's start and stop, the layer table, making and
// freeing layers, appearance, cursor moves and centring.
//
// [SECTION] shared helpers
// [SECTION] text system
// [SECTION] layer table
// [SECTION] cursor and lines
// [SECTION] appearance
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "text/font_data.h"
#include "text/glyph_draw.h"
#include "text/glyph_sprite.h"
#include "text/tlayer_internal.h"
#include "text/tlayer_layer.h"

namespace {

bool g_Started = false;
TextLayer* g_Table[kTxtLayerSlots] = {};
int g_Count = 0;

int IndexOf(const TextLayer* layer) {
  for (int i = 0; i < g_Count; ++i)
    if (g_Table[i] == layer) return i;
  return -1;
}

void CloseGap(int index) {
  for (int i = index; i + 1 < g_Count; ++i) g_Table[i] = g_Table[i + 1];
  g_Count -= 1;
  g_Table[g_Count] = nullptr;
}

// Every text and ruby glyph of the layer, slots emptied.
void FreeAllGlyphs(TextLayer* layer) {
  for (GlyphSprite*& g : layer->glyphs) {
    tlayer::FreeGlyph(g);
    g = nullptr;
  }
  for (GlyphSprite*& g : layer->rubyGlyphs) {
    tlayer::FreeGlyph(g);
    g = nullptr;
  }
}

void FreeRecord(TextLayer* layer) {
  if (!layer) return;
  if (layer->reveal.running) layer->reveal.Finish();
  FreeAllGlyphs(layer);
  if (layer->context) Font_SelectFont(layer->context, nullptr);
  Font_DeleteContext(layer->context);
  Font_Delete(layer->textFont);
  Font_Delete(layer->rubyFont);
  delete layer;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] shared helpers

namespace tlayer {

bool Ready(const TextLayer* layer) {
  return g_Started && layer != nullptr;
}

GlyphSprite* MakeGlyph(TextLayer* layer, uint16_t code, const uint32_t colours[4], int32_t size) {
  if (layer->flags & kTxtFlagUnregistered)
    return Txt_CreateUnregisteredGlyph(code, colours, layer->outlineColours, layer->context, size,
                                       layer->fontKind, layer->ownerKey);
  return Txt_CreateGlyphSprite(code, colours, layer->outlineColours, layer->context, size,
                               layer->fontKind, layer->ownerKey);
}

void FreeGlyph(GlyphSprite* glyph) {
  if (!glyph) return;
  // Decided by the glyph itself, not the layer's current flags: the flags may
  // have changed since it was made, and a registered glyph freed at once would
  // vanish from the previous-frame picture while an unregistered one only
  // "released" would never be freed.
  if (glyph->slot >= 0)
    Txt_FreeGlyphSprite(glyph);
  else
    Txt_FreeUnregisteredGlyph(glyph);
}

void PlaceAtCell(const TextLayer* layer, GlyphSprite* glyph, int32_t cell) {
  const int32_t row = cell / layer->columns;
  const int32_t column = cell % layer->columns;
  Txt_SetGlyphPosition(glyph, layer->x + static_cast<int32_t>(layer->halfPitch * column),
                       layer->y + row * layer->linePitch);
}

int32_t ClampAlpha(int64_t alpha) {
  return static_cast<int32_t>(std::clamp<int64_t>(alpha, 0, 255));
}

}  // namespace tlayer

// ---------------------------------------------------------------------------
// [SECTION] text system

int Txt_Startup() {
  if (g_Started) Txt_Shutdown();
  std::fill(std::begin(g_Table), std::end(g_Table), nullptr);
  g_Count = 0;
  // Without a device the page textures are missing; glyphs are still made and
  // the pages come back with the device (Font_RestoreAtlas). The atlas also
  // installs the draw list's glyph hooks.
  Font_StartupAtlas();
  Font_LoadPrerenderedData();
  g_Started = true;
  return 1;
}

void Txt_Shutdown() {
  // The layers go first: the atlas shutdown frees every registered glyph, and
  // a layer freed after it would release glyphs that no longer exist.
  while (g_Count > 0) {
    TextLayer* layer = g_Table[g_Count - 1];
    g_Table[--g_Count] = nullptr;
    FreeRecord(layer);
  }
  Font_ShutdownAtlas();  // also releases the global font
  Font_FreePrerenderedData();
  g_Started = false;
}

bool Txt_IsStarted() {
  return g_Started;
}

// ---------------------------------------------------------------------------
// [SECTION] layer table

TextLayer* Txt_CreateLayer(const TextLayerLayout& layout, int32_t ownerKey, int32_t systemFlag) {
  if (!g_Started) return nullptr;
  if (layout.width < layout.fontSize || layout.height < layout.fontSize) return nullptr;
  if (layout.pitch <= 0 || layout.linePitch <= 0) return nullptr;
  const int64_t columns = 2 * ((int64_t{layout.width} - layout.fontSize) / layout.pitch) + 2;
  const int64_t rows = (int64_t{layout.height} - layout.fontSize) / layout.linePitch + 1;
  if (columns > kTxtMaxLayerCells || rows > kTxtMaxLayerCells || columns * rows > kTxtMaxLayerCells)
    return nullptr;
  const auto cells = static_cast<int32_t>(columns * rows);

  TextLayer* layer = new (std::nothrow) TextLayer;
  if (!layer) return nullptr;
  try {
    layer->text.assign(static_cast<size_t>(cells) * 2, 0);
    layer->glyphs.assign(static_cast<size_t>(cells), nullptr);
    layer->rubyGlyphs.assign(static_cast<size_t>(cells), nullptr);
    layer->reveal.text.assign(static_cast<size_t>(cells), TextRevealEntry{});
    layer->reveal.ruby.assign(static_cast<size_t>(cells), TextRevealEntry{});
  } catch (const std::bad_alloc&) {
    delete layer;
    return nullptr;
  }
  layer->context = Font_CreateContext();
  if (!layer->context) {
    delete layer;
    return nullptr;
  }
  // Prerendered kinds have no font; their glyphs come from the font data.
  layer->textFont = Font_Create(layout.fontKind, layout.fontSize);
  Font_SelectFont(layer->context, layer->textFont);
  layer->visible = 1;
  layer->fontKind = layout.fontKind;
  layer->id = layout.id;
  layer->flags = layout.flags;
  layer->columns = static_cast<int32_t>(columns);
  layer->rows = static_cast<int32_t>(rows);
  layer->cellCount = cells;
  std::copy(std::begin(layout.colours), std::end(layout.colours), layer->colours);
  std::copy(std::begin(layout.outlineColours), std::end(layout.outlineColours),
            layer->outlineColours);
  layer->cursor = 0;
  layer->halfPitch = static_cast<float>(layout.pitch) * 0.5f;
  layer->linePitch = layout.linePitch;
  layer->x = layout.x;
  layer->y = layout.y;
  layer->width = layout.width;
  layer->height = layout.height;
  layer->fontSize = layout.fontSize;
  layer->ownerKey = ownerKey;
  layer->alpha = 255;
  layer->appliedAlpha = 255;
  if (layout.rubyOn) {
    layer->rubyOn = 1;
    layer->rubySize = layout.rubySize;
    layer->rubyOffset = layout.rubyOffset;
    layer->rubyFont = Font_Create(layout.fontKind, layout.rubySize);
  }
  layer->reveal.layer = layer;
  layer->systemFlag = systemFlag;
  return layer;
}

int32_t Txt_AddLayer(const TextLayerLayout& layout, int32_t ownerKey, int32_t systemFlag) {
  if (!g_Started || g_Count >= kTxtMaxLayers) return -1;
  int existing = -1;
  for (int i = 0; i < g_Count; ++i) {
    if (g_Table[i]->id == layout.id) {
      existing = i;
      break;
    }
  }
  // The message window's own layers stay the message window's.
  if (existing >= 0 && systemFlag == 0 && g_Table[existing]->systemFlag != 0) return -1;
  TextLayer* layer = Txt_CreateLayer(layout, ownerKey, systemFlag);
  if (!layer) return -1;
  if (existing >= 0) {
    FreeRecord(g_Table[existing]);
    g_Table[existing] = layer;
  } else {
    g_Table[g_Count++] = layer;
  }
  return layout.id;
}

TextLayer* Txt_FindLayer(int32_t id) {
  if (!g_Started) return nullptr;
  for (int i = 0; i < g_Count; ++i)
    if (g_Table[i]->id == id) return g_Table[i];
  return nullptr;
}

void Txt_RemoveLayer(TextLayer* layer) {
  if (!tlayer::Ready(layer)) return;
  const int index = IndexOf(layer);
  if (index < 0) return;
  CloseGap(index);
  FreeRecord(layer);
}

void Txt_RemoveAllLayers() {
  if (!g_Started) return;
  while (g_Count > 0) {
    TextLayer* layer = g_Table[g_Count - 1];
    g_Table[--g_Count] = nullptr;
    FreeRecord(layer);
  }
}

void Txt_RemoveScriptLayers() {
  if (!g_Started) return;
  for (int i = 0; i < g_Count;) {
    if (g_Table[i]->systemFlag == 0) {
      TextLayer* layer = g_Table[i];
      CloseGap(i);
      FreeRecord(layer);
    } else {
      ++i;
    }
  }
}

void Txt_FreeLayer(TextLayer* layer) {
  if (!tlayer::Ready(layer)) return;
  // A registered layer freed here would leave a dangling table slot.
  const int index = IndexOf(layer);
  if (index >= 0) CloseGap(index);
  FreeRecord(layer);
}

int Txt_LayerCount() {
  return g_Started ? g_Count : 0;
}

TextLayer* Txt_LayerAt(int index) {
  if (!g_Started || index < 0 || index >= g_Count) return nullptr;
  return g_Table[index];
}

// ---------------------------------------------------------------------------
// [SECTION] cursor and lines

void Txt_NewLine(TextLayer* layer) {
  if (!tlayer::Ready(layer)) return;
  const int32_t row = layer->cursor / layer->columns;
  layer->cursor = row < layer->rows - 1 ? (row + 1) * layer->columns : layer->cellCount;
}

void Txt_SetCursor(TextLayer* layer, int32_t column, int32_t row) {
  if (!tlayer::Ready(layer)) return;
  const int32_t c = std::min<int32_t>(static_cast<uint16_t>(column), layer->columns);
  const int32_t r = std::min<int32_t>(static_cast<uint16_t>(row), layer->rows);
  layer->cursor = std::min(c + layer->columns * r, layer->cellCount);
}

namespace {

// For layers without glyphs: whether cell is the second half of a double-width
// character, found by walking its row from the start.
bool IsTrailCell(const TextLayer* layer, int32_t cell) {
  int32_t at = cell / layer->columns * layer->columns;
  while (at < cell) {
    const uint16_t word =
        static_cast<uint16_t>(layer->text[static_cast<size_t>(at)] |
                              layer->text[static_cast<size_t>(at) + 1] << 8);
    if (layer->text[static_cast<size_t>(at)] != 0 && Txt_IsSjisLeadByte(word)) {
      if (at + 1 == cell) return true;
      at += 2;
    } else {
      at += 1;
    }
  }
  return false;
}

}  // namespace

void Txt_Backspace(TextLayer* layer) {
  if (!tlayer::Ready(layer) || layer->cursor <= 0) return;
  int32_t cell = std::min(layer->cursor, layer->cellCount) - 1;
  layer->cursor = cell;
  auto byteAt = [&](int32_t c) -> uint8_t& { return layer->text[static_cast<size_t>(c)]; };
  if (byteAt(cell) == 0) return;
  const bool glyphLayer = (layer->flags & kTxtFlagStoreOnly) == 0;
  bool trail = false;
  if (cell > 0 && byteAt(cell - 1) != 0 && !layer->glyphs[static_cast<size_t>(cell)]) {
    // The second half of a double-width character holds no glyph.
    trail = glyphLayer || IsTrailCell(layer, cell);
  }
  if (trail) {
    // Both bytes go: a trail byte left behind would show up in full copies.
    byteAt(cell) = 0;
    cell -= 1;
    layer->cursor = cell;
  }
  GlyphSprite*& slot = layer->glyphs[static_cast<size_t>(cell)];
  if (slot) {
    tlayer::RevealRemoveText(&layer->reveal, slot);
    tlayer::FreeGlyph(slot);
    slot = nullptr;
  }
  byteAt(cell) = 0;
}

void Txt_ClearLayer(TextLayer* layer) {
  if (!tlayer::Ready(layer)) return;
  std::fill(layer->text.begin(), layer->text.end(), 0);
  FreeAllGlyphs(layer);
  layer->cursor = 0;
  tlayer::RevealEmpty(&layer->reveal);
  Txt_ApplyTextSpeed(layer);
}

// ---------------------------------------------------------------------------
// [SECTION] appearance

void Txt_SetLayerVisible(TextLayer* layer, int32_t visible) {
  if (!tlayer::Ready(layer)) return;
  layer->visible = visible;
  for (GlyphSprite* g : layer->glyphs) Txt_SetGlyphVisible(g, visible);
  for (GlyphSprite* g : layer->rubyGlyphs) Txt_SetGlyphVisible(g, visible);
}

void Txt_MoveLayer(TextLayer* layer, int32_t dx, int32_t dy) {
  if (!tlayer::Ready(layer)) return;
  layer->x += dx;
  layer->y += dy;
  for (GlyphSprite* g : layer->glyphs) Txt_MoveGlyph(g, dx, dy);
  for (GlyphSprite* g : layer->rubyGlyphs) Txt_MoveGlyph(g, dx, dy);
}

void Txt_SetLayerPosition(TextLayer* layer, int32_t x, int32_t y) {
  if (!tlayer::Ready(layer)) return;
  Txt_MoveLayer(layer, x - layer->x, y - layer->y);
}

void Txt_SetLayerColours(TextLayer* layer, const uint32_t colours[4]) {
  if (!tlayer::Ready(layer) || !colours) return;
  for (int i = 0; i < 4; ++i) layer->colours[i] = colours[i] & 0xFFFFFFu;
}

void Txt_SetLayerShadowColours(TextLayer* layer, const uint32_t colours[4]) {
  if (!tlayer::Ready(layer) || !colours) return;
  for (int i = 0; i < 4; ++i) layer->outlineColours[i] = colours[i] & 0xFFFFFFu;
}

int Txt_SetLayerFont(TextLayer* layer, int32_t fontKind) {
  if (!tlayer::Ready(layer)) return 0;
  if (fontKind == layer->fontKind) return 1;
  TextFont* font = Font_Create(fontKind, layer->fontSize);
  Font_SelectFont(layer->context, font);
  Font_Delete(layer->textFont);
  layer->textFont = font;
  if (layer->rubyOn) {
    Font_Delete(layer->rubyFont);
    layer->rubyFont = Font_Create(fontKind, layer->rubySize);
  }
  layer->fontKind = fontKind;
  return 1;
}

void Txt_SetRubyFont(TextLayer* layer, int32_t rubySize, int32_t rubyOffset) {
  if (!tlayer::Ready(layer)) return;
  layer->rubyOn = 1;
  layer->rubySize = rubySize;
  layer->rubyOffset = rubyOffset;
  Font_Delete(layer->rubyFont);
  layer->rubyFont = Font_Create(layer->fontKind, rubySize);
}

void Txt_SetLayerStyleFlags(TextLayer* layer, uint32_t flags) {
  if (tlayer::Ready(layer)) layer->flags = flags;
}

namespace {

void ApplyAlpha(TextLayer* layer) {
  layer->appliedAlpha = tlayer::ClampAlpha(layer->alpha);
  const auto a = static_cast<uint32_t>(layer->appliedAlpha);
  const int32_t end = std::min(layer->cursor, layer->cellCount);
  for (int32_t c = 0; c < end; ++c)
    Txt_SetGlyphAlpha(layer->glyphs[static_cast<size_t>(c)], a, a, a, a);
}

}  // namespace

void Txt_SetLayerAlpha(TextLayer* layer, int32_t alpha) {
  if (!tlayer::Ready(layer)) return;
  layer->alpha = alpha;
  ApplyAlpha(layer);
}

void Txt_AddLayerAlpha(TextLayer* layer, int32_t delta) {
  if (!tlayer::Ready(layer)) return;
  const int64_t sum = int64_t{layer->alpha} + delta;
  layer->alpha = static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
  ApplyAlpha(layer);
}

int32_t Txt_GetLayerAlpha(const TextLayer* layer) {
  return tlayer::Ready(layer) ? layer->alpha : 0;
}

void Txt_CentreLines(TextLayer* layer) {
  if (!tlayer::Ready(layer) || !(layer->flags & kTxtFlagCentre)) return;
  const int32_t columns = layer->columns;
  // How far each row moved, so its ruby can follow its base.
  std::vector<int32_t> shift;
  if (layer->rubyOn) {
    try {
      shift.assign(static_cast<size_t>(layer->rows), 0);
    } catch (const std::bad_alloc&) {
      shift.clear();
    }
  }
  for (int32_t row = 0; row < layer->rows; ++row) {
    GlyphSprite* const* cells = layer->glyphs.data() + static_cast<size_t>(row) * columns;
    int32_t s = 0;
    while (s < columns && !cells[s]) ++s;
    if (s == columns) continue;  // a row without glyphs stays as it is
    int32_t e = columns - 1;
    while (!cells[e]) --e;
    const auto width = static_cast<int32_t>(static_cast<float>(e - s) * layer->halfPitch);
    const int32_t x0 = layer->x + (layer->width - width - layer->fontSize) / 2;
    const int32_t y = layer->y + row * layer->linePitch;
    int oldX = 0;
    Txt_GetGlyphPosition(cells[s], &oldX, nullptr);
    if (!shift.empty()) shift[static_cast<size_t>(row)] = x0 - oldX;
    // Columns count from the row's first glyph, so an indented row is centred
    // like any other instead of keeping its indent on top of the centring.
    for (int32_t c = s; c <= e; ++c)
      if (cells[c])
        Txt_SetGlyphPosition(cells[c], x0 + static_cast<int32_t>(static_cast<float>(c - s) * layer->halfPitch), y);
  }
  if (shift.empty()) return;
  for (GlyphSprite* g : layer->rubyGlyphs) {
    if (!g) continue;
    int gy = 0;
    Txt_GetGlyphPosition(g, nullptr, &gy);
    const int64_t above = int64_t{gy} + layer->rubyOffset - layer->y;
    if (above < 0) continue;
    const int64_t row = above / layer->linePitch;
    if (row < layer->rows) Txt_MoveGlyph(g, shift[static_cast<size_t>(row)], 0);
  }
}
