// One frame of each transition kind, drawn from the two captured frames.
//   [Helpers]   progress, sweep, colours, tile quads
//   [Kinds]     cross-fade, blinds, checkers, zooms, soft wipes, spirals,
//               pushes, wave, rule image, star wipes
//   [Dispatch]  Trans_DrawFrame
//
// [SECTION] Helpers
// [SECTION] Kinds
// [SECTION] Dispatch
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/sys_constants.h"
#include "core/base/sys_util.h"
#include "graphics/gfx_blend.h"
#include "scene/gfx_capture.h"
#include "scene/gfx_render.h"
#include "graphics/gfx_texture.h"
#include "graphics/pix_rule.h"
#include "scene/gfx_front.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"

namespace {

// [SECTION] Helpers
constexpr uint32_t kBlendTextured = 0x30000;
constexpr uint32_t kBlendPolygon = 0x13010000;
constexpr uint32_t kBlendTwoTexture = 0x148011;
constexpr float kTexel = 1.0f / kTransTileTexSize;
constexpr int32_t kW = kScreenWidth, kH = kScreenHeight;

CGpuDevice* Dev() { return g_Renderer.device; }

int32_t Progress(int32_t e, int32_t d) { return std::min(255, MulDiv(255, e, d)); }
int32_t Sweep(int32_t e, int32_t d) {
  const int32_t E = g_TransitionExtent;
  return std::min(E, MulDiv(E, e, d));
}
uint32_t White(int32_t a) { return (uint32_t(std::clamp(a, 0, 255)) << 24) | 0xFFFFFFu; }

const TransitionTile& Tile(int32_t i) { return g_TransitionTiles.tiles[i]; }

// A whole tile as a strip, corners in the order top-left, top-right,
// bottom-left, bottom-right; its texels 1..255 cover it, the same in every tile.
struct TileCorners {
  float x[4], y[4];
};
TileCorners Corners(const TransitionTile& t) {
  return TileCorners{{t.quad[0], t.quad[2], t.quad[0], t.quad[2]}, {t.quad[1], t.quad[1], t.quad[3], t.quad[3]}};
}
constexpr float kTileU[4] = {kTexel, 255 * kTexel, kTexel, 255 * kTexel};
constexpr float kTileV[4] = {kTexel, kTexel, 255 * kTexel, 255 * kTexel};
int32_t TileRight(const TransitionTile& t) { return std::min(t.x + kTransTileStep, kW); }
int32_t TileBottom(const TransitionTile& t) { return std::min(t.y + kTransTileStep, kH); }

// A part [l, r) x [tp, b) of tile i (game pixels) from a set, corner colours given.
void TilePart(int32_t i, bool oldFrame, float l, float tp, float r, float b, const uint32_t c[4]) {
  if (!(l < r) || !(tp < b)) return;
  const TransitionTile& t = Tile(i);
  CGpuTexture* tex = oldFrame ? g_TransitionTiles.setA[i] : g_TransitionTiles.setB[i];
  Dx_DrawQuad(l, tp, r, b, (l - float(t.x) + 1) * kTexel, (tp - float(t.y) + 1) * kTexel, (r - float(t.x) + 1) * kTexel,
              (b - float(t.y) + 1) * kTexel, c, tex);
}

// Quads of one texture drawn as one strip, each quad as Dx_DrawQuad makes
// it. Two repeated vertices join a quad to the next: the four triangles they
// add have no area, and every quad's two triangles keep their vertex order
// and their place in the strip's winding, so the pixels are those of the
// quads drawn one by one; the device walks the cells of a row in one go.
// Positions are mapped to the screen when the strip is drawn, all at once
// (the same values as mapping each one).
class QuadBatch {
 public:
  void Add(float l, float t, float r, float b, float u0, float v0, float u1, float v1, const uint32_t c[4]) {
    if (quads_ == kMaxQuads) return;
    const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    if (quads_ > 0) {  // the join: the last vertex again, then this quad's first
      v_[n_] = v_[n_ - 1];
      n_ += 2;
    }
    SpriteVertex* q = v_ + n_;
    for (int k = 0; k < 4; ++k) q[k] = SpriteVertex{xs[k] - 0.5f, ys[k] - 0.5f, 0, 1.0f, c[k], 0, us[k], vs[k]};
    if (quads_ > 0) q[-1] = q[0];
    n_ += 4;
    ++quads_;
  }
  void Draw(CGpuTexture* texture) {
    if (n_ == 0 || !Dev()) return;
    Gfx_MapXs(&v_[0].x, size_t(n_), sizeof(SpriteVertex));
    Gfx_MapYs(&v_[0].y, size_t(n_), sizeof(SpriteVertex));
    Gfx_SetTexture(texture);
    Dev()->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, uint32_t(n_ - 2), v_, sizeof(SpriteVertex));
  }

