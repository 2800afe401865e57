// The quads of the glyph passes: which glyphs each pass takes and what it sends.
#include "text/glyph_quads.h"

#include <gtest/gtest.h>

#include "text/font_data.h"
#include "text/font_data_format.h"
#include "tools/font_writer.h"

namespace {

// Builds glyph sprites from a font file serialized in memory and checks the vertex data made from
// them. The fixture loads the file and starts the glyph table, and Make puts positioned sprites
// into that table. The first test collects whole batches by owner key and frame, so it depends on
// where Font_CommitGlyphs falls between creation and release. The other two build the face and
// outline quads of a single sprite and compare them with its position, colours and texture
// coordinates.
const uint32_t kColours[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
const uint32_t kOutline[4] = {0x010101, 0x020202, 0x030303, 0x040404};

class GlyphQuadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Font_FreePrerenderedData();
    Font_StartupGlyphs();
    // Custom glyphs need no font: a 20-pixel file with glyphs 1..4.
    CFontDataWriter w(20);
    for (int n = 1; n <= 4; ++n)
      w.Add(static_cast<uint16_t>(kGlyphCustomBase + n), std::vector<uint8_t>(400, 255));
    const auto bytes = w.Serialize();
    // The loader asks for files by name, and answering Missing for all but one name leaves size 20
    // as the sole prerendered size. Glyph numbers passed to Make must therefore stay within 1 to 4
    // to have a picture, which is 20 * 20 = 400 coverage bytes.
    ASSERT_TRUE(Font_LoadPrerenderedDataWith([&](const std::string& name, std::vector<uint8_t>& out) {
      if (name != "fontdata.000") return FontDataRead::Missing;
      out = bytes;
      return FontDataRead::Found;
    }));
  }
  void TearDown() override {
    Font_ShutdownGlyphs();
    Font_FreePrerenderedData();
  }
  GlyphSprite* Make(int n, int owner, int x = 0, int y = 0) {
    GlyphSprite* g = Txt_CreateGlyphSprite(static_cast<uint16_t>(kGlyphCustomBase + n), kColours,
                                           kOutline, nullptr, 20, 1, owner);
    EXPECT_NE(g, nullptr);
    Txt_SetGlyphPosition(g, x, y);
    return g;
  }
};

TEST_F(GlyphQuadsTest, EachPassTakesItsOwnerKeyAndFrame) {
  GlyphSprite* old0 = Make(1, 0);
  GlyphSprite* old1 = Make(2, 1);
  GlyphSprite* gone = Make(3, 0);
  // The commit is the frame boundary: the three sprites above now belong to the previous frame,
  // and whatever is created below counts as new until another commit.
  Font_CommitGlyphs();
  Txt_FreeGlyphSprite(gone);     // released this frame
  GlyphSprite* fresh = Make(4, 0);  // created this frame
  Make(1, 2);                    // a deeper script level: no pass draws it
  GlyphSprite* hidden = Make(2, 0);
  Txt_SetGlyphVisible(hidden, 0);
  GlyphSprite* clear = Make(3, 0);
  Txt_SetGlyphAlpha(clear, 0, 0, 0, 0);

  GlyphPassBatch b;
  // The second argument picks the frame: true takes the current one, so the released glyph drops
  // out. The hidden glyph and the one with four zero alphas are skipped too.
  Font_BuildLayerGlyphBatch(0, true, false, nullptr, &b);
  ASSERT_EQ(b.faces.size(), 2u);  // old0 and fresh
  // Two outline quads per glyph, one for the diagonal samples and one for the axis samples.
  EXPECT_EQ(b.outlines.size(), 4u);
  EXPECT_FLOAT_EQ(b.faces[0].v[0].u, old0->u[0]);
  EXPECT_FLOAT_EQ(b.faces[1].v[0].u, fresh->u[0]);

  // The same batch object is reused, and the exact counts rely on a build replacing the earlier
  // contents. The released sprite can still be read here because no commit has followed its
  // release.
  Font_BuildLayerGlyphBatch(0, false, false, nullptr, &b);  // the previous frame's picture
  ASSERT_EQ(b.faces.size(), 2u);                            // old0 and gone
  EXPECT_FLOAT_EQ(b.faces[1].v[0].u, gone->u[0]);

  Font_BuildLayerGlyphBatch(1, true, false, nullptr, &b);
  ASSERT_EQ(b.faces.size(), 1u);
  EXPECT_FLOAT_EQ(b.faces[0].v[3].u, old1->u[3]);

  Font_BuildLayerGlyphBatch(1, true, true, nullptr, &b);
  EXPECT_TRUE(b.plain);
  EXPECT_EQ(b.outlines.size(), 0u) << "the plain mode draws no outline";
  EXPECT_EQ(b.faces.size(), 1u);
}

