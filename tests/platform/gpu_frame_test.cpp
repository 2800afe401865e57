// Frames that repeat the last one: a frame that starts with a clear of the
// whole back buffer is recorded and drawn at Present, and skipped when it is
// the same as the last frame drawn that way. Every change that can alter the
// pixels (vertices, states, a texture's pixels, the back buffer itself) draws
// the frame again, and every operation that reads pixels mid-frame sees what
// immediate drawing would have made.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "platform/gpu_device.h"
#include "platform/gpu_internal.h"
#include "platform/gpu_raster.h"
#include "tests/support/gpu_levels.h"

namespace gpu_frame_test {

struct Vert {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// Keeps the pixels and the flag of every frame it is handed.
class CFakePresenter final : public GpuPresenter {
 public:
  int32_t Present(const void* pixels, int32_t width, int32_t height, int32_t pitch, GpuFormat, bool unchanged) override {
    std::vector<uint32_t> px(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(&px[static_cast<size_t>(y) * width], static_cast<const uint8_t*>(pixels) + y * pitch, width * 4u);
    frames.push_back(px);
    flags.push_back(unchanged);
    return 0;
  }
  std::vector<std::vector<uint32_t>> frames;
  std::vector<bool> flags;
};

class GpuFrameTest : public ::testing::Test {
 public:
  void SetUp() override {
    GpuPresentParams p;
    p.windowed = true;
    p.backBufferWidth = 48;
    p.backBufferHeight = 40;
    p.backBufferFormat = GPUFMT_X8R8G8B8;
    ASSERT_EQ(Gpu_CreateDevice(&p, GPUCREATE_MULTITHREADED, &dev_), GPU_OK);
    dev_->SetPresenter(&presenter_);
    States();
    tex_ = Texture(0x80FF4020u);
    dev_->SetTexture(0, tex_);
  }
  // Sprite vertices, modulated texels blended by their alpha, linear filter.
  void States() {
    dev_->SetFVF(GPUFVF_SPRITE);
    dev_->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    dev_->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    dev_->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    dev_->SetTextureStageState(0, GPUTSS_COLOROP, GPUTOP_MODULATE);
    dev_->SetTextureStageState(0, GPUTSS_COLORARG1, GPUTA_TEXTURE);
    dev_->SetTextureStageState(0, GPUTSS_COLORARG2, GPUTA_DIFFUSE);
    dev_->SetTextureStageState(0, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
    dev_->SetTextureStageState(0, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
    dev_->SetTextureStageState(0, GPUTSS_ALPHAARG2, GPUTA_DIFFUSE);
    for (GpuSamplerState s : {GPUSAMP_MAGFILTER, GPUSAMP_MINFILTER}) dev_->SetSamplerState(0, s, GPUTEXF_LINEAR);
  }
  // The sprite stage's two forms: the texture's colour with the diffuse's
  // alpha (a picture faded by its alpha), or texture times diffuse.
  void SpriteForm(bool diffuseAlpha) {
    dev_->SetTextureStageState(0, GPUTSS_COLOROP, diffuseAlpha ? GPUTOP_SELECTARG1 : GPUTOP_MODULATE);
    dev_->SetTextureStageState(0, GPUTSS_ALPHAOP, diffuseAlpha ? GPUTOP_SELECTARG1 : GPUTOP_MODULATE);
    dev_->SetTextureStageState(0, GPUTSS_ALPHAARG1, diffuseAlpha ? GPUTA_DIFFUSE : GPUTA_TEXTURE);
  }
  // The device again with a 1024 x 613 back buffer, wide enough that a frame
  // of real work is drawn by the frame's bands on more than one thread (the
  // device guesses the work from the draws' extents).
  void OpenWide() {
    GpuPresentParams p;
    p.windowed = true;
    p.backBufferWidth = 1024;
    p.backBufferHeight = 613;
    p.backBufferFormat = GPUFMT_X8R8G8B8;
    dev_->SetTexture(0, nullptr);
    tex_->Release();
    dev_->SetPresenter(nullptr);
    dev_->Release();
    ASSERT_EQ(Gpu_CreateDevice(&p, GPUCREATE_MULTITHREADED, &dev_), GPU_OK);
    dev_->SetPresenter(&presenter_);
    States();
    tex_ = Texture(0x80FF4020u);
    dev_->SetTexture(0, tex_);
  }
  void TearDown() override {
    dev_->SetTexture(0, nullptr);
    if (tex_) tex_->Release();
    dev_->SetPresenter(nullptr);
    dev_->Release();
  }

  CGpuTexture* Texture(uint32_t colour) {
    CGpuTexture* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(16, 16, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t), GPU_OK);
    Paint(t, colour);
    return t;
  }
  static void Paint(CGpuTexture* t, uint32_t colour) {
    GpuLockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), GPU_OK);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = colour + x * 0x010203u + y;
    t->UnlockRect(0);
  }
  // A 256 x 256 texture of the generator's values from seed, each value x
  // of texel (i, y) stored as texel(x, i, y).
  template <class F>
  CGpuTexture* NoiseTexture(GpuFormat format, uint32_t seed, F texel) {
    CGpuTexture* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(256, 256, 1, 0, format, GPUPOOL_MANAGED, &t), GPU_OK);
    if (!t) return nullptr;
    GpuLockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    uint32_t x = seed;
    for (int y = 0; y < 256; ++y)
      for (int i = 0; i < 256; ++i) {
        x = x * 1103515245u + 12345u;
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[i] = texel(x, i, y);
      }
    t->UnlockRect(0);
    return t;
  }
  // A quad at (x0, y0), w x h, showing a 256 x 256 texture's texels from
  // (tx, ty) a texel a pixel.
  void TexelQuad(float x0, float y0, float w, float h, float tx, float ty, uint32_t c) {
    Vert q[4] = {{x0, y0, 0, 1, c, 0, tx / 256, ty / 256},
                 {x0 + w, y0, 0, 1, c, 0, (tx + w) / 256, ty / 256},
                 {x0, y0 + h, 0, 1, c, 0, tx / 256, (ty + h) / 256},
                 {x0 + w, y0 + h, 0, 1, c, 0, (tx + w) / 256, (ty + h) / 256}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert)), GPU_OK);
  }
  void Quad(float x, float y, float w, float h, uint32_t c) {
    Vert q[4] = {{x, y, 0, 1, c, 0, 0, 0},
                 {x + w, y, 0, 1, c, 0, 1, 0},
                 {x, y + h, 0, 1, c, 0, 0, 1},
                 {x + w, y + h, 0, 1, c, 0, 1, 1}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert)), GPU_OK);
  }
  // The scene: a clear and two overlapping quads, the second moved by dx.
  void Scene(float dx = 0, uint32_t clear = 0xFF102030u) {
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, clear, 1.0f, 0);
    dev_->BeginScene();
    Quad(3.3f, 4.1f, 30, 20, 0xFFFFFFFFu);
    Quad(10.7f + dx, 12.2f, 25, 22, 0xC0FFC0FFu);
    dev_->EndScene();
  }
  // The back buffer's pixels (the fixture's 48 x 40, or OpenWide's 1024 x 613).
  std::vector<uint32_t> ReadBack(int w = 48, int h = 40) {
    CGpuSurface* bb = nullptr;
    dev_->GetBackBuffer(&bb);
    CGpuSurface* sys = nullptr;
    EXPECT_EQ(dev_->CreateOffscreenPlainSurface(w, h, GPUFMT_X8R8G8B8, GPUPOOL_SYSTEMMEM, &sys), GPU_OK);
    EXPECT_EQ(dev_->GetRenderTargetData(bb, sys), GPU_OK);
    GpuLockedRect lr;
    sys->LockRect(&lr, nullptr, 0);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * w], static_cast<uint8_t*>(lr.bits) + y * lr.pitch, w * 4u);
    sys->UnlockRect();
    sys->Release();
    bb->Release();
    return out;
  }
  std::vector<uint32_t> ReadBackWide() { return ReadBack(1024, 613); }
  // The wide scene recorded from a whole clear of 0xFF203040 after another
  // frame, shown at Present, then after another frame drawn at once.
  struct ClearPlanFrames {
    std::vector<uint32_t> recorded, immediate;
    uint64_t blocksSkipped;  // the clear's blocks the recorded frame skipped
  };
  template <typename Scene>
  ClearPlanFrames DrawRecordedAndAtOnce(Scene scene) {
    ClearPlanFrames f;
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);  // another frame first
    dev_->Present();
    const uint64_t skipped = dev_->GetStats().clearBlocksSkipped;
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);  // recorded
    scene();
    dev_->Present();
    f.blocksSkipped = dev_->GetStats().clearBlocksSkipped - skipped;
    f.recorded = presenter_.frames.back();
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    dev_->Present();
    dev_->Clear(1, std::vector<GpuRect>{{0, 0, 1024, 613}}.data(), GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
    scene();  // at once
    f.immediate = ReadBackWide();
    return f;
  }
  // The wide scene drawn with the row paths off and on, each recorded (from
  // a whole clear, shown at Present) and at once: the four frames must be
  // equal, with at least minDrawn pixels other than the clear's. Returns how
  // far `stat` moved over each recorded frame ([row paths off, on]).
  template <typename Scene>
  std::array<uint64_t, 2> ExpectRowPathsAndRecordingAgree(Scene scene, size_t minDrawn,
                                                          uint64_t GpuDeviceStats::*stat = nullptr) {
    constexpr uint32_t kClear = 0xFF203040u;
    std::vector<uint32_t> frames[2][2];  // [row paths][recorded]
    std::array<uint64_t, 2> moved{};
    for (int rowPaths = 0; rowPaths < 2; ++rowPaths) {
      GpuRaster_SetRowPaths(rowPaths != 0);
      const uint64_t before = stat ? dev_->GetStats().*stat : 0;
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, kClear, 1.0f, 0);  // recorded
      scene();
      dev_->Present();
      frames[rowPaths][1] = presenter_.frames.back();
      if (stat) moved[rowPaths] = dev_->GetStats().*stat - before;
      dev_->Clear(1, std::vector<GpuRect>{{0, 0, 1024, 613}}.data(), GPUCLEAR_TARGET, kClear, 1.0f, 0);
      scene();  // at once
      frames[rowPaths][0] = ReadBackWide();
    }
    GpuRaster_SetRowPaths(true);
    const std::vector<uint32_t>& ref = frames[0][0];
    EXPECT_EQ(frames[0][1], ref);
    EXPECT_EQ(frames[1][0], ref);
    EXPECT_EQ(frames[1][1], ref);
    size_t drawn = 0;
    for (uint32_t p : ref) drawn += p != kClear;
    EXPECT_GT(drawn, minDrawn);
    return moved;
  }
  uint64_t Unchanged() { return dev_->GetStats().framesUnchanged; }

  CGpuDevice* dev_ = nullptr;
  CGpuTexture* tex_ = nullptr;
  CFakePresenter presenter_;
};

