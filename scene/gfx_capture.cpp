// Transition captures and tiles.
//   [State]    tile sets and the running transition's values
//   [Life]     creation, release and restore around a device reset
//   [Capture]  rendering both frames and copying them into the tiles
//   [Drawing]  whole frames, rectangles of frames, plain quads
//
// [SECTION] State
// [SECTION] Life
// [SECTION] Capture
// [SECTION] Drawing
#include "scene/gfx_capture.h"

#include <algorithm>
#include <climits>

#include "graphics/gfx_blend.h"
#include "scene/gfx_render.h"
#include "graphics/gfx_texture.h"
#include "scene/spr_store.h"

// [SECTION] State
TransitionTiles g_TransitionTiles;
// The four running values start at the same settings that Dx_InitTransitionTiles gives them; type
// 0 makes a restore skip the capture.
uint32_t g_TransitionType = 0;
int32_t g_TransitionDuration = 0;
int32_t g_TransitionExtent = 0;
uint32_t g_WipeColour = kWipeColourDefault;

namespace {

constexpr float kTexel = 1.0f / kTransTileTexSize;

CGpuDevice* Dev() { return g_Renderer.device; }

// Runs no preparation and no mapping: a capture must not advance animations, and the tile
// rectangles are cut in unmapped game pixels. The flag is turned round because both functions ask
// for current, not old.
void DefaultRender(bool oldFrame, bool withoutBattle) {
  if (withoutBattle) {
    Dx_RenderPrevFrame(!oldFrame);
  } else {
    Dx_RenderFrame(false, !oldFrame, false);
  }
}

// Works row by row, so tile 7 is column 2 of row 1 with its origin at (508, 254). The screen quad
// spans the 254 picture pixels and leaves the border texels out.
void BuildRects() {
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    TransitionTile& t = g_TransitionTiles.tiles[i];
    t.x = (i % kTransTileColumns) * kTransTileStep;
    t.y = (i / kTransTileColumns) * kTransTileStep;
    t.quad[0] = float(t.x) - 0.5f;
    t.quad[1] = float(t.y) - 0.5f;
    t.quad[2] = float(t.x) + 253.5f;
    t.quad[3] = float(t.y) + 253.5f;
    const int32_t right = t.x + 255, bottom = t.y + 255;
    // Takes one pixel more on each side than the picture, except at the screen's edge. Tile 1
    // copies x 253 to 509, 256 pixels; tile 0 has no left neighbour and copies 0 to 255.
    t.source = GpuRect{t.x == 0 ? 0 : t.x - 1, t.y == 0 ? 0 : t.y - 1, std::min(right, kScreenWidth),
                       std::min(bottom, kScreenHeight)};
    // Kept the same size as the source, so that the copy in CopyInto is one to one. In the last
    // column x is 1016 and right is 1271, so the destination ends at 1280 - 1271 = 9, matching
    // source pixels 1015 to 1024. In the last row 870 - 763 = 107 matches 507 to 614.
    t.dest = GpuRect{t.x == 0 ? 1 : 0, t.y == 0 ? 1 : 0, right > kScreenWidth ? 1280 - right : 256,
                     bottom > kScreenHeight ? 870 - bottom : 256};
  }
}

// Clearing each pointer after its Release makes a second call do nothing, so the reset path and
// the shut-down path can both come here.
void ReleaseSets() {
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    if (g_TransitionTiles.setA[i]) g_TransitionTiles.setA[i]->Release();
    if (g_TransitionTiles.setB[i]) g_TransitionTiles.setB[i]->Release();
    g_TransitionTiles.setA[i] = g_TransitionTiles.setB[i] = nullptr;
  }
  g_TransitionTiles.ready = false;
}

// Overwrites the pointers without releasing them, so both sets must be empty on entry. If one
// texture fails, those already made are released again and ready stays false.
bool MakeSets() {
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    g_TransitionTiles.setA[i] = Tex_Create(kTransTileTexSize, true);
    g_TransitionTiles.setB[i] = Tex_Create(kTransTileTexSize, true);
    if (!g_TransitionTiles.setA[i] || !g_TransitionTiles.setB[i]) {
      ReleaseSets();
      return false;
    }
  }
  g_TransitionTiles.ready = true;
  return true;
}

void SetFirstQuadCoords() {
  static const float kCorner[4][2] = {{kTexel, kTexel}, {255 * kTexel, kTexel}, {kTexel, 255 * kTexel},
                                      {255 * kTexel, 255 * kTexel}};
  for (int k = 0; k < 4; ++k) {
    for (int p = 0; p < 2; ++p) {
      g_TransitionTiles.vertices[k].uv[p][0] = kCorner[k][0];
      g_TransitionTiles.vertices[k].uv[p][1] = kCorner[k][1];
    }
  }
}