 private:
  static constexpr int kMaxQuads = 64;
  SpriteVertex v_[kMaxQuads * 6];
  int n_ = 0, quads_ = 0;
};

// Untextured [l, r) x [t, b), cut to the game area.
void Fill(float l, float t, float r, float b, const uint32_t c[4]) {
  const float cl = std::max(l, 0.0f), cr = std::min(r, float(kW));
  const float ct = std::max(t, 0.0f), cb = std::min(b, float(kH));
  if (!(cl < cr) || !(ct < cb)) return;
  // Horizontal ramps keep their slope when cut.
  uint32_t cc[4] = {c[0], c[1], c[2], c[3]};
  if ((c[0] != c[1]) && (cl != l || cr != r)) {
    auto alphaAt = [&](float x) {
      const float a0 = float(c[0] >> 24), a1 = float(c[1] >> 24);
      return int32_t(std::lround(a0 + (a1 - a0) * (x - l) / (r - l)));
    };
    const uint32_t rgb = c[0] & 0xFFFFFFu;
    cc[0] = cc[2] = (uint32_t(std::clamp(alphaAt(cl), 0, 255)) << 24) | rgb;
    cc[1] = cc[3] = (uint32_t(std::clamp(alphaAt(cr), 0, 255)) << 24) | rgb;
  }
  Dx_DrawQuad(cl, ct, cr, cb, 0, 0, 0, 0, cc, nullptr);
}

// [SECTION] Kinds
void CrossFade(int32_t p) {
  Gfx_SetBlendMode(kBlendTwoTexture);
  Dev()->SetTexture(1, nullptr);
  const uint32_t c = uint32_t(p) * 0x01010101u;
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    const TransitionTile& t = Tile(i);
    Gfx_SetTexture(g_TransitionTiles.setB[i]);
    Dev()->SetTexture(1, g_TransitionTiles.setA[i]);
    SpriteVertex2 v[4];
    const TileCorners q = Corners(t);
    for (int k = 0; k < 4; ++k)
      v[k] = SpriteVertex2{Gfx_MapX(q.x[k]), Gfx_MapY(q.y[k]), 0, 1.0f, c, 0,
                           {{kTileU[k], kTileV[k]}, {kTileU[k], kTileV[k]}}};
    Dev()->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, v, sizeof(SpriteVertex2));
  }
  Dev()->SetTexture(1, nullptr);
  Gfx_SetTexture(nullptr);
}

void Blinds(bool columns, int32_t s) {
  Gfx_SetBlendMode(kBlendTextured);
  Dx_DrawTransitionTiles(true);
  const int32_t limit = columns ? kW : kH;
  auto strip = [&](int32_t from, int32_t to) {
    const Rect r = columns ? Rect{from, 0, to, kH} : Rect{0, from, kW, to};
    Dx_DrawTilesRectB(r);
  };
  const int32_t y = 16 * s;
  bool all = true;
  for (int32_t i = 1; i <= 15; ++i) {
    const int32_t t = y - 16 * (i - 1);
    if (t >= 0 && t <= limit - 1) strip(t, std::min(t + i, limit));
    if (t - 16 < 0) {
      all = false;
      break;
    }
  }
  if (all) strip(0, std::min(y - 224, limit));
}

