// The "graphic.bin" writer: records in source order with their names, the
// header our reader ignores, and refused inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/base/def_records.h"
#include "graphics/gdef_format.h"
#include "tests/support/test_support.h"
#include "tools/gdef_writer.h"

namespace {

// Builds two records and reads the second straight from its offset, which shows both the record
// stride and that the source order is kept.
TEST(GdefWriter, RecordsFollowTheSourcesFieldByField) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(Tool::GraphicBin_Build({{"one", "xsize = 5\r\n"}, {"two", "ysize = 6\r\nname = b\r\n"}}, &image, &error))
      << error;
  // Stops the test on a wrong size, since the reads below index into the image at fixed offsets.
  ASSERT_EQ(image.size(), kGraphicBinHeaderSize + 2 * kGraphicDefSize);
  EXPECT_EQ(std::memcmp(image.data(), kGraphicBinMagic, sizeof kGraphicBinMagic), 0);
  EXPECT_EQ(image[kGraphicBinVersionOffset], kGraphicBinVersion);
  EXPECT_EQ(image[kGraphicBinCountOffset], 2);
  auto def = std::make_unique<GraphicDef>();
  ASSERT_TRUE(Def_ReadGraphicDef(image.data() + kGraphicBinHeaderSize + kGraphicDefSize, kGraphicDefSize, def.get()));
  // The name given with the source and the "name" key of its text go to separate fields: defName
  // is "two" while name is "b".
  EXPECT_STREQ(def->defName, "two");
  EXPECT_EQ(def->height, 6);
  EXPECT_STREQ(def->name, "b");
  std::vector<std::string> names;
  ASSERT_TRUE(Tool::GraphicBin_List(image.data(), image.size(), &names, &error));
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
  // An image one byte short of its last record is refused as a whole.
  EXPECT_FALSE(Tool::GraphicBin_List(image.data(), image.size() - 1, &names, &error));
}

TEST(GdefWriter, RefusesBadNamesTwiceGivenNamesAndBrokenTexts) {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_FALSE(Tool::GraphicBin_Build({{"", "xsize = 1"}}, &image, &error));
  EXPECT_FALSE(Tool::GraphicBin_Build({{std::string(32, 'n'), "xsize = 1"}}, &image, &error));
  // The longest name that is accepted: 31 characters pass and 32 do not.
  EXPECT_TRUE(Tool::GraphicBin_Build({{std::string(31, 'n'), "xsize = 1"}}, &image, &error));
  // Names that differ only in case count as the same name.
  EXPECT_FALSE(Tool::GraphicBin_Build({{"Face", "xsize = 1"}, {"FACE", "xsize = 2"}}, &image, &error));
  EXPECT_NE(error.find("twice"), std::string::npos);
  EXPECT_FALSE(Tool::GraphicBin_Build({{"v", "vertex = 1, 2"}}, &image, &error));
  // With many sources in one build the error has to say which text is broken, so it quotes the
  // definition's name.
  EXPECT_NE(error.find("\"v\""), std::string::npos);
}

// A folder yields its .def files sorted by name, with the extension matched in any case and
// subfolders left out, so "c" does not appear. Arguments keep their order, which puts the single
// file after the folder's two. A path that does not exist fails the call.
TEST(GdefWriter, CollectsDefinitionFilesFromFoldersInNameOrder) {
  vstest::TempDir dir;
  dir.Write("defs/b.def", "xsize = 2\r\n");
  dir.Write("defs/a.DEF", "xsize = 1\r\n");
  dir.Write("defs/notes.txt", "not a definition");
  dir.Write("defs/sub/c.def", "xsize = 3\r\n");
  dir.Write("single.def", "xsize = 4\r\n");
  std::vector<Tool::GraphicDefSource> sources;
  std::string error;
  ASSERT_TRUE(Tool::GraphicBin_CollectSources({(dir.path() / "defs").string(), (dir.path() / "single.def").string()},
                                              &sources, &error))
      << error;
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].name, "a");
  EXPECT_EQ(sources[1].name, "b");
  EXPECT_EQ(sources[2].name, "single");
  // The text is kept byte for byte, including its CR LF.
  EXPECT_EQ(sources[2].text, "xsize = 4\r\n");
  EXPECT_FALSE(Tool::GraphicBin_CollectSources({(dir.path() / "missing.def").string()}, &sources, &error));
}

}  // namespace

namespace {

TEST(GraphicBinLint, NamesTheLinesTheGamePassesOverOrReadsAsAnotherKey) {
  const struct {
    const char* text;
    std::vector<std::string> messages;
  } kCases[] = {
      {"type = background\r\n; comment\r\n\r\nxpos = 4\r\n", {}},
      {"  ypos=1\nbogus = 1\n", {"a.def: line 2: unknown key \"bogus\" (the game passes over this line)"}},
      {"scale = 1\nxpos2 = 4\n", {"a.def: line 2: \"xpos2\" is read as the key \"xpos\""}},
      {"\n\nalpha 3", {"a.def: line 3: \"alpha\" has no \"=\" (the game passes over this line)"}},
  };
  for (const auto& c : kCases) {
    // The messages start with the third field, the file "a.def", and not with the definition's
    // name "a".
    Tool::GraphicDefSource s{"a", c.text, "a.def"};
    EXPECT_EQ(Tool::GraphicBin_Lint(s), c.messages) << c.text;
  }
}

}  // namespace
