// The software drawing device against pixman, side by side in one run.
//
// Targets (ratios in the same run, one thread unless said):
// - Gpu_Blend1to1 >= 3 x Pixman_Over (full-screen 1024 x 614 alpha blend);
// - Gpu_RotatedBilinear >= 2 x Pixman_BilinearTransform, faster again with threads;
// - Gpu_TypicalFrame <= 2 x Pixman_Over.
// Each benchmark's label names the SIMD level in use, so a run shows that the
// vector path was really selected.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_pixman.h"
#include "platform/gpu_device.h"
#include "platform/plat_blit_ref.h"

#if VS_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int kW = 1024, kH = 614;

struct Vert {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

const char* LevelName() {
  switch (Gpu_ActiveSimdLevel()) {
    case GPUSIMD_AVX512: return "avx512";
    case GPUSIMD_AVX2: return "avx2";
    case GPUSIMD_SSE2: return "sse2";
    default: return "scalar";
  }
}

std::vector<uint32_t> Pixels(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (auto& v : p) v = static_cast<uint32_t>(rng());
  return p;
}

class CBench {
 public:
  CBench() {
    GpuPresentParams p;
    p.backBufferWidth = kW;
    p.backBufferHeight = kH;
    p.backBufferFormat = GPUFMT_X8R8G8B8;
    Gpu_CreateDevice(&p, GPUCREATE_MULTITHREADED, &dev);
    dev->SetFVF(GPUFVF_SPRITE);
    dev->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
    dev->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    dev->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    dev->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
    dev->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_DIFFUSE);
    dev->SetTextureStageState(0, GPUTSS_COLORARG2, GPUTA_TEXTURE);
    dev->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
    dev->SetTextureStageState(0, GPUTSS_ALPHAARG1, GPUTA_DIFFUSE);
    dev->SetTextureStageState(0, GPUTSS_ALPHAARG2, GPUTA_TEXTURE);
    dev->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
    dev->SetSamplerState(0, GPUSAMP_MINFILTER, GPUTEXF_LINEAR);
    dev->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
    dev->SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
    picture = Texture(1024, 1024, 1);
    atlas = Texture(256, 256, 2);
    character = Character();
  }
  ~CBench() {
    dev->SetTexture(0, nullptr);
    picture->Release();
    atlas->Release();
    character->Release();
    dev->Release();
  }
  CGpuTexture* Texture(int w, int h, uint32_t seed) {
    CGpuTexture* t = nullptr;
    dev->CreateTexture(w, h, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t);
    GpuLockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    auto px = Pixels(w, h, seed);
    for (int y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, &px[y * w], w * 4);
    t->UnlockRect(0);
    return t;
  }
  // Character art: random colours, opaque inside an ellipse, clear outside,
  // with an 8-pixel soft edge (about 60 % opaque, 30 % clear, 10 % edge).
  CGpuTexture* Character() {
    CGpuTexture* t = Texture(1024, 1024, 5);
    GpuLockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1024; ++x) {
        double dx = (x - 512) / 560.0, dy = (y - 307) / 330.0;
        double r = std::sqrt(dx * dx + dy * dy);
        double edge = (1.0 - r) * 330.0 / 8.0;  // pixels inside the edge, in edge widths
        uint32_t a = edge >= 1 ? 255 : edge <= 0 ? 0 : static_cast<uint32_t>(edge * 255);
        uint32_t* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch) + x;
        *p = (*p & 0x00FFFFFFu) | a << 24;
      }
    t->UnlockRect(0);
    return t;
  }
  // A 1:1 quad of w x h texels from (tx, ty) of a texture of size ts, at (x, y).
  void Quad11(CGpuTexture* t, float ts, float x, float y, float w, float h, float tx = 0, float ty = 0,
              uint32_t colour = 0xFFFFFFFFu) {
    Vert q[4] = {{x - 0.5f, y - 0.5f, 0, 1, colour, 0, tx / ts, ty / ts},
                 {x + w - 0.5f, y - 0.5f, 0, 1, colour, 0, (tx + w) / ts, ty / ts},
                 {x - 0.5f, y + h - 0.5f, 0, 1, colour, 0, tx / ts, (ty + h) / ts},
                 {x + w - 0.5f, y + h - 0.5f, 0, 1, colour, 0, (tx + w) / ts, (ty + h) / ts}};
    dev->SetTexture(0, t);
    dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert));
  }
  // The full screen covered by a rotated (10 degrees), 1.3x scaled picture.
  void Rotated() {
    const float a = 10.0f * 3.14159265f / 180.0f, s = 1.3f;
    const float cx = kW / 2.0f, cy = kH / 2.0f, hw = kW / 2.0f * s, hh = kH / 2.0f * s;
    const float c = std::cos(a), n = std::sin(a);
    auto at = [&](float dx, float dy, float u, float v) {
      return Vert{cx + dx * c - dy * n, cy + dx * n + dy * c, 0, 1, 0xFFFFFFFFu, 0, u, v};
    };
    Vert q[4] = {at(-hw, -hh, 0, 0), at(hw, -hh, 1, 0), at(-hw, hh, 0, 614.0f / 1024), at(hw, hh, 1, 614.0f / 1024)};
    dev->SetTexture(0, picture);
    dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert));
  }

  CGpuDevice* dev = nullptr;
  CGpuTexture* picture = nullptr;
  CGpuTexture* atlas = nullptr;
  CGpuTexture* character = nullptr;
};

