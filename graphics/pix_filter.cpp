/*
 * Recolours blocks of 32-bit pixels one at a time in integer or single-precision arithmetic,
 * carrying each alpha byte over. Colourising goes through packed HSV, taking the hue from one
 * given colour and the rest from the pixel, while the other filters work on red, green and blue
 * directly. Each output pixel depends on its own input pixel alone.
 */
#include "graphics/pix_filter.h"

namespace {

inline int Red(uint32_t p) { return (p >> 16) & 0xFF; }
inline int Green(uint32_t p) { return (p >> 8) & 0xFF; }
inline int Blue(uint32_t p) { return p & 0xFF; }
inline uint32_t Pack(int r, int g, int b, uint32_t alphaBits) {
  return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16) | alphaBits;
}
// An empty or negative size counts as 0, so the filters then touch neither block. Widening before
// the product avoids int overflow.
inline size_t Count(int width, int height) {
  return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

}  // namespace

uint32_t Pix_RgbToHsv(uint32_t pixel) {
  const int r = Red(pixel), g = Green(pixel), b = Blue(pixel);
  int v = r > g ? r : g;
  if (b > v) v = b;
  int m = r < g ? r : g;
  if (b < m) m = b;
  // Greys have no hue or saturation. Leaving here also keeps black from dividing by v = 0 below.
  if (v == m) return static_cast<uint32_t>(v);
  const int s = (v - m) * 255 / v;
  if (s == 0) return static_cast<uint32_t>(v);
  int h;
  // The largest channel picks the base angle. For (200, 100, 50), v = 200, m = 50, s = 150 * 255 /
  // 200 = 191 and h = 50 * 60 / 150 = 20.
  if (r > g && r > b)
    h = (g - b) * 60 / (v - m);
  else if (g >= r && g > b)
    h = (b - r) * 60 / (v - m) + 120;
  else
    h = (r - g) * 60 / (v - m) + 240;
  // Reds leaning to blue come out negative: (200, 50, 100) gives -20, stored as 340.
  if (h < 0) h += 360;
  return (static_cast<uint32_t>(h) << 16) | (static_cast<uint32_t>(s) << 8) | static_cast<uint32_t>(v);
}

uint32_t Pix_HsvToRgb(uint32_t hsv) {
  const int v = hsv & 0xFF;
  const int s = (hsv >> 8) & 0xFF;
  const int h = static_cast<int>(hsv >> 16);
  if (s == 0) return Pack(v, v, v, 0);
  const int sector = h / 60;
  // Position inside the 60-degree sector, scaled to 0..354. Hue 20, s = 191, v = 200 gives t =
  // 120, p = 50 and rise = 100, which is (200, 100, 50) again.
  const int t = (6 * h) % 360;
  const int p = v * (255 - s) / 255;
  const int rise = v * (255 - (360 - t) * s / 360) / 255;
  const int fall = v * (255 - t * s / 360) / 255;
  switch (sector) {
    case 0: return Pack(v, rise, p, 0);
    case 1: return Pack(fall, v, p, 0);
    case 2: return Pack(p, v, rise, 0);
    case 3: return Pack(p, fall, v, 0);
    case 4: return Pack(rise, p, v, 0);
    default: return Pack(v, p, fall, 0);
  }
}

void Pix_Colorize(uint32_t colour, const uint32_t* source, int width, int height, uint32_t* destination) {
  // A grey colour has hue 0 and so tints towards red.
  const uint32_t hue = Pix_RgbToHsv(colour) & 0xFFFF0000u;
  const size_t n = Count(width, height);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = source[i];
    // Grey pixels keep saturation 0 and therefore stay grey whatever the hue.
    const uint32_t hsv = (Pix_RgbToHsv(p) & 0xFFFFu) | hue;
    destination[i] = Pix_HsvToRgb(hsv) | (p & 0xFF000000u);
  }
}

void Pix_Monochrome(const uint32_t* source, int width, int height, uint32_t* destination) {
  const size_t n = Count(width, height);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = source[i];
    // The weights add up to 256, so white stays 255.
    const int y = (77 * Red(p) + 154 * Green(p) + 25 * Blue(p)) / 256;
    destination[i] = Pack(y, y, y, p & 0xFF000000u);
  }
}

void Pix_Sepia(const uint32_t* source, int width, int height, uint32_t* destination) {
  const size_t n = Count(width, height);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = source[i];
    // Single precision throughout, as the stored look was made with it.
    const float y = 0.299f * static_cast<float>(Red(p)) + 0.587f * static_cast<float>(Green(p)) +
                    0.114f * static_cast<float>(Blue(p));
    // The factors are below one, so no channel can overflow; white becomes (220, 195, 164).
    const int r = static_cast<int>(0.866f * y);
    const int g = static_cast<int>(0.768f * y);
    const int b = static_cast<int>(0.647f * y);
    destination[i] = Pack(r, g, b, p & 0xFF000000u);
  }
}

void Pix_SwapRedBlue(uint32_t* pixels, int width, int height) {
  const size_t n = Count(width, height);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = pixels[i];
    pixels[i] = Pack(Blue(p), Green(p) * 2 / 5, Red(p), p & 0xFF000000u);
  }
}
