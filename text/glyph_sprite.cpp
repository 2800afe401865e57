// Glyph sprites: creation from fonts or prerendered data, the glyph table and
// its frame commit.
//
// [SECTION] glyph table
// [SECTION] creating glyphs (font and prerendered pictures)
// [SECTION] front end
#include "text/glyph_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "text/font_data.h"
#include "text/font_data_format.h"
#include "text/font_face.h"

namespace {

// ---------------------------------------------------------------------------
// [SECTION] glyph table

struct GlyphTable {
  bool started = false;
  GlyphSprite* slots[kGlyphTableSize] = {};
  // Kept equal to the number of filled slots: registering adds one, Unregister takes one away.
  int count = 0;
};
GlyphTable g_GlyphTable;

// A slot index alone is not enough: the table must hold this very glyph at that index.
// Unregistered glyphs have slot -1 and fail the range test before the table is read.
bool IsRegistered(const GlyphSprite* glyph) {
  return glyph && glyph->slot >= 0 && glyph->slot < kGlyphTableSize &&
         g_GlyphTable.slots[glyph->slot] == glyph;
}

void Unregister(GlyphSprite* glyph) {
  if (!IsRegistered(glyph)) return;
  // The table entry is cleared first, because glyph->slot is the index needed to find it.
  g_GlyphTable.slots[glyph->slot] = nullptr;
  glyph->slot = -1;
  g_GlyphTable.count -= 1;
}

// ---------------------------------------------------------------------------
// [SECTION] creating glyphs

// Outline offsets grow slowly with the size so thick text keeps a visible rim.
constexpr float kOutlineAxisFactorFont = 1.5f;
// A diagonal sample moves by d in both u and v, so it lies about 1.414 d away; this factor puts
// the axis samples at nearly the same distance.
constexpr float kOutlineAxisFactorPrerendered = 1.41f;

GlyphSprite* NewRecord(uint16_t code, const uint32_t colours[4], const uint32_t outlineColours[4],
                       int size, int32_t fontKind, int32_t ownerKey, float axisFactor) {
  // A failed allocation gives null instead of throwing, and the callers pass that null on.
  auto* glyph = new (std::nothrow) GlyphSprite;
  if (!glyph) return nullptr;
  const bool doubleWidth = FontData_IsDoubleWidthCode(code);
  glyph->cellW = doubleWidth ? size : FontData_SingleWidth(size);
  glyph->cellH = size;
  glyph->glyphSize = size;
  // Without colours the record keeps its zeros, which draw as black.
  if (colours) std::memcpy(glyph->colours, colours, sizeof glyph->colours);
  if (outlineColours)
    std::memcpy(glyph->outlineColours, outlineColours, sizeof glyph->outlineColours);
  glyph->code = code;
  glyph->ownerKey = ownerKey;
  glyph->fontKind = fontKind;
  glyph->visible = 1;
  glyph->alpha = kGlyphAlphaOpaque;
  // Natural logarithm: size 28 gives 3.33 * 0.5 = 1.67 texels, and 2.5 on the axis with factor
  // 1.5. Size 1 gives 0. The callers check SizeFits first, since a size of 0 or less has no usable
  // logarithm.
  glyph->outlineDiagonal = std::log(static_cast<float>(size)) * 0.5f;
  glyph->outlineAxis = glyph->outlineDiagonal * axisFactor;
  return glyph;
}

// The quad at the origin and the texture coordinates of the glyph's cell.
void SetQuad(GlyphSprite* glyph) {
  // A 14 by 28 cell gives a quad from (-2, -2) to (16, 30); Txt_SetGlyphPosition later moves it to
  // its place.
  glyph->left = -kGlyphQuadBorder;
  glyph->top = -kGlyphQuadBorder;
  glyph->right = glyph->cellW + kGlyphQuadBorder;
  glyph->bottom = glyph->cellH + kGlyphQuadBorder;
  int x0, y0, x1, y1;
  // Reads glyph->place, so the place must be stored before this runs, as Finish does.
  GlyphAtlas_CellRect(glyph->place.page, glyph->place.cell, &x0, &y0, &x1, &y1);
  const float s = static_cast<float>(kGlyphAtlasPageSize);
  const float uL = x0 / s, uR = x1 / s, vT = y0 / s, vB = y1 / s;
  const float u[4] = {uL, uR, uL, uR};
  const float v[4] = {vT, vT, vB, vB};
  std::memcpy(glyph->u, u, sizeof u);
  std::memcpy(glyph->v, v, sizeof v);
}

struct FontPictureArgs {
  bool doubleWidth;
  uint16_t code;
  FontContext* context;
};

// The context is a FontPictureArgs. Font_RenderGlyph takes the height before the width, the
// reverse of this callback's order.
void FillFromFont(void* context, uint8_t* coverage, int w, int h) {
  const auto* args = static_cast<const FontPictureArgs*>(context);
  Font_RenderGlyph(args->doubleWidth, h, w, args->code, coverage, args->context);
}

// The context is the bitmap itself: w * h bytes, one per pixel, with no padding between rows. The
// cell must therefore be acquired at the bitmap's own size.
void FillFromBitmap(void* context, uint8_t* coverage, int w, int h) {
  std::memcpy(coverage, context, static_cast<size_t>(w) * h);
}

// Takes over the record: without a cell it is deleted here, with no need for Font_FreeGlyph, as it
// holds neither a slot nor a cell reference yet.
GlyphSprite* Finish(GlyphSprite* glyph, GlyphCellPlace place) {
  if (!place.valid()) {
    delete glyph;
    return nullptr;
  }
  glyph->place = place;
  SetQuad(glyph);
  // Keeps the glyph out of the previous frame's pass until Font_CommitGlyphs clears the flag.
  glyph->flags |= kGlyphFlagNew;
  return glyph;
}

bool SizeFits(int size) {
  return size >= 1 && size <= kGlyphMaxSize;
}

}  // namespace

