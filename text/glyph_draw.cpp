// Glyph drawing through the device: page textures, uploads and the passes.
#include "text/glyph_draw.h"

#include <cstring>
#include <vector>

#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "graphics/gfx_texture.h"
#include "core/base/cfg_settings.h"
#include "text/glyph_atlas.h"
#include "text/glyph_cells.h"

namespace {

struct AtlasTextures {
  bool started = false;
  CGpuTexture* pages[kGlyphAtlasPageCount] = {};
  uint32_t generation[kGlyphAtlasPageCount] = {};  // uploads of each page, for the glyph cells
};
AtlasTextures g_AtlasTextures;
GlyphPassBatch g_Batch;  // the vertex scratch of the passes, reused every frame


void MapToBackBuffer(float* x, float* y) {
  Gfx_MapPoint(x, y);
}

CGpuDevice* Device() {
  return g_Renderer.device;
}

CGpuTexture* PageTexture(int page) {
  if (page < 0 || page >= kGlyphAtlasPageCount) return nullptr;
  return g_AtlasTextures.pages[page];
}

void ReleaseTextures() {
  GlyphCells_Release();
  for (uint32_t& g : g_AtlasTextures.generation) g++;
  for (CGpuTexture*& t : g_AtlasTextures.pages) {
    // The stage-0 cache must not keep a texture that is going away.
    if (t && g_Renderer.currentTexture == t) Gfx_SetTexture(nullptr);
    if (t) t->Release();
    t = nullptr;
  }
}

bool CreateTextures() {
  bool all = true;
  for (CGpuTexture*& t : g_AtlasTextures.pages) {
    if (!t) t = Tex_Create(kGlyphAtlasPageSize, true);
    all = all && t != nullptr;
  }
  return all;
}

void UploadDirtyPages() {
  for (int p = 0; p < kGlyphAtlasPageCount; ++p) {
    const GlyphAtlasPage* page = GlyphAtlas_Page(p);
    CGpuTexture* texture = PageTexture(p);
    if (!page || page->state != kGlyphPageDirty || !texture) continue;
    if (!Tex_WriteScratch(reinterpret_cast<const uint8_t*>(page->staging.data()), 0, 0,
                          kGlyphAtlasPageSize, kGlyphAtlasPageSize, kGlyphAtlasPageSize * 4))
      continue;
    Tex_UpdateFromScratch(texture);
    GlyphAtlas_MarkUploaded(p);
    g_AtlasTextures.generation[p]++;
  }
}

// Outline quads sample the page on all four stages; the stage-0 cache is
// cleared first because the stages are bound around it.
void DrawOutlineQuad(CGpuDevice* device, const GlyphOutlineQuad& quad) {
  CGpuTexture* texture = PageTexture(quad.page);
  if (!texture) return;
  for (int s = 0; s < GPU_MAX_STAGES; ++s) device->SetTexture(s, texture);
  device->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, quad.v, sizeof(GlyphOutlineVertex));
}

// The outline quads of consecutive glyphs on one page go to the device as one
// triangle list, so that a page of text is one draw large enough to be split
// over the device's worker threads. Each quad's strip TL, TR, BL, BR becomes
// the triangles (TL, TR, BL) and (TR, BR, BL): the rasteriser builds exactly
// the triangles (and windings) of the strip from them, and it applies the
// triangles of a draw in order, so every pixel is what the separate draws gave.
std::vector<GlyphOutlineVertex> g_OutlineList;

void DrawOutlineRun(CGpuDevice* device, const GlyphOutlineQuad* quads, size_t count) {
  CGpuTexture* texture = PageTexture(quads[0].page);
  if (!texture || count == 0) return;
  g_OutlineList.clear();
  for (size_t q = 0; q < count; ++q) {
    const GlyphOutlineVertex* v = quads[q].v;
    for (int i : {0, 1, 2, 1, 3, 2}) g_OutlineList.push_back(v[i]);
  }
  for (int s = 0; s < GPU_MAX_STAGES; ++s) device->SetTexture(s, texture);
  device->DrawPrimitiveUP(GPUPT_TRIANGLELIST, static_cast<uint32_t>(2 * count), g_OutlineList.data(),
                          sizeof(GlyphOutlineVertex));
}

void DrawOutlineQuads(CGpuDevice* device, const std::vector<GlyphOutlineQuad>& quads) {
  constexpr size_t kRun = GPU_MAX_PRIMITIVES / 2;
  for (size_t i = 0; i < quads.size();) {
    size_t j = i + 1;
    while (j < quads.size() && quads[j].page == quads[i].page && j - i < kRun) ++j;
    DrawOutlineRun(device, &quads[i], j - i);
    i = j;
  }
}

void UnbindStages(CGpuDevice* device) {
  for (int s = 0; s < GPU_MAX_STAGES; ++s) device->SetTexture(s, nullptr);
}

GpuResult DrawFaceQuad(CGpuDevice* device, const GlyphFaceQuad& quad) {
  CGpuTexture* texture = PageTexture(quad.page);
  if (!texture) return GPU_ERR_INVALIDCALL;
  Gfx_SetTexture(texture);
  return device->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, quad.v, sizeof(GlyphFaceVertex));
}

// A pass through the glyph cells (text/glyph_cells.h): unchanged glyphs are
// blended from their cells without shading again. False: draw it directly.
std::vector<GlyphCellQuad> g_CellQuads;

template <typename Quad>
bool DrawCells(CGpuDevice* device, uint32_t blendCode, int32_t stages, const std::vector<Quad>& quads) {
  g_CellQuads.clear();
  for (const Quad& q : quads) {
    CGpuTexture* page = PageTexture(q.page);
    if (!page) return false;
    g_CellQuads.push_back(GlyphCellQuad{q.v, page, g_AtlasTextures.generation[q.page]});
  }
  return GlyphCells_DrawPass(device, blendCode, stages, sizeof(quads.front().v[0]), g_CellQuads.data(),
                             g_CellQuads.size());
}

}  // namespace

bool Font_StartupAtlas() {
  if (g_AtlasTextures.started) Font_ShutdownAtlas();
  Font_StartupGlyphs();
  g_Batch = GlyphPassBatch{};
  g_AtlasTextures.started = true;
  return CreateTextures();
}

void Font_ShutdownAtlas() {
  Font_ShutdownGlyphs();
  ReleaseTextures();
  g_Batch = GlyphPassBatch{};
  g_AtlasTextures.started = false;
}

void Font_ReleaseAtlasTextures() {
  ReleaseTextures();
}

bool Font_RestoreAtlas() {
  if (!g_AtlasTextures.started) return true;
  const bool all = CreateTextures();
  GlyphAtlas_MarkAllDirty();
  return all;
}

int Font_DrawLayerGlyphs(int32_t ownerKey, bool currentFrame, bool mapToBackBuffer) {
  CGpuDevice* device = Device();
  if (!g_AtlasTextures.started || !device) return 1;
  UploadDirtyPages();
  const bool plain = (g_PConfigWord & kPConfigPlainGlyphs) != 0;
  Font_BuildLayerGlyphBatch(ownerKey, currentFrame, plain,
                            mapToBackBuffer ? MapToBackBuffer : nullptr, &g_Batch);
  if (g_Batch.faces.empty()) return 1;
  if (plain) {
    Gfx_SetBlendMode(kGlyphBlendPlain);
    for (const GlyphFaceQuad& q : g_Batch.faces) DrawFaceQuad(device, q);
    return 1;
  }
  Gfx_SetBlendMode(kGlyphBlendOutline);
  Gfx_SetTexture(nullptr);
  if (!DrawCells(device, kGlyphBlendOutline, GPU_MAX_STAGES, g_Batch.outlines)) {
    Gfx_SetBlendMode(kGlyphBlendOutline);
    Gfx_SetTexture(nullptr);
    DrawOutlineQuads(device, g_Batch.outlines);
  }
  UnbindStages(device);
  Gfx_SetBlendMode(kGlyphBlendFace);
  if (!DrawCells(device, kGlyphBlendFace, 1, g_Batch.faces)) {
    Gfx_SetBlendMode(kGlyphBlendFace);
    for (const GlyphFaceQuad& q : g_Batch.faces) DrawFaceQuad(device, q);
  }
  return 1;
}

int Font_DrawGlyphOutlined(const GlyphSprite* glyph, bool mapToBackBuffer) {
  CGpuDevice* device = Device();
  if (!g_AtlasTextures.started || !glyph || !device) return 0;
  UploadDirtyPages();
  GlyphOutlineQuad pair[2];
  Glyph_BuildOutlineQuads(*glyph, mapToBackBuffer ? MapToBackBuffer : nullptr, pair);
  Gfx_SetTexture(nullptr);
  DrawOutlineQuad(device, pair[0]);
  DrawOutlineQuad(device, pair[1]);
  UnbindStages(device);
  return 1;
}

int Font_DrawGlyphGradient(const GlyphSprite* glyph, bool mapToBackBuffer) {
  CGpuDevice* device = Device();
  if (!g_AtlasTextures.started || !glyph || !device) return 0;
  UploadDirtyPages();
  GlyphFaceQuad quad;
  Glyph_BuildFaceQuad(*glyph, false, mapToBackBuffer ? MapToBackBuffer : nullptr, &quad);
  DrawFaceQuad(device, quad);
  return 1;
}

bool Font_DrawGlyphQuad(const GlyphSprite* glyph, const SpriteVertex vertices[4]) {
  CGpuDevice* device = Device();
  if (!g_AtlasTextures.started || !glyph || !vertices || !device) return false;
  UploadDirtyPages();
  GlyphFaceQuad quad;
  quad.page = glyph->place.page;
  std::memcpy(quad.v, vertices, sizeof quad.v);
  for (GlyphFaceVertex& v : quad.v) Gfx_MapPoint(&v.x, &v.y);
  return !Gpu_Failed(DrawFaceQuad(device, quad));
}

CGpuTexture* Font_AtlasTexture(int page) {
  return PageTexture(page);
}