// Copies the back buffer's tile rectangles into one set.
void CopyInto(CGpuSurface* backBuffer, CGpuTexture* const* set) {
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    if (!set[i]) continue;
    CGpuSurface* s = nullptr;
    if (set[i]->GetSurfaceLevel(0, &s) != GPU_OK || !s) continue;
    const TransitionTile& t = g_TransitionTiles.tiles[i];
    Dev()->StretchRect(backBuffer, &t.source, s, &t.dest, GPUSTRETCH_NONE);
    s->Release();
  }
}

// Follows the band order of Dx_RenderScene but leaves out the battle sprites. All drawBelow calls
// share the index i, so each goes on where the last one stopped; this needs a list sorted by
// rising layer.
void WalkBands(Sprite* const* list, uint32_t n, bool current) {
  const DxRenderHooks& h = Dx_RenderHooks();
  uint32_t i = 0;
  auto drawBelow = [&](int32_t limit) {
    for (; i < n && list[i] && list[i]->layer < limit; ++i) {
      if (!(list[i]->passBits & kTransPassBattle)) Dx_DrawSprite(list[i], current, false);
    }
  };
  drawBelow(kDxBandBack);
  Dx_DrawBackBandEffects(current, false);
  drawBelow(kDxBandFront);
  Dx_DrawFrontBandEffects(false);
  drawBelow(kDxBandText0);
  if (h.drawLayerGlyphs) h.drawLayerGlyphs(0, current, false);
  drawBelow(kDxBandText1);
  if (h.drawLayerGlyphs) h.drawLayerGlyphs(1, current, false);
  drawBelow(INT_MAX);
  // drawBelow does not get past a null slot. This loop does and draws what follows, which then
  // lies above the effects and glyphs already drawn.
  for (; i < n; ++i) {
    if (list[i] && !(list[i]->passBits & kTransPassBattle)) Dx_DrawSprite(list[i], current, false);
  }
}

}  // namespace

namespace {
constinit TransRenderFn g_TransitionRender = nullptr;
}  // namespace

TransRenderFn& Dx_TransitionRenderHook() { return g_TransitionRender; }

// [SECTION] Life
bool Dx_InitTransitionTiles() {
  ReleaseSets();
  BuildRects();
  g_TransitionTiles.vertices[0] = SpriteVertex2{};
  for (auto& v : g_TransitionTiles.vertices) v = SpriteVertex2{0, 0, 0, 1.0f, 0, 0, {{0, 0}, {0, 0}}};
  g_TransitionType = 0;
  g_TransitionDuration = 0;
  g_TransitionExtent = 0;
  g_WipeColour = kWipeColourDefault;
  return MakeSets();
}

void Dx_FreeTransitionTiles() { ReleaseSets(); }

void Dx_ReleaseTransitionTextures() { ReleaseSets(); }

// Relies on Dx_ReleaseTransitionTextures having emptied the sets. The new capture is rendered from
// the sprite lists as they stand now, in the form g_TransitionType asks for.
bool Dx_RestoreTransitionTiles() {
  BuildRects();
  if (!MakeSets()) return false;
  if (g_TransitionType != 0) Dx_CaptureToTiles(g_TransitionType);
  return true;
}

// [SECTION] Capture
bool Dx_TypeCaptures(uint32_t type) {
  return (type >= 1 && type <= 13) || (type >= 20 && type <= 27) || type == 30 || type == 100 || type == 1001 ||
         type == 1002;
}

// Both frames pass through the same back buffer, so set A must be copied before the new frame is
// rendered over the old one. Afterwards the back buffer still holds the new frame.
void Dx_CaptureToTiles(uint32_t type) {
  if (!Dev() || !g_TransitionTiles.ready || !Dx_TypeCaptures(type)) return;
  CGpuSurface* bb = nullptr;
  if (Dev()->GetBackBuffer(&bb) != GPU_OK || !bb) return;
  const bool withoutBattle = type >= 20 && type <= 27;
  TransRenderFn render = Dx_TransitionRenderHook() ? Dx_TransitionRenderHook() : DefaultRender;
  render(true, withoutBattle);
  CopyInto(bb, g_TransitionTiles.setA);
  render(false, withoutBattle);
  CopyInto(bb, g_TransitionTiles.setB);
  SetFirstQuadCoords();
  bb->Release();
}

void Dx_RenderPrevScene(bool current) {
  if (!Dev()) return;
  if (current) {
    WalkBands(g_SpriteList, g_SpriteCount, true);
  } else {
    WalkBands(g_PrevSpriteList, g_PrevSpriteCount, false);
  }
}

void Dx_RenderPrevFrame(bool current) {
  if (!Dev()) return;
  Dx_BeginScene();
  Dx_RenderPrevScene(current);
  Dx_EndScene(false);
}