TEST_F(GpuFrameTest, ARepeatedFrameIsNotDrawnAgainAndShowsTheSamePixels) {
  Scene();
  dev_->Present();
  const auto first = presenter_.frames.back();
  EXPECT_FALSE(presenter_.flags.back());
  for (int i = 0; i < 3; ++i) {
    Scene();
    dev_->Present();
    EXPECT_TRUE(presenter_.flags.back()) << i;
    EXPECT_EQ(presenter_.frames.back(), first);
  }
  EXPECT_EQ(Unchanged(), 3u);
  EXPECT_EQ(ReadBack(), first);
  // The same frame drawn immediately (no whole clear, so nothing is recorded)
  // gives the same pixels.
  dev_->Clear(1, std::vector<GpuRect>{{0, 0, 48, 40}}.data(), GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
  Quad(3.3f, 4.1f, 30, 20, 0xFFFFFFFFu);
  Quad(10.7f, 12.2f, 25, 22, 0xC0FFC0FFu);
  EXPECT_EQ(ReadBack(), first);
}

TEST_F(GpuFrameTest, EveryChangeDrawsTheFrameAgain) {
  struct Change {
    const char* what;
    void (*before)(GpuFrameTest*);  // between the frames
    float dx;
    uint32_t clear;
  };
  const Change changes[] = {
      {"vertices", nullptr, 0.5f, 0xFF102030u},
      {"clear colour", nullptr, 0, 0xFF102031u},
      {"texture pixels", [](GpuFrameTest* t) { Paint(t->tex_, 0x80FF4021u); }, 0, 0xFF102030u},
      {"blend state", [](GpuFrameTest* t) { t->dev_->SetRenderState(GPURS_DESTBLEND, GPUBLEND_ONE); }, 0, 0xFF102030u},
      {"bound texture",
       [](GpuFrameTest* t) {
         CGpuTexture* other = t->Texture(0x40204080u);
         t->dev_->SetTexture(0, other);
         t->tex_->Release();
         t->tex_ = other;
       },
       0, 0xFF102030u},
      {"back buffer filled",
       [](GpuFrameTest* t) {
         CGpuSurface* bb = nullptr;
         t->dev_->GetBackBuffer(&bb);
         const GpuRect r{0, 0, 5, 5};
         t->dev_->ColorFill(bb, &r, 0xFFFFFFFFu);
         bb->Release();
       },
       0, 0xFF102030u},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    Scene();
    dev_->Present();
    Scene();
    dev_->Present();
    ASSERT_TRUE(presenter_.flags.back()) << "the repeat is recognised";
    if (c.before) c.before(this);
    Scene(c.dx, c.clear);
    dev_->Present();
    EXPECT_FALSE(presenter_.flags.back());
    const auto shown = presenter_.frames.back();
    // What immediate drawing of the changed frame gives.
    dev_->Clear(1, std::vector<GpuRect>{{0, 0, 48, 40}}.data(), GPUCLEAR_TARGET, c.clear, 1.0f, 0);
    Quad(3.3f, 4.1f, 30, 20, 0xFFFFFFFFu);
    Quad(10.7f + c.dx, 12.2f, 25, 22, 0xC0FFC0FFu);
    EXPECT_EQ(ReadBack(), shown);
    dev_->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
  }
}

TEST_F(GpuFrameTest, OperationsInsideAFrameSeeWhatWasDrawnBeforeThem) {
  // A read-back, a copy of the back buffer and a texture freed while still
  // drawn from: each gets the frame as far as it was drawn.
  Scene();
  dev_->Present();
  const auto whole = presenter_.frames.back();

  dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
  Quad(3.3f, 4.1f, 30, 20, 0xFFFFFFFFu);
  const auto half = ReadBack();
  Quad(10.7f, 12.2f, 25, 22, 0xC0FFC0FFu);
  dev_->Present();
  EXPECT_FALSE(presenter_.flags.back()) << "a frame drawn in part is not compared";
  EXPECT_EQ(presenter_.frames.back(), whole);
  EXPECT_NE(half, whole);
  dev_->Clear(1, std::vector<GpuRect>{{0, 0, 48, 40}}.data(), GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
  Quad(3.3f, 4.1f, 30, 20, 0xFFFFFFFFu);
  EXPECT_EQ(ReadBack(), half);

  // A copy of the back buffer into a texture mid-frame, drawn from at once.
  CGpuTexture* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(64, 64, 1, GPUUSAGE_RENDERTARGET, GPUFMT_X8R8G8B8, GPUPOOL_DEFAULT, &rt), GPU_OK);
  auto copyFrame = [&] {
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    Quad(3.3f, 4.1f, 30, 20, 0xFFFFFFFFu);
    CGpuSurface* bb = nullptr;
    CGpuSurface* level = nullptr;
    dev_->GetBackBuffer(&bb);
    rt->GetSurfaceLevel(0, &level);
    const GpuRect r{0, 0, 48, 40};
    EXPECT_EQ(dev_->StretchRect(bb, &r, level, &r, GPUSTRETCH_NONE), GPU_OK);
    level->Release();
    bb->Release();
    dev_->SetTexture(0, rt);
    Quad(20.0f, 2.0f, 16, 16, 0xFFFFFFFFu);
    dev_->SetTexture(0, tex_);
    dev_->Present();
  };
  copyFrame();
  const auto copied = presenter_.frames.back();
  copyFrame();
  EXPECT_EQ(presenter_.frames.back(), copied);
  EXPECT_FALSE(presenter_.flags.back());

  // A texture released mid-frame while the frame still draws from it.
  CGpuTexture* gone = Texture(0xFF00FF00u);
  dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
  dev_->SetTexture(0, gone);
  Quad(3.3f, 4.1f, 30, 20, 0xFFFFFFFFu);
  dev_->SetTexture(0, tex_);
  gone->Release();
  Quad(10.7f, 12.2f, 25, 22, 0xC0FFC0FFu);
  dev_->Present();
  const auto withGone = presenter_.frames.back();
  gone = Texture(0xFF00FF00u);
  dev_->Clear(1, std::vector<GpuRect>{{0, 0, 48, 40}}.data(), GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
  dev_->SetTexture(0, gone);
  Quad(3.3f, 4.1f, 30, 20, 0xFFFFFFFFu);
  dev_->SetTexture(0, tex_);
  gone->Release();
  Quad(10.7f, 12.2f, 25, 22, 0xC0FFC0FFu);
  EXPECT_EQ(ReadBack(), withGone);
  rt->Release();
}

TEST_F(GpuFrameTest, DrawsIntoOtherTargetsAreDrawnAtOnceAndCountsStayRight) {
  CGpuTexture* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(64, 64, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &rt), GPU_OK);
  CGpuSurface* level = nullptr;
  rt->GetSurfaceLevel(0, &level);
  CGpuSurface* bb = nullptr;
  dev_->GetBackBuffer(&bb);
  dev_->ResetStats();
  for (int frame = 0; frame < 2; ++frame) {
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    Quad(1, 1, 10, 10, 0xFFFFFFFFu);
    dev_->SetRenderTarget(0, level);
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0x00000000u, 1.0f, 0);
    Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    dev_->SetRenderTarget(0, bb);
    dev_->SetTexture(0, rt);
    Quad(20, 5, 16, 16, 0xFFFFFFFFu);
    dev_->SetTexture(0, tex_);
    dev_->Present();
    EXPECT_FALSE(presenter_.flags.back()) << "a frame that draws into a texture it reads is drawn each time";
  }
  EXPECT_EQ(presenter_.frames[0], presenter_.frames[1]);
  const GpuDeviceStats s = dev_->GetStats();
  EXPECT_EQ(s.drawCalls, 6u);
  EXPECT_EQ(s.presents, 2u);
  EXPECT_GT(s.pixelsShaded, 0u);
  bb->Release();
  level->Release();
  rt->Release();
}

