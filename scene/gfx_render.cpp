// Scene renderer.
//
// [SECTION] Hooks: the renderer's hook table
// [SECTION] State: vertex pool, pre-work flag, thumbnail scaling
// [SECTION] Geometry: image tile quads, transforms, coloured quads, point meshes
// [SECTION] Emit: vertex assembly and quad drawing
// [SECTION] Kinds: drawing of each sprite kind, repeats and raster rows
// [SECTION] Sprite: Dx_DrawSprite and the caller-vertex calls
// [SECTION] Scene: bands, frame begin and end, thumbnails, presentation
#include "scene/gfx_render.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/sys_constants.h"
#include "core/base/sys_util.h"
#include "graphics/gcache.h"
#include "graphics/gfx_blend.h"
#include "scene/anm_player.h"
#include "scene/spr_store.h"

// [SECTION] Hooks
namespace {
// Draws the sprite lists as triangle strips on the device. Dx_RenderScene walks a list in layer
// order, running the effect and glyph hooks between bands, and Dx_DrawSprite draws a sprite with
// its children according to its kind. Geometry for the current state is kept with the sprite and
// rebuilt when its dirty bits ask for it; image geometry for the previous state is built afresh
// for each draw. Screen copies send later drawing into a texture until a filter or the end of the
// scene undoes that, so sprite drawing belongs between Dx_BeginScene and a scene-ending call.
constinit DxRenderHooks g_RenderHooks;
}  // namespace

DxRenderHooks& Dx_RenderHooks() { return g_RenderHooks; }

void Dx_ResetRenderHooks() { Dx_RenderHooks() = DxRenderHooks{}; }

// [SECTION] State
namespace {

constexpr float kDegToRad = 2.0f * kPi / 360.0f;

// Scratch space shared by the strip-drawing functions: each quad overwrites the first four
// entries, which works because DrawPrimitiveUP has read the vertices by the time it returns.
SpriteVertex g_VertexPool[kDxVertexPoolSize];
// True while a frame that ran Dx_RenderPrepare is being drawn. The raster effect moves on only
// then, so captures and redraws leave its phase alone.
bool g_Prework = false;

struct ThumbScale {
  bool active = false;
  float sx = 1, sy = 1;
};
ThumbScale g_Thumb;

CGpuDevice* Dev() { return g_Renderer.device; }

// Per-sprite geometry of image-like kinds (0, 3, 4) and point meshes, plus the
// back buffer a screen copy keeps while it redirects drawing.
struct DxGeometry {
  const GraphicCacheEntry* builtFor = nullptr;
  // Together with builtFor this tells which graphic the base was built from. The -1 matches no
  // tile count, so a new sprite counts as stale even when it has no graphic.
  int32_t builtTiles = -1;
  int32_t tiles = 0;
  bool hasArea = false;
  std::vector<int32_t> visible;
  std::vector<float> base, work, uv;  // 8 floats per tile: x TL, TR, BL, BR, then y
};

struct DxSpriteRes {
  DxGeometry geom;
  std::vector<SpritePoint> meshWork, meshUv;
  // The render target in force before the redirect, held by one reference. It is non-null just
  // while this copy's redirect is open.
  CGpuSurface* keptTarget = nullptr;
};

// A screen copy that redirects drawing into its render target, and the raw
// sections the copies opened: a copy whose filter is never drawn (deleted,
// hidden, or out of the band drawn) must not leave the next frames drawing
// into the render target or in game coordinates, so the scene end undoes both.
Sprite* g_RedirectOwner = nullptr;
bool g_RedirectMapped = false;
int32_t g_CopyRawSections = 0;
constexpr uint32_t kBlendOpaqueCopy = 0x8;

DxSpriteRes* Res(Sprite* s, bool create) {
  if (!s->renderRes && create) s->renderRes = new DxSpriteRes;
  return static_cast<DxSpriteRes*>(s->renderRes);
}

}  // namespace

void Dx_FreeSpriteResources(Sprite* s) {
  if (!s || !s->renderRes) return;
  auto* r = static_cast<DxSpriteRes*>(s->renderRes);
  if (r->keptTarget) {
    // A sprite freed in the middle of its own redirect gives the device its old target back, or
    // drawing would go on into the copy's texture. The kept reference is released after that, and
    // the owner is cleared so that FinishRedirects does not reach a freed sprite.
    if (s == g_RedirectOwner && Dev()) Dev()->SetRenderTarget(0, r->keptTarget);
    r->keptTarget->Release();
  }
  if (s == g_RedirectOwner) g_RedirectOwner = nullptr;
  delete r;
  s->renderRes = nullptr;
}

void Dx_InitVertexPool() {
  for (SpriteVertex& v : g_VertexPool) v = SpriteVertex{0, 0, 0, 1.0f, 0, 0, 0, 0};
  g_Prework = false;
  g_Thumb = ThumbScale{};
}

void Dx_ShutdownRenderer() {
  g_Prework = false;
}

bool Dx_PreworkActive() { return g_Prework; }