// Left alive at exit: its device would otherwise draw its last recorded frame
// from a static destructor, after the main thread's scratch is gone.
CBench& Bench() {
  static CBench* b = new CBench();
  return *b;
}

void Prepare(benchmark::State& state, int threads, GpuSimdLevel level) {
  Gpu_SetWorkerThreads(threads);
  Gpu_SetSimdLevel(level);
  state.SetLabel(std::string(LevelName()) + ", " + std::to_string(Gpu_GetWorkerThreads()) + " thread(s)");
}

void Done(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  Gpu_SetWorkerThreads(1);
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

void Gpu_Blend1to1(benchmark::State& state) {
  CBench& b = Bench();
  Prepare(state, static_cast<int>(state.range(0)), static_cast<GpuSimdLevel>(state.range(1)));
  for (auto _ : state) b.Quad11(b.picture, 1024, 0, 0, kW, kH);
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_Blend1to1)
    ->ArgNames({"threads", "simd"})
    ->Args({1, GPUSIMD_AVX512})
    ->Args({1, GPUSIMD_AVX2})
    ->Args({1, GPUSIMD_SSE2})
    ->Args({1, GPUSIMD_SCALAR})
    ->Args({8, GPUSIMD_AVX2})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The same full-screen 1:1 blend of character art rather than noise.
void Gpu_Blend1to1Art(benchmark::State& state) {
  CBench& b = Bench();
  Prepare(state, 1, Gpu_DetectedSimdLevel());
  for (auto _ : state) b.Quad11(b.character, 1024, 0, 0, kW, kH);
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_Blend1to1Art)->UseRealTime()->Unit(benchmark::kMicrosecond);

void Gpu_RotatedBilinear(benchmark::State& state) {
  CBench& b = Bench();
  Prepare(state, static_cast<int>(state.range(0)), Gpu_DetectedSimdLevel());
  for (auto _ : state) b.Rotated();
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_RotatedBilinear)->ArgName("threads")->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void SetThreads(int32_t n) { Gpu_SetWorkerThreads(n); }

// The same draw on one thread and on eight in turn ("x_threads").
void Gpu_RotatedBilinearThreadsInTurn(benchmark::State& state) {
  CBench& b = Bench();
  Prepare(state, 8, Gpu_DetectedSimdLevel());
  bench_pixman::ThreadsInTurn(state, [&] { b.Rotated(); }, SetThreads);
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_RotatedBilinearThreadsInTurn)->Iterations(40)->Unit(benchmark::kMicrosecond);

// Clear, background, three character pictures, a message window, 150 glyphs.
void TypicalFrame(CBench& b) {
  CGpuDevice* d = b.dev;
  d->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
  d->SetRenderState(GPURS_SRCBLEND, GPUBLEND_ONE);
  d->SetRenderState(GPURS_DESTBLEND, GPUBLEND_ZERO);
  b.Quad11(b.picture, 1024, 0, 0, kW, kH);
  d->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
  d->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
  for (int i = 0; i < 3; ++i) b.Quad11(b.picture, 1024, 40.0f + i * 330, 14, 300, 600, 300.0f * i, 0);
  b.Quad11(b.picture, 1024, 12, 430, 1000, 170, 0, 700, 0xC0FFFFFFu);
  for (int g = 0; g < 150; ++g)
    b.Quad11(b.atlas, 256, 60.0f + (g % 30) * 30, 450.0f + (g / 30) * 28, 24, 24, (g % 10) * 24.0f,
             (g / 10 % 10) * 24.0f, 0xFFFFFFFFu);
}

// A frame that starts with a clear is recorded until it is presented (each
// frame above is drawn when the next one clears); presented once after the
// loop, the last one is drawn and the device draws at once again, so the
// benches after this one time their own draws, not their recording.
void EndFrames(CBench& b) { b.dev->Present(); }

void Gpu_TypicalFrame(benchmark::State& state) {
  CBench& b = Bench();
  Prepare(state, static_cast<int>(state.range(0)), Gpu_DetectedSimdLevel());
  for (auto _ : state) TypicalFrame(b);
  EndFrames(b);
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_TypicalFrame)->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void Gpu_TypicalFrameThreadsInTurn(benchmark::State& state) {
  CBench& b = Bench();
  Prepare(state, 8, Gpu_DetectedSimdLevel());
  bench_pixman::ThreadsInTurn(state, [&] { TypicalFrame(b); }, SetThreads);
  EndFrames(b);
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_TypicalFrameThreadsInTurn)->Iterations(60)->Unit(benchmark::kMicrosecond);

#if VS_HAVE_PIXMAN
struct PixmanImages {
  std::vector<uint32_t> srcPx = Pixels(1024, 1024, 1), dstPx = Pixels(kW, kH, 3);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1024, 1024, srcPx.data(), 1024 * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstPx.data(), kW * 4);
  ~PixmanImages() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
  }
};

