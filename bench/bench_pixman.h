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

struct BlockPass {
  double cpu, wall;  // seconds, the block's mean pass
};

// One block of passes: untimed for kWarmSeconds (one pass at least), then
// timed until kBlockSeconds have gone by (two passes at least), by the
// process's CPU time and by wall time. Here the first millisecond or so
// after other work ran, or after any pause, runs up to three times slower
// while the caches and the processor come back to this work; the untimed
// passes keep that out.
template <typename Pass>
BlockPass TimeBlock(Pass pass) {
  using Clock = std::chrono::steady_clock;
  constexpr double kWarmSeconds = 0.002, kBlockSeconds = 0.004;
  auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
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
  return BlockPass{cpu / n, wall / n};
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Times blocks of draw() and blocks of P in turn, one block of each an
// iteration (TimeBlock), by the process's CPU time (all its threads: a
// one-thread frame is then charged neither for the time the machine gave to
// others nor for a processor the host took away) and by wall time. Timing
// the two a pass each in turn would time both cold. Counters:
// "frame_P", the median over the iterations of our block's mean pass over
// P's in the same iteration, in CPU time; "frame_P_wall", the same in wall
// time; "frame_us", "pixman_us", the medians of each side's mean pass in
// CPU time.
template <typename Draw>
void FrameInP(benchmark::State& state, Draw draw) {
#if VS_HAVE_PIXMAN
  COverPass p;
  auto block = [](auto pass) { return TimeBlock(pass); };
  std::vector<double> ours, theirs, ratios, wallRatios;
  for (auto _ : state) {
    const BlockPass a = block(draw);
    const BlockPass b = block([&] { p.Run(); });
    ours.push_back(a.cpu);
    theirs.push_back(b.cpu);
    ratios.push_back(a.cpu / std::max(b.cpu, 1e-9));
    wallRatios.push_back(a.wall / std::max(b.wall, 1e-9));
  }
  if (ours.empty()) return;
  state.counters["frame_P"] = Median(ratios);
  state.counters["frame_P_wall"] = Median(wallRatios);
  state.counters["frame_us"] = Median(ours) * 1e6;
  state.counters["pixman_us"] = Median(theirs) * 1e6;
#else
  (void)draw;
  state.SkipWithError("no pixman");
#endif
}

// One thread and eight in turn, a block of each an iteration (TimeBlock; the
// pool resized by setThreads before each block, the side going first
// changing every iteration), so that both share the machine's load:
// "x_threads", the median over the iterations of the one-thread block's mean
// pass over the eight-thread block's, in wall time; "one_us", "eight_us",
// the medians of each side's mean pass.
template <typename Draw, typename SetThreads>
void ThreadsInTurn(benchmark::State& state, Draw draw, SetThreads setThreads) {
  std::vector<double> one, eight, ratios;
  bool oneFirst = true;
  for (auto _ : state) {
    double a = 0, b = 0;
    for (int side = 0; side < 2; ++side) {
      const bool single = (side == 0) == oneFirst;
      setThreads(single ? 1 : 8);
      (single ? a : b) = TimeBlock(draw).wall;
    }
    oneFirst = !oneFirst;
    one.push_back(a);
    eight.push_back(b);
    ratios.push_back(a / std::max(b, 1e-9));
  }
  setThreads(8);
  state.counters["x_threads"] = Median(ratios);
  state.counters["one_us"] = Median(one) * 1e6;
  state.counters["eight_us"] = Median(eight) * 1e6;
}

}  // namespace bench_pixman
