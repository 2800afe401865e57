#pragma once
// Layout facts of the game's image files, shared by the decoders in graphics/
// and the encoders in tools/, so that both sides agree on one copy.
#include <cstddef>
#include <cstdint>

namespace ImgFormat {

// Largest width or height any decoder accepts, and the largest pixel count
// of one image (256 MB of BGRA). Backgrounds are 1024 x 614; scrolling art
// stays far below these.
inline constexpr uint32_t kMaxDimension = 16384;
inline constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

// EPA ----------------------------------------------------------------------
inline constexpr uint8_t kEpaMagic0 = 0x45;  // 'E'
inline constexpr uint8_t kEpaMagic1 = 0x50;  // 'P'
inline constexpr uint8_t kEpaVersion = 1;
inline constexpr uint8_t kEpaKindFull = 1;
inline constexpr uint8_t kEpaKindDiff = 2;
inline constexpr uint8_t kEpaCode8 = 0;        // paletted
inline constexpr uint8_t kEpaCode24 = 1;       // blue, green, red planes
inline constexpr uint8_t kEpaCode32 = 2;       // blue, green, red, alpha planes
inline constexpr uint8_t kEpaCode8Alpha = 4;   // paletted plus an alpha plane
inline constexpr size_t kEpaFullHeaderSize = 16;
inline constexpr size_t kEpaDiffHeaderSize = 56;
inline constexpr size_t kEpaBaseNameOffset = 24;
inline constexpr size_t kEpaBaseNameSize = 32;
inline constexpr size_t kEpaPaletteSize = 768;  // 256 x (blue, green, red)
inline constexpr int kEpaMaxShortRun = 7;       // control 0x10..0xF7 without bit 3
inline constexpr int kEpaMaxLongRun = 2047;     // bit 3 set: 3 + 8 bits
inline constexpr int kEpaMaxLiteral = 15;       // control 0x00..0x0F

// Back-reference distance for the high nibble of a control byte (1..15) in
// a plane of width w; index 0 is unused.
inline constexpr int64_t EpaDistance(int nibble, int64_t w) {
  switch (nibble) {
    case 1: return 1;
    case 2: return w;
    case 3: return w + 1;
    case 4: return 2;
    case 5: return w - 1;
    case 6: return 2 * w;
    case 7: return 3;
    case 8: return 2 * w + 2;
    case 9: return w + 2;
    case 10: return 2 * w + 1;
    case 11: return 2 * w - 1;
    case 12: return 2 * w - 2;
    case 13: return w - 2;
    case 14: return 3 * w;
    case 15: return 4;
    default: return 0;
  }
}

// Planes of the stream and bits per pixel for a colour code; 0 when unknown.
inline constexpr int EpaPlanes(uint8_t code) {
  return code == kEpaCode8 ? 1 : code == kEpaCode24 ? 3 : code == kEpaCode32 ? 4 : code == kEpaCode8Alpha ? 2 : 0;
}
inline constexpr int EpaBitsPerPixel(uint8_t code) {
  return code == kEpaCode24 ? 24 : code == kEpaCode32 ? 32 : (code == kEpaCode8 || code == kEpaCode8Alpha) ? 8 : 0;
}

// BMP ----------------------------------------------------------------------
inline constexpr size_t kBmpPixelOffsetField = 10;
inline constexpr size_t kBmpWidthField = 18;
inline constexpr size_t kBmpHeightField = 22;
inline constexpr size_t kBmpBppField = 28;
inline constexpr size_t kBmpMinHeader = 30;

// TGA (uncompressed, bottom-up, no ID field) -------------------------------
inline constexpr size_t kTgaWidthField = 12;
inline constexpr size_t kTgaHeightField = 14;
inline constexpr size_t kTgaBppField = 16;
inline constexpr size_t kTgaHeaderSize = 18;

// "TH" raw and "THUM" thumbnails -------------------------------------------
inline constexpr size_t kThWidthField = 8;
inline constexpr size_t kThHeightField = 12;
inline constexpr size_t kThHeaderSize = 16;

// Size of one row in a BMP file: padded to a multiple of 4 bytes.
inline constexpr uint64_t BmpRowBytes(uint64_t width, uint32_t bpp) { return ((width * bpp / 8) + 3) & ~uint64_t{3}; }

// True when width x height is a size the decoders accept.
inline constexpr bool SizeAllowed(uint64_t width, uint64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxDimension && height <= kMaxDimension &&
         width * height <= kMaxPixels;
}

inline uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace ImgFormat
