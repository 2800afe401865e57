// Building the quads of glyph drawing.
#include "text/glyph_quads.h"

#include "text/glyph_atlas.h"

namespace {

// Positions of the four corners, half a pixel up and left so that texel
// centres land on pixel centres.
void Corners(const GlyphSprite& g, GlyphMapFn map, float x[4], float y[4]) {
  // Corners are in strip order: top-left, top-right, bottom-left, bottom-right. A glyph with left
  // = 98 and right = 116 gives x = 97.5 and 115.5, so the shift leaves the width at 18.
  const float l = static_cast<float>(g.left) - 0.5f, r = static_cast<float>(g.right) - 0.5f;
  const float t = static_cast<float>(g.top) - 0.5f, b = static_cast<float>(g.bottom) - 0.5f;
  x[0] = l, y[0] = t;
  x[1] = r, y[1] = t;
  x[2] = l, y[2] = b;
  x[3] = r, y[3] = b;
  // The map runs after the half-pixel shift, so a map that scales positions scales the shift too.
  if (map)
    for (int i = 0; i < 4; ++i) map(&x[i], &y[i]);
}

}  // namespace

bool Glyph_IsDrawnInPass(const GlyphSprite& glyph, int32_t ownerKey, bool currentFrame) {
  // A glyph created and released between two commits carries both flags, so neither frame draws
  // it.
  if (glyph.ownerKey != ownerKey || glyph.visible == 0 || glyph.alpha == 0) return false;
  return currentFrame ? (glyph.flags & kGlyphFlagReleased) == 0
                      : (glyph.flags & kGlyphFlagNew) == 0;
}

void Glyph_BuildFaceQuad(const GlyphSprite& glyph, bool plain, GlyphMapFn map,
                         GlyphFaceQuad* out) {
  float x[4], y[4];
  Corners(glyph, map, x, y);
  out->page = glyph.place.page;
  for (int i = 0; i < 4; ++i) {
    // The top byte of a stored colour is masked off, or it would be ORed into the corner alpha.
    const uint32_t rgb = plain ? 0xFFFFFFu : (glyph.colours[i] & 0xFFFFFFu);
    out->v[i] = GlyphFaceVertex{x[i], y[i], 0.0f, 1.0f,
                                Glyph_CornerAlpha(glyph.alpha, i) << 24 | rgb, 0u,
                                glyph.u[i], glyph.v[i]};
  }
}

void Glyph_BuildOutlineQuads(const GlyphSprite& glyph, GlyphMapFn map, GlyphOutlineQuad out[2]) {
  float x[4], y[4];
  Corners(glyph, map, x, y);
  // The offsets are kept in texels; dividing by the page size turns them into texture coordinates.
  const float d = glyph.outlineDiagonal / static_cast<float>(kGlyphAtlasPageSize);
  const float a = glyph.outlineAxis / static_cast<float>(kGlyphAtlasPageSize);
  // The two quads share positions and colour and differ only in their sample offsets. These are
  // the same at all four corners, so the samples keep a constant distance from the face's own
  // coordinate across the quad.
  for (int q = 0; q < 2; ++q) {
    out[q].page = glyph.place.page;
    for (int i = 0; i < 4; ++i) {
      GlyphOutlineVertex& v = out[q].v[i];
      v.x = x[i];
      v.y = y[i];
      v.z = 0.0f;
      v.rhw = 1.0f;
      v.diffuse = Glyph_CornerAlpha(glyph.alpha, i) << 24 | (glyph.outlineColours[i] & 0xFFFFFFu);
      v.specular = 0;
      const float u = glyph.u[i], t = glyph.v[i];
      if (q == 0) {
        const float s[4][2] = {{u - d, t - d}, {u + d, t - d}, {u - d, t + d}, {u + d, t + d}};
        for (int k = 0; k < 4; ++k) v.uv[k][0] = s[k][0], v.uv[k][1] = s[k][1];
      } else {
        const float s[4][2] = {{u + a, t}, {u - a, t}, {u, t + a}, {u, t - a}};
        for (int k = 0; k < 4; ++k) v.uv[k][0] = s[k][0], v.uv[k][1] = s[k][1];
      }
    }
  }
}

void Font_BuildLayerGlyphBatch(int32_t ownerKey, bool currentFrame, bool plain, GlyphMapFn map,
                               GlyphPassBatch* out) {
  out->plain = plain;
  // Clearing keeps the vectors' memory, so a batch reused every frame seldom allocates.
  out->outlines.clear();
  out->faces.clear();
  for (int slot = 0; slot < kGlyphTableSize; ++slot) {
    const GlyphSprite* g = Font_GetRegisteredGlyph(slot);
    if (!g || !g->place.valid() || !Glyph_IsDrawnInPass(*g, ownerKey, currentFrame)) continue;
    if (!plain) {
      GlyphOutlineQuad pair[2];
      Glyph_BuildOutlineQuads(*g, map, pair);
      // The pair stays adjacent and on one page, so the drawing code can join it with its
      // neighbours on that page into one triangle list.
      out->outlines.push_back(pair[0]);
      out->outlines.push_back(pair[1]);
    }
    GlyphFaceQuad face;
    Glyph_BuildFaceQuad(*g, plain, map, &face);
    out->faces.push_back(face);
  }
}
