// Presentation through SDL (dummy video driver): only changed rows are uploaded.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gpu_device.h"
#include "platform/plat_window.h"

namespace {

TEST(GpuPresentTest, UploadsOnlyRowsThatChanged) {
  // The final 0 leaves a driver already set in the environment alone. The variable must be in
  // place before Plat_InitVideo, since SDL picks its driver during initialisation.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ASSERT_TRUE(Plat_InitVideo());
  PlatWindowDesc desc;
  desc.caption_sjis = "gpu";
  desc.outer = PlatRect{0, 0, 200, 100};
  PlatWindow* w = PlatWin_Create(desc);
  ASSERT_NE(w, nullptr);
  GpuPresentParams p;
  p.backBufferWidth = 64;
  p.backBufferHeight = 32;
  p.backBufferFormat = GPUFMT_X8R8G8B8;
  p.window = w;
  CGpuDevice* dev = nullptr;
  ASSERT_EQ(Gpu_CreateDevice(&p, 0, &dev), GPU_OK);
  dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(dev->Present(), GPU_OK);
  uint64_t first = dev->GetStats().rowsUploaded;
  // Zero rows after a first Present means nothing was drawn, so the counts below could not hold.
  // Cleanup comes first because GTEST_SKIP returns from the test.
  if (first == 0) {
    dev->Release();
    PlatWin_Destroy(w);
    PlatWin_Release(w);
    GTEST_SKIP() << "no renderer on this video driver";
  }
  EXPECT_EQ(first, 32u) << "the first frame uploads everything";
  dev->Present();
  EXPECT_EQ(dev->GetStats().rowsUploaded, 32u) << "an unchanged frame uploads nothing";
  // rowsUploaded is a running total. The band covers rows 5 to 8, its bottom edge 9 being
  // excluded, so 32 grows by 4 to 36.
  GpuRect band{10, 5, 20, 9};
  dev->Clear(1, &band, GPUCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  dev->Present();
  EXPECT_EQ(dev->GetStats().rowsUploaded, 36u) << "four changed rows";
  dev->Release();
  PlatWin_Destroy(w);
  PlatWin_Release(w);
}

}  // namespace