void Pixman_Over(benchmark::State& state) {
  PixmanImages im;
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, im.src, nullptr, im.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(Pixman_Over)->UseRealTime()->Unit(benchmark::kMicrosecond);

// pixman's OVER wants premultiplied colour; the art is converted once.
void PremultiplyArt(PixmanImages* images) {
  PixmanImages& im = *images;
  CGpuTexture* art = Bench().character;
  GpuLockedRect lr;
  art->LockRect(0, &lr, nullptr, 0);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      uint32_t p = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.bits) + y * lr.pitch)[x];
      uint32_t a = p >> 24;
      auto pm = [&](int sh) { return (((p >> sh) & 255) * a + 127) / 255 << sh; };
      im.srcPx[y * 1024 + x] = a << 24 | pm(16) | pm(8) | pm(0);
    }
  art->UnlockRect(0);
}

void Pixman_OverArt(benchmark::State& state) {
  PixmanImages im;
  PremultiplyArt(&im);
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, im.src, nullptr, im.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(Pixman_OverArt)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Machine load moves both sides; timing them alternately in one loop and
// keeping each side's fastest pass gives a steadier ratio ("x_pixman").
template <typename Draw>
void RatioAgainstPixman(benchmark::State& state, pixman_image_t* src, pixman_image_t* dst, Draw draw) {
  using Clock = std::chrono::steady_clock;
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    auto t0 = Clock::now();
    draw();
    auto t1 = Clock::now();
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    auto t2 = Clock::now();
    ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
    theirs = std::min(theirs, std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["x_pixman"] = theirs / ours;
  state.counters["ours_us"] = ours * 1e6;
  state.counters["pixman_us"] = theirs * 1e6;
}

void Gpu_Blend1to1VsPixman(benchmark::State& state) {
  CBench& b = Bench();
  PixmanImages im;
  Prepare(state, 1, Gpu_DetectedSimdLevel());
  RatioAgainstPixman(state, im.src, im.dst, [&] { b.Quad11(b.picture, 1024, 0, 0, kW, kH); });
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_Blend1to1VsPixman)->Iterations(400)->Unit(benchmark::kMicrosecond);

void Gpu_Blend1to1ArtVsPixman(benchmark::State& state) {
  CBench& b = Bench();
  PixmanImages im;
  PremultiplyArt(&im);
  Prepare(state, 1, Gpu_DetectedSimdLevel());
  RatioAgainstPixman(state, im.src, im.dst, [&] { b.Quad11(b.character, 1024, 0, 0, kW, kH); });
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_Blend1to1ArtVsPixman)->Iterations(400)->Unit(benchmark::kMicrosecond);

// The rotated quad's inverse, destination to source, on pixman's source image.
void SetRotatedTransform(pixman_image_t* src) {
  pixman_transform_t t;
  const double a = -10.0 * 3.14159265358979 / 180.0, s = 1.0 / 1.3;
  pixman_transform_init_identity(&t);
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-kW / 2.0), pixman_double_to_fixed(-kH / 2.0));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(std::sin(a)));
  pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(s), pixman_double_to_fixed(s));
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(kW / 2.0), pixman_double_to_fixed(kH / 2.0));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
}

