#pragma once
// Colour filters that the graphic cache applies to whole pixel blocks
// (monochrome, sepia, colourise, red/blue swap) and the packed HSV form they
// use. Pixels are 32-bit words with the bytes blue, green, red, alpha.
#include <cstddef>
#include <cstdint>

// Packed HSV: bits 0-7 value, 8-15 saturation, 16-31 hue in degrees (0..359).
uint32_t Pix_RgbToHsv(uint32_t pixel);
// Back to a pixel with alpha byte 0.
uint32_t Pix_HsvToRgb(uint32_t hsv);

// width x height pixels; source and destination may be the same block; the
// alpha byte of every pixel is kept.
void Pix_Colorize(uint32_t colour, const uint32_t* source, int width, int height, uint32_t* destination);
void Pix_Monochrome(const uint32_t* source, int width, int height, uint32_t* destination);
void Pix_Sepia(const uint32_t* source, int width, int height, uint32_t* destination);
// In place: blue and red exchanged, green at two fifths.
void Pix_SwapRedBlue(uint32_t* pixels, int width, int height);
