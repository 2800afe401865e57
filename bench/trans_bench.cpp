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
#include <string>
#include <vector>

#include "bench/bench_pixman.h"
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

// A kind set up on `threads` threads; body gets the step that draws the next
// frame (the transition's time moving on by 17 of its 1000).
template <typename Body>
void WithKind(benchmark::State& state, uint32_t type, int32_t extent, int32_t threads, Body body) {
  TransBench bench;
  if (!bench.ok()) {
    state.SkipWithError("no device");
    return;
  }
  Gpu_SetWorkerThreads(threads);
  g_TransitionType = type;
  g_TransitionDuration = 1000;
  g_TransitionExtent = extent;
  int32_t e = 0;
  body([&] {
    Trans_DrawFrame(e, 1000);
    e = (e + 17) % 1000;
  });
  Gpu_SetWorkerThreads(8);
}

void RunKind(benchmark::State& state, uint32_t type, int32_t extent) {
  WithKind(state, type, extent, int32_t(state.range(0)), [&](auto frame) {
    for (auto _ : state) frame();
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  });
}

// One thread, blocks of frames and blocks of pixman OVER passes in turn in
// one loop (bench_pixman.h): the frame's cost in P ("frame_P") free of the
// load that moves P from one minute to the next.
void RunKindVsPixman(benchmark::State& state, uint32_t type, int32_t extent) {
  WithKind(state, type, extent, 1, [&](auto frame) { bench_pixman::FrameInP(state, frame); });
}

// Eight threads against one in turn ("x_threads", bench_pixman.h).
void RunKindThreadsInTurn(benchmark::State& state, uint32_t type, int32_t extent) {
  WithKind(state, type, extent, 8, [&](auto frame) {
    bench_pixman::ThreadsInTurn(state, frame, [](int32_t n) { Gpu_SetWorkerThreads(n); });
  });
}

// The kinds; the sweeping ones with the extents their scripts give: the push
// over the screen height, the blinds' 16-pixel steps, the soft wipe over the
// width plus its ramp, the spiral's 64-pixel blocks.
struct KindCase {
  const char* name;
  uint32_t type;
  int32_t extent;
};
const KindCase kKinds[] = {
    {"BM_TransRuleImageFrame", kTransTypeRule, 0},
    {"BM_TransZoomOutFrame", 6, 0},
    {"BM_TransZoomInFrame", 7, 0},
    {"BM_TransCrossFadeFrame", 1, 0},
    {"BM_TransWaveFrame", 30, 0},
    {"BM_TransPushFrame", 20, kH},
    {"BM_TransBlindsFrame", 2, kH / 16 + 16},
    {"BM_TransCheckersFrame", 4, 0},
    {"BM_TransSoftWipeFrame", 8, kW + 32},
    {"BM_TransSpiralFrame", 12, kGfxSpiralBlocks},
};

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
// Each kind on one and eight threads ("BM_TransCrossFadeFrame/1/real_time"),
// then the two in turn ("BM_TransCrossFadeFrameThreadsInTurn/..."), then each
// one-thread form against P ("BM_TransCrossFadeFrameVsPixman/...").
const bool kKindsRegistered = [] {
  for (const KindCase& k : kKinds)
    benchmark::RegisterBenchmark(k.name, [k](benchmark::State& s) { RunKind(s, k.type, k.extent); })
        ->Arg(1)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (const KindCase& k : kKinds)
    benchmark::RegisterBenchmark((std::string(k.name) + "ThreadsInTurn").c_str(),
                                 [k](benchmark::State& s) { RunKindThreadsInTurn(s, k.type, k.extent); })
        ->Iterations(30)
        ->Unit(benchmark::kMillisecond);
  for (const KindCase& k : kKinds)
    benchmark::RegisterBenchmark((std::string(k.name) + "VsPixman").c_str(),
                                 [k](benchmark::State& s) { RunKindVsPixman(s, k.type, k.extent); })
        ->Iterations(60)
        ->Unit(benchmark::kMillisecond);
  return true;
}();