// Rotated bilinear, interleaved with pixman's bilinear transform.
void Gpu_RotatedBilinearVsPixman(benchmark::State& state) {
  CBench& b = Bench();
  PixmanImages im;
  SetRotatedTransform(im.src);
  Prepare(state, 1, Gpu_DetectedSimdLevel());
  RatioAgainstPixman(state, im.src, im.dst, [&] { b.Rotated(); });
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_RotatedBilinearVsPixman)->Iterations(100)->Unit(benchmark::kMicrosecond);

void Pixman_BilinearTransform(benchmark::State& state) {
  PixmanImages im;
  // The inverse of the rotated quad above: destination to source.
  pixman_transform_t t;
  const double a = -10.0 * 3.14159265358979 / 180.0, s = 1.0 / 1.3;
  pixman_transform_init_identity(&t);
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-kW / 2.0), pixman_double_to_fixed(-kH / 2.0));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(std::sin(a)));
  pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(s), pixman_double_to_fixed(s));
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(kW / 2.0), pixman_double_to_fixed(kH / 2.0));
  pixman_image_set_transform(im.src, &t);
  pixman_image_set_filter(im.src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(im.src, PIXMAN_REPEAT_PAD);
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, im.src, nullptr, im.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(Pixman_BilinearTransform)->UseRealTime()->Unit(benchmark::kMicrosecond);
#endif

// SDL's own alpha blit, ARGB8888 over XRGB8888, full screen: what a software
// renderer on SDL would use instead of the device.
struct SdlImages {
  std::vector<uint32_t> srcPx = Pixels(kW, kH, 1), dstPx = Pixels(kW, kH, 3);
  PlatBlitRef* ref = PlatBlitRef_Create(kW, kH, srcPx.data(), dstPx.data());
  ~SdlImages() { PlatBlitRef_Destroy(ref); }
};

void Sdl_BlitSurface(benchmark::State& state) {
  SdlImages im;
  if (!im.ref) {
    state.SkipWithError("no SDL surfaces");
    return;
  }
  for (auto _ : state) PlatBlitRef_Blit(im.ref);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(Sdl_BlitSurface)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The 1:1 blend and SDL's blit timed alternately, each side's fastest pass.
void Gpu_Blend1to1VsSdl(benchmark::State& state) {
  CBench& b = Bench();
  SdlImages im;
  if (!im.ref) {
    state.SkipWithError("no SDL surfaces");
    return;
  }
  Prepare(state, 1, Gpu_DetectedSimdLevel());
  using Clock = std::chrono::steady_clock;
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    auto t0 = Clock::now();
    b.Quad11(b.picture, 1024, 0, 0, kW, kH);
    auto t1 = Clock::now();
    PlatBlitRef_Blit(im.ref);
    auto t2 = Clock::now();
    ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
    theirs = std::min(theirs, std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["x_sdl"] = theirs / ours;
  state.counters["ours_us"] = ours * 1e6;
  state.counters["sdl_us"] = theirs * 1e6;
  Done(state, int64_t{kW} * kH);
}
BENCHMARK(Gpu_Blend1to1VsSdl)->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace
