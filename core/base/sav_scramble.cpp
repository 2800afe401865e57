// Each block: key byte k, then for byte i the plain byte XOR the previous
// output byte, plus k + i, through the substitution table (so one changed
// byte changes the rest of its block), then the 16-byte check of the plain
// block through the table. The last byte checks the number of blocks and
// every key, so a file cut or glued at a block boundary is refused too.
#include "core/base/sav_scramble.h"

#include <array>

#include "core/base/data_keys.h"

namespace {

using DataKeys::kSaveBlockCheck;
using DataKeys::kSaveBlockPlain;
using DataKeys::kSaveBlockScrambled;
using DataKeys::kSaveSubstitution;

constexpr std::array<uint8_t, 256> Inverse() {
  std::array<uint8_t, 256> inv{};
  for (int i = 0; i < 256; ++i) inv[kSaveSubstitution[i]] = static_cast<uint8_t>(i);
  return inv;
}
constexpr std::array<uint8_t, 256> kInverse = Inverse();

constexpr bool IsPermutation() {
  std::array<int, 256> seen{};
  for (uint8_t v : kSaveSubstitution) ++seen[v];
  for (int n : seen)
    if (n != 1) return false;
  return true;
}
static_assert(IsPermutation(), "the save-data substitution table must be a permutation");

uint8_t BlockKey(size_t block) {
  return kSaveSubstitution[(DataKeys::kSaveKeySeed + block * DataKeys::kSaveKeyStep) & 0xFF];
}

// Four words over the plain block: two FNV-1a style mixes (forward and
// backward), a position-weighted sum and the block number.
void BlockCheck(const uint8_t* plain, size_t block, uint8_t out[kSaveBlockCheck]) {
  uint32_t fwd = DataKeys::kSaveCheckSeed ^ static_cast<uint32_t>(block);
  uint32_t bwd = ~DataKeys::kSaveCheckSeed;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kSaveBlockPlain; ++i) {
    fwd = (fwd ^ plain[i]) * 16777619u;
    bwd = (bwd ^ plain[kSaveBlockPlain - 1 - i]) * 2246822519u;
    sum += (i + 1) * plain[i];
  }
  const uint32_t words[4] = {fwd, bwd, sum, static_cast<uint32_t>(block) ^ 0x5AC3E10Fu};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) out[w * 4 + b] = kSaveSubstitution[(words[w] >> (8 * b)) & 0xFF];
}

uint8_t TrailByte(size_t blocks) {
  uint32_t acc = static_cast<uint32_t>(blocks) * 0x9Du;
  for (size_t b = 0; b < blocks; ++b) acc = (acc + BlockKey(b)) * 31u;
  return kSaveSubstitution[acc & 0xFF];
}

}  // namespace

size_t Sav_ScrambledSize(size_t plainSize) {
  return (plainSize + kSaveBlockPlain - 1) / kSaveBlockPlain * kSaveBlockScrambled + 1;
}

size_t Sav_UnscrambledSize(size_t scrambledSize) {
  if (scrambledSize == 0 || (scrambledSize - 1) % kSaveBlockScrambled != 0) return 0;
  return (scrambledSize - 1) / kSaveBlockScrambled * kSaveBlockPlain;
}

void Sav_Scramble(const uint8_t* src, uint8_t* out, size_t n) {
  const size_t blocks = (n + kSaveBlockPlain - 1) / kSaveBlockPlain;
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t plain[kSaveBlockPlain] = {};
    const size_t first = b * kSaveBlockPlain;
    const size_t count = n - first < kSaveBlockPlain ? n - first : kSaveBlockPlain;
    for (size_t i = 0; i < count; ++i) plain[i] = src[first + i];
    uint8_t* o = out + b * kSaveBlockScrambled;
    const uint8_t k = BlockKey(b);
    o[0] = k;
    uint8_t prev = k;
    for (uint32_t i = 0; i < kSaveBlockPlain; ++i) {
      prev = kSaveSubstitution[static_cast<uint8_t>((plain[i] ^ prev) + k + i)];
      o[1 + i] = prev;
    }
    BlockCheck(plain, b, o + 1 + kSaveBlockPlain);
  }
  out[blocks * kSaveBlockScrambled] = TrailByte(blocks);
}

bool Sav_Unscramble(uint8_t* dst, size_t capacity, const uint8_t* src, size_t size) {
  const size_t plainSize = Sav_UnscrambledSize(size);
  if (plainSize == 0 && size != 1) return false;
  if (!src || (plainSize && !dst) || capacity < plainSize) return false;
  const size_t blocks = plainSize / kSaveBlockPlain;
  if (src[size - 1] != TrailByte(blocks)) return false;
  for (size_t b = 0; b < blocks; ++b) {
    const uint8_t* in = src + b * kSaveBlockScrambled;
    const uint8_t k = BlockKey(b);
    if (in[0] != k) return false;
    uint8_t* plain = dst + b * kSaveBlockPlain;
    uint8_t prev = k;
    for (uint32_t i = 0; i < kSaveBlockPlain; ++i) {
      const uint8_t c = in[1 + i];
      plain[i] = static_cast<uint8_t>(static_cast<uint8_t>(kInverse[c] - k - i) ^ prev);
      prev = c;
    }
    uint8_t check[kSaveBlockCheck];
    BlockCheck(plain, b, check);
    for (uint32_t i = 0; i < kSaveBlockCheck; ++i)
      if (check[i] != in[1 + kSaveBlockPlain + i]) return false;
  }
  return true;
}
