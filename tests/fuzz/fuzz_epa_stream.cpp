// The control-byte decompressor alone: bytes 0-1 the plane width, byte 2 the
// rows, the rest the stream.
#include "tests/fuzz/img_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t width = static_cast<uint32_t>(data[0] | (data[1] << 8)) % 4096;
  const uint32_t rows = data[2];
  std::vector<uint8_t> out(static_cast<size_t>(width) * rows);
  Epa_Decompress(data + 3, size - 3, out.data(), out.size(), width, rows);
  return 0;
}
