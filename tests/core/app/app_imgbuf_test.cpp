// Image buffers through the real program: a game folder made by the tools, the
// whole engine joined as the game joins it, the script assembled from the
// instruction names. One script composes a picture on the image worker (a
// load, blends by two modes, the script string drawn in the block font) and
// pastes it into a sprite; the frame read back while the script waits is
// checked against a golden image. Another queues a large composition while
// the worker is held: the frame driver keeps presenting one frame per 17 ms
// of the fake clock, exactly as it does with nothing queued.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/sys_session.h"
#include "core/app/win_main.h"
#include "core/base/clock_engine.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "graphics/img_buffer.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "scene/gfx_render.h"
#include "tests/support/golden_image.h"
#include "tests/support/program_fixture.h"

namespace app_imgbuf_test {

namespace fs = std::filesystem;

constexpr int32_t kMaxFrames = 400;
constexpr int32_t kCanvasX = 100, kCanvasY = 80, kCanvasW = 240, kCanvasH = 120;

// The canvas sprite, a picture composed in buffer 1 and pasted into it.
constexpr const char kComposeScript[] =
    "top:\n"
    "  spradd 5, file\"canvas\", -1\n"
    "  sprpos 5, 100, 80\n"
    "  imgload 1, file\"bg\"\n"
    "  imgblend 1, file\"dots\", 20, 10, 2\n"
    "  imgcompose 1, file\"glow\", 130, 30\n"
    "  saveinfo text\"VS-36\"\n"
    "  imgstrtext 1, 12, 88, 220, 24, 20, 18, 16, 9, 0xFFE040\n"
    "  imgexists 1\n"
    "  setb2 10, res\n"
    "  imgpaste 1, 5\n"
    "  imgfree 1\n"
    "  imgexists 1\n"
    "  setb2 11, res\n"
    "  wait 51\n"
    "  end\n";

// A full-screen buffer with eight full-screen compositions queued, then a
// timed wait of 20 frames, then the free that waits for the worker.
constexpr const char kPacingScript[] =
    "top:\n"
    "  imgcreate 2, 1024, 614\n"
    "  imgcompose 2, file\"big\", 0, 0\n"
    "  imgcompose 2, file\"big\", 0, 0\n"
    "  imgcompose 2, file\"big\", 0, 0\n"
    "  imgcompose 2, file\"big\", 0, 0\n"
    "  imgblend 2, file\"big\", 0, 0, 5\n"
    "  imgblend 2, file\"big\", 0, 0, 6\n"
    "  imgblend 2, file\"big\", 0, 0, 2\n"
    "  imgblend 2, file\"big\", 0, 0, 1\n"
    "  wait 340\n"
    "  imgfree 2\n"
    "  wait 34\n"
    "  end\n";

struct Watch {
  int32_t frames = 0;
  bool gaveUp = false;
  // compose run
  std::vector<uint32_t> frame;
  // pacing run
  std::vector<uint32_t> waitTimes;   // game time at each frame of the timed wait
  std::vector<uint32_t> clockTimes;  // the fake clock at each of them
  std::vector<int32_t> pending;      // buffer 2's queued operations then
  bool released = false;
  CFakeClock* clock = nullptr;
};
Watch g_Watch;

void ComposePresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  if (g_WaitState == kWaitTimed)
    w.frame = vstest::ReadBackBufferRgb(g_Renderer.device, g_DisplayMapping.backBufferWidth,
                                        g_DisplayMapping.backBufferHeight);
  vstest::GiveUpAt(w.frames, kMaxFrames, &w.gaveUp);
}

void PacingPresent() {
  Watch& w = g_Watch;
  vstest::PresentFrame();
  ++w.frames;
  if (g_WaitState == kWaitTimed && !w.released) {
    w.waitTimes.push_back(Sys_GetGameTime());
    w.clockTimes.push_back(w.clock->NowMs());
    w.pending.push_back(Img_PendingCount(Img_FindById(2)));
    // Fifteen frames with the composition held, then the worker goes on.
    if (w.waitTimes.size() == 15) {
      w.released = true;
      Img_HoldWorkerForTest(false);
    }
  }
  if (w.frames >= kMaxFrames && !w.gaveUp) {
    w.gaveUp = true;
    Img_HoldWorkerForTest(false);
    PlatWin_Destroy(g_MainWindow);
  }
}