// [SECTION] Geometry
namespace {

// Sines, cosines and scale worked out once per sprite and then applied to its corners. The
// defaults are the identity, and the three flags let Apply skip the parts not needed.
struct Trig {
  bool scale = false, rotZOnly = false, rot3d = false;
  float sx = 1, sy = 1;
  float cz = 1, sz = 0;                // z-only rotation
  float cax = 1, sax = 0, cay = 1, say = 0, caz = 1, saz = 0;  // 3-D (az = -rotZ)
  float cx = 0, cy = 0;
};

Trig TrigOf(const SpriteState& st) {
  Trig t;
  t.cx = st.centreX;
  t.cy = st.centreY;
  if (st.scaleX != 100.0f || st.scaleY != 100.0f) {
    t.scale = true;
    t.sx = st.scaleX / 100.0f;
    t.sy = st.scaleY / 100.0f;
  }
  if (st.rotX == 0.0f && st.rotY == 0.0f) {
    if (st.rotZ != 0.0f) {
      t.rotZOnly = true;
      const float z = st.rotZ * kDegToRad;
      t.cz = std::cos(z);
      t.sz = std::sin(z);
    }
  } else {
    t.rot3d = true;
    // rotZ is negated to make the 3-D path turn the same way as the flat one: for small tilts u
    // becomes cos(z) * dx + sin(z) * dy, as in the flat branch of Apply.
    const float ax = st.rotX * kDegToRad, ay = st.rotY * kDegToRad, az = -st.rotZ * kDegToRad;
    t.cax = std::cos(ax);
    t.sax = std::sin(ax);
    t.cay = std::cos(ay);
    t.say = std::sin(ay);
    t.caz = std::cos(az);
    t.saz = std::sin(az);
  }
  return t;
}

// Scales about the centre first, then rotates. With y pointing down, a rotZ of 90 takes a point 10
// to the right of the centre to 10 above it.
void Apply(const Trig& t, float* x, float* y) {
  if (t.scale) {
    *x = t.cx + (*x - t.cx) * t.sx;
    *y = t.cy + (*y - t.cy) * t.sy;
  }
  const float dx = *x - t.cx, dy = *y - t.cy;
  if (t.rotZOnly) {
    *x = t.cx + t.cz * dx + t.sz * dy;
    *y = t.cy + t.cz * dy - t.sz * dx;
  } else if (t.rot3d) {
    const float u = dx * t.caz - dy * t.saz;
    const float v = dx * t.saz + dy * t.caz;
    float xx = u * t.cay;
    const float w = -u * t.say;
    float yy = v * t.cax + w * t.sax;
    const float depth = v * t.sax - w * t.cax;
    if (depth != 0.0f) {
      // A simple perspective: farther points shrink towards the centre, so a depth of 1000 gives a
      // factor of 0.9 and a negative depth enlarges.
      const float f = (10000.0f - depth) / 10000.0f;
      xx *= f;
      yy *= f;
    }
    *x = t.cx + xx;
    *y = t.cy + yy;
  }
}

// The other rotation order of coloured quads (calcPointMode non-zero).
void ApplyPointOrder(const SpriteState& st, const Trig& t, float* x, float* y) {
  if (t.scale) {
    *x = t.cx + (*x - t.cx) * t.sx;
    *y = t.cy + (*y - t.cy) * t.sy;
  }
  // Here the tilts about x and y come first and the turn about z last, the reverse of Apply, so
  // the same angles give another picture. rotZ also keeps its sign: 90 takes a point 10 right of
  // the centre to 10 below it.
  const float ax = st.rotX * kDegToRad, ay = st.rotY * kDegToRad, az = st.rotZ * kDegToRad;
  const float p = *x - t.cx, q = *y - t.cy;
  const float e = p * std::cos(ay) - (q * std::sin(ax)) * std::sin(ay);
  const float depth = p * std::sin(ay) + (q * std::sin(ax)) * std::cos(ay);
  const float q2 = q * std::cos(ax);
  float xx = e * std::cos(az) - q2 * std::sin(az);
  float yy = q2 * std::cos(az) + e * std::sin(az);
  if (depth != 0.0f) {
    const float f = (10000.0f - depth) / 10000.0f;
    xx *= f;
    yy *= f;
  }
  *x = t.cx + xx;
  *y = t.cy + yy;
}

int32_t GraphicTiles(const Sprite* s) { return s->graphic ? s->graphic->tileCount : 0; }

// The base tile quads of an image-like sprite for a state.
void BuildBase(const Sprite* s, const SpriteState& st, DxGeometry* g) {
  // Noted before the early returns below, so that an empty result also counts as built and is not
  // tried again on every draw.
  g->builtFor = s->graphic;
  g->builtTiles = GraphicTiles(s);
  g->tiles = 0;
  g->hasArea = false;
  // Source offsets and clips come from scripts, animations and saves: the
  // sums saturate rather than overflow.
  const Rect src{st.srcX, st.srcY, Sys_SatAdd(st.srcX, s->width), Sys_SatAdd(st.srcY, s->height)};
  // The clip is given relative to the sprite and is moved into source pixels here. With srcX 100,
  // width 50 and a clip from 10 to 30, source columns 110 to 130 remain; without a graphic the
  // quad then runs from 10 to 30 in the sprite's own pixels.
  const Rect clip{Sys_SatAdd(st.srcX, st.clipLeft), Sys_SatAdd(st.srcY, st.clipTop), Sys_SatAdd(st.srcX, st.clipRight),
                  Sys_SatAdd(st.srcY, st.clipBottom)};
  Rect r;
  if (!Gfx_IntersectRect(src, clip, &r)) return;
  if (s->graphic) {
    const int32_t n = s->graphic->tileCount;
    if (n <= 0) return;
    g->visible.assign(size_t(n), 0);
    g->base.assign(size_t(n) * 8, 0.0f);
    g->uv.assign(size_t(n) * 8, 0.0f);
    const int32_t made = Tex_BuildTileQuads(s->graphic, float(st.srcX), float(st.srcY), r, g->visible.data(),
                                            g->base.data(), g->uv.data());
    if (made <= 0) return;
    g->tiles = made;
  } else {
    g->visible.assign(1, 1);
    const float l = float(int64_t(r.left) - st.srcX), rr = float(int64_t(r.right) - st.srcX);
    const float t = float(int64_t(r.top) - st.srcY), b = float(int64_t(r.bottom) - st.srcY);
    g->base = {l, rr, l, rr, t, t, b, b};
    const float tw = s->texW > 0 ? float(s->texW) : 1.0f, th = s->texH > 0 ? float(s->texH) : 1.0f;
    g->uv = {float(r.left) / tw, float(r.right) / tw, float(r.left) / tw, float(r.right) / tw,
             float(r.top) / th,  float(r.top) / th,   float(r.bottom) / th, float(r.bottom) / th};
    g->tiles = 1;
  }
  g->hasArea = true;
}

void TransformGeometry(const SpriteState& st, DxGeometry* g) {
  // Starting from the base each time keeps transforms from piling up, and gives an untransformed
  // sprite a plain copy to draw from.
  g->work = g->base;
  const Trig t = TrigOf(st);
  if (!t.scale && !t.rotZOnly && !t.rot3d) return;
  for (int32_t k = 0; k < g->tiles; ++k) {
    float* p = &g->work[size_t(k) * 8];
    for (int c = 0; c < 4; ++c) Apply(t, &p[c], &p[4 + c]);
  }
}

bool Stale(const Sprite* s, const DxGeometry& g) {
  return g.builtFor != s->graphic || g.builtTiles != GraphicTiles(s);
}

void BuildTexturedQuads(Sprite* s) {
  SpriteGeometry* geo = s->geom;
  const SpriteState& st = s->state;
  if (!geo || s->count <= 0) {
    s->state.hasArea = 0;
    return;
  }
  s->state.hasArea = 1;
  const Trig t = TrigOf(st);
  const int32_t n = s->count < int32_t(kSprMaxQuads) ? s->count : int32_t(kSprMaxQuads);
  for (int32_t i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) {
      SpritePoint p = geo->quads[i][c];
      Apply(t, &p.x, &p.y);
      geo->work[i][c] = p;
    }
}

void BuildColourQuads(Sprite* s) {
  SpriteGeometry* geo = s->geom;
  if (s->dirty & kSprDirtyClip) s->state.hasArea = 1;
  if (!geo) return;
  const SpriteState& st = s->state;
  const Trig t = TrigOf(st);
  const int32_t n = s->count < int32_t(kSprMaxQuads) ? s->count : int32_t(kSprMaxQuads);
  for (int32_t i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) {
      SpritePoint p = geo->quads[i][c];
      if (s->calcPointMode == 0)
        Apply(t, &p.x, &p.y);
      else
        ApplyPointOrder(st, t, &p.x, &p.y);
      geo->work[i][c] = p;
    }
}

void BuildPointMesh(Sprite* s) {
  SpriteGeometry* geo = s->geom;
  DxSpriteRes* r = Res(s, true);
  const int32_t n = s->count < int32_t(kSprMaxMeshPoints) ? (s->count > 0 ? s->count : 0) : int32_t(kSprMaxMeshPoints);
  r->meshWork.assign(size_t(n), SpritePoint{0, 0});
  if (!geo) return;
  // Texture coordinates come from the untransformed points, measured from the first one, so the
  // picture sticks to the mesh when it turns or scales. With texW 256 and points at x 10 and 138,
  // u is 0 and 0.5. A transform change alone does not redo them.
  if ((s->dirty & kSprDirtyClip) || r->meshUv.size() != size_t(n)) {
    s->state.hasArea = 1;
    r->meshUv.assign(size_t(n), SpritePoint{0, 0});
    const float tw = s->texW > 0 ? float(s->texW) : 1.0f, th = s->texH > 0 ? float(s->texH) : 1.0f;
    const float ox = n > 0 ? geo->points[0].x : 0.0f, oy = n > 0 ? geo->points[0].y : 0.0f;
    for (int32_t i = 0; i < n; ++i)
      r->meshUv[size_t(i)] = SpritePoint{(geo->points[i].x - ox) / tw, (geo->points[i].y - oy) / th};
  }
  const Trig t = TrigOf(s->state);
  for (int32_t i = 0; i < n; ++i) {
    SpritePoint p = geo->points[i];
    Apply(t, &p.x, &p.y);
    r->meshWork[size_t(i)] = p;
  }
}

// Geometry of an image-like sprite for the chosen state: the sprite's own
// (current state) or a scratch one built from the previous-frame state.
const DxGeometry* ImageGeometry(Sprite* s, bool current, DxGeometry* scratch) {
  if (current) {
    DxSpriteRes* r = Res(s, true);
    const bool stale = Stale(s, r->geom);
    // A transform change alone keeps the base and redoes the work corners; a changed clip or
    // graphic rebuilds the base first, since the work corners are made from it.
    if ((s->dirty & (kSprDirtyTransform | kSprDirtyClip)) || stale) {
      if ((s->dirty & kSprDirtyClip) || stale) BuildBase(s, s->state, &r->geom);
      TransformGeometry(s->state, &r->geom);
      s->state.hasArea = r->geom.hasArea ? 1 : 0;
      s->dirty = 0;
    }
    return &r->geom;
  }
  // The previous state is built on every call into the caller's scratch, leaving the sprite's kept
  // geometry and dirty bits as they are for the next current draw.
  BuildBase(s, s->prevState, scratch);
  TransformGeometry(s->prevState, scratch);
  return scratch;
}

// The mesh kinds keep their vertices for the current state, built again
// once it has moved or its clip changed.
void RebuildIfChanged(Sprite* s, bool current, void (*build)(Sprite*)) {
  if (current && (s->dirty & (kSprDirtyTransform | kSprDirtyClip))) {
    build(s);
    s->dirty = 0;
  }
}

}  // namespace

