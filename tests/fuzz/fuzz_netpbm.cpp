// The converter's netpbm reader (PGM, PPM, PAM).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/img_convert.h"
#include "tools/img_png.h"
#include "tools/img_writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> f(data, data + size);
  if (f.size() < 2) f.resize(2);
  f[0] = 'P';
  f[1] = static_cast<uint8_t>('5' + (f[1] % 3));
  ImgPicture p;
  std::string error;
  if (ImgTool_ReadPicture(f, &p, &error) && p.pixels.size() <= 4096) {
    // What was read must encode and decode again.
    std::vector<uint8_t> epa = ImgTool_EncodePicture(p, ImgOutFormat::Epa, 0, &error);
    ImgPicture back;
    if (epa.empty() || !ImgTool_ReadPicture(epa, &back, &error) || back.pixels != p.pixels) __builtin_trap();
  }
  return 0;
}
