// Glyph quads kept shaded from frame to frame (see glyph_cells.h).
//   [Cells]    the cell texture, its shelves and the table of cells
//   [Keys]     a quad's pixel origin and what its shading depends on
//   [Passes]   shading the new cells, trimming them to their inked box,
//              then blending every cell at 1:1
//   [Runs]     a repeated pass drawn as a few rectangles of long rows, put
//              together from pieces of its cells that share no pixel
//
// [SECTION] Cells
// [SECTION] Keys
// [SECTION] Passes
// [SECTION] Runs
#include "text/glyph_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "graphics/gfx_blend.h"
#include "graphics/gfx_texture.h"

namespace {

// [SECTION] Cells
// Wide and low: the device draws a pass's consecutive cells row by row
// (every cell's span of a frame row in turn), and cells are placed in the
// order they are first drawn, side by side along shelves as wide as the
// device allows, so those spans follow each other in the texture's rows.
constexpr int32_t kCellTextureWidth = 4096, kCellTextureHeight = 512;
constexpr int32_t kMaxCellSide = 128;
// New cells are shaded here first, read back to find the box of their
// pixels that are not clear, and only that box is kept in a cell.
constexpr int32_t kStagingSide = kMaxCellSide;
// A cell's rows are kept (and blended) this many pixels wide, clear texels
// after the box: a whole number of vectors at every SIMD level, so no row
// ends in a part of a vector.
constexpr int32_t kCellRowAlign = 16;
// The code the cells are blended back with: modulate by white (which changes
// no texel), the pass's own factor pair.
constexpr uint32_t kCellDrawCode = 0x20000;

// A quad's pixels that are not clear lie in the box (dx, dy, w, h) of its
// footprint; the box's rows are kept from (x, y) of the cell texture, padded
// with clear texels to `stored` pixels. w == 0: the quad leaves every pixel
// as it is.
struct Cell {
  int32_t x = 0, y = 0;
  int32_t dx = 0, dy = 0, w = 0, h = 0, stored = 0;
  uint32_t spans = 0;  // the box's rows' inked spans, at g_Store.spans[spans]
  size_t texels = 0;   // the box's texels, w x h, at g_Store.texels[texels]
};

// What a cell's shading depends on (see KeyOf), kept flat: looked up for
// every quad of every pass of every frame, so neither allocated nor hashed a
// byte at a time.
constexpr size_t kMaxVertexBytes = 64;
struct CellKey {
  uint32_t bytes = 0;  // used of data
  alignas(8) uint8_t data[24 + 4 * kMaxVertexBytes];
  bool operator==(const CellKey& o) const { return bytes == o.bytes && std::memcmp(data, o.data, bytes) == 0; }
};
struct CellKeyHash {
  size_t operator()(const CellKey& k) const {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ k.bytes;
    size_t i = 0;
    for (; i + 8 <= k.bytes; i += 8) {
      uint64_t w;
      std::memcpy(&w, k.data + i, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    for (; i < k.bytes; ++i) h = (h ^ k.data[i]) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// A quad as a pass draws it: the frame rectangle (x, y, w, h) of a box whose
// rows are kept from (tx, ty) of a texture, padded to `stored` texels.
struct Drawn {
  int32_t x, y, w, h, stored, tx, ty;
  uint32_t spans;  // a cell's: its rows' inked spans (see CellStore::spans)
  size_t texels;   // and its box's texels (CellStore::texels)
};

// The run texture: regions of rows, each holding the runs of one memo (see
// [Runs]); a page's two passes take one each.
constexpr int32_t kRunTextureWidth = 4096, kRunRegionHeight = 256, kRunRegions = 2;

struct CellStore {
  CGpuTexture* texture = nullptr;
  CGpuTexture* runs = nullptr;          // the memos' runs, made when first wanted
  CGpuTexture* runsUpload = nullptr;    // system-memory twin the runs are put together in
  bool runsFailed = false;              // no run texture can be had on this device
  CGpuTexture* staging = nullptr;       // render target new cells are shaded into
  CGpuSurface* readBack = nullptr;      // system-memory copy of the staging target
  bool failed = false;  // no cell texture can be had on this device
  int32_t shelfX = 0, shelfY = 0, shelfH = 0;
  std::unordered_map<CellKey, Cell, CellKeyHash> cells;
  // For every row of every cell's box, the columns [first, end) between its
  // first and last pixel that is not clear, relative to the box (first ==
  // end: a clear row). Forgotten with the cells.
  std::vector<uint16_t> spans;
  // Every cell's box as read back when shaded, row after row: runs are put
  // together from these and uploaded, not copied on the device piece by piece.
  std::vector<uint32_t> texels;
  uint64_t shaded = 0;
  uint64_t generation = 0;  // moves on whenever cells are forgotten
};
CellStore g_Store;

// The last passes drawn, as they came (the pass's settings, then each quad's
// vertices, page and page generation) with the cells they found: a page
// waiting for a click sends the same passes every frame, and they then find
// their cells without a look-up.
struct PassMemo {
  std::vector<uint8_t> input;
  std::vector<Cell> cells;
  std::vector<Drawn> boxes;         // the cells' quads, in order
  std::vector<SpriteVertex> strip;  // the same as drawn (see DrawStrip)
  size_t drawn = 0;                 // quads in the strip
  int32_t frameW = 0;
  uint64_t generation = 0;
  // The pass as runs, made the first time it repeats (see [Runs]).
  enum class Runs { kNone, kMade, kFailed } runs = Runs::kNone;
  std::vector<SpriteVertex> runStrip;
  size_t runDrawn = 0;
};
constexpr int kMemoPasses = 4;
constexpr int32_t kRunTextureHeight = kRunRegionHeight * kRunRegions;
// The memo whose runs each region holds (-1: none), and the region to take next.
int g_RegionOwner[kRunRegions] = {-1, -1};
int g_RegionNext = 0;

// A memo's runs are no more (its slot holds another pass, or its region
// went to another memo).
void FreeRegionsOf(int memo) {
  for (int& owner : g_RegionOwner)
    if (owner == memo) owner = -1;
}
PassMemo g_Memo[kMemoPasses];
int g_MemoNext = 0;

void ResetShelves() {
  for (int& owner : g_RegionOwner) owner = -1;
  g_Store.cells.clear();
  g_Store.spans.clear();
  g_Store.texels.clear();
  g_Store.shelfX = g_Store.shelfY = g_Store.shelfH = 0;
  ++g_Store.generation;
}

CGpuTexture* CreateArgbTarget(int32_t w, int32_t h) {
  CGpuTexture* t = Tex_CreateSized(w, h);
  GpuSurfaceDesc d{};
  if (!t || t->GetLevelDesc(0, &d) != GPU_OK || d.format != GPUFMT_A8R8G8B8) {
    if (t) t->Release();
    return nullptr;
  }
  return t;
}

void ReleaseStore() {
  if (g_Store.texture && g_Renderer.currentTexture == g_Store.texture) Gfx_SetTexture(nullptr);
  if (g_Store.runs && g_Renderer.currentTexture == g_Store.runs) Gfx_SetTexture(nullptr);
  if (g_Store.texture) g_Store.texture->Release();
  if (g_Store.runs) g_Store.runs->Release();
  if (g_Store.runsUpload) g_Store.runsUpload->Release();
  g_Store.runs = g_Store.runsUpload = nullptr;
  g_Store.runsFailed = false;
  if (g_Store.staging) g_Store.staging->Release();
  if (g_Store.readBack) g_Store.readBack->Release();
  g_Store.texture = g_Store.staging = nullptr;
  g_Store.readBack = nullptr;
}

bool EnsureTexture() {
  if (g_Store.texture) return true;
  if (g_Store.failed) return false;
  g_Store.texture = CreateArgbTarget(kCellTextureWidth, kCellTextureHeight);
  g_Store.staging = CreateArgbTarget(kStagingSide, kStagingSide);
  CGpuDevice* dev = g_Renderer.device;
  if (!g_Store.texture || !g_Store.staging || !dev ||
      dev->CreateOffscreenPlainSurface(kStagingSide, kStagingSide, GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM,
                                       &g_Store.readBack) != GPU_OK ||
      !g_Store.readBack) {
    ReleaseStore();
    g_Store.failed = true;
    return false;
  }
  ResetShelves();
  return true;
}

// Shelves of rectangles in a w x h area, left to right, shelf under shelf.
struct Shelves {
  int32_t x = 0, y = 0, h = 0;
  bool Place(int32_t areaW, int32_t areaH, int32_t w, int32_t hh, int32_t* ox, int32_t* oy) {
    if (x + w > areaW) {
      y += h;
      x = 0;
      h = 0;
    }
    if (w > areaW || y + hh > areaH) return false;
    *ox = x;
    *oy = y;
    x += w;
    h = std::max(h, hh);
    return true;
  }
};

bool Allocate(int32_t w, int32_t h, int32_t* x, int32_t* y) {
  Shelves s{g_Store.shelfX, g_Store.shelfY, g_Store.shelfH};
  if (!s.Place(kCellTextureWidth, kCellTextureHeight, w, h, x, y)) return false;
  g_Store.shelfX = s.x, g_Store.shelfY = s.y, g_Store.shelfH = s.h;
  return true;
}

// [SECTION] Keys
// The pixels a quad can cover: [x0, x0 + w) x [y0, y0 + h). A pixel is drawn
// when its centre (integer position) lies inside the quad.
struct Footprint {
  int32_t x0, y0, w, h;
};

bool FootprintOf(const void* vertices, uint32_t stride, Footprint* out) {
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  const uint8_t* p = static_cast<const uint8_t*>(vertices);
  for (int k = 0; k < 4; ++k, p += stride) {
    float xy[2];
    std::memcpy(xy, p, sizeof xy);
    for (int a = 0; a < 2; ++a) {
      // On the rasteriser's 1/256 grid and small, a position moves by whole
      // pixels without rounding.
      if (!std::isfinite(xy[a]) || std::fabs(xy[a]) > 16384.0f) return false;
      if (xy[a] * 256.0f != std::floor(xy[a] * 256.0f)) return false;
      lo[a] = std::min(lo[a], xy[a]);
      hi[a] = std::max(hi[a], xy[a]);
    }
  }
  out->x0 = static_cast<int32_t>(std::ceil(lo[0]));
  out->y0 = static_cast<int32_t>(std::ceil(lo[1]));
  out->w = static_cast<int32_t>(std::floor(hi[0])) + 1 - out->x0;
  out->h = static_cast<int32_t>(std::floor(hi[1])) + 1 - out->y0;
  return out->w > 0 && out->h > 0 && out->w <= kMaxCellSide && out->h <= kMaxCellSide;
}

// The quad's vertices moved by (dx, dy) whole pixels into out (4 x stride bytes).
void Moved(const void* vertices, uint32_t stride, float dx, float dy, uint8_t* out) {
  std::memcpy(out, vertices, 4u * stride);
  for (int k = 0; k < 4; ++k) {
    float xy[2];
    std::memcpy(xy, out + k * stride, sizeof xy);
    xy[0] += dx;
    xy[1] += dy;
    std::memcpy(out + k * stride, xy, sizeof xy);
  }
}

void KeyOf(uint32_t blendCode, int32_t stages, uint32_t stride, const GlyphCellQuad& q, const Footprint& f,
           CellKey* key) {
  uint8_t* k = key->data;
  std::memset(k, 0, 24);
  std::memcpy(k, &blendCode, 4);
  std::memcpy(k + 4, &stages, 4);
  std::memcpy(k + 8, &q.texture, sizeof(void*));
  std::memcpy(k + 16, &q.generation, 4);
  const uint32_t size = static_cast<uint32_t>(f.w) << 16 | static_cast<uint32_t>(f.h);
  std::memcpy(k + 20, &size, 4);
  Moved(q.vertices, stride, -static_cast<float>(f.x0), -static_cast<float>(f.y0), k + 24);
  key->bytes = 24 + 4 * stride;
}

// [SECTION] Passes
void BindPage(CGpuDevice* dev, CGpuTexture* page, int32_t stages) {
  if (stages == 1) {
    Gfx_SetTexture(page);
    return;
  }
  Gfx_SetTexture(nullptr);  // the stage-0 cache must not think it is still bound
  for (int32_t s = 0; s < stages && s < GPU_MAX_STAGES; ++s) dev->SetTexture(s, page);
}

struct Pending {
  size_t quad;
  Footprint f;
  Cell* cell;  // filled in when shaded
};

enum class Shade { kDone, kFull, kFailed };

// The box of the pixels of a w x h rectangle (row pitch in bytes) whose alpha
// is not 0, relative to its corner; false when every pixel is clear.
// Keeps the inked span of every row of c's box and its texels (bits at the
// footprint's corner).
void KeepSpans(const uint8_t* bits, int32_t pitch, Cell* c) {
  c->spans = static_cast<uint32_t>(g_Store.spans.size());
  for (int32_t y = 0; y < c->h; ++y) {
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(bits + static_cast<ptrdiff_t>(c->dy + y) * pitch) + c->dx;
    int32_t l = 0, r = c->w;
    while (l < r && (row[l] >> 24) == 0) ++l;
    while (r > l && (row[r - 1] >> 24) == 0) --r;
    g_Store.spans.push_back(static_cast<uint16_t>(l));
    g_Store.spans.push_back(static_cast<uint16_t>(r));
  }
  c->texels = g_Store.texels.size();
  for (int32_t y = 0; y < c->h; ++y) {
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(bits + static_cast<ptrdiff_t>(c->dy + y) * pitch) + c->dx;
    g_Store.texels.insert(g_Store.texels.end(), row, row + c->w);
  }
}

bool InkedBox(const uint8_t* bits, int32_t pitch, int32_t w, int32_t h, Cell* c) {
  int32_t x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(bits + static_cast<ptrdiff_t>(y) * pitch);
    int32_t l = 0;
    while (l < w && (row[l] >> 24) == 0) ++l;
    if (l == w) continue;
    int32_t r = w - 1;
    while ((row[r] >> 24) == 0) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0) return false;
  c->dx = x0, c->dy = y0, c->w = x1 + 1 - x0, c->h = y1 + 1 - y0;
  return true;
}

// Shades the new cells with blending off, a batch at a time in the staging
// target: each then holds exactly the colour the pass would blend at each
// pixel. Only the box of each that is not clear is copied into a cell of the
// cell texture (the clear pixels around it would leave the frame as it is),
// its rows padded with clear texels.
Shade ShadeCells(CGpuDevice* dev, uint32_t blendCode, int32_t stages, uint32_t stride, const GlyphCellQuad* quads,
                 const std::vector<Pending>& todo) {
  CGpuSurface* saved = nullptr;
  if (dev->GetRenderTarget(0, &saved) != GPU_OK || !saved) return Shade::kFailed;
  CGpuSurface* staging = nullptr;
  CGpuSurface* cells = nullptr;
  Shade result = Shade::kDone;
  if (g_Store.staging->GetSurfaceLevel(0, &staging) != GPU_OK || !staging ||
      g_Store.texture->GetSurfaceLevel(0, &cells) != GPU_OK || !cells)
    result = Shade::kFailed;
  struct Placed {
    const Pending* p;
    int32_t sx, sy;
  };
  std::vector<Placed> batch;
  std::vector<uint8_t> moved(4u * stride);
  size_t next = 0;
  while (result == Shade::kDone && next < todo.size()) {
    batch.clear();
    Shelves shelves;
    for (; next < todo.size(); ++next) {
      int32_t sx, sy;
      if (!shelves.Place(kStagingSide, kStagingSide, todo[next].f.w, todo[next].f.h, &sx, &sy)) break;
      batch.push_back(Placed{&todo[next], sx, sy});
    }
    if (batch.empty() || dev->SetRenderTarget(0, staging) != GPU_OK) {
      result = Shade::kFailed;
      break;
    }
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
    Gfx_SetBlendMode(blendCode);
    dev->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
    CGpuTexture* bound = nullptr;
    for (const Placed& pl : batch) {
      const GlyphCellQuad& q = quads[pl.p->quad];
      if (q.texture != bound || !bound) BindPage(dev, q.texture, stages);
      bound = q.texture;
      Moved(q.vertices, stride, static_cast<float>(pl.sx - pl.p->f.x0), static_cast<float>(pl.sy - pl.p->f.y0),
            moved.data());
      dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, moved.data(), stride);
    }
    dev->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    GpuLockedRect locked{};
    if (dev->SetRenderTarget(0, saved) != GPU_OK || dev->GetRenderTargetData(staging, g_Store.readBack) != GPU_OK ||
        g_Store.readBack->LockRect(&locked, nullptr, 0) != GPU_OK) {
      result = Shade::kFailed;
      break;
    }
    struct Copy {
      GpuRect from, to, pad;
    };
    std::vector<Copy> copies;
    for (const Placed& pl : batch) {
      Cell c;
      const auto* corner = static_cast<const uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(pl.sy) * locked.pitch +
                           static_cast<ptrdiff_t>(pl.sx) * 4;
      if (InkedBox(corner, locked.pitch, pl.p->f.w, pl.p->f.h, &c)) {
        c.stored = std::min(kCellTextureWidth, (c.w + kCellRowAlign - 1) / kCellRowAlign * kCellRowAlign);
        // Placed as far down its shelf as the box lies in its footprint:
        // the cells of one line of text (the same footprint top) then keep a
        // row of the frame in one row of the texture, and the rows of a
        // pass's consecutive cells, drawn row by row, follow each other in
        // memory.
        if (!Allocate(c.stored, c.dy + c.h, &c.x, &c.y)) {
          result = Shade::kFull;
          break;
        }
        c.y += c.dy;
        KeepSpans(corner, locked.pitch, &c);
        const int32_t fx = pl.sx + c.dx, fy = pl.sy + c.dy;
        copies.push_back(Copy{GpuRect{fx, fy, fx + c.w, fy + c.h}, GpuRect{c.x, c.y, c.x + c.w, c.y + c.h},
                              GpuRect{c.x + c.w, c.y, c.x + c.stored, c.y + c.h}});
      }
      *pl.p->cell = c;
    }
    g_Store.readBack->UnlockRect();
    for (const Copy& k : copies) {
      if (dev->StretchRect(staging, &k.from, cells, &k.to, GPUSTRETCH_NONE) != GPU_OK ||
          (k.pad.right > k.pad.left && dev->ColorFill(cells, &k.pad, 0) != GPU_OK)) {
        result = Shade::kFailed;
        break;
      }
    }
  }
  dev->SetRenderTarget(0, saved);
  if (cells) cells->Release();
  if (staging) staging->Release();
  saved->Release();
  if (result == Shade::kDone) g_Store.shaded += todo.size();
  return result;
}

// The size of the frame being drawn.
bool TargetSize(CGpuDevice* dev, int32_t* w, int32_t* h) {
  CGpuSurface* rt = nullptr;
  if (dev->GetRenderTarget(0, &rt) != GPU_OK || !rt) return false;
  GpuSurfaceDesc d{};
  const bool ok = rt->GetDesc(&d) == GPU_OK;
  rt->Release();
  *w = d.width;
  *h = d.height;
  return ok;
}

// The cells of a pass as it draws them: each cell's box, as wide as its
// stored rows where the frame has room for them; clear quads left out.
void CellQuads(const Footprint* prints, const Cell* const* where, size_t count, std::vector<Drawn>* out) {
  out->clear();
  for (size_t i = 0; i < count; ++i) {
    const Footprint& f = prints[i];
    const Cell& c = *where[i];
    if (c.w != 0) out->push_back(Drawn{f.x0 + c.dx, f.y0 + c.dy, c.w, c.h, c.stored, c.x, c.y, c.spans, c.texels});
  }
}

// Quads as one strip, each joined to the next by two repeated vertices: the
// device draws every quad as it would draw it alone (its 1:1 rows), in
// order, for one call. A quad is drawn as wide as its stored rows where the
// frame has room for them. Returns the quads in the strip.
size_t BuildStrip(const std::vector<Drawn>& quads, int32_t frameW, int32_t texW, int32_t texH,
                  std::vector<SpriteVertex>* strip) {
  const float texelU = 1.0f / static_cast<float>(texW);
  const float texelV = 1.0f / static_cast<float>(texH);
  strip->clear();
  for (const Drawn& d : quads) {
    const int32_t w = d.x + d.stored <= frameW ? d.stored : d.w;
    const float l = static_cast<float>(d.x) - 0.5f, t = static_cast<float>(d.y) - 0.5f;
    const float r = l + static_cast<float>(w), b = t + static_cast<float>(d.h);
    const float u0 = static_cast<float>(d.tx) * texelU, v0 = static_cast<float>(d.ty) * texelV;
    const float u1 = static_cast<float>(d.tx + w) * texelU, v1 = static_cast<float>(d.ty + d.h) * texelV;
    const SpriteVertex v[4] = {{l, t, 0, 1, 0xFFFFFFFFu, 0, u0, v0},
                               {r, t, 0, 1, 0xFFFFFFFFu, 0, u1, v0},
                               {l, b, 0, 1, 0xFFFFFFFFu, 0, u0, v1},
                               {r, b, 0, 1, 0xFFFFFFFFu, 0, u1, v1}};
    if (!strip->empty()) {
      const SpriteVertex last = strip->back();
      strip->push_back(last);
      strip->push_back(v[0]);
    }
    strip->insert(strip->end(), v, v + 4);
  }
  return quads.size();
}

void DrawStrip(CGpuDevice* dev, uint32_t blendCode, CGpuTexture* texture, const std::vector<SpriteVertex>& strip,
               size_t drawn) {
  Gfx_SetBlendMode(kCellDrawCode | (blendCode & 0xFFu));
  // Bound afresh: the stage-0 cache may name the cells while a pass between
  // unbound every stage on the device.
  Gfx_SetTexture(nullptr);
  dev->SetTexture(0, nullptr);
  Gfx_SetTexture(texture);
  // Within the device's count of primitives; a longer pass goes in parts.
  constexpr size_t kQuadsPerDraw = 10000;
  for (size_t q = 0; q < drawn; q += kQuadsPerDraw) {
    const size_t n = std::min(kQuadsPerDraw, drawn - q);
    dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(6 * n - 4), strip.data() + 6 * q,
                         sizeof(SpriteVertex));
  }
}

// [SECTION] Runs
// A pass waiting for a click repeats frame after frame, and is drawn then as
// runs: rectangles made of pieces of its quads that share no pixel. Each row
// of each quad's box, its inked span, is a piece; on every frame row a piece
// takes a level one above the highest level of the earlier pieces of that
// row its span meets (0 if none). The pieces that hold a pixel all meet one
// another, so their levels rise in their quads' order and the pixel meets
// them as the pass would have it; the pieces of one level share no pixel.
// The levels are drawn in turn, each as rectangles over consecutive rows
// holding its pieces, copied once from the cells into the memo's region of
// the run texture; their other texels are clear and leave the frame as it
// is. The outlines of a line of text then take a few long rows, and only the
// rows where neighbouring glyphs meet go in further levels.
bool EnsureRuns(CGpuDevice* dev) {
  if (g_Store.runs) return true;
  if (g_Store.runsFailed) return false;
  g_Store.runs = CreateArgbTarget(kRunTextureWidth, kRunTextureHeight);
  if (!g_Store.runs || dev->CreateTexture(kRunTextureWidth, kRunTextureHeight, 1, 0, GPUFMT_A8R8G8B8,
                                          GPUPOOL_SYSTEMMEM, &g_Store.runsUpload) != GPU_OK ||
      !g_Store.runsUpload) {
    if (g_Store.runs) g_Store.runs->Release();
    g_Store.runs = g_Store.runsUpload = nullptr;
    g_Store.runsFailed = true;
    return false;
  }
  return true;
}

bool MakeRuns(CGpuDevice* dev, PassMemo* m, int memo) {
  // The region taken from the memo that had it, whose pass then draws from
  // its cells.
  const int region = g_RegionNext;
  g_RegionNext = (g_RegionNext + 1) % kRunRegions;
  const int before = g_RegionOwner[region];
  if (before >= 0 && before != memo && g_Memo[before].runs == PassMemo::Runs::kMade)
    g_Memo[before].runs = PassMemo::Runs::kFailed;
  g_RegionOwner[region] = -1;
  const std::vector<Drawn>& boxes = m->boxes;
  if (boxes.empty() || !EnsureRuns(dev)) return false;
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (const Drawn& b : boxes) top = std::min(top, b.y), bottom = std::max(bottom, b.y + b.h);
  struct Piece {
    int32_t level, x0, x1;  // frame columns [x0, x1)
    size_t quad;
    size_t rect;  // the rectangle it is copied into
  };
  // Every frame row's pieces, in their quads' order, with their levels.
  std::vector<std::vector<Piece>> rows(static_cast<size_t>(bottom - top));
  int32_t levels = 0;
  for (size_t k = 0; k < boxes.size(); ++k) {
    const Drawn& b = boxes[k];
    const uint16_t* sp = g_Store.spans.data() + b.spans;
    for (int32_t y = 0; y < b.h; ++y) {
      if (sp[2 * y] >= sp[2 * y + 1]) continue;
      std::vector<Piece>& row = rows[static_cast<size_t>(b.y + y - top)];
      Piece p{0, b.x + sp[2 * y], b.x + sp[2 * y + 1], k, 0};
      for (const Piece& q : row)
        if (q.level >= p.level && q.x0 < p.x1 && p.x0 < q.x1) p.level = q.level + 1;
      levels = std::max(levels, p.level + 1);
      row.push_back(p);
    }
  }
  // Each level's rectangles: on consecutive rows, the level's pieces that
  // lie near one another (gaps of clear texels up to kGap) go in one, within
  // a region's shelf. Every piece goes in exactly one rectangle. A row of
  // clear texels costs less than a rectangle's row of its own (a row kernel
  // call each, and short rows), so the gap allowed is a whole shelf.
  constexpr int32_t kGap = kRunTextureWidth;
  struct Rect {
    int32_t level, x0, y0, x1, y1;
  };
  std::vector<Rect> rects;
  std::vector<size_t> open, still;
  std::vector<Piece*> at;
  for (int32_t l = 0; l < levels; ++l) {
    open.clear();
    for (int32_t y = top; y < bottom; ++y) {
      at.clear();
      for (Piece& p : rows[static_cast<size_t>(y - top)])
        if (p.level == l) at.push_back(&p);
      std::sort(at.begin(), at.end(), [](const Piece* a, const Piece* b) { return a->x0 < b->x0; });
      still.clear();
      for (size_t i = 0; i < at.size();) {
        size_t end = i + 1;
        int32_t x1 = at[i]->x1;
        while (end < at.size() && at[end]->x0 - x1 <= kGap) x1 = std::max(x1, at[end++]->x1);
        const int32_t x0 = at[i]->x0;
        size_t into = SIZE_MAX;
        for (size_t o : open) {
          const Rect& r = rects[o];
          const int32_t nx0 = std::min(r.x0, x0), nx1 = std::max(r.x1, x1);
          if (r.y1 == y && x0 - kGap <= r.x1 && r.x0 <= x1 + kGap && nx1 - nx0 <= kRunTextureWidth - kCellRowAlign &&
              y + 1 - r.y0 <= kRunRegionHeight) {
            into = o;
            break;
          }
        }
        if (into == SIZE_MAX) {
          rects.push_back(Rect{l, x0, y, x1, y + 1});
          into = rects.size() - 1;
        } else {
          Rect& r = rects[into];
          r.x0 = std::min(r.x0, x0), r.x1 = std::max(r.x1, x1), r.y1 = y + 1;
        }
        for (size_t k = i; k < end; ++k) at[k]->rect = into;
        if (std::find(still.begin(), still.end(), into) == still.end()) still.push_back(into);
        i = end;
      }
      open.swap(still);
    }
  }
  std::vector<Drawn> quads;
  Shelves shelves;
  for (const Rect& c : rects) {
    const int32_t w = c.x1 - c.x0, h = c.y1 - c.y0;
    const int32_t stored = (w + kCellRowAlign - 1) / kCellRowAlign * kCellRowAlign;
    int32_t rx, ry;
    if (!shelves.Place(kRunTextureWidth, kRunRegionHeight, stored, h, &rx, &ry)) return false;
    quads.push_back(Drawn{c.x0, c.y0, w, h, stored, rx, ry, 0, 0});
  }
  // Put together in the region's rows of the upload twin, then uploaded.
  const int32_t regionTop = region * kRunRegionHeight;
  const int32_t used = std::max(1, shelves.y + shelves.h);
  const GpuRect lockRows{0, regionTop, kRunTextureWidth, regionTop + used};
  GpuLockedRect locked{};
  if (g_Store.runsUpload->LockRect(0, &locked, &lockRows, 0) != GPU_OK) return false;
  auto texel = [&](int32_t x, int32_t y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch) +
           x;
  };
  for (size_t i = 0; i < rects.size(); ++i) {
    const Rect& c = rects[i];
    const Drawn& q = quads[i];
    for (int32_t y = 0; y < q.h; ++y) std::memset(texel(q.tx, q.ty + y), 0, static_cast<size_t>(q.stored) * 4);
    for (int32_t y = c.y0; y < c.y1; ++y)
      for (const Piece& p : rows[static_cast<size_t>(y - top)]) {
        if (p.rect != i) continue;
        const Drawn& b = boxes[p.quad];
        const uint32_t* from = g_Store.texels.data() + b.texels + static_cast<size_t>(y - b.y) * b.w + (p.x0 - b.x);
        std::memcpy(texel(q.tx + (p.x0 - c.x0), q.ty + (y - c.y0)), from, static_cast<size_t>(p.x1 - p.x0) * 4);
      }
  }
  g_Store.runsUpload->UnlockRect(0);
  for (Drawn& q : quads) q.ty += regionTop;
  if (dev->UpdateTexture(g_Store.runsUpload, g_Store.runs) != GPU_OK) return false;
  m->runDrawn = BuildStrip(quads, m->frameW, kRunTextureWidth, kRunTextureHeight, &m->runStrip);
  g_RegionOwner[region] = memo;
  return true;
}

}  // namespace

