#include "core/base/arc_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/file_layer.h"
#include "tests/support/program_folder_fixture.h"
#include "tests/support/test_support.h"
#include "tools/pack_writer.h"

namespace {

// A failed build is reported with EXPECT because the fatal ASSERT forms cannot be used in a
// function that returns a value.
std::string Pack(const std::vector<std::pair<std::string, std::string>>& files, uint32_t width = 32) {
  std::vector<PackWriterEntry> entries;
  for (const auto& [name, data] : files) entries.push_back({name, std::vector<uint8_t>(data.begin(), data.end())});
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(PackWriter_Build(entries, width, &bytes, &error)) << error;
  return std::string(bytes.begin(), bytes.end());
}

// Overwrites four bytes in place, lowest first: 0x06666667 is stored as 67 66 66 06. All four must
// lie inside the string.
void PutU32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

class PackDirTest : public vstest::ProgramFolderTest {};

TEST_F(PackDirTest, BothNameWidthsAndAnyOtherMarkerMeanSixteen) {
  // The name has 31 bytes, the longest that still leaves room for its NUL in a 32-byte field.
  dir_.Write("wide.dat", Pack({{"a_rather_long_entry_name_31byte", "wide"}}, 32));
  dir_.Write("narrow.dat", Pack({{"short_name.txt", "narrow"}}, 16));
  std::string zero = Pack({{"zero.txt", "zero marker"}}, 16);
  // The index was written with 16-byte names, so the entry can only be found if a marker of 0 is
  // read as 16.
  zero[kPackWidthMarkerOffset] = 0;
  dir_.Write("zero.dat", zero);
  Start();
  for (const auto& [pack, name, text] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"wide.dat", "a_rather_long_entry_name_31byte", "wide"},
           {"narrow.dat", "SHORT_NAME.TXT", "narrow"},
           {"zero.dat", "graph\\Zero.txt", "zero marker"}}) {
    FileHandle* h = File_OpenInPack(Path(name).c_str(), Path(pack).c_str());
    ASSERT_NE(h, nullptr) << pack;
    EXPECT_EQ(h->inPack, 1);
    // Checked before the read, because the buffer is sized for the expected text and File_Read
    // fills in the whole entry.
    ASSERT_EQ(File_GetSize(h), text.size());
    std::string got(text.size(), '\0');
    EXPECT_TRUE(File_Read(h, got.data()));
    EXPECT_EQ(got, text);
    File_Close(h);
  }
}

TEST_F(PackDirTest, ListedPacksWinInArchiveIniOrder) {
  // Mixes a comment, another key that also begins with "file", spaces, quotes and CRLF ends; only
  // the two file lines may count as packs.
  dir_.Write("archive.ini", "; packs\r\nfilepos = 1\r\nfile = ext1.dat\r\nfile=\"ext2.dat\"\r\n");
  dir_.Write("ext1.dat", Pack({{"both.txt", "from ext1"}, {"empty.txt", ""}}));
  dir_.Write("ext2.dat", Pack({{"BOTH.TXT", "from ext2"}, {"only2.txt", "ext2 only"}}));
  dir_.Write("archive.dat", Pack({{"both.txt", "from archive"}, {"only2.txt", "archive"}, {"base.txt", "base"}}));
  dir_.Write("graph/empty.txt", "loose in graph");
  Start();
  ASSERT_NE(g_ArchiveManager, nullptr);
  // archive.dat is the default pack and not part of the list, so it is not counted.
  ASSERT_EQ(g_ArchiveManager->PackCount(), 2u);

  EXPECT_EQ(Read(Path("both.txt")), "from ext1");
  EXPECT_EQ(Read(Path("graph\\Both.Txt")), "from ext1");  // base name only, any case
  EXPECT_EQ(Read(Path("only2.txt")), "ext2 only");
  EXPECT_EQ(Read(Path("base.txt")), "base");  // unknown to the directory: default pack
  // The directory names ext1 for it; its entry is empty, so nothing else is tried.
  EXPECT_EQ(Read(Path("empty.txt")), "<none>");

  char pack[kFilePathMax];
  ASSERT_TRUE(Arc_FindPack("some\\folder\\BOTH.txt", pack, sizeof pack));
  EXPECT_EQ(std::string(pack), Path("ext1.dat"));
  EXPECT_FALSE(Arc_FindPack("base.txt", pack, sizeof pack));
  EXPECT_FALSE(Arc_FindPack("both.txt", pack, 4));  // does not fit: no truncated path
}

