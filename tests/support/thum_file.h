#pragma once
// Image files for tests that load pictures through the graphic cache: the
// THUM format is the smallest the decoder reads by its content, whatever the
// file's name.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/img_thumb.h"

namespace vstest {

// A THUM file of w x h ARGB words, row by row.
inline std::string ThumFile(int32_t w, int32_t h, const std::vector<uint32_t>& px) {
  uint8_t header[kThumHeaderSize];
  Img_MakeThumHeader(static_cast<uint32_t>(w), static_cast<uint32_t>(h), header);
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(px.data()), px.size() * 4);
  return bytes;
}

}  // namespace vstest
