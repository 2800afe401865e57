#pragma once
// A game folder in a temporary directory, the fake texture factory and a
// fresh graphic cache, for the cache, drawing and definition tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/app_wiring.h"
#include "core/base/cfg_config.h"
#include "core/base/file_layer.h"
#include "graphics/gcache.h"
#include "graphics/gcache_texfake.h"
#include "graphics/img_thumb.h"
#include "tests/support/test_support.h"
#include "tests/support/thum_file.h"

namespace gcache_test {

// A pixel that tells where it came from: x in the low 12 bits, y above.
inline uint32_t Marked(int32_t x, int32_t y) { return 0xFF000000u | (uint32_t(y) << 12) | uint32_t(x); }

inline std::vector<uint32_t> MarkedImage(int32_t w, int32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = Marked(x, y);
  return px;
}

using vstest::ThumFile;

inline uint32_t BlockAt(const GraphicCacheEntry* e, int32_t bx, int32_t by) {
  return static_cast<const uint32_t*>(e->pixels)[size_t(by) * e->stride + bx];
}
// Image pixel (x, y), whatever the border.
inline uint32_t ImageAt(const GraphicCacheEntry* e, int32_t x, int32_t y) {
  const int32_t o = (e->flags & kTexNoBorder) ? 0 : 1;
  return BlockAt(e, x + o, y + o);
}

class CacheFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = dir_.path().string();
    File_SetProgramFolder(root.c_str());
    Cfg_SetProgramFolder(root + "/");
    Cfg_InitSaveFolder();
    fake_.Install();
    Tex_ShutdownCache();
    Tex_InitCache();
    App_WireGraphicCache();
  }
  void TearDown() override {
    EXPECT_EQ(Tex_CacheEntriesInUse(), 0) << "a test left entries behind";
    Tex_ShutdownCache();
    EXPECT_EQ(fake_.live(), 0) << "textures outlived their entries";
    fake_.Uninstall();
  }

  // Writes graph/<name> as a THUM-format picture of marked pixels.
  void WriteGraph(const std::string& name, int32_t w, int32_t h) {
    dir_.Write("graph/" + name, ThumFile(w, h, MarkedImage(w, h)));
  }
  void RemoveGraph(const std::string& name) { std::filesystem::remove(dir_.path() / "graph" / name); }

  GraphicCacheEntry* Load(uint32_t flags, const char* name, int32_t filterKey = 0) {
    return Tex_LoadGraphic(flags, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, filterKey, 0,
                           nullptr);
  }

  // Checks that every tile texture holds its rectangle of the block.
  void ExpectTilesMatchBlock(const GraphicCacheEntry* e) {
    ASSERT_TRUE(e->pixels);
    for (int32_t k = 0; k < e->tileCount; ++k) {
      const CGpuTexture* t = e->textures[k];
      ASSERT_NE(t, nullptr) << "tile " << k;
      const Rect& r = e->tileRects[k];
      for (int32_t y = r.top; y < r.bottom; y += 7)
        for (int32_t x = r.left; x < r.right; x += 5)
          ASSERT_EQ(CFakeTexFactory::Pixel(t, x - r.left, y - r.top), BlockAt(e, x, y))
              << "tile " << k << " block " << x << "," << y;
    }
  }

  vstest::TempDir dir_;
  CFakeTexFactory fake_;
};

}  // namespace gcache_test