TEST_F(GlyphQuadsTest, FaceQuadCarriesCornerColoursAndAlphas) {
  GlyphSprite* g = Make(1, 0, 100, 40);
  Txt_SetGlyphAlpha(g, 0x11, 0x22, 0x33, 0x44);
  GlyphFaceQuad q;
  Glyph_BuildFaceQuad(*g, false, nullptr, &q);
  EXPECT_EQ(q.page, g->place.page);
  // The quad reaches 2 pixels past the 20-pixel cell on each side and is shifted by half a pixel:
  // 100 - 2 - 0.5 = 97.5 and 100 + 20 + 2 - 0.5 = 121.5. Corners run top left, top right, bottom
  // left, bottom right.
  const float xs[4] = {97.5f, 121.5f, 97.5f, 121.5f};
  const float ys[4] = {37.5f, 37.5f, 61.5f, 61.5f};
  const uint32_t alphas[4] = {0x11, 0x22, 0x33, 0x44};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q.v[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(q.v[i].y, ys[i]) << i;
    EXPECT_EQ(q.v[i].z, 0.0f);
    EXPECT_EQ(q.v[i].rhw, 1.0f);
    // The shift binds tighter than the or, so corner 0 gives 0x11000000 | 0x102030 = 0x11102030.
    EXPECT_EQ(q.v[i].diffuse, alphas[i] << 24 | kColours[i]) << i;
    EXPECT_EQ(q.v[i].specular, 0u);
  }
  Glyph_BuildFaceQuad(*g, true, nullptr, &q);
  // Plain mode keeps the corner's alpha but replaces its colour with white.
  EXPECT_EQ(q.v[2].diffuse, 0x33FFFFFFu);
  // Mapping goes through the caller's function.
  Glyph_BuildFaceQuad(*g, false, [](float* x, float* y) { *x *= 2, *y += 27; }, &q);
  // The mapping receives coordinates already shifted by half a pixel: 121.5 * 2 = 243, whereas
  // shifting afterwards would give 243.5.
  EXPECT_FLOAT_EQ(q.v[1].x, 243.0f);
  EXPECT_FLOAT_EQ(q.v[1].y, 64.5f);
}

TEST_F(GlyphQuadsTest, OutlineQuadsSampleDiagonalThenAxisNeighbours) {
  GlyphSprite* g = Make(2, 0, 10, 10);
  GlyphOutlineQuad q[2];
  Glyph_BuildOutlineQuads(*g, nullptr, q);
  // The outline distances are in texels, and dividing by the 256-texel page turns them into
  // texture coordinates.
  const float d = g->outlineDiagonal / 256.0f, a = g->outlineAxis / 256.0f;
  const float u = g->u[3], v = g->v[3];
  const GlyphOutlineVertex& diag = q[0].v[3];
  EXPECT_FLOAT_EQ(diag.uv[0][0], u - d);
  EXPECT_FLOAT_EQ(diag.uv[0][1], v - d);
  EXPECT_FLOAT_EQ(diag.uv[1][0], u + d);
  EXPECT_FLOAT_EQ(diag.uv[1][1], v - d);
  EXPECT_FLOAT_EQ(diag.uv[2][0], u - d);
  EXPECT_FLOAT_EQ(diag.uv[2][1], v + d);
  EXPECT_FLOAT_EQ(diag.uv[3][0], u + d);
  EXPECT_FLOAT_EQ(diag.uv[3][1], v + d);
  const GlyphOutlineVertex& axis = q[1].v[3];
  // The axis quad moves one coordinate at a time, in the order right, left, down, up.
  EXPECT_FLOAT_EQ(axis.uv[0][0], u + a);
  EXPECT_FLOAT_EQ(axis.uv[0][1], v);
  EXPECT_FLOAT_EQ(axis.uv[1][0], u - a);
  EXPECT_FLOAT_EQ(axis.uv[2][1], v + a);
  EXPECT_FLOAT_EQ(axis.uv[3][1], v - a);
  for (int i = 0; i < 4; ++i) {
    // No alpha was set on this sprite, so the outline has the opaque default: corner 0 is
    // 0xFF010101.
    EXPECT_EQ(q[0].v[i].diffuse, 0xFF000000u | kOutline[i]);
    EXPECT_EQ(q[1].v[i].x, q[0].v[i].x);
  }
}

}  // namespace
