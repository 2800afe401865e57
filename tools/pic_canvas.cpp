// Drawing on a picture.
#include "tools/pic_canvas.h"

#include <algorithm>

namespace Tool {

ImgPicture PicCanvas_Blank(uint32_t w, uint32_t h, uint32_t argb) {
  ImgPicture pic;
  pic.width = w;
  pic.height = h;
  pic.pixels.assign(size_t(w) * h, argb);
  pic.hasAlpha = true;
  return pic;
}

void PicCanvas::Put(int64_t x, int64_t y, uint32_t argb) {
  // The sides are widened to signed 64 bits so that a negative position is not compared as a huge
  // unsigned one.
  if (x < 0 || y < 0 || x >= int64_t(p_->width) || y >= int64_t(p_->height)) return;
  p_->pixels[size_t(y) * p_->width + size_t(x)] = argb;
}

void PicCanvas::Blend(int64_t x, int64_t y, uint32_t argb, uint32_t coverage) {
  if (x < 0 || y < 0 || x >= int64_t(p_->width) || y >= int64_t(p_->height) || coverage == 0) return;
  uint32_t& d = p_->pixels[size_t(y) * p_->width + size_t(x)];
  const uint32_t sa = (argb >> 24) * coverage / 255;
  const uint32_t da = d >> 24;
  // Over an opaque pixel this is sa + 255 - sa = 255, so an opaque picture stays opaque.
  const uint32_t oa = sa + da * (255 - sa) / 255;
  // Both sides are fully transparent here, and the division below would be by zero.
  if (oa == 0) return;
  uint32_t out = oa << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (argb >> shift) & 0xFF, t = (d >> shift) & 0xFF;
    // Each colour is weighted by its alpha and the sum divided by the resulting alpha. White at
    // alpha 128 and full coverage over opaque black gives 255 * 128 / 255 = 128.
    const uint32_t v = (s * sa + t * da * (255 - sa) / 255) / oa;
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  d = out;
}

void PicCanvas::Fill(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t argb) {
  // The rectangle is clipped before the loops, so no pixel needs a test; a zero or negative size
  // draws nothing.
  for (int64_t j = std::max<int64_t>(y, 0); j < std::min<int64_t>(y + h, p_->height); ++j)
    for (int64_t i = std::max<int64_t>(x, 0); i < std::min<int64_t>(x + w, p_->width); ++i)
      p_->pixels[size_t(j) * p_->width + size_t(i)] = argb;
}

void PicCanvas::Frame(int64_t x, int64_t y, int64_t w, int64_t h, int64_t t, uint32_t argb) {
  Fill(x, y, w, t, argb);
  Fill(x, y + h - t, w, t, argb);
  Fill(x, y, t, h, argb);
  Fill(x + w - t, y, t, h, argb);
}

void PicCanvas::Plate(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t fill, uint32_t edge) {
  Fill(x, y, w, h, fill);
  Frame(x, y, w, h, 1, edge);
}

}  // namespace Tool