void Dx_BuildSpriteGeometry(Sprite* s) {
  if (!s) return;
  DxGeometry unused;
  ImageGeometry(s, true, &unused);
}

int32_t Dx_TileQuadCount(const Sprite* s) {
  if (!s || !s->renderRes) return 0;
  return static_cast<const DxSpriteRes*>(s->renderRes)->geom.tiles;
}

// Hands out a pointer straight into the work corners (four x, then four y), so what the caller
// writes there is drawn. It holds until the geometry is next rebuilt, and before the first build
// the call fails.
bool Dx_TileCorners(Sprite* s, int32_t k, float** corners) {
  if (!s || !s->renderRes || !corners) return false;
  DxGeometry& g = static_cast<DxSpriteRes*>(s->renderRes)->geom;
  if (k < 0 || k >= g.tiles || g.work.size() < size_t(k + 1) * 8) return false;
  *corners = &g.work[size_t(k) * 8];
  return true;
}

bool Dx_TileOwnCorners(const Sprite* s, int32_t k, const float** corners) {
  if (!s || !s->renderRes || !corners) return false;
  const DxGeometry& g = static_cast<const DxSpriteRes*>(s->renderRes)->geom;
  if (k < 0 || k >= g.tiles || g.base.size() < size_t(k + 1) * 8) return false;
  *corners = &g.base[size_t(k) * 8];
  return true;
}

