/*
 * Reads rendered pixels back from the device, reduces them if asked, and compares them with stored
 * PPM pictures. Pixels travel as 0x00RRGGBB words until ToPpm turns them into bytes; the
 * comparison then works on those bytes alone. LoadGolden may first write the file from the same
 * bytes, in which case the comparison checks the new file against its own source.
 */
#include "tests/support/golden_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gpu_device.h"

namespace vstest {

// If a surface cannot be had, the test is marked failed and the caller still gets w * h black
// pixels, so its indexing stays in range.
std::vector<uint32_t> ReadBackBufferRgb(CGpuDevice* device, int w, int h) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  CGpuSurface* back = nullptr;
  CGpuSurface* copy = nullptr;
  EXPECT_EQ(device->GetBackBuffer(&back), GPU_OK);
  EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, GPUFMT_X8R8G8B8, GPUPOOL_SYSTEMMEM, &copy), GPU_OK);
  if (!back || !copy) {
    if (copy) copy->Release();
    if (back) back->Release();
    return pixels;
  }
  EXPECT_EQ(device->GetRenderTargetData(back, copy), GPU_OK);
  GpuLockedRect lr{};
  EXPECT_EQ(copy->LockRect(&lr, nullptr, 0), GPU_OK);
  if (lr.bits) {
    for (int y = 0; y < h; ++y) {
      // Rows are pitch bytes apart, which can be more than 4 * w.
      const auto* row = static_cast<const uint8_t*>(lr.bits) + static_cast<ptrdiff_t>(y) * lr.pitch;
      for (int x = 0; x < w; ++x) {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        // The top byte of X8R8G8B8 carries no colour, so it is cleared to keep comparisons
        // independent of it.
        pixels[static_cast<size_t>(y) * w + x] = v & 0xFFFFFFu;
      }
    }
    copy->UnlockRect();
  }
  copy->Release();
  back->Release();
  return pixels;
}

std::vector<uint32_t> ReadWholeBackBufferRgb(CGpuDevice* device, int* w, int* h) {
  CGpuSurface* back = nullptr;
  GpuSurfaceDesc desc{};
  EXPECT_EQ(device->GetBackBuffer(&back), GPU_OK);
  if (back) {
    back->GetDesc(&desc);
    back->Release();
  }
  if (w) *w = desc.width;
  if (h) *h = desc.height;
  return ReadBackBufferRgb(device, desc.width, desc.height);
}

std::vector<uint32_t> QuarterGameArea(const std::vector<uint32_t>& area, int* w, int* h) {
  constexpr int kW = 1024 / 4, kH = 614 / 4;
  if (w) *w = kW;
  if (h) *h = kH;
  std::vector<uint32_t> out;
  // A short area gives no pixels, though w and h are already set to 256 and 153.
  if (area.size() < size_t(1024) * 614) return out;
  out.reserve(size_t(kW) * kH);
  for (int by = 0; by < kH; ++by)
    for (int bx = 0; bx < kW; ++bx) {
      uint32_t sum[3] = {};
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const uint32_t p = area[size_t(by * 4 + y) * 1024 + size_t(bx * 4 + x)];
          sum[0] += (p >> 16) & 0xFF;
          sum[1] += (p >> 8) & 0xFF;
          sum[2] += p & 0xFF;
        }
      // The division cuts off the fraction: fifteen samples of 255 and one of 0 give 3825 / 16 =
      // 239.
      out.push_back(((sum[0] / 16) << 16) | ((sum[1] / 16) << 8) | (sum[2] / 16));
    }
  return out;
}

std::string ToPpm(const std::vector<uint32_t>& px, int w, int h) {
  std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (uint32_t p : px) {
    out.push_back(static_cast<char>(p >> 16));
    out.push_back(static_cast<char>(p >> 8));
    out.push_back(static_cast<char>(p));
  }
  return out;
}

std::optional<std::string> LoadGolden(const std::filesystem::path& path, const std::string& ppm) {
  if (std::getenv("VS_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the read below sees the
    // complete file.
    std::ofstream(path, std::ios::binary) << ppm;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ExpectMatchesGolden(const std::filesystem::path& path, const std::vector<uint32_t>& px, int w, int h,
                         const LooseRows& loose) {
  const std::string ppm = ToPpm(px, w, h);
  const std::optional<std::string> golden = LoadGolden(path, ppm);
  ASSERT_TRUE(golden) << "missing " << path << " (run with VS_UPDATE_GOLDEN=1)";
  // Equal sizes are required before going on, because the loop indexes both strings with one
  // counter.
  ASSERT_EQ(golden->size(), ppm.size()) << "differs from " << path;
  // What the pixels do not take up is the header: at 256 x 153, 117519 - 117504 = 15 bytes.
  const size_t header = ppm.size() - static_cast<size_t>(w) * h * 3;
  EXPECT_EQ(golden->compare(0, header, ppm, 0, header), 0) << "header differs from " << path;
  int worstExact = 0, worstLoose = 0;
  for (size_t i = header; i < ppm.size(); ++i) {
    const int y = static_cast<int>((i - header) / 3 / static_cast<size_t>(w));
    // The casts through uint8_t matter where char is signed: otherwise 127 and 128 would seem 255
    // apart.
    const int d = std::abs(static_cast<int>(static_cast<uint8_t>((*golden)[i])) -
                           static_cast<int>(static_cast<uint8_t>(ppm[i])));
    int& worst = (y >= loose.from && y < loose.to) ? worstLoose : worstExact;
    worst = std::max(worst, d);
  }
  EXPECT_EQ(worstExact, 0) << "differs from " << path;
  EXPECT_LE(worstLoose, loose.tolerance) << "rows " << loose.from << ".." << loose.to - 1 << " differ from "
                                          << path;
}

}  // namespace vstest
