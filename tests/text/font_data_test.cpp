// Prerendered font files: loading, lookup rules and malformed headers (random
// damage is the font data fuzz target's, tests/fuzz/fuzz_fontdata.cpp).
#include "text/font_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <map>
#include <set>

#include "core/base/file_layer.h"
#include "tests/support/test_support.h"
#include "text/font_data_format.h"
#include "tools/font_writer.h"
#include "tools/tool_common.h"

namespace {

// Builds font files in memory with CFontDataWriter and checks what the loader and the glyph lookup
// make of them. Most tests fill the fixture's map of names, call Load and then query the loaded
// files; others hand raw bytes straight to a FontDataFile. The loaded files are global state, so
// the fixture frees them both before and after a test. The last test takes the real file layer
// instead, with a temporary program folder.
constexpr uint16_t kWordA = 0x41;
constexpr uint16_t kWordHiraganaA = 0xA082;
constexpr uint16_t kCustom7 = kGlyphCustomBase + 7;

std::vector<uint8_t> Filled(int w, int h, uint8_t value) {
  return std::vector<uint8_t>(static_cast<size_t>(w) * h, value);
}

// A file of the size with 'A', あ and custom glyph 7, each filled with a
// recognisable value.
std::vector<uint8_t> MakeFile(int size, uint8_t tag) {
  // The glyphs hold tag, tag + 1 and tag + 2, so one byte tells both the file and the glyph: 22
  // can only be custom glyph 7 of a file made with tag 20.
  CFontDataWriter w(size);
  EXPECT_TRUE(w.Add(kWordA, Filled(FontData_SingleWidth(size), size, tag)));
  EXPECT_TRUE(w.Add(kWordHiraganaA, Filled(size, size, tag + 1)));
  EXPECT_TRUE(w.Add(kCustom7, Filled(size, size, tag + 2)));
  return w.Serialize();
}


class FontDataTest : public ::testing::Test {
 protected:
  void SetUp() override { Font_FreePrerenderedData(); }
  void TearDown() override { Font_FreePrerenderedData(); }

  std::map<std::string, std::vector<uint8_t>> files;
  // Names listed here report Failed even if they are also in files.
  std::set<std::string> unreadable;
  // Every name the loader requests, in order, which shows how far it got.
  std::vector<std::string> asked;

  // The reader tells two kinds of absence apart: Missing is a gap that the loader passes over,
  // while Failed ends the loading and makes it return false.
  bool Load() {
    return Font_LoadPrerenderedDataWith([this](const std::string& name, std::vector<uint8_t>& out) {
      asked.push_back(name);
      if (unreadable.count(name)) return FontDataRead::Failed;
      auto it = files.find(name);
      if (it == files.end()) return FontDataRead::Missing;
      out = it->second;
      return FontDataRead::Found;
    });
  }
};

TEST_F(FontDataTest, NamesHaveThreeDigits) {
  EXPECT_EQ(Font_DataFileName(0), "fontdata.000");
  EXPECT_EQ(Font_DataFileName(42), "fontdata.042");
  EXPECT_EQ(Font_DataFileName(99), "fontdata.099");
}

TEST_F(FontDataTest, LoadsEveryFileAndSkipsGaps) {
  files["fontdata.001"] = MakeFile(24, 10);
  files["fontdata.006"] = MakeFile(28, 20);  // fontdata.005 is missing
  ASSERT_TRUE(Load());
  // Gaps do not stop the search: all of the numbers 0 to 99 are tried.
  EXPECT_EQ(asked.size(), 100u);
  EXPECT_EQ(Font_PrerenderedFileCount(), 2);
  const FontDataFile* f = Font_GetPrerenderedFile(6);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->glyphCount(), 3);
  EXPECT_EQ(f->glyphSize(), 28);
  EXPECT_EQ(f->singleWidth(), 14);
  EXPECT_EQ(f->doubleBytes(), 28 * 28);
  EXPECT_EQ(f->singleBytes(), 14 * 28);
}

