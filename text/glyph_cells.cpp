// Glyph quads kept shaded from frame to frame (see glyph_cells.h).
//   [Cells]    the cell texture, its shelves and the table of cells
//   [Keys]     a quad's pixel origin and what its shading depends on
//   [Passes]   shading the new cells, then blending every cell at 1:1
//
// [SECTION] Cells
// [SECTION] Keys
// [SECTION] Passes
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
// Narrow and tall: a cell's rows then lie closer together in memory than
// the frame's (fewer pages touched per glyph, and no row of a cell falls on
// the frame row's cache set at the 4 KiB stride of a 1024-pixel frame).
constexpr int32_t kCellTextureWidth = 256, kCellTextureHeight = 4096;
constexpr int32_t kMaxCellSide = 128;
// The code the cells are blended back with: modulate by white (which changes
// no texel), the pass's own factor pair.
constexpr uint32_t kCellDrawCode = 0x20000;

struct Cell {
  int32_t x, y;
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

struct CellStore {
  CGpuTexture* texture = nullptr;
  bool failed = false;  // no cell texture can be had on this device
  int32_t shelfX = 0, shelfY = 0, shelfH = 0;
  std::unordered_map<CellKey, Cell, CellKeyHash> cells;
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
  uint64_t generation = 0;
};
constexpr int kMemoPasses = 4;
PassMemo g_Memo[kMemoPasses];
int g_MemoNext = 0;

void ResetShelves() {
  g_Store.cells.clear();
  g_Store.shelfX = g_Store.shelfY = g_Store.shelfH = 0;
  ++g_Store.generation;
}

bool EnsureTexture() {
  if (g_Store.texture) return true;
  if (g_Store.failed) return false;
  CGpuTexture* t = Tex_CreateSized(kCellTextureWidth, kCellTextureHeight);
  GpuSurfaceDesc d{};
  if (!t || t->GetLevelDesc(0, &d) != GPU_OK || d.format != GPUFMT_A8R8G8B8) {
    if (t) t->Release();
    g_Store.failed = true;
    return false;
  }
  g_Store.texture = t;
  ResetShelves();
  return true;
}

bool Allocate(int32_t w, int32_t h, Cell* out) {
  if (g_Store.shelfX + w > kCellTextureWidth) {
    g_Store.shelfY += g_Store.shelfH;
    g_Store.shelfX = 0;
    g_Store.shelfH = 0;
  }
  if (g_Store.shelfY + h > kCellTextureHeight) return false;
  *out = Cell{g_Store.shelfX, g_Store.shelfY};
  g_Store.shelfX += w;
  g_Store.shelfH = std::max(g_Store.shelfH, h);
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
  Cell cell;
};

// Shades the new cells into the cell texture with blending off: each cell
// then holds exactly the colour the pass would blend at each pixel.
bool ShadeCells(CGpuDevice* dev, uint32_t blendCode, int32_t stages, uint32_t stride, const GlyphCellQuad* quads,
                const std::vector<Pending>& todo) {
  CGpuSurface* saved = nullptr;
  CGpuSurface* cells = nullptr;
  if (dev->GetRenderTarget(0, &saved) != GPU_OK || !saved) return false;
  if (g_Store.texture->GetSurfaceLevel(0, &cells) != GPU_OK || !cells || dev->SetRenderTarget(0, cells) != GPU_OK) {
    if (cells) cells->Release();
    saved->Release();
    return false;
  }
  std::vector<GpuRect> rects;
  for (const Pending& p : todo) rects.push_back(GpuRect{p.cell.x, p.cell.y, p.cell.x + p.f.w, p.cell.y + p.f.h});
  dev->Clear(static_cast<uint32_t>(rects.size()), rects.data(), GPUCLEAR_TARGET, 0, 1.0f, 0);
  Gfx_SetBlendMode(blendCode);
  dev->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  std::vector<uint8_t> moved(4u * stride);
  CGpuTexture* bound = nullptr;
  for (const Pending& p : todo) {
    const GlyphCellQuad& q = quads[p.quad];
    if (q.texture != bound || !bound) BindPage(dev, q.texture, stages);
    bound = q.texture;
    Moved(q.vertices, stride, static_cast<float>(p.cell.x - p.f.x0), static_cast<float>(p.cell.y - p.f.y0),
          moved.data());
    dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, moved.data(), stride);
  }
  dev->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
  dev->SetRenderTarget(0, saved);
  cells->Release();
  saved->Release();
  g_Store.shaded += todo.size();
  return true;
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
  prints.resize(count);
  where.resize(count);
  input.clear();
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    input.insert(input.end(), b, b + n);
  };
  put(&blendCode, 4);
  put(&stages, 4);
  put(&stride, 4);
  put(&frameW, 4);
  put(&frameH, 4);
  for (size_t i = 0; i < count; ++i) {
    put(quads[i].vertices, 4u * stride);
    put(&quads[i].texture, sizeof quads[i].texture);
    put(&quads[i].generation, sizeof quads[i].generation);
  }
  todo.clear();
  PassMemo* same = nullptr;
  for (PassMemo& m : g_Memo)
    if (m.generation == g_Store.generation && m.cells.size() == count && m.input == input) same = &m;
  if (same) {
    // Every quad as last time: the same footprints and the cells found then.
    for (size_t i = 0; i < count; ++i) FootprintOf(quads[i].vertices, stride, &prints[i]);
    for (size_t i = 0; i < count; ++i) where[i] = &same->cells[i];
  }
  for (int attempt = 0; !same; ++attempt) {
    todo.clear();
    bool full = false;
    for (size_t i = 0; i < count; ++i) {
      // A quad cut by the frame's edge starts its spans elsewhere than in its
      // cell; such passes are drawn directly.
      const Footprint& f = prints[i];
      if (!FootprintOf(quads[i].vertices, stride, &prints[i]) || f.x0 < 0 || f.y0 < 0 || f.x0 + f.w > frameW ||
          f.y0 + f.h > frameH)
        return false;
      KeyOf(blendCode, stages, stride, quads[i], prints[i], &key);
      auto it = g_Store.cells.find(key);
      if (it == g_Store.cells.end()) {
        Cell c;
        if (!Allocate(prints[i].w, prints[i].h, &c)) {
          full = true;
          break;
        }
        it = g_Store.cells.emplace(key, c).first;
        todo.push_back(Pending{i, prints[i], c});
      }
      where[i] = &it->second;
    }
    if (!full) break;
    if (attempt > 0) {
      ResetShelves();  // more than the texture holds at once: draw this pass directly
      return false;
    }
    ResetShelves();
  }
  if (!todo.empty() && !ShadeCells(dev, blendCode, stages, stride, quads, todo)) {
    ResetShelves();
    return false;
  }
  if (!same) {
    PassMemo& m = g_Memo[g_MemoNext];
    g_MemoNext = (g_MemoNext + 1) % kMemoPasses;
    m.input.swap(input);
    m.cells.resize(count);
    for (size_t i = 0; i < count; ++i) m.cells[i] = *where[i];
    m.generation = g_Store.generation;
  }
  Gfx_SetBlendMode(kCellDrawCode | (blendCode & 0xFFu));
  // Bound afresh: the stage-0 cache may name the cells while a pass between
  // unbound every stage on the device.
  Gfx_SetTexture(nullptr);
  dev->SetTexture(0, nullptr);
  Gfx_SetTexture(g_Store.texture);
  const float texelU = 1.0f / static_cast<float>(kCellTextureWidth);
  const float texelV = 1.0f / static_cast<float>(kCellTextureHeight);
  // All the pass's cells as one strip, each quad joined to the next by two
  // repeated vertices: the device draws every quad as it would draw it alone
  // (its 1:1 rows), in order, for one call.
  static std::vector<SpriteVertex> strip;
  strip.clear();
  for (size_t i = 0; i < count; ++i) {
    const Footprint& f = prints[i];
    const Cell& c = *where[i];
    const float l = static_cast<float>(f.x0) - 0.5f, t = static_cast<float>(f.y0) - 0.5f;
    const float r = l + static_cast<float>(f.w), b = t + static_cast<float>(f.h);
    const float u0 = static_cast<float>(c.x) * texelU, v0 = static_cast<float>(c.y) * texelV;
    const float u1 = static_cast<float>(c.x + f.w) * texelU, v1 = static_cast<float>(c.y + f.h) * texelV;
    const SpriteVertex v[4] = {{l, t, 0, 1, 0xFFFFFFFFu, 0, u0, v0},
                               {r, t, 0, 1, 0xFFFFFFFFu, 0, u1, v0},
                               {l, b, 0, 1, 0xFFFFFFFFu, 0, u0, v1},
                               {r, b, 0, 1, 0xFFFFFFFFu, 0, u1, v1}};
    if (!strip.empty()) {
      const SpriteVertex last = strip.back();
      strip.push_back(last);
      strip.push_back(v[0]);
    }
    strip.insert(strip.end(), v, v + 4);
  }
  // Within the device's count of primitives; a longer pass goes in parts.
  constexpr size_t kQuadsPerDraw = 10000;
  for (size_t q = 0; q < count; q += kQuadsPerDraw) {
    const size_t n = std::min(kQuadsPerDraw, count - q);
    dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(6 * n - 4), strip.data() + 6 * q,
                         sizeof(SpriteVertex));
  }
  return true;
}

void GlyphCells_Release() {
  if (g_Store.texture) {
    if (g_Renderer.currentTexture == g_Store.texture) Gfx_SetTexture(nullptr);
    g_Store.texture->Release();
  }
  g_Store.texture = nullptr;
  g_Store.failed = false;
  ResetShelves();
}

uint64_t GlyphCells_ShadedCount() { return g_Store.shaded; }
