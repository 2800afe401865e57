#pragma once
// The glyph atlas: eight 256 x 256 pages cut into reference-counted cells that
// hold glyph pictures. This is the pixel bookkeeping only (staging images and
// cell tables); the device textures that mirror the pages live with the glyph
// drawing (text/glyph_draw.h), so everything here runs without a device.
//
// A page holds pictures of one glyph size and one width class. Its cell is
// (w + 4) x (h + 4) with the picture 2 pixels in from the top-left, w = size
// (double width) or (size + 1) / 2 (single width), h = size; cells across =
// 256 / (w + 6), cells down = 256 / (h + 6). Pictures are shared: one cell per
// (code, font kind, size, width class), counted by reference; a cell whose
// count falls to 0 keeps its picture until its place is needed.
#include <cstdint>
#include <vector>

constexpr int kGlyphAtlasPageCount = 8;
constexpr int kGlyphAtlasPageSize = 256;
constexpr int kGlyphCellBorder = 2;
constexpr uint32_t kGlyphClearTexel = 0x00FFFFFF;  // white, fully transparent

enum GlyphPageState : int32_t {
  kGlyphPageFree = 0,
  kGlyphPageUploaded = 1,  // in use, texture matches the staging image
  kGlyphPageDirty = 2,     // in use, staging image changed since the last upload
};

struct GlyphCell {
  int32_t refs = 0;
  uint16_t code = 0;
  int32_t fontKind = 0;
};

struct GlyphAtlasPage {
  int32_t state = kGlyphPageFree;
  int32_t cellCount = 0;
  bool doubleWidth = false;
  int32_t cellW = 0;
  int32_t cellH = 0;  // the glyph size
  int32_t across = 0;
  int32_t down = 0;
  int32_t refs = 0;               // sum of the cells' counts
  std::vector<uint32_t> staging;  // 256 x 256 ARGB, rows top-down
  std::vector<GlyphCell> cells;
};

// Where a picture sits: page and cell index (col + row * across); page -1 = none.
struct GlyphCellPlace {
  int page = -1;
  int cell = -1;
  bool valid() const { return page >= 0; }
};

// Makes a picture: fills a w x h coverage buffer (cleared before the call).
struct GlyphPicture {
  void (*fill)(void* context, uint8_t* coverage, int w, int h) = nullptr;  // null: transparent
  void* context = nullptr;
};

// Allocates the staging images of the eight pages, all free.
void GlyphAtlas_Startup();
// Frees the pages (staging images and cell tables).
void GlyphAtlas_Shutdown();
bool GlyphAtlas_IsStarted();

// A cell for the glyph, taking a reference: an existing cell with the same
// code and font kind on a page of the size and width class (no drawing), else
// a cell never used, else one without references, else cell 0 of a free page,
// else cell 0 of a page without references (its pictures are dropped). None
// when every page holds references of other sizes, or size is not 1..250.
GlyphCellPlace GlyphAtlas_Acquire(int size, int32_t fontKind, uint16_t code, bool doubleWidth,
                                  const GlyphPicture& picture);
// Drops the reference a glyph holds on its cell. False when the place does not
// hold such a reference.
bool GlyphAtlas_Release(GlyphCellPlace place, uint16_t code, int32_t fontKind);

const GlyphAtlasPage* GlyphAtlas_Page(int page);
// After a device reset every page in use must be uploaded again.
void GlyphAtlas_MarkAllDirty();
// The draw code sets a page uploaded after copying its staging image.
void GlyphAtlas_MarkUploaded(int page);

// Texel rectangle of a cell (border included): x0, y0 inclusive, x1, y1 exclusive.
void GlyphAtlas_CellRect(int page, int cell, int* x0, int* y0, int* x1, int* y1);
