// Glyph costs: rasterising a character, taking a cached cell, and drawing a
// full message page of outlined glyphs through the software device.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_pixman.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "graphics/gfx_shader.h"
#include "graphics/gfx_texture.h"
#include "text/font_face.h"
#include "text/glyph_draw.h"
#include "text/glyph_sprite.h"

namespace {

const uint32_t kWhite[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
const uint32_t kBlue[4] = {0x2574FB, 0x2574FB, 0x2574FB, 0x2574FB};

// Kana and kanji as the text's little-endian words.
std::vector<uint16_t> PageCodes() {
  std::vector<uint16_t> codes;
  for (int trail = 0x9F; trail <= 0xF1; ++trail) codes.push_back(static_cast<uint16_t>(trail << 8 | 0x82));
  for (int trail = 0x9F; trail <= 0xFC; ++trail) codes.push_back(static_cast<uint16_t>(trail << 8 | 0x88));
  return codes;
}

void BM_GlyphRasterise(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  TextFont* font = Font_Create(1, size);
  if (!font) {
    state.SkipWithError("IPA Gothic is missing");
    return;
  }
  FontContext ctx{font};
  std::vector<uint8_t> cell(static_cast<size_t>(size) * size);
  const std::vector<uint16_t> codes = PageCodes();
  size_t i = 0;
  for (auto _ : state) {
    Font_RenderGlyph(true, size, size, codes[i++ % codes.size()], cell.data(), &ctx);
    benchmark::DoNotOptimize(cell.data());
  }
  Font_Delete(font);
}
BENCHMARK(BM_GlyphRasterise)->Arg(16)->Arg(29)->Arg(100);

// The steady state of text layers: characters already on screen elsewhere,
// so their cells are held and only gain a reference.
void BM_GlyphCreateCached(benchmark::State& state) {
  Font_StartupGlyphs();
  TextFont* font = Font_Create(1, 29);
  FontContext ctx{font};
  const std::vector<uint16_t> codes = PageCodes();
  std::vector<GlyphSprite*> shown;
  for (uint16_t c : codes) shown.push_back(Txt_CreateUnregisteredGlyph(c, kWhite, kBlue, &ctx, 29, 1, 0));
  size_t i = 0;
  for (auto _ : state) {
    GlyphSprite* g = Txt_CreateGlyphSprite(codes[i++ % codes.size()], kWhite, kBlue, &ctx, 29, 1, 0);
    Txt_FreeGlyphSprite(g);
    Font_CommitGlyphs();
  }
  for (GlyphSprite* g : shown) Txt_FreeUnregisteredGlyph(g);
  Font_ShutdownGlyphs();
  Font_Delete(font);
}
BENCHMARK(BM_GlyphCreateCached);

// One message page: 4 rows of 25 full-width characters at size 29, both
// passes, on a device of its own.
class CGlyphPage {
 public:
  CGlyphPage() {
    GpuPresentParams p;
    p.windowed = true;
    p.backBufferWidth = kScreenWidth;
    p.backBufferHeight = kWindowClientHeight;
    p.backBufferFormat = GPUFMT_X8R8G8B8;
    if (Gpu_CreateDevice(&p, GPUCREATE_MULTITHREADED, &g_Renderer.device) != GPU_OK) {
      g_Renderer.device = nullptr;
      return;
    }
    g_Renderer.textureFormat = GPUFMT_A8R8G8B8;
    Tex_CreateScratch();
    Gfx_CreateShaders();
    Gfx_SetBlendMode(kBlendReset);
    Font_StartupAtlas();
    font_ = Font_Create(1, 29);
    FontContext ctx{font_};
    const std::vector<uint16_t> codes = PageCodes();
    for (int i = 0; i < 100; ++i) {
      GlyphSprite* g = Txt_CreateGlyphSprite(codes[i % codes.size()], kWhite, kBlue, &ctx, 29, 1, 0);
      Txt_SetGlyphPosition(g, 122 + (i % 25) * 27, 422 + (i / 25) * 39);
    }
    Font_CommitGlyphs();
    threadsBefore_ = Gpu_GetWorkerThreads();
  }
  ~CGlyphPage() {
    if (!g_Renderer.device) return;
    Gpu_SetWorkerThreads(threadsBefore_);
    Font_ShutdownAtlas();
    Font_Delete(font_);
    Gfx_ReleaseShaders();
    Tex_ReleaseScratch();
    g_Renderer.currentTexture = nullptr;
    g_Renderer.device->Release();
    g_Renderer.device = nullptr;
  }
  CGlyphPage(const CGlyphPage&) = delete;
  CGlyphPage& operator=(const CGlyphPage&) = delete;
  bool ok() const { return g_Renderer.device != nullptr; }
  void Draw() {
    g_Renderer.device->BeginScene();
    Font_DrawLayerGlyphs(0, true, false);
    g_Renderer.device->EndScene();
  }

 private:
  TextFont* font_ = nullptr;
  int32_t threadsBefore_ = 1;
};

void BM_GlyphDrawPage(benchmark::State& state) {
  CGlyphPage page;
  if (!page.ok()) {
    state.SkipWithError("no device");
    return;
  }
  Gpu_SetWorkerThreads(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) page.Draw();
  state.SetItemsProcessed(state.iterations() * 100);
  g_Renderer.device->ResetStats();
  Font_DrawLayerGlyphs(0, true, false);
  const GpuDeviceStats st = g_Renderer.device->GetStats();
  state.counters["draws"] = static_cast<double>(st.drawCalls);
  state.counters["fast_quads"] = static_cast<double>(st.fastQuads);
  state.counters["pixels"] = static_cast<double>(st.pixelsShaded);
}
BENCHMARK(BM_GlyphDrawPage)->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The page on one thread, blocks of pages and blocks of pixman OVER passes in
// turn in one loop (bench_pixman.h): its cost in P ("frame_P").
void BM_GlyphDrawPageVsPixman(benchmark::State& state) {
  CGlyphPage page;
  if (!page.ok()) {
    state.SkipWithError("no device");
    return;
  }
  Gpu_SetWorkerThreads(1);
  bench_pixman::FrameInP(state, [&] { page.Draw(); });
}
BENCHMARK(BM_GlyphDrawPageVsPixman)->Iterations(100)->Unit(benchmark::kMicrosecond);

// The page on one thread and on eight in turn ("x_threads").
void BM_GlyphDrawPageThreadsInTurn(benchmark::State& state) {
  CGlyphPage page;
  if (!page.ok()) {
    state.SkipWithError("no device");
    return;
  }
  bench_pixman::ThreadsInTurn(state, [&] { page.Draw(); }, [](int32_t n) { Gpu_SetWorkerThreads(n); });
}
BENCHMARK(BM_GlyphDrawPageThreadsInTurn)->Iterations(60)->Unit(benchmark::kMicrosecond);

}  // namespace