// A frame of every kind of draw (1:1 quads, turned and scaled quads, colour
// ramps, a joined strip mixing both paths, lines, blend pairs, overlaps, a
// second texture, a clear in the middle) drawn as a recorded frame (by the
// frame's bands on several threads, or draw by draw on one) and drawn
// immediately: the same pixels.
TEST_F(GpuFrameTest, RecordedFramesGiveThePixelsOfImmediateDrawing) {
  OpenWide();
  CGpuTexture* big = NoiseTexture(GPUFMT_A8R8G8B8, 12345, [](uint32_t x, int i, int y) {
    return (i + y) % 7 == 0 ? (x & 0x00FFFFFFu) : x;  // clear texels now and then
  });
  ASSERT_NE(big, nullptr);
  auto setup = [&] {
    States();
    dev_->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
    dev_->SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
    dev_->SetTexture(0, big);
  };
  auto quad = [&](float x0, float y0, float x1, float y1, uint32_t c0, uint32_t c1, float u0, float v0, float u1,
                  float v1, float turn = 0) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, cs = std::cos(turn), sn = std::sin(turn);
    auto at = [&](float x, float y, uint32_t c, float u, float v) {
      return Vert{cx + (x - cx) * cs - (y - cy) * sn, cy + (x - cx) * sn + (y - cy) * cs, 0, 1, c, 0, u, v};
    };
    Vert q[4] = {at(x0, y0, c0, u0, v0), at(x1, y0, c1, u1, v0), at(x0, y1, c0, u0, v1), at(x1, y1, c1, u1, v1)};
    dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert));
  };
  auto scene = [&] {
    quad(-0.5f, -0.5f, 299.5f, 232.5f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 300.0f / 256, 233.0f / 256);  // 1:1
    quad(-100, -80, 1124, 700, 0x80FFFFFFu, 0x40FFFFFFu, 0, 0, 3, 2, 0.05f);  // the whole frame, turned
    quad(20.3f, 10.7f, 200.2f, 150.9f, 0xC0FF8040u, 0x40FFFFFFu, 0.1f, 0.2f, 0.9f, 0.7f, 0.35f);   // turned ramp
    dev_->SetRenderState(GPURS_DESTBLEND, GPUBLEND_ONE);
    quad(100, 50, 290, 220, 0x80FFFFFFu, 0x80FFFFFFu, 0, 0, 1.4f, 1.1f);  // scaled, additive
    dev_->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    std::vector<Vert> strip;  // joined quads: 1:1 ones and ramps
    for (int i = 0; i < 9; ++i) {
      const float x = 5.0f + 31.0f * i - 0.5f, y = 160.0f - 0.5f;
      const uint32_t c0 = 0xFFFFFFFFu, c1 = i % 2 ? 0x30FF0000u : 0xFFFFFFFFu;
      Vert q[4] = {{x, y, 0, 1, c0, 0, (3.0f + 31 * i) / 256, 9.0f / 256},
                   {x + 40, y, 0, 1, c1, 0, (43.0f + 31 * i) / 256, 9.0f / 256},
                   {x, y + 50, 0, 1, c0, 0, (3.0f + 31 * i) / 256, 59.0f / 256},
                   {x + 40, y + 50, 0, 1, c1, 0, (43.0f + 31 * i) / 256, 59.0f / 256}};
      if (!strip.empty()) {
        const Vert last = strip.back();
        strip.push_back(last);
        strip.push_back(q[0]);
      }
      strip.insert(strip.end(), q, q + 4);
    }
    dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(strip.size() - 2), strip.data(), sizeof(Vert));
    Vert lines[6] = {{3, 3, 0, 1, 0xFFFF0000u, 0, 0, 0},      {290, 220, 0, 1, 0xFF00FF00u, 0, 1, 1},
                     {10, 200, 0, 1, 0xFFFFFFFFu, 0, 0.5f, 0}, {250, 12, 0, 1, 0x80FFFFFFu, 0, 0, 0.5f},
                     {150, 5, 0, 1, 0xFFFFFFFFu, 0, 0, 0},     {151, 228, 0, 1, 0xFFFFFFFFu, 0, 1, 1}};
    dev_->DrawPrimitiveUP(GPUPT_LINELIST, 3, lines, sizeof(Vert));
    for (int i = 0; i < 40; ++i)  // small quads over everything
      quad(7.0f * i, 3.0f * i + 20, 7.0f * i + 13.3f, 3.0f * i + 31.9f, 0xA0FFFFFFu, 0xFF2080FFu, 0, 0, 0.05f, 0.05f,
           0.1f * i);
  };
  struct Form {
    int threads;
    GpuFrameBanding banding;
    bool banded;
    int taskBands;  // 0: the frame's own choice
  };
  // Tasks of one band and of several, some not dividing the frame's 77
  // bands (the last task short, its last band cut by the frame's edge).
  for (const Form& form : {Form{1, GPUBANDING_AUTO, false, 0}, Form{8, GPUBANDING_ALWAYS, true, 0},
                           Form{8, GPUBANDING_NEVER, false, 0}, Form{3, GPUBANDING_ALWAYS, true, 0},
                           Form{8, GPUBANDING_ALWAYS, true, 1}, Form{8, GPUBANDING_ALWAYS, true, 2},
                           Form{3, GPUBANDING_ALWAYS, true, 5}, Form{2, GPUBANDING_ALWAYS, true, 13},
                           Form{8, GPUBANDING_ALWAYS, true, 77}}) {
    const int threads = form.threads;
    SCOPED_TRACE(threads);
    SCOPED_TRACE(form.banding);
    SCOPED_TRACE(form.taskBands);
    Gpu_SetWorkerThreads(threads);
    Gpu_SetFrameBanding(form.banding);
    GpuFrame_SetTaskBands(form.taskBands);
    setup();
    const uint64_t banded = dev_->GetStats().framesBanded;
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);  // recorded
    scene();
    dev_->Present();
    EXPECT_EQ(dev_->GetStats().framesBanded - banded, form.banded ? 1u : 0u);
    const auto recorded = presenter_.frames.back();
    dev_->Clear(1, std::vector<GpuRect>{{0, 0, 1024, 613}}.data(), GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);  // at once
    scene();
    EXPECT_EQ(ReadBackWide(), recorded);
  }
  dev_->SetTexture(0, nullptr);
  big->Release();
  GpuFrame_SetTaskBands(0);
  Gpu_SetFrameBanding(GPUBANDING_AUTO);
  Gpu_SetWorkerThreads(4);
}

// A frame's clear is filled only where its first draws do not copy over it
// at once: opaque 1:1 quads (an X8R8G8B8 texture, no blending) with
// fractional and whole-pixel edges, one reaching off the target, then a
// blended quad over their edges and over cleared ground. The recorded frame
// must show the pixels of the same draws made at once, drawn by bands or not.
TEST_F(GpuFrameTest, AClearWrittenOverByOpaqueQuadsShowsThePixelsOfImmediateDrawing) {
  OpenWide();
  CGpuTexture* opaque = NoiseTexture(GPUFMT_X8R8G8B8, 777, [](uint32_t x, int, int) { return x >> 4; });
  ASSERT_NE(opaque, nullptr);
  auto scene = [&] {
    dev_->SetTexture(0, opaque);
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
    TexelQuad(-0.5f, -0.5f, 600, 300, 3, 5, 0xFFFFFFFFu);          // whole pixels, the top left
    TexelQuad(630.25f, 40.75f, 200.5f, 120.25f, 9, 1, 0xFFFFFFFFu);  // fractional edges
    TexelQuad(900.5f, 400.5f, 200, 300, 0, 0, 0xFFFFFFFFu);          // past the right and bottom edges
    TexelQuad(100.5f, 350.5f, 90, 90, 20, 20, 0xFF808080u);          // modulated: still written over whole
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    TexelQuad(560.5f, 250.5f, 120, 150, 40, 60, 0x80FFFFFFu);  // blended over the edges of the first
  };
  struct Form {
    int threads;
    GpuFrameBanding banding;
  };
  for (const Form& form : {Form{1, GPUBANDING_AUTO}, Form{8, GPUBANDING_ALWAYS}, Form{8, GPUBANDING_NEVER},
                           Form{3, GPUBANDING_ALWAYS}}) {
    SCOPED_TRACE(form.threads);
    SCOPED_TRACE(form.banding);
    Gpu_SetWorkerThreads(form.threads);
    Gpu_SetFrameBanding(form.banding);
    const uint64_t skipped = dev_->GetStats().clearBlocksSkipped;
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);  // recorded
    scene();
    dev_->Present();
    EXPECT_GT(dev_->GetStats().clearBlocksSkipped, skipped);
    const auto recorded = presenter_.frames.back();
    dev_->Clear(1, std::vector<GpuRect>{{0, 0, 1024, 613}}.data(), GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);  // at once
    scene();
    EXPECT_EQ(ReadBackWide(), recorded);
  }
  dev_->SetTexture(0, tex_);
  opaque->Release();
  Gpu_SetFrameBanding(GPUBANDING_AUTO);
  Gpu_SetWorkerThreads(4);
}

// Blocks of a frame's clear written over by several opaque 1:1 quads
// together: tiles 254 pixels a side (their edges split the blocks), each
// with blended quads inside its edges drawn before the next tile, one tile
// moved a pixel to leave a column no quad writes, a blended quad over that
// column, another reaching a pixel into a tile not drawn yet, and one fully
// over cleared ground past the last tile. The recorded frame, drawn by bands,
// draw by draw or whole on one thread, must show the pixels of the same draws
// made at once after a frame of another colour, at every level; the blocks
// the tiles hold together must be skipped.
TEST_F(GpuFrameTest, AClearWrittenOverByAdjacentOpaqueQuadsShowsThePixelsOfImmediateDrawing) {
  OpenWide();
  CGpuTexture* opaque = NoiseTexture(GPUFMT_X8R8G8B8, 4242, [](uint32_t x, int, int) { return x >> 4; });
  ASSERT_NE(opaque, nullptr);
  // Variant 1 leaves out one tile's copy and moves another by a pixel;
  // variant 2 leaves out the last tile's copy; variant 3 moves one copy by
  // a pixel, leaving a column to the clear.
  auto scene = [&](int variant) {
    dev_->SetTexture(0, opaque);
    for (int ty = 0; ty < 3; ++ty)
      for (int tx = 0; tx < 5; ++tx) {
        const bool moved = tx == 1 && ty == 1;  // leaves column 254 of its rows to the clear
        const float x = 254.0f * tx + (moved ? 1 : 0) + (variant == 1 && tx == 3 && ty == 0 ? 1 : 0);
        const float y = 254.0f * ty;
        const float w = std::min(254.0f, 1024 - x), h = std::min(254.0f, 613 - y);
        dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
        const float cx = variant == 3 && tx == 3 && ty == 1 ? x + 1 : x;
        if (!(variant == 1 && tx == 2 && ty == 1) && !(variant == 2 && tx == 4 && ty == 2))
          TexelQuad(cx - 0.5f, y - 0.5f, w, h, 1, 1, 0xFFFFFFFFu);
        dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
        TexelQuad(x - 0.5f, y - 0.5f, w, h, 7, 3, 0x60FFFFFFu);                  // up to the tile's edges
        TexelQuad(x + 3.25f, y + 5.75f, w / 3, h / 2, 30, 40, 0x90FFFFFFu);      // fractional edges inside
        if (tx == 2 && ty == 0) TexelQuad(x + 200.5f, y + 100.5f, 54.5f, 20, 0, 0, 0xA0FFFFFFu);  // a pixel on
      }
    TexelQuad(250.5f, 300.5f, 8, 30, 60, 60, 0xB0FFFFFFu);  // over the column left to the clear
    // Strips of two copied quads: inside the first tile, and over the free
    // column.
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
    auto strip = [&](float x0, float y0, float w, float h) {
      auto v = [&](float x, float y) { return Vert{x, y, 0, 1, 0xFFFFFFFFu, 0, (x - x0 + 5) / 256, (y - y0 + 9) / 256}; };
      Vert q[10] = {v(x0, y0),          v(x0 + w, y0),         v(x0, y0 + h),         v(x0 + w, y0 + h),
                    v(x0 + w, y0 + h),  v(x0, y0 + h),         v(x0, y0 + h),         v(x0 + w, y0 + h),
                    v(x0, y0 + 2 * h),  v(x0 + w, y0 + 2 * h)};
      ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 8, q, sizeof(Vert)), GPU_OK);
    };
    strip(20.5f, 30.5f, 100, 40);
    strip(240.5f, 400.5f, 40, 16);
  };
  vstest::ForEachLevelAndForms(vstest::kClearPlanForms, [&] {
    // The same frame again (its plan taken from the last), then another.
    for (int variant : {0, 0, 1, 1, 0, 2, 0, 3, 0}) {
      SCOPED_TRACE(variant);
      const ClearPlanFrames f = DrawRecordedAndAtOnce([&] { scene(variant); });
      // 32 x 77 blocks; kept: those of the moved tile's free column and
      // of the quad reaching into the next tile (and the left-out tile's).
      EXPECT_GT(f.blocksSkipped, variant == 0 ? 2400u : 2000u);
      const std::vector<uint32_t>& immediate = f.immediate;
      EXPECT_EQ(immediate, f.recorded);
      EXPECT_EQ(immediate[300 * 1024 + 254] & 0xFFFFFF, 0x203040u);  // the free column shows the clear...
      EXPECT_NE(immediate[310 * 1024 + 254], 0xFF203040u);           // ...and the quad over it
    }
  });
  dev_->SetTexture(0, tex_);
  opaque->Release();
  Gpu_SetFrameBanding(GPUBANDING_AUTO);
  Gpu_SetWorkerThreads(4);
}

