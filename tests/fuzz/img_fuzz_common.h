#pragma once
// Shared by the image fuzz targets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/img_decode.h"
#include "graphics/img_epa.h"

namespace imgfuzz {

// Every differential image gets this 64 x 48 24-bit base, whatever it names.
inline const std::vector<uint8_t>& Base() {
  static const std::vector<uint8_t> base = [] {
    const uint32_t w = 64, h = 48;
    std::vector<uint8_t> f = {'E', 'P', 1, 1, 1, 0, 0, 0, w, 0, 0, 0, h, 0, 0, 0};
    // One literal byte, then distance-1 runs fill the three planes.
    f.push_back(0x01);
    f.push_back(0x5A);
    size_t left = w * h * 3 - 1;
    while (left) {
      size_t n = left < 2047 ? left : 2047;
      f.push_back(static_cast<uint8_t>(0x18 | (n >> 8)));
      f.push_back(static_cast<uint8_t>(n & 0xFF));
      left -= n;
    }
    return f;
  }();
  return base;
}

inline bool BaseReader(const char*, std::vector<uint8_t>* out, void*) {
  *out = Base();
  return true;
}

inline void InstallBaseReader() {
  static bool done = [] {
    Img_SetBaseReader(&BaseReader, nullptr);
    return true;
  }();
  (void)done;
}

// Reads every output word so a short block shows up under ASan.
inline uint32_t Touch(const uint32_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

// Runs the front-door decoders over one buffer and checks that they agree
// with the size query.
inline void DecodeAll(const uint8_t* data, size_t size) {
  InstallBaseReader();
  int qw = 0, qh = 0, qb = 0;
  const bool sized = Tex_ReadImageSize(data, size, &qw, &qh, &qb);
  for (bool border : {false, true}) {
    int w = 0, h = 0, bpp = 0;
    uint32_t* px = Tex_DecodeImage(border, data, size, &w, &h, &bpp, nullptr, 0);
    if (!px) continue;
    if (w <= 0 || h <= 0) std::abort();
    if (!sized || w != qw + (border ? 2 : 0) || h != qh + (border ? 2 : 0) || bpp != qb) std::abort();
    volatile uint32_t sink = Touch(px, static_cast<size_t>(w) * h);
    (void)sink;
    Img_Free(px);
  }
  int w = 0, h = 0, bpp = 0;
  uint8_t* idx = Tex_DecodeIndexedImage(data, size, &w, &h, &bpp);
  if (idx) {
    uint32_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) sum += idx[i];
    volatile uint32_t sink = sum;
    (void)sink;
    Img_Free(idx);
  }
}

// The input with its first bytes set to a magic, so the fuzzer stays inside
// one container.
inline std::vector<uint8_t> WithMagic(const uint8_t* data, size_t size, const char* magic, size_t n) {
  std::vector<uint8_t> v(data, data + size);
  if (v.size() < n) v.resize(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(magic[i]);
  return v;
}

}  // namespace imgfuzz
