// Tiled images of every shape drawn through the real factories, graphic
// cache, renderer and headless device: each pixel of the picture must land
// on its own screen pixel, across tile seams and for wide, tall and square
// images alike, with nothing drawn beyond the picture. Covers pictures from
// definitions (loaded at once, on demand, and with the border in the file),
// from caller pixels (fast and general raster paths), row-by-row drawing,
// the mapped frame commit and scaled drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "scene/anm_slots.h"
#include "tests/scene/scene_fixture.h"

namespace scenetest {
namespace {

// Every pixel its own colour: red = row, blue = column, green = the high
// bits of both (unique up to 4096 x 4096).
uint32_t PatternAt(int32_t x, int32_t y) {
  return 0xFF000000u | uint32_t(y & 0xFF) << 16 | uint32_t((y >> 8) << 4 | (x >> 8)) << 8 | uint32_t(x & 0xFF);
}

std::vector<uint32_t> Pattern(int32_t w, int32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = PatternAt(x, y);
  return px;
}

// The pattern with its edge pixels repeated around it, as a file that
// brings its own border holds it.
std::vector<uint32_t> BorderedPattern(int32_t w, int32_t h) {
  std::vector<uint32_t> px(size_t(w + 2) * (h + 2));
  for (int32_t y = 0; y < h + 2; ++y)
    for (int32_t x = 0; x < w + 2; ++x)
      px[size_t(y) * (w + 2) + x] = PatternAt(std::clamp(x - 1, 0, w - 1), std::clamp(y - 1, 0, h - 1));
  return px;
}

struct Size {
  int32_t w, h;
};

// Wide, tall and square images, and sizes on either side of the tile spans
// (30, 62, 126 and 254 image pixels per bordered tile).
const Size kSizes[] = {{64, 32},  {32, 64},  {64, 64},  {40, 80},  {300, 100}, {100, 300},
                       {62, 20},  {63, 20},  {20, 63},  {126, 31}, {127, 31},  {31, 127},
                       {254, 10}, {255, 60}, {60, 255}, {255, 255}, {509, 40}, {40, 509}};

// The shapes of the fault report and one pair across a seam, for the variants.
const Size kFewSizes[] = {{64, 32}, {32, 64}, {300, 100}, {100, 300}, {63, 20}, {20, 63}, {127, 31}, {31, 127}};

bool IsFew(const Size& sz) {
  for (const Size& f : kFewSizes)
    if (f.w == sz.w && f.h == sz.h) return true;
  return false;
}

constexpr int32_t kAtX = 3, kAtY = 5;

std::string Tag(const Size& sz) { return std::to_string(sz.w) + "x" + std::to_string(sz.h); }

class SprTilingTest : public SceneFixture {
 protected:
  void TearDown() override {
    Gpu_SetFastPathsEnabled(true);
    SceneFixture::TearDown();
  }

  // The frame shows the picture at (kAtX, kAtY + bandY), every row and column
  // in place, and black on the one-pixel frame around it.
  static void ExpectPictureAt(const std::vector<uint32_t>& px, const Size& sz, int32_t bandY, const std::string& how) {
    const int32_t ox = kAtX, oy = kAtY + bandY;
    int32_t wrongRows = 0, firstWrongRow = -1, firstWrongX = -1;
    for (int32_t y = 0; y < sz.h; ++y)
      for (int32_t x = 0; x < sz.w; ++x)
        if (At(px, ox + x, oy + y) != (PatternAt(x, y) & 0xFFFFFFu)) {
          if (wrongRows++ == 0) {
            firstWrongRow = y;
            firstWrongX = x;
          }
          break;
        }
    EXPECT_EQ(wrongRows, 0) << how << " " << Tag(sz) << ": first wrong pixel " << firstWrongX << ","
                            << firstWrongRow << " of " << wrongRows << " wrong rows";
    int32_t lit = 0;
    for (int32_t x = ox - 1; x <= ox + sz.w; ++x) lit += (At(px, x, oy - 1) != 0) + (At(px, x, oy + sz.h) != 0);
    for (int32_t y = oy - 1; y <= oy + sz.h; ++y) lit += (At(px, ox - 1, y) != 0) + (At(px, ox + sz.w, y) != 0);
    EXPECT_EQ(lit, 0) << how << " " << Tag(sz) << ": pixels drawn outside the picture";
  }

  static void ExpectPictureDrawn(const Size& sz, const std::string& how) { ExpectPictureAt(Render(), sz, 0, how); }

