// The font data writer's inputs: glyphs rendered from faces and PGM images.
#include "tools/font_writer.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "text/font_data.h"
#include "text/font_data_format.h"

namespace {

TEST(FontWriter, ReadsBinaryGreyPgmOnly) {
  vstest::TempDir dir;
  // Six samples running 0, 40 up to 200 for a 3 x 2 picture. The last one is above 127, so the
  // check on out[5] also shows that samples come back unsigned.
  std::string pixels(6, '\0');
  for (int i = 0; i < 6; ++i) pixels[i] = static_cast<char>(i * 40);
  // Each refused case breaks one thing. The 16-bit file carries the pixels twice, giving it the
  // full 12 bytes its header asks for, so it is refused for its depth and not for being short.
  struct {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"plain", "P5 3 2 255\n" + pixels, true},
      {"comment", "P5\n# made by hand\n3 2\n255\n" + pixels, true},
      {"ascii form", "P2 3 2 255\n0 40 80 120 160 200\n", false},
      {"16-bit", "P5 3 2 65535\n" + pixels + pixels, false},
      {"cut short", "P5 3 2 255\n" + pixels.substr(0, 5), false},
      {"no size", "P5\n", false},
      {"zero width", "P5 0 2 255\n", false},
      {"huge", "P5 99999 99999 255\n" + pixels, false},
  };
  for (const auto& c : cases) {
    const auto path = dir.Write("g.pgm", c.bytes);
    int w = 0, h = 0;
    std::vector<uint8_t> out;
    EXPECT_EQ(FontTool_ReadPgm(path.string(), &w, &h, &out), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(w, 3);
      EXPECT_EQ(h, 2);
      ASSERT_EQ(out.size(), 6u);
      EXPECT_EQ(out[5], 200);
    }
  }
  int w, h;
  std::vector<uint8_t> out;
  EXPECT_FALSE(FontTool_ReadPgm((dir.path() / "missing.pgm").string(), &w, &h, &out));
}

TEST(FontWriter, FaceGlyphsMatchTheLayoutOfTheFile) {
  CFontDataWriter w(24);
  ASSERT_TRUE(w.AddFromFont(3, 'g'));
  // The code holds the Shift-JIS bytes 82 A0 with the lead byte in the low half.
  ASSERT_TRUE(w.AddFromFont(3, 0xA082));  // あ
  EXPECT_FALSE(w.AddFromFont(7, 'g')) << "no face for kind 7";
  // A refused glyph must leave the writer unchanged; the count on the next line stays at 2.
  EXPECT_EQ(w.glyphCount(), 2);
  const std::vector<uint8_t> bytes = w.Serialize();
  // Each glyph takes two bytes plus one byte per pixel. The single-width g is 12 x 24 and the
  // double-width one 24 x 24, so the total is 32 + 290 + 578 = 900.
  EXPECT_EQ(bytes.size(), 32u + (2 + 12 * 24) + (2 + 24 * 24));
  FontDataFile f;
  ASSERT_TRUE(f.Load(3, bytes));
  EXPECT_EQ(f.singleWidth(), 12);
  // The descender of g reaches below the baseline: ink in the lowest rows.
  const uint8_t* g = f.FindGlyph('g');
  ASSERT_NE(g, nullptr);
  // Counts the inked pixels in rows 19 to 23. The comparison binds before +=, so each pixel adds 0
  // or 1 whatever its grey level.
  int low = 0;
  for (int y = 19; y < 24; ++y)
    for (int x = 0; x < 12; ++x) low += g[y * 12 + x] != 0;
  EXPECT_GT(low, 3);
}

}  // namespace