TEST_F(FontDataTest, KindWordMustEqualTheFileNumber) {
  files["fontdata.001"] = MakeFile(24, 10);
  ASSERT_TRUE(Load());
  int size = 0, bytes = 0, single = 0;
  // For a single-width code the byte count is that of the narrow bitmap, 12 * 24 = 288, while the
  // size is still the full 24.
  const uint8_t* a = Font_FindPrerenderedGlyph(1, kWordA, &size, &bytes, &single);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(size, 24);
  EXPECT_EQ(bytes, 12 * 24);
  EXPECT_EQ(single, 12);
  const uint8_t* kana = Font_FindPrerenderedGlyph(1, kWordHiraganaA, &size, &bytes, nullptr);
  ASSERT_NE(kana, nullptr);
  // The last byte of the 576 shows that the pointer covers a whole double-width bitmap.
  EXPECT_EQ(kana[24 * 24 - 1], 11);
  EXPECT_EQ(bytes, 24 * 24);
  EXPECT_TRUE(Font_HasPrerenderedFont(1, kWordA));
  // Bold kind 1 is another word: it is rendered from the face, never from fontdata.001.
  EXPECT_FALSE(Font_HasPrerenderedFont(0x10001, kWordA));
  EXPECT_EQ(Font_FindPrerenderedGlyph(0x10001, kWordA, &size, nullptr, nullptr), nullptr);
  EXPECT_FALSE(Font_HasPrerenderedFont(2, kWordA));
  // A code the file lacks: none, but the file's size is still reported.
  size = 0;
  EXPECT_EQ(Font_FindPrerenderedGlyph(1, 'Z', &size, nullptr, nullptr), nullptr);
  EXPECT_EQ(size, 24);
}

// For custom codes the size argument is an input that picks the file, and the kind is ignored.
// Kind 2 has no file here, yet size 28 leads to fontdata.008 and the value 20 + 2 = 22; kind 8
// with size 24 leads to fontdata.003 and 10 + 2 = 12.
TEST_F(FontDataTest, CustomGlyphsAreFoundBySizeWhateverTheKind) {
  files["fontdata.003"] = MakeFile(24, 10);
  files["fontdata.008"] = MakeFile(28, 20);
  ASSERT_TRUE(Load());
  EXPECT_TRUE(Font_HasPrerenderedFont(2, kCustom7));  // every kind has custom codes
  int size = 28, bytes = 0;
  const uint8_t* g = Font_FindPrerenderedGlyph(2, kCustom7, &size, &bytes, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g[0], 22);
  EXPECT_EQ(size, 28);
  EXPECT_EQ(bytes, 28 * 28);
  size = 24;
  g = Font_FindPrerenderedGlyph(8, kCustom7, &size, nullptr, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g[0], 12);
  // Kind 3 does have a file, but its size is 24, so it is not used as a fallback.
  size = 20;  // no file of that size
  EXPECT_EQ(Font_FindPrerenderedGlyph(3, kCustom7, &size, nullptr, nullptr), nullptr);
  size = 24;
  EXPECT_EQ(Font_FindPrerenderedGlyph(3, kGlyphCustomBase + 8, &size, nullptr, nullptr), nullptr);
}

TEST_F(FontDataTest, AFileThatCannotBeReadEndsTheLoading) {
  files["fontdata.002"] = MakeFile(24, 10);
  files["fontdata.040"] = MakeFile(24, 10);
  unreadable.insert("fontdata.010");
  EXPECT_FALSE(Load());
  // Files are read in ascending order, so number 10 is the last one asked for and number 40 is
  // never reached.
  EXPECT_EQ(asked.back(), "fontdata.010");
  EXPECT_NE(Font_GetPrerenderedFile(2), nullptr);  // loaded before the failure: kept
  EXPECT_EQ(Font_GetPrerenderedFile(40), nullptr);
}