void Checkers(bool leftLeading, int32_t p) {
  Gfx_SetBlendMode(kBlendTextured);
  auto r = [](int32_t q) { return 4 * q; };
  int32_t leadA, trailA, leadB = 0, trailB = 0;
  bool drawB = false;
  if (p < 64) {
    leadA = r(p), trailA = 0;
  } else if (p < 128) {
    leadA = 255, trailA = r(p - 64);
  } else {
    leadA = trailA = 255;
    drawB = true;
    if (p < 192) {
      leadB = r(p - 128), trailB = 0;
    } else {
      leadB = 255, trailB = r(p - 192);
    }
  }
  constexpr float kCell = 31.75f;
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    const TransitionTile& t = Tile(i);
    Dx_DrawTransitionTile(i, true);  // the old tile, then the new cells over it
    QuadBatch batch;
    for (int32_t cj = 0; cj < 8; ++cj) {
      for (int32_t ci = 0; ci < 8; ++ci) {
        const bool setA = ((ci + cj) & 1) == 0;
        if (!setA && !drawB) continue;
        const int32_t lead = setA ? leadA : leadB, trail = setA ? trailA : trailB;
        if (lead == 0 && trail == 0) continue;
        const uint32_t L = White(lead), T = White(trail);
        const uint32_t c[4] = {L, leftLeading ? T : L, leftLeading ? L : T, T};
        const float x0 = float(t.x) + kCell * float(ci), y0 = float(t.y) + kCell * float(cj);
        batch.Add(x0, y0, x0 + kCell, y0 + kCell, (kCell * float(ci) + 1) * kTexel, (kCell * float(cj) + 1) * kTexel,
                  (kCell * float(ci) + 32.75f) * kTexel, (kCell * float(cj) + 32.75f) * kTexel, c);
      }
    }
    batch.Draw(g_TransitionTiles.setB[i]);
  }
}

void ZoomTiles(bool oldFrame, float z, int32_t alpha) {
  const uint32_t c = White(alpha);
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    const TransitionTile& t = Tile(i);
    SpriteVertex v[4];
    const TileCorners q = Corners(t);
    for (int k = 0; k < 4; ++k) {
      const float x = z * (q.x[k] - kScreenCentreX) + kScreenCentreX, y = z * (q.y[k] - kScreenCentreY) + kScreenCentreY;
      v[k] = SpriteVertex{Gfx_MapX(x), Gfx_MapY(y), 0, 1.0f, c, 0, kTileU[k], kTileV[k]};
    }
    Gfx_SetTexture(oldFrame ? g_TransitionTiles.setA[i] : g_TransitionTiles.setB[i]);
    Dev()->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, v, sizeof(SpriteVertex));
  }
}

void Zoom(bool oldGrows, int32_t p) {
  Gfx_SetBlendMode(kBlendTextured);
  if (oldGrows) {
    Dx_DrawTransitionTiles(false);
    ZoomTiles(true, float(p + 100) / 100.0f, 255 - p);
  } else {
    Dx_DrawTransitionTiles(true);
    ZoomTiles(false, float(355 - p) / 100.0f, p);
  }
}

// Soft-edge wipe: opaque on the swept side, a 32-pixel ramp at the front.
// opaqueLo/opaqueHi bound the opaque part, rampLo/rampHi the ramp, along x
// (vertical false) or y; alphaAt gives the ramp's alpha at a coordinate.
template <typename AlphaAt>
void SoftWipe(bool vertical, float opaqueLo, float opaqueHi, float rampLo, float rampHi, AlphaAt alphaAt) {
  Gfx_SetBlendMode(kBlendTextured);
  Dx_DrawTransitionTiles(true);
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    const TransitionTile& t = Tile(i);
    const float a0 = float(vertical ? t.y : t.x), a1 = float(vertical ? TileBottom(t) : TileRight(t));
    const float b0 = float(vertical ? t.x : t.y), b1 = float(vertical ? TileRight(t) : TileBottom(t));
    auto part = [&](float lo, float hi, uint32_t cLo, uint32_t cHi) {
      lo = std::max(lo, a0);
      hi = std::min(hi, a1);
      if (!(lo < hi)) return;
      if (vertical) {
        const uint32_t c[4] = {cLo, cLo, cHi, cHi};
        TilePart(i, false, b0, lo, b1, hi, c);
      } else {
        const uint32_t c[4] = {cLo, cHi, cLo, cHi};
        TilePart(i, false, lo, b0, hi, b1, c);
      }
    };
    part(opaqueLo, opaqueHi, White(255), White(255));
    const float lo = std::max(rampLo, a0), hi = std::min(rampHi, a1);
    if (lo < hi) part(lo, hi, White(alphaAt(lo)), White(alphaAt(hi)));
  }
}

void SoftWipeKind(uint32_t type, int32_t s) {
  const float f = float(s);
  switch (type) {
    case 8:  // left to right, front at s
      SoftWipe(false, -1e9f, f - 32, f - 32, f, [&](float x) { return std::min(255, int32_t(std::lround(8 * (f - x)))); });
      break;
    case 9: {  // right to left, front at the screen width - s
      const float F = kScreenWidth - f;
      SoftWipe(false, F + 32, 1e9f, F, F + 32, [&](float x) { return std::min(255, int32_t(std::lround(8 * (x - F)))); });
      break;
    }
    case 10:
      SoftWipe(true, -1e9f, f - 32, f - 32, f, [&](float y) { return std::min(255, int32_t(std::lround(8 * (f - y)))); });
      break;
    default: {
      const float F = kScreenHeight - f;
      SoftWipe(true, F + 32, 1e9f, F, F + 32, [&](float y) { return std::min(255, int32_t(std::lround(8 * (y - F)))); });
      break;
    }
  }
}

void Spiral(bool fromCentre, int32_t n) {
  Gfx_SetBlendMode(kBlendTextured);
  Dx_DrawTransitionTiles(true);
  const int32_t (*table)[2] = Gfx_SpiralTable();
  if (!table) return;
  n = std::clamp(n, 0, kGfxSpiralBlocks);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t b = fromCentre ? kGfxSpiralBlocks - 1 - k : k;
    const int32_t x = table[b][0], y = table[b][1];
    Dx_DrawTilesRectB(Rect{x, y, x + 64, y + 64});
  }
}

void Push(uint32_t type, int32_t u, int32_t e, int32_t d, int32_t p) {
  Gfx_SetBlendMode(kBlendTextured);
  const uint32_t base = type >= 24 ? type - 4 : type;
  switch (base) {
    case 20:
      Dx_DrawTilesRect(0, float(u), Rect{0, 0, kW, kH - u}, true);
      Dx_DrawTilesRect(0, 0, Rect{0, kH - u, kW, kH}, false);
      break;
    case 21:
      Dx_DrawTilesRect(0, 0, Rect{0, u, kW, kH}, true);
      Dx_DrawTilesRect(0, float(kH - u), Rect{0, 0, kW, u}, false);
      break;
    case 22:
      Dx_DrawTilesRect(float(u), 0, Rect{0, 0, kW - u, kH}, true);
      Dx_DrawTilesRect(0, 0, Rect{kW - u, 0, kW, kH}, false);
      break;
    default:
      Dx_DrawTilesRect(0, 0, Rect{u, 0, kW, kH}, true);
      Dx_DrawTilesRect(float(kW - u), 0, Rect{0, 0, u, kH}, false);
      break;
  }
  if (type >= 24 && MulDiv(255, e, d) < 255) Dx_DrawTilesRect(0, 0, Rect{0, 0, kW, kH}, true, White(255 - p));
}

// std::sin(0.1f * a) for the wave's rows: a row moved by the frame is a
// whole number (rows and frames are), whose sines are worked out once (the
// same floats); any other a as it stands.
float WaveSine(float a) {
  constexpr int32_t kLow = -512, kCount = 2560;
  static const std::array<float, kCount> table = [] {
    std::array<float, kCount> t{};
    for (int32_t i = 0; i < kCount; ++i) t[static_cast<size_t>(i)] = std::sin(0.1f * float(i + kLow));
    return t;
  }();
  if (a >= float(kLow) && a < float(kLow + kCount)) {
    const int32_t n = static_cast<int32_t>(a);
    if (float(n) == a) return table[static_cast<size_t>(n - kLow)];
  }
  return std::sin(0.1f * a);
}

