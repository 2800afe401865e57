// PNG reading for the picture converter, on libpng: every colour type, bit
// depth and interlacing that libpng reads, expanded to 8-bit BGRA (16-bit
// samples keep their high byte; tRNS keys and palette alpha become alpha).
#include "tools/img_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#include "graphics/img_format.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What libpng's callbacks need: the bytes being read and the first message.
// Only trivially destructible state lives in the frame that setjmp marks, so
// a longjmp out of libpng skips no destructor.
struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
  char message[160];
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) png_error(png, "PNG data runs past the end of the file");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

void OnError(png_structp png, png_const_charp message) {
  auto* src = static_cast<Source*>(png_get_error_ptr(png));
  if (src && !src->message[0]) std::snprintf(src->message, sizeof src->message, "%s", message ? message : "?");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Reads the file into rows (4 bytes a pixel); rows is sized here once the
// header is known. Returns false with src->message set.
bool Decode(Source* src, ImgPicture* out, std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src, OnError, OnWarning);
  if (!png) {
    std::snprintf(src->message, sizeof src->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(src->message, sizeof src->message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, src, ReadBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!ImgFormat::SizeAllowed(width, height)) png_error(png, "PNG size out of range");
  const int colourType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // only where there is no alpha yet
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected PNG row layout");
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<size_t>(width) * height, 0);
  rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    (*rows)[y] = reinterpret_cast<png_bytep>(out->pixels.data() + static_cast<size_t>(y) * width);
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool ImgTool_IsPng(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

bool ImgTool_ReadPng(const std::vector<uint8_t>& bytes, ImgPicture* out, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (!ImgTool_IsPng(bytes)) return *error = "not a PNG file", false;
  Source src{bytes.data(), bytes.size(), 0, {}};
  std::vector<png_bytep> rows;
  ImgPicture picture;
  if (!Decode(&src, &picture, &rows)) {
    *error = std::string("PNG: ") + (src.message[0] ? src.message : "damaged file");
    return false;
  }
  // The pixel words are B, G, R, A bytes: little-endian BGRA words.
  picture.hasAlpha = false;
  for (uint32_t& p : picture.pixels) {
    uint8_t b[4];
    std::memcpy(b, &p, 4);
    p = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    if (b[3] != 255) picture.hasAlpha = true;
  }
  *out = std::move(picture);
  return true;
}