TEST_F(PackDirTest, ShiftJisEntryNames) {
  // 0x95 0x5C ends in a backslash byte; 0x83 0x61 has a trail byte "a".
  dir_.Write("archive.ini", "file=ext.dat\n");
  dir_.Write("ext.dat", Pack({{"\x95\x5C.epa", "hyou"}, {"\x83\x61.txt", "small"}}));
  Start();
  // The 0x5C inside the character must not be taken for a folder separator, or the base name would
  // shrink to ".EPA".
  EXPECT_EQ(Read(Path("graph\\\x95\x5C.EPA")), "hyou");
  // Only the extension differs in case here; the trail byte 0x61 has to stay as it is.
  EXPECT_EQ(Read(Path("\x83\x61.TXT")), "small");
  EXPECT_EQ(Read(Path("\x83\x41.txt")), "<none>");  // another character, not another case
  char pack[kFilePathMax];
  EXPECT_TRUE(Arc_FindPack("graph\\\x95\x5C.epa", pack, sizeof pack));
  EXPECT_FALSE(Arc_FindPack("\x83\x41.txt", pack, sizeof pack));
}

TEST_F(PackDirTest, LooseFileBeatsEveryPack) {
  dir_.Write("archive.ini", "file=ext.dat\n");
  dir_.Write("ext.dat", Pack({{"scenario.dat", "packed"}}));
  dir_.Write("scenario.dat", "loose");
  Start();
  EXPECT_EQ(Read(Path("scenario.dat")), "loose");
}

TEST_F(PackDirTest, ArchiveIniCanComeFromArchiveDat) {
  dir_.Write("archive.dat", Pack({{"archive.ini", "file=ext.dat"}, {"a.txt", "archive"}}));
  dir_.Write("ext.dat", Pack({{"a.txt", "ext"}}));
  Start();
  // Both packs hold a.txt. Getting "ext" shows that the archive.ini inside archive.dat was found
  // and its listed pack searched first.
  EXPECT_EQ(Read(Path("a.txt")), "ext");
}

TEST_F(PackDirTest, MissingPackKeepsItsPlaceAndLaterPacksTheirNames) {
  dir_.Write("archive.ini", "file=missing.dat\nfile=ext.dat\n");
  dir_.Write("ext.dat", Pack({{"a.txt", "ext"}}));
  Start();
  // The missing pack still takes index 0 and ext.dat index 1. Entries refer to packs by index, so
  // dropping the missing one would shift every pack after it.
  ASSERT_EQ(g_ArchiveManager->PackCount(), 2u);
  EXPECT_EQ(g_ArchiveManager->PackPath(0), Path("missing.dat"));
  EXPECT_EQ(Read(Path("a.txt")), "ext");
}

TEST_F(PackDirTest, MalformedFileLineDropsAllPacks) {
  // The second line has no "=". It also cancels the correct line before it, so a.txt is not found
  // although ext.dat exists.
  dir_.Write("archive.ini", "file=ext.dat\nfile ext2.dat\n");
  dir_.Write("ext.dat", Pack({{"a.txt", "ext"}}));
  Start();
  EXPECT_EQ(g_ArchiveManager->PackCount(), 0u);
  EXPECT_EQ(Read(Path("a.txt")), "<none>");
}

TEST_F(PackDirTest, ArchiveIniCannotReachOutOfTheProgramFolder) {
  vstest::TempDir outer;
  outer.Write("evil.dat", Pack({{"a.txt", "outside"}}));
  dir_.Write("game/archive.ini", "file=../evil.dat\nfile=" + outer.path().string() + "/evil.dat\n");
  // Makes the subfolder the program folder, so dir_ itself now lies outside it and the evil.dat
  // written there is a real target for "../".
  File_SetProgramFolder((dir_.path() / "game").string().c_str());
  dir_.Write("evil.dat", Pack({{"a.txt", "parent folder"}}));
  Start();
  // Both targets exist and hold a.txt, so a count of 0 means the paths were refused, not that the
  // files were absent.
  EXPECT_EQ(g_ArchiveManager->EntryCount(), 0u);
  EXPECT_EQ(Read(Path("a.txt")), "<none>");
  EXPECT_EQ(Read(Path("..\\evil.dat")), "<none>");
}

TEST_F(PackDirTest, AddEntryRefusesUnknownPackIndex) {
  CArchiveManager m;
  EXPECT_FALSE(m.AddEntry(0, "a.txt"));
  EXPECT_EQ(m.AddPack("p1"), 0);
  EXPECT_EQ(m.AddPack("p2"), 1);
  EXPECT_TRUE(m.AddEntry(1, "a.txt"));
  EXPECT_TRUE(m.AddEntry(0, "A.TXT"));  // already present: keeps pack 1
  EXPECT_FALSE(m.AddEntry(2, "b.txt"));
  char out[16];
  ASSERT_TRUE(m.FindPack("dir\\a.Txt", out, sizeof out));
  // The name was first added for index 1, and the later add for index 0 reports success without
  // moving it.
  EXPECT_STREQ(out, "p2");
}

