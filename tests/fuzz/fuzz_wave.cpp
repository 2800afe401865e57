// The sound-effect WAVE reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/snd_se.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> f(data, data + size);
  if (f.size() >= 12 && (size & 1)) {
    // Half the inputs keep a valid RIFF frame so the walk gets past it.
    std::memcpy(f.data(), "RIFF", 4);
    std::memcpy(f.data() + 8, "WAVE", 4);
  }
  SeSound s;
  if (Snd_ParseWave(f.data(), f.size(), &s)) {
    if (s.data.size() != s.bytes || !s.format.Valid() || s.bytes % s.format.BlockAlign() != 0) __builtin_trap();
  }
  return 0;
}
