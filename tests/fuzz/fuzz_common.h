#pragma once
// Shared by the fuzz targets of the stored-data readers. An input is either
// taken as the stored bytes themselves (first byte even) or, first byte odd,
// as edits to a valid block that the target made with the real writer: each
// three bytes (position low, position high, value) XOR one byte of the block,
// and a final odd byte count cuts the block to the position of the last
// edit. So the fuzzer explores both arbitrary bytes and damage to well-formed
// blocks without a seed corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzzing {

inline std::vector<uint8_t> Input(const uint8_t* data, size_t size, const std::vector<uint8_t>& valid) {
  if (size == 0) return valid;
  if ((data[0] & 1) == 0) return std::vector<uint8_t>(data + 1, data + size);
  std::vector<uint8_t> out = valid;
  if (out.empty()) return out;
  size_t i = 1, last = 0;
  for (; i + 3 <= size; i += 3) {
    last = (size_t(data[i]) | size_t(data[i + 1]) << 8) % out.size();
    out[last] ^= data[i + 2];
  }
  if (i < size && (data[i] & 1)) out.resize(last);
  return out;
}

// A check the target makes on what a reader accepted (a round trip): a
// failure is a finding like a sanitizer report.
inline void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace fuzzing