// Overwrites four bytes in little-endian order; the caller must make sure that at + 4 lies within
// the buffer.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(FontDataTest, MalformedHeadersAreRefused) {
  // Each case breaks one thing in a valid file of three glyphs of size 16. A count of 4 therefore
  // overruns the data by one record, and the bitmap sizes 255 and 127 are one byte short of 16 *
  // 16 and 8 * 16.
  const std::vector<uint8_t> good = MakeFile(16, 1);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"shorter than the header", [](auto& b) { b.resize(31); }},
      {"glyph count beyond the file", [](auto& b) { PutU32(b, kFontDataOffsetCount, 4); }},
      {"huge glyph count", [](auto& b) { PutU32(b, kFontDataOffsetCount, 0xFFFFFFFF); }},
      {"last record cut short", [](auto& b) { b.pop_back(); }},
      {"glyph size 0", [](auto& b) { PutU32(b, kFontDataOffsetSize, 0); }},
      {"glyph size 251", [](auto& b) { PutU32(b, kFontDataOffsetSize, 251); }},
      {"double bitmaps smaller than a cell",
       [](auto& b) { PutU32(b, kFontDataOffsetDoubleBytes, 16 * 16 - 1); }},
      {"single bitmaps smaller than a cell",
       [](auto& b) { PutU32(b, kFontDataOffsetSingleBytes, 8 * 16 - 1); }},
      {"single width wider than the glyph",
       [](auto& b) { PutU32(b, kFontDataOffsetSingleWidth, 17); }},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps the damage from adding up.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    FontDataFile f;
    std::string error;
    // A refused file must leave an empty object with a reason in error, so that lookups on it find
    // nothing.
    EXPECT_FALSE(f.Load(3, bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(f.glyphCount(), 0) << c.what;
    EXPECT_EQ(f.FindGlyph(kWordA), nullptr) << c.what;

    Font_FreePrerenderedData();
    files.clear();
    files["fontdata.003"] = bytes;
    files["fontdata.004"] = good;
    // The same bytes go through the loader: damage in file 3 ends the loading, so the good file 4
    // behind it is not loaded either.
    EXPECT_FALSE(Load()) << c.what;
    EXPECT_EQ(Font_PrerenderedFileCount(), 0) << c.what;
  }
  FontDataFile f;
  EXPECT_TRUE(f.Load(3, good));
  // Glyph size 250 still fits a page, and an empty file is fine.
  CFontDataWriter big(250);
  // Loading into the same object again replaces its contents. 250 is the largest size accepted, as
  // 251 is refused above.
  EXPECT_TRUE(f.Load(5, big.Serialize()));
  EXPECT_EQ(f.glyphSize(), 250);
}

// The codes are added unsorted and one of them twice, so lookup may not depend on the order of
// records in the file. The duplicate still counts as a glyph, which gives 4.
TEST_F(FontDataTest, TheFirstRecordOfACodeWins) {
  CFontDataWriter w(8);
  w.Add(kCustom7, Filled(8, 8, 1));
  w.Add(kWordA, Filled(4, 8, 2));
  w.Add(kCustom7, Filled(8, 8, 3));
  w.Add(0x20, Filled(4, 8, 4));
  FontDataFile f;
  ASSERT_TRUE(f.Load(1, w.Serialize()));
  EXPECT_EQ(f.glyphCount(), 4);
  EXPECT_EQ(f.FindGlyph(kCustom7)[0], 1);
  EXPECT_EQ(f.FindGlyph(0x20)[0], 4);
  EXPECT_EQ(f.FindGlyph(kWordA)[31], 2);
  EXPECT_EQ(f.FindGlyph(0x21), nullptr);
}

