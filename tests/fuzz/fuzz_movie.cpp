// The movie library's decoder over arbitrary bytes: opened with a small
// picture limit, every picture decoded and converted into a buffer of the
// size it announced, a seek back to the start, a few pictures again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "movielib/mov_decoder.h"

namespace {

class MemoryInput : public MovInput {
 public:
  MemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t ReadAt(uint64_t position, uint8_t* buffer, uint32_t count) override {
    if (position >= size_) return 0;
    const size_t n = count < size_ - position ? count : size_ - position;
    std::memcpy(buffer, data_ + position, n);
    return static_cast<int64_t>(n);
  }
  uint64_t Size() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (Mov_QuietLogs(), true);
  (void)quiet;
  MovDecoder d;
  if (!d.Open(std::make_unique<MemoryInput>(data, size), 128, nullptr)) return 0;
  if (d.Width() <= 0 || d.Height() <= 0 || d.Width() > 128 || d.Height() > 128) __builtin_trap();
  size_t sound = 0;
  d.onAudio = [&](const int16_t* frames, uint32_t n) {
    for (uint32_t i = 0; i < n * 2; ++i) sound += static_cast<uint16_t>(frames[i]) & 1;
  };
  std::vector<uint8_t> picture(size_t(d.Width()) * d.Height() * 4);
  double pts = 0, duration = 0;
  for (int i = 0; i < 64 && d.NextPicture(picture.data(), d.Width() * 4, &pts, &duration); ++i) {
    if (!(duration > 0)) __builtin_trap();
  }
  if (d.Seek(0)) {
    for (int i = 0; i < 4 && d.NextPicture(picture.data(), d.Width() * 4, &pts, &duration); ++i) {
    }
  }
  return static_cast<int>(sound & 0);
}
