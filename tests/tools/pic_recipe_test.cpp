// Pictures drawn from a recipe: fills, frames, text (left and centred) and
// the errors an author meets, with their lines.
#include "tools/pic_recipe.h"

#include <gtest/gtest.h>

#include <string>

namespace pic_recipe_test {

// Widened before multiplying so that a large picture cannot overflow. x and y must be inside the
// picture.
uint32_t At(const ImgPicture& p, uint32_t x, uint32_t y) { return p.pixels[size_t(y) * p.width + x]; }

// The columns that hold any ink of a text row band.
void InkSpan(const ImgPicture& p, uint32_t y0, uint32_t y1, int* left, int* right) {
  *left = -1;
  *right = -1;
  // Ink means pure white with an alpha above 0x80, so this works only for white text on another
  // colour, and faint edge pixels are ignored. Rows y0 up to but not including y1 are searched.
  for (uint32_t x = 0; x < p.width; ++x)
    for (uint32_t y = y0; y < y1; ++y)
      if ((At(p, x, y) & 0x00FFFFFFu) == 0x00FFFFFFu && (At(p, x, y) >> 24) > 0x80) {
        // Columns are visited from left to right, so the first hit sets the left edge and the last
        // one the right. Without ink both stay at -1.
        if (*left < 0) *left = int(x);
        *right = int(x);
      }
}

// Statements paint in order, each over the ones before. The green fill would reach to 230 x 90 and
// is cut at the edge, covering the frame's corner on the way.
TEST(PicRecipe, FillsFramesAndText) {
  ImgPicture p;
  std::string error;
  ASSERT_TRUE(Tool::PicRecipe_Draw("# a window\n"
                                   "size 200 60\n"
                                   "fill 0 0 200 60 FF203050   # the face\n"
                                   "frame 0 0 200 60 3 0xFFC0C0E0\n"
                                   "fill 190 50 40 40 FF00FF00\n"
                                   "text 10 5 20 FFFFFFFF \"Quit?\"\n"
                                   "ctext 0 30 200 20 FFFFFFFF \"Yes\"\n",
                                   &p, &error))
      << error;
  ASSERT_EQ(p.width, 200u);
  ASSERT_EQ(p.height, 60u);
  // The first fill covers the whole picture with an opaque colour, so nothing transparent is left.
  EXPECT_FALSE(p.hasAlpha);
  // The frame is 3 thick, so (1, 1) lies in it and (3, 3) is the first pixel of the face inside.
  EXPECT_EQ(At(p, 1, 1), 0xFFC0C0E0u);
  EXPECT_EQ(At(p, 3, 3), 0xFF203050u);
  EXPECT_EQ(At(p, 199, 30), 0xFFC0C0E0u);
  EXPECT_EQ(At(p, 195, 55), 0xFF00FF00u) << "clipped to the picture";
  int left = 0, right = 0;
  InkSpan(p, 5, 25, &left, &right);
  EXPECT_GE(left, 10);
  EXPECT_LE(right, 10 + 5 * 10) << "five half-width cells of 10";
  EXPECT_GT(right, left);
  InkSpan(p, 30, 50, &left, &right);
  ASSERT_GE(left, 0) << "the centred line has ink";
  // The tolerance allows for the blank space inside the outer character cells, since ink and not
  // cells is measured.
  EXPECT_NEAR((left + right) / 2.0, 100.0, 6.0) << "centred in 0..200";
}

// A picture starts out fully transparent, and the corner below the text stays 0.
TEST(PicRecipe, TransparentUntilFilledAndJapaneseText) {
  ImgPicture p;
  std::string error;
  ASSERT_TRUE(Tool::PicRecipe_Draw("size 100 30\ntext 0 0 24 FFFFFFFF \"終了しますか\"\n", &p, &error)) << error;
  EXPECT_TRUE(p.hasAlpha);
  EXPECT_EQ(At(p, 99, 29), 0u);
  int left = 0, right = 0;
  InkSpan(p, 0, 24, &left, &right);
  // Six characters at half width would end at 6 * 12 = 72, so ink beyond that shows cells of 24.
  // The full line of 144 is wider than the picture and gets cut off.
  EXPECT_GT(right, 72) << "double-width cells of 24";
}

TEST(PicRecipe, BadRecipesNameTheirLine) {
  const struct {
    const char* recipe;
    const char* error;
  } cases[] = {
      {"", "no size statement"},
      {"fill 0 0 1 1 FFFFFFFF\n", "line 1: size must come first"},
      {"size 0 10\n", "line 1: size W H"},
      {"size 5000 10\n", "line 1: size W H"},
      {"size 10 10\nsize 10 10\n", "line 2: a second size"},
      {"size 10 10\nfill 0 0 1 FFFFFFFF\n", "line 2: fill X Y W H AARRGGBB"},
      {"size 10 10\nfill 0 0 1 1 FFFFFF\n", "line 2: fill X Y W H AARRGGBB"},
      {"size 10 10\nfill 0 0 x 1 FFFFFFFF\n", "line 2: a position or size"},
      {"size 10 10\n\nframe 0 0 1 1 FFFFFFFF\n", "line 3: frame X Y W H T AARRGGBB"},
      {"size 10 10\ntext 0 0 12 FFFFFFFF noquotes\n", "line 2: text X Y SIZE"},
      {"size 10 10\ntext 0 0 12 FFFFFFFF \"open\n", "line 2: a text without its closing quote"},
      {"size 10 10\ntext 0 0 0 FFFFFFFF \"a\"\n", "line 2: a text size of 1 to 250"},
      {"size 10 10\ntext 0 0 12 FFFFFFFF \"\xF0\x9F\x99\x82\"\n", "line 2: a character Shift-JIS does not have"},
      {"size 10 10\ncircle 1 1 1\n", "line 2: unknown statement: circle"},
  };
  for (const auto& c : cases) {
    ImgPicture p;
    std::string error;
    EXPECT_FALSE(Tool::PicRecipe_Draw(c.recipe, &p, &error)) << c.recipe;
    // Compares only the start of the message, so the cases can leave out its ending.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.recipe << " -> " << error;
  }
}

}  // namespace pic_recipe_test
