#pragma once
// Drawing on a picture for the tools that paint pictures of their own (a
// recipe's pictures, the system screens' art): ARGB words set by rectangles,
// frames and blended coverage, everything clipped to the picture.
#include <cstdint>

#include "tools/img_convert.h"

namespace Tool {

// A w x h picture of one colour (transparent by default), marked as having
// alpha.
ImgPicture PicCanvas_Blank(uint32_t w, uint32_t h, uint32_t argb = 0);

class PicCanvas {
 public:
  explicit PicCanvas(ImgPicture* picture) : p_(picture) {}

  // Sets one pixel.
  void Put(int64_t x, int64_t y, uint32_t argb);
  // Source over, the colour's alpha scaled by coverage 0..255.
  void Blend(int64_t x, int64_t y, uint32_t argb, uint32_t coverage);
  // A rectangle of one colour (replaces what is there).
  void Fill(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t argb);
  // A border t pixels wide inside the rectangle.
  void Frame(int64_t x, int64_t y, int64_t w, int64_t h, int64_t t, uint32_t argb);
  // A filled rectangle with a one-pixel edge.
  void Plate(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t fill, uint32_t edge);

  // The same on a rectangle of a layout (anything with x, y, w and h).
  template <typename R>
  void Fill(const R& r, uint32_t argb) {
    Fill(r.x, r.y, r.w, r.h, argb);
  }
  template <typename R>
  void Plate(const R& r, uint32_t fill, uint32_t edge) {
    Plate(r.x, r.y, r.w, r.h, fill, edge);
  }

 private:
  ImgPicture* p_;
};

}  // namespace Tool
