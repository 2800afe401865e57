/*
 * Builds pack archives in memory and checks them byte by byte, without files or the engine's
 * reader. One test runs a table of entry lists through the writer to fix which names and name
 * widths it takes. The other builds a small archive and follows its parts in order: a 16-byte
 * header, the name table, the offset and size pairs, then the data. Both make their entries with
 * the same helper, whose data defaults to one byte for cases where only the name matters.
 */
#include "tools/pack_writer.h"

#include <gtest/gtest.h>

#include "core/base/arc_pack.h"

namespace {

PackWriterEntry E(const std::string& name, const std::string& data = "x") {
  return {name, std::vector<uint8_t>(data.begin(), data.end())};
}

TEST(PackWriter, RefusesNamesThatDoNotFitOrRepeat) {
  struct Case {
    // A name needs room for its closing NUL, so width 16 takes 15 characters and width 32 takes
    // 31. Width 24 is refused even for a short name, while an empty list is a valid archive. The
    // name with a NUL inside is built with an explicit length, or it would end at "a".
    std::vector<PackWriterEntry> entries;
    uint32_t width;
    bool ok;
  } cases[] = {
      {{E("a.txt"), E("b.txt")}, 16, true},
      {{E(std::string(15, 'n'))}, 16, true},
      {{E(std::string(16, 'n'))}, 16, false},  // no room for the NUL
      {{E(std::string(31, 'n'))}, 32, true},
      {{E(std::string(32, 'n'))}, 32, false},
      {{E("")}, 32, false},
      {{E("graph\\a.epa")}, 32, false},
      {{E("graph/a.epa")}, 32, false},
      {{E("\x95\x5C.txt")}, 32, true},  // trail byte 0x5C is no separator
      {{E(std::string("a\0b", 3))}, 32, false},
      {{E("a.txt"), E("A.TXT")}, 32, false},  // the reader cannot tell them apart
      {{E("a.txt")}, 24, false},
      {{}, 32, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_EQ(PackWriter_Build(c.entries, c.width, &out, &error), c.ok)
        << (c.entries.empty() ? "" : c.entries[0].name) << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(PackWriter, LaysOutHeaderNamesPairsAndData) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(PackWriter_Build({E("ab", "123"), E("c", ""), E("d", "45")}, 16, &out, nullptr));
  // Three names of 16 bytes and three pairs of 8 after the header put the data at 88; the five
  // data bytes make 93.
  const size_t index = 16 + 3 * (16 + 8);
  ASSERT_EQ(out.size(), index + 5);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 11), kPackSignature);
  EXPECT_EQ(out[11], kPackNarrowMarker);
  EXPECT_EQ(out[12], 3);
  EXPECT_EQ(out[16], 'a');
  EXPECT_EQ(out[17], 'b');
  EXPECT_EQ(out[18], 0);
  // The bytes are promoted to int, so the result is signed. That is enough for the small values
  // here.
  auto u32 = [&](size_t at) { return out[at] | out[at + 1] << 8 | out[at + 2] << 16 | out[at + 3] << 24; };
  // The pairs follow the whole name table and are not interleaved with it. Their offsets count
  // from the start of the data, so the first is 0, and an empty entry shares its offset with the
  // one after it.
  const size_t pairs = 16 + 3 * 16;
  EXPECT_EQ(u32(pairs + 0), 0);  // "ab" at 0, size 3
  EXPECT_EQ(u32(pairs + 4), 3);
  EXPECT_EQ(u32(pairs + 8), 3);  // "c" empty
  EXPECT_EQ(u32(pairs + 12), 0);
  EXPECT_EQ(u32(pairs + 16), 3);  // "d" at 3, size 2
  EXPECT_EQ(u32(pairs + 20), 2);
  EXPECT_EQ(std::string(out.begin() + index, out.end()), "12345");

  // Reuses the filled vector. The writer must replace its contents, or byte 11 would still hold
  // the narrow marker.
  ASSERT_TRUE(PackWriter_Build({E("a")}, 32, &out, nullptr));
  EXPECT_EQ(out[11], kPackWideMarker);
}

}  // namespace
