// Glyph atlas pages: cell search, filling and reference counts.
#include "text/glyph_atlas.h"

#include <algorithm>

#include "text/font_data_format.h"

namespace {

// Keeps glyph pictures in a fixed set of pages and shares them by reference count.
// GlyphAtlas_Acquire looks for an existing picture, then for a reusable cell, then for a page it
// can cut anew, and draws through the caller's callback only when no picture was found. Drawing
// goes through one shared coverage buffer into the page's staging image and marks the page dirty;
// the uploader later reports back with GlyphAtlas_MarkUploaded. Startup must come before
// acquiring, and each acquired cell is to be released with the same code and font kind.
struct Atlas {
  bool started = false;
  GlyphAtlasPage pages[kGlyphAtlasPageCount];
  std::vector<uint8_t> coverage;  // scratch for one picture
};
Atlas g_Atlas;

// Cuts a page for a new size and drops whatever it held, so it may only be used on a page without
// references. Size 24 double width gives 256 / 30 = 8 across and 8 down, 64 cells; single width
// gives cells 12 wide and 256 / 18 = 14 across. The uploaded state is brief, as FillCell marks the
// page dirty right after.
void InitPage(GlyphAtlasPage& page, int size, bool doubleWidth) {
  page.state = kGlyphPageUploaded;
  page.doubleWidth = doubleWidth;
  page.cellW = doubleWidth ? size : FontData_SingleWidth(size);
  page.cellH = size;
  page.across = kGlyphAtlasPageSize / (page.cellW + 6);
  page.down = kGlyphAtlasPageSize / (page.cellH + 6);
  page.cellCount = page.across * page.down;
  page.refs = 0;
  page.cells.assign(static_cast<size_t>(page.cellCount), GlyphCell{});
  std::fill(page.staging.begin(), page.staging.end(), kGlyphClearTexel);
}

void FillCell(int pageIndex, int cellIndex, int32_t fontKind, uint16_t code,
              const GlyphPicture& picture) {
  GlyphAtlasPage& page = g_Atlas.pages[pageIndex];
  GlyphCell& cell = page.cells[static_cast<size_t>(cellIndex)];
  // Set, not added: Acquire only passes cells whose count is 0, so page.refs stays the sum of its
  // cells' counts.
  cell.refs = 1;
  cell.code = code;
  cell.fontKind = fontKind;
  const int w = page.cellW;
  const int h = page.cellH;
  std::vector<uint8_t>& cov = g_Atlas.coverage;
  // The buffer still holds the previous picture. Since it is shared, a fill callback must not
  // acquire another glyph itself.
  std::fill(cov.begin(), cov.begin() + static_cast<size_t>(w) * h, 0);
  if (picture.fill) picture.fill(picture.context, cov.data(), w, h);
  const int col = cellIndex % page.across;
  const int row = cellIndex / page.across;
  // With 8 cells of width 24 across, cell 9 is column 1, row 1, and its picture starts at 1 * 28 +
  // 2 = 30 both ways.
  const int x0 = col * (w + 4) + kGlyphCellBorder;
  const int y0 = row * (h + 4) + kGlyphCellBorder;
  for (int y = 0; y < h; ++y) {
    uint32_t* dst = page.staging.data() + static_cast<size_t>(y0 + y) * kGlyphAtlasPageSize + x0;
    const uint8_t* src = cov.data() + static_cast<size_t>(y) * w;
    // Coverage becomes alpha over white: 128 gives 0x80FFFFFF. Only picture texels are written, so
    // the border stays clear from InitPage.
    for (int x = 0; x < w; ++x) dst[x] = static_cast<uint32_t>(src[x]) << 24 | 0xFFFFFFu;
  }
  page.refs += 1;
  page.state = kGlyphPageDirty;
}

bool PageServes(const GlyphAtlasPage& page, int size, bool doubleWidth) {
  return page.state != kGlyphPageFree && page.doubleWidth == doubleWidth && page.cellH == size;
}

}  // namespace

void GlyphAtlas_Startup() {
  for (GlyphAtlasPage& page : g_Atlas.pages) {
    page = GlyphAtlasPage{};
    page.staging.assign(static_cast<size_t>(kGlyphAtlasPageSize) * kGlyphAtlasPageSize,
                        kGlyphClearTexel);
  }
  // Sized for the largest allowed glyph, so any size that Acquire accepts fits.
  g_Atlas.coverage.assign(static_cast<size_t>(kGlyphMaxSize) * kGlyphMaxSize, 0);
  g_Atlas.started = true;
}

void GlyphAtlas_Shutdown() {
  for (GlyphAtlasPage& page : g_Atlas.pages) page = GlyphAtlasPage{};
  g_Atlas.coverage = {};
  g_Atlas.started = false;
}

