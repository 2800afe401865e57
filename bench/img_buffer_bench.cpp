// Image buffers: a full-screen paste by blend code through Img_Compose (the
// buffer's placement, clipping and copy-on-write checks on top of the kernel)
// beside the bare kernel over the same rectangle, and the same paste run on
// the image worker. The summary holds the paste to the kernel's speed.
#include <benchmark/benchmark.h>

#include <cstdint>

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