bool Dx_TileTexCoords(Sprite* s, int32_t k, float* uv) {
  if (!s || !s->renderRes || !uv) return false;
  const DxGeometry& g = static_cast<DxSpriteRes*>(s->renderRes)->geom;
  if (k < 0 || k >= g.tiles || g.uv.size() < size_t(k + 1) * 8) return false;
  std::memcpy(uv, &g.uv[size_t(k) * 8], sizeof(float) * 8);
  return true;
}

// [SECTION] Emit
namespace {

// The offset comes off in game pixels, before any scaling. Thumbnail scaling takes the place of
// the screen mapping: for a 256-pixel thumbnail of a 1024-pixel screen and an offset of 0.5, x 400
// becomes (400 - 0.5) * 0.25 = 99.875.
inline SpriteVertex Vtx(float x, float y, float off, bool mapped, uint32_t colour, float u, float v) {
  x -= off;
  y -= off;
  if (g_Thumb.active) {
    x *= g_Thumb.sx;
    y *= g_Thumb.sy;
  } else if (mapped) {
    Gfx_MapPoint(&x, &y);
  }
  return SpriteVertex{x, y, 0.0f, 1.0f, colour, 0, u, v};
}

void DrawStrip(const SpriteVertex* v, uint32_t primitives) {
  Dev()->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, primitives, v, sizeof(SpriteVertex));
}

// One tile quad (8 positions, 8 texture coordinates) at (ox, oy).
void DrawTileQuad(const float* p, const float* t, float ox, float oy, bool mapped, uint32_t colour) {
  SpriteVertex* v = g_VertexPool;
  for (int c = 0; c < 4; ++c) v[c] = Vtx(p[c] + ox, p[4 + c] + oy, 0.5f, mapped, colour, t[c], t[4 + c]);
  DrawStrip(v, 2);
}

}  // namespace

// [SECTION] Kinds
int32_t Spr_TextureCount(const Sprite* s) {
  if (!s) return 0;
  switch (Spr_BlendFamily(s->blend)) {
    case kSprBlendFamilyImage: return s->graphic ? s->graphic->tileCount : s->count;
    case kSprBlendFamilyMovie: return 1;
    default: return 0;
  }
}

// The blend family, not the kind, decides the source: images use the graphic if there is one,
// otherwise the sprite's own tiles, and a movie has the single texture 0, fetched through its
// hook. Callers must expect null and skip that tile or sprite.
CGpuTexture* Spr_GetTexture(const Sprite* s, int32_t i) {
  if (!s || i < 0) return nullptr;
  switch (Spr_BlendFamily(s->blend)) {
    case kSprBlendFamilyImage:
      if (s->graphic) {
        if (i >= s->graphic->tileCount || !s->graphic->textures) return nullptr;
        return s->graphic->textures[i];
      }
      if (s->tiles && i < s->count) return static_cast<CGpuTexture**>(s->tiles)[i];
      return nullptr;
    case kSprBlendFamilyMovie:
      if (i != 0 || !s->movie || !Dx_RenderHooks().movieTexture) return nullptr;
      return Dx_RenderHooks().movieTexture(s->movie);
    default:
      return nullptr;
  }
}

namespace {

void DrawRepeated(Sprite* s, const SpriteState& st, const DxGeometry& g, bool mapped) {
  const int32_t w = s->width > 0 ? s->width : 1, h = s->height > 0 ? s->height : 1;
  auto start = [](float pos, int32_t step) {
    // Finds the first copy at or before 0. The remainder has the sign of pos, so a negative one
    // already fits and a positive one is moved back by a step: with step 200, 50 becomes -150 and
    // -30 stays.
    int32_t p = int32_t(pos) % step;
    if (p > 0) p -= step;
    return p;
  };
  int32_t x0 = int32_t(st.x), nx = 1, y0 = int32_t(st.y), ny = 1;
  if (s->chainMode & 1) {
    x0 = start(st.x, w);
    nx = 0;
    // Counts copies until the screen's edge is reached: from -150 in steps of 200 over 1024 pixels
    // that makes 6, the last at 850.
    for (int32_t x = x0; x < kScreenWidth; x += w) ++nx;
  }
  if (s->chainMode & 2) {
    y0 = start(st.y, h);
    ny = 0;
    for (int32_t y = y0; y < kScreenHeight; y += h) ++ny;
  }
  for (int32_t k = 0; k < g.tiles; ++k) {
    CGpuTexture* tex = Spr_GetTexture(s, k);
    if (!tex) continue;
    Gfx_SetTexture(tex);
    const float* p = &g.work[size_t(k) * 8];
    const float* t = &g.uv[size_t(k) * 8];
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i) DrawTileQuad(p, t, float(x0 + i * w), float(y0 + j * h), mapped, st.argb);
  }
}

