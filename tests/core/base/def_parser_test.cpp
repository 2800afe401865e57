/*
 * Checks the low-level readers for definition text: key lookup, number and symbol parsing, token
 * copying, line scanning and section extraction. Most tests run a table of inputs through one
 * loop, and the text under test is streamed into the failure message. Outputs are preset to marker
 * values, so a routine that writes on failure or past its buffer is noticed. Several inputs hold
 * double-byte characters whose second byte could be mistaken for syntax or be cut off.
 */
#include "core/base/def_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Key constants count from 1, so the table index is the constant minus one; 0 is what a failed
// lookup returns.
TEST(DefParser, TablesHaveTheirSizeAndOrder) {
  EXPECT_STREQ(DefKeyTable[kDefKeyLabel - 1], "label");
  EXPECT_STREQ(DefKeyTable[kDefKeyFilepos - 1], "filepos");
  EXPECT_STREQ(DefKeyTable[kDefKeyFile - 1], "file");
  EXPECT_STREQ(DefKeyTable[kDefKeyModule - 1], "module");
  // Compares each pair of symbols once, since a repeated name would make a lookup by name
  // ambiguous.
  for (int i = 0; i < kDefSymbolCount; ++i)
    for (int j = i + 1; j < kDefSymbolCount; ++j) EXPECT_STRNE(DefSymbolTable[i].name, DefSymbolTable[j].name);
}

// A token matches when it begins with a table key, so "files" gives file and "colorful" gives
// color, while "fil" is too short for any key. "filepos" also begins with "file", so the longer
// key has to be tried first. Letter case counts: "Src" is no key.
TEST(DefParser, KeysArePrefixesInTableOrder) {
  struct Case {
    const char* token;
    int key;
  } cases[] = {
      {"src", kDefKeySrc},         {"srcfile", kDefKeySrc},    {"Src", kDefKeyNone},
      {"xposition", kDefKeyXpos},  {"filepos", kDefKeyFilepos}, {"file", kDefKeyFile},
      {"files", kDefKeyFile},      {"fil", kDefKeyNone},       {";comment", kDefKeyNone},
      {"//file", kDefKeyNone},     {"", kDefKeyNone},          {"module", kDefKeyModule},
      {"funcpass", kDefKeyFuncpass}, {"functionpass", kDefKeyFunctionpass},
      {"loop", kDefKeyLoop},       {"end", kDefKeyEnd},        {"colorful", kDefKeyColor},
  };
  for (const Case& c : cases) EXPECT_EQ(Def_LookupKey(c.token), c.key) << c.token;
  EXPECT_EQ(Def_LookupKey(nullptr), 0);
}

// Selects the routine a row runs through, because the same text can differ between them: "abc"
// fails as kInt but gives 0 with success as kUInt.
enum class Fn { kInt, kUInt, kInt64, kIntOrSymbol, kSymbol };