void Wave(int32_t e, int32_t d) {
  Gfx_SetBlendMode(kBlendTextured);
  const int32_t F = e / 33;
  const float A1 = 200.0f * float(e) / float(d), A2 = 200.0f * float(d - e) / float(d);
  const int32_t t = MulDiv(510, e, d) - 255;
  static SpriteVertex strip[510];
  for (int pass = 0; pass < 2; ++pass) {
    const bool oldFrame = pass == 0;
    const int32_t alpha = oldFrame ? (t < 0 ? 255 : 255 - t) : (t < 0 ? 0 : t);
    const float A = oldFrame ? A1 : A2;
    const uint32_t c = White(alpha);
    // The tiles of a row of tiles share their rows' offsets and heights:
    // worked out once for each row of tiles, and so is all of the strip but
    // its x positions (the next tiles of the row write only those).
    float offs[255];
    int32_t offsTop = 0;
    bool haveOffs = false;
    for (int32_t i = 0; i < kTransTileCount; ++i) {
      const TransitionTile& tile = Tile(i);
      if (!haveOffs || tile.y != offsTop) {
        offsTop = tile.y;
        haveOffs = true;
        for (int32_t k = 0; k < 255; ++k) {
          const float y = float(tile.y + k);
          offs[k] = A * WaveSine(oldFrame ? y + float(F) : y - float(F));
          const float vy = Gfx_MapY(y - 0.5f), v = float(k + 1) * kTexel;
          strip[2 * k] = SpriteVertex{0, vy, 0, 1.0f, c, 0, kTexel, v};
          strip[2 * k + 1] = SpriteVertex{0, vy, 0, 1.0f, c, 0, 255 * kTexel, v};
        }
      }
      for (int32_t k = 0; k < 255; ++k) {
        const float off = offs[k];
        strip[2 * k].x = tile.quad[0] + off;
        strip[2 * k + 1].x = tile.quad[2] + off;
      }
      Gfx_MapXs(&strip[0].x, 510, sizeof(SpriteVertex));
      Gfx_SetTexture(oldFrame ? g_TransitionTiles.setA[i] : g_TransitionTiles.setB[i]);
      Dev()->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 508, strip, sizeof(SpriteVertex));
    }
  }
}

// The rule mix's own tile textures: lockable, so each frame's mix is written
// straight into the texels the frame draws from (no frame-sized output, no
// scratch texture, no upload). Made on the first frame that needs them.
CGpuTexture* g_RuleTiles[kTransTileCount] = {};
bool g_RuleTilesEnabled = true;
// The rule's values (each pixel's low byte), made with the tiles from the
// rule image, which stays as it is while its transition runs (a new rule
// frees the tiles first): the mix reads a byte a pixel of the rule, not four.
uint8_t* g_RuleValues = nullptr;
// The mix's bands, and its pixels in a share of the worker pool's work.
constexpr int32_t kRuleMixBands = 64;
constexpr int32_t kRuleMixPixelsPerShare = 65536;

bool RuleTilesReady() {
  if (g_RuleValues) return true;
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    if (!g_RuleTiles[i]) g_RuleTiles[i] = Tex_CreateLockable(kTransTileTexSize);
    GpuSurfaceDesc d{};
    if (!g_RuleTiles[i] || g_RuleTiles[i]->GetLevelDesc(0, &d) != GPU_OK ||
        (d.format != GPUFMT_A8R8G8B8 && d.format != GPUFMT_X8R8G8B8)) {
      Trans_FreeRuleTiles();
      return false;
    }
  }
  g_RuleValues = static_cast<uint8_t*>(std::malloc(size_t(kW) * kH));
  if (!g_RuleValues) {
    Trans_FreeRuleTiles();
    return false;
  }
  Pix_RuleValues(g_RuleImage, size_t(kW) * kH, g_RuleValues);
  return true;
}

// Every tile's part of the mix written into its rule tile, the same texels
// the scratch path gives its tile; false (nothing written) when the tiles
// cannot be had or locked.
bool MixIntoRuleTiles(int32_t p) {
  if (!g_RuleTilesEnabled || !g_TransitionTiles.ready || !RuleTilesReady()) return false;
  PixRulePiece pieces[kTransTileCount];
  int32_t locked = 0;
  for (; locked < kTransTileCount; ++locked) {
    const TransitionTile& t = Tile(locked);
    GpuLockedRect lr{};
    if (g_RuleTiles[locked]->LockRect(0, &lr, &t.dest, 0) != GPU_OK) break;
    pieces[locked] = PixRulePiece{t.source.left, t.source.top, t.source.right, t.source.bottom,
                                  static_cast<uint32_t*>(lr.bits), lr.pitch};
  }
  if (locked == kTransTileCount) {
    // Bands of whole rows over the device's workers: each band writes only
    // its rows' texels.
    struct Run {
      const PixRulePiece* pieces;
      int32_t progress;
    } run{pieces, p};
    const int32_t shares = int32_t(int64_t(kW) * kH / kRuleMixPixelsPerShare);
    Gpu_RunOnWorkers(
        kRuleMixBands, shares,
        [](void* ctx, int32_t band) {
          const Run& r = *static_cast<const Run*>(ctx);
          Pix_RuleBlendPiecesOfValues(g_RuleOldFrame->pixels, g_RuleNewFrame->pixels, g_RuleValues, kW * 4, kW,
                                      kH * band / kRuleMixBands, kH * (band + 1) / kRuleMixBands, r.pieces,
                                      kTransTileCount, r.progress);
        },
        &run);
  }
  for (int32_t i = 0; i < locked; ++i) g_RuleTiles[i]->UnlockRect(0);
  return locked == kTransTileCount;
}

