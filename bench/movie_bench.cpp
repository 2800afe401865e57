// Movies: decoding and converting a full-screen movie (1024 x 614 at 30
// frames a second) into 32-bit pictures, as the movie library's decoding
// thread does; the target is at most a quarter of one core. The movie is
// made at the start by the tools' movie writer: moving gradients and bars,
// so that every picture changes everywhere.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "movielib/mov_decoder.h"
#include "tools/mov_writer.h"

namespace {

constexpr int kW = 1024, kH = 614, kFps = 30, kFrames = 90;

const std::string& MoviePath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "vs_bench_movie_1024x614.avi").string();
    Tool::MovieSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.fps = kFps;
    spec.frames = kFrames;
    spec.quantiser = 4;
    spec.toneHz = 440;
    spec.paint = [](int32_t n, uint32_t* px) {
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const uint32_t r = uint32_t(x + 3 * n) & 255, g = uint32_t(y * 2 + n) & 255;
          const uint32_t b = ((x / 64 + y / 48 + n / 6) & 1) ? 220u : uint32_t((x ^ y) & 255);
          px[size_t(y) * kW + x] = r << 16 | g << 8 | b;
        }
    };
    std::string error;
    if (!Tool::Movie_Write(p, spec, &error)) std::fprintf(stderr, "movie bench: %s\n", error.c_str());
    return p;
  }();
  return path;
}

std::unique_ptr<MovDecoder> OpenMovie() {
  auto d = std::make_unique<MovDecoder>();
  if (!d->Open(Mov_OpenFileInput(MoviePath().c_str()), 4096, nullptr)) return nullptr;
  return d;
}

// One picture decoded and converted per iteration (sound decoded too, as in
// the player). The summary turns its CPU time into the share of one core
// that 30 pictures a second take.
void BM_MovieDecodeConvert1024x614(benchmark::State& state) {
  std::unique_ptr<MovDecoder> d = OpenMovie();
  if (!d) {
    state.SkipWithError("the movie could not be made or opened");
    return;
  }
  size_t soundFrames = 0;
  d->onAudio = [&](const int16_t*, uint32_t n) { soundFrames += n; };
  std::vector<uint8_t> picture(size_t(kW) * kH * 4);
  double pts = 0, dur = 0;
  for (auto _ : state) {
    if (!d->NextPicture(picture.data(), kW * 4, &pts, &dur)) {
      state.PauseTiming();
      d->Seek(0);
      state.ResumeTiming();
      d->NextPicture(picture.data(), kW * 4, &pts, &dur);
    }
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieDecodeConvert1024x614)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
