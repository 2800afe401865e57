#pragma once
// The quads of glyph drawing, built without a device: what the two glyph
// passes of one owner key send, in order. text/glyph_draw.h executes them.
//
// Per pass (the scene renderer's call for one owner key):
//   outline quads, blend code 0x358100 (four-sample alpha shader): two per
//     glyph, first sampling the four diagonal neighbours of every texel, then
//     the four axis neighbours; the diffuse is the outline colour;
//   face quads, blend code 0x20000: one per glyph with the text colours.
// All outlines of a pass are drawn before any face, so a neighbour's outline
// never covers a glyph. In the plain mode (machine configuration bit 0x10)
// there is one white quad per glyph under blend code 0 and no outline.
#include <cstdint>
#include <vector>

#include "graphics/gfx_device.h"
#include "text/glyph_sprite.h"

constexpr uint32_t kGlyphBlendOutline = 0x358100;
constexpr uint32_t kGlyphBlendFace = 0x20000;
constexpr uint32_t kGlyphBlendPlain = 0;
constexpr uint32_t kGlyphFvfFace = 0x1C4;
constexpr uint32_t kGlyphFvfOutline = 0x4C4;

// The device's vertex forms: 32 bytes (x, y, z = 0, rhw = 1, diffuse,
// specular = 0, u, v) and 56 bytes with four (u, v) pairs.
using GlyphFaceVertex = SpriteVertex;
using GlyphOutlineVertex = SpriteVertex4;

// Corners top-left, top-right, bottom-left, bottom-right (one triangle strip).
struct GlyphFaceQuad {
  int page;
  GlyphFaceVertex v[4];
};
struct GlyphOutlineQuad {
  int page;
  GlyphOutlineVertex v[4];
};

// Maps a game position onto the back buffer in place; null: no mapping.
using GlyphMapFn = void (*)(float* x, float* y);

// The corner alpha bytes: corner 0 (top-left) is the top byte.
constexpr uint32_t Glyph_CornerAlpha(uint32_t alphaWord, int corner) {
  return (alphaWord >> (24 - 8 * corner)) & 0xFFu;
}

// True when a registered glyph belongs to this pass: its owner key, visible,
// some alpha, and not excluded by the frame (the current frame skips released
// glyphs; the previous frame skips glyphs created since the last commit).
bool Glyph_IsDrawnInPass(const GlyphSprite& glyph, int32_t ownerKey, bool currentFrame);

// One face quad: corner text colours (or white when plain) with the corner alphas.
void Glyph_BuildFaceQuad(const GlyphSprite& glyph, bool plain, GlyphMapFn map,
                         GlyphFaceQuad* out);
// The two outline quads: out[0] samples the diagonal neighbours, out[1] the axis ones.
void Glyph_BuildOutlineQuads(const GlyphSprite& glyph, GlyphMapFn map, GlyphOutlineQuad out[2]);

struct GlyphPassBatch {
  bool plain = false;
  std::vector<GlyphOutlineQuad> outlines;  // drawn first, two per glyph
  std::vector<GlyphFaceQuad> faces;        // then one per glyph
};
// The quads of one owner key's pass over the glyph table, in slot order.
void Font_BuildLayerGlyphBatch(int32_t ownerKey, bool currentFrame, bool plain, GlyphMapFn map,
                               GlyphPassBatch* out);