void RuleImage(int32_t p) {
  if (!g_RuleImage || !g_RuleOldFrame || !g_RuleNewFrame || !g_RuleOutFrame) return;
  if (MixIntoRuleTiles(p)) {
    Gfx_SetBlendMode(kBlendTextured);
    Dx_DrawTileSet(g_RuleTiles);
    return;
  }
  int32_t pitch = 0;
  if (Tex_LockScratchRect(Tile(0).dest, &pitch)) {
    // The mix made over the whole frame in whole rows (the three pictures
    // read along their rows: mixed a tile at a time, every short row starts
    // where the memory's look-ahead has not reached, which costs more than
    // the copies below), then each tile's
    // part copied into its part of the scratch texture: the same colours in
    // the same texels, and only that part goes up to the tile. (The tiles are
    // drawn with their colour and the diffuse's alpha, so the alpha bytes
    // are never seen.)
    Tex_UnlockScratch();
    Pix_RuleBlend(g_RuleOldFrame->pixels, g_RuleNewFrame->pixels, g_RuleImage, g_RuleOutFrame->pixels, 0, 0, kW, kH,
                  kW * 4, p);
    bool locked = true;
    for (int32_t row = 0; row < kTransTileRows && locked; ++row) {
      for (int32_t c = 0; c < kTransTileColumns && locked; ++c) {
        const int32_t i = row * kTransTileColumns + c;
        const TransitionTile& t = Tile(i);
        const GpuRect& s = t.source;
        auto* texels = reinterpret_cast<uint8_t*>(Tex_LockScratchRect(t.dest, &pitch));
        locked = texels != nullptr;
        if (!locked) break;
        for (int32_t y = s.top; y < s.bottom; ++y)
          std::memcpy(texels + size_t(y - s.top) * size_t(pitch), g_RuleOutFrame->pixels + size_t(y) * kW + s.left,
                      size_t(s.right - s.left) * 4);
        Tex_UnlockScratch();
        Tex_UpdateFromScratch(g_TransitionTiles.setB[i]);
      }
    }
  } else {
    Pix_RuleBlend(g_RuleOldFrame->pixels, g_RuleNewFrame->pixels, g_RuleImage, g_RuleOutFrame->pixels, 0, 0, kW, kH,
                  kW * 4, p);
    Dx_ShowFrameBlock(g_RuleOutFrame->pixels, kW * 4);
    return;
  }
  Gfx_SetBlendMode(kBlendTextured);
  Dx_DrawTransitionTiles(false);
}

