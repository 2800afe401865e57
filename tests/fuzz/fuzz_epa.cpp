// EPA files (full and differential) through every EPA entry point.
#include "tests/fuzz/img_fuzz_common.h"

// Reads the header, decodes to BGRA and to indexes if the size is plausible, then runs DecodeAll
// on the bytes in either case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> f = imgfuzz::WithMagic(data, size, "EP", 2);
  EpaHeader h;
  if (Epa_ReadHeader(f.data(), f.size(), &h) == kEpaOk) {
    const size_t pixels = static_cast<size_t>(h.width) * h.height;
    // At most 4,194,304 pixels, so a tiny input cannot demand huge buffers.
    if (pixels <= (1u << 22) && Epa_StreamCanFill(h, f.size())) {
      std::vector<uint32_t> out(pixels);
      Epa_DecodeToBgra(f.data(), f.size(), out.data(), out.size());
      std::vector<uint8_t> idx(pixels);
      Epa_DecodeIndexed(f.data(), f.size(), idx.data(), idx.size());
    }
  }
  imgfuzz::DecodeAll(f.data(), f.size());
  return 0;
}
