#pragma once
// Fonts of the four Japanese faces, font contexts and the global font.
//
// A font kind is a 32-bit word: bits 0-15 the kind number (1-4 the faces
// below; a number equal to a loaded fontdata file's number selects its
// prerendered glyphs, see font_data.h), bit 16 bold, bit 17 italic.
//
//   kind 1 "ＭＳ ゴシック"   fixed pitch       kind 3 "ＭＳ 明朝"     fixed pitch
//   kind 2 "ＭＳ Ｐゴシック" variable pitch    kind 4 "ＭＳ Ｐ明朝"   variable pitch
//
// A FontContext stands for the memory device context a text layer draws
// with: the font selected into it renders the layer's glyphs; a context with
// no font selected renders with the platform's default font.
#include <cstdint>

struct PlatFont;
using TextFont = PlatFont;

constexpr int32_t kFontKindNumberMask = 0xFFFF;
constexpr int32_t kFontKindBold = 0x10000;
constexpr int32_t kFontKindItalic = 0x20000;
constexpr int32_t kFontKindGothic = 1;
constexpr int32_t kFontKindPGothic = 2;
constexpr int32_t kFontKindMincho = 3;
constexpr int32_t kFontKindPMincho = 4;
// The global font made on demand when a glyph needs one and none is selected.
constexpr int32_t kFontFallbackKind = kFontKindGothic;
constexpr int kFontFallbackSize = 28;

// The Windows face name of a kind number (UTF-8), or null for numbers without a face.
const char* Font_FaceName(int32_t fontKind);

// A font of the kind at a cell height of pixelHeight; null for kind numbers
// other than 1-4 or a font that cannot be made. Bold and italic from the kind's bits.
TextFont* Font_Create(int32_t fontKind, int pixelHeight);
void Font_Delete(TextFont* font);

struct FontContext {
  TextFont* font = nullptr;  // selected font, not owned; null = platform default
};
FontContext* Font_CreateContext();
void Font_DeleteContext(FontContext* context);
// Selects a font (or null) into the context; returns the previous one.
TextFont* Font_SelectFont(FontContext* context, TextFont* font);

// Replaces the global font by a new one of the kind and size and records size
// as the default glyph size. 1, or 0 when the font or context cannot be made.
int Font_SelectGlobal(int32_t fontKind, int size);
// Deletes the global font and context; the default glyph size becomes 0. Returns 1.
int Font_ReleaseGlobal();
bool Font_HasGlobalFont();
FontContext* Font_GetGlobalContext();  // null before Font_SelectGlobal
int Font_GetDefaultGlyphSize();

// Renders one character into a width x height coverage buffer (one byte per
// pixel, 0..255), cleared first. code is the text's little-endian word: a
// double-width character has its lead byte in the low byte. A null context
// means the global one. Characters the font lacks leave the buffer clear.
void Font_RenderGlyph(bool doubleWidth, int height, int width, uint16_t code, uint8_t* buffer,
                      FontContext* context);
