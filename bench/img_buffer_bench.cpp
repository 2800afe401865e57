// Image buffers: a full-screen paste by blend code through Img_Compose (the
// buffer's placement, clipping and copy-on-write checks on top of the kernel)
// beside the bare kernel over the same rectangle, and the same paste run on
// the image worker. The summary holds the paste to the kernel's speed.
//
// Both passes move 5 MB through the memory, which the machine's other work
// shares: two runs of the same pass a second apart read up to twice apart
// here, so the paste and the kernel timed in runs of their own compare the
// load of two moments more than the two calls. The in-turn bench times them
// in one loop (a block of each an iteration, the side going first changing
// every iteration, on the same two buffers): "x_kernel" is the median of the
// paste's block over the kernel's block, the figure to hold to 1.1.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_pixman.h"
#include "graphics/img_buffer.h"
#include "graphics/pix_blend.h"

namespace {

constexpr int32_t kW = 1024, kH = 614;

ImageBuffer* Filled(int32_t key, uint32_t seed, bool alpha) {
  ImageBuffer* b = Img_CreateBlank(nullptr, 0, 0, kW, kH, key);
  uint32_t v = seed;
  for (int32_t i = 0; i < kW * kH; ++i) {
    v = v * 1664525u + 1013904223u;
    b->pixels[i] = alpha ? v : (v | 0xFF000000u);
  }
  return b;
}

void BM_ImgComposeFullScreen(benchmark::State& state) {
  Img_Init();
  ImageBuffer* dst = Filled(1, 7, false);
  ImageBuffer* src = Filled(2, 9, true);
  src->blendCode = uint32_t(state.range(0));
  src->alpha = 200;
  for (auto _ : state) {
    Img_Compose(dst, src);
    benchmark::DoNotOptimize(dst->pixels);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
  Img_FreeAll();
}
BENCHMARK(BM_ImgComposeFullScreen)->Arg(0)->Arg(2)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_ImgKernelFullScreen(benchmark::State& state) {
  Img_Init();
  ImageBuffer* dst = Filled(1, 7, false);
  ImageBuffer* src = Filled(2, 9, true);
  PixBlendKernel k = Pix_KernelForBlendCode(uint32_t(state.range(0)));
  for (auto _ : state) {
    k(dst->pixels, 0, 0, kW, kH, kW * 4, src->pixels, 0, 0, kW * 4, 200);
    benchmark::DoNotOptimize(dst->pixels);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
  Img_FreeAll();
}
BENCHMARK(BM_ImgKernelFullScreen)->Arg(0)->Arg(2)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_ImgComposeVsKernelFullScreen(benchmark::State& state) {
  Img_Init();
  ImageBuffer* dst = Filled(1, 7, false);
  ImageBuffer* src = Filled(2, 9, true);
  src->blendCode = uint32_t(state.range(0));
  src->alpha = 200;
  PixBlendKernel k = Pix_KernelForBlendCode(src->blendCode);
  auto compose = [&] {
    Img_Compose(dst, src);
    benchmark::DoNotOptimize(dst->pixels);
  };
  auto kernel = [&] {
    k(dst->pixels, 0, 0, kW, kH, kW * 4, src->pixels, 0, 0, kW * 4, 200);
    benchmark::DoNotOptimize(dst->pixels);
  };
  std::vector<double> c, r, ratios;
  bool composeFirst = true;
  for (auto _ : state) {
    double a = 0, b = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == composeFirst) a = bench_pixman::TimeBlock(compose).wall;
      else b = bench_pixman::TimeBlock(kernel).wall;
    }
    composeFirst = !composeFirst;
    c.push_back(a);
    r.push_back(b);
    ratios.push_back(a / (b > 1e-9 ? b : 1e-9));
  }
  state.counters["x_kernel"] = bench_pixman::Median(ratios);
  state.counters["compose_us"] = bench_pixman::Median(c) * 1e6;
  state.counters["kernel_us"] = bench_pixman::Median(r) * 1e6;
  Img_FreeAll();
}
BENCHMARK(BM_ImgComposeVsKernelFullScreen)->Arg(0)->Arg(2)->Arg(5)->Iterations(40)->Unit(benchmark::kMicrosecond);

// The paste queued to the worker and waited for: the hand-over's cost on top.
void BM_ImgQueuedCopyFullScreen(benchmark::State& state) {
  Img_Init();
  Img_StartWorker();
  ImageBuffer* dst = Filled(1, 7, false);
  ImageBuffer* src = Filled(2, 9, true);
  for (auto _ : state) {
    Img_QueueCopy(dst, src, kImgCopyAll);
    Img_WaitPending(dst);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
  Img_FreeAll();
  Img_StopWorker();
}
BENCHMARK(BM_ImgQueuedCopyFullScreen)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
