// "TH" raw images and "THUM" thumbnails through the decoding front door.
#include "tests/fuzz/img_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> f = imgfuzz::WithMagic(data, size, "TH", 2);
  imgfuzz::DecodeAll(f.data(), f.size());
  return 0;
}