// Strips of copied quads, their quads of every shape the clear plan looks
// at (sheared rows, quads not flat, of other colours, faded, upside down,
// with coordinates that are not numbers or are out of reach, zeros of
// either sign, lengths not a multiple of four), tiled over the target as the
// wave's tiles are: the recorded frame, whose clear is filled only where no
// copy covers it, shows the pixels of drawing at once.
TEST_F(GpuFrameTest, CopiedStripsOfOddQuadsLeaveTheClearOnlyWhereTheyCoverIt) {
  OpenWide();
  CGpuTexture* opaque = NoiseTexture(GPUFMT_X8R8G8B8, 777, [](uint32_t x, int, int) { return x >> 3; });
  ASSERT_NE(opaque, nullptr);
  const float nan = std::nanf("");
  auto scene = [&](int variant) {
    dev_->SetTexture(0, opaque);
    dev_->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
    dev_->SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
    std::vector<Vert> v;
    for (int tile = 0; tile < 12; ++tile) {
      const float x0 = -30.0f + 95.0f * float(tile % 12), y0 = float(tile % 3) * 200.0f - 10.0f;
      const int rows = 60 + 37 * (tile % 4) + variant;  // odd and even quad counts
      v.clear();
      for (int k = 0; k <= rows; ++k) {
        float xl = x0 + 18.0f * std::sin(0.13f * float(k + 3 * variant + tile)), xr = xl + 120.0f;
        float y = y0 + float(k) - 0.5f, yr = y;
        uint32_t c = 0xFFFFFFFFu;
        const int odd = (k * 7 + tile + variant) % 61;
        if (odd == 1) yr += 0.25f;                    // not flat
        if (odd == 2) c = 0x80FFFFFFu;                // faded: blends
        if (odd == 3) xl = nan;                       // not a number
        if (odd == 4) xr = 70000.0f;                  // out of reach
        if (odd == 5) std::swap(xl, xr);              // the wrong way round
        if (odd == 6) { xl = -0.0f; xr = 0.0f + 40.0f; }
        if (odd == 7) y = yr = y0 + float(k) - 1.5f;  // a row back up
        if (odd == 8) c = 0xFFFF8080u;                // another colour that copies
        if (odd == 9) { xl = 0.0f; }
        const float u = float(tile * 13 % 100) / 256, w = float(k % 200) / 256;
        v.push_back(Vert{xl, y, 0, 1, c, 0, u, w});
        v.push_back(Vert{xr, yr, 0, 1, c, 0, u + 120.0f / 256, w});
      }
      // Copies (blending off) and, every third tile, blended with the
      // texels' alpha (reading the target).
      dev_->SetRenderState(GPURS_ALPHABLENDENABLE, tile % 3 == 2 ? 1 : 0);
      ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, uint32_t(v.size() - 2), v.data(), sizeof(Vert)), GPU_OK);
    }
  };
  vstest::ForEachLevelAndForms(vstest::kClearPlanForms, [&] {
    for (int variant : {0, 0, 1, 2, 1}) {
      SCOPED_TRACE(variant);
      const ClearPlanFrames f = DrawRecordedAndAtOnce([&] { scene(variant); });
      EXPECT_GT(f.blocksSkipped, 0u);  // the copies hold some blocks whole
      EXPECT_EQ(f.immediate, f.recorded);
    }
  });
  dev_->SetTexture(0, tex_);
  opaque->Release();
  Gpu_SetFrameBanding(GPUBANDING_AUTO);
  Gpu_SetWorkerThreads(4);
}

// A frame that differs from the last one in a few draws is drawn again only
// in the rows those draws reach, in either frame: a small quad moved, a
// texture's pixels changed, a line moved, a quad moved off the target. The
// frame must show the pixels of drawing it whole; a changed clear, another
// number of draws or a change over most rows draws it whole.
TEST_F(GpuFrameTest, AFrameDifferingInAFewDrawsIsDrawnAgainOnlyInTheirRows) {
  OpenWide();
  CGpuTexture* small = Texture(0xC0204080u);
  auto quad = [&](float x, float y, float w, float h, uint32_t c, float u1 = 1, float v1 = 1) {
    Vert q[4] = {{x, y, 0, 1, c, 0, 0, 0},
                 {x + w, y, 0, 1, c, 0, u1, 0},
                 {x, y + h, 0, 1, c, 0, 0, v1},
                 {x + w, y + h, 0, 1, c, 0, u1, v1}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert)), GPU_OK);
  };
  struct Change {
    const char* what;
    float iconY, lineY;
    bool paint;          // the small texture's pixels change before the frame
    uint32_t clear;
    int extra;           // quads added at the end
    bool inPart;
    float windowY = 100.7f;
  };
  const Change changes[] = {
      {"same as the first", 300.4f, 500, false, 0xFF203040u, 0, false},
      {"icon moved", 310.9f, 500, false, 0xFF203040u, 0, true},
      {"icon moved off the target", 900, 500, false, 0xFF203040u, 0, true},
      {"icon back, texture painted", 300.4f, 500, true, 0xFF203040u, 0, true},
      {"line moved", 300.4f, 520, false, 0xFF203040u, 0, true},
      {"clear changed", 300.4f, 520, false, 0xFF203041u, 0, false},
      {"a draw more", 300.4f, 520, false, 0xFF203041u, 1, false},
      {"icon and line far", 20.0f, 600, false, 0xFF203041u, 1, true},
      {"window moved over most rows", 20.0f, 600, false, 0xFF203041u, 1, false, 250.2f},
  };
  auto scene = [&](const Change& c) {
    dev_->SetTexture(0, tex_);
    quad(-0.5f, -0.5f, 1024, 613, 0xFFFFFFFFu, 64, 38);  // the background, tiled
    quad(200.3f, c.windowY, 600, 300, 0x80FFFFFFu, 3, 2);  // a window over it
    dev_->SetTexture(0, small);
    quad(700.2f, c.iconY, 24, 24, 0xFFFFFFFFu);          // the icon
    for (int i = 0; i < c.extra; ++i) quad(50.0f + i, 60, 10, 10, 0xFFFFFFFFu);
    Vert line[2] = {{10, c.lineY, 0, 1, 0xFFFF0000u, 0, 0, 0}, {1000, c.lineY + 3, 0, 1, 0xFF00FF00u, 0, 1, 1}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_LINELIST, 1, line, sizeof(Vert)), GPU_OK);
  };
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Gpu_SetWorkerThreads(threads);
    Paint(small, 0xC0204080u);
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, changes[0].clear, 1.0f, 0);
    scene(changes[0]);
    dev_->Present();
    uint32_t paint = 0xC0204080u;
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      if (c.paint) Paint(small, paint += 0x00010203u);
      const uint64_t inPart = dev_->GetStats().framesInPart;
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, c.clear, 1.0f, 0);  // recorded
      scene(c);
      dev_->Present();
      EXPECT_EQ(dev_->GetStats().framesInPart - inPart, c.inPart ? 1u : 0u);
      const auto recorded = presenter_.frames.back();
      dev_->Clear(1, std::vector<GpuRect>{{0, 0, 1024, 613}}.data(), GPUCLEAR_TARGET, c.clear, 1.0f, 0);  // at once
      scene(c);
      EXPECT_EQ(ReadBackWide(), recorded);
      // The frame drawn at once is no recorded frame: the next one is drawn
      // whole, so draw this one again recorded to compare the next with.
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, c.clear, 1.0f, 0);
      scene(c);
      dev_->Present();
    }
  }
  dev_->SetTexture(0, tex_);
  small->Release();
  Gpu_SetWorkerThreads(4);
}

