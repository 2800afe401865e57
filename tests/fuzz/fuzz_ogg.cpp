// The Ogg Vorbis source wrapper: one decoder over memory, read to its end in
// uneven pieces, rewound, and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/snd_ogg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  COggFile f;
  if (!f.OpenMemory(data, size)) return 0;
  const size_t frame = static_cast<size_t>(f.Channels()) * 2;
  std::vector<uint8_t> buf(4099);
  size_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 4000; ++i) {
      const size_t got = f.Read(buf.data(), buf.size() - (i % 7));
      if (got > buf.size() || got % frame != 0) __builtin_trap();
      if (got == 0) break;
      total += got;
    }
    f.Rewind();
  }
  (void)f.GetBufferBytes();
  (void)f.GetLengthMs();
  return 0;
}
