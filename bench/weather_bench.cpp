// Weather through the whole renderer: a full-screen heavy rain (10000 drops)
// and the 3D particle system (1024 particles through one camera node, with
// and without trails), one frame of per-frame work and drawing per pass,
// against pixman's full-screen OVER in the same loop ("pixman_passes": our frame in pixman
// passes). The argument picks what the frame holds: 0 rain and particles,
// 1 rain only, 2 particles only, 3 rain and particles over a full-screen
// background (what the weather adds is the difference to the background
// alone, 4), 5 rain and particles with 16-point trails.
//
// Target (one drawing thread): rain and particles cost at most 2 pixman
// passes (argument 0).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/cfg_config.h"
#include "core/base/file_layer.h"
#include "core/app/app_wiring.h"
#include "core/base/sys_util.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "graphics/img_thumb.h"
#include "platform/gpu_device.h"
#include "scene/eff_rain.h"
#include "scene/gfx_front.h"
#include "scene/ptc_system.h"
#include "scene/spr_factory.h"
#include "scene/spr_store.h"

#if VS_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int32_t kW = 1024, kH = 614;

void WriteThum(const std::filesystem::path& path, int32_t w, int32_t h, uint32_t colour) {
  uint8_t header[kThumHeaderSize];
  Img_MakeThumHeader(uint32_t(w), uint32_t(h), header);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  const std::vector<uint32_t> px(size_t(w) * h, colour);
  out.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size() * 4));
}

enum WeatherParts {
  kBoth = 0,
  kRainOnly = 1,
  kParticlesOnly = 2,
  kBothOverBackground = 3,
  kBackgroundOnly = 4,
  kBothWithTrails = 5
};

class CWeatherUp {
 public:
  explicit CWeatherUp(int64_t parts) {
    const bool background = parts >= kBothOverBackground;
    const bool rain = parts != kParticlesOnly && parts != kBackgroundOnly;
    const bool particles = parts != kRainOnly && parts != kBackgroundOnly;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    folder_ = std::filesystem::temp_directory_path() / ("vs_weather_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "graph");
    WriteThum(folder_ / "graph" / "flake.epa", 12, 12, 0xC0E0F0FFu);
    File_SetProgramFolder(folder_.string().c_str());
    Cfg_SetProgramFolder(folder_.string() + "/");
    ok_ = Gfx_InitSystem(nullptr, "bench", kGfxRenderModeDirect3D) == 1;
    if (!ok_) return;
    App_WireEffects();
    Sys_SeedRandomWith(42);
    std::vector<uint32_t> bg(size_t(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) bg[size_t(y) * kW + x] = 0xFF000000u | uint32_t(x / 8) << 16 | uint32_t(y / 6) << 8 | 0x30;
    if (background) Spr_AddFromPixels(bg.data(), kW, kH, 1, 1);
    // Heavy rain, already falling.
    EffRain_Init();
    EffRain_SetParam(5, kRainDropMax);
    EffRain_SetParam(4, 300);
    EffRain_SetParam(9, 80);
    EffRain_SetParam(10, 60);
    EffRain_Start(60);
    // 3D particles: one emitter of 1024 over the whole view, one node (trails
    // only in the last case).
    PtcCamera* cam = Ptc_GetCamera();
    *cam = PtcCamera{{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0, 700}};
    if (parts == kBothWithTrails) Ptc_Start(0, 16, 24, 8, 0, 1.0f);
    EmitterParams e = {};
    std::strcpy(e.image, "flake.epa");
    e.maximum = kPtcParticleMax;
    e.centre[1] = -200;
    e.centre[2] = 700;
    e.box[0] = 1600;
    e.box[1] = 1200;
    e.box[2] = 1000;
    e.rate = 0.05f;
    e.terminal = 2.0f;
    e.size = 1.0f;
    e.jitter = 0.1f;
    Ptc_SetEmitter(1, &e);
    NodeParams n = {0, 0, 0, 0, 0, 0, 100, 200, 1500, 1300, 500, 0.5f, 1.0f, 1.0f};
    Ptc_SetNode(1, &n);
    Ptc_StartEmitters();
    Ptc_Advance(1200);
    if (!rain) EffRain_Stop();
    if (!particles) Ptc_StopAll();
    Gfx_CommitFrame(0);
  }
  ~CWeatherUp() {
    EffRain_Stop();
    Ptc_StopAll();
    Gfx_ShutdownSystem();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  bool ok() const { return ok_; }

 private:
  std::filesystem::path folder_;
  bool ok_ = false;
};

void Frame() { Dx_RenderFrame(true, true, true); }

void BM_WeatherFrame(benchmark::State& state) {
  Gpu_SetWorkerThreads(int32_t(state.range(0)));
  CWeatherUp up(kBothWithTrails);
  if (!up.ok()) {
    state.SkipWithError("graphics did not start");
    return;
  }
  for (auto _ : state) Frame();
  state.counters["projected"] = Ptc_ProjectedCount();
  state.counters["drops"] = EffRain_CurrentCount();
  Gpu_SetWorkerThreads(0);
}
BENCHMARK(BM_WeatherFrame)->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

#if VS_HAVE_PIXMAN
// Both sides timed alternately in one loop, each side's fastest pass kept.
void BM_WeatherFrameVsPixman(benchmark::State& state) {
  Gpu_SetWorkerThreads(1);
  CWeatherUp up(state.range(0));
  if (!up.ok()) {
    state.SkipWithError("graphics did not start");
    return;
  }
  std::vector<uint32_t> srcPx(size_t(kW) * kH, 0x80406080u), dstPx(size_t(kW) * kH, 0xFF102030u);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, srcPx.data(), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstPx.data(), kW * 4);
  using Clock = std::chrono::steady_clock;
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Frame();
    const auto t1 = Clock::now();
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    const auto t2 = Clock::now();
    ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
    theirs = std::min(theirs, std::chrono::duration<double>(t2 - t1).count());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.counters["pixman_passes"] = ours / theirs;
  state.counters["ours_us"] = ours * 1e6;
  state.counters["pixman_us"] = theirs * 1e6;
  state.counters["projected"] = Ptc_ProjectedCount();
  Gpu_SetWorkerThreads(0);
}
BENCHMARK(BM_WeatherFrameVsPixman)
    ->ArgName("parts")
    ->DenseRange(kBoth, kBothWithTrails)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