void DrawRasterRows(Sprite* s, SpriteState& st, const DxGeometry& g, bool current, bool mapped) {
  // Moves the wave on in prepared frames. A speed of 333 adds ten times rasterStep, which shifts
  // the wave by ten rows.
  if (current && g_Prework) st.rasterPhase += float(st.rasterSpeed) * st.rasterStep / 33.3f;
  const float th = s->texH > 0 ? float(s->texH) : 1.0f;
  const bool scaled = st.scaleY != 100.0f || mapped;
  const float rowH = scaled ? st.scaleY / 100.0f : 1.0f;
  if (rowH <= 0.0f) return;
  // Becomes the highest edge of the visible tiles. Rows are counted from it across all tiles, so
  // the wave runs on without a break where one tile ends and the next begins.
  float top = 0.0f;
  bool first = true;
  for (int32_t k = 0; k < g.tiles; ++k)
    if (g.visible[size_t(k)]) {
      const float y = g.work[size_t(k) * 8 + 4];
      if (first || y < top) top = y;
      first = false;
    }
  SpriteVertex* v = g_VertexPool;
  for (int32_t k = 0; k < g.tiles; ++k) {
    if (!g.visible[size_t(k)]) continue;
    CGpuTexture* tex = Spr_GetTexture(s, k);
    if (!tex) continue;
    Gfx_SetTexture(tex);
    const float* p = &g.work[size_t(k) * 8];
    const float* t = &g.uv[size_t(k) * 8];
    // Rounded because the coordinates are floats: a v span of 0.5 on a texture 256 high gives 128
    // rows. Each row becomes a strip of its own, one texel high, shifted sideways by the sine.
    const int32_t rows = int32_t(std::lround((t[6] - t[4]) * th));
    for (int32_t r = 0; r < rows; ++r) {
      const float y0 = p[4] + float(r) * rowH;
      const float rowIndex = (y0 - top) / rowH;
      const float dx = std::sin(st.rasterPhase + rowIndex * st.rasterStep) * st.rasterAmp;
      const float v0 = t[4] + float(r) / th, v1 = v0 + 1.0f / th;
      v[0] = Vtx(p[0] + dx + st.x, y0 + st.y, 0.5f, mapped, st.argb, t[0], v0);
      v[1] = Vtx(p[1] + dx + st.x, y0 + st.y, 0.5f, mapped, st.argb, t[1], v0);
      v[2] = Vtx(p[0] + dx + st.x, y0 + rowH + st.y, 0.5f, mapped, st.argb, t[0], v1);
      v[3] = Vtx(p[1] + dx + st.x, y0 + rowH + st.y, 0.5f, mapped, st.argb, t[1], v1);
      DrawStrip(v, 2);
    }
  }
}

void DrawImage(Sprite* s, SpriteState& st, const DxGeometry& g, bool current, bool mapped) {
  if (!g.hasArea || g.tiles <= 0) return;
  Gfx_SetBlendMode(s->blend);
  if (st.rasterOn) {
    DrawRasterRows(s, st, g, current, mapped);
    return;
  }
  if (s->chainMode & 3) {
    DrawRepeated(s, st, g, mapped);
    return;
  }
  for (int32_t k = 0; k < g.tiles; ++k) {
    if (!g.visible[size_t(k)]) continue;
    CGpuTexture* tex = Spr_GetTexture(s, k);
    if (!tex) continue;
    Gfx_SetTexture(tex);
    DrawTileQuad(&g.work[size_t(k) * 8], &g.uv[size_t(k) * 8], st.x, st.y, mapped, st.argb);
  }
}

const SpriteGeometry* QuadsOf(const Sprite* s, bool current) {
  if (!current && s->prevGeom) return s->prevGeom;
  return s->geom;
}

void DrawColourQuads(Sprite* s, const SpriteState& st, bool current, bool mapped) {
  const SpriteGeometry* geo = QuadsOf(s, current);
  if (!st.hasArea || !geo || s->count <= 0) return;
  Gfx_SetBlendMode(s->blend);
  // Takes off the texture left by an earlier draw, so the corner colours show alone. These quads
  // also go without the half-pixel shift the textured ones get.
  Gfx_SetTexture(nullptr);
  static const float kU[4] = {0, 1, 0, 1}, kV[4] = {0, 0, 1, 1};
  SpriteVertex* v = g_VertexPool;
  const int32_t n = s->count < int32_t(kSprMaxQuads) ? s->count : int32_t(kSprMaxQuads);
  for (int32_t i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c)
      v[c] = Vtx(geo->work[i][c].x + st.x, geo->work[i][c].y + st.y, 0.0f, mapped, geo->quadColour[i][c], kU[c],
                 kV[c]);
    DrawStrip(v, 2);
  }
}

void DrawTexturedQuads(Sprite* s, const SpriteState& st, bool current, bool mapped) {
  const SpriteGeometry* geo = QuadsOf(s, current);
  CGpuTexture* tex = Spr_GetTexture(s, 0);
  if (!st.hasArea || !geo || s->count <= 0 || !tex) return;
  Gfx_SetBlendMode(s->blend);
  Gfx_SetTexture(tex);
  SpriteVertex* v = g_VertexPool;
  const int32_t n = s->count < int32_t(kSprMaxQuads) ? s->count : int32_t(kSprMaxQuads);
  for (int32_t i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c)
      v[c] = Vtx(geo->work[i][c].x + st.x, geo->work[i][c].y + st.y, 0.5f, mapped, geo->quadColour[i][c],
                 geo->uv[i][c].x, geo->uv[i][c].y);
    DrawStrip(v, 2);
  }
}

void DrawPointMesh(Sprite* s, const SpriteState& st, bool mapped) {
  DxSpriteRes* r = Res(s, false);
  CGpuTexture* tex = Spr_GetTexture(s, 0);
  // Draws the first four points as one quad. The kept mesh belongs to the current state, so a
  // previous-frame draw combines it with the earlier position and colour.
  if (!st.hasArea || !r || r->meshWork.size() < 4 || r->meshUv.size() < 4 || !tex) return;
  Gfx_SetBlendMode(s->blend);
  Gfx_SetTexture(tex);
  SpriteVertex* v = g_VertexPool;
  for (int c = 0; c < 4; ++c)
    v[c] = Vtx(r->meshWork[size_t(c)].x + st.x, r->meshWork[size_t(c)].y + st.y, 0.5f, mapped, st.argb,
               r->meshUv[size_t(c)].x, r->meshUv[size_t(c)].y);
  DrawStrip(v, 2);
}

