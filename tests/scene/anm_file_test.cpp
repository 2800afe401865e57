// ANM loader: layout per version, the image table, name templates, stream walk.
#include <cstring>

#include "core/base/file_layer.h"
#include "scene/anm_file.h"
#include "tests/scene/anm_fixture.h"
#include "tests/support/test_support.h"

namespace anmtest {
namespace {

// Builds an ANM image by hand (independent of the writer): magic, count,
// section offsets, entries, then the stream words.
std::vector<uint8_t> RawAnm(int version, std::vector<uint32_t> sections,
                            std::vector<std::pair<uint8_t, std::string>> entries,
                            std::vector<uint32_t> words, int64_t count = -1) {
  std::vector<uint8_t> b;
  // Appends a word with its low byte first, so 0x01020304 becomes 04 03 02 01.
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  for (char c : {'A', 'N', 'M', char('0' + version)}) b.push_back(uint8_t(c));
  // A negative count means the true number of entries; any other value is written as given, which
  // lets a test claim more entries than the image holds.
  put(count >= 0 ? uint32_t(count) : uint32_t(entries.size()));
  for (uint32_t s : sections) put(s);
  for (auto& [slot, name] : entries) {
    b.push_back(slot);
    // With the slot byte this makes a 32-byte entry. At most 30 characters are copied, so the last
    // byte stays zero and the name is terminated.
    char field[31] = {};
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 30));
    for (char c : field) b.push_back(uint8_t(c));
  }
  for (uint32_t w : words) put(w);
  return b;
}

class AnmFileTest : public AnmTest {};

TEST_F(AnmFileTest, SectionsAndEntriesSitWhereTheVersionSays) {
  struct Case {
    int version;
    uint32_t sections;
    uint32_t entriesAt;
  };
  // The entries follow 8 bytes of magic and count plus 4 bytes per section: 8 + 4 * 2 = 16, 8 + 4
  // * 6 = 32 and 8 + 4 * 10 = 48.
  for (const Case c : {Case{1, 2, 16}, Case{2, 6, 32}, Case{3, 6, 32}, Case{4, 10, 48}}) {
    std::vector<uint32_t> offs;
    // The single entry takes 32 bytes and each section gets a one-word stream behind it, so
    // version 1 has its sections at 48 and 52.
    for (uint32_t s = 0; s < c.sections; ++s) offs.push_back(c.entriesAt + 32 + 4 * s);
    auto img = RawAnm(c.version, offs, {{0, "a.epa"}}, std::vector<uint32_t>(c.sections, 0));
    EXPECT_EQ(Anm_EntriesOffset(c.version), c.entriesAt);
    AnmHeader h;
    ASSERT_EQ(Anm_LoadMemory(img.data(), uint32_t(img.size()), &h, 0, nullptr), 1) << c.version;
    EXPECT_EQ(h.version, c.version);
    EXPECT_STREQ(h.imageNames[0], "a.epa") << c.version;
    for (uint32_t s = 0; s < kAnmMaxSections; ++s) {
      // Sections that the version does not have must read as absent, not as zero or leftover
      // offsets.
      const int64_t want = s < c.sections ? int64_t(c.entriesAt + 32 + 4 * s) : kAnmNoSection;
      EXPECT_EQ(h.sections[s], want) << "version " << c.version << " section " << s;
    }
    EXPECT_STREQ(h.name, "") << "a memory image has no name";
  }
}

TEST_F(AnmFileTest, LaterEntryForASlotReplacesTheEarlierAndNameOnlyLoadsNothing) {
  // Three entries of 32 bytes put the stream at 112. Slot byte 0x13 stores its name in slot 3, and
  // its 0x10 bit keeps the loader from asking for a graphic.
  auto img = RawAnm(1, {16 + 32 * 3, 0},
                    {{0x00, "first.epa"}, {0x00, "second.epa"}, {0x13, "se_click"}}, {0});
  AnmHeader h;
  ASSERT_EQ(Anm_LoadMemory(img.data(), uint32_t(img.size()), &h, 0, nullptr), 1);
  EXPECT_STREQ(h.imageNames[0], "second.epa");
  EXPECT_EQ(h.images[0], FakeGraphic("second.epa"));
  EXPECT_EQ(Rec().refs[FakeGraphic("first.epa")], 0) << "the replaced image is released";
  EXPECT_STREQ(h.imageNames[3], "se_click");
  EXPECT_EQ(h.images[3], nullptr);
  EXPECT_EQ(Rec().loads, (std::vector<std::string>{"first.epa", "second.epa"}));
  Rec().refs[FakeGraphic("second.epa")] = 0;
}