bool GlyphCells_DrawPass(CGpuDevice* dev, uint32_t blendCode, int32_t stages, uint32_t stride,
                         const GlyphCellQuad* quads, size_t count) {
  if (!dev || !quads || count == 0) return false;
  int32_t frameW = 0, frameH = 0;
  if (!TargetSize(dev, &frameW, &frameH)) return false;
  // A clear cell pixel must leave the frame as it is: true of the alpha pair
  // only among the pairs the glyph passes use.
  if ((blendCode & 0xFFu) != 0) return false;
  if (stride > kMaxVertexBytes) return false;
  if (!EnsureTexture()) return false;
  // Scratch kept from pass to pass (main thread only).
  static std::vector<Footprint> prints;
  static std::vector<const Cell*> where;
  static std::vector<Pending> todo;
  static CellKey key;
  static std::vector<uint8_t> input;
  // The pass as it came: its settings, then each quad's vertices, page and
  // page generation. Compared with the memos where it stands, and copied
  // only when none holds it.
  const uint32_t head[5] = {blendCode, static_cast<uint32_t>(stages), stride, static_cast<uint32_t>(frameW),
                            static_cast<uint32_t>(frameH)};
  constexpr size_t kQuadTail = sizeof(CGpuTexture*) + sizeof(uint32_t);
  const size_t perQuad = 4u * stride + kQuadTail;
  auto sameAs = [&](const PassMemo& m) {
    if (m.generation != g_Store.generation || m.cells.size() != count || m.input.size() != sizeof head + count * perQuad)
      return false;
    const uint8_t* p = m.input.data();
    if (std::memcmp(p, head, sizeof head) != 0) return false;
    p += sizeof head;
    for (size_t i = 0; i < count; ++i, p += perQuad)
      if (std::memcmp(p, quads[i].vertices, 4u * stride) != 0 ||
          std::memcmp(p + 4u * stride, &quads[i].texture, sizeof(CGpuTexture*)) != 0 ||
          std::memcmp(p + 4u * stride + sizeof(CGpuTexture*), &quads[i].generation, sizeof(uint32_t)) != 0)
        return false;
    return true;
  };
  for (int i = 0; i < kMemoPasses; ++i) {
    PassMemo& m = g_Memo[i];
    if (!sameAs(m)) continue;
    // Every quad as last time: the same cells, the same quads; from the
    // second time on, drawn as runs.
    if (m.runs == PassMemo::Runs::kNone) m.runs = MakeRuns(dev, &m, i) ? PassMemo::Runs::kMade : PassMemo::Runs::kFailed;
    if (m.runs == PassMemo::Runs::kMade) DrawStrip(dev, blendCode, g_Store.runs, m.runStrip, m.runDrawn);
    else DrawStrip(dev, blendCode, g_Store.texture, m.strip, m.drawn);
    return true;
  }
  prints.resize(count);
  where.resize(count);
  input.resize(sizeof head + count * perQuad);
  {
    uint8_t* p = input.data();
    std::memcpy(p, head, sizeof head);
    p += sizeof head;
    for (size_t i = 0; i < count; ++i, p += perQuad) {
      std::memcpy(p, quads[i].vertices, 4u * stride);
      std::memcpy(p + 4u * stride, &quads[i].texture, sizeof(CGpuTexture*));
      std::memcpy(p + 4u * stride + sizeof(CGpuTexture*), &quads[i].generation, sizeof(uint32_t));
    }
  }
  // A quad cut by the frame's edge starts its spans elsewhere than in its
  // cell; such passes are drawn directly. Checked for every quad before any
  // cell is made, so that no cell is left unshaded.
  for (size_t i = 0; i < count; ++i) {
    const Footprint& f = prints[i];
    if (!FootprintOf(quads[i].vertices, stride, &prints[i]) || f.x0 < 0 || f.y0 < 0 || f.x0 + f.w > frameW ||
        f.y0 + f.h > frameH)
      return false;
  }
  for (int attempt = 0;; ++attempt) {
    todo.clear();
    for (size_t i = 0; i < count; ++i) {
      KeyOf(blendCode, stages, stride, quads[i], prints[i], &key);
      auto it = g_Store.cells.find(key);
      if (it == g_Store.cells.end()) {
        it = g_Store.cells.emplace(key, Cell{}).first;
        todo.push_back(Pending{i, prints[i], &it->second});
      }
      where[i] = &it->second;
    }
    if (todo.empty()) break;
    const Shade shaded = ShadeCells(dev, blendCode, stages, stride, quads, todo);
    if (shaded == Shade::kDone) break;
    // Full: every cell is forgotten and the pass tried once more on its own;
    // more than the texture holds at once, or no shading, is drawn directly.
    ResetShelves();
    if (shaded == Shade::kFailed || attempt > 0) return false;
  }
  PassMemo& m = g_Memo[g_MemoNext];
  g_MemoNext = (g_MemoNext + 1) % kMemoPasses;
  m.input.swap(input);
  m.cells.resize(count);
  for (size_t i = 0; i < count; ++i) m.cells[i] = *where[i];
  m.generation = g_Store.generation;
  m.frameW = frameW;
  m.runs = PassMemo::Runs::kNone;
  FreeRegionsOf(static_cast<int>(&m - g_Memo));
  CellQuads(prints.data(), where.data(), count, &m.boxes);
  m.drawn = BuildStrip(m.boxes, frameW, kCellTextureWidth, kCellTextureHeight, &m.strip);
  DrawStrip(dev, blendCode, g_Store.texture, m.strip, m.drawn);
  return true;
}

void GlyphCells_Release() {
  ReleaseStore();
  g_Store.failed = false;
  ResetShelves();
}

uint64_t GlyphCells_ShadedCount() { return g_Store.shaded; }
