#include "platform/plat_text.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// "システムファイル" in Shift-JIS bytes.
const char kSjisSystemFile[] = "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x74\x83\x40\x83\x43\x83\x8B";

TEST(PlatText, RoundTripsJapaneseAndAscii) {
  struct Case {
    std::string utf8;
    std::string sjis;
  } cases[] = {
      {"システムファイル", kSjisSystemFile},
      {"save\\dir", "save\\dir"},  // 0x5C stays a backslash, not a yen sign
      {"終了しますか？", "\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"},
      {"ｱｲ", "\xb1\xb2"},    // half-width katakana are single bytes
      {"①", "\x87\x40"},     // NEC special row, a CP932 extension
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string sjis, utf8;
    ASSERT_TRUE(Plat_Utf8ToSjis(c.utf8, &sjis)) << c.utf8;
    EXPECT_EQ(sjis, c.sjis) << c.utf8;
    ASSERT_TRUE(Plat_SjisToUtf8(c.sjis, &utf8)) << c.utf8;
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_EQ(SJIS(c.utf8), c.sjis);
  }
}

TEST(PlatText, StrictFormsRejectBadInputAndKeepOutput) {
  std::string out = "untouched";
  EXPECT_FALSE(Plat_SjisToUtf8("\x82", &out));          // lead byte cut off at the end
  EXPECT_FALSE(Plat_SjisToUtf8("a\x82\x20" "b", &out));  // lead byte with an invalid trail
  EXPECT_FALSE(Plat_Utf8ToSjis("\xff\xfe", &out));       // not UTF-8
  EXPECT_FALSE(Plat_Utf8ToSjis("\xF0\x9F\x98\x80", &out));  // emoji: no Shift-JIS form
  EXPECT_EQ(out, "untouched");
}

TEST(PlatText, LenientFormsReplaceOnlyTheBadUnit) {
  // A broken pair loses its lead byte only; the character after it survives.
  EXPECT_EQ(Plat_SjisToUtf8Lenient(std::string("a\x82 ") + kSjisSystemFile),
            "a\xEF\xBF\xBD システムファイル");
  EXPECT_EQ(Plat_SjisToUtf8Lenient(std::string(kSjisSystemFile) + "\x82"), "システムファイル\xEF\xBF\xBD");
  EXPECT_EQ(Plat_Utf8ToSjisLenient("x\xF0\x9F\x98\x80y"), "x?y");
}

TEST(PlatText, ConvertsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &ok] {
      int good = 0;
      for (int i = 0; i < 200; ++i) good += SJIS("システムファイル") == kSjisSystemFile;
      ok[t] = good;
    });
  }
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_EQ(v, 200);
}

}  // namespace
