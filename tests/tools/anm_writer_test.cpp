// ANM writer: the text form, its errors, and the listing.
#include <gtest/gtest.h>

#include <cstring>

#include "scene/anm_format.h"
#include "tools/anm_writer.h"

namespace {

// Reads a little-endian word. The bytes are widened to uint32_t before shifting, so a top byte of
// 0x80 or more does not land in a sign bit. operator[] checks no bounds, so off + 3 must lie
// inside b.
uint32_t U32(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
         uint32_t(b[off + 3]) << 24;
}

// Two kinds of offset meet here: the header's section words count from the start of the file,
// while label operands count from the start of their own stream. The expected numbers are added up
// by hand from the command sizes, so a change to the source text shifts them.
TEST(AnmWriterTest, LaysOutHeaderEntriesAndStreamsWithRelativeLabels) {
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(Tool::AnmText_Compile(R"(# a button
anm 2
image 0 "btn_%DEF%.epa"
name 3 "se_click"
entry 0x2A "raw"
section 0 idle
section 2 press
section 5 @7
stream idle
  move 1 2 34
loop:
  jump loop
stream press
  wait 17
again:
  forkc again     ; relative to the press stream
  word 0
)",
                                    out, &error))
      << error;
  ASSERT_EQ(std::memcmp(out.data(), "ANM2", 4), 0);
  EXPECT_EQ(U32(out, 4), 3u);
  // A 32-byte header and three 32-byte entries put the first stream at 128. The idle stream takes
  // 24 bytes, so press begins at 152.
  const uint32_t streams = 32 + 3 * 32;
  EXPECT_EQ(U32(out, 8), streams);                // section 0
  EXPECT_EQ(U32(out, 12), 0u);                    // section 1 unset
  EXPECT_EQ(U32(out, 16), streams + 16 + 8);      // section 2: after move (16) and jump (8)
  // Section words start at byte 8 with four bytes each, so section 5 is at 8 + 5 * 4 = 28. The @
  // form stores its number as given, without adding a stream's start.
  EXPECT_EQ(U32(out, 28), 7u);                    // raw offset
  EXPECT_EQ(out[32], 0x00);
  EXPECT_STREQ(reinterpret_cast<const char*>(&out[33]), "btn_%DEF%.epa");
  // The first byte of an entry holds its kind and slot: name 3 gives 0x13 and image 0 gives 0x00,
  // while "entry 0x2A" stores its byte directly. The text follows from the second byte.
  EXPECT_EQ(out[64], 0x13);
  EXPECT_EQ(out[96], 0x2A);
  EXPECT_EQ(U32(out, streams), uint32_t(kAnmMoveBy));
  EXPECT_EQ(U32(out, streams + 12), 34u);
  EXPECT_EQ(U32(out, streams + 16), uint32_t(kAnmJump));
  EXPECT_EQ(U32(out, streams + 20), 16u);         // "loop" from the idle stream's start
  // Press begins at streams + 24 and its wait takes 8 bytes, so forkc sits at streams + 32 and
  // "again" is 8 within the stream.
  EXPECT_EQ(U32(out, streams + 32), uint32_t(kAnmFork));
  EXPECT_EQ(U32(out, streams + 36), 8u);          // "again" from the press stream's start
  EXPECT_EQ(out.size(), streams + 44);

  std::string listing;
  ASSERT_TRUE(Tool::AnmText_Dump(out.data(), out.size(), &listing));
  EXPECT_NE(listing.find("anm 2"), std::string::npos);
  EXPECT_NE(listing.find("image 0 \"btn_%DEF%.epa\""), std::string::npos);
  EXPECT_NE(listing.find("name 3 \"se_click\""), std::string::npos);
  EXPECT_NE(listing.find("move 1 2 34"), std::string::npos);
  // Labels do not survive compiling, so the listing shows the stored operand 8 where the source
  // said "again".
  EXPECT_NE(listing.find("forkc 8"), std::string::npos);
}

TEST(AnmWriterTest, RejectsBadInputWithItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"move 1 2 3\n", "line 1: the file must start"},
      {"anm 5\n", "line 1: version must be 1 to 4"},
      {"anm 1\nsection 2 x\n", "line 2: section index beyond"},
      {"anm 1\nimage 10 \"a\"\n", "line 2: slot must be 0 to 9"},
      {"anm 1\nimage 0 \"0123456789012345678901234567890\"\n", "line 2: name longer"},
      {"anm 1\nmove 1 2 3\n", "line 2: command outside a stream"},
      {"anm 1\nstream a\n  move 1 2\n", "line 3: move takes 3 operands"},
      {"anm 1\nstream a\n  hop\n", "line 3: unknown command: hop"},
      {"anm 1\nstream a\n  jump nowhere\n", "line 3: unknown label: nowhere"},
      {"anm 1\nstream a\nx:\n  wait 1\nstream b\n  jump x\n", "line 6: label of another stream"},
      {"anm 1\nsection 0 q\nstream a\n", "line 2: unknown stream or label: q"},
      {"anm 1\nstream a\nstream a\n", "line 3: name used twice"},
      {"anm 1\nimage 0 \"open\n", "line 2: unterminated string"},
      {"", "line 0: empty input"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(Tool::AnmText_Compile(c.text, out, &error)) << c.text;
    // rfind with position 0 matches only at the start, so the cases can leave out the rest of a
    // message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(AnmWriterTest, EveryCommandHasAMnemonicOfItsSize) {
  for (uint32_t w : {0u, 1u, 6u, 24u, 48u, uint32_t(kAnmScroll), uint32_t(kAnmWaitFlag)}) {
    const char* name = Tool::AnmText_Mnemonic(w);
    // Must stop the test here, because building a std::string from a null pointer is undefined.
    ASSERT_NE(name, nullptr) << w;
    std::string text = std::string("anm 1\nstream a\n  ") + name;
    // The size includes the command word itself, so counting starts at 1: a 16-byte command gets
    // three operands.
    for (uint32_t i = 1; i < Anm_CommandSize(w) / 4; ++i) text += " 0";
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(Tool::AnmText_Compile(text, out, &error)) << error;
    // With version 1 and no entries, 16 bytes come before the stream.
    EXPECT_EQ(out.size(), 16 + Anm_CommandSize(w)) << name;
  }
  EXPECT_EQ(Tool::AnmText_Mnemonic(49), nullptr);
}

}  // namespace