// A frame of tiles copied 1:1 and strips of cells over them (ramps down
// each cell, opaque cells, cells cut by the target's edge) that differs from
// the last one in some of its strips' quads is drawn again only in the
// spans those quads reach, in either frame: the cells' ramps moving on, the
// cells doubling in number, a column of cells down the target moved by a
// fraction of a pixel (alone: most rows, few pixels; or with the ramps), a
// tile's
// texture painted (its tiles drawn again whole), a frame that repeats the
// last one. The frame must show
// the pixels of drawing it at once, whether it was presented or drawn when
// the next one began; with a scaled quad among its draws (no 1:1 quad) it is
// drawn whole.
TEST_F(GpuFrameTest, AFrameDifferingInSomeQuadsOfItsStripsIsDrawnAgainOnlyInTheirSpans) {
  OpenWide();
  CGpuTexture* tiles[2][3];
  for (int set = 0; set < 2; ++set)
    for (int k = 0; k < 3; ++k) {
      tiles[set][k] = NoiseTexture(k == 2 && set == 1 ? GPUFMT_A8R8G8B8 : GPUFMT_X8R8G8B8,
                                   321u + static_cast<uint32_t>(set * 3 + k),
                                   [](uint32_t x, int, int) { return x ^ (x >> 11); });
      ASSERT_NE(tiles[set][k], nullptr);
    }
  struct Step {
    const char* what;
    int p;              // the cells' progress, 0..255
    bool present;       // presented, else drawn when the next frame begins
    bool paint = false;  // a texture of the new tiles painted first
    float nudge = 0;     // a column of cells down the target moved by this much, their texels with them
    bool scaled = false;  // a scaled quad drawn last
    bool inSpans = true;
    bool small = false;   // a change small enough to be drawn in spans on several threads too
    float skew = 0;       // that column's texels moved by this much, not the cells (no 1:1 quads)
  };
  const Step steps[] = {
      {"ramps move on", 10, true},
      {"ramps move on, not presented", 30, false},
      {"the same again", 30, true, false, 0, false, false},
      {"opaque leading rows", 80, false},
      {"opaque leading rows move on", 100, true},
      {"cells double", 140, true, false, 0, false, false},
      {"new cells move on", 150, false},
      {"cells moved", 150, true, false, 0.625f, false, true, true},
      {"moved on, not presented", 150, false, false, 1.625f, false, true, true},
      {"ramps and the cells moved", 160, true, false, 0.625f},
      {"a texture painted", 170, false, true, 0.625f, false, false},
      {"the cells back", 200, true},
      {"texels off by a fraction after a frame in spans", 204, true, false, 0, false, false, false, 0.375f},
      {"the cells back again", 206, true},
      {"again in spans", 207, true},
      {"a scaled quad", 210, true, false, 0, true, false},
      {"with the scaled quad", 220, true, false, 0, true, false},
      {"its trailing rows", 240, false, false, 0, false, false},
      {"trailing rows move on", 244, false},
      {"all opaque", 255, true},
  };
  auto scene = [&](const Step& s) {
    constexpr float kCell = 31.75f;
    auto r4 = [](int q) { return std::min(255, 4 * q); };
    const int p = s.p;
    const int leadA = p < 64 ? r4(p) : 255, trailA = p < 64 ? 0 : p < 128 ? r4(p - 64) : 255;
    const int leadB = p < 128 ? 0 : p < 192 ? r4(p - 128) : 255, trailB = p < 192 ? 0 : r4(p - 192);
    for (int ty = 0; ty < 3; ++ty)
      for (int tx = 0; tx < 5; ++tx) {
        const int i = ty * 5 + tx;
        const float x = 254.0f * tx, y = 254.0f * ty;
        const float w = std::min(254.0f, 1024 - x), h = std::min(254.0f, 613 - y);
        dev_->SetTexture(0, tiles[0][i % 3]);
        TexelQuad(x - 0.5f, y - 0.5f, w, h, 1, 1, 0xFFFFFFFFu);  // the old tile, copied
        std::vector<Vert> strip;
        for (int cj = 0; cj < 8; ++cj)
          for (int ci = 0; ci < 8; ++ci) {
            const bool a = ((ci + cj) & 1) == 0;
            const int lead = a ? leadA : leadB, trail = a ? trailA : trailB;
            if (lead == 0 && trail == 0) continue;
            const uint32_t L = (uint32_t(lead) << 24) | 0xFFFFFFu, T = (uint32_t(trail) << 24) | 0xFFFFFFu;
            const float nx = tx == 1 && ci == 3 ? s.nudge : 0;
            const float su = tx == 1 && ci == 3 ? s.skew : 0;
            const float x0 = x + kCell * ci + nx, y0 = y + kCell * cj, u = kCell * ci + 1 + nx + su, v = kCell * cj + 1;
            Vert q[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, L, 0, u / 256, v / 256},
                         {x0 + kCell - 0.5f, y0 - 0.5f, 0, 1, L, 0, (u + kCell) / 256, v / 256},
                         {x0 - 0.5f, y0 + kCell - 0.5f, 0, 1, T, 0, u / 256, (v + kCell) / 256},
                         {x0 + kCell - 0.5f, y0 + kCell - 0.5f, 0, 1, T, 0, (u + kCell) / 256, (v + kCell) / 256}};
            if (!strip.empty()) {
              const Vert last = strip.back();
              strip.push_back(last);
              strip.push_back(q[0]);
            }
            strip.insert(strip.end(), q, q + 4);
          }
        if (strip.empty()) continue;
        dev_->SetTexture(0, tiles[1][i % 3]);
        ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(strip.size() - 2), strip.data(),
                                        sizeof(Vert)),
                  GPU_OK);
      }
    if (s.scaled) {
      dev_->SetTexture(0, tiles[1][0]);
      TexelQuad(300.3f, 200.6f, 150, 90, 0, 0, 0x90FFFFFFu);
      TexelQuad(300.3f, 200.6f, 150.5f, 90, 0, 0, 0x90FFFFFFu);
    }
  };
  auto recorded = [&](const Step& s) {
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
    scene(s);
  };
  uint64_t inSpans = 0;
  vstest::ForEachLevelAndForm([&] {
    recorded(Step{"first", 5, true});
    dev_->Present();
    uint32_t paint = 0x10203040u;
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      if (s.paint) {
        GpuLockedRect lr;
        ASSERT_EQ(tiles[1][1]->LockRect(0, &lr, nullptr, 0), GPU_OK);
        for (int y = 0; y < 256; ++y)
          for (int x = 0; x < 256; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] ^= paint;
        tiles[1][1]->UnlockRect(0);
        paint += 0x01020304u;
      }
      const uint64_t before = dev_->GetStats().framesInSpans;
      recorded(s);
      // Not presented: drawn at the next frame's clear; that frame repeats it
      // and is not drawn again, so the presenter shows this one's pixels.
      if (!s.present) recorded(s);
      dev_->Present();
      const uint64_t drawn = dev_->GetStats().framesInSpans - before;
      // Worker threads take only a quarter of the target in spans.
      EXPECT_EQ(drawn, s.inSpans && (s.small || Gpu_GetWorkerThreads() == 1) ? 1u : 0u);
      inSpans += drawn;
      const auto shown = presenter_.frames.back();
      dev_->Clear(1, std::vector<GpuRect>{{0, 0, 1024, 613}}.data(), GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
      scene(s);  // at once
      EXPECT_EQ(ReadBackWide(), shown);
      // The frame drawn at once is no recorded frame: this one again, drawn
      // whole, for the next to be compared with.
      recorded(s);
      dev_->Present();
    }
  });
  EXPECT_GT(inSpans, 0u);  // frames in spans on every form
  dev_->SetTexture(0, tex_);
  for (auto& set : tiles)
    for (CGpuTexture* t : set) t->Release();
  Gpu_SetWorkerThreads(4);
}

// Writing a texture inside a recorded frame: one the frame has not drawn
// from leaves the frame recorded (it is drawn whole at Present, its clear
// skipped under the quad that covers it); one it has drawn from draws the
// frame first. Either way the pixels are those of immediate drawing, locked
// directly or uploaded from system memory, whole or in part.
TEST_F(GpuFrameTest, TexturesWrittenInsideARecordedFrameShowThePixelsOfImmediateDrawing) {
  CGpuTexture* late = Texture(0xFF00FF00u);
  CGpuTexture* wide = nullptr;
  ASSERT_EQ(dev_->CreateTexture(64, 64, 1, 0, GPUFMT_X8R8G8B8, GPUPOOL_MANAGED, &wide), GPU_OK);
  {
    GpuLockedRect lr;
    ASSERT_EQ(wide->LockRect(0, &lr, nullptr, 0), GPU_OK);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = 0x00406080u + x * 0x030201u + y;
    wide->UnlockRect(0);
  }
  CGpuTexture* sys = nullptr;
  CGpuTexture* up = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM, &sys), GPU_OK);
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &up), GPU_OK);
  Paint(sys, 0xFF304050u);
  ASSERT_EQ(dev_->UpdateTexture(sys, up), GPU_OK);
  // A part of the system texture written over: only that part goes up.
  auto paintPart = [&](uint32_t colour) {
    GpuLockedRect lr;
    const GpuRect r{4, 2, 12, 9};
    ASSERT_EQ(sys->LockRect(0, &lr, &r, 0), GPU_OK);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = colour;
    sys->UnlockRect(0);
  };
  auto frame = [&](bool recorded, int variant) {
    if (recorded) {
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    } else {
      dev_->Clear(1, std::vector<GpuRect>{{0, 0, 48, 40}}.data(), GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    }
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
    dev_->SetTexture(0, wide);
    // A texel a pixel, written over: covers whole blocks of the clear.
    Vert q[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                 {39.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 40.0f / 64, 0},
                 {-0.5f, 15.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 16.0f / 64},
                 {39.5f, 15.5f, 0, 1, 0xFFFFFFFFu, 0, 40.0f / 64, 16.0f / 64}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert)), GPU_OK);
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    if (variant == 0) {
      Paint(late, 0xFF00FF00u + 0x10u);  // not drawn from yet
    } else if (variant == 1) {
      paintPart(0xFFA0B0C0u);
      EXPECT_EQ(dev_->UpdateTexture(sys, up), GPU_OK);  // not drawn from yet
    } else {
      dev_->SetTexture(0, up);
      Quad(20.2f, 18.1f, 16, 16, 0xFFFFFFFFu);
      paintPart(0xFF102030u);
      EXPECT_EQ(dev_->UpdateTexture(sys, up), GPU_OK);  // drawn from: the frame is drawn first
    }
    dev_->SetTexture(0, variant == 0 ? late : up);
    Quad(10.7f, 12.2f, 25, 22, 0xC0FFC0FFu);
    dev_->SetTexture(0, tex_);
  };
  auto reset = [&] {
    Paint(sys, 0xFF304050u);
    ASSERT_EQ(dev_->UpdateTexture(sys, up), GPU_OK);
    Paint(late, 0xFF00FF00u);
  };
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    reset();
    const uint64_t skipped = dev_->GetStats().clearBlocksSkipped;
    frame(true, variant);
    dev_->Present();
    const auto shown = presenter_.frames.back();
    EXPECT_GT(dev_->GetStats().clearBlocksSkipped, skipped);
    reset();
    frame(false, variant);
    EXPECT_EQ(ReadBack(), shown);
  }
  // A frame that writes a texture it never draws from stays whole: its
  // repeat is recognised and not drawn again.
  auto still = [&] {
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    Quad(3.3f, 4.1f, 30, 20, 0xFFFFFFFFu);
    paintPart(0xFF102030u);
    ASSERT_EQ(dev_->UpdateTexture(sys, up), GPU_OK);
    Paint(late, 0xFF00FF00u);
    Quad(10.7f, 12.2f, 25, 22, 0xC0FFC0FFu);
    dev_->Present();
  };
  still();
  const auto first = presenter_.frames.back();
  const uint64_t unchanged = Unchanged();
  still();
  EXPECT_TRUE(presenter_.flags.back());
  EXPECT_EQ(Unchanged(), unchanged + 1);
  EXPECT_EQ(presenter_.frames.back(), first);
  late->Release();
  wide->Release();
  sys->Release();
  up->Release();
}

