#pragma once
// Pixel read-back and golden-image checks shared by the drawing tests.
//
// Golden images are binary PPM (P6) files under tests/data; with
// VS_UPDATE_GOLDEN set, a check writes its file again from the picture it got
// before comparing, so an intended change is recorded by one run.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class CGpuDevice;

namespace vstest {

// The device's back buffer (w x h, X8R8G8B8) read through a system-memory
// copy, as 0x00RRGGBB words row by row.
std::vector<uint32_t> ReadBackBufferRgb(CGpuDevice* device, int w, int h);

// The same for the whole back buffer at its own size, given through w and h
// when they are not null.
std::vector<uint32_t> ReadWholeBackBufferRgb(CGpuDevice* device, int* w = nullptr, int* h = nullptr);

// The mean of each 4 x 4 block of a 1024 x 614 game area (256 x 153; the
// last row of blocks is left out): golden pictures of whole screens at a
// quarter of their size.
std::vector<uint32_t> QuarterGameArea(const std::vector<uint32_t>& area, int* w, int* h);

// A P6 picture of 0x00RRGGBB words.
std::string ToPpm(const std::vector<uint32_t>& px, int w, int h);

// The golden file's bytes, written from `ppm` first when VS_UPDATE_GOLDEN is
// set; nothing when the file cannot be read.
std::optional<std::string> LoadGolden(const std::filesystem::path& path, const std::string& ppm);

// Rows of a picture whose channels may differ from the golden image by up
// to `tolerance` (filtered pictures); an empty range leaves every row exact.
struct LooseRows {
  int from = 0, to = 0;
  int tolerance = 0;
};

// Compares the picture with the golden file at path: the same size and header,
// every channel the same except in the loose rows.
void ExpectMatchesGolden(const std::filesystem::path& path, const std::vector<uint32_t>& px, int w, int h,
                         const LooseRows& loose = {});

}  // namespace vstest