  static void Drop(Sprite* s) {
    Spr_Delete(s);
    Spr_PurgeDeleted();
  }
};

TEST_F(SprTilingTest, DefinitionSpritesDrawEveryRowOfAnyShape) {
  const std::string at = "\nxpos = " + std::to_string(kAtX) + "\nypos = " + std::to_string(kAtY) + "\n";
  for (const Size& sz : kSizes) {
    const std::string tag = Tag(sz);
    WriteImage("p" + tag + ".th", sz.w, sz.h, Pattern(sz.w, sz.h));
    WriteImage("b" + tag + ".th", sz.w + 2, sz.h + 2, BorderedPattern(sz.w, sz.h));
    WriteDef("p" + tag, "src = p" + tag + ".th" + at);
    WriteDef("b" + tag, "src = b" + tag + ".th" + at + "mapmode = 1\n");

    Sprite* s = Spr_AddFromDefGetSprite(("p" + tag).c_str(), -1, 0, 0);
    ASSERT_TRUE(s && s->graphic && s->graphic->tileCount > 0) << tag << " loads tiled";
    ExpectPictureDrawn(sz, "definition");
    Drop(s);
    if (!IsFew(sz)) continue;

    s = Spr_AddFromDefGetSprite(("b" + tag).c_str(), -1, 0, 0);
    ASSERT_TRUE(s && s->graphic) << tag;
    EXPECT_EQ(s->graphic->width, sz.w) << "the file's border is not part of the picture";
    ExpectPictureDrawn(sz, "file border");
    Drop(s);

    s = Spr_CreateFromDefOnDemand(("p" + tag).c_str(), -1, nullptr, 0, true, nullptr);
    ASSERT_TRUE(s) << tag;
    ASSERT_NE(Spr_Insert(s, 0), 0u);
    Spr_LoadTextures(s, 0);
    ExpectPictureDrawn(sz, "on demand");
    Drop(s);
  }
}

TEST_F(SprTilingTest, PixelSpritesDrawEveryRowOfAnyShapeOnBothRasterPaths) {
  for (bool fast : {true, false}) {
    Gpu_SetFastPathsEnabled(fast);
    for (const Size& sz : kSizes) {
      if (!fast && !IsFew(sz)) continue;
      Sprite* s = AddPixels(Pattern(sz.w, sz.h), sz.w, sz.h, 5, float(kAtX), float(kAtY));
      ASSERT_TRUE(s) << Tag(sz);
      ExpectPictureDrawn(sz, fast ? "pixels, fast paths" : "pixels, general path");
      Drop(s);
    }
  }
}

TEST_F(SprTilingTest, RowByRowAndMappedFramesDrawEveryRow) {
  for (const Size& sz : kFewSizes) {
    if (kAtY + kWindowBand + sz.h + 1 >= kScreenHeight) continue;
    Sprite* s = AddPixels(Pattern(sz.w, sz.h), sz.w, sz.h, 5, float(kAtX), float(kAtY));
    ASSERT_TRUE(s) << Tag(sz);
    // The frame commit draws mapped into the window area below the band.
    Gfx_CommitFrame(0);
    ExpectPictureAt(ReadBack(), sz, kWindowBand, "mapped commit");
    // A wave without a step shifts no row: each texel row drawn by itself
    // must still show the picture exactly.
    Spr_SetRaster(s, 6.0f, 0.0f, 0, false);
    ExpectPictureDrawn(sz, "row by row");
    Drop(s);
  }
}

// Scaled about the top-left, screen pixel (X, Y) samples the picture at
// ((X + 0.5) / f - 0.5, (Y + 0.5) / f - 0.5): the row and column there (red
// and blue) must be within one of it everywhere inside the scaled picture.
TEST_F(SprTilingTest, ScaledSpritesKeepEveryRowInPlace) {
  for (const Size& sz : kFewSizes) {
    if (sz.w >= 256 || sz.h >= 256) continue;  // red and blue hold the low 8 bits only
    for (float scale : {200.0f, 150.0f, 50.0f}) {
      Sprite* s = AddPixels(Pattern(sz.w, sz.h), sz.w, sz.h, 5, float(kAtX), float(kAtY));
      ASSERT_TRUE(s);
      Spr_SetCentre(s, 0, 0);
      Spr_SetScale(s, scale, false);
      const auto px = Render();
      const float f = scale / 100.0f;
      const int32_t W = int32_t(float(sz.w) * f), H = int32_t(float(sz.h) * f);
      int32_t bad = 0, firstX = -1, firstY = -1;
      for (int32_t Y = 1; Y < H - 1; ++Y)
        for (int32_t X = 1; X < W - 1; ++X) {
          const float sy = (float(Y) + 0.5f) / f - 0.5f, sx = (float(X) + 0.5f) / f - 0.5f;
          const uint32_t got = At(px, kAtX + X, kAtY + Y);
          const bool rowOk = std::abs(int32_t(got >> 16 & 0xFF) - int32_t(sy + 0.5f)) <= 1;
          const bool colOk = std::abs(int32_t(got & 0xFF) - int32_t(sx + 0.5f)) <= 1;
          if (!(rowOk && colOk) && bad++ == 0) {
            firstX = X;
            firstY = Y;
          }
        }
      EXPECT_EQ(bad, 0) << Tag(sz) << " at " << scale << "%: first wrong screen pixel " << firstX << "," << firstY;
      Drop(s);
    }
  }
}

}  // namespace
}  // namespace scenetest