// [SECTION] Drawing
void Dx_DrawQuad(float l, float t, float r, float b, float u0, float v0, float u1, float v1,
                 const uint32_t colours[4], CGpuTexture* texture) {
  if (!Dev()) return;
  SpriteVertex v[4];
  const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int k = 0; k < 4; ++k) {
    // The half pixel comes off before mapping, so it is half a game pixel. Corners run top left,
    // top right, bottom left, bottom right, which gives two triangles as a strip.
    v[k] = SpriteVertex{Gfx_MapX(xs[k] - 0.5f), Gfx_MapY(ys[k] - 0.5f), 0, 1.0f, colours[k], 0, us[k], vs[k]};
  }
  Gfx_SetTexture(texture);
  Dev()->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, v, sizeof(SpriteVertex));
}

namespace {
void DrawTile(int32_t i, CGpuTexture* texture) {
  static const uint32_t kWhite[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const TransitionTile& t = g_TransitionTiles.tiles[i];
  // The quad already sits on the pixel edges; Dx_DrawQuad moves by -0.5 itself.
  Dx_DrawQuad(t.quad[0] + 0.5f, t.quad[1] + 0.5f, t.quad[2] + 0.5f, t.quad[3] + 0.5f, kTexel, kTexel, 255 * kTexel,
              255 * kTexel, kWhite, texture);
}
}  // namespace

void Dx_DrawTransitionTile(int32_t i, bool oldFrame) {
  if (!Dev() || !g_TransitionTiles.ready || i < 0 || i >= kTransTileCount) return;
  CGpuTexture* const* set = oldFrame ? g_TransitionTiles.setA : g_TransitionTiles.setB;
  DrawTile(i, set[i]);
}

void Dx_DrawTileSet(CGpuTexture* const* set) {
  if (!Dev() || !g_TransitionTiles.ready || !set) return;
  for (int32_t i = 0; i < kTransTileCount; ++i) DrawTile(i, set[i]);
}

void Dx_DrawTransitionTiles(bool oldFrame) {
  for (int32_t i = 0; i < kTransTileCount; ++i) Dx_DrawTransitionTile(i, oldFrame);
}

void Dx_ShowFrameBlock(const uint32_t* pixels, int32_t pitch) {
  if (!Dev() || !g_TransitionTiles.ready || !pixels || pitch < kScreenWidth * 4) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    const TransitionTile& t = g_TransitionTiles.tiles[i];
    const GpuRect& s = t.source;
    // Cut with the capture rectangles, so the border texels get the neighbours' pixels as in a
    // capture. Tile 1 starts at byte 253 * 4 = 1012 of the first row and lands at (0, 1), 256 wide
    // and 255 high. The scratch texture is shared, so each tile is uploaded before the next is
    // written.
    Tex_WriteScratch(bytes + size_t(s.top) * size_t(pitch) + size_t(s.left) * 4, t.dest.left, t.dest.top,
                     s.right - s.left, s.bottom - s.top, pitch);
    Tex_UpdateFromScratch(g_TransitionTiles.setB[i]);
  }
  Gfx_SetBlendMode(0x30000);
  Dx_DrawTransitionTiles(false);
}

void Dx_DrawTilesRect(float dx, float dy, const Rect& rect, bool oldFrame, uint32_t colour) {
  if (!Dev() || !g_TransitionTiles.ready) return;
  CGpuTexture* const* set = oldFrame ? g_TransitionTiles.setA : g_TransitionTiles.setB;
  const uint32_t c[4] = {colour, colour, colour, colour};
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    const TransitionTile& t = g_TransitionTiles.tiles[i];
    const int32_t l = std::max(rect.left, t.x), tp = std::max(rect.top, t.y);
    // Bounded by the tile's own 254 pixels, so neighbouring pieces meet without overlap, and by
    // the screen, since the last column has just 8 picture pixels (1016 to 1024).
    const int32_t r = std::min({rect.right, t.x + kTransTileStep, kScreenWidth});
    const int32_t b = std::min({rect.bottom, t.y + kTransTileStep, kScreenHeight});
    if (l >= r || tp >= b) continue;
    const float ox = dx - float(rect.left), oy = dy - float(rect.top);
    // Adding ox and oy moves the rectangle's corner to (dx, dy), while texels are counted within
    // the tile. With rect.left 300, tile 1 starts at x 300, which is texel 300 - 254 + 1 = 47 and
    // is drawn at dx.
    Dx_DrawQuad(float(l) + ox, float(tp) + oy, float(r) + ox, float(b) + oy, float(l - t.x + 1) * kTexel,
                float(tp - t.y + 1) * kTexel, float(r - t.x + 1) * kTexel, float(b - t.y + 1) * kTexel, c, set[i]);
  }
}

void Dx_DrawTilesRectB(const Rect& rect) { Dx_DrawTilesRect(float(rect.left), float(rect.top), rect, false); }

void Dx_SetWipeColour(uint32_t rgb) { g_WipeColour = rgb & 0xFFFFFFu; }