// Strips of quads one row tall (a picture cut into rows and shifted sideways
// row by row) take the rasteriser's own roads for one-row triangles; they
// must give the pixels of the same triangles walked row by row as any other:
// random strips of one-row and few-row quads with fractional edges, sheared
// and mirrored rows, spans wider than a chunk, texel offsets and scales,
// colours that change inside a quad; both filters and several blend and
// stage set-ups; plain and joined strips; every SIMD level, one thread and
// several, recorded frames and drawing at once.
TEST_F(GpuFrameTest, StripsOfOneRowQuadsGiveThePixelsOfTrianglesWalkedRowByRow) {
  OpenWide();
  CGpuTexture* tex[2] = {};
  const GpuFormat formats[2] = {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8};
  for (int k = 0; k < 2; ++k) {
    tex[k] = NoiseTexture(formats[k], 4242u + static_cast<uint32_t>(k), [](uint32_t x, int i, int y) {
      return (i * 3 + y) % 11 == 0 ? (x & 0x00FFFFFFu) : x;
    });
    ASSERT_NE(tex[k], nullptr);
  }
  struct Setup {
    uint32_t filterMin, filterMag;
    bool blend;
    uint32_t src, dest;
    bool textureColourDiffuseAlpha;
    uint32_t cull;
    int texture;
  };
  const Setup setups[] = {
      {GPUTEXF_LINEAR, GPUTEXF_LINEAR, true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, false, GPUCULL_NONE, 1},
      {GPUTEXF_LINEAR, GPUTEXF_LINEAR, true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, false, GPUCULL_NONE, 0},
      {GPUTEXF_POINT, GPUTEXF_POINT, true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, false, GPUCULL_NONE, 0},
      {GPUTEXF_LINEAR, GPUTEXF_LINEAR, true, GPUBLEND_ONE, GPUBLEND_ONE, false, GPUCULL_NONE, 0},
      {GPUTEXF_LINEAR, GPUTEXF_LINEAR, false, GPUBLEND_ONE, GPUBLEND_ZERO, false, GPUCULL_NONE, 1},
      {GPUTEXF_LINEAR, GPUTEXF_LINEAR, true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, true, GPUCULL_NONE, 1},
      {GPUTEXF_LINEAR, GPUTEXF_POINT, true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, false, GPUCULL_NONE, 0},
      {GPUTEXF_LINEAR, GPUTEXF_LINEAR, true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, false, GPUCULL_CCW, 0},
      {GPUTEXF_LINEAR, GPUTEXF_LINEAR, true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, false, GPUCULL_CW, 1},
  };
  auto apply = [&](const Setup& s) {
    dev_->SetRenderState(GPURS_CULLMODE, s.cull);
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, s.blend ? 1 : 0);
    dev_->SetRenderState(GPURS_SRCBLEND, s.src);
    dev_->SetRenderState(GPURS_DESTBLEND, s.dest);
    SpriteForm(s.textureColourDiffuseAlpha);
    dev_->SetSamplerState(0, GPUSAMP_MINFILTER, s.filterMin);
    dev_->SetSamplerState(0, GPUSAMP_MAGFILTER, s.filterMag);
    dev_->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
    dev_->SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
    dev_->SetTexture(0, tex[s.texture]);
  };
  // One strip: rows of quads from y0 down, each row's left and right edges
  // shifted by a wave and by noise, heights mostly one row.
  auto strip = [&](uint32_t& rng, float y0, int rows, bool joined, bool oddEnd) {
    auto rnd = [&] {
      rng = rng * 1664525u + 1013904223u;
      return static_cast<float>(rng >> 8) / 16777216.0f;
    };
    const float left = -40 + 900 * rnd(), width = (rnd() < 0.15f ? 300 : 40 + 200 * rnd()) * (rnd() < 0.1f ? -1 : 1);
    const float scale = rnd() < 0.5f ? 1.0f : 0.5f + 1.5f * rnd();
    const float tu = 256 * rnd(), tv = 200 * rnd();
    const float amp = 30 * rnd(), freq = 0.05f + 0.3f * rnd();
    std::vector<Vert> v;
    float y = y0 + (rnd() < 0.5f ? 0 : rnd() - 0.5f);
    auto edge = [&](float yy, float k) {
      const float off = amp * std::sin(freq * yy) + (rnd() < 0.3f ? rnd() - 0.5f : 0);
      const float u = (tu + k * scale * std::fabs(width)) / 256, vv = (tv + (yy - y0) * scale) / 256;
      uint32_t c = 0xFFFFFFFFu;
      const float pick = rnd();
      if (pick < 0.3f) c = (static_cast<uint32_t>(255 * rnd()) << 24) | 0xFFFFFFu;
      else if (pick < 0.4f) c = rng | 0x40000000u;
      return Vert{left + off + k * width, yy, 0, 1, c, 0, u, vv};
    };
    std::vector<Vert> q;
    for (int r = 0; r < rows; ++r) {
      const float h = rnd() < 0.75f ? 1.0f : (rnd() < 0.5f ? 0.2f + 0.9f * rnd() : 1 + 4 * rnd());
      Vert a = edge(y, 0), b = edge(y, 1);
      if (rnd() < 0.8f) b.diffuse = a.diffuse;
      if (joined) {
        Vert c = edge(y + h, 0), d = edge(y + h, 1);
        c.diffuse = d.diffuse = rnd() < 0.9f ? a.diffuse : c.diffuse;
        if (!v.empty()) {
          const Vert last = v.back();
          v.push_back(last);
          v.push_back(a);
        }
        v.insert(v.end(), {a, b, c, d});
        y += h + (rnd() < 0.5f ? 0 : 2 * rnd());
      } else {
        if (v.empty()) v.insert(v.end(), {a, b});
        else if (rnd() < 0.9f) v.back().diffuse = v[v.size() - 2].diffuse;
        y += h;
        Vert c = edge(y, 0), d = edge(y, 1);
        c.diffuse = d.diffuse = rnd() < 0.9f ? v.back().diffuse : c.diffuse;
        v.insert(v.end(), {c, d});
      }
    }
    if (oddEnd && !joined) v.push_back(edge(y + 1, 0.5f));
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(v.size() - 2), v.data(), sizeof(Vert)),
              GPU_OK);
  };
  // The strips of a transition: 1:1, sheared each row, side by side and
  // stacked; opaque over an X8 texture, they copy (the frame's clear is then
  // filled only around them).
  auto stacked = [&](uint32_t colour, float amp, int setup) {
    apply(setups[setup]);
    for (int tile = 0; tile < 4; ++tile) {
      std::vector<Vert> v;
      const float x0 = 30.0f + 255 * (tile % 2), y0 = 60.0f + 255 * (tile / 2);
      for (int k = 0; k < 255; ++k) {
        const float yy = y0 + k, off = amp * std::sin(0.1f * yy);
        v.push_back(Vert{x0 + off, yy - 0.5f, 0, 1, colour, 0, 0, (k + 1) / 256.0f});
        v.push_back(Vert{x0 + 255 + off, yy - 0.5f, 0, 1, colour, 0, 255 / 256.0f, (k + 1) / 256.0f});
      }
      ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 508, v.data(), sizeof(Vert)), GPU_OK);
    }
  };
  auto scene = [&] {
    stacked(0xFFFFFFFFu, 33.3f, 0);
    uint32_t rng = 99;
    int n = 0;
    for (const Setup& s : setups) {
      apply(s);
      for (int k = 0; k < 4; ++k, ++n)
        strip(rng, static_cast<float>((n * 37) % 560) - 0.5f, 20 + 15 * k, k == 2, k == 3);
    }
    stacked(0xC0FFFFFFu, 20, 0);
    stacked(0x80FFFFFFu, 12.5f, 2);  // point samples: batches of one-row triangles
  };
  vstest::ForEachLevelAndForm([&] {
    const auto skipped = ExpectRowPathsAndRecordingAgree(scene, 100000, &GpuDeviceStats::clearBlocksSkipped);
    EXPECT_GT(skipped[0], 100u);
    EXPECT_GT(skipped[1], 100u);
  });
  States();
  dev_->SetTexture(0, tex_);
  for (CGpuTexture* t : tex) t->Release();
  Gpu_SetWorkerThreads(4);
}

// The one-row roads read the caller's vertices in its own layout: strips of
// one-row quads (sheared rows at a texel a pixel, rows of several colours,
// rows that refuse the roads part-way, odd lengths) in layouts without a
// diffuse colour (white), without a specular one, and with two texture sets
// and both colours (stage 0 reads the first set), give the pixels of the
// general path at every SIMD level, on one thread and several, recorded and
// at once.
TEST_F(GpuFrameTest, StripsOfOneRowQuadsInOtherVertexLayoutsGiveThePixelsOfTheGeneralPath) {
  OpenWide();
  CGpuTexture* tex = NoiseTexture(GPUFMT_A8R8G8B8, 515u, [](uint32_t x, int, int) { return x; });
  ASSERT_NE(tex, nullptr);
  struct Layout {
    uint32_t fvf, stride;
    int colourAt, uvAt;  // byte offsets, -1: none
  };
  const Layout layouts[] = {
      {GPUFVF_XYZRHW | (1u << GPUFVF_TEXCOUNT_SHIFT), 24, -1, 16},
      {GPUFVF_XYZRHW | GPUFVF_DIFFUSE | (1u << GPUFVF_TEXCOUNT_SHIFT), 28, 16, 20},
      {GPUFVF_SPRITE2, 40, 16, 24},
  };
  auto strip = [&](const Layout& l, float x0, float y0, int rows, float amp, float width, uint32_t seed, int tall,
                   bool odd) {
    std::vector<uint8_t> bytes;
    auto put = [&](float x, float y, uint32_t colour, float u, float v) {
      std::vector<uint8_t> vert(l.stride, 0);
      const float xyzw[4] = {x, y, 0, 1};
      std::memcpy(vert.data(), xyzw, 16);
      if (l.colourAt >= 0) std::memcpy(vert.data() + l.colourAt, &colour, 4);
      const float uv[2] = {u, v};
      std::memcpy(vert.data() + l.uvAt, uv, 8);
      if (l.fvf == GPUFVF_SPRITE2) {
        const float other[2] = {0.9f, 0.1f};  // the second set, read by no stage
        std::memcpy(vert.data() + l.uvAt + 8, other, 8);
      }
      bytes.insert(bytes.end(), vert.begin(), vert.end());
    };
    uint32_t rng = seed;
    float y = y0;
    uint32_t colour = 0xFFFFFFFFu;
    for (int k = 0; k <= rows; ++k) {
      rng = rng * 1664525u + 1013904223u;
      if ((rng >> 24) < 40) colour = (rng & 0xFF000000u) | 0x00FFFFFFu;  // a few rows of other alphas
      const float off = amp * std::sin(0.1f * (y + static_cast<float>(seed % 7)));
      const float v = (static_cast<float>(k) + 1) / 256;
      put(x0 + off, y, colour, 1 / 256.0f, v);
      put(x0 + off + width, y, colour, (1 + width) / 256, v);
      y += k + 1 == tall ? 2.5f : 1.0f;
    }
    if (odd) put(x0, y + 1, colour, 0, 0);
    const uint32_t n = static_cast<uint32_t>(bytes.size() / l.stride);
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, n - 2, bytes.data(), l.stride), GPU_OK);
  };
  auto scene = [&] {
    dev_->SetTexture(0, tex);
    int n = 0;
    for (const Layout& l : layouts) {
      dev_->SetFVF(l.fvf);
      for (bool diffuseAlpha : {false, true}) {
        SpriteForm(diffuseAlpha);
        const float x = 20.0f + 330.0f * static_cast<float>(n % 3), y = 20.0f + 290.0f * static_cast<float>(n / 3);
        strip(l, x, y - 0.5f, 61, 20.7f, 254, 11u + static_cast<uint32_t>(n), -1, false);
        strip(l, x + 10.25f, y + 70.3f, 37, 5.1f, 180.5f, 23u + static_cast<uint32_t>(n), -1, true);
        strip(l, x, y + 120.5f, 40, 9.9f, 254, 37u + static_cast<uint32_t>(n), 13, false);  // refused part-way
        strip(l, x - 30, y + 170.5f, 33, 3.3f, 300, 41u + static_cast<uint32_t>(n), -1, false);  // wider than a chunk
        ++n;
      }
    }
    dev_->SetFVF(GPUFVF_SPRITE);
  };
  vstest::ForEachLevelAndForm([&] {
    ExpectRowPathsAndRecordingAgree(scene, 200000);
  });
  States();
  dev_->SetTexture(0, tex_);
  tex->Release();
  Gpu_SetWorkerThreads(4);
}