void StarWipe(int32_t e, int32_t d) {
  const int32_t a = std::clamp(288 - MulDiv(288, e, d), 0, 255);
  const float W = g_StarBarWidth, H = g_StarTrailWidth;
  const uint32_t rgb = g_WipeColour & 0xFFFFFFu;
  const uint32_t wash = (uint32_t(a) << 24) | rgb, solid = 0xFF000000u | rgb, clear = rgb;
  for (const StarBand& band : g_StarBands) {
    const float x = band.startX + band.speed * float(e);
    const int32_t ix = int32_t(x);
    const float top = float(band.top), bottom = float(band.bottom);
    auto texRect = [&](int32_t l, int32_t r, bool oldFrame) {
      if (l >= r) return;
      Gfx_SetBlendMode(kBlendTextured);
      Dx_DrawTilesRect(float(l), float(band.top), Rect{l, band.top, r, band.bottom}, oldFrame);
    };
    auto fill = [&](float l, float r, uint32_t cl, uint32_t cr) {
      Gfx_SetBlendMode(kBlendPolygon);
      const uint32_t c[4] = {cl, cr, cl, cr};
      Fill(l, top, r, bottom, c);
    };
    if (band.speed >= 0) {
      if (x < 0) {
        texRect(0, kW, true);
      } else if (x < float(kW)) {
        texRect(ix, kW, true);
        texRect(0, ix, false);
        fill(0, x, wash, wash);
        fill(x - W, x, solid, solid);
        if (x - W > 0) fill(x - W - H, x - W, clear, solid);
      } else {
        texRect(0, kW, false);
        fill(0, float(kW), wash, wash);
        if (x - W < float(kW)) fill(x - W, x, solid, solid);
        if (x - W > 0) fill(x - W - H, x - W, clear, solid);
      }
    } else {
      if (x >= float(kW)) {
        texRect(0, kW, true);
      } else if (x >= 0) {
        texRect(0, ix, true);
        texRect(ix, kW, false);
        fill(x, float(kW), wash, wash);
        fill(x, x + W, solid, solid);
        if (x + W < float(kW)) fill(x + W, x + W + H, solid, clear);
      } else {
        texRect(0, kW, false);
        fill(0, float(kW), wash, wash);
        if (x + W > 0) fill(x, x + W, solid, solid);
        if (x + W < float(kW)) fill(x + W, x + W + H, solid, clear);
      }
    }
  }
  for (const StarBand& band : g_StarBands) {
    Sprite* s = g_StarSprites[band.star];
    if (!s) continue;
    Spr_SetRotation(s, band.speed * float(e), false);
    Spr_SetCentreScreenPos(s, band.startX + band.speed * float(e), float(band.top + band.bottom) / 2.0f, false);
    Dx_DrawSprite(s, true, true);
  }
}

}  // namespace

// [SECTION] Dispatch
void Trans_SetRuleTilesEnabled(bool on) { g_RuleTilesEnabled = on; }

void Trans_FreeRuleTiles() {
  for (CGpuTexture*& t : g_RuleTiles) {
    if (t) t->Release();
    t = nullptr;
  }
  std::free(g_RuleValues);
  g_RuleValues = nullptr;
}

void Trans_DrawFrame(int32_t e, int32_t d) {
  if (!Dev() || d <= 0) return;
  const uint32_t type = g_TransitionType;
  if (type == 0) {
    Dx_RenderFrame(true, true, true);
    return;
  }
  if ((type & 0xF0000000u) == kTransTypeFadeIn || (type & 0xF0000000u) == kTransTypeFadeOut) {
    if ((type & 0x0FFFFFFFu) != 1) return;  // other kinds draw nothing
    const int32_t p = Progress(e, d);
    if (Sprite* plane = Trans_FadePlane())
      Spr_SetAlpha(plane, (type & 0xF0000000u) == kTransTypeFadeIn ? 255 - p : p, false);
    Dx_RenderFrame(true, true, true);
    return;
  }
  const bool drawn = (type >= 1 && type <= 13) || (type >= 20 && type <= 27) || type == 30 || type == kTransTypeRule ||
                     type == kTransTypeStarRight || type == kTransTypeStarLeft;
  if (!drawn) return;  // accepted types without drawing keep the last picture
  // Type 1000 started as a plain wipe has no rule state: nothing to mix.
  if (type == kTransTypeRule && !g_RuleImage) return;
  Dx_BeginScene();
  const int32_t p = Progress(e, d);
  switch (type) {
    case 1: CrossFade(p); break;
    case 2: Blinds(false, Sweep(e, d)); break;
    case 3: Blinds(true, Sweep(e, d)); break;
    case 4: Checkers(false, p); break;
    case 5: Checkers(true, p); break;
    case 6: Zoom(true, p); break;
    case 7: Zoom(false, p); break;
    case 8:
    case 9:
    case 10:
    case 11: SoftWipeKind(type, Sweep(e, d)); break;
    case 12: Spiral(false, Sweep(e, d)); break;
    case 13: Spiral(true, Sweep(e, d)); break;
    case 30: Wave(e, d); break;
    case kTransTypeRule: RuleImage(p); break;
    case kTransTypeStarRight:
    case kTransTypeStarLeft: StarWipe(e, d); break;
    default: Push(type, Sweep(e, d), e, d, p); break;
  }
  Trans_FinishFrame();
}
