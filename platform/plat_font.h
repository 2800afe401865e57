#pragma once
// Outline fonts for glyph pictures: the door between the text system and the
// system's font rasteriser.
//
// The game asks for four Japanese faces by their Windows names; this layer
// serves them with the IPA fonts found through fontconfig:
//   face 1 "ＭＳ ゴシック"   -> IPAGothic      (fixed pitch)
//   face 2 "ＭＳ Ｐゴシック" -> IPAPGothic     (variable pitch)
//   face 3 "ＭＳ 明朝"       -> IPAMincho      (fixed pitch)
//   face 4 "ＭＳ Ｐ明朝"     -> IPAPMincho     (variable pitch)
//
// Sizes are cell heights (ascent + descent), the way the game's layouts give
// them. Glyphs come out as 8-bit grey levels 0..64 (65 levels), the form the
// glyph cache converts into atlas coverage. Characters are Shift-JIS codes
// (CP932) with the lead byte in the high byte, as the game's text holds them
// once swapped; conversion to Unicode happens in here.
//
// Thread safety: every call may come from the main thread or the image worker;
// the implementation serialises them internally.
#include <cstdint>
#include <vector>

struct PlatFont;  // opaque; one face at one size and style

constexpr int kPlatFontFaceCount = 4;    // face numbers 1..4
constexpr int kPlatFontMaxGreyLevel = 64;

struct PlatFontMetrics {
  int height = 0;   // cell height in pixels
  int ascent = 0;   // baseline distance from the top of the cell
  int descent = 0;  // height - ascent
};

// One glyph outline rendered in grey levels. Empty (blackBoxW or blackBoxH 0)
// for characters without ink, such as spaces.
struct PlatGlyphBitmap {
  int blackBoxW = 0;  // width of the inked box
  int blackBoxH = 0;  // height of the inked box
  int originX = 0;    // left edge of the box, relative to the pen position
  int originY = 0;    // top edge of the box, above the baseline (up is positive)
  int advance = 0;    // pen advance in pixels
  int pitch = 0;      // bytes per row: blackBoxW rounded up to a multiple of 4
  std::vector<uint8_t> levels;  // pitch * blackBoxH bytes, 0..64
};

// The fontconfig family that serves a face number (1..4), or null.
const char* PlatFont_FamilyOfFace(int face);

// A font of face 1..4 at the given cell height (1..1024 pixels); null for any
// other face number, a bad height, or when the family is not installed (the
// reason is then in PlatFont_LastError()).
PlatFont* PlatFont_Create(int face, int cellHeight, bool bold, bool italic);

// The font a context without a font of its own draws with (IPAGothic at a
// 16-pixel cell, standing for the system font). Owned by this layer; null when
// IPAGothic is missing.
PlatFont* PlatFont_GetDefault();

// Frees a font made by PlatFont_Create; the default font and null are ignored.
void PlatFont_Destroy(PlatFont* font);

bool PlatFont_GetMetrics(const PlatFont* font, PlatFontMetrics* out);

// Renders one character. sjisCode: a single byte 0x00xx, or a double-byte
// Shift-JIS character with its lead byte in the high byte. False when the
// code does not convert or the face has no glyph for it (out is then empty).
bool PlatFont_GetGlyph(PlatFont* font, uint16_t sjisCode, PlatGlyphBitmap* out);

// The message of the last failure to find a font, or "" when none failed.
const char* PlatFont_LastError();