// The zooms' frame: a grid of 256 x 256 tiles drawn a texel a pixel, then a
// second grid scaled about the middle and blended over it, magnified (most
// rows of a tile's triangles start at the same texel position: the AVX-512
// level keeps their columns and weights), a texel a pixel and minified, partly
// off the screen, under both sprite stage forms (texture times diffuse; the
// texture's colour with the diffuse's alpha, which the AVX-512 level samples
// and blends in one pass). Every level on one thread, by the frame's bands on
// eight and draw by draw on three, recorded and at once, gives the pixels the
// scalar level draws at once; each form draws several zooms in turn.
TEST_F(GpuFrameTest, ScaledTileGridsGiveThePixelsOfTheScalarLevel) {
  OpenWide();
  CGpuTexture* tiles[2][6] = {};
  for (int set = 0; set < 2; ++set)
    for (int i = 0; i < 6; ++i) {
      const GpuFormat f = (i + set) % 3 == 0 ? GPUFMT_A8R8G8B8 : GPUFMT_X8R8G8B8;
      tiles[set][i] = NoiseTexture(f, 777u + static_cast<uint32_t>(set * 6 + i), [](uint32_t x, int, int) { return x; });
      ASSERT_NE(tiles[set][i], nullptr);
    }
  dev_->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
  dev_->SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
  // Tile i of a set at (x, y) scaled by z about the screen's middle, its
  // texels 1..255 over 254 pixels.
  auto tile = [&](int set, int i, float z, uint32_t colour) {
    const float x0 = 254.0f * (i % 3) + 130, y0 = 254.0f * (i / 3) + 50;
    const float cx = 512, cy = 306.5f, t = 1 / 256.0f;
    auto at = [&](float x, float y, float u, float v) {
      return Vert{z * (x - cx) + cx, z * (y - cy) + cy, 0, 1, colour, 0, u, v};
    };
    const Vert q[4] = {at(x0, y0, t, t), at(x0 + 254, y0, 255 * t, t), at(x0, y0 + 254, t, 255 * t),
                       at(x0 + 254, y0 + 254, 255 * t, 255 * t)};
    dev_->SetTexture(0, tiles[set][i]);
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert)), GPU_OK);
  };
  const float zooms[] = {3.55f, 2.17f, 1.31f, 1.0f, 0.77f, 1.0417f};
  auto scene = [&](float z, int alpha, bool diffuseAlpha) {
    SpriteForm(diffuseAlpha);
    dev_->BeginScene();
    for (int i = 0; i < 6; ++i) tile(0, i, 1.0f, 0xFFFFFFFFu);
    for (int i = 0; i < 6; ++i) tile(1, i, z, static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu);
    dev_->EndScene();
  };
  std::vector<std::vector<uint32_t>> ref;  // the scalar level at once, one a zoom and stage form
  vstest::ForEachLevelAndForm([&] {
    for (size_t j = 0; j < 2 * std::size(zooms); ++j) {
      const size_t k = j / 2;
      const bool diffuseAlpha = j % 2 == 1;
      SCOPED_TRACE(zooms[k]);
      SCOPED_TRACE(diffuseAlpha);
      const int alpha = 40 + 35 * static_cast<int>(k);
      dev_->Clear(1, std::vector<GpuRect>{{0, 0, 1024, 613}}.data(), GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
      scene(zooms[k], alpha, diffuseAlpha);  // at once
      const std::vector<uint32_t> once = ReadBackWide();
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);  // recorded
      scene(zooms[k], alpha, diffuseAlpha);
      dev_->Present();
      if (ref.size() <= j) ref.push_back(once);
      EXPECT_TRUE(once == ref[j]);
      EXPECT_TRUE(presenter_.frames.back() == ref[j]);
    }
  });
  States();
  dev_->SetTexture(0, tex_);
  for (auto& set : tiles)
    for (CGpuTexture* t : set) t->Release();
  Gpu_SetWorkerThreads(4);
}