// One table for every integer notation: routine, text, success and value.
TEST(DefParser, IntegerNotations) {
  struct Case {
    Fn fn;
    const char* text;
    bool ok;
    // Expected result, looked at only when ok is true; on failure the preset 12345 is expected
    // instead.
    int64_t value;
  } cases[] = {
      {Fn::kInt, "42", true, 42},
      {Fn::kInt, "  -42", true, -42},
      {Fn::kInt, "- \t42", true, -42},
      {Fn::kInt, "0x1F", true, 31},
      {Fn::kInt, "0XaB", true, 171},
      {Fn::kInt, "0x", true, 0},
      {Fn::kInt, "-0x10", true, -16},
      {Fn::kInt, "abc", false, 0},
      {Fn::kInt, "-", false, 0},
      {Fn::kInt, "", false, 0},
      {Fn::kInt, "12abc", true, 12},
      {Fn::kInt, "4294967297", true, 1},  // wraps in 32 bits
      {Fn::kInt, "0xFFFFFFFF", true, -1},
      {Fn::kUInt, "abc", true, 0},  // no digit: 0 and success
      {Fn::kUInt, "", true, 0},
      {Fn::kUInt, " 17", true, 17},
      {Fn::kUInt, "0x20", true, 32},
      {Fn::kUInt, "b101", true, 5},
      {Fn::kUInt, "b101 ", true, 5},
      {Fn::kUInt, "b101,", false, 0},  // binary ends only at a blank or the end
      {Fn::kUInt, "b12", false, 0},
      {Fn::kUInt, "b", true, 0},
      {Fn::kUInt, "-5", true, 0},  // no sign: no digit
      {Fn::kInt64, "1234567890123", true, 1234567890123LL},
      {Fn::kInt64, "-0x100000000", true, -4294967296LL},
      {Fn::kInt64, "x", false, 0},
      {Fn::kIntOrSymbol, "b101", true, 5},
      {Fn::kIntOrSymbol, "b101,", false, 0},  // not binary, and no symbol either
      {Fn::kIntOrSymbol, "b_add", true, 5},
      {Fn::kIntOrSymbol, "-3", true, -3},
      {Fn::kIntOrSymbol, "7,", true, 7},
      {Fn::kIntOrSymbol, "TRUE", true, 1},
      {Fn::kIntOrSymbol, "True ", true, 1},
      {Fn::kIntOrSymbol, "true1", false, 0},
      {Fn::kIntOrSymbol, "button2", true, 24},
      {Fn::kIntOrSymbol, "button,", true, 22},
      {Fn::kIntOrSymbol, "buttonx", false, 0},
      {Fn::kIntOrSymbol, "p_add=", true, 0x13010005},
      {Fn::kIntOrSymbol, "v_alphainvert", true, 0x20000404},
      {Fn::kIntOrSymbol, "l_alphainvert", false, 0},  // the image-layer group has none
      {Fn::kIntOrSymbol, "point", true, 0x3000000},
      {Fn::kIntOrSymbol, "vlm", true, 1},
      {Fn::kIntOrSymbol, " 5", false, 0},  // the byte at p is taken as it is
      {Fn::kSymbol, "\"true\"", false, 0},
      {Fn::kSymbol, "\ttrue", false, 0},
      {Fn::kSymbol, "charactor\r\n", true, 4},
      {Fn::kSymbol, "5", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects 12345, so finding it afterwards means that the routine did not write.
    int32_t v32 = 12345;
    int64_t v64 = 12345;
    bool ok = false;
    switch (c.fn) {
      case Fn::kInt: ok = Def_ParseInt(c.text, &v32); break;
      case Fn::kUInt: ok = Def_ParseUInt(c.text, &v32); break;
      case Fn::kInt64: ok = Def_ParseInt64(c.text, &v64); break;
      case Fn::kIntOrSymbol: ok = Def_ParseIntOrSymbol(c.text, &v32); break;
      case Fn::kSymbol: ok = Def_ParseSymbol(c.text, &v32); break;
    }
    // Only kInt64 writes v64. The 32-bit result is widened with its sign, so "0xFFFFFFFF" compares
    // as -1.
    const int64_t got = c.fn == Fn::kInt64 ? v64 : v32;
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(got, c.ok ? c.value : 12345) << c.text;  // failure leaves the output alone
  }
}

// The plain float routine accepts text without digits as 0, so the one failing row goes through
// the symbol variant. Symbol values are converted from their integer codes: "point" is 0x3000000,
// which is 50331648, and "v_none" is 0x20000000, which is 536870912. Both are exact in a float.
TEST(DefParser, FloatNotations) {
  struct Case {
    const char* text;
    bool orSymbol;
    bool ok;
    float value;
  } cases[] = {
      {"1.5", false, true, 1.5f},
      {"1.5e3", false, true, 1.5f},  // no exponent form
      {".5", false, true, 0.5f},
      {"- 2.25", false, true, -2.25f},
      {"-.5", false, true, -0.5f},
      {"0x10", false, true, 16.0f},
      {"", false, true, 0.0f},
      {"abc", false, true, 0.0f},
      {"12", true, true, 12.0f},
      {".25", true, true, 0.25f},
      {"-1", true, true, -1.0f},
      {"point", true, true, 50331648.0f},
      {"v_none", true, true, 536870912.0f},
      {"nonsense", true, false, 0.0f},
  };
  for (const Case& c : cases) {
    float v = 99.0f;
    const bool ok = c.orSymbol ? Def_ParseFloatOrSymbol(c.text, &v) : Def_ParseFloat(c.text, &v);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_FLOAT_EQ(v, c.ok ? c.value : 99.0f) << c.text;
  }
  // Single precision at each step: 0.1 accumulated the way the format does it.
  float v;
  // The expected value repeats the steps for one decimal digit: the factor goes from 1 to 0.1f,
  // then 3 * factor is added to 0. EXPECT_EQ demands the exact float here, where EXPECT_FLOAT_EQ
  // would allow a few units of rounding.
  ASSERT_TRUE(Def_ParseFloat("0.3", &v));
  float expect = 0.0f, factor = 1.0f;
  factor *= 0.1f;
  expect += 3.0f * factor;
  EXPECT_EQ(v, expect);
}

// A token ends at a blank, a tab or "=" outside quotes. Quotes are removed and may open in
// mid-word, so x"y z"w becomes "xy zw". A comma ends the token even inside quotes; the quote is
// then still open, so "a,b" in quotes yields "a" and a failure.
TEST(DefParser, Tokens) {
  struct Case {
    const char* text;
    // Destination size including the NUL. With size 4, "ab" plus a two-byte character would need
    // five bytes, so the whole character is dropped and "ab" remains.
    size_t size;
    bool ok;
    const char* token;
  } cases[] = {
      {"  \"my file.epa\" rest", 64, true, "my file.epa"},
      {"\"a,b\"", 64, false, "a"},
      {"word next", 64, true, "word"},
      {"key=value", 64, true, "key"},
      {"a\tb", 64, true, "a"},
      {"\"open", 64, false, "open"},
      {"x\"y z\"w end", 64, true, "xy zw"},
      {"", 64, true, ""},
      {"abcdefgh", 5, true, "abcd"},  // cut to fit, NUL-terminated
      {"ab\x82\xA0", 4, true, "ab"},  // never half a double-byte character
      {"\x82\xA0\x82\xA2", 5, true, "\x82\xA0\x82\xA2"},
  };
  for (const Case& c : cases) {
    // Larger than the biggest size in the table, 64, so the guard byte at buf[c.size] lies inside
    // the array.
    char buf[80];
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(Def_CopyToken(buf, c.size, c.text), c.ok) << c.text;
    EXPECT_STREQ(buf, c.token) << c.text;
    EXPECT_EQ(buf[c.size], 'Z') << "wrote past the destination: " << c.text;
  }
  char buf[4];
  EXPECT_FALSE(Def_CopyToken(buf, sizeof buf, nullptr));
  EXPECT_FALSE(Def_CopyToken(nullptr, 4, "x"));
}

TEST(DefParser, Scanning) {
  const char* text = "line1\r\n\r\nline2";
  // Empty lines are skipped along with the line break, so the result is the next line that has
  // text.
  EXPECT_STREQ(Def_NextLine(text), "line2");
  EXPECT_EQ(Def_NextLine("last"), nullptr);
  EXPECT_EQ(Def_NextLine(""), nullptr);
  // A final line break leads to the empty string at the NUL, whereas text without any line break
  // gives a null pointer.
  EXPECT_STREQ(Def_NextLine("a\n"), "");
  EXPECT_STREQ(Def_SkipBlanks(" \t\r\n x"), "x");
  EXPECT_STREQ(Def_SkipBlanks("\v x"), "\v x");  // vertical tab is no blank
  EXPECT_STREQ(Def_FindEquals("key = v"), "= v");
  // The search for "=" stays on its line and returns null when it finds none.
  EXPECT_EQ(Def_FindEquals("key\n= v"), nullptr);
  EXPECT_STREQ(Def_FindLineEnd("ab\rcd"), "\rcd");
  EXPECT_STREQ(Def_FindCharOnLine("1, 2", ','), ", 2");
  // Unlike Def_FindEquals, a miss returns the position of the line end, so callers must look at
  // the character there and not test for null.
  EXPECT_STREQ(Def_FindCharOnLine("1 2\n,3", ','), "\n,3");
  EXPECT_EQ(Def_SkipBlanks(nullptr), nullptr);
  EXPECT_EQ(Def_FindCharOnLine(nullptr, ','), nullptr);
  // Six bytes form three double-byte characters, and each pair counts once.
  EXPECT_EQ(Txt_CountChars("\x82\xA0\x82\xA2\x82\xA4"), 3);
  EXPECT_EQ(Txt_CountChars("a\x82\xA0z"), 3);
  EXPECT_EQ(Txt_CountChars("\x82"), 1);  // a lone lead byte before the NUL
  EXPECT_EQ(Txt_CountChars(""), 0);
}

// A section body starts right after the "]", so it usually begins with the line break, and it runs
// up to the next "[" or the end of the text. Named lookup skips comment lines and ignores letter
// case; numbered lookup reads the header as a number.
TEST(DefParser, Sections) {
  const char* text =
      "; [hidden] in a comment\n"
      "// [Other] too\n"
      "[Title]\n"
      "src = title.ogg\n"
      "value = a[b\n"
      "[0x2]\n"
      "two\n"
      "[letters]\n"
      "zero\n"
      "[b12]\n"
      "twelve\n"
      "[\x82\x5B\x82\x5B]\n"  // double-byte name whose trail bytes are "["
      "dbcs \x82\x5B body\n"
      "[last]\n"
      "end";
  char buf[256];
  EXPECT_TRUE(Def_CopyNamedSection(text, "title", buf, sizeof buf));
  EXPECT_STREQ(buf, "\nsrc = title.ogg\nvalue = a");  // a "[" in a value ends the body
  EXPECT_FALSE(Def_CopyNamedSection(text, "hidden", buf, sizeof buf));
  EXPECT_FALSE(Def_CopyNamedSection(text, "other", buf, sizeof buf));
  // The trail byte 0x5B equals "[", so the scan must step over both bytes of a pair; otherwise the
  // name or the body would end in the middle of a character.
  EXPECT_TRUE(Def_CopyNamedSection(text, "\x82\x5B\x82\x5B", buf, sizeof buf));
  EXPECT_STREQ(buf, "\ndbcs \x82\x5B body\n");
  EXPECT_TRUE(Def_CopyNamedSection(text, "LAST", buf, sizeof buf));
  EXPECT_STREQ(buf, "\nend");
  // Size 8 leaves seven characters and the NUL: the line break, "src", a blank, "=" and a blank.
  EXPECT_TRUE(Def_CopyNamedSection(text, "title", buf, 8));  // cut to fit
  EXPECT_STREQ(buf, "\nsrc = ");

  // Numbered: no comment skipping, so "[hidden]" (no digits) reads as 0 first.
  std::memset(buf, 0, sizeof buf);
  EXPECT_TRUE(Def_CopyNumberedSection(text, 0, buf, sizeof buf));
  EXPECT_STREQ(buf, " in a comment\n// ");
  std::memset(buf, 0, sizeof buf);
  // The header is written "[0x2]", so numbers are compared by value and not by spelling.
  EXPECT_TRUE(Def_CopyNumberedSection(text, 2, buf, sizeof buf));
  EXPECT_STREQ(buf, "\ntwo\n");
  EXPECT_FALSE(Def_CopyNumberedSection(text, 12, buf, sizeof buf));  // "b12" is no number

  const char* numbered = "[0]\nA\n[0x0]\nB\n[b0]\nC\n[5]\nfive";
  // The three headers before "[5]" all read as 0 and must be passed over.
  EXPECT_TRUE(Def_CopyNumberedSection(numbered, 5, buf, sizeof buf));
  EXPECT_STREQ(buf, "\nfive");
  // Decimal, hexadecimal, binary and digitless headers all read as 0, so each is found as section
  // 0.
  for (const char* t : {"[0x0]x", "[b0]x", "[abc]x", "[0]x"}) {
    EXPECT_TRUE(Def_CopyNumberedSection(t, 0, buf, sizeof buf)) << t;
    EXPECT_STREQ(buf, "x") << t;
  }

  // A header longer than 127 bytes compares by its first 127.
  const std::string longName(127, 'n');
  // This header has 130 bytes, yet the 127-byte name finds it.
  const std::string longText = "[" + longName + "zzz]body";
  EXPECT_TRUE(Def_CopyNamedSection(longText.c_str(), longName.c_str(), buf, sizeof buf));
  EXPECT_STREQ(buf, "body");
  // An unclosed header at the end of the text is read safely.
  EXPECT_FALSE(Def_CopyNamedSection("[open", "x", buf, sizeof buf));
  // Stepping over two bytes for a lone lead byte would jump past the NUL, so the scan has to stop
  // there.
  EXPECT_FALSE(Def_CopyNamedSection("abc\x82", "x", buf, sizeof buf));
}

}  // namespace
