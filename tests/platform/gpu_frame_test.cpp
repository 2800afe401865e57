// Frames that repeat the last one: a frame that starts with a clear of the
// whole back buffer is recorded and drawn at Present, and skipped when it is
// the same as the last frame drawn that way. Every change that can alter the
// pixels (vertices, states, a texture's pixels, the back buffer itself) draws
// the frame again, and every operation that reads pixels mid-frame sees what
// immediate drawing would have made.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gpu_device.h"
#include "platform/gpu_internal.h"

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
  std::vector<uint32_t> ReadBack() {
    CGpuSurface* bb = nullptr;
    dev_->GetBackBuffer(&bb);
    CGpuSurface* sys = nullptr;
    EXPECT_EQ(dev_->CreateOffscreenPlainSurface(48, 40, GPUFMT_X8R8G8B8, GPUPOOL_SYSTEMMEM, &sys), GPU_OK);
    EXPECT_EQ(dev_->GetRenderTargetData(bb, sys), GPU_OK);
    GpuLockedRect lr;
    sys->LockRect(&lr, nullptr, 0);
    std::vector<uint32_t> out(48 * 40);
    for (int y = 0; y < 40; ++y) std::memcpy(&out[y * 48], static_cast<uint8_t*>(lr.bits) + y * lr.pitch, 48 * 4);
    sys->UnlockRect();
    sys->Release();
    bb->Release();
    return out;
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

}  // namespace gpu_frame_test