// The rasteriser's own roads at their edges give the pixels of the general
// path: strips of one-row quads whose top or bottom lies on a row of pixel
// centres, heights of a row and less (edges divided by other than a power of
// two), quads that are exact parallelograms at a texel a pixel (their two
// triangles' spans joined) and uneven ones, wrapped and clamped texels,
// culling either way, strips whose first, middle or last quad is not one row
// tall and strips with an odd last triangle, and rows that copy their texels
// (straight into the target); and draws that leave the target as it is (the
// sprite forms with every vertex's alpha 0 under the alpha pairs) in every
// primitive form, which are not drawn at all, beside near misses that are.
// Every SIMD level, one thread and several, recorded and at once.
TEST_F(GpuFrameTest, OneRowRoadsAtTheirEdgesAndDrawsThatChangeNothingGiveThePixelsOfTheGeneralPath) {
  OpenWide();
  CGpuTexture* tex[2] = {};
  const GpuFormat formats[2] = {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8};
  for (int k = 0; k < 2; ++k) {
    tex[k] = NoiseTexture(formats[k], 777u + static_cast<uint32_t>(k), [](uint32_t x, int, int) { return x ^ (x >> 13); });
    ASSERT_NE(tex[k], nullptr);
  }
  struct Setup {
    bool blend;
    uint32_t src, dest;
    bool textureColourDiffuseAlpha;
    uint32_t cull, address;
    int texture;
  };
  const Setup setups[] = {
      {true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, true, GPUCULL_NONE, GPUTADDRESS_CLAMP, 1},
      {true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, false, GPUCULL_CCW, GPUTADDRESS_WRAP, 0},
      {true, GPUBLEND_SRCALPHA, GPUBLEND_ONE, false, GPUCULL_NONE, GPUTADDRESS_CLAMP, 0},
      {false, GPUBLEND_ONE, GPUBLEND_ZERO, false, GPUCULL_NONE, GPUTADDRESS_WRAP, 0},
      {true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA, false, GPUCULL_CW, GPUTADDRESS_CLAMP, 1},
      {true, GPUBLEND_ONE, GPUBLEND_ONE, true, GPUCULL_NONE, GPUTADDRESS_CLAMP, 0},
  };
  auto apply = [&](const Setup& s) {
    dev_->SetRenderState(GPURS_CULLMODE, s.cull);
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, s.blend ? 1 : 0);
    dev_->SetRenderState(GPURS_SRCBLEND, s.src);
    dev_->SetRenderState(GPURS_DESTBLEND, s.dest);
    SpriteForm(s.textureColourDiffuseAlpha);
    for (GpuSamplerState a : {GPUSAMP_ADDRESSU, GPUSAMP_ADDRESSV}) dev_->SetSamplerState(0, a, s.address);
    dev_->SetTexture(0, tex[s.texture]);
  };
  auto draw = [&](GpuPrimitiveType type, const std::vector<Vert>& v) {
    uint32_t prims = 0;
    switch (type) {
      case GPUPT_LINELIST: prims = static_cast<uint32_t>(v.size() / 2); break;
      case GPUPT_TRIANGLELIST: prims = static_cast<uint32_t>(v.size() / 3); break;
      default: prims = static_cast<uint32_t>(v.size() - 2); break;
    }
    ASSERT_EQ(dev_->DrawPrimitiveUP(type, prims, v.data(), sizeof(Vert)), GPU_OK);
  };
  // A plain strip of rows from y0 down (tops y0 + k * h), each row's two
  // edges shifted by shift(k); `odd` adds a last lone triangle, `tall` makes
  // row `tall` three rows high.
  auto strip = [&](float x0, float y0, float h, float width, float bottomWidth, float texScale, float u0, float v0,
                   int rows, uint32_t colour, float amp, bool odd, int tall) {
    std::vector<Vert> v;
    float y = y0;
    for (int k = 0; k <= rows; ++k) {
      const float off = amp * std::sin(0.37f * static_cast<float>(k)), w = k % 2 ? bottomWidth : width;
      const float tv = v0 + (y - y0) * texScale / 256;
      v.push_back(Vert{x0 + off, y, 0, 1, colour, 0, u0, tv});
      v.push_back(Vert{x0 + off + w, y, 0, 1, colour, 0, u0 + w * texScale / 256, tv});
      y += k + 1 == tall ? 3 * h : h;
    }
    if (odd) v.push_back(Vert{x0, y + 1, 0, 1, colour, 0, u0, v0});
    draw(GPUPT_TRIANGLESTRIP, v);
  };
  auto scene = [&] {
    int n = 0;
    for (const Setup& s : setups) {
      apply(s);
      const float x = static_cast<float>(20 + (n % 3) * 330), y = static_cast<float>(10 + (n / 3) * 300);
      const uint32_t c = n % 2 ? 0xC0FFFFFFu : 0xFFFFFFFFu;
      // Tops on rows of pixel centres, then bottoms on them; at a texel a
      // pixel as parallelograms, then uneven and scaled.
      strip(x, y, 1, 254, 254, 1, 1 / 256.0f, 1 / 256.0f, 20, c, 30.3f, false, -1);
      strip(x, y + 25.5f, 1, 254, 254, 1, 1.5f / 256, 0.25f / 256, 20, c, 7.7f, true, -1);
      strip(x + 3.25f, y + 50.25f, 1, 200.5f, 199.75f, 1.3f, 0.9f, 0.95f, 20, 0x80FFFFFFu, 11, false, 7);
      // Heights under a row: a third of the rows hold no pixel centre.
      strip(x, y + 80.1f, 0.75f, 180, 180, 1, 0.2f, 0.3f, 24, c, 3.3f, true, -1);
      strip(x, y + 100.2f, 0.6f, 120, 121, 0.7f, 0.1f, 0.6f, 24, 0xFF80C0FFu, 0, false, 0);
      // Mirrored rows, and a strip whose last quad is three rows high.
      strip(x + 250, y + 120.5f, 1, -230, -230, 1, 0.4f, 0.1f, 12, c, 4, false, -1);
      strip(x, y + 140.5f, 1, 250, 250, 1, 0.0f, 0.5f, 10, c, 9, false, 10);
      // Wide rows: spans joined past a chunk, and triangles wider than one.
      strip(x - 40, y + 160.5f, 1, 300, 300, 1, 0.3f, 0.2f, 16, c, 5.5f, false, -1);
      strip(x - 40, y + 180.5f, 1, 560, 500, 0.5f, 0.3f, 0.2f, 8, c, 2, false, -1);
      // Corners far off or not finite: pulled in to +-65536, or read as 0.
      {
        const float odd[] = {1e6f, -1e6f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                             65536.5f, -70000.0f, 3e38f};
        std::vector<Vert> v;
        for (int k = 0; k <= 8; ++k) {
          const float yy = y + 286.5f + static_cast<float>(k), tv = (static_cast<float>(k) + 1) / 256;
          Vert l{x + 2.5f * static_cast<float>(k % 3), yy, 0, 1, c, 0, 0, tv};
          Vert r{x + 240.25f, yy, 0, 1, c, 0, 240 / 256.0f, tv};
          if (k % 2 == 1) r.x = odd[(k + static_cast<int>(n)) % 8];
          if (k == 4) l.y = odd[(n + 4) % 8];
          v.push_back(l);
          v.push_back(r);
        }
        draw(GPUPT_TRIANGLESTRIP, v);
      }
      // Every vertex's alpha 0: nothing drawn, in every form; and alpha 1.
      for (uint32_t a : {0x00FFFFFFu, 0x01FFFFFFu, 0x00804020u}) {
        const float yy = y + 200 + (a == 0x01FFFFFFu ? 30 : a == 0x00804020u ? 60 : 0);
        strip(x, yy + 0.5f, 1, 254, 254, 1, 0.01f, 0.01f, 12, a, 6, true, -1);
        const Vert q[4] = {{x, yy + 14, 0, 1, a, 0, 0, 0},
                           {x + 100, yy + 14, 0, 1, a, 0, 100 / 256.0f, 0},
                           {x, yy + 24, 0, 1, a, 0, 0, 10 / 256.0f},
                           {x + 100, yy + 24, 0, 1, a, 0, 100 / 256.0f, 10 / 256.0f}};
        draw(GPUPT_TRIANGLESTRIP, {q[0], q[1], q[2], q[3]});
        draw(GPUPT_TRIANGLELIST, {q[0], q[1], q[2], q[1], q[3], q[2]});
        Vert f[4] = {q[0], q[1], q[3], q[2]};
        for (Vert& w : f) w.x += 120.3f;
        draw(GPUPT_TRIANGLEFAN, {f[0], f[1], f[2], f[3]});
        Vert l[4] = {q[0], q[3], q[1], q[2]};
        for (Vert& w : l) w.x += 230;
        draw(GPUPT_LINELIST, {l[0], l[1], l[2], l[3]});
      }
      ++n;
    }
  };
  vstest::ForEachLevelAndForm([&] {
    const auto shaded = ExpectRowPathsAndRecordingAgree(scene, 100000, &GpuDeviceStats::pixelsShaded);
    EXPECT_LT(shaded[1] + 20000, shaded[0]);  // the draws that change nothing were not drawn
  });
  States();
  dev_->SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
  dev_->SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
  dev_->SetTexture(0, tex_);
  for (CGpuTexture* t : tex) t->Release();
  Gpu_SetWorkerThreads(4);
}

// The reach a recorded draw is given from the extent read with its work
// guess: that of reading the vertices again, for positions on and off the
// target, fractional, and past 1e30 (the guess's extent starts there).
TEST(GpuExtentBounds, GivesTheReachOfTheVerticesRead) {
  GpuImage target;
  target.format = GPUFMT_X8R8G8B8;
  target.width = 100;
  target.height = 60;
  target.bpp = 4;
  GpuDrawState st;
  st.target = &target;
  st.fvf = GPUFVF_XYZRHW | GPUFVF_DIFFUSE;
  struct Case {
    std::vector<float> xy;  // x, y of each vertex of a strip
    float x0, y0, x1, y1;   // the extent given (the vertices' own, or a bound past 1e30)
  };
  const float big = 3e30f, bound = 1e30f;
  const Case cases[] = {
      {{10.5f, 4.25f, 50.75f, 4.25f, 12.0f, 5.25f, 52.5f, 5.25f}, 10.5f, 4.25f, 52.5f, 5.25f},
      {{-20.5f, -3.0f, 130.0f, -3.0f, -20.5f, 70.0f, 130.0f, 70.0f}, -20.5f, -3.0f, 130.0f, 70.0f},
      {{0.0f, 0.0f, 99.0f, 0.0f, 0.0f, 59.0f, 99.0f, 59.0f}, 0.0f, 0.0f, 99.0f, 59.0f},
      {{big, big, 2 * big, big, big, 2 * big, 2 * big, 2 * big}, bound, bound, 2 * big, 2 * big},
      {{-big, -big, -2 * big, -big, -big, -2 * big, -2 * big, -2 * big}, -2 * big, -2 * big, -bound, -bound},
      {{-5.0f, 30.0f, -1.5f, 30.0f, -5.0f, 31.0f, -1.5f, 31.0f}, -5.0f, 30.0f, -1.5f, 31.0f},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    const Case& k = cases[c];
    std::vector<uint8_t> v(k.xy.size() / 2 * 20, 0);
    for (size_t i = 0; i < k.xy.size() / 2; ++i) std::memcpy(v.data() + i * 20, &k.xy[2 * i], 8);
    const uint32_t prims = static_cast<uint32_t>(k.xy.size() / 2 - 2);
    const GpuRect want = GpuRaster_DrawBounds(st, GPUPT_TRIANGLESTRIP, prims, v.data(), 20);
    const GpuRect got = GpuRaster_ExtentBounds(st, k.x0, k.y0, k.x1, k.y1);
    EXPECT_EQ(got.left, want.left) << c;
    EXPECT_EQ(got.top, want.top) << c;
    EXPECT_EQ(got.right, want.right) << c;
    EXPECT_EQ(got.bottom, want.bottom) << c;
  }
}

}  // namespace gpu_frame_test

namespace gpu_frame_test {

// The damage of a frame: rectangles (inclusive) become runs of rows, each
// with the same disjoint column spans, holding every pixel of some rectangle
// and no other; overlapping and touching ones merge, the target cuts them.
TEST(GpuDamageTest, RectanglesBecomeRunsOfRowsWithDisjointSpans) {
  struct Case {
    const char* what;
    std::vector<GpuRect> rects;
  };
  const Case cases[] = {
      {"none", {}},
      {"one", {{3, 2, 9, 5}}},
      {"apart on the same rows", {{0, 0, 4, 3}, {10, 0, 12, 3}}},
      {"touching columns", {{0, 0, 4, 3}, {5, 0, 7, 3}}},
      {"overlapping, rows offset", {{2, 1, 8, 6}, {5, 4, 12, 9}, {0, 8, 3, 8}}},
      {"inside another", {{0, 0, 20, 20}, {4, 4, 6, 6}}},
      {"cut by the target", {{-5, -3, 2, 1}, {28, 17, 40, 30}, {31, 0, 35, 3}}},
      {"empty ones", {{5, 5, 4, 9}, {2, 7, 3, 6}}},
      {"in any order", {{4, 12, 6, 15}, {0, 0, 1, 1}, {1, 3, 30, 3}, {4, 0, 5, 14}}},
  };
  constexpr int32_t kW = 32, kH = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GpuDamage d;
    GpuDamage_Build(&d, c.rects, kW, kH);
    std::vector<int> want(kW * kH, 0), got(kW * kH, 0);
    for (const GpuRect& r : c.rects)
      for (int32_t y = std::max(0, r.top); y <= std::min(kH - 1, r.bottom); ++y)
        for (int32_t x = std::max(0, r.left); x <= std::min(kW - 1, r.right); ++x) want[y * kW + x] = 1;
    int64_t area = 0;
    int32_t lastRow = -1;
    for (const GpuDamage::Rows& run : d.rows) {
      ASSERT_GT(run.y0, lastRow);
      ASSERT_LE(run.y0, run.y1);
      ASSERT_LT(run.y1, kH);
      ASSERT_GT(run.n, 0u);
      lastRow = run.y1;
      int32_t lastCol = -2;
      for (uint32_t k = 0; k < run.n; ++k) {
        const int32_t x0 = d.spans[run.at + 2 * k], x1 = d.spans[run.at + 2 * k + 1];
        ASSERT_GT(x0, lastCol + 1);  // apart, not touching
        ASSERT_LE(x0, x1);
        ASSERT_GE(x0, 0);
        ASSERT_LT(x1, kW);
        lastCol = x1;
        for (int32_t y = run.y0; y <= run.y1; ++y)
          for (int32_t x = x0; x <= x1; ++x) got[y * kW + x]++;
        area += int64_t(x1 - x0 + 1) * (run.y1 - run.y0 + 1);
      }
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(area, d.area);
  }
}

}  // namespace gpu_frame_test
