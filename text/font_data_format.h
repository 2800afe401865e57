#pragma once
// The prerendered font file "fontdata.NNN" (NNN three decimal digits), shared
// by the engine's reader (text/font_data.cpp) and the writer in tools/.
//
// Little-endian:
//   0   12  not read (the writer puts kFontDataMagic and zeros)
//   12  4   glyph count
//   16  4   glyph size in pixels: the cell height, and the cell width of a
//           double-width glyph
//   20  4   width in pixels of single-width glyphs
//   24  4   bitmap bytes per double-width glyph (size * size)
//   28  4   bitmap bytes per single-width glyph ((size + 1) / 2 * size)
//   32  ... glyph records, packed: u16 code, then the coverage bitmap (the
//           double-width count when the code's high byte is non-zero, else
//           the single-width count); row-major, one byte a pixel, 0 clear to
//           255 opaque, rows of the cell width, size rows.
// Codes are the text's little-endian words (a double-byte character has its
// lead byte low); 0xFF00 + n are the game's custom glyphs.
#include <cstdint>

constexpr char kFontDataNamePrefix[] = "fontdata.";
constexpr int kFontDataMaxFiles = 100;  // fontdata.000 .. fontdata.099
constexpr int kFontDataHeaderSize = 32;
constexpr int kFontDataOffsetCount = 12;
constexpr int kFontDataOffsetSize = 16;
constexpr int kFontDataOffsetSingleWidth = 20;
constexpr int kFontDataOffsetDoubleBytes = 24;
constexpr int kFontDataOffsetSingleBytes = 28;
constexpr char kFontDataMagic[] = "VSFONTDATA";  // written, never checked
// The largest glyph an atlas page cell can hold: a 256-pixel page less the
// cell's border of 6.
constexpr int kGlyphMaxSize = 250;
constexpr uint16_t kGlyphCustomBase = 0xFF00;

constexpr bool FontData_IsDoubleWidthCode(uint16_t code) {
  return (code >> 8) != 0;
}
constexpr bool FontData_IsCustomCode(uint16_t code) {
  return (code >> 8) == 0xFF;
}
constexpr int FontData_SingleWidth(int size) {
  return (size + 1) / 2;
}