TEST_F(AnmFileTest, NameTemplatesExpandAndFail) {
  // The character after P picks the value, counting from '1': P1 is 7, P2 is 987, and ':' follows
  // '9' in ASCII, so P: is the tenth value, 42.
  AnmTemplateContext ctx{"bgm_field", {7, 987, 0, -4, 123456789, 1000000000, 0, 0, 0, 42}};
  struct Case {
    const char* templ;
    const char* out;  // null: the template fails
  };
  // DEFL and DEFR keep characters from the left or right of the default name, and a count beyond
  // its length keeps it whole. D and U both pad with zeros, but when the number is too long D
  // keeps its last digits and U its first: 987 gives 87 for D2 and 98 for U2.
  const Case cases[] = {
      {"%DEF%_a", "bgm_field_a"},
      {"%defL3%.epa", "bgm.epa"},
      {"x%DEFR5%", "xfield"},
      {"%DEFR99%", "bgm_field"},
      {"%DEFL0%x", "x"},
      {"f%P1D3%.epa", "f007.epa"},
      {"f%P1%.epa", "f7.epa"},
      {"%P2U2%", "98"},
      {"%P2D2%", "87"},
      {"%P2D4%", "0987"},
      {"%p2u4%", "0987"},
      {"%P2%", "987"},
      {"%P3%", "0"},
      {"%P5%", "123456789"},
      {"%P:%", "42"},
      {"plain.epa", "plain.epa"},
      {"a%Q%", nullptr},
      {"a%%", nullptr},
      {"%DEFL3", nullptr},
      {"%DEFX%", nullptr},
      {"%P0%", nullptr},
      {"%P1D0%", nullptr},
      {"%P1D10%", nullptr},
      {"%P1D3", nullptr},
      {"%P6%", nullptr},   // ten digits
      {"%P4%", nullptr},   // negative
      {"%", nullptr},
      // 9 + 6 * 9 = 63 characters fit; one more does not.
      {"%DEF%%DEF%%DEF%%DEF%%DEF%%DEF%%DEF%", "bgm_fieldbgm_fieldbgm_fieldbgm_fieldbgm_fieldbgm_fieldbgm_field"},
      {"%DEF%%DEF%%DEF%%DEF%%DEF%%DEF%%DEF%x", nullptr},
  };
  for (const Case& c : cases) {
    char out[kAnmSlotNameBytes];
    // The filler shows that a failing template writes an empty string itself rather than leaving
    // the buffer untouched.
    std::memset(out, 'z', sizeof out);
    const bool ok = Anm_ExpandImageName(out, c.templ, &ctx);
    EXPECT_EQ(ok, c.out != nullptr) << c.templ;
    EXPECT_STREQ(out, c.out ? c.out : "") << c.templ;
  }
}

TEST_F(AnmFileTest, FailingTemplateSkipsOnlyItsEntry) {
  auto img = RawAnm(1, {16 + 32 * 3, 0}, {{0, "a%Q%"}, {1, "%DEF%_b.epa"}, {2, "x%P1%"}}, {0});
  AnmTemplateContext ctx{"btn", {5}};
  AnmHeader h;
  // The load still succeeds although entry 0 cannot be expanded; its slot stays empty and the
  // entries after it are handled normally.
  ASSERT_EQ(Anm_LoadMemory(img.data(), uint32_t(img.size()), &h, 0, &ctx), 1);
  EXPECT_STREQ(h.imageNames[0], "");
  EXPECT_EQ(h.images[0], nullptr);
  EXPECT_STREQ(h.imageNames[1], "btn_b.epa");
  EXPECT_STREQ(h.imageNames[2], "x5");
  // Without a context the names are copied as they stand.
  AnmHeader raw;
  ASSERT_EQ(Anm_LoadMemory(img.data(), uint32_t(img.size()), &raw, 0, nullptr), 1);
  EXPECT_STREQ(raw.imageNames[0], "a%Q%");
  for (auto& [g, n] : Rec().refs) n = 0;
}

TEST_F(AnmFileTest, TransformOnlyFollowsTheStreams) {
  AnmHeader h;
  // There are no entries, so both sections start at 16, right behind the header. The 0 ends the
  // stream before the walk can reach the 6, which is the copy command.
  auto still = RawAnm(1, {16, 16}, {}, {0, 6});
  ASSERT_EQ(Anm_LoadMemory(still.data(), uint32_t(still.size()), &h, 0, nullptr), 1);
  EXPECT_TRUE(Anm_IsTransformOnly(&h));
  // 23 takes one operand (1 here), so the walk reaches the copy command.
  auto frames = RawAnm(1, {16, 16}, {}, {23, 1, 6, 0, 0, 0, 1, 1, 0, 0, 0});
  ASSERT_EQ(Anm_LoadMemory(frames.data(), uint32_t(frames.size()), &h, 0, nullptr), 1);
  EXPECT_FALSE(Anm_IsTransformOnly(&h));
  // The length of an unknown command cannot be known, so the walk stops there and the 6 behind it
  // does not count.
  auto unknown = RawAnm(1, {16, 16}, {}, {0x999, 6});
  ASSERT_EQ(Anm_LoadMemory(unknown.data(), uint32_t(unknown.size()), &h, 0, nullptr), 1);
  EXPECT_TRUE(Anm_IsTransformOnly(&h));
  EXPECT_TRUE(Anm_IsTransformOnly(nullptr));
}

