// EPA decoding speed in bytes of BGRA output per second, with libpng decoding
// a PNG of the same picture side by side (when linked), and the pixel
// kernels' fast paths against their plain references.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/img_decode.h"
#include "graphics/img_format.h"
#include "graphics/pix_blend.h"
#include "graphics/pix_composite.h"
#include "graphics/pix_rule.h"
#include "tools/img_writers.h"

#if VS_HAVE_LIBPNG
#include <png.h>
#endif

namespace {

// Unsigned, so loop counters compare without casts; byte totals are widened to 64 bits before
// multiplying. One screen is 1024 * 614 * 4 = 2,514,944 bytes.
constexpr uint32_t kW = 1024, kH = 614;

// A stand-in for game art: soft gradients, flat shapes with hard edges, a
// noisy textured band and a translucent soft-edged sprite area.
const std::vector<uint32_t>& Picture(bool alpha) {
  // Slot 0 is the opaque picture, slot 1 the one with alpha. Each is painted on first use and then
  // shared by the benchmarks, so a caller that writes pixels must work on a copy.
  static std::vector<uint32_t> pics[2];
  std::vector<uint32_t>& p = pics[alpha];
  if (!p.empty()) return p;
  p.resize(static_cast<size_t>(kW) * kH);
  // The fixed seed gives the same noise in each run, and both variants draw the same number of
  // values, so they differ in alpha alone.
  std::mt19937 rng(42);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      int r = static_cast<int>(40 + x * 150 / kW), g = static_cast<int>(60 + y * 120 / kH), b = 140;
      // x and y are unsigned: without the casts, points left of or above the centre (600, 300)
      // would wrap to huge distances.
      const int dx = static_cast<int>(x) - 600, dy = static_cast<int>(y) - 300;
      if (dx * dx + dy * dy < 150 * 150) r = 230, g = 200, b = 90;
      if (x > 100 && x < 400 && y > 350 && y < 560) r = 30, g = 30, b = 50;
      // Runs after the shapes, so the noise also crosses the disc. One n serves all three
      // channels, shifting brightness by -20 to 19 without changing the hue much.
      if (y > 200 && y < 260) {
        const int n = static_cast<int>(rng() % 40);
        r += n - 20, g += n - 20, b += n - 20;
      }
      uint32_t a = 255;
      if (alpha) {
        // Alpha is full inside radius 200, zero beyond 330 and linear between: d = 265 gives 255 *
        // 65 / 130 = 127.5, cut to 127.
        const double d = std::sqrt(double(dx * dx + dy * dy));
        a = d < 200 ? 255 : d > 330 ? 0 : static_cast<uint32_t>(255 * (330 - d) / 130);
      }
      // Present colours stay within 20 to 249; the clamp keeps a changed shape or noise range from
      // spilling into the neighbouring channel once shifted.
      auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      p[static_cast<size_t>(y) * kW + x] = c(b) | (c(g) << 8) | (c(r) << 16) | (a << 24);
    }
  return p;
}

std::vector<uint8_t> EpaOf(bool alpha) {
  EpaImageDesc desc;
  ImgTool_EpaFromPixels(Picture(alpha).data(), kW, kH, alpha ? ImgFormat::kEpaCode32 : ImgFormat::kEpaCode24, &desc);
  return ImgTool_EncodeEpa(desc);
}

void EpaDecode(benchmark::State& state, bool alpha) {
  const std::vector<uint8_t> file = EpaOf(alpha);
  // Allocated once, outside the timing, and offered to the decoder as its output on each pass.
  // Img_Alloc takes bytes, while the capacity passed below counts pixels. Must be released with
  // Img_Free.
  uint32_t* block = static_cast<uint32_t*>(Img_Alloc(static_cast<size_t>(kW) * kH * 4));
  for (auto _ : state) {
    int w, h, bpp;
    uint32_t* px = Tex_DecodeImage(false, file.data(), file.size(), &w, &h, &bpp, block, size_t{kW} * kH);
    benchmark::DoNotOptimize(px);
  }
  Img_Free(block);
  // Counts four bytes a pixel for the 24-bit file too, so both depths and the PNG runs share one
  // scale.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
  state.counters["file_KB"] = static_cast<double>(file.size()) / 1024;
}
void BM_EpaDecode24(benchmark::State& s) { EpaDecode(s, false); }
void BM_EpaDecode32(benchmark::State& s) { EpaDecode(s, true); }
BENCHMARK(BM_EpaDecode24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EpaDecode32)->Unit(benchmark::kMillisecond);