// Kind 4: everything until the matching filter goes into the screen copy's
// render target, in game coordinates.
void BeginScreenCopy(Sprite* s, bool mapped) {
  CGpuDevice* dev = Dev();
  const GraphicCacheEntry* e = s->graphic;
  if (e && (e->flags & kTexRenderTargetTested) && e->textures && e->textures[0]) {
    DxSpriteRes* r = Res(s, true);
    // Skips the redirect when this copy already has one open, as a second one would take the
    // copy's own texture for the old target.
    if (!r->keptTarget) {
      CGpuSurface* back = nullptr;
      CGpuSurface* target = nullptr;
      if (dev->GetRenderTarget(0, &back) == GPU_OK && e->textures[0]->GetSurfaceLevel(0, &target) == GPU_OK) {
        dev->SetRenderTarget(0, target);
        dev->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1.0f, 0);
        // The reference from GetRenderTarget passes to keptTarget; clearing back keeps the Release
        // below from dropping it. The target's own reference can go, as the device holds the
        // surface while it is set.
        r->keptTarget = back;
        g_RedirectOwner = s;
        g_RedirectMapped = mapped;
        back = nullptr;
      }
      if (target) target->Release();
      if (back) back->Release();
    }
  }
  // Pushed even when no redirect was possible, since DrawFilter closes one section in either case.
  Gfx_PushRawCoords();
  ++g_CopyRawSections;
}

void EndCopyRawSection() {
  if (g_CopyRawSections <= 0) return;
  --g_CopyRawSections;
  Gfx_PopRawCoords();
}

// Undoes what screen copies left open at the end of a scene: the picture
// captured since the copy goes onto the back buffer as it is (a filter that
// is not drawn filters nothing).
void FinishRedirects() {
  while (g_CopyRawSections > 0) EndCopyRawSection();
  Sprite* owner = g_RedirectOwner;
  g_RedirectOwner = nullptr;
  DxSpriteRes* r = owner ? Res(owner, false) : nullptr;
  if (!r || !r->keptTarget) return;
  // The old target has to be back before the quad is drawn, otherwise the texture would be drawn
  // into itself.
  Dev()->SetRenderTarget(0, r->keptTarget);
  r->keptTarget->Release();
  r->keptTarget = nullptr;
  const DxGeometry& g = r->geom;
  CGpuTexture* tex = owner->graphic && owner->graphic->textures ? owner->graphic->textures[0] : nullptr;
  if (!tex || !g.hasArea || g.tiles <= 0) return;
  Gfx_SetBlendMode(kBlendOpaqueCopy);
  Gfx_SetTexture(tex);
  DrawTileQuad(&g.work[0], &g.uv[0], owner->state.x, owner->state.y, g_RedirectMapped, 0xFFFFFFFFu);
  Gfx_SetTexture(nullptr);
}

// Kinds 5 and 6: the picture captured since the pair's screen copy, drawn
// with this sprite's blend code.
void DrawFilter(Sprite* s, const SpriteState& st, bool current, bool mapped) {
  CGpuDevice* dev = Dev();
  auto* pair = s->kind == kSprKindColourFilter ? static_cast<Sprite*>(s->pair) : nullptr;
  if (s->kind == kSprKindCallerFilter) pair = static_cast<Sprite*>(s->pair);
  s->dirty = 0;
  // With its copy gone from the scene the filter draws nothing, but it still closes the raw
  // section; a redirect left open is undone at the end of the scene.
  if (!pair || !Spr_IsInScene(pair) || !pair->graphic || !pair->graphic->textures || !pair->graphic->textures[0]) {
    EndCopyRawSection();
    return;
  }
  CGpuTexture* tex = pair->graphic->textures[0];
  DxSpriteRes* pr = Res(pair, false);
  // With a redirect open the picture is already in the texture. The old target comes back and is
  // cleared, so what was drawn before the copy does not show beneath the filter.
  if (pr && pr->keptTarget) {
    dev->SetRenderTarget(0, pr->keptTarget);
    pr->keptTarget->Release();
    pr->keptTarget = nullptr;
    if (g_RedirectOwner == pair) g_RedirectOwner = nullptr;
    dev->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1.0f, 0);
  } else {
    // Without a redirect the target as drawn so far is copied into the pair's texture at this
    // point, and the filter is then drawn over it.
    CGpuSurface* back = nullptr;
    CGpuSurface* target = nullptr;
    if (dev->GetRenderTarget(0, &back) == GPU_OK && tex->GetSurfaceLevel(0, &target) == GPU_OK) {
      const GpuRect r{0, 0, kScreenWidth, kScreenHeight};
      dev->StretchRect(back, &r, target, &r, GPUSTRETCH_NONE);
    }
    if (target) target->Release();
    if (back) back->Release();
  }
  EndCopyRawSection();
  static DxGeometry scratch;
  const DxGeometry* g = ImageGeometry(pair, current, &scratch);
  const SpriteState& ps = current ? pair->state : pair->prevState;
  if (!g->hasArea || g->tiles <= 0) return;
  Gfx_SetBlendMode(s->blend);
  Gfx_SetTexture(tex);
  DrawTileQuad(&g->work[0], &g->uv[0], ps.x, ps.y, mapped, ps.argb);
  if (s->kind == kSprKindCallerFilter) {
    Gfx_SetBlendMode(0);
    // The second pass uses the filter's colour with its alpha reversed: 0x40 becomes 255 - 64 =
    // 191, or 0xBF, and the other 24 bits stay.
    const uint32_t inv = (255u - (st.argb >> 24)) << 24 | (st.argb & 0x00FFFFFFu);
    DrawTileQuad(&g->work[0], &g->uv[0], ps.x, ps.y, mapped, inv);
  }
  // Unbound because this texture may become a render target again, and a texture cannot be read
  // and drawn into at once.
  Gfx_SetTexture(nullptr);
}

}  // namespace