// Packs whose index lies about the file are refused whole or per entry and
// never read past.
TEST_F(PackDirTest, MalformedIndexesAreRefused) {
  const std::string good = Pack({{"a.txt", "AAAA"}, {"b.txt", "BBBB"}});
  // Where the offset and size pairs begin, after the header and both names. Each pair takes 8
  // bytes: a's size is at +4, b's offset at +8.
  const size_t pairs = kPackHeaderSize + 2 * kPackNameWidthWide;
  struct Case {
    const char* what;
    std::string bytes;
    const char* aText;  // what a.txt reads as
    const char* bText;
  };
  std::vector<Case> cases;
  cases.push_back({"intact", good, "AAAA", "BBBB"});
  {
    std::string s = good;
    PutU32(s, kPackCountOffset, 0xFFFFFFFFu);  // count x 40 overflows 32 bits
    cases.push_back({"overflowing count", s, "<none>", "<none>"});
  }
  {
    std::string s = good;
    // 0x06666667 x 40 is 2^32 + 24, so a 32-bit product would be 24 and seem to fit the file.
    PutU32(s, kPackCountOffset, 0x06666667u);  // x 40 wraps to a small number in 32 bits
    cases.push_back({"wrapping count", s, "<none>", "<none>"});
  }
  {
    std::string s = good;
    PutU32(s, pairs + 8, 0xFFFFFFF0u);  // b's offset + size past the end
    cases.push_back({"offset past end", s, "AAAA", "<none>"});
  }
  {
    std::string s = good;
    PutU32(s, pairs + 4, 0x7FFFFFFFu);  // a's size past the end
    cases.push_back({"size past end", s, "<none>", "BBBB"});
  }
  {
    std::string s = good;
    // Without a NUL in its field the name is refused, but only that entry is lost; b.txt still
    // reads.
    std::memset(&s[kPackHeaderSize], 'a', kPackNameWidthWide);  // a's name fills its field
    cases.push_back({"name without NUL", s, "<none>", "BBBB"});
  }
  cases.push_back({"truncated header", good.substr(0, 10), "<none>", "<none>"});
  // Cuts the file after a's offset, in the middle of the index, so the whole pack is refused and
  // not just the entry.
  cases.push_back({"truncated index", good.substr(0, pairs + 4), "<none>", "<none>"});
  for (const Case& c : cases) {
    dir_.Write("archive.ini", "file=ext.dat\n");
    dir_.Write("ext.dat", c.bytes);
    Start();
    EXPECT_EQ(Read(Path("a.txt")), c.aText) << c.what;
    EXPECT_EQ(Read(Path("b.txt")), c.bText) << c.what;
  }
}

TEST_F(PackDirTest, ShortReadOfATruncatedPackFails) {
  std::string s = Pack({{"a.txt", "0123456789"}});
  s.resize(s.size() - 3);
  // With a single entry the pair follows one name, and the size is its second word.
  PutU32(s, kPackHeaderSize + kPackNameWidthWide + 4, 10);  // keep the claimed size
  dir_.Write("ext.dat", s);
  Start();
  // The range check refuses the entry before any read.
  EXPECT_EQ(File_OpenInPack(Path("a.txt").c_str(), Path("ext.dat").c_str()), nullptr);
}

TEST_F(PackDirTest, EntryPositionsAreRelativeAndBounded) {
  dir_.Write("ext.dat", Pack({{"first.txt", "12345"}, {"second.txt", "abcdef"}}));
  Start();
  FileHandle* h = File_OpenInPack(Path("second.txt").c_str(), Path("ext.dat").c_str());
  ASSERT_NE(h, nullptr);
  char buf[8] = {};
  // The argument counts from the entry's start, but the result is the position in the pack file.
  EXPECT_EQ(File_Seek(h, 2), static_cast<int64_t>(h->baseOffset) + 2);
  EXPECT_TRUE(File_ReadBytes(h, buf, 0, 3));
  EXPECT_EQ(std::string(buf, 3), "cde");
  EXPECT_EQ(File_Seek(h, 0), static_cast<int64_t>(h->baseOffset));
  EXPECT_TRUE(File_ReadBytes(h, buf, 0, 1));
  EXPECT_EQ(buf[0], 'a');
  // A read past the entry's end delivers the rest of the entry only and fails.
  File_Seek(h, 4);
  std::memset(buf, 0, sizeof buf);
  // From position 4 only 2 of the 6 bytes remain: 8 are requested, 2 delivered, and the call
  // reports failure.
  EXPECT_FALSE(File_ReadBytes(h, buf, 0, 8));
  EXPECT_EQ(h->requested, 8u);
  EXPECT_EQ(h->delivered, 2u);
  EXPECT_EQ(std::string(buf), "ef");
  File_Close(h);

  h = File_OpenInPack(Path("first.txt").c_str(), Path("ext.dat").c_str());
  ASSERT_NE(h, nullptr);
  std::memset(buf, 0, sizeof buf);
  File_Seek(h, 0);
  EXPECT_TRUE(File_Read(h, buf));
  EXPECT_EQ(std::string(buf), "12345");  // nothing of the next entry
  File_Close(h);
}

}  // namespace
