#include "platform/plat_fs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

TEST(PlatFs, NamesEqualNoCaseFoldsOnlySingleByteLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"graph", "GRAPH", true},
      {"Bg01.EPA", "bg01.epa", true},
      {"abc", "abcd", false},
      {"", "", true},
      // 0x83 0x61 and 0x83 0x41 are two different katakana: the trail byte is
      // never case-folded.
      {"\x83\x61", "\x83\x41", false},
      {"\x83\x61x", "\x83\x61X", true},
      // 0x95 0x5C: the trail byte equals a backslash.
      {"\x95\x5C.txt", "\x95\x5C.TXT", true},
  };
  for (const Case& c : cases) EXPECT_EQ(PlatFs_NamesEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(PlatFs, MapUnderMatchesCaseInsensitivelyAndStaysInside) {
  vstest::TempDir dir;
  dir.Write("Graph/Sub/Pic.EPA", "x");
  dir.Write("Graph/\x95\x5C.txt", "y");
  dir.Write("secret.txt", "s");
  const std::string root = dir.path().string();
  std::string out;

  ASSERT_TRUE(PlatFs_MapUnder(root, "graph\\sub\\pic.epa", true, &out));
  EXPECT_EQ(out, root + "/Graph/Sub/Pic.EPA");
  ASSERT_TRUE(PlatFs_MapUnder(root, "GRAPH/SUB/PIC.EPA", true, &out));
  EXPECT_EQ(out, root + "/Graph/Sub/Pic.EPA");
  // The trail byte 0x5C is part of the name, not a separator.
  ASSERT_TRUE(PlatFs_MapUnder(root, "graph\\\x95\x5C.TXT", true, &out));
  EXPECT_EQ(out, root + "/Graph/\x95\x5C.txt");
  // A leading separator stays inside the folder.
  ASSERT_TRUE(PlatFs_MapUnder(root, "\\graph\\sub\\pic.epa", true, &out));
  EXPECT_EQ(out, root + "/Graph/Sub/Pic.EPA");

  EXPECT_FALSE(PlatFs_MapUnder(root, "graph\\missing.epa", true, &out));
  ASSERT_TRUE(PlatFs_MapUnder(root, "graph\\new.sav", false, &out));
  EXPECT_EQ(out, root + "/Graph/new.sav");
  EXPECT_FALSE(PlatFs_MapUnder(root, "nofolder\\new.sav", false, &out));

  // No way out of the folder.
  const std::string sub = root + "/Graph";
  EXPECT_FALSE(PlatFs_MapUnder(sub, "..\\secret.txt", true, &out));
  EXPECT_FALSE(PlatFs_MapUnder(sub, "sub/../../secret.txt", true, &out));
  EXPECT_FALSE(PlatFs_MapUnder(sub, "", true, &out));
}

TEST(PlatFs, ReadReportsShortReadsWithoutFailing) {
  vstest::TempDir dir;
  const auto path = dir.Write("f.bin", "abcdef");
  PlatFile* f = PlatFs_OpenRead(path.string());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(PlatFs_Size(f), 6);
  char buf[16] = {};
  size_t got = 99;
  EXPECT_TRUE(PlatFs_Read(f, buf, sizeof buf, &got));
  EXPECT_EQ(got, 6u);
  EXPECT_TRUE(PlatFs_Read(f, buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(PlatFs_Seek(f, 2, PlatFsWhence::kBegin), 2);
  PlatFs_Close(f);
  EXPECT_EQ(PlatFs_OpenRead(dir.path().string()), nullptr);  // a folder is no file
}

TEST(PlatFs, ListFolderIsSortedIgnoringCase) {
  vstest::TempDir dir;
  dir.Write("b.txt", "");
  dir.Write("A.txt", "");
  dir.Write("c/x", "");
  std::vector<PlatFsEntry> list;
  ASSERT_TRUE(PlatFs_ListFolder(dir.path().string(), &list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "A.txt");
  EXPECT_EQ(list[1].name, "b.txt");
  EXPECT_EQ(list[2].name, "c");
  EXPECT_TRUE(list[2].isFolder);
  EXPECT_FALSE(PlatFs_ListFolder((dir.path() / "none").string(), &list));
}

}  // namespace

namespace {

TEST(PlatFs, ShiftJisNamesFindUtf8NamesOnDisk) {
  vstest::TempDir dir;
  // "テスト.txt" stored in UTF-8, asked for in Shift-JIS.
  dir.Write("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.TXT", "utf8");
  std::string out;
  ASSERT_TRUE(PlatFs_MapUnder(dir.path().string(), "\x83\x65\x83\x58\x83\x67.txt", true, &out));
  EXPECT_EQ(out, dir.path().string() + "/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.TXT");
  EXPECT_EQ(PlatFs_NameToGame("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.TXT"), "\x83\x65\x83\x58\x83\x67.TXT");
  EXPECT_EQ(PlatFs_NameToGame("plain.txt"), "plain.txt");
  EXPECT_EQ(PlatFs_NameToGame("\x83\x65"), "\x83\x65");  // not UTF-8: kept as stored
}

TEST(PlatFs, Utf8FolderPathsSplitAtEverySeparator) {
  vstest::TempDir dir;
  // "ト" in UTF-8 ends in 0x88, a Shift-JIS lead byte: the separator after it
  // must still separate.
  dir.Write("\xE3\x83\x88/save/a.sav", "x");
  const std::string root = dir.path().string();
  std::string out;
  ASSERT_TRUE(PlatFs_MapPath((root + "/\xE3\x83\x88\\save\\A.SAV").c_str(), true, &out));
  EXPECT_EQ(out, root + "/\xE3\x83\x88/save/a.sav");
  ASSERT_TRUE(PlatFs_MapUnder(root, "\xE3\x83\x88/SAVE/a.sav", true, &out));
  EXPECT_EQ(out, root + "/\xE3\x83\x88/save/a.sav");
}

}  // namespace