TEST_F(FontDataTest, WriterRefusesBitmapsOfTheWrongSize) {
  CFontDataWriter w(20);
  EXPECT_FALSE(w.Add(kWordA, Filled(20, 20, 1)));         // single width wants 10 x 20
  EXPECT_FALSE(w.Add(kWordHiraganaA, Filled(10, 20, 1)));  // double width wants 20 x 20
  EXPECT_TRUE(w.Add(kWordA, Filled(10, 20, 1)));
  w.AddDashPieces();
  // One accepted glyph plus three dash pieces; the two refused bitmaps added nothing.
  EXPECT_EQ(w.glyphCount(), 4);
  FontDataFile f;
  ASSERT_TRUE(f.Load(0, w.Serialize()));
  const uint8_t* mid = f.FindGlyph(kGlyphCustomBase + 0x65);
  ASSERT_NE(mid, nullptr);
  // The middle piece is a bar across the whole cell.
  int row = -1;
  // Looks down the left column for the first fully covered row, which is the bar's height in the
  // cell; row stays -1 if there is none.
  for (int y = 0; y < 20 && row < 0; ++y)
    if (mid[y * 20] == 255) row = y;
  ASSERT_GE(row, 0);
  EXPECT_EQ(mid[row * 20 + 19], 255);
  const uint8_t* start = f.FindGlyph(kGlyphCustomBase + 0x64);
  ASSERT_NE(start, nullptr);
  // The start piece is empty at its left edge and solid at its right edge, in the same row as the
  // middle piece, so the two join without a gap.
  EXPECT_EQ(start[row * 20], 0);
  EXPECT_EQ(start[row * 20 + 19], 255);
}

TEST_F(FontDataTest, WriterFileRoundTripsThroughDisk) {
  vstest::TempDir dir;
  CFontDataWriter w(12);
  ASSERT_TRUE(w.AddFromFont(1, kWordHiraganaA));
  const std::string path = (dir.path() / "fontdata.012").string();
  ASSERT_TRUE(w.WriteFile(path));
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(Tool::ReadFile(path, bytes));
  FontDataFile f;
  ASSERT_TRUE(f.Load(12, std::vector<uint8_t>(bytes.begin(), bytes.end())));
  const uint8_t* g = f.FindGlyph(kWordHiraganaA);
  ASSERT_NE(g, nullptr);
  int ink = 0;
  // Counts inked pixels over the 12 x 12 cell. The limit is loose because the exact shape depends
  // on the font.
  for (int i = 0; i < 144; ++i) ink += g[i] != 0;
  EXPECT_GT(ink, 10);
}

}  // namespace

namespace {

// The game's own path: the files come through the file layer, loose files of
// the program folder first.
TEST(FontDataFiles, LoadThroughTheFileLayer) {
  Font_FreePrerenderedData();
  vstest::TempDir dir;
  const std::vector<uint8_t> bytes = MakeFile(16, 30);
  dir.Write("fontdata.002", std::string(bytes.begin(), bytes.end()));
  dir.Write("fontdata.011", std::string(bytes.begin(), bytes.begin() + 20));  // malformed
  // The program folder is global, so the old one is kept and put back at the end.
  const std::string previous = File_GetProgramFolder();
  File_SetProgramFolder(dir.path().string().c_str());
  File_InitLock();
  File_InitFolderIndex();
  // The damaged file says so on stderr, once per name; the missing numbers
  // are no error (the files are optional) and say nothing.
  File_ForgetReports();
  testing::internal::CaptureStderr();
  // Loading runs twice with a free in between: the second run meets the damaged file again but
  // must not report it again, hence the single newline counted below.
  EXPECT_FALSE(Font_LoadPrerenderedData());
  Font_FreePrerenderedData();
  EXPECT_FALSE(Font_LoadPrerenderedData());
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(err.rfind("fontdata.011: font data damaged: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // File 2 comes before the damaged file 11 and stays loaded although the call returned false.
  const FontDataFile* f = Font_GetPrerenderedFile(2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->glyphSize(), 16);
  EXPECT_EQ(Font_GetPrerenderedFile(11), nullptr);
  File_FreeFolderIndex();
  File_SetProgramFolder(previous.c_str());
  Font_FreePrerenderedData();
}

}  // namespace