class AppImgBuf : public vstest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    g_Watch = Watch{};
  }
  void TearDown() override {
    Img_HoldWorkerForTest(false);
    // The next run installs the instruction groups, and the hooks they carry, again.
    Vm_ClearOps();
    ProgramTest::TearDown();
  }

  void WriteEpa(const std::string& name, uint32_t w, uint32_t h, const std::vector<uint32_t>& px, bool alpha) {
    ImgPicture pic;
    pic.width = w;
    pic.height = h;
    pic.pixels = px;
    pic.hasAlpha = alpha;
    ProgramTest::WriteEpa(name, pic);
  }

  void BuildGame(const char* script) {
    WritePackedScript(script, "gametitle = \"Image buffers\"\ngamemode = vlm\n");

    // A background: a blue-to-green ramp with a dark band.
    std::vector<uint32_t> bg(size_t(kCanvasW) * kCanvasH);
    for (int32_t y = 0; y < kCanvasH; ++y)
      for (int32_t x = 0; x < kCanvasW; ++x) {
        const uint32_t g = uint32_t(x * 255 / (kCanvasW - 1)), b = uint32_t(255 - y * 2);
        bg[size_t(y) * kCanvasW + x] = (y >= 80 && y < 112) ? 0xFF202030u : 0xFF000000u | (g << 8) | b;
      }
    WriteEpa("bg.epa", kCanvasW, kCanvasH, bg, false);
    // Dots for the screen blend: a grid of red squares on clear.
    std::vector<uint32_t> dots(size_t(96) * 64, 0);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 96; ++x)
        if ((x / 8 + y / 8) % 2 == 0) dots[size_t(y) * 96 + x] = 0xFFC02010u;
    WriteEpa("dots.epa", 96, 64, dots, false);
    // A soft disc composed by its definition's p_add at half opacity.
    std::vector<uint32_t> glow(size_t(64) * 64, 0);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const int32_t dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
        const uint32_t a = d2 >= 1024 ? 0 : uint32_t(255 - d2 * 255 / 1024);
        glow[size_t(y) * 64 + x] = (a << 24) | 0x00FFC080u;
      }
    WriteEpa("glow.epa", 64, 64, glow, true);
    game_.Write("graph/glow.def", "src = glow.epa\nlayer = p_add\nalpha = 200\n");
    // The canvas sprite: a blank graphic of its own (no file), which a paste may change.
    game_.Write("graph/canvas.def", "type = background\nlayer = l_none\nxsize = 240\nysize = 120\nxcenter = 0\n"
                                    "ycenter = 0\n");
    // A full-screen picture for the pacing run.
    std::vector<uint32_t> big(size_t(1024) * 614);
    for (size_t i = 0; i < big.size(); ++i) big[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    WriteEpa("big.epa", 1024, 614, big, false);

    WriteBlockFonts();
  }

  int Run(void (*present)()) { return RunProgram(present); }
};

TEST_F(AppImgBuf, AScriptComposesOnTheWorkerAndPastesIntoASprite) {
  BuildGame(kComposeScript);
  EXPECT_EQ(Run(ComposePresent), 0);
  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp);
  EXPECT_EQ(g_VarBank2[10], 1);  // made and listed
  EXPECT_EQ(g_VarBank2[11], 0);  // freed
  ASSERT_EQ(w.frame.size(), size_t(kScreenWidth) * kWindowClientHeight);
  std::vector<uint32_t> crop;
  for (int32_t y = 0; y < kCanvasH + 20; ++y)
    for (int32_t x = 0; x < kCanvasW + 20; ++x)
      crop.push_back(w.frame[size_t(kCanvasY - 10 + y + kWindowBand) * kScreenWidth + size_t(kCanvasX - 10 + x)]);
  vstest::ExpectMatchesGolden(vstest::DataDir() / "core" / "imgbuf_compose.ppm", crop, kCanvasW + 20,
                              kCanvasH + 20);
}

TEST_F(AppImgBuf, FramesKeepTheirPaceWhileTheWorkerComposes) {
  BuildGame(kPacingScript);
  CFakeClock clock(100000);
  CScopedClock scope(&clock);
  g_Watch.clock = &clock;
  Img_HoldWorkerForTest(true);
  EXPECT_EQ(Run(PacingPresent), 0);
  const Watch& w = g_Watch;
  EXPECT_FALSE(w.gaveUp);
  ASSERT_EQ(w.waitTimes.size(), 15u);
  for (size_t i = 1; i < w.waitTimes.size(); ++i) {
    EXPECT_EQ(w.waitTimes[i] - w.waitTimes[i - 1], 17u) << "frame " << i;
    EXPECT_EQ(w.clockTimes[i] - w.clockTimes[i - 1], 17u) << "frame " << i;
  }
  // The whole composition stayed queued over those frames: the main thread
  // drew them while the worker held it.
  for (int32_t p : w.pending) EXPECT_EQ(p, 8);
}

}  // namespace app_imgbuf_test
