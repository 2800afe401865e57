#pragma once
// One full-screen pixman OVER pass, as Pixman_Over runs it (P in the
// frame-cost summary), for benches that time their own frames and P
// alternately in one loop: the machine's load then moves both sides alike,
// where a P measured a minute apart may be off by a factor of two or three.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

#if VS_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace bench_pixman {

#if VS_HAVE_PIXMAN
// Noise over noise, the same images Pixman_Over composites.
class COverPass {
 public:
  COverPass() : srcPx_(Pixels(1024, 1024, 1)), dstPx_(Pixels(kW, kH, 3)) {
    src_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1024, 1024, srcPx_.data(), 1024 * 4);
    dst_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstPx_.data(), kW * 4);
  }
  ~COverPass() {
    pixman_image_unref(src_);
    pixman_image_unref(dst_);
  }
  COverPass(const COverPass&) = delete;
  COverPass& operator=(const COverPass&) = delete;
  void Run() { pixman_image_composite32(PIXMAN_OP_OVER, src_, nullptr, dst_, 0, 0, 0, 0, 0, 0, kW, kH); }

 private:
  static constexpr int kW = 1024, kH = 614;
  static std::vector<uint32_t> Pixels(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (auto& v : p) v = static_cast<uint32_t>(rng());
    return p;
  }
  std::vector<uint32_t> srcPx_, dstPx_;
  pixman_image_t* src_ = nullptr;
  pixman_image_t* dst_ = nullptr;
};
#endif

// Times blocks of draw() and blocks of P in turn, one block of each an
// iteration, by the process's CPU time (all its threads: a one-thread frame
// is then charged neither for the time the machine gave to others nor for a
// processor the host took away) and by wall time. A block first runs passes
// untimed for kWarmSeconds (one at least), then times passes until
// kBlockSeconds have gone by (two at least): here the first millisecond or
// so after the other side ran, or after any pause, runs up to three times
// slower while the caches and the processor come back to this side, which
// timing the two a pass each in turn would put on both. Counters:
// "frame_P", the median over the iterations of our block's mean pass over
// P's in the same iteration, in CPU time; "frame_P_wall", the same in wall
// time; "frame_us", "pixman_us", the medians of each side's mean pass in
// CPU time.
template <typename Draw>
void FrameInP(benchmark::State& state, Draw draw) {
#if VS_HAVE_PIXMAN
  using Clock = std::chrono::steady_clock;
  constexpr double kWarmSeconds = 0.002, kBlockSeconds = 0.004;
  COverPass p;
  struct Pass {
    double cpu, wall;  // seconds, the block's mean
  };
  auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
  auto block = [&](auto pass) {
    const auto w0 = Clock::now();
    do pass();
    while (seconds(w0) < kWarmSeconds);
    const auto t0 = Clock::now();
    const std::clock_t c0 = std::clock();
    int32_t n = 0;
    double wall = 0;
    do {
      pass();
      ++n;
      wall = seconds(t0);
    } while (n < 2 || wall < kBlockSeconds);
    const double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    return Pass{cpu / n, wall / n};
  };
  std::vector<double> ours, theirs, ratios, wallRatios;
  for (auto _ : state) {
    const Pass a = block(draw);
    const Pass b = block([&] { p.Run(); });
    ours.push_back(a.cpu);
    theirs.push_back(b.cpu);
    ratios.push_back(a.cpu / std::max(b.cpu, 1e-9));
    wallRatios.push_back(a.wall / std::max(b.wall, 1e-9));
  }
  if (ours.empty()) return;
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["frame_P"] = median(ratios);
  state.counters["frame_P_wall"] = median(wallRatios);
  state.counters["frame_us"] = median(ours) * 1e6;
  state.counters["pixman_us"] = median(theirs) * 1e6;
#else
  (void)draw;
  state.SkipWithError("no pixman");
#endif
}

}  // namespace bench_pixman