// [SECTION] Sprite
void Dx_DrawSprite(Sprite* s, bool current, bool mapped) {
  if (!s || !Dev()) return;
  SpriteState& st = current ? s->state : s->prevState;
  // A sprite that is not drawn takes its children with it, as the return comes before both child
  // loops.
  if ((st.stateFlags & (kSprStateDeleted | kSprStateAbsent)) || (st.show & kSprShowDrawMask) != kSprShowDrawMask)
    return;
  for (uint32_t i = 0; i < s->childCount; ++i)
    if (s->children[i] && (s->children[i]->inherit & kSprInheritDrawBefore)) Dx_DrawSprite(s->children[i], current, mapped);

  // Shared by the nested calls for children. This works because they run before the geometry is
  // built or after it has been drawn, never in between.
  static DxGeometry scratch;
  switch (s->kind) {
    case kSprKindImage: {
      const DxGeometry* g = ImageGeometry(s, current, &scratch);
      DrawImage(s, st, *g, current, mapped);
      break;
    }
    case kSprKindPointMesh:
      RebuildIfChanged(s, current, BuildPointMesh);
      DrawPointMesh(s, st, mapped);
      break;
    case kSprKindColourQuads:
      RebuildIfChanged(s, current, BuildColourQuads);
      DrawColourQuads(s, st, current, mapped);
      break;
    case kSprKindTexturedQuads:
      RebuildIfChanged(s, current, BuildTexturedQuads);
      DrawTexturedQuads(s, st, current, mapped);
      break;
    case kSprKindScreenCopy:
      // Built now because FinishRedirects reads the kept geometry without building it.
      if (current) ImageGeometry(s, true, &scratch);
      BeginScreenCopy(s, mapped);
      break;
    case kSprKindColourFilter:
    case kSprKindCallerFilter:
      DrawFilter(s, st, current, mapped);
      break;
    default:
      break;
  }

  for (uint32_t i = 0; i < s->childCount; ++i)
    if (s->children[i] && !(s->children[i]->inherit & kSprInheritDrawBefore))
      Dx_DrawSprite(s->children[i], current, mapped);
}

void Dx_DrawBackBandEffects(bool current, bool mapped) {
  const DxRenderHooks& h = Dx_RenderHooks();
  if (h.snowDrawBack) h.snowDrawBack(mapped);
  if (h.rainDrawBack) h.rainDrawBack(mapped);
  if (h.fallDrawBack) h.fallDrawBack(mapped);
  if (h.ptcDraw) h.ptcDraw(0, mapped);
  if (h.particlesDraw) h.particlesDraw();
  if (h.frameOverlayDraw) h.frameOverlayDraw(current, mapped);
}

void Dx_DrawFrontBandEffects(bool mapped) {
  const DxRenderHooks& h = Dx_RenderHooks();
  if (h.snowDrawFront) h.snowDrawFront(mapped);
  if (h.rainDrawFront) h.rainDrawFront(mapped);
  if (h.fallDrawFront) h.fallDrawFront(mapped);
  if (h.ptcDraw) h.ptcDraw(1, mapped);
}

void Dx_DrawTriangles(Sprite* s, GpuPrimitiveType type, const SpriteVertex* const* lists, const int32_t* counts,
                      bool current, bool mapped) {
  if (!s || !Dev() || !lists || !counts) return;
  const SpriteState& st = current ? s->state : s->prevState;
  if (!Spr_IsDrawnState(st) || !st.hasArea) return;
  const int32_t n = Spr_TextureCount(s);
  if (n <= 0) return;
  SpriteVertex buf[kDxTriangleListMax];
  for (int32_t i = 0; i < n; ++i) {
    if (counts[i] <= 0 || !lists[i]) continue;
    // counts holds triangles, and a strip or fan of n triangles has n + 2 vertices: 10 need 12. A
    // list that does not fit buf is left out as a whole.
    const int32_t vc = counts[i] + 2;
    if (vc > kDxTriangleListMax) continue;
    CGpuTexture* tex = Spr_GetTexture(s, i);
    if (!tex) continue;
    const SpriteVertex* src = lists[i];
    if (mapped) {
      std::memcpy(buf, src, sizeof(SpriteVertex) * size_t(vc));
      for (int32_t k = 0; k < vc; ++k) Gfx_MapPoint(&buf[k].x, &buf[k].y);
      src = buf;
    }
    Gfx_SetBlendMode(s->blend);
    Gfx_SetTexture(tex);
    Dev()->DrawPrimitiveUP(type, uint32_t(counts[i]), src, sizeof(SpriteVertex));
  }
}

void Dx_DrawVertexList(uint32_t blend, GpuPrimitiveType type, const SpriteVertex* vertices, const int32_t* count) {
  if (!Dev() || !vertices || !count || *count <= 0) return;
  const int32_t vc = *count + 2;
  if (vc > kDxVertexListMax) return;
  SpriteVertex buf[kDxVertexListMax];
  std::memcpy(buf, vertices, sizeof(SpriteVertex) * size_t(vc));
  for (int32_t k = 0; k < vc; ++k) Gfx_MapPoint(&buf[k].x, &buf[k].y);
  Gfx_SetBlendMode(blend);
  Gfx_SetTexture(nullptr);
  Dev()->DrawPrimitiveUP(type, uint32_t(*count), buf, sizeof(SpriteVertex));
}

// [SECTION] Scene
void Dx_RenderPrepare() {
  const DxRenderHooks& h = Dx_RenderHooks();
  // Steps everything that moves, before any drawing. Calling this for an extra redraw would make
  // animations and effects run faster.
  Anm_UpdateAll();
  if (h.txtUpdateReveals) h.txtUpdateReveals();
  if (h.snowUpdate) h.snowUpdate();
  if (h.rainUpdate) h.rainUpdate();
  if (h.fallUpdate) h.fallUpdate();
  if (h.ptcUpdate) h.ptcUpdate();
  if (h.particlesStep) h.particlesStep(1);
  if (h.menuStepAll) h.menuStepAll();
  if (h.cursorUpdate) h.cursorUpdate();
  g_Prework = true;
}

void Dx_BeginScene() {
  if (!Dev()) return;
  Dev()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1.0f, 0);
  Dev()->BeginScene();
}

