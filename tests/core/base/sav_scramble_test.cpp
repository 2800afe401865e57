/*
 * Checks the scrambled form of save data by sizes, round trips and damaged copies. Plain bytes go
 * into blocks of 256, each stored as 273 bytes: one key byte, 256 data bytes and a 16-byte check;
 * one trailer byte closes the whole. The helpers Scrambled and Unscramble size their buffers with
 * the size functions under test, so the buffers and the block rule are checked together.
 */
#include "core/base/sav_scramble.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/base/data_keys.h"

namespace {

std::vector<uint8_t> Plain(size_t n) {
  std::vector<uint8_t> p(n);
  // Adding i >> 8 makes the blocks differ: byte 0 is 0, but byte 256 is 7 * 256 + 1, stored as 1.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return p;
}

std::vector<uint8_t> Scrambled(const std::vector<uint8_t>& plain) {
  std::vector<uint8_t> out(Sav_ScrambledSize(plain.size()));
  Sav_Scramble(plain.data(), out.data(), plain.size());
  return out;
}

bool Unscramble(const std::vector<uint8_t>& in, std::vector<uint8_t>* plain) {
  // The 0xEE fill exposes padding bytes that were not written, since they are expected to be zero.
  plain->assign(Sav_UnscrambledSize(in.size()), 0xEE);
  return Sav_Unscramble(plain->data(), plain->size(), in.data(), in.size());
}

TEST(SavScramble, SizesFollowTheBlockRule) {
  // The last case has 56468 bytes and needs 221 blocks, since 220 hold only 56320.
  const struct {
    size_t plain, scrambled;
  } cases[] = {{0, 1}, {1, 274}, {256, 274}, {257, 547}, {48460 + 8000 + 8, 221 * 273 + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(Sav_ScrambledSize(c.plain), c.scrambled);
    EXPECT_EQ(Sav_UnscrambledSize(c.scrambled), (c.plain + 255) / 256 * 256);
  }
  // 0 is also the answer for the valid size 1, so it does not tell an empty save from a bad size.
  for (size_t bad : {size_t{0}, size_t{273}, size_t{275}, size_t{546}}) EXPECT_EQ(Sav_UnscrambledSize(bad), 0u) << bad;
}

TEST(SavScramble, RoundTripsAndPadsTheLastBlockWithZeros) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{5000}}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> plain = Plain(n);
    const std::vector<uint8_t> s = Scrambled(plain);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Unscramble(s, &back));
    ASSERT_EQ(back.size() % 256, 0u);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], i < n ? plain[i] : 0) << i;
  }
}

TEST(SavScramble, TheStoredFormHidesThePlainText) {
  const std::vector<uint8_t> zeros(512, 0);
  const std::vector<uint8_t> s = Scrambled(zeros);
  size_t zeroBytes = 0;
  for (uint8_t b : s) zeroBytes += b == 0;
  EXPECT_LT(zeroBytes, 16u);
  // Two blocks of equal plain text differ once stored.
  EXPECT_NE(std::vector<uint8_t>(s.begin() + 1, s.begin() + 257),
            std::vector<uint8_t>(s.begin() + 274, s.begin() + 530));
}

TEST(SavScramble, AnyChangedByteOrLengthIsRefused) {
  const std::vector<uint8_t> s = Scrambled(Plain(700));
  std::vector<uint8_t> back;
  // One byte of each part: block key, data, check, a later block, the trailer.
  for (size_t at : {size_t{0}, size_t{1}, size_t{200}, size_t{256}, size_t{257}, size_t{272}, size_t{273 + 5},
                    size_t{2 * 273 + 100}, s.size() - 1}) {
    std::vector<uint8_t> bad = s;
    bad[at] ^= 0x01;
    EXPECT_FALSE(Unscramble(bad, &back)) << at;
  }
  // Cut at a block boundary (trailer kept) and two blocks swapped.
  std::vector<uint8_t> cut(s.begin(), s.begin() + 2 * 273);
  // Two blocks and a trailer make 547 bytes, a valid size, so the refusal has to come from the
  // contents.
  cut.push_back(s.back());
  EXPECT_FALSE(Unscramble(cut, &back));
  std::vector<uint8_t> swapped = s;
  std::copy(s.begin(), s.begin() + 273, swapped.begin() + 273);
  std::copy(s.begin() + 273, s.begin() + 546, swapped.begin());
  EXPECT_FALSE(Unscramble(swapped, &back));
  // A size that is no block multiple, and a destination that is too small.
  std::vector<uint8_t> longer = s;
  longer.push_back(0);
  EXPECT_FALSE(Unscramble(longer, &back));
  std::vector<uint8_t> small(256);
  // 700 plain bytes fill three blocks, so 768 bytes are needed and 256 are refused.
  EXPECT_FALSE(Sav_Unscramble(small.data(), small.size(), s.data(), s.size()));
}

}  // namespace