TEST_F(AnmFileTest, DamagedFilesAreCheckedAgainstTheirSize) {
  AnmHeader h;
  // Unknown magic and truncated headers.
  auto bad = RawAnm(5, {16, 16}, {}, {0});
  EXPECT_EQ(Anm_LoadMemory(bad.data(), uint32_t(bad.size()), &h, 0, nullptr), 0);
  EXPECT_EQ(h.version, 0);
  auto v4 = RawAnm(4, {48, 48, 48, 48, 48, 48, 48, 48, 48, 48}, {}, {0});
  // A version 4 header needs 48 bytes, so 40 cuts into its section offsets and 3 cuts into the
  // magic.
  EXPECT_EQ(Anm_LoadMemory(v4.data(), 40, &h, 0, nullptr), 0);
  EXPECT_EQ(Anm_LoadMemory(v4.data(), 3, &h, 0, nullptr), 0);
  // A count beyond the file reads the entries that fit; a slot of 10 or more is refused.
  auto many = RawAnm(1, {16 + 64, 0}, {{0x0A, "ten.epa"}, {0x01, "one.epa"}}, {0}, 1000);
  // The file is 16 + 64 + 4 = 84 bytes, so after two entries only 4 bytes remain, too few for a
  // third despite the count of 1000.
  ASSERT_EQ(Anm_LoadMemory(many.data(), uint32_t(many.size()), &h, 0, nullptr), 1);
  EXPECT_STREQ(h.imageNames[1], "one.epa");
  for (int s = 0; s < 10; ++s) {
    if (s == 1) continue;
    EXPECT_STREQ(h.imageNames[s], "") << s;
  }
  EXPECT_EQ(Rec().loads, (std::vector<std::string>{"one.epa"}));
  // A section offset beyond the file stays present but holds nothing to run.
  auto far = RawAnm(1, {100000, 16}, {}, {0});
  ASSERT_EQ(Anm_LoadMemory(far.data(), uint32_t(far.size()), &h, 0, nullptr), 1);
  EXPECT_NE(h.sections[0], kAnmNoSection);
  uint32_t w;
  // The offset 100000 is kept as given, and it is the read that checks it against the 20-byte
  // file.
  EXPECT_FALSE(h.ReadWord(h.sections[0], &w));
  EXPECT_TRUE(Anm_IsTransformOnly(&h));
  for (auto& [g, n] : Rec().refs) n = 0;
}

TEST_F(AnmFileTest, LoadFileReadsTheGraphFolderAndKeepsTheName) {
  vstest::TempDir dir;
  // The program folder is global state, so it is saved here and put back at the end for the tests
  // that follow.
  const std::string saved = File_GetProgramFolder();
  auto img = RawAnm(1, {16, 16}, {}, {7, 5, 0, 0, 0});
  dir.Write("graph/walk.anm", std::string(img.begin(), img.end()));
  File_SetProgramFolder(dir.path().string().c_str());
  AnmHeader h;
  // The caller passes the bare name; the loader looks in the graph folder below the program
  // folder, yet the header keeps the name as passed.
  EXPECT_EQ(Anm_LoadFile("walk.anm", &h, 0, nullptr), 1);
  EXPECT_EQ(h.version, 1);
  EXPECT_STREQ(h.name, "walk.anm");
  ASSERT_TRUE(h.owned);
  EXPECT_EQ(h.size, img.size());
  AnmHeader missing;
  EXPECT_EQ(Anm_LoadFile("nothere.anm", &missing, 0, nullptr), 0);
  EXPECT_EQ(missing.version, 0);
  // Eight bytes are enough for a magic and a count, so the refusal comes from the magic and not
  // from the length.
  dir.Write("graph/junk.anm", "JUNK0000");
  EXPECT_EQ(Anm_LoadFile("junk.anm", &missing, 0, nullptr), 0);
  EXPECT_EQ(missing.version, 0);
  EXPECT_FALSE(missing.owned) << "nothing of a file with an unknown magic is kept";
  File_SetProgramFolder(saved.c_str());
}

}  // namespace
}  // namespace anmtest