void Dx_EndScene(bool withOverlays) {
  if (!Dev()) return;
  const DxRenderHooks& h = Dx_RenderHooks();
  if (withOverlays) {
    // The order is the stacking: the border bars lie over the draw list and the menus, and the
    // pointer goes on top of them.
    if (h.drawListDrawAll) h.drawListDrawAll();
    if (h.menuDrawAll) h.menuDrawAll();
    Gfx_DrawBorderBars();
    if (h.cursorDraw) h.cursorDraw();
  }
  // Dx_RenderScene has already done this for itself, but Dx_RenderLayerRange and the transition
  // walk leave it to the scene end.
  FinishRedirects();
  Gfx_SetTexture(nullptr);
  Dev()->EndScene();
  g_Prework = false;
}

void Dx_EndSceneNoOverlays() {
  if (!Dev()) return;
  // Comes before the bars, or the captured picture would be laid over them.
  FinishRedirects();
  Gfx_DrawBorderBars();
  Gfx_SetTexture(nullptr);
  Dev()->EndScene();
  g_Prework = false;
}

bool Dx_RenderFrame(bool withPrework, bool current, bool mapped) {
  if (withPrework) Dx_RenderPrepare();
  g_Prework = withPrework;
  Dx_BeginScene();
  const bool r = Dx_RenderScene(current, mapped);
  Dx_EndScene(withPrework);
  return r;
}

void Dx_Present() { Gfx_Present(); }

bool Dx_PresentFrameRect(bool fullscreen, const Rect*) {
  // Nothing is drawn in full screen. In a window the whole frame is drawn again without
  // preparation, whatever rectangle was asked for.
  if (fullscreen) return true;
  Dx_RenderFrame(false, true, true);
  if (Dx_RenderHooks().menuDrawAll) Dx_RenderHooks().menuDrawAll();
  Dx_Present();
  return true;
}

bool Dx_RenderScene(bool current, bool mapped) {
  if (!Dev()) return false;
  const DxRenderHooks& h = Dx_RenderHooks();
  Sprite* const* list = current ? g_SpriteList : g_PrevSpriteList;
  const uint32_t n = current ? g_SpriteCount : g_PrevSpriteCount;
  uint32_t i = 0;
  // One index runs through all the bands, so the list must be sorted by rising layer. A null slot
  // stops it; the loop at the end picks up the rest.
  auto drawBelow = [&](int32_t limit) {
    for (; i < n && list[i] && list[i]->layer < limit; ++i) Dx_DrawSprite(list[i], current, mapped);
  };
  bool skipLowBands = false;
  // A battle draws itself first. Unless it is suspended, it replaces everything below the first
  // text band: those sprites are passed over, and the band effects and layer 0 glyphs are left
  // out.
  if (h.battleDrawing && h.battleDrawing()) {
    if (h.battleDraw) h.battleDraw(current, mapped);
    if (!(h.battleSuspended && h.battleSuspended())) {
      while (i < n && list[i] && list[i]->layer < kDxBandText0) ++i;
      skipLowBands = true;
    }
  }
  if (!skipLowBands) {
    drawBelow(kDxBandBack);
    Dx_DrawBackBandEffects(current, mapped);
    drawBelow(kDxBandFront);
    Dx_DrawFrontBandEffects(mapped);
    drawBelow(kDxBandText0);
    if (h.drawLayerGlyphs) h.drawLayerGlyphs(0, current, mapped);
  }
  drawBelow(kDxBandText1);
  if (h.drawLayerGlyphs) h.drawLayerGlyphs(1, current, mapped);
  drawBelow(INT_MAX);
  // A listed null slot must not end the walk early for the rest.
  for (; i < n; ++i)
    if (list[i]) Dx_DrawSprite(list[i], current, mapped);
  // Done here rather than left to Dx_EndScene, whose overlays would otherwise be drawn into the
  // copy's texture.
  FinishRedirects();
  return true;
}

void Dx_RenderLayerRange(int32_t lo, int32_t hi) {
  if (!Dev()) return;
  for (uint32_t i = 0; i < g_SpriteCount; ++i) {
    Sprite* s = g_SpriteList[i];
    if (s && s->layer >= lo && s->layer < hi) Dx_DrawSprite(s, true, true);
  }
}

bool Dx_RenderThumbnailScene(int32_t width, int32_t height) {
  if (!Dev()) return false;
  const DxRenderHooks& h = Dx_RenderHooks();
  Dx_BeginScene();
  for (uint32_t i = 0; i < g_SpriteCount; ++i) {
    Sprite* s = g_SpriteList[i];
    if (!s) continue;
    // Ending the walk here relies on the list being sorted by layer.
    if (s->layer >= kDxThumbStop) break;
    if (s->layer >= kDxThumbSkipFirst && s->layer <= kDxThumbSkipLast) continue;
    if ((s->state.show & kSprShowDrawMask) != kSprShowDrawMask) continue;
    // A sprite with a thumbnail definition is replaced by a temporary one, which takes its blend
    // code and colour and is drawn at (0, 0) without scaling. If it cannot be made, the sprite is
    // left out.
    if (s->thumbDef[0] && h.createThumbSprite) {
      Sprite* t = h.createThumbSprite(s->thumbDef);
      if (t) {
        t->blend = s->blend;
        t->state.argb = s->state.argb;
        t->state.x = t->state.y = 0.0f;
        Dx_DrawSprite(t, true, false);
            if (h.destroyThumbSprite) h.destroyThumbSprite(t);
      }
      continue;
    }
    g_Thumb.active = true;
    g_Thumb.sx = float(width) / float(kScreenWidth);
    g_Thumb.sy = float(height) / float(kScreenHeight);
    Dx_DrawSprite(s, true, false);
    // Switched off after each sprite, since Vtx would otherwise scale the next substitute and
    // later frames too.
    g_Thumb = ThumbScale{};
  }
  FinishRedirects();
  Gfx_SetTexture(nullptr);
  Dev()->EndScene();
  return true;
}
