// The converter's PNG reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/img_png.h"

// Overwrites the first eight bytes with the PNG signature, zero-padding shorter inputs, so
// mutations go to what follows it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> f(data, data + size);
  if (f.size() < 8) f.resize(8);
  std::memcpy(f.data(), "\x89PNG\r\n\x1a\n", 8);
  ImgPicture p;
  std::string error;
  ImgTool_ReadPng(f, &p, &error);
  return 0;
}
