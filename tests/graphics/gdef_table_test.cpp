// Graphic definitions: "graphic.bin" records checked against the file size,
// look-ups that hit the table ignoring case, the text fallback in "graph" and
// misses that leave the caller's record alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/def_records.h"
#include "graphics/gdef_format.h"
#include "graphics/gdef_table.h"
#include "tests/graphics/gcache_fixture.h"
#include "tools/gdef_writer.h"

using namespace gcache_test;

namespace {

// Checks where a graphic definition comes from: a binary table held in memory, or else a text file
// parsed at the lookup. The helper here builds a two-record table image with the project's own
// writer, and the tests load it whole, cut short or with a changed count, then look names up. A
// caller's record is filled with a known byte first, so that a failed lookup can be shown to have
// written nothing. The loaded table is shared state, and a refused image leaves it empty instead
// of keeping the former records.
std::vector<uint8_t> TwoDefinitions() {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(Tool::GraphicBin_Build({{"Face01", "src = face01.epa\r\nxpos = 100\r\nlayer = 3\r\n"},
                                      {"bg", "src = bg.epa\r\nblend = sky.epa, b_add, 1, 2\r\n"}},
                                     &image, &error))
      << error;
  return image;
}

class GdefTest : public CacheFixture {
 protected:
  // Fills the record with 0xAB, so that even a zero written to it shows. After a hit, a zero field
  // must therefore have been set by the lookup.
  std::unique_ptr<GraphicDef> Sentinel() {
    auto d = std::make_unique<GraphicDef>();
    std::memset(d.get(), 0xAB, sizeof(GraphicDef));
    return d;
  }
  // Compares raw bytes, padding included, because a miss must not write to the record at all.
  static bool Untouched(const GraphicDef& d) {
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    for (size_t i = 0; i < sizeof d; ++i)
      if (p[i] != 0xAB) return false;
    return true;
  }
};

TEST_F(GdefTest, TableLookupsIgnoreLetterCaseAndMissesLeaveTheRecord) {
  const std::vector<uint8_t> image = TwoDefinitions();
  ASSERT_TRUE(Tex_LoadDefTable(image.data(), image.size()));
  EXPECT_EQ(Tex_DefTableCount(), 2);
  auto d = Sentinel();
  ASSERT_TRUE(Tex_FindGraphicDef("FACE01", d.get()));
  EXPECT_STREQ(d->defName, "Face01");
  EXPECT_STREQ(d->sourceFile, "face01.epa");
  EXPECT_FLOAT_EQ(d->xPos, 100.0f);
  EXPECT_EQ(d->blendCode, 3);
  ASSERT_TRUE(Tex_FindGraphicDef("bg", d.get()));
  EXPECT_EQ(d->blendCount, 1);
  EXPECT_STREQ(d->blend[0].fileName, "sky.epa");

  auto miss = Sentinel();
  // One name is a letter short and one a letter long, so a match on the common beginning alone
  // would be caught.
  EXPECT_FALSE(Tex_FindGraphicDef("face0", miss.get()));
  EXPECT_FALSE(Tex_FindGraphicDef("face01x", miss.get()));
  EXPECT_FALSE(Tex_FindGraphicDef("", miss.get()));
  EXPECT_FALSE(Tex_FindGraphicDef(nullptr, miss.get()));
  EXPECT_FALSE(Tex_FindGraphicDef("bg", nullptr));
  EXPECT_TRUE(Untouched(*miss));
}

TEST_F(GdefTest, RecordsAreCheckedAgainstTheFileSize) {
  std::vector<uint8_t> image = TwoDefinitions();
  ASSERT_TRUE(Tex_LoadDefTable(image.data(), image.size()));
  // The count claims a third record that the file does not hold.
  image[kGraphicBinCountOffset] = 3;
  EXPECT_FALSE(Tex_LoadDefTable(image.data(), image.size()));
  EXPECT_EQ(Tex_DefTableCount(), 0);
  image[kGraphicBinCountOffset] = 2;
  EXPECT_FALSE(Tex_LoadDefTable(image.data(), image.size() - 1)) << "a cut last record";
  image[kGraphicBinCountOffset + 3] = 0x80;  // a count near 2^31
  // The count is now 0x80000002. Multiplied by an even record size in 32 bits it would wrap to the
  // size of two records, just what the file holds, so the check must not let the product overflow.
  EXPECT_FALSE(Tex_LoadDefTable(image.data(), image.size()));
  EXPECT_FALSE(Tex_LoadDefTable(image.data(), kGraphicBinHeaderSize - 1));
  EXPECT_FALSE(Tex_LoadDefTable(nullptr, 0));
  // A header alone with a count of 0 is a valid table without records.
  std::vector<uint8_t> empty(kGraphicBinHeaderSize, 0);
  EXPECT_TRUE(Tex_LoadDefTable(empty.data(), empty.size()));
  EXPECT_EQ(Tex_DefTableCount(), 0);
}

TEST_F(GdefTest, CacheStartLoadsGraphicBinFromTheProgramFolder) {
  const std::vector<uint8_t> image = TwoDefinitions();
  dir_.Write(kGraphicBinFile, std::string(image.begin(), image.end()));
  // The fixture started the cache before the file existed, so a restart is needed to pick it up.
  Tex_ShutdownCache();
  EXPECT_EQ(Tex_DefTableCount(), 0);
  Tex_InitCache();
  App_WireGraphicCache();
  EXPECT_EQ(Tex_DefTableCount(), 2);
  auto d = Sentinel();
  EXPECT_TRUE(Tex_FindGraphicDef("face01", d.get()));
}

TEST_F(GdefTest, TextDefinitionsAreParsedAtEveryLookupAndNeverCached) {
  dir_.Write("graph/extra.def", "src = one.epa\r\nxsize = 7\r\n");
  auto d = Sentinel();
  ASSERT_TRUE(Tex_FindGraphicDef("extra", d.get()));
  EXPECT_STREQ(d->sourceFile, "one.epa");
  EXPECT_EQ(d->width, 7);
  EXPECT_EQ(d->defName[0], 0);
  EXPECT_EQ(Tex_DefTableCount(), 0);
  dir_.Write("graph/extra.def", "src = two.epa\r\n");
  ASSERT_TRUE(Tex_FindGraphicDef("EXTRA", d.get()));
  EXPECT_STREQ(d->sourceFile, "two.epa");
  // The second text has no xsize; the 7 of the first lookup must not survive in the reused record.
  EXPECT_EQ(d->width, 0);

  // A text that does not parse is no definition, and the record stays as it was.
  dir_.Write("graph/broken.def", "xsize = 7\r\nvertex = 1, 2, 3\r\n");
  // The xsize line of this text is one that parsed above, but its 7 must not reach the record when
  // the text as a whole fails.
  auto kept = Sentinel();
  EXPECT_FALSE(Tex_FindGraphicDef("broken", kept.get()));
  EXPECT_TRUE(Untouched(*kept));
  // Names cannot leave the program folder.
  dir_.Write("secret.def", "src = s.epa\r\n");
  EXPECT_FALSE(Tex_FindGraphicDef("..\\secret", kept.get()));
  EXPECT_FALSE(Tex_FindGraphicDef(std::string(300, 'a').c_str(), kept.get()));
  EXPECT_TRUE(Untouched(*kept));
}

TEST_F(GdefTest, TheTableWinsOverTheText) {
  const std::vector<uint8_t> image = TwoDefinitions();
  ASSERT_TRUE(Tex_LoadDefTable(image.data(), image.size()));
  dir_.Write("graph/bg.def", "src = text.epa\r\n");
  auto d = Sentinel();
  // Both sources hold this name, and their different source files tell which one answered.
  ASSERT_TRUE(Tex_FindGraphicDef("BG", d.get()));
  EXPECT_STREQ(d->sourceFile, "bg.epa");
}

}  // namespace