GlyphSprite* Font_CreatePrerenderedGlyph(uint16_t code, const uint32_t colours[4],
                                         const uint32_t outlineColours[4], int size,
                                         int32_t fontKind, int32_t ownerKey) {
  if (!g_GlyphTable.started || !SizeFits(size)) return nullptr;
  GlyphSprite* glyph =
      NewRecord(code, colours, outlineColours, size, fontKind, ownerKey,
                kOutlineAxisFactorPrerendered);
  if (!glyph) return nullptr;
  int fileSize = size;
  const uint8_t* bitmap = Font_FindPrerenderedGlyph(fontKind, code, &fileSize, nullptr, nullptr);
  // The picture keeps the file's size; the quad keeps the size asked for, so
  // the picture is scaled to it.
  const int pictureSize = bitmap ? fileSize : size;
  // Replaces only the picture size that NewRecord set. Asked for 24 with a file of 32, the glyph
  // keeps cellH = 24 and outline offsets for 24, while its picture is acquired at 32.
  glyph->glyphSize = pictureSize;
  GlyphPicture picture;
  if (bitmap) {
    picture.fill = FillFromBitmap;
    picture.context = const_cast<uint8_t*>(bitmap);
  }
  const GlyphCellPlace place = GlyphAtlas_Acquire(pictureSize, fontKind, code,
                                                  FontData_IsDoubleWidthCode(code), picture);
  return Finish(glyph, place);
}

GlyphSprite* Font_CreateAtlasGlyph(uint16_t code, const uint32_t colours[4],
                                   const uint32_t outlineColours[4], FontContext* context,
                                   int size, int32_t fontKind, int32_t ownerKey) {
  if (!g_GlyphTable.started) return nullptr;
  // A prerendered picture wins over the font, even when the caller passes a context.
  if (Font_HasPrerenderedFont(fontKind, code)) {
    if (size == 0) size = Font_GetDefaultGlyphSize();
    return Font_CreatePrerenderedGlyph(code, colours, outlineColours, size, fontKind, ownerKey);
  }
  // Without a context the caller's size is dropped as well, so that size and font come from the
  // same global selection.
  if (!context) {
    if (!Font_HasGlobalFont()) Font_SelectGlobal(kFontFallbackKind, kFontFallbackSize);
    context = Font_GetGlobalContext();
    size = Font_GetDefaultGlyphSize();
    if (!context) return nullptr;
  }
  if (!SizeFits(size)) return nullptr;
  GlyphSprite* glyph =
      NewRecord(code, colours, outlineColours, size, fontKind, ownerKey, kOutlineAxisFactorFont);
  if (!glyph) return nullptr;
  FontPictureArgs args{FontData_IsDoubleWidthCode(code), code, context};
  // The picture points at args, a local of this function, so it must not be used after the return.
  const GlyphPicture picture{FillFromFont, &args};
  const GlyphCellPlace place =
      GlyphAtlas_Acquire(size, fontKind, code, args.doubleWidth, picture);
  return Finish(glyph, place);
}

GlyphSprite* Font_CreateRegisteredGlyph(uint16_t code, const uint32_t colours[4],
                                        const uint32_t outlineColours[4], FontContext* context,
                                        int size, int32_t fontKind, int32_t ownerKey) {
  if (!g_GlyphTable.started) return nullptr;
  // The free slot is looked for before the glyph is made, so a full table costs no atlas cell. The
  // lowest free slot is taken, and passes draw in slot order, so a new glyph can be drawn before
  // older ones.
  int slot = 0;
  while (slot < kGlyphTableSize && g_GlyphTable.slots[slot]) ++slot;
  if (slot == kGlyphTableSize) return nullptr;
  GlyphSprite* glyph =
      Font_CreateAtlasGlyph(code, colours, outlineColours, context, size, fontKind, ownerKey);
  if (!glyph) return nullptr;
  glyph->slot = slot;
  g_GlyphTable.slots[slot] = glyph;
  g_GlyphTable.count += 1;
  return glyph;
}

// The order matters: the table entry goes first so that no pass finds a dead pointer, then the
// cell is given back using the record's place, code and font kind, and the record is deleted last.
void Font_FreeGlyph(GlyphSprite* glyph) {
  if (!glyph) return;
  Unregister(glyph);
  if (glyph->place.valid()) GlyphAtlas_Release(glyph->place, glyph->code, glyph->fontKind);
  delete glyph;
}

void Font_ReleaseGlyphLater(GlyphSprite* glyph) {
  // Marking twice does no harm, and an unregistered glyph is left alone because no commit would
  // ever free it.
  if (IsRegistered(glyph)) glyph->flags |= kGlyphFlagReleased;
}

void Font_FreeAllGlyphs() {
  for (GlyphSprite*& slot : g_GlyphTable.slots) {
    if (slot) Font_FreeGlyph(slot);
    slot = nullptr;
  }
  g_GlyphTable.count = 0;
}

void Font_CommitGlyphs() {
  // The loop copies each pointer and the table is a fixed array, so Font_FreeGlyph may empty the
  // current slot during the walk.
  for (GlyphSprite* glyph : g_GlyphTable.slots) {
    if (!glyph) continue;
    if (glyph->flags & kGlyphFlagReleased)
      Font_FreeGlyph(glyph);
    else
      glyph->flags &= ~kGlyphFlagNew;
  }
}

GlyphSprite* Font_GetRegisteredGlyph(int slot) {
  if (slot < 0 || slot >= kGlyphTableSize) return nullptr;
  return g_GlyphTable.slots[slot];
}

int Font_RegisteredGlyphCount() {
  return g_GlyphTable.count;
}

void Font_StartupGlyphs() {
  if (g_GlyphTable.started) Font_ShutdownGlyphs();
  std::fill(std::begin(g_GlyphTable.slots), std::end(g_GlyphTable.slots), nullptr);
  g_GlyphTable.count = 0;
  GlyphAtlas_Startup();
  // Set last, once the table and atlas are ready, because the create functions test it.
  g_GlyphTable.started = true;
}

void Font_ShutdownGlyphs() {
  // Glyphs are freed while the atlas still runs, since each one hands its cell back to it.
  Font_FreeAllGlyphs();
  Font_ReleaseGlobal();
  GlyphAtlas_Shutdown();
  g_GlyphTable.started = false;
}

bool Font_GlyphsStarted() {
  return g_GlyphTable.started;
}

// ---------------------------------------------------------------------------
// [SECTION] front end

GlyphSprite* Txt_CreateGlyphSprite(uint16_t code, const uint32_t colours[4],
                                   const uint32_t outlineColours[4], FontContext* context,
                                   int size, int32_t fontKind, int32_t ownerKey) {
  return Font_CreateRegisteredGlyph(code, colours, outlineColours, context, size, fontKind,
                                    ownerKey);
}

void Txt_FreeGlyphSprite(GlyphSprite* glyph) {
  // The pointer stays valid until the next Font_CommitGlyphs and must not be used after that.
  if (g_GlyphTable.started) Font_ReleaseGlyphLater(glyph);
}

GlyphSprite* Txt_CreateUnregisteredGlyph(uint16_t code, const uint32_t colours[4],
                                         const uint32_t outlineColours[4], FontContext* context,
                                         int size, int32_t fontKind, int32_t ownerKey) {
  return Font_CreateAtlasGlyph(code, colours, outlineColours, context, size, fontKind, ownerKey);
}

void Txt_FreeUnregisteredGlyph(GlyphSprite* glyph) {
  // Frees at once, without waiting for a commit, so the pointer is dead on return.
  Font_FreeGlyph(glyph);
}

void Txt_SetGlyphPosition(GlyphSprite* glyph, int x, int y) {
  if (!glyph) return;
  // x and y name the cell's corner, not the quad's: x = 100 with cellW = 14 gives left = 98 and
  // right = 116.
  glyph->left = x - kGlyphQuadBorder;
  glyph->top = y - kGlyphQuadBorder;
  glyph->right = x + glyph->cellW + kGlyphQuadBorder;
  glyph->bottom = y + glyph->cellH + kGlyphQuadBorder;
}

void Txt_MoveGlyph(GlyphSprite* glyph, int dx, int dy) {
  if (!glyph) return;
  glyph->left += dx;
  glyph->right += dx;
  glyph->top += dy;
  glyph->bottom += dy;
}

bool Txt_GetGlyphPosition(const GlyphSprite* glyph, int* x, int* y) {
  if (!glyph) return false;
  // Undoes the border of Txt_SetGlyphPosition: left = 98 gives back 100. Either output may be
  // null.
  if (x) *x = glyph->left + kGlyphQuadBorder;
  if (y) *y = glyph->top + kGlyphQuadBorder;
  return true;
}

void Txt_SetGlyphColours(GlyphSprite* glyph, const uint32_t colours[4]) {
  if (glyph && colours) std::memcpy(glyph->colours, colours, sizeof glyph->colours);
}

const uint32_t* Txt_GetGlyphColours(const GlyphSprite* glyph) {
  // Points into the glyph itself, so it shows later colour changes and dies with the glyph.
  return glyph ? glyph->colours : nullptr;
}

void Txt_SetGlyphVisible(GlyphSprite* glyph, int visible) {
  // Stored as given; the pass test treats every value but 0 as visible.
  if (glyph) glyph->visible = visible;
}

void Txt_SetGlyphAlpha(GlyphSprite* glyph, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (!glyph) return;
  // 300, 128, 0, 255 becomes 0xFF8000FF. Without the limit, a value over 255 would spill into the
  // neighbouring corner's byte.
  glyph->alpha = std::min(a, 255u) << 24 | std::min(b, 255u) << 16 | std::min(c, 255u) << 8 |
                 std::min(d, 255u);
}

int Txt_GetGlyphCells(const GlyphSprite* glyph) {
  if (!glyph) return 0;
  // Decided from the character code alone, so the size and cellW play no part.
  return Txt_IsSjisLeadByte(glyph->code) ? 2 : 1;
}
