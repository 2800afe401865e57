// Fonts of the four faces, font contexts, the global font and glyph rendering.
#include "text/font_face.h"

#include <algorithm>
#include <cstring>

#include "platform/plat_font.h"

namespace {

// Turns font kinds into platform fonts and renders single characters as coverage bitmaps. A kind's
// low 16 bits pick the face, and its bold and italic bits go to the platform layer as flags.
// Contexts only point at a font, so whoever deletes a font must first deselect it. One global font
// and context are shared as the fallback for callers that pass no context; Font_SelectGlobal
// replaces the font but keeps the context, so pointers to that context last until
// Font_ReleaseGlobal.
const char* const kFaceNames[] = {
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",  // ＭＳ ゴシック
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",  // ＭＳ Ｐゴシック
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D",                          // ＭＳ 明朝
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D",              // ＭＳ Ｐ明朝
};

struct GlobalFont {
  TextFont* font = nullptr;
  FontContext* context = nullptr;
  int defaultSize = 0;
};
GlobalFont g_Global;

}  // namespace

const char* Font_FaceName(int32_t fontKind) {
  // Masking drops the style bits, so 0x10003 still names face 3, at index 2 of the table.
  const int32_t number = fontKind & kFontKindNumberMask;
  if (number < 1 || number > kPlatFontFaceCount) return nullptr;
  return kFaceNames[number - 1];
}

TextFont* Font_Create(int32_t fontKind, int pixelHeight) {
  const int32_t number = fontKind & kFontKindNumberMask;
  if (number < 1 || number > kPlatFontFaceCount) return nullptr;
  return PlatFont_Create(number, pixelHeight, (fontKind & kFontKindBold) != 0,
                         (fontKind & kFontKindItalic) != 0);
}

void Font_Delete(TextFont* font) {
  PlatFont_Destroy(font);
}

FontContext* Font_CreateContext() {
  return new FontContext;
}

void Font_DeleteContext(FontContext* context) {
  delete context;
}

TextFont* Font_SelectFont(FontContext* context, TextFont* font) {
  if (!context) return nullptr;
  TextFont* previous = context->font;
  context->font = font;
  return previous;
}

int Font_SelectGlobal(int32_t fontKind, int size) {
  if (g_Global.font) {
    // The context outlives the font, so it must let go before the font is deleted; if creating the
    // new font fails below, it would otherwise keep a dangling pointer.
    if (g_Global.context) g_Global.context->font = nullptr;
    Font_Delete(g_Global.font);
    g_Global.font = nullptr;
  }
  TextFont* font = Font_Create(fontKind, size);
  if (!font) return 0;
  if (!g_Global.context) {
    g_Global.context = Font_CreateContext();
    if (!g_Global.context) {
      Font_Delete(font);
      return 0;
    }
  }
  g_Global.font = font;
  Font_SelectFont(g_Global.context, font);
  g_Global.defaultSize = size;
  return 1;
}

int Font_ReleaseGlobal() {
  if (g_Global.font) Font_Delete(g_Global.font);
  g_Global.font = nullptr;
  // Deleting a null context is harmless, so this may run before any font was selected, or twice.
  Font_DeleteContext(g_Global.context);
  g_Global.context = nullptr;
  g_Global.defaultSize = 0;
  return 1;
}

bool Font_HasGlobalFont() {
  return g_Global.font != nullptr;
}

FontContext* Font_GetGlobalContext() {
  return g_Global.context;
}

int Font_GetDefaultGlyphSize() {
  return g_Global.defaultSize;
}

void Font_RenderGlyph(bool doubleWidth, int height, int width, uint16_t code, uint8_t* buffer,
                      FontContext* context) {
  if (!buffer || width <= 0 || height <= 0) return;
  std::memset(buffer, 0, static_cast<size_t>(width) * height);
  if (!context) context = g_Global.context;
  // A context given without a font goes straight to the platform default, not to the global font.
  TextFont* font = context && context->font ? context->font : PlatFont_GetDefault();
  if (!font) return;
  // The rasteriser takes the lead byte high; the text holds it low.
  const uint16_t sjis = doubleWidth ? static_cast<uint16_t>((code >> 8) | (code << 8))
                                    : static_cast<uint16_t>(code & 0xFF);
  PlatGlyphBitmap glyph;
  if (!PlatFont_GetGlyph(font, sjis, &glyph)) return;
  if (glyph.blackBoxW < 1 || glyph.blackBoxH < 1) return;
  PlatFontMetrics metrics;
  PlatFont_GetMetrics(font, &metrics);

  int rows = std::min(glyph.blackBoxH, height);
  int top = metrics.ascent - glyph.originY;
  // A box that would overrun the bottom is moved up, not cut: with height 28, top 4 and 26 rows,
  // top becomes 2. The right edge is handled the same way.
  if (top + rows > height) top = height - rows;
  int cols = std::min(glyph.blackBoxW, width);
  int left = glyph.originX;
  if (left + cols > width) left = width - cols;
  // A box that starts before the cell keeps its left and top edge and loses
  // the right and bottom instead.
  if (left < 0) {
    // left is negative here, so adding it shortens the row: left -2 with 10 columns leaves 8. A
    // count that drops to zero or below just skips the copy loop.
    cols += left;
    left = 0;
  }
  if (top < 0) {
    rows += top;
    top = 0;
  }
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = glyph.levels.data() + static_cast<size_t>(y) * glyph.pitch;
    uint8_t* dst = buffer + static_cast<size_t>(top + y) * width + left;
    for (int x = 0; x < cols; ++x) {
      const uint8_t level = src[x];
      // Levels are scaled by 4, and a level of 64 would give 256 and wrap to 0 in a byte, so the
      // maximum is written as 255 directly.
      dst[x] = level >= kPlatFontMaxGreyLevel ? 255 : static_cast<uint8_t>(level * 4);
    }
  }
}