bool GlyphAtlas_IsStarted() {
  return g_Atlas.started;
}

GlyphCellPlace GlyphAtlas_Acquire(int size, int32_t fontKind, uint16_t code, bool doubleWidth,
                                  const GlyphPicture& picture) {
  GlyphCellPlace none;
  if (!g_Atlas.started || size < 1 || size > kGlyphMaxSize) return none;
  GlyphCellPlace unused;  // a cell never filled
  GlyphCellPlace spare;   // a cell nobody holds
  for (int p = 0; p < kGlyphAtlasPageCount; ++p) {
    GlyphAtlasPage& page = g_Atlas.pages[p];
    if (!PageServes(page, size, doubleWidth)) continue;
    for (int c = 0; c < page.cellCount; ++c) {
      GlyphCell& cell = page.cells[static_cast<size_t>(c)];
      // A fresh cell has code 0 and font kind 0, so without the reference test a request for code
      // 0 would match a cell never drawn.
      if (cell.code == code && cell.fontKind == fontKind && (cell.code != 0 || cell.refs > 0)) {
        cell.refs += 1;
        page.refs += 1;
        return GlyphCellPlace{p, c};
      }
      if (cell.refs < 1) {
        // Blank cells are preferred over released ones, even on a later page, so released pictures
        // stay available longer. Nothing is taken until all pages are searched, since a match may
        // still follow.
        if (!unused.valid() && cell.code == 0) unused = GlyphCellPlace{p, c};
        if (!spare.valid()) spare = GlyphCellPlace{p, c};
      }
    }
  }
  GlyphCellPlace chosen = unused.valid() ? unused : spare;
  if (!chosen.valid()) {
    for (int p = 0; p < kGlyphAtlasPageCount && !chosen.valid(); ++p) {
      if (g_Atlas.pages[p].state == kGlyphPageFree) chosen = GlyphCellPlace{p, 0};
    }
    for (int p = 0; p < kGlyphAtlasPageCount && !chosen.valid(); ++p) {
      // Reached only when no page is free. A page of the requested size and width class without
      // references would already have offered a spare cell, so this takes one from another size or
      // class.
      if (g_Atlas.pages[p].refs == 0) chosen = GlyphCellPlace{p, 0};
    }
    if (!chosen.valid()) return none;
    InitPage(g_Atlas.pages[chosen.page], size, doubleWidth);
  }
  FillCell(chosen.page, chosen.cell, fontKind, code, picture);
  return chosen;
}

bool GlyphAtlas_Release(GlyphCellPlace place, uint16_t code, int32_t fontKind) {
  if (!g_Atlas.started || place.page < 0 || place.page >= kGlyphAtlasPageCount) return false;
  GlyphAtlasPage& page = g_Atlas.pages[place.page];
  if (page.state == kGlyphPageFree || page.refs <= 0 || place.cell < 0 ||
      place.cell >= page.cellCount)
    return false;
  GlyphCell& cell = page.cells[static_cast<size_t>(place.cell)];
  // Code and kind must match because the cell may have been refilled for another glyph since. Both
  // stay in the cell after the release, so a later Acquire can find the picture again without
  // drawing.
  if (cell.code != code || cell.fontKind != fontKind || cell.refs <= 0) return false;
  cell.refs -= 1;
  page.refs -= 1;
  return true;
}

const GlyphAtlasPage* GlyphAtlas_Page(int page) {
  if (page < 0 || page >= kGlyphAtlasPageCount) return nullptr;
  return &g_Atlas.pages[page];
}

void GlyphAtlas_MarkAllDirty() {
  for (GlyphAtlasPage& page : g_Atlas.pages)
    if (page.state != kGlyphPageFree) page.state = kGlyphPageDirty;
}

void GlyphAtlas_MarkUploaded(int page) {
  // Only a dirty page changes state, so a free page cannot be turned into one in use.
  if (page >= 0 && page < kGlyphAtlasPageCount && g_Atlas.pages[page].state == kGlyphPageDirty)
    g_Atlas.pages[page].state = kGlyphPageUploaded;
}

void GlyphAtlas_CellRect(int page, int cell, int* x0, int* y0, int* x1, int* y1) {
  const GlyphAtlasPage* p = GlyphAtlas_Page(page);
  int col = 0, row = 0, w = 0, h = 0;
  // A page not yet cut has across 0, and this test keeps the division from running on it.
  if (p && p->across > 0) {
    col = cell % p->across;
    row = cell / p->across;
    w = p->cellW;
    h = p->cellH;
  }
  *x0 = col * (w + 4);
  *y0 = row * (h + 4);
  *x1 = *x0 + w + 4;
  *y1 = *y0 + h + 4;
}