void BM_EpaEncode24(benchmark::State& state) {
  EpaImageDesc desc;
  // The description is prepared before the loop, so only the encoding and the freeing of its
  // result are timed.
  ImgTool_EpaFromPixels(Picture(false).data(), kW, kH, ImgFormat::kEpaCode24, &desc);
  for (auto _ : state) benchmark::DoNotOptimize(ImgTool_EncodeEpa(desc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_EpaEncode24)->Unit(benchmark::kMillisecond);

#if VS_HAVE_LIBPNG
std::vector<uint8_t> PngOf(bool alpha) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The io pointer is the output vector, which grows with each chunk. The empty flush callback is
  // needed: given null, libpng's stdio default would treat that pointer as a FILE.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, kW, kH, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Pixels lie in memory as B, G, R, A, while PNG stores R first. Row transformations like this
  // one go after png_write_info and before the first row.
  png_set_bgr(png);
  // An RGB file has three bytes a pixel but the rows have four; this makes libpng skip the fourth.
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const std::vector<uint32_t>& pic = Picture(alpha);
  for (uint32_t y = 0; y < kH; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(pic.data() + static_cast<size_t>(y) * kW));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void PngDecode(benchmark::State& state, bool alpha) {
  const std::vector<uint8_t> file = PngOf(alpha);
  std::vector<uint32_t> block(static_cast<size_t>(kW) * kH);
  std::vector<png_bytep> rows(kH);
  // The row pointers aim into block, so it must not be resized while they are in use.
  for (uint32_t y = 0; y < kH; ++y) rows[y] = reinterpret_cast<png_bytep>(block.data() + static_cast<size_t>(y) * kW);
  for (auto _ : state) {
    // A libpng read struct serves one image, so each pass builds a new one and starts again at
    // position 0. That setup and teardown count in the measured time.
    struct Reader {
      const std::vector<uint8_t>* f;
      size_t pos;
    } reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t n) {
      auto* r = static_cast<Reader*>(png_get_io_ptr(p));
      std::memcpy(data, r->f->data() + r->pos, n);
      r->pos += n;
    });
    png_read_info(png, info);
    png_set_bgr(png);
    // Widens RGB to four bytes with an opaque alpha, matching the row spacing of kW * 4 bytes.
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
  state.counters["file_KB"] = static_cast<double>(file.size()) / 1024;
}
void BM_PngDecode24(benchmark::State& s) { PngDecode(s, false); }
void BM_PngDecode32(benchmark::State& s) { PngDecode(s, true); }
BENCHMARK(BM_PngDecode24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode32)->Unit(benchmark::kMillisecond);
#endif

// Kernels over a full screen ------------------------------------------------

void Kernel(benchmark::State& state, PixBlendKernel k) {
  // Copies, because the kernel writes into dst and Picture's cache must stay intact. dst is not
  // restored between passes, so each blends over the previous result.
  std::vector<uint32_t> dst = Picture(false), src = Picture(true);
  for (auto _ : state) {
    k(dst.data(), 0, 0, kW, kH, kW * 4, src.data(), 0, 0, kW * 4, 200);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}
void BM_BlendNormalFast(benchmark::State& s) { Kernel(s, Pix_BlendNormalMmx); }
void BM_BlendNormalRef(benchmark::State& s) { Kernel(s, Pix_BlendNormalRef); }
void BM_BlendScreenFast(benchmark::State& s) { Kernel(s, Pix_BlendScreenMmx); }
void BM_BlendScreenRef(benchmark::State& s) { Kernel(s, Pix_BlendScreenRef); }
void BM_BlendDodge(benchmark::State& s) { Kernel(s, Pix_BlendDodge); }
BENCHMARK(BM_BlendNormalFast);
BENCHMARK(BM_BlendNormalRef);
BENCHMARK(BM_BlendScreenFast);
BENCHMARK(BM_BlendScreenRef);
BENCHMARK(BM_BlendDodge);

void BM_CompositeNormal(benchmark::State& state) {
  std::vector<uint32_t> dst = Picture(false), src = Picture(true);
  for (auto _ : state) {
    // Argument order differs from the blend kernels: each pitch follows its own picture's
    // position, and width and height come after both.
    Pix_Composite(dst.data(), 0, 0, kW * 4, src.data(), 0, 0, kW * 4, kW, kH, kPixNormal);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_CompositeNormal);

void Rule(benchmark::State& state, bool fast) {
  // The result goes to a separate buffer, so passes don't build on one another as in Kernel.
  std::vector<uint32_t> a = Picture(false), b = Picture(true), rule = Picture(false), out(a.size());
  int progress = 0;
  for (auto _ : state) {
    (fast ? Pix_RuleBlend : Pix_RuleBlendRef)(a.data(), b.data(), rule.data(), out.data(), 0, 0, kW, kH, kW * 4,
                                              progress);
    // Steps through the transition, wrapping at 256: 252 is followed by 3. As 7 is odd, all 256
    // values occur before one repeats, so a long run averages over every stage instead of timing
    // one.
    progress = (progress + 7) & 255;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}
void BM_RuleBlendFast(benchmark::State& s) { Rule(s, true); }
void BM_RuleBlendRef(benchmark::State& s) { Rule(s, false); }
BENCHMARK(BM_RuleBlendFast);
BENCHMARK(BM_RuleBlendRef);

}  // namespace
