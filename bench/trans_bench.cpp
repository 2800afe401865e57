// Per-frame cost of screen transitions over the full 1024 x 614 screen on
// the software device: the rule-image mix (CPU mix, 15 tile uploads, one
// whole-frame draw) and the zooms (15 scaled, blended tile quads over a
// whole frame), with the cross-fade's two-texture shader and the wave beside
// them; and a full-screen picture turning and zooming about its middle as a
// sprite, the rotating form of the zoom.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "scene/gfx_capture.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "graphics/gfx_texture.h"
#include "graphics/gcache.h"
#include "scene/gfx_front.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"

namespace {

constexpr int32_t kW = kScreenWidth, kH = kScreenHeight;

// A device, both tile sets captured from two busy pictures, and the rule
// surfaces filled directly (no file).
class TransBench {
 public:
  TransBench() {
    GpuAdapterConfig a;
    a.desktop = GpuDisplayMode{1920, 1080, 60, GPUFMT_X8R8G8B8};
    a.backBufferFormats = {GPUFMT_X8R8G8B8};
    a.textureFormats = {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8};
    Gpu_SetAdapterConfig(&a);
    ok_ = Gfx_Init(nullptr, false) == kGfxInitOk;
    if (!ok_) return;
    g_GraphicsReady = 1;
    Dx_InitVertexPool();
    Dx_ResetRenderHooks();
    Dx_RenderHooks().drawLayerGlyphs = nullptr;
    Dx_RenderHooks().drawListDrawAll = nullptr;
    Trans_Services() = TransServices{};
    ok_ = Dx_InitTransitionTiles();
    Dx_TransitionRenderHook() = [](bool oldFrame, bool) {
      CGpuSurface* bb = nullptr;
      g_Renderer.device->GetBackBuffer(&bb);
      // Stripes of two colour sets stand in for the pictures.
      for (int32_t y = 0; y < kH; y += 8) {
        const GpuRect r{0, y, kW, std::min(y + 8, kH)};
        const uint32_t c = oldFrame ? 0xFF000000u | uint32_t(y * 0x10307) : 0xFF000000u | uint32_t(y * 0x30105);
        g_Renderer.device->ColorFill(bb, &r, c);
      }
      bb->Release();
    };
    Dx_CaptureToTiles(1);
    std::mt19937 rng(7);
    const size_t n = size_t(kW) * kH;
    g_RuleImage = static_cast<uint32_t*>(std::malloc(n * 4));
    g_RuleOldFrame = Pix_CreateSurface(0, 0, kW, kH);
    g_RuleNewFrame = Pix_CreateSurface(0, 0, kW, kH);
    g_RuleOutFrame = Pix_CreateSurface(0, 0, kW, kH);
    for (size_t i = 0; i < n; ++i) {
      g_RuleImage[i] = 0xFF000000u | ((i % kW + i / kW) & 255);
      g_RuleOldFrame->pixels[i] = rng();
      g_RuleNewFrame->pixels[i] = rng();
    }
  }
  ~TransBench() {
    Dx_TransitionRenderHook() = nullptr;
    g_TransitionType = 0;
    Dx_FreeTransitionResources();
    g_GraphicsReady = 0;
    Dx_ResetRenderHooks();
    Gfx_Shutdown();
    Gpu_SetAdapterConfig(nullptr);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

void RunKind(benchmark::State& state, uint32_t type, int32_t extent) {
  TransBench bench;
  if (!bench.ok()) {
    state.SkipWithError("no device");
    return;
  }
  Gpu_SetWorkerThreads(int32_t(state.range(0)));
  g_TransitionType = type;
  g_TransitionDuration = 1000;
  g_TransitionExtent = extent;
  int32_t e = 0;
  for (auto _ : state) {
    Trans_DrawFrame(e, 1000);
    e = (e + 17) % 1000;
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  Gpu_SetWorkerThreads(8);
}

void BM_TransRuleImageFrame(benchmark::State& state) { RunKind(state, kTransTypeRule, 0); }
void BM_TransZoomOutFrame(benchmark::State& state) { RunKind(state, 6, 0); }
void BM_TransZoomInFrame(benchmark::State& state) { RunKind(state, 7, 0); }
void BM_TransCrossFadeFrame(benchmark::State& state) { RunKind(state, 1, 0); }
void BM_TransWaveFrame(benchmark::State& state) { RunKind(state, 30, 0); }
// The sweeping kinds with the extents their scripts give: the push over the
// screen height, the blinds' 16-pixel steps, the soft wipe over the width plus
// its ramp, the spiral's 64-pixel blocks.
void BM_TransPushFrame(benchmark::State& state) { RunKind(state, 20, kH); }
void BM_TransBlindsFrame(benchmark::State& state) { RunKind(state, 2, kH / 16 + 16); }
void BM_TransCheckersFrame(benchmark::State& state) { RunKind(state, 4, 0); }
void BM_TransSoftWipeFrame(benchmark::State& state) { RunKind(state, 8, kW + 32); }
void BM_TransSpiralFrame(benchmark::State& state) { RunKind(state, 12, kGfxSpiralBlocks); }

void BM_TransRotatingZoomFrame(benchmark::State& state) {
  TransBench bench;
  if (!bench.ok()) {
    state.SkipWithError("no device");
    return;
  }
  Gpu_SetWorkerThreads(int32_t(state.range(0)));
  Tex_InitCache();
  std::vector<uint32_t> px(size_t(kW) * kH);
  std::mt19937 rng(3);
  for (auto& p : px) p = 0xFF000000u | (rng() & 0xFFFFFFu);
  Sprite* s = Spr_CreateFromPixels(px.data(), kW, kH, 1, false);
  if (!s) {
    state.SkipWithError("no sprite");
    Tex_ShutdownCache();
    return;
  }
  Spr_SetCentre(s, kW / 2.0f, kH / 2.0f);
  Spr_SetCentreScreenPos(s, kW / 2.0f, kH / 2.0f, false);
  float angle = 0;
  g_Renderer.device->ResetStats();
  for (auto _ : state) {
    angle = angle + 3.0f >= 360.0f ? 0.0f : angle + 3.0f;
    Spr_SetRotation(s, angle, false);
    Spr_SetScale(s, 100.0f + angle / 4.0f, false);
    Dx_BeginScene();
    Dx_DrawSprite(s, true, true);
    Dx_EndScene(false);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.counters["shaded/frame"] =
      double(g_Renderer.device->GetStats().pixelsShaded) / double(std::max<int64_t>(1, state.iterations()));
  Spr_Destroy(s, true);
  Tex_ShutdownCache();
  Gpu_SetWorkerThreads(8);
}

}  // namespace

BENCHMARK(BM_TransRotatingZoomFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransRuleImageFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransZoomOutFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransZoomInFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransCrossFadeFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransWaveFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransPushFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransBlindsFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransCheckersFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransSoftWipeFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransSpiralFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
