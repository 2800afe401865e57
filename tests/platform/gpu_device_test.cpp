// The software drawing device: fill rule, texel centres, blend factors,
// stage evaluation, loss and reset, and the fast paths against the generic
// reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/gpu_device.h"
#include "platform/gpu_internal.h"
#include "tests/support/gpu_levels.h"

namespace {

struct Vert {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// The stage's colour and alpha each taken from one argument as it is.
void SelectArgs(CGpuDevice* d, int stage, uint32_t colourArg, uint32_t alphaArg) {
  d->SetTextureStageState(stage, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
  d->SetTextureStageState(stage, GPUTSS_COLORARG1, colourArg);
  d->SetTextureStageState(stage, GPUTSS_ALPHAOP, GPUTOP_SELECTARG1);
  d->SetTextureStageState(stage, GPUTSS_ALPHAARG1, alphaArg);
}

class GpuDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(64, 64, GPUFMT_X8R8G8B8); }
  void TearDown() override {
    if (dev_) dev_->Release();
    Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
    Gpu_SetFastPathsEnabled(true);
    Gpu_SetWorkerThreads(4);
  }

  void Open(int w, int h, GpuFormat format) {
    if (dev_) dev_->Release();
    GpuPresentParams p;
    p.windowed = true;
    p.backBufferWidth = w;
    p.backBufferHeight = h;
    p.backBufferFormat = format;
    ASSERT_EQ(Gpu_CreateDevice(&p, GPUCREATE_MULTITHREADED, &dev_), GPU_OK);
    dev_->SetFVF(GPUFVF_SPRITE);
    dev_->SetRenderState(GPURS_CULLMODE, GPUCULL_NONE);
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    dev_->SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    dev_->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    Modulate(0);
  }

  void Modulate(int stage) {
    dev_->SetTextureStageState(stage, GPUTSS_COLOROP, GPUTOP_MODULATE);
    dev_->SetTextureStageState(stage, GPUTSS_COLORARG1, GPUTA_TEXTURE);
    dev_->SetTextureStageState(stage, GPUTSS_COLORARG2, GPUTA_DIFFUSE);
    dev_->SetTextureStageState(stage, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
    dev_->SetTextureStageState(stage, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
    dev_->SetTextureStageState(stage, GPUTSS_ALPHAARG2, GPUTA_DIFFUSE);
  }

  void Filter(int stage, uint32_t f, uint32_t address = GPUTADDRESS_CLAMP) {
    dev_->SetSamplerState(stage, GPUSAMP_MAGFILTER, f);
    dev_->SetSamplerState(stage, GPUSAMP_MINFILTER, f);
    dev_->SetSamplerState(stage, GPUSAMP_ADDRESSU, address);
    dev_->SetSamplerState(stage, GPUSAMP_ADDRESSV, address);
  }

  CGpuTexture* MakeTexture(int w, int h, const std::vector<uint32_t>& px, GpuFormat f = GPUFMT_A8R8G8B8) {
    CGpuTexture* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, f, GPUPOOL_MANAGED, &t), GPU_OK);
    GpuLockedRect lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), GPU_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        GpuPix_Store(f, static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * Gpu_BytesPerPixel(f), px[y * w + x]);
    t->UnlockRect(0);
    return t;
  }

  void Quad(float x0, float y0, float x1, float y1, uint32_t c, float u0 = 0, float v0 = 0, float u1 = 1,
            float v1 = 1) {
    Vert q[4] = {{x0, y0, 0, 1, c, 0, u0, v0},
                 {x1, y0, 0, 1, c, 0, u1, v0},
                 {x0, y1, 0, 1, c, 0, u0, v1},
                 {x1, y1, 0, 1, c, 0, u1, v1}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert)), GPU_OK);
  }

  std::vector<uint32_t> ReadBack() {
    CGpuSurface* bb = nullptr;
    dev_->GetBackBuffer(&bb);
    GpuSurfaceDesc d;
    bb->GetDesc(&d);
    CGpuSurface* sys = nullptr;
    EXPECT_EQ(dev_->CreateOffscreenPlainSurface(d.width, d.height, d.format, GPUPOOL_SYSTEMMEM, &sys), GPU_OK);
    EXPECT_EQ(dev_->GetRenderTargetData(bb, sys), GPU_OK);
    GpuLockedRect lr;
    sys->LockRect(&lr, nullptr, 0);
    std::vector<uint32_t> out(static_cast<size_t>(d.width) * d.height);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x)
        out[y * d.width + x] =
            GpuPix_Load(d.format, static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * Gpu_BytesPerPixel(d.format));
    sys->UnlockRect();
    sys->Release();
    bb->Release();
    return out;
  }

  CGpuDevice* dev_ = nullptr;
};

std::vector<uint32_t> Ramp(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int i = 0; i < w * h; ++i) px[i] = 0xFF000000u | (i * 7 & 255) << 16 | (i * 13 & 255) << 8 | (i * 29 & 255);
  return px;
}

// Vertex positions as the draws read them equal the one-at-a-time rule
// (not finite: 0; clamped to +-65536; times 256 rounded half away from
// zero) for x and y read together: fine steps and the neighbours of every
// half 256th around the origin, far values, specials and random bit
// patterns, each x paired with another y.
TEST(GpuVertexRead, PositionsArePulledInAndSnappedAsOneByOne) {
  std::vector<float> f;
  for (int k = -300 * 1024; k <= 300 * 1024; ++k) f.push_back(static_cast<float>(k) / 1024);
  for (int k = -2048 * 512; k <= 2048 * 512; k += 7) {
    float a = static_cast<float>(k) / 512, b = a;
    for (int u = 0; u < 3; ++u) {
      a = std::nextafter(a, 1e9f);
      b = std::nextafter(b, -1e9f);
      f.push_back(a);
      f.push_back(b);
    }
  }
  for (float v : {0.0f, -0.0f, 65536.0f, -65536.0f, 65536.5f, -65537.0f, 1e9f, -1e9f,
                  std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN(), 65535.998f, -65535.998f, 0.5f / 256, -0.5f / 256})
    f.push_back(v);
  std::mt19937 rng(11);
  for (int k = 0; k < 300000; ++k) {
    const uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, 4);
    f.push_back(v);
  }
  auto pull = [](float v) { return std::isfinite(v) ? std::clamp(v, -65536.0f, 65536.0f) : 0.0f; };
  size_t bad = 0;
  for (size_t i = 0; i < f.size() && bad < 10; ++i) {
    const float x = f[i], y = f[(i * 7919 + 13) % f.size()];
    float pulled[2];
    int64_t snapped[2];
    GpuRaster_ReadPosition(x, y, pulled, snapped);
    const float px = pull(x), py = pull(y);
    const int64_t sx = static_cast<int64_t>(std::round(static_cast<double>(px) * 256.0));
    const int64_t sy = static_cast<int64_t>(std::round(static_cast<double>(py) * 256.0));
    uint32_t a, b, c, d;
    std::memcpy(&a, &pulled[0], 4);
    std::memcpy(&b, &px, 4);
    std::memcpy(&c, &pulled[1], 4);
    std::memcpy(&d, &py, 4);
    if (a != b || c != d || snapped[0] != sx || snapped[1] != sy) {
      ++bad;
      ADD_FAILURE() << "x " << x << " y " << y << ": " << pulled[0] << " " << pulled[1] << " " << snapped[0] << " "
                    << snapped[1] << " want " << px << " " << py << " " << sx << " " << sy;
    }
  }
  EXPECT_EQ(bad, 0u);
}

TEST_F(GpuDeviceTest, HalfPixelQuadCopiesTextureExactlyWithEveryFilterAndPath) {
  auto px = Ramp(16, 16);
  CGpuTexture* t = MakeTexture(16, 16, px);
  dev_->SetTexture(0, t);
  for (uint32_t f : {GPUTEXF_POINT, GPUTEXF_LINEAR}) {
    for (bool fast : {true, false}) {
      Gpu_SetFastPathsEnabled(fast);
      Filter(0, f);
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
      Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFFu);
      auto out = ReadBack();
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          uint32_t want = (x < 16 && y < 16) ? px[y * 16 + x] : 0xFF102030u;
          ASSERT_EQ(out[y * 64 + x], want) << "filter " << f << " fast " << fast << " at " << x << "," << y;
        }
    }
  }
  dev_->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GpuDeviceTest, FillRuleDrawsEachPixelOnceAcrossSharedEdges) {
  // Additive blending of 1/255 per triangle: any pixel drawn twice shows 2.
  dev_->SetRenderState(GPURS_SRCBLEND, GPUBLEND_ONE);
  dev_->SetRenderState(GPURS_DESTBLEND, GPUBLEND_ONE);
  SelectArgs(dev_, 0, GPUTA_DIFFUSE, GPUTA_DIFFUSE);
  dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
  // A fan around an interior point with vertices on pixel centres and edges.
  const float cx = 20.0f, cy = 21.0f;
  std::vector<Vert> fan{{cx, cy, 0, 1, 0x01010101u, 0, 0, 0}};
  for (int i = 0; i <= 12; ++i) {
    float a = static_cast<float>(i) * 3.14159265f / 6.0f;
    float r = (i % 2) ? 14.0f : 9.5f;
    fan.push_back({std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a)), 0, 1, 0x01010101u, 0, 0, 0});
  }
  fan.back().x = fan[1].x;
  fan.back().y = fan[1].y;
  ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLEFAN, 12, fan.data(), sizeof(Vert)), GPU_OK);
  // A grid of rectangles that share edges at fractional positions.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      Quad(40.3f + i * 5.25f, 2.7f + j * 4.5f, 40.3f + (i + 1) * 5.25f, 2.7f + (j + 1) * 4.5f, 0x01010101u);
  auto out = ReadBack();
  int covered = 0;
  for (uint32_t p : out) {
    ASSERT_LE(p & 255, 1u);
    covered += static_cast<int>(p & 255);
  }
  EXPECT_GT(covered, 300);
  // Rectangle grid: columns 41..61 (x in [40.3, 61.3)), rows 3..20 (y in [2.7, 20.7)).
  for (int y = 0; y < 64; ++y)
    for (int x = 36; x < 64; ++x) {
      bool in = x >= 41 && x <= 61 && y >= 3 && y <= 20;
      ASSERT_EQ(out[y * 64 + x] & 255, in ? 1u : 0u) << x << "," << y;
    }
}

TEST_F(GpuDeviceTest, CullModesFollowScreenWinding) {
  SelectArgs(dev_, 0, GPUTA_DIFFUSE, GPUTA_DIFFUSE);
  Vert cw[3] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {10, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {0, 10, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
  struct Case {
    uint32_t cull;
    bool drawn;
  } cases[] = {{GPUCULL_NONE, true}, {GPUCULL_CCW, true}, {GPUCULL_CW, false}};
  for (const Case& c : cases) {
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
    dev_->SetRenderState(GPURS_CULLMODE, c.cull);
    dev_->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 1, cw, sizeof(Vert));
    EXPECT_EQ(ReadBack()[2 * 64 + 2] != 0xFF000000u, c.drawn) << c.cull;
  }
}

uint32_t RefFactor(uint32_t f, uint32_t s, uint32_t sa, uint32_t d, uint32_t da) {
  switch (f) {
    case GPUBLEND_ZERO: return 0;
    case GPUBLEND_ONE: return 255;
    case GPUBLEND_SRCCOLOR: return s;
    case GPUBLEND_INVSRCCOLOR: return 255 - s;
    case GPUBLEND_SRCALPHA: return sa;
    case GPUBLEND_INVSRCALPHA: return 255 - sa;
    case GPUBLEND_DESTCOLOR: return d;
    case GPUBLEND_INVDESTCOLOR: return 255 - d;
    default: return 0;
  }
}

uint32_t RefBlend(uint32_t s, uint32_t d, uint32_t sf, uint32_t df) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t sc = (s >> sh) & 255, dc = (d >> sh) & 255;
    double v = std::round(sc * RefFactor(sf, sc, s >> 24, dc, d >> 24) / 255.0) +
               std::round(dc * RefFactor(df, sc, s >> 24, dc, d >> 24) / 255.0);
    out |= static_cast<uint32_t>(std::min(v, 255.0)) << sh;
  }
  return out;
}

TEST_F(GpuDeviceTest, EveryBlendPairOfTheBlendTableMatchesItsFormula) {
  const uint32_t pairs[][2] = {{GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA},   {GPUBLEND_ZERO, GPUBLEND_SRCCOLOR},
                               {GPUBLEND_INVDESTCOLOR, GPUBLEND_ONE},       {GPUBLEND_DESTCOLOR, GPUBLEND_ONE},
                               {GPUBLEND_INVDESTCOLOR, GPUBLEND_INVSRCALPHA}, {GPUBLEND_ONE, GPUBLEND_INVSRCCOLOR},
                               {GPUBLEND_ZERO, GPUBLEND_INVSRCCOLOR},       {GPUBLEND_ONE, GPUBLEND_ONE},
                               {GPUBLEND_ONE, GPUBLEND_ZERO}};
  const uint32_t srcs[] = {0x80FF4020u, 0x00FFFFFFu, 0xFF000000u, 0xC0336699u};
  const uint32_t dsts[] = {0xFF204080u, 0xFFFFFFFFu, 0xFF000000u};
  std::vector<uint32_t> px(16, 0);
  for (int i = 0; i < 4; ++i) px[i] = srcs[i];
  CGpuTexture* t = MakeTexture(4, 4, px);
  dev_->SetTexture(0, t);
  Filter(0, GPUTEXF_POINT);
  for (const auto& pr : pairs) {
    dev_->SetRenderState(GPURS_SRCBLEND, pr[0]);
    dev_->SetRenderState(GPURS_DESTBLEND, pr[1]);
    for (uint32_t d : dsts) {
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, d, 1.0f, 0);
      // Row 0 of the texture, one texel per pixel, on the fast and the generic road.
      Quad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFFu, 0, 0, 1, 0.25f);
      Gpu_SetFastPathsEnabled(false);
      Quad(-0.5f, 1.5f, 3.5f, 2.5f, 0xFFFFFFFFu, 0, 0, 1, 0.25f);
      Gpu_SetFastPathsEnabled(true);
      auto out = ReadBack();
      for (int i = 0; i < 4; ++i) {
        uint32_t want = RefBlend(srcs[i], d, pr[0], pr[1]) | 0;  // X8 target keeps whatever alpha
        EXPECT_EQ(out[i] & 0xFFFFFFu, want & 0xFFFFFFu) << pr[0] << "/" << pr[1] << " src " << std::hex << srcs[i];
        EXPECT_EQ(out[2 * 64 + i] & 0xFFFFFFu, want & 0xFFFFFFu) << "generic " << pr[0] << "/" << pr[1];
      }
    }
  }
  dev_->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GpuDeviceTest, TextureStagesEvaluateInOrderUntilDisabled) {
  dev_->SetFVF(GPUFVF_SPRITE);
  dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
  CGpuTexture* a = MakeTexture(1, 1, {0x80FF8040u});
  CGpuTexture* b = MakeTexture(1, 1, {0xFF808080u});
  dev_->SetTexture(0, a);
  dev_->SetTexture(1, b);
  const uint32_t diffuse = 0x40FFFFFFu;
  struct Case {
    const char* name;
    void (*setup)(CGpuDevice*);
    uint32_t want;
  } cases[] = {
      {"untextured: diffuse only",
       [](CGpuDevice* d) { SelectArgs(d, 0, GPUTA_DIFFUSE, GPUTA_DIFFUSE); },
       0x40FFFFFFu},
      {"texture colour with vertex alpha",
       [](CGpuDevice* d) { SelectArgs(d, 0, GPUTA_TEXTURE, GPUTA_DIFFUSE); },
       0x40FF8040u},
      {"modulate", [](CGpuDevice* d) {}, 0x20FF8040u},
      {"two modulating stages",
       [](CGpuDevice* d) {
         d->SetTextureStageState(1, GPUTSS_COLOROP, GPUTOP_MODULATE);
         d->SetTextureStageState(1, GPUTSS_COLORARG1, GPUTA_TEXTURE);
         d->SetTextureStageState(1, GPUTSS_COLORARG2, GPUTA_CURRENT);
         d->SetTextureStageState(1, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
         d->SetTextureStageState(1, GPUTSS_ALPHAARG1, GPUTA_TEXTURE);
         d->SetTextureStageState(1, GPUTSS_ALPHAARG2, GPUTA_CURRENT);
       },
       0x20804020u},
      {"stage 1 disabled again ignores stage 2",
       [](CGpuDevice* d) {
         d->SetTextureStageState(1, GPUTSS_COLOROP, GPUTOP_DISABLE);
         d->SetTextureStageState(2, GPUTSS_COLOROP, GPUTOP_SELECTARG1);
         d->SetTextureStageState(2, GPUTSS_COLORARG1, GPUTA_DIFFUSE);
       },
       0x20FF8040u},
  };
  for (const Case& c : cases) {
    Modulate(0);
    c.setup(dev_);
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
    Quad(-0.5f, -0.5f, 1.5f, 1.5f, diffuse);
    // Read the texture-target copy with its alpha: draw into an A8 render target.
    CGpuTexture* rt = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &rt), GPU_OK);
    CGpuSurface* rs = nullptr;
    rt->GetSurfaceLevel(0, &rs);
    CGpuSurface* bb = nullptr;
    dev_->GetBackBuffer(&bb);
    dev_->SetRenderTarget(0, rs);
    Quad(-0.5f, -0.5f, 1.5f, 1.5f, diffuse);
    dev_->SetRenderTarget(0, bb);
    CGpuSurface* sys = nullptr;
    dev_->CreateOffscreenPlainSurface(4, 4, GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM, &sys);
    ASSERT_EQ(dev_->GetRenderTargetData(rs, sys), GPU_OK);
    GpuLockedRect lr;
    sys->LockRect(&lr, nullptr, 0);
    uint32_t got;
    std::memcpy(&got, lr.bits, 4);
    sys->UnlockRect();
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(ReadBack()[0] & 0xFFFFFFu, c.want & 0xFFFFFFu) << c.name;
    sys->Release();
    bb->Release();
    rs->Release();
    rt->Release();
  }
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  a->Release();
  b->Release();
}

TEST_F(GpuDeviceTest, LostDeviceWaitsThenResetFailsWhileDefaultPoolObjectsLive) {
  CGpuTexture* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &rt), GPU_OK);
  CGpuTexture* managed = MakeTexture(2, 2, {0, 0, 0, 0});
  dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
  dev_->Debug_SetLossPhase(GPULOSS_LOST);
  EXPECT_EQ(dev_->TestCooperativeLevel(), GPU_ERR_DEVICELOST);
  EXPECT_EQ(dev_->Present(), GPU_ERR_DEVICELOST);
  GpuPresentParams p;
  p.backBufferWidth = 32;
  p.backBufferHeight = 32;
  p.backBufferFormat = GPUFMT_X8R8G8B8;
  EXPECT_EQ(dev_->Reset(&p), GPU_ERR_DEVICELOST);
  dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);  // ignored while lost
  dev_->Debug_SetLossPhase(GPULOSS_NOTRESET);
  EXPECT_EQ(dev_->TestCooperativeLevel(), GPU_ERR_DEVICENOTRESET);
  EXPECT_EQ(dev_->Debug_LiveDefaultPoolCount(), 1);
  EXPECT_EQ(dev_->Reset(&p), GPU_ERR_INVALIDCALL);
  EXPECT_EQ(dev_->TestCooperativeLevel(), GPU_ERR_DEVICENOTRESET);
  CGpuSurface* bb = nullptr;
  dev_->GetBackBuffer(&bb);
  rt->Release();
  EXPECT_EQ(dev_->Reset(&p), GPU_ERR_INVALIDCALL) << "a held back buffer is a missed release too";
  bb->Release();
  ASSERT_EQ(dev_->Reset(&p), GPU_OK);
  EXPECT_EQ(dev_->TestCooperativeLevel(), GPU_OK);
  auto out = ReadBack();
  ASSERT_EQ(out.size(), 32u * 32u);
  uint32_t cull = 0;
  dev_->GetRenderState(GPURS_CULLMODE, &cull);
  EXPECT_EQ(cull, static_cast<uint32_t>(GPUCULL_CCW)) << "states return to their defaults";
  managed->Release();  // managed textures survive a reset
}

TEST(GpuLifetimeTest, ResourcesOutliveTheDeviceReferenceInAnyOrder) {
  for (int order = 0; order < 3; ++order) {
    GpuPresentParams p;
    p.backBufferWidth = 8;
    p.backBufferHeight = 8;
    p.backBufferFormat = GPUFMT_X8R8G8B8;
    CGpuDevice* dev = nullptr;
    ASSERT_EQ(Gpu_CreateDevice(&p, 0, &dev), GPU_OK);
    CGpuTexture* bound = nullptr;
    dev->CreateTexture(4, 4, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &bound);
    dev->SetTexture(0, bound);
    bound->Release();  // the device holds the last reference
    CGpuSurface* bb = nullptr;
    dev->GetBackBuffer(&bb);
    CGpuTexture* kept = nullptr;
    dev->CreateTexture(4, 4, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &kept);
    // Under the sanitizers these orders show any use after free.
    if (order == 0) {
      dev->Release();
      bb->Release();
      kept->Release();
    } else if (order == 1) {
      dev->Release();
      kept->Release();
      bb->Release();
    } else {
      bb->Release();
      kept->Release();
      dev->Release();
    }
  }
}

TEST_F(GpuDeviceTest, RefusesZeroSizesAndBadRectangles) {
  CGpuTexture* t = nullptr;
  EXPECT_EQ(dev_->CreateTexture(0, 16, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t), GPU_ERR_INVALIDCALL);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(dev_->CreateTexture(16, -1, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t), GPU_ERR_INVALIDCALL);
  CGpuSurface* s = nullptr;
  EXPECT_EQ(dev_->CreateOffscreenPlainSurface(0, 0, GPUFMT_X8R8G8B8, GPUPOOL_DEFAULT, &s), GPU_ERR_INVALIDCALL);
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 8, GPUFMT_X8R8G8B8, GPUPOOL_DEFAULT, &s), GPU_OK);
  GpuRect empty{4, 4, 4, 8}, outside{0, 0, 9, 8};
  EXPECT_EQ(dev_->ColorFill(s, &empty, 0), GPU_ERR_INVALIDCALL);
  EXPECT_EQ(dev_->ColorFill(s, &outside, 0), GPU_ERR_INVALIDCALL);
  CGpuSurface* bb = nullptr;
  dev_->GetBackBuffer(&bb);
  EXPECT_EQ(dev_->StretchRect(bb, &empty, s, nullptr, GPUSTRETCH_NONE), GPU_ERR_INVALIDCALL);
  GpuLockedRect lr;
  EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), GPU_ERR_INVALIDCALL) << "the back buffer is not lockable";
  bb->Release();
  s->Release();
}

TEST_F(GpuDeviceTest, StretchRectCopiesAndScalesWithoutFiltering) {
  dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  GpuRect a{0, 0, 2, 2}, b{2, 0, 4, 2};
  dev_->Clear(1, &a, GPUCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  dev_->Clear(1, &b, GPUCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
  CGpuSurface* bb = nullptr;
  dev_->GetBackBuffer(&bb);
  CGpuSurface* off = nullptr;
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 2, GPUFMT_X8R8G8B8, GPUPOOL_DEFAULT, &off), GPU_OK);
  GpuRect src{0, 0, 4, 2};
  ASSERT_EQ(dev_->StretchRect(bb, &src, off, nullptr, GPUSTRETCH_NONE), GPU_OK);
  GpuRect back{10, 10, 18, 12};
  ASSERT_EQ(dev_->StretchRect(off, nullptr, bb, &back, GPUSTRETCH_NONE), GPU_OK);
  auto out = ReadBack();
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out[11 * 64 + 10 + x] & 0xFFFFFFu, x < 4 ? 0xFF0000u : 0x0000FFu) << x;
  off->Release();
  bb->Release();
}

// A strip of 1:1 cells drawn row by row (every cell's span on a row in the
// strip's order) equals the cells drawn one at a time, each whole: opaque
// copies, blended cells, cells whose colour changes down them, cells that
// overlap the next ones and cells clipped by the target, on every level, 1
// and several threads, in frames drawn draw by draw and by bands.
TEST_F(GpuDeviceTest, StripsOfOneToOneCellsDrawnRowByRowEqualTheCellsOneByOne) {
  Open(260, 140, GPUFMT_X8R8G8B8);
  std::mt19937 rng(61);
  std::vector<uint32_t> px(256 * 256);
  for (auto& p : px) p = rng();
  CGpuTexture* t = MakeTexture(256, 256, px);
  dev_->SetTexture(0, t);
  Filter(0, GPUTEXF_LINEAR);
  SelectArgs(dev_, 0, GPUTA_TEXTURE, GPUTA_DIFFUSE);
  std::vector<std::array<Vert, 4>> cells;
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 10; ++i) {
      const float x0 = -10.5f + 27.0f * static_cast<float>(i), y0 = -6.5f + 25.0f * static_cast<float>(j);
      const float w = (i + j) % 3 == 0 ? 40.0f : 27.0f, h = 25.0f + static_cast<float>(j % 2) * 9;
      const float tx = static_cast<float>(11 + 3 * i), ty = static_cast<float>(17 + 2 * j);
      uint32_t top = 0xFFFFFFFFu, bottom = 0xFFFFFFFFu;
      switch ((i * 7 + j) % 4) {
        case 1: top = bottom = 0x80FFFFFFu; break;
        case 2: top = 0xFFFFFFFFu, bottom = 0x10FFFFFFu; break;  // the checkers' ramp
        case 3: top = 0x30FFFFFFu, bottom = 0xE0FFFFFFu; break;
        default: break;
      }
      std::array<Vert, 4> q{Vert{x0, y0, 0, 1, top, 0, (x0 + 0.5f + tx) / 256, (y0 + 0.5f + ty) / 256},
                            Vert{x0 + w, y0, 0, 1, top, 0, (x0 + w + 0.5f + tx) / 256, (y0 + 0.5f + ty) / 256},
                            Vert{x0, y0 + h, 0, 1, bottom, 0, (x0 + 0.5f + tx) / 256, (y0 + h + 0.5f + ty) / 256},
                            Vert{x0 + w, y0 + h, 0, 1, bottom, 0, (x0 + w + 0.5f + tx) / 256,
                                 (y0 + h + 0.5f + ty) / 256}};
      cells.push_back(q);
    }
  std::vector<Vert> strip;
  for (const auto& q : cells) {
    if (!strip.empty()) {
      const Vert last = strip.back();
      strip.push_back(last);
      strip.push_back(q[0]);
    }
    strip.insert(strip.end(), q.begin(), q.end());
  }
  Gpu_SetWorkerThreads(1);
  Gpu_SetSimdLevel(GPUSIMD_SCALAR);
  dev_->Clear(1, std::vector<GpuRect>{{0, 0, 260, 140}}.data(), GPUCLEAR_TARGET, 0xFF405060u, 1.0f, 0);
  for (const auto& q : cells) ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q.data(), sizeof(Vert)), GPU_OK);
  const auto oneByOne = ReadBack();
  for (int threads : {1, 4}) {
    for (GpuFrameBanding banding : {GPUBANDING_NEVER, GPUBANDING_ALWAYS}) {
      Gpu_SetWorkerThreads(threads);
      Gpu_SetFrameBanding(banding);
      for (GpuSimdLevel level : vstest::SimdLevels()) {
        Gpu_SetSimdLevel(level);
        dev_->ResetStats();
        dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF405060u, 1.0f, 0);
        ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(strip.size() - 2), strip.data(),
                                        sizeof(Vert)),
                  GPU_OK);
        EXPECT_EQ(ReadBack(), oneByOne) << "threads " << threads << " banding " << banding << " level " << level;
        EXPECT_GE(dev_->GetStats().fastQuads, 40u);  // the cells on the target
      }
    }
  }
  Gpu_SetFrameBanding(GPUBANDING_AUTO);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// Cells of a strip side by side whose texels carry on from one to the next,
// in runs of one colour, of one ramp down them (one colour a row), of ramps
// whose colour changes only in alpha or also in colour, between cells that
// overlap their neighbours or take texels from elsewhere, a row of one ramp
// in every other cell, opaque between, side by side then apart, and a row of cells
// all of one ramp whose kernel changes a few rows down: the 1:1 rows that
// draw such runs as one span a row, and a row's spans of one kernel as one
// list, equal the general path, for both sprite forms of stage 0, on every
// level, 1 and several threads, drawn at once, draw by draw and by bands.
TEST_F(GpuDeviceTest, RunsOfOneToOneCellsSideBySideEqualTheGeneralPath) {
  Open(220, 120, GPUFMT_X8R8G8B8);
  std::mt19937 rng(83);
  std::vector<uint32_t> px(256 * 256);
  for (auto& p : px) p = rng();
  for (int i = 0; i < 256 * 40; ++i) px[i] |= 0xFF000000u;  // opaque rows, the rest any alpha
  CGpuTexture* t = MakeTexture(256, 256, px);
  dev_->SetTexture(0, t);
  Filter(0, GPUTEXF_LINEAR);
  struct Look {
    uint32_t top, bottom;
  };
  const Look looks[] = {{0xFFFFFFFFu, 0xFFFFFFFFu}, {0x80FFFFFFu, 0x80FFFFFFu}, {0xFFFFFFFFu, 0x10FFFFFFu},
                        {0x30FFFFFFu, 0xE0FFFFFFu}, {0xC0FF8040u, 0x40FF8040u}, {0xFFFFFFFFu, 0xFF806040u},
                        {0x60204080u, 0x60204080u}};
  std::vector<Vert> strip;
  int cells = 0;
  for (int j = 0; j < 6; ++j) {
    const float y0 = -3.5f + 19.0f * static_cast<float>(j), h = 19.0f;
    const float ty = static_cast<float>(9 + 23 * j);
    for (int i = 0; i < 14; ++i) {
      // Runs of three cells of one look, the texels carrying on along the row;
      // the last row of cells all modulated, white only in its last rows.
      // The row before it one ramp in every other cell, opaque between, the
      // cells side by side, then apart (the ramp's rows worked out once for
      // all its cells; rows of cells that share no pixel drawn cell by cell).
      const Look& l = j == 5   ? Look{0x80F7F7F7u, 0xFFFFFFFFu}
                      : j == 4 ? (i % 2 == 0 ? Look{0xFFFFFFFFu, 0x10FFFFFFu} : Look{0xFFFFFFFFu, 0xFFFFFFFFu})
                               : looks[(i / 3 + j) % 7];
      float x0 = -7.5f + 16.0f * static_cast<float>(i), tx = 21.0f;
      if (i == 7 && j != 4) x0 -= 6.0f;  // over its left neighbour
      if (i == 10 && j % 2 == 0) tx += 7;  // texels from elsewhere
      const float w = j == 4 && i >= 7 ? 12.0f : 16.0f;
      const float u0 = (x0 + 0.5f + tx) / 256, u1 = (x0 + w + 0.5f + tx) / 256;
      const float v0 = (y0 + 0.5f + ty) / 256, v1 = (y0 + h + 0.5f + ty) / 256;
      const Vert q[4] = {Vert{x0, y0, 0, 1, l.top, 0, u0, v0}, Vert{x0 + w, y0, 0, 1, l.top, 0, u1, v0},
                         Vert{x0, y0 + h, 0, 1, l.bottom, 0, u0, v1}, Vert{x0 + w, y0 + h, 0, 1, l.bottom, 0, u1, v1}};
      if (!strip.empty()) {
        const Vert last = strip.back();
        strip.push_back(last);
        strip.push_back(q[0]);
      }
      strip.insert(strip.end(), std::begin(q), std::end(q));
      ++cells;
    }
  }
  auto draw = [&](bool recorded) {
    if (recorded) dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF405060u, 1.0f, 0);
    else dev_->Clear(1, std::vector<GpuRect>{{0, 0, 220, 120}}.data(), GPUCLEAR_TARGET, 0xFF405060u, 1.0f, 0);
    ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(strip.size() - 2), strip.data(),
                                    sizeof(Vert)),
              GPU_OK);
  };
  for (bool textureColour : {true, false}) {
    if (textureColour) {
      SelectArgs(dev_, 0, GPUTA_TEXTURE, GPUTA_DIFFUSE);
    } else {
      Modulate(0);
    }
    Gpu_SetWorkerThreads(1);
    Gpu_SetSimdLevel(GPUSIMD_SCALAR);
    Gpu_SetFastPathsEnabled(false);
    draw(false);
    const auto general = ReadBack();
    Gpu_SetFastPathsEnabled(true);
    for (int threads : {1, 4})
      for (GpuFrameBanding banding : {GPUBANDING_NEVER, GPUBANDING_ALWAYS})
        for (bool recorded : {false, true})
          for (GpuSimdLevel level : vstest::SimdLevels()) {
            Gpu_SetWorkerThreads(threads);
            Gpu_SetFrameBanding(banding);
            Gpu_SetSimdLevel(level);
            dev_->ResetStats();
            draw(recorded);
            EXPECT_EQ(ReadBack(), general) << "texture colour " << textureColour << " threads " << threads
                                           << " banding " << banding << " recorded " << recorded << " level " << level;
            EXPECT_GE(dev_->GetStats().fastQuads, static_cast<uint64_t>(cells) - 14);  // the cells on the target
          }
  }
  Gpu_SetFrameBanding(GPUBANDING_AUTO);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// A page's two passes of 1:1 cells drawn back to back again and again, each
// blending over what the last ones left: the heavier pass's run (two
// shares) and the lighter's (under two, over a quarter) that reaches the
// same rows are shared over the pool as a stream, by half bands, every
// thread taking the same bands in both; with cells of one colour and ramps
// down them, the target equals the passes drawn on one thread, on every
// level and 1, 3 and 8 threads.
TEST_F(GpuDeviceTest, PassesOfOneToOneCellsDrawnBackToBackEqualOneThread) {
  Open(1024, 320, GPUFMT_X8R8G8B8);
  std::mt19937 rng(97);
  std::vector<uint32_t> px(256 * 256);
  for (auto& p : px) p = rng();
  for (int i = 0; i < 256 * 256; i += 3) px[static_cast<size_t>(i)] &= 0x00FFFFFFu;  // clear texels among them
  CGpuTexture* t = MakeTexture(256, 256, px);
  dev_->SetTexture(0, t);
  Filter(0, GPUTEXF_LINEAR);
  // Four rows of 25 cells: 40 x 40 (the outline pass), then 40 x 10 in the
  // same rows (the face pass), the texels of each cell elsewhere.
  auto strip = [&](float height, float down, uint32_t colour, uint32_t rampTo) {
    std::vector<Vert> v;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 25; ++i) {
        const float x0 = 11.5f + 40.0f * static_cast<float>(i), y0 = 7.5f + 76.0f * static_cast<float>(j) + down;
        const float tx = static_cast<float>((i * 37 + j * 11) % 200), ty = static_cast<float>((i * 13 + j * 50) % 200);
        const float u0 = tx / 256, u1 = (tx + 40) / 256, v0 = ty / 256, v1 = (ty + height) / 256;
        const uint32_t bottom = i % 3 == 1 ? rampTo : colour;  // every third cell a ramp down it
        const Vert q[4] = {Vert{x0, y0, 0, 1, colour, 0, u0, v0}, Vert{x0 + 40, y0, 0, 1, colour, 0, u1, v0},
                           Vert{x0, y0 + height, 0, 1, bottom, 0, u0, v1},
                           Vert{x0 + 40, y0 + height, 0, 1, bottom, 0, u1, v1}};
        if (!v.empty()) {
          const Vert last = v.back();
          v.push_back(last);
          v.push_back(q[0]);
        }
        v.insert(v.end(), std::begin(q), std::end(q));
      }
    return v;
  };
  const std::vector<Vert> outline = strip(40, 0, 0xFFFFFFFFu, 0x30FFFFFFu),
                          face = strip(10, 15, 0xC0FFE0A0u, 0xFF806040u);
  auto draw = [&] {
    dev_->Clear(1, std::vector<GpuRect>{{0, 0, 1024, 320}}.data(), GPUCLEAR_TARGET, 0xFF405060u, 1.0f, 0);
    for (int k = 0; k < 12; ++k)
      for (const std::vector<Vert>* pass : {&outline, &face})
        ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(pass->size() - 2), pass->data(),
                                        sizeof(Vert)),
                  GPU_OK);
  };
  Gpu_SetWorkerThreads(1);
  Gpu_SetSimdLevel(GPUSIMD_SCALAR);
  draw();
  const auto oneThread = ReadBack();
  for (int threads : {1, 3, 8})
    for (GpuSimdLevel level : vstest::SimdLevels()) {
      Gpu_SetWorkerThreads(threads);
      Gpu_SetSimdLevel(level);
      dev_->ResetStats();
      draw();
      EXPECT_EQ(ReadBack(), oneThread) << "threads " << threads << " level " << level;
      EXPECT_EQ(dev_->GetStats().fastQuads, 12u * 200u);
    }
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// An upload from a system-memory texture copies what was written since its
// last upload: a new texture whole, a locked part alone, nothing when
// nothing was locked, and the whole again after a lock of all of it.
TEST_F(GpuDeviceTest, UpdateTextureCopiesWhatWasLockedSinceTheLastUpload) {
  CGpuTexture* sys = nullptr;
  CGpuTexture* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_SYSTEMMEM, &sys), GPU_OK);
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &rt), GPU_OK);
  CGpuSurface* rtLevel = nullptr;
  ASSERT_EQ(rt->GetSurfaceLevel(0, &rtLevel), GPU_OK);
  const GpuRect whole{0, 0, 8, 8};
  ASSERT_EQ(dev_->ColorFill(rtLevel, &whole, 0xFF111111u), GPU_OK);
  auto fill = [&](const GpuRect* r, uint32_t c) {
    GpuLockedRect lr;
    ASSERT_EQ(sys->LockRect(0, &lr, r, 0), GPU_OK);
    const GpuRect a = r ? *r : whole;
    for (int y = 0; y < a.bottom - a.top; ++y)
      for (int x = 0; x < a.right - a.left; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = c;
    sys->UnlockRect(0);
  };
  // What the default-pool texture holds, read by drawing it 1:1 as a copy.
  auto read = [&] {
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 0);
    dev_->SetTexture(0, rt);
    Filter(0, GPUTEXF_POINT);
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFFu);
    dev_->SetTexture(0, nullptr);
    dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
    const auto all = ReadBack();
    std::vector<uint32_t> px;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) px.push_back(all[y * 64 + x]);
    return px;
  };
  auto expect = [&](const std::vector<GpuRect>& parts, const std::vector<uint32_t>& colours, uint32_t rest) {
    std::vector<uint32_t> px(64, rest);
    for (size_t k = 0; k < parts.size(); ++k)
      for (int y = parts[k].top; y < parts[k].bottom; ++y)
        for (int x = parts[k].left; x < parts[k].right; ++x) px[y * 8 + x] = colours[k];
    return px;
  };
  ASSERT_EQ(dev_->UpdateTexture(sys, rt), GPU_OK);  // a new texture: all of it (zeros, opaque on this target)
  EXPECT_EQ(read(), std::vector<uint32_t>(64, 0xFF000000u));
  fill(nullptr, 0xFF222222u);
  const GpuRect part{2, 1, 5, 6};
  {
    GpuLockedRect lr;
    ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), GPU_OK);
    sys->UnlockRect(0);
  }
  ASSERT_EQ(dev_->UpdateTexture(sys, rt), GPU_OK);
  EXPECT_EQ(read(), std::vector<uint32_t>(64, 0xFF222222u));
  fill(&part, 0xFF333333u);
  const GpuRect part2{6, 6, 8, 8};
  fill(&part2, 0xFF444444u);
  ASSERT_EQ(dev_->ColorFill(rtLevel, &whole, 0xFF111111u), GPU_OK);
  ASSERT_EQ(dev_->UpdateTexture(sys, rt), GPU_OK);  // the box around both parts
  EXPECT_EQ(read(), expect({GpuRect{2, 1, 8, 8}, part, part2}, {0xFF222222u, 0xFF333333u, 0xFF444444u}, 0xFF111111u));
  ASSERT_EQ(dev_->ColorFill(rtLevel, &whole, 0xFF111111u), GPU_OK);
  ASSERT_EQ(dev_->UpdateTexture(sys, rt), GPU_OK);  // nothing locked since
  EXPECT_EQ(read(), std::vector<uint32_t>(64, 0xFF111111u));
  fill(nullptr, 0xFF555555u);
  ASSERT_EQ(dev_->UpdateTexture(sys, rt), GPU_OK);
  EXPECT_EQ(read(), std::vector<uint32_t>(64, 0xFF555555u));
  rtLevel->Release();
  rt->Release();
  sys->Release();
}

TEST(GpuSimdTest, StartUpSelectsTheBestLevelTheProcessorHas) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl");
  GpuSimdLevel want = !__builtin_cpu_supports("avx2") ? GPUSIMD_SSE2 : avx512 ? GPUSIMD_AVX512 : GPUSIMD_AVX2;
  EXPECT_EQ(Gpu_DetectedSimdLevel(), want);
  EXPECT_EQ(Gpu_ActiveSimdLevel(), want);
#endif
}

TEST(GpuSimdTest, BlendRowsOfEveryLevelEqualTheScalarReference) {
  std::mt19937 rng(7);
  const int n = 67;  // odd length: the vector loops and their tails
  std::vector<uint32_t> src(n), dst(n), ref(n), got(n);
  for (uint32_t sf = GPUBLEND_ZERO; sf <= GPUBLEND_INVDESTCOLOR; ++sf)
    for (uint32_t df = GPUBLEND_ZERO; df <= GPUBLEND_INVDESTCOLOR; ++df)
      for (GpuSimdLevel level : {GPUSIMD_SCALAR, GPUSIMD_SSE2, GPUSIMD_AVX2, GPUSIMD_AVX512}) {
        for (int i = 0; i < n; ++i) {
          src[i] = rng();
          dst[i] = rng();
        }
        if (level > Gpu_DetectedSimdLevel()) continue;
        Gpu_SetSimdLevel(level);
        GpuBlendSetup b{true, sf, df};
        uint32_t diffuse = rng();
        for (bool force : {false, true}) {
          ref = dst;
          got = dst;
          GpuBlend_ModulateRowScalar(ref.data(), src.data(), n, diffuse, force, b);
          GpuBlend_ModulateRow(got.data(), src.data(), n, diffuse, force, b);
          ASSERT_EQ(ref, got) << "modulate level " << level << " " << sf << "/" << df;
        }
        ref = dst;
        got = dst;
        GpuBlend_RowScalar(ref.data(), src.data(), n, b);
        GpuBlend_Row(got.data(), src.data(), n, b);
        ASSERT_EQ(ref, got) << "level " << level << " " << sf << "/" << df;
      }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

// The alpha-blend pair has its own kernels; every alpha meets every source
// and every destination value, plain and modulated, whole rows and tails,
// row by row and as one rectangle.
TEST(GpuSimdTest, AlphaBlendKernelsEqualTheScalarReferenceForEveryValue) {
  const int n = 256 * 256;
  std::vector<uint32_t> src(n), dst(n);
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      int i = a * 256 + c;
      src[i] = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(c) << 16 | static_cast<uint32_t>(255 - c) << 8 |
               static_cast<uint32_t>(c * 37 & 255);
      dst[i] = static_cast<uint32_t>(c * 11 & 255) << 24 | static_cast<uint32_t>(255 - c) << 16 |
               static_cast<uint32_t>(c) << 8 | static_cast<uint32_t>((c + a) & 255);
    }
  const GpuBlendSetup over{true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA};
  for (const vstest::RowsForm& form : vstest::RowsForms()) {
    const GpuSimdLevel level = vstest::UseRowsForm(form);
    SCOPED_TRACE(form.vbmi ? "with VBMI rows" : "without VBMI rows");
    for (uint32_t diffuse : {0xFFFFFFFFu, 0xC0FF80FFu, 0x7F102030u, 0x80FFFFFFu, 0x00FFFFFFu, 0x01FFFFFFu})
      for (bool force : {false, true}) {
        std::vector<uint32_t> ref = dst, rows = dst, rect = dst;
        GpuBlend_ModulateRowScalar(ref.data(), src.data(), n, diffuse, force, over);
        const int w = 253;  // rows that end inside a vector step
        for (int y = 0; y * w < n; ++y) {
          int m = std::min(w, n - y * w);
          GpuBlend_ModulateRow(rows.data() + y * w, src.data() + y * w, m, diffuse, force, over);
        }
        GpuBlend_ModulateRect(rect.data(), 256, src.data(), 256, 256, 256, diffuse, force, over);
        ASSERT_EQ(ref, rows) << "level " << level << " diffuse " << std::hex << diffuse << " force " << force;
        ASSERT_EQ(ref, rect) << "level " << level << " diffuse " << std::hex << diffuse << " force " << force;
      }
    std::vector<uint32_t> ref = dst, got = dst;
    GpuBlend_RowScalar(ref.data(), src.data(), n, over);
    GpuBlend_Row(got.data(), src.data(), n, over);
    ASSERT_EQ(ref, got) << "level " << level;
  }
  vstest::UseRowsForm({Gpu_DetectedSimdLevel(), true});
}

// The alpha pair's rows against the rounded formula itself, for every source
// channel, destination channel and alpha (all 256 x 256 x 256): colour
// channels see every (s, d, a), the alpha channel every (d, a). Rows end
// inside a vector step, so the tails are covered as well.
TEST(GpuSimdTest, AlphaBlendRowsEqualTheRoundedFormulaForEverySourceDestinationAndAlpha) {
  const int n = 256 * 256, w = 1021;
  std::vector<uint32_t> src(n), dst(n), want(n), got(n);
  const GpuBlendSetup over{true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA};
  for (const vstest::RowsForm& form : vstest::RowsForms()) {
    const GpuSimdLevel level = vstest::UseRowsForm(form);
    SCOPED_TRACE(form.vbmi ? "with VBMI rows" : "without VBMI rows");
    for (uint32_t a = 0; a < 256; ++a) {
      for (int i = 0; i < n; ++i) {
        const uint32_t s = static_cast<uint32_t>(i & 255), d = static_cast<uint32_t>(i >> 8);
        src[i] = a << 24 | s << 16 | (255 - s) << 8 | (s ^ 0x5A);
        dst[i] = d << 24 | (d ^ 0xA5) << 16 | d << 8 | (255 - d);
        uint32_t out = 0;
        for (int c = 0; c < 32; c += 8) {
          const uint32_t sc = src[i] >> c & 255, dc = dst[i] >> c & 255;
          out |= (GpuMul255(sc, a) + GpuMul255(dc, 255 - a)) << c;
        }
        want[i] = out;
      }
      got = dst;
      for (int x = 0; x < n; x += w) GpuBlend_Row(got.data() + x, src.data() + x, std::min(w, n - x), over);
      ASSERT_EQ(want, got) << "level " << level << " alpha " << a;
    }
  }
  vstest::UseRowsForm({Gpu_DetectedSimdLevel(), true});
}

// Texels made opaque under a white diffuse of every alpha (one alpha for a
// whole row, which the kernels may use): every source channel value meets
// every destination value, whole rows and tails, on every level.
TEST(GpuSimdTest, ConstantAlphaBlendRowsEqualTheScalarReferenceForEveryAlpha) {
  const int n = 256 * 256;
  std::vector<uint32_t> src(n), dst(n);
  for (int i = 0; i < n; ++i) {
    const uint32_t s = static_cast<uint32_t>(i & 255), d = static_cast<uint32_t>(i >> 8);
    src[i] = static_cast<uint32_t>(i * 7 & 255) << 24 | s << 16 | (255 - s) << 8 | s;
    dst[i] = d << 24 | d << 16 | (d ^ 0x5A) << 8 | d;
  }
  const GpuBlendSetup over{true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA};
  for (const vstest::RowsForm& form : vstest::RowsForms()) {
    const GpuSimdLevel level = vstest::UseRowsForm(form);
    SCOPED_TRACE(form.vbmi ? "with VBMI rows" : "without VBMI rows");
    for (uint32_t a = 0; a < 256; ++a)
      for (bool force : {true, false}) {
        const uint32_t diffuse = a << 24 | 0x00FFFFFFu;
        std::vector<uint32_t> ref = dst, rows = dst;
        GpuBlend_ModulateRowScalar(ref.data(), src.data(), n, diffuse, force, over);
        const int w = 253;  // rows that end inside a vector step
        for (int y = 0; y * w < n; ++y)
          GpuBlend_ModulateRow(rows.data() + y * w, src.data() + y * w, std::min(w, n - y * w), diffuse, force, over);
        ASSERT_EQ(ref, rows) << "level " << level << " alpha " << a << " force " << force;
      }
  }
  vstest::UseRowsForm({Gpu_DetectedSimdLevel(), true});
}

// Rows whose texels are clear and opaque in every mix, with a few of other
// alphas among them: the vector steps that keep or replace whole pixels by
// their alpha, and the ones next to them that blend.
TEST(GpuSimdTest, AlphaBlendRowsOfClearAndOpaqueTexelsEqualTheScalarReference) {
  std::mt19937 rng(29);
  const int n = 16 * 97 + 5;
  std::vector<uint32_t> src(n), dst(n);
  for (int i = 0; i < n; ++i) {
    const uint32_t pick = rng() % 16;
    const uint32_t a = pick < 7 ? 0 : pick < 15 ? 255 : rng() % 256;
    src[i] = a << 24 | (rng() & 0xFFFFFFu);
    dst[i] = rng();
  }
  // Runs of one kind as well: whole vectors all clear or all opaque.
  for (int i = 300; i < 364; ++i) src[i] &= 0x00FFFFFFu;
  for (int i = 400; i < 464; ++i) src[i] |= 0xFF000000u;
  const GpuBlendSetup over{true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA};
  for (const vstest::RowsForm& form : vstest::RowsForms()) {
    const GpuSimdLevel level = vstest::UseRowsForm(form);
    SCOPED_TRACE(form.vbmi ? "with VBMI rows" : "without VBMI rows");
    // Each row after one whose alphas vary everywhere as well (a row starts
    // with the streak of failed tests the last one ended with).
    std::vector<uint32_t> noise(1024), scratch(1024);
    for (uint32_t& v : noise) v = rng();
    for (int start : {0, 1, 5, 13})
      for (int m : {1, 7, 15, 16, 17, 33, n - 13}) {
        for (bool afterNoise : {false, true}) {
          SCOPED_TRACE(afterNoise ? "after a noise row" : "");
          std::vector<uint32_t> ref = dst, got = dst;
          GpuBlend_ModulateRowScalar(ref.data() + start, src.data() + start, m, 0xFFFFFFFFu, false, over);
          if (afterNoise) GpuBlend_ModulateRow(scratch.data(), noise.data(), 1024, 0xFFFFFFFFu, false, over);
          GpuBlend_ModulateRow(got.data() + start, src.data() + start, m, 0xFFFFFFFFu, false, over);
          ASSERT_EQ(ref, got) << "level " << level << " start " << start << " length " << m;
          if (afterNoise) GpuBlend_Row(scratch.data(), noise.data(), 1024, over);
          GpuBlend_Row(got.data() + start, src.data() + start, m, over);
          GpuBlend_RowScalar(ref.data() + start, src.data() + start, m, over);
          ASSERT_EQ(ref, got) << "level " << level << " start " << start << " length " << m;
        }
      }
  }
  vstest::UseRowsForm({Gpu_DetectedSimdLevel(), true});
}

TEST(GpuSimdTest, BilinearSpanEqualsScalarSamplerIncludingEdges) {
  std::mt19937 rng(3);
  const int w = 13, h = 9;
  std::vector<uint32_t> tex(w * h);
  for (auto& t : tex) t = rng();
  for (bool wrap : {false, true}) {
    GpuSpanSampler s{reinterpret_cast<const uint8_t*>(tex.data()), w * 4, w, h, wrap, wrap, false};
    std::vector<uint32_t> a(200), b(200);
    int64_t u = -3 * 65536 + 1234, v = -2 * 65536 + 777, du = 20000, dv = 7000;
    GpuSample_BilinearSpanScalar(s, u, v, du, dv, 200, a.data());
    GpuSample_BilinearSpan(s, u, v, du, dv, 200, b.data());
    EXPECT_EQ(a, b) << "wrap " << wrap;
  }
  // Mostly inside a larger texture: the gathering path, its groups at the edges and its tail.
  const int bw = 64, bh = 48;
  std::vector<uint32_t> big(bw * bh);
  for (auto& t : big) t = static_cast<uint32_t>(rng());
  for (Gpu_SetSimdLevel(GPUSIMD_AVX512); Gpu_ActiveSimdLevel() >= GPUSIMD_SSE2;
       Gpu_SetSimdLevel(static_cast<GpuSimdLevel>(Gpu_ActiveSimdLevel() - 1))) {
    GpuSpanSampler s{reinterpret_cast<const uint8_t*>(big.data()), bw * 4, bw, bh, false, true, true};
    std::vector<uint32_t> a(203), b(203);
    GpuSample_BilinearSpanScalar(s, 70000, 40 * 65536 + 999, 19000, 4100, 203, a.data());
    GpuSample_BilinearSpan(s, 70000, 40 * 65536 + 999, 19000, 4100, 203, b.data());
    EXPECT_EQ(a, b) << "level " << Gpu_ActiveSimdLevel();
    if (Gpu_ActiveSimdLevel() == GPUSIMD_SSE2) break;
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

// The one-texel-per-pixel row sampler (glyphs, outline taps) against the span
// sampler it stands for: every weight pattern, rows addressed at the edges,
// lengths through the vector groups and their masked tails.
TEST(GpuSimdTest, BilinearRowEqualsSpanSamplerAtOneTexelPerPixel) {
  std::mt19937 rng(9);
  const int w = 61, h = 7;
  std::vector<uint32_t> tex(w * h);
  for (auto& t : tex) t = rng();
  for (GpuSimdLevel level : vstest::SimdLevels()) {
    Gpu_SetSimdLevel(level);
    for (bool wrap : {false, true})
      for (bool force : {false, true}) {
        GpuSpanSampler s{reinterpret_cast<const uint8_t*>(tex.data()), w * 4, w, h, wrap, wrap, force};
        for (uint32_t fx : {0u, 1u, 128u, 255u})
          for (uint32_t fy : {0u, 77u, 255u})
            for (int y0 : {-1, 0, 3, h - 1})
              for (int n : {1, 7, 8, 9, 23, 60}) {
                int x0 = static_cast<int>(rng() % static_cast<uint32_t>(w - n + 1));
                if (fx && x0 + n >= w) x0 = w - n - 1;
                int ya = wrap ? (y0 + h) % h : std::clamp(y0, 0, h - 1);
                int yb = wrap ? (y0 + 1) % h : std::clamp(y0 + 1, 0, h - 1);
                std::vector<uint32_t> want(n), got(n, 0xDEADBEEFu);
                int64_t u = (int64_t{x0} * 256 + fx) << 8, v = (int64_t{y0} * 256 + fy) << 8;
                GpuSample_BilinearSpanScalar(s, u, v, 65536, 0, n, want.data());
                GpuSample_BilinearRow(s, x0, ya, yb, fx, fy, n, got.data());
                ASSERT_EQ(want, got) << "level " << level << " fx " << fx << " fy " << fy << " y0 " << y0 << " n " << n;
              }
      }
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

// The one-pass sample-and-blend rows equal the texel-row sampler followed by
// the fused modulate-blend rows, for every diffuse alpha of a colour white
// diffuse, both sprite forms, both kinds of texture, every weight kind and
// lengths around the vector steps, and the one-pass samples alone equal the
// sampler's; levels without the kernels write nothing.
TEST(GpuSimdTest, SampledAndBlendedRowsEqualTheSamplerThenTheBlendRows) {
  std::mt19937 rng(41);
  const int w = 80, h = 5;
  std::vector<uint32_t> tex(w * h);
  for (auto& t : tex) {
    t = rng();
    if (rng() % 4 == 0) t &= 0x00FFFFFFu;
    else if (rng() % 3 == 0) t |= 0xFF000000u;
  }
  const GpuBlendSetup over{true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA};
  for (GpuSimdLevel level : vstest::SimdLevels()) {
    Gpu_SetSimdLevel(level);
    for (bool x8 : {false, true}) {
      const GpuSpanSampler s{reinterpret_cast<const uint8_t*>(tex.data()), w * 4, w, h, false, false, x8};
      for (bool forced : {false, true})
        for (uint32_t a = 0; a < 256; ++a)
          for (uint32_t fx : {0u, 1u, 100u, 255u})
            for (uint32_t fy : {0u, 128u}) {
              const int n = 1 + static_cast<int>(rng() % 40);
              const int x0 = static_cast<int>(rng() % static_cast<uint32_t>(w - n - 1));
              const int ya = static_cast<int>(rng() % h), yb = (ya + 1) % h;
              const uint32_t diffuse = a << 24 | 0xFFFFFFu;
              std::vector<uint32_t> dst(n + 2), samples(n);
              for (auto& d : dst) d = rng();
              std::vector<uint32_t> want = dst, got = dst;
              GpuSample_BilinearRow(s, x0, ya, yb, fx, fy, n, samples.data());
              GpuBlend_ModulateRow(want.data() + 1, samples.data(), n, diffuse, forced, over);
              const bool drawn = GpuSampleBlend_OverRow(s, x0, ya, yb, fx, fy, n, got.data() + 1, diffuse, forced);
              ASSERT_EQ(drawn, level >= GPUSIMD_AVX2);
              // The samples alone, at the level that has them in one pass.
              std::vector<uint32_t> copied = dst;
              const bool copies = GpuSampleBlend_CopyRow(s, x0, ya, yb, fx, fy, n, copied.data() + 1);
              ASSERT_EQ(copies, level >= GPUSIMD_AVX512);
              std::vector<uint32_t> wantCopy = dst;
              if (copies) std::copy(samples.begin(), samples.end(), wantCopy.begin() + 1);
              ASSERT_EQ(wantCopy, copied) << "level " << level << " x8 " << x8 << " fx " << fx << " fy " << fy << " n " << n;
              if (!drawn) {
                ASSERT_EQ(got, dst);
                continue;
              }
              ASSERT_EQ(want, got) << "level " << level << " x8 " << x8 << " forced " << forced << " alpha " << a
                                   << " fx " << fx << " fy " << fy << " n " << n;
            }
    }
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

// Scaled spans along a texel row sampled and blended in one pass (the
// AVX-512 level, for the texture's colour with the diffuse's alpha under the
// alpha pair) against the span sampler's samples then the blend rows: every
// alpha, with other diffuses and blend pairs beside it that the one pass must
// leave to the two (nothing drawn), magnified, at about a texel a pixel and
// sideways out of the texture, long spans and short, the same starts again
// (kept columns) and new ones, every level.
TEST(GpuSimdTest, SampledAndBlendedScaledSpansEqualTheSamplerThenTheBlendRows) {
  std::mt19937 rng(43);
  const int w = 256, h = 9;
  std::vector<uint32_t> tex(w * h);
  for (auto& t : tex) t = rng();
  const GpuBlendSetup over{true, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA};
  const GpuBlendSetup others[] = {{false, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA},
                                  {true, GPUBLEND_SRCALPHA, GPUBLEND_ONE},
                                  {true, GPUBLEND_ONE, GPUBLEND_ZERO}};
  const int64_t starts[] = {3 * 65536 + 1234, -2 * 65536 - 77, 200 * 65536 + 40000};
  for (GpuSimdLevel level : vstest::SimdLevels()) {
    Gpu_SetSimdLevel(level);
    for (bool x8 : {true, false}) {
      const GpuSpanSampler s{reinterpret_cast<const uint8_t*>(tex.data()), w * 4, w, h, false, false, x8};
      for (int trial = 0; trial < 1200; ++trial) {
        const uint32_t a = static_cast<uint32_t>(trial % 256);
        uint32_t diffuse = a << 24 | 0xFFFFFFu;
        GpuBlendSetup blend = over;
        bool forced = true;
        if (trial % 7 == 3) diffuse = 0xFFFFFFFFu;         // all white: copies
        if (trial % 7 == 5) diffuse = a << 24 | 0xFFFEFFu;  // not white
        if (trial % 11 == 4) blend = others[trial % 3];
        if (trial % 13 == 6) forced = false;
        const int64_t du = trial % 5 == 0 ? 65536 : static_cast<int64_t>(15000 + rng() % 50537);
        const int64_t u = trial % 3 == 0 ? starts[trial % 9 / 3] : static_cast<int64_t>(rng() % (260u * 65536)) - 2 * 65536;
        const int64_t v = static_cast<int64_t>(rng() % (uint32_t(h + 2) * 65536)) - 65536;
        const int n = trial % 4 == 0 ? 8 + static_cast<int>(rng() % 16) : 8 + static_cast<int>(rng() % 300);
        std::vector<uint32_t> dst(n + 2), samples(n);
        for (auto& d : dst) d = rng();
        std::vector<uint32_t> want = dst, got = dst;
        GpuSample_BilinearSpan(s, u, v, du, 0, n, samples.data());
        GpuBlend_ModulateRow(want.data() + 1, samples.data(), n, diffuse, forced, blend);
        const bool drawn = GpuSample_BilinearSpanBlend(s, u, v, du, 0, n, got.data() + 1, diffuse, forced, blend);
        const bool fused = level >= GPUSIMD_AVX512 && forced && blend.enable && blend.src == GPUBLEND_SRCALPHA &&
                           blend.dest == GPUBLEND_INVSRCALPHA && diffuse != 0xFFFFFFFFu &&
                           (diffuse & 0xFFFFFFu) == 0xFFFFFFu;
        ASSERT_EQ(drawn, fused) << "level " << level << " trial " << trial;
        if (!drawn) {
          ASSERT_EQ(got, dst);
          continue;
        }
        ASSERT_EQ(want, got) << "level " << level << " x8 " << x8 << " alpha " << a << " u " << u << " du " << du
                             << " v " << v << " n " << n;
      }
    }
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

// The outline program's kernel runs several pixels at a time; each pixel must
// come out as when it runs alone (the one-pixel loop), whatever the alphas.
TEST(GpuShaderKernelTest, FourSampleKernelSpansEqualSinglePixels) {
  const char* src =
      "ps_1_1\ntex t0\ntex t1\ntex t2\ntex t3\nmov r0.rgb, v0\nmov r0.a, t0\nmad_sat r0.a, t1, v0, r0\n"
      "mad_sat r0.a, t2, v0, r0\nmad_sat r0.a, t3, v0, r0\nmul r0.a, r0, v0\n";
  std::vector<uint32_t> tokens;
  ASSERT_TRUE(Gpu_AssembleShader(src, std::strlen(src), &tokens, nullptr));
  GpuShaderProgram p;
  ASSERT_TRUE(GpuShader_Decode(tokens.data(), tokens.size(), &p));
  ASSERT_EQ(p.kernel, GPUKERNEL_FOUR_SAMPLE_ALPHA);
  std::mt19937 rng(21);
  const int n = 1031;
  std::vector<uint32_t> dif(n), t[4], span(n), one(n);
  for (auto& v : t) v.resize(n);
  for (int i = 0; i < n; ++i) {
    dif[i] = i < 256 ? static_cast<uint32_t>(i) << 24 | rng() >> 8 : rng();
    for (int k = 0; k < 4; ++k) t[k][i] = i % 5 == k ? static_cast<uint32_t>(i * 7 % 256) << 24 : rng();
  }
  const uint32_t* tex[4] = {t[0].data(), t[1].data(), t[2].data(), t[3].data()};
  GpuShader_RunSpan(p, true, n, dif.data(), tex, span.data());
  for (int i = 0; i < n; ++i) {
    const uint32_t* px[4] = {tex[0] + i, tex[1] + i, tex[2] + i, tex[3] + i};
    GpuShader_RunSpan(p, true, 1, &dif[i], px, &one[i]);
  }
  EXPECT_EQ(span, one);
  // A stage left unbound: the interpreter's white, not a read of nothing.
  const uint32_t* partial[4] = {tex[0], tex[1], nullptr, tex[3]};
  GpuShader_RunSpan(p, true, n, dif.data(), partial, span.data());
  GpuShader_RunSpan(p, false, n, dif.data(), partial, one.data());
  EXPECT_EQ(span, one);
}

// The integer two-texture blend against the program's float arithmetic, on
// every weight and pair of channel values, at every level, with the diffuse
// per pixel and as one colour.
TEST(GpuShaderKernelTest, TwoTextureBlendEqualsItsFloatFormForEveryInput) {
  const int n = 65536 + 5;  // a tail after the vector groups
  std::vector<uint32_t> a(n), b(n), dif(n), want(n), got(n);
  for (int i = 0; i < n; ++i) {
    a[i] = static_cast<uint32_t>(i & 255) * 0x01010101u;
    b[i] = static_cast<uint32_t>((i >> 8) & 255) * 0x01010101u;
  }
  for (GpuSimdLevel level : vstest::SimdLevels()) {
    Gpu_SetSimdLevel(level);
    for (uint32_t v = 0; v < 256; ++v) {
      std::fill(dif.begin(), dif.end(), v * 0x01010101u);
      GpuKernel_TwoTextureBlendFloat(n, dif.data(), a.data(), b.data(), want.data());
      GpuKernel_TwoTextureBlend(n, dif.data(), 0, a.data(), b.data(), got.data());
      ASSERT_EQ(want, got) << "weight " << v << " level " << level;
      GpuKernel_TwoTextureBlend(n, nullptr, v * 0x01010101u, a.data(), b.data(), got.data());
      ASSERT_EQ(want, got) << "one colour, weight " << v << " level " << level;
    }
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

// Texture colour with the diffuse alpha (the transition tiles' set-up) takes
// the fused rows and the 1:1 quad; it must give the stages' own pixels.
TEST_F(GpuDeviceTest, TextureColourWithDiffuseAlphaEqualsTheStagesOnEveryPath) {
  Open(96, 80, GPUFMT_X8R8G8B8);
  std::mt19937 rng(17);
  std::vector<uint32_t> px(64 * 64);
  for (auto& p : px) p = rng();
  for (GpuFormat f : {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8}) {
    CGpuTexture* t = MakeTexture(64, 64, px, f);
    dev_->SetTexture(0, t);
    SelectArgs(dev_, 0, GPUTA_TEXTURE, GPUTA_DIFFUSE);
    Filter(0, GPUTEXF_LINEAR);
    auto scene = [&](bool fast, GpuSimdLevel level) {
      Gpu_SetFastPathsEnabled(fast);
      Gpu_SetSimdLevel(level);
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF406080u, 1.0f, 0);
      for (uint32_t c : {0xFFFFFFFFu, 0x80FFFFFFu, 0x3F102030u}) {
        Quad(3.5f, 5.5f, 3.5f + 64, 5.5f + 64, c);  // 1:1
        Quad(20.5f, 2.5f, 20.5f + 64, 2.5f + 60, c, 0, 4.0f / 64, 1, 1);  // 1:1 in x, offset rows
        Quad(10.0f, 10.0f, 90.0f, 77.0f, c);  // scaled
      }
      return ReadBack();
    };
    auto ref = scene(false, GPUSIMD_SCALAR);
    EXPECT_EQ(ref, scene(true, GPUSIMD_SCALAR)) << "format " << f;
    EXPECT_EQ(ref, scene(true, Gpu_DetectedSimdLevel())) << "format " << f;
    dev_->SetTexture(0, nullptr);
    t->Release();
  }
}

class GpuReferenceTest : public GpuDeviceTest {
 protected:
  // Draws the same rotated, scaled, tinted quads with the given settings.
  std::vector<uint32_t> Scene(bool fast, int threads, GpuSimdLevel level) {
    Gpu_SetFastPathsEnabled(fast);
    Gpu_SetWorkerThreads(threads);
    Gpu_SetSimdLevel(level);
    dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
    std::mt19937 rng(11);
    for (int k = 0; k < 6; ++k) {
      float a = 0.3f + k, s = 20.0f + 9 * k, cx = 100.0f + 30 * k, cy = 120.0f + 11 * k;
      uint32_t c[4] = {static_cast<uint32_t>(rng()) | 0x40000000u, static_cast<uint32_t>(rng()) | 0x40000000u,
                       static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
      if (k >= 4) c[1] = c[2] = c[3] = c[0];  // one colour: the fused modulate-and-blend spans
      float ca = std::cos(a) * s, sa = std::sin(a) * s;
      Vert q[4] = {{cx - ca + sa, cy - sa - ca, 0, 1, c[0], 0, -0.2f, -0.1f},
                   {cx + ca + sa, cy + sa - ca, 0, 1, c[1], 0, 1.3f, -0.1f},
                   {cx - ca - sa, cy - sa + ca, 0, 1, c[2], 0, -0.2f, 1.2f},
                   {cx + ca - sa, cy + sa + ca, 0, 1, c[3], 0, 1.3f, 1.2f}};
      Filter(0, GPUTEXF_LINEAR, k % 2 ? GPUTADDRESS_WRAP : GPUTADDRESS_CLAMP);
      dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert));
    }
    Filter(0, GPUTEXF_POINT);
    Quad(9.5f, 300.5f, 9.5f + 200, 300.5f + 150, 0xC0FFFFFFu, 0.25f, 0.125f, 0.25f + 200.0f / 256, 0.125f + 150.0f / 256);
    return ReadBack();
  }
};

TEST_F(GpuReferenceTest, FastPathsStayWithinOneStepOfReferenceAndThreadsChangeNothing) {
  Open(400, 480, GPUFMT_X8R8G8B8);
  std::mt19937 rng(5);
  std::vector<uint32_t> px(256 * 256);
  for (auto& p : px) p = rng();
  CGpuTexture* t = MakeTexture(256, 256, px);
  dev_->SetTexture(0, t);
  GpuSimdLevel best = Gpu_DetectedSimdLevel();
  auto ref = Scene(false, 1, GPUSIMD_SCALAR);
  auto fast1 = Scene(true, 1, best);
  auto fast8 = Scene(true, 8, best);
  auto fastScalar = Scene(true, 3, GPUSIMD_SCALAR);
  EXPECT_EQ(fast1, fast8) << "thread count must not change pixels";
  EXPECT_EQ(fast1, fastScalar) << "SIMD level must not change pixels";
  EXPECT_EQ(ref, Scene(false, 8, best)) << "the reference is deterministic too";
  int off = 0;
  for (size_t i = 0; i < ref.size(); ++i)
    for (int sh = 0; sh < 24; sh += 8) {
      int d = std::abs(static_cast<int>((ref[i] >> sh) & 255) - static_cast<int>((fast1[i] >> sh) & 255));
      ASSERT_LE(d, 2) << "pixel " << i;  // a 1/256-texel tie over noise
      off += d != 0;
    }
  EXPECT_LT(off, static_cast<int>(ref.size() / 100));
  dev_->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GpuDeviceTest, DrawsIntoSixteenBitBackBuffers) {
  Open(8, 8, GPUFMT_R5G6B5);
  SelectArgs(dev_, 0, GPUTA_DIFFUSE, GPUTA_DIFFUSE);
  dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
  Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFF0000u);
  auto out = ReadBack();
  EXPECT_EQ(out[0], 0xFFFF0000u);
  EXPECT_EQ(out[4], 0xFF000000u);
}

TEST_F(GpuDeviceTest, LineListDrawsHalfOpenSpans) {
  SelectArgs(dev_, 0, GPUTA_DIFFUSE, GPUTA_DIFFUSE);
  dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
  Vert l[2] = {{2, 5, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {10, 5, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
  dev_->DrawPrimitiveUP(GPUPT_LINELIST, 1, l, sizeof(Vert));
  auto out = ReadBack();
  for (int x = 0; x < 16; ++x) EXPECT_EQ(out[5 * 64 + x] == 0xFFFFFFFFu, x >= 2 && x < 10) << x;
}

}  // namespace

namespace {

// The row kernels added for the shaded spans: a diffuse that changes along
// the span, the opaque copy and the two-texture blend, on every level and at
// every length up to a few vectors (so every tail is met).
TEST(GpuSimdTest, VaryingModulateOpaqueCopyAndTwoTextureRowsEqualTheScalarFormsAtEveryLength) {
  std::mt19937 rng(23);
  for (GpuSimdLevel level : vstest::SimdLevels()) {
    Gpu_SetSimdLevel(level);
    for (int n = 0; n <= 41; ++n) {
      std::vector<uint32_t> tex(n), dif(n), a(n), b(n), ref(n + 1, 0xDEADBEEFu), got(n + 1, 0xDEADBEEFu);
      for (int i = 0; i < n; ++i) {
        tex[i] = rng();
        // Runs of clear and opaque texels too (the alpha pair skips their arithmetic).
        const int run = (i / 5 + n) % 3;
        if (run == 0) tex[i] &= 0x00FFFFFFu;
        if (run == 1) tex[i] |= 0xFF000000u;
        dif[i] = rng();
        a[i] = rng();
        b[i] = rng();
      }
      for (uint32_t orTex : {0u, 0xFF000000u})
        for (uint32_t orDif : {0u, 0x00FFFFFFu}) {
          GpuBlend_ModulateVarRowScalar(ref.data(), tex.data(), dif.data(), n, orTex, orDif);
          GpuBlend_ModulateVarRow(got.data(), tex.data(), dif.data(), n, orTex, orDif);
          ASSERT_EQ(ref, got) << "modulate, level " << level << " n " << n;
        }
      // Blend rows of every pair at this length: whole vectors, and a tail
      // done as a vector overlapping them.
      for (uint32_t sf = GPUBLEND_ZERO; sf <= GPUBLEND_INVDESTCOLOR; ++sf)
        for (uint32_t df = GPUBLEND_ZERO; df <= GPUBLEND_INVDESTCOLOR; ++df) {
          const GpuBlendSetup bl{true, sf, df};
          std::vector<uint32_t> r1(b), g1(b);
          r1.push_back(0xDEADBEEFu);
          g1.push_back(0xDEADBEEFu);
          GpuBlend_RowScalar(r1.data(), tex.data(), n, bl);
          GpuBlend_Row(g1.data(), tex.data(), n, bl);
          ASSERT_EQ(r1, g1) << "blend " << sf << "/" << df << " level " << level << " n " << n;
          r1.assign(b.begin(), b.end());
          g1.assign(b.begin(), b.end());
          GpuBlend_ModulateRowScalar(r1.data(), tex.data(), n, dif.empty() ? 0u : dif[0], false, bl);
          GpuBlend_ModulateRow(g1.data(), tex.data(), n, dif.empty() ? 0u : dif[0], false, bl);
          ASSERT_EQ(r1, g1) << "modulate " << sf << "/" << df << " level " << level << " n " << n;
        }
      for (bool constant : {false, true}) {
        const uint32_t w = rng();
        for (int i = 0; i < n; ++i) {
          uint32_t o = 0;
          for (int sh = 0; sh < 32; sh += 8) {
            const uint32_t v = ((constant ? w : dif[i]) >> sh) & 255;
            const uint32_t x = v * ((a[i] >> sh) & 255) + (255 - v) * ((b[i] >> sh) & 255) + 128;
            o |= ((x + (x >> 8)) >> 8) << sh;
          }
          ref[i] = o;
        }
        GpuKernel_TwoTextureBlend(n, constant ? nullptr : dif.data(), w, a.data(), b.data(), got.data());
        ASSERT_EQ(ref, got) << "two textures, level " << level << " n " << n;
        ASSERT_EQ(got[n], 0xDEADBEEFu) << "wrote past the row";
      }
    }
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

// The block forms of the row kernels (a kernel over several rows in one
// call, each with its own diffuse) against their row kernel called row by
// row: every pair plain and modulated, the alpha pair's white-diffuse forms,
// the opaque copy; rows apart in memory with guards between them, widths
// around the vector sizes, diffuses that change only in alpha down the block
// (a ramp) and ones that change everywhere.
TEST(GpuSimdTest, BlockRowKernelsEqualTheirRowKernelRowByRow) {
  std::mt19937 rng(41);
  constexpr uint32_t kGuard = 0xDEADBEEFu;
  for (const vstest::RowsForm& form : vstest::RowsForms()) {
    const GpuSimdLevel level = vstest::UseRowsForm(form);
    SCOPED_TRACE(form.vbmi ? "with VBMI rows" : "without VBMI rows");
    for (int n : {0, 1, 7, 15, 16, 17, 31, 32, 33, 67}) {
      for (int rows : {1, 3, 8}) {
        const size_t dstStride = static_cast<size_t>(n) + 5, texStride = static_cast<size_t>(n) + 3;
        std::vector<uint32_t> tex(texStride * rows), dst(dstStride * rows + 1, kGuard);
        for (uint32_t& t : tex) t = rng();
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < n; ++x) {
            dst[y * dstStride + x] = rng();
            // Runs of clear and opaque texels too (the alpha pair skips their arithmetic).
            if ((x / 4 + y) % 3 == 0) tex[y * texStride + x] &= 0x00FFFFFFu;
            if ((x / 4 + y) % 3 == 1) tex[y * texStride + x] |= 0xFF000000u;
          }
        auto check = [&](const GpuModulateRows& k, const uint32_t* diffuse, const char* what) {
          std::vector<uint32_t> want = dst, got = dst;
          for (int y = 0; y < rows; ++y)
            k.fn(want.data() + y * dstStride, tex.data() + y * texStride, n, diffuse[y], k.orMask);
          k.rowsFn(got.data(), dstStride, tex.data(), texStride, n, rows, diffuse, k.orMask);
          ASSERT_EQ(want, got) << what << ", level " << level << " n " << n << " rows " << rows;
        };
        for (uint32_t sf = GPUBLEND_ZERO; sf <= GPUBLEND_INVDESTCOLOR; ++sf)
          for (uint32_t df = GPUBLEND_ZERO; df <= GPUBLEND_INVDESTCOLOR; ++df) {
            const GpuBlendSetup bl{true, sf, df};
            for (bool force : {false, true}) {
              uint32_t ramp[8], any[8];
              const uint32_t base = (sf + df) % 2 == 0 ? 0x00FFFFFFu : (rng() & 0x00FFFFFFu);
              for (int y = 0; y < 8; ++y) {
                ramp[y] = base | static_cast<uint32_t>(y * 36) << 24;
                any[y] = rng();
              }
              // Chosen for the first row: a ramp keeps the kernel, as the frames do.
              const GpuModulateRows k = GpuBlend_ChooseModulate(ramp[0], force, bl);
              if (k.kind == GpuModulateRows::kRow) check(k, ramp, "ramp");
              const GpuModulateRows m = GpuBlend_ChooseModulate(any[0] & 0xFEFFFFFFu, force, bl);
              if (m.kind == GpuModulateRows::kRow) {
                // Any diffuse the chosen row kernel takes (one that is not all white).
                for (uint32_t& d : any) d &= 0xFEFFFFFFu;
                if (m.fn == GpuBlend_ChooseModulate(any[1], force, bl).fn) check(m, any, "any");
              }
              const GpuModulateRows w = GpuBlend_ChooseModulate(0xFFFFFFFFu, false, bl);
              if (w.kind == GpuModulateRows::kRow) {
                const uint32_t white[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
                check(w, white, "plain");
              }
            }
          }
        std::vector<uint32_t> want = dst, got = dst;
        const GpuRowKernels& k = *GpuRows_Active();
        for (int y = 0; y < rows; ++y) k.copyOpaque(want.data() + y * dstStride, tex.data() + y * texStride, n);
        k.copyOpaqueRows(got.data(), dstStride, tex.data(), texStride, n, rows);
        ASSERT_EQ(want, got) << "opaque copy, level " << level << " n " << n << " rows " << rows;
        ASSERT_EQ(got.back(), kGuard);
      }
    }
  }
  vstest::UseRowsForm({Gpu_DetectedSimdLevel(), true});
}

// The diffuse planes' vector form against the scalar one: random planes,
// flat channels, huge and non-finite values (which clamp the same way).
TEST(GpuSimdTest, DiffusePlanesOfEveryLevelEqualTheScalarForm) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> val(-300.0, 600.0), slope(-3.0, 3.0);
  for (GpuSimdLevel level : vstest::SimdLevels()) {
    Gpu_SetSimdLevel(level);
    for (int trial = 0; trial < 400; ++trial) {
      GpuColourPlanes p{};
      for (int k = 0; k < 4; ++k) {
        p.a0[k] = val(rng);
        p.dx[k] = (trial % 5 == 0) ? 0.0 : slope(rng);
        p.dy[k] = slope(rng);
        if (trial % 7 == 0 && k == 2) p.a0[k] = 1e300;
        if (trial % 11 == 0 && k == 1) p.dx[k] = std::numeric_limits<double>::quiet_NaN();
        if (trial % 13 == 0 && k == 0) p.dx[k] = 1.0 / 255.0;  // a 255-pixel ramp: many ties at .5
        if (k != 1 || trial % 3) p.varying[p.count++] = k;
        else p.fixed |= 0x5Au << (8 * k);
      }
      const int32_t x0 = static_cast<int32_t>(rng() % 2000) - 500;
      const int n = 1 + static_cast<int>(rng() % 70);
      const double ox = x0 - 3.25, ry = static_cast<double>(static_cast<int32_t>(rng() % 600)) - 0.75;
      std::vector<uint32_t> ref(n), got(n + 1, 0xDEADBEEFu);
      GpuDiffuse_RowScalar(p, x0, ox, ry, n, ref.data());
      GpuDiffuse_Row(p, x0, ox, ry, n, got.data());
      got.pop_back();
      ASSERT_EQ(ref, got) << "level " << level << " trial " << trial;
    }
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

}  // namespace

// Quads that follow each other along rows, drawn as one strip (joined by
// repeated vertices) and one by one: the strip's rows are drawn in runs that
// join the quads' chunks where their texel positions carry on, each pixel
// keeping its own quad's diffuse. Exact 1:1 cells, a fractional offset,
// scaled cells and cells whose positions jump (so the runs must break),
// colour ramps along x and y, and overlapping quads (whose order must stay)
// all give the same pixels.
TEST_F(GpuDeviceTest, StripOfQuadsEqualsTheQuadsDrawnOneByOne) {
  Open(300, 120, GPUFMT_X8R8G8B8);
  std::mt19937 rng(41);
  std::vector<uint32_t> px(256 * 256);
  for (auto& p : px) p = rng();
  CGpuTexture* t = MakeTexture(256, 256, px);
  dev_->SetTexture(0, t);
  Filter(0, GPUTEXF_LINEAR);
  struct Cell {
    float x0, y0, x1, y1, u0, v0, u1, v1;
    uint32_t c[4];
  };
  auto cells = [&](int pattern) {
    std::vector<Cell> out;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 8; ++i) {
        const float w = 31.75f, x0 = 2.25f + w * i, y0 = 3.0f + 33.5f * j;
        float su = 1.0f, off = 0.0f;
        if (pattern == 1) off = 0.375f;                  // the same fractional texel offset everywhere
        if (pattern == 2) su = 1.0f + 0.07f * (i % 3);   // scaled: the steps differ between cells
        if (pattern == 4) off = 3.0f * i + 0.25f * (i % 2);  // same steps, positions jump between cells
        const float u0 = (w * i + 1 + off) / 256, v0 = (33.5f * j + 1) / 256;
        Cell c{x0, y0, x0 + w, y0 + 33.5f, u0, v0, u0 + su * w / 256, v0 + 33.5f / 256, {}};
        if (pattern == 5) {
          // Whole-pixel cells at 1:1, half of them one colour: the 1:1 path
          // draws those, the general path the rest, in the strip's order
          // (every second cell reaches into the next).
          const float px = 2.0f + 30.0f * i, py = 3.0f + 34.0f * j, cw = (i % 2) ? 42.0f : 30.0f;
          c = Cell{px - 0.5f, py - 0.5f, px + cw - 0.5f, py + 30.0f - 0.5f, (7.0f + 30.0f * i) / 256,
                   (5.0f + 34.0f * j) / 256, (7.0f + 30.0f * i + cw) / 256, (35.0f + 34.0f * j) / 256, {}};
        }
        const uint32_t lead = 0xFF000000u | (rng() & 0xFFFFFF), trail = 0x40000000u | (rng() & 0xFFFFFF);
        if (pattern == 3 && i % 2) {  // overlapping: this cell reaches well into the next one
          c.x1 += 20;
          c.u1 += 20.0f / 256;
        }
        const bool alongX = (i + j) % 2 == 0;
        c.c[0] = lead;
        c.c[1] = alongX ? trail : lead;
        c.c[2] = alongX ? lead : trail;
        c.c[3] = trail;
        if (i == 5 || (pattern == 5 && i % 2 == 0)) c.c[1] = c.c[2] = c.c[3] = c.c[0];  // one colour
        out.push_back(c);
      }
    return out;
  };
  auto corners = [](const Cell& c, Vert* q) {
    q[0] = {c.x0, c.y0, 0, 1, c.c[0], 0, c.u0, c.v0};
    q[1] = {c.x1, c.y0, 0, 1, c.c[1], 0, c.u1, c.v0};
    q[2] = {c.x0, c.y1, 0, 1, c.c[2], 0, c.u0, c.v1};
    q[3] = {c.x1, c.y1, 0, 1, c.c[3], 0, c.u1, c.v1};
  };
  for (int pattern = 0; pattern < 6; ++pattern) {
    SCOPED_TRACE(pattern);
    const std::vector<Cell> cs = cells(pattern);
    for (int threads : {1, 4}) {
      Gpu_SetWorkerThreads(threads);
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
      for (const Cell& c : cs) {
        Vert q[4];
        corners(c, q);
        ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(Vert)), GPU_OK);
      }
      const auto oneByOne = ReadBack();
      dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
      std::vector<Vert> strip;
      for (const Cell& c : cs) {
        Vert q[4];
        corners(c, q);
        if (!strip.empty()) {
          const Vert last = strip.back();
          strip.push_back(last);
          strip.push_back(q[0]);
        }
        strip.insert(strip.end(), q, q + 4);
      }
      ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(strip.size() - 2), strip.data(),
                                      sizeof(Vert)),
                GPU_OK);
      EXPECT_EQ(oneByOne, ReadBack()) << "threads " << threads;
    }
  }
  // The 1:1 path took the one-colour whole-pixel cells of the strip.
  dev_->ResetStats();
  {
    const std::vector<Cell> cs = cells(5);
    std::vector<Vert> strip;
    for (const Cell& c : cs) {
      Vert q[4];
      corners(c, q);
      if (!strip.empty()) {
        const Vert last = strip.back();
        strip.push_back(last);
        strip.push_back(q[0]);
      }
      strip.insert(strip.end(), q, q + 4);
    }
    dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, static_cast<uint32_t>(strip.size() - 2), strip.data(), sizeof(Vert));
  }
  // The even cells, cell 5 of each row, and the odd cells whose colour
  // changes only down them (rows 0 and 2), but for the last, whose texels
  // run past the texture.
  EXPECT_EQ(dev_->GetStats().fastQuads, 19u);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// Quads at 1:1 with one colour along their top and another along their
// bottom (the checkers' cells) take the 1:1 path row by row; they must give
// the pixels of the same two triangles drawn as a list (the general path):
// fractional and whole-pixel edges, cells reaching past the target, both
// stage set-ups and texture formats, one and four threads, every SIMD level.
TEST_F(GpuDeviceTest, QuadsWithColourChangingDownThemEqualTheirTriangles) {
  Open(200, 150, GPUFMT_X8R8G8B8);
  std::mt19937 rng(29);
  std::vector<uint32_t> px(256 * 256);
  for (auto& p : px) p = rng();
  struct Cell {
    Vert q[4];
  };
  std::vector<Cell> cells;
  for (int k = 0; k < 60; ++k) {
    const float x0 = -20.0f + 0.25f * static_cast<float>(rng() % 880), y0 = -20.0f + 0.25f * static_cast<float>(rng() % 680);
    const float w = 1.0f + 0.25f * static_cast<float>(rng() % 240), h = 1.0f + 0.25f * static_cast<float>(rng() % 240);
    const float kx = static_cast<float>(rng() % 100), ky = static_cast<float>(rng() % 100);
    // texel = pixel + k: u at an edge x is (x + 0.5 + kx) / 256
    const float u0 = (x0 + 0.5f + kx + 20) / 256, v0 = (y0 + 0.5f + ky + 20) / 256;
    const float u1 = u0 + w / 256, v1 = v0 + h / 256;
    uint32_t top = static_cast<uint32_t>(rng()), bottom = static_cast<uint32_t>(rng());
    if (k % 4 == 1) top |= 0xFFFFFF, bottom |= 0xFFFFFF;              // white, alpha ramp
    if (k % 4 == 2) top = 0xFFFFFFFFu, bottom = 0x00FFFFFFu;           // the checkers' own ramp
    if (k % 4 == 3) bottom = (top & 0xFF00FFFFu) | ((top + 0x10000u) & 0xFF0000u);  // one channel, one step
    Cell c;
    c.q[0] = {x0, y0, 0, 1, top, 0, u0, v0};
    c.q[1] = {x0 + w, y0, 0, 1, top, 0, u1, v0};
    c.q[2] = {x0, y0 + h, 0, 1, bottom, 0, u0, v1};
    c.q[3] = {x0 + w, y0 + h, 0, 1, bottom, 0, u1, v1};
    cells.push_back(c);
  }
  for (GpuFormat f : {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8}) {
    CGpuTexture* t = MakeTexture(256, 256, px, f);
    dev_->SetTexture(0, t);
    Filter(0, GPUTEXF_LINEAR);
    for (bool diffuseAlpha : {false, true}) {
      if (diffuseAlpha) {
        SelectArgs(dev_, 0, GPUTA_TEXTURE, GPUTA_DIFFUSE);
      } else {
        Modulate(0);
      }
      for (int threads : {1, 4}) {
        Gpu_SetWorkerThreads(threads);
        Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
        dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF406080u, 1.0f, 0);
        for (const Cell& c : cells) {
          const Vert list[6] = {c.q[0], c.q[1], c.q[2], c.q[1], c.q[2], c.q[3]};
          ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 2, list, sizeof(Vert)), GPU_OK);
        }
        const auto triangles = ReadBack();
        for (GpuSimdLevel level : vstest::SimdLevels()) {
          Gpu_SetSimdLevel(level);
          dev_->ResetStats();
          dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF406080u, 1.0f, 0);
          for (const Cell& c : cells) ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, c.q, sizeof(Vert)), GPU_OK);
          EXPECT_EQ(triangles, ReadBack()) << "format " << f << " diffuse alpha " << diffuseAlpha << " threads "
                                           << threads << " level " << level;
          EXPECT_GT(dev_->GetStats().fastQuads, 40u);  // the cells on the target went the 1:1 way
        }
      }
    }
    dev_->SetTexture(0, nullptr);
    t->Release();
  }
}

// Quads of the two-texture program (the cross-fade's form) sampled a texel
// per pixel from both textures at offsets of their own take the 1:1 rows;
// every pixel equals the same quads drawn as triangle lists (the general
// path), with either filter, A8 and X8 textures, the copy and a blending pair
// (which must stay general), off-target and scaled quads among them, on every
// level, 1 and several threads, frames drawn draw by draw and by bands, and
// with the frame's clear skipped under the quads that cover it.
TEST_F(GpuDeviceTest, TwoTextureQuadsAtOneTexelPerPixelEqualTheirTriangles) {
  Open(300, 200, GPUFMT_X8R8G8B8);
  struct Vert2 {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float uv[2][2];
  };
  std::vector<uint32_t> tokens;
  std::string errors;
  const char* src = kGpuKernelPrograms[GPUKERNEL_TWO_TEXTURE_BLEND];
  ASSERT_TRUE(Gpu_AssembleShader(src, std::strlen(src), &tokens, &errors)) << errors;
  CGpuPixelShader* shader = nullptr;
  ASSERT_EQ(dev_->CreatePixelShader(tokens.data(), tokens.size(), &shader), GPU_OK);
  std::mt19937 rng(83);
  std::vector<uint32_t> pa(256 * 256), pb(256 * 128);
  for (auto& p : pa) p = rng();
  for (auto& p : pb) p = rng();
  struct Cell {
    Vert2 q[4];
  };
  std::vector<Cell> cells;
  for (int k = 0; k < 50; ++k) {
    float x0, y0, w, h;
    if (k == 0) {
      x0 = -0.5f, y0 = -0.5f, w = 120, h = 100;  // the first covers whole blocks of the clear
    } else {
      x0 = -20.5f + static_cast<float>(rng() % 330), y0 = -20.5f + static_cast<float>(rng() % 230);
      w = 1.0f + static_cast<float>(rng() % 120), h = 1.0f + static_cast<float>(rng() % 90);
    }
    if (k % 7 == 3) x0 += 0.25f;  // off the pixel centres: the texels are mixed, the general path
    // Offsets that keep every texel of the quad inside its texture.
    auto offset = [&](float at, float size, int tex) {
      return static_cast<float>(-std::floor(at) + static_cast<float>(rng() % (tex - static_cast<int>(size) - 2)));
    };
    const float kax = offset(x0, w, 256), kay = offset(y0, h, 256), kbx = offset(x0, w, 128 + 64 * (k & 1)),
                kby = offset(y0, h, 128);
    float sb = 1.0f;
    if (k % 9 == 4) sb = 0.5f;  // texture 1 at half a texel a pixel: general
    const uint32_t c = k % 5 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
    Cell cell;
    const float xs[4] = {x0, x0 + w, x0, x0 + w}, ys[4] = {y0, y0, y0 + h, y0 + h};
    for (int i = 0; i < 4; ++i) {
      // texel = pixel + k: u at an edge x is (x + 0.5 + k) / size
      cell.q[i] = Vert2{xs[i], ys[i], 0, 1, c, 0,
                        {{(xs[i] + 0.5f + kax) / 256, (ys[i] + 0.5f + kay) / 256},
                         {(sb * (xs[i] + 0.5f) + kbx) / 256, (sb * (ys[i] + 0.5f) + kby) / 128}}};
    }
    if (k % 11 == 6) cell.q[3].diffuse ^= 0x10u;  // colour not one: general
    cells.push_back(cell);
  }
  struct Pair {
    GpuFormat a, b;
  };
  dev_->SetFVF(GPUFVF_SPRITE2);
  dev_->SetPixelShader(shader);
  for (const Pair& fmt : {Pair{GPUFMT_A8R8G8B8, GPUFMT_A8R8G8B8}, Pair{GPUFMT_X8R8G8B8, GPUFMT_A8R8G8B8},
                          Pair{GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8}}) {
    CGpuTexture* ta = MakeTexture(256, 256, pa, fmt.a);
    CGpuTexture* tb = MakeTexture(256, 128, pb, fmt.b);
    dev_->SetTexture(0, ta);
    dev_->SetTexture(1, tb);
    for (uint32_t filter : {GPUTEXF_LINEAR, GPUTEXF_POINT}) {
      Filter(0, filter);
      Filter(1, filter, GPUTADDRESS_WRAP);
      for (int blend : {0, 1, 2}) {  // off, ONE / ZERO, the alpha pair
        dev_->SetRenderState(GPURS_ALPHABLENDENABLE, blend != 0);
        dev_->SetRenderState(GPURS_SRCBLEND, blend == 2 ? GPUBLEND_SRCALPHA : GPUBLEND_ONE);
        dev_->SetRenderState(GPURS_DESTBLEND, blend == 2 ? GPUBLEND_INVSRCALPHA : GPUBLEND_ZERO);
        Gpu_SetWorkerThreads(1);
        Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
        dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF406080u, 1.0f, 0);
        for (const Cell& c : cells) {
          const Vert2 list[6] = {c.q[0], c.q[1], c.q[2], c.q[1], c.q[2], c.q[3]};
          ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 2, list, sizeof(Vert2)), GPU_OK);
        }
        const auto triangles = ReadBack();
        for (int threads : {1, 4}) {
          for (GpuFrameBanding banding : {GPUBANDING_NEVER, GPUBANDING_ALWAYS}) {
            Gpu_SetWorkerThreads(threads);
            Gpu_SetFrameBanding(banding);
            for (GpuSimdLevel level : vstest::SimdLevels()) {
              Gpu_SetSimdLevel(level);
              dev_->ResetStats();
              dev_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF406080u, 1.0f, 0);
              for (const Cell& c : cells)
                ASSERT_EQ(dev_->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, c.q, sizeof(Vert2)), GPU_OK);
              const auto quads = ReadBack();
              const GpuDeviceStats st = dev_->GetStats();
              EXPECT_EQ(triangles, quads) << "formats " << fmt.a << "/" << fmt.b << " filter " << filter << " blend "
                                          << blend << " threads " << threads << " banding " << banding << " level "
                                          << level;
              if (blend == 2) {
                EXPECT_EQ(st.fastQuads, 0u);
              } else {
                EXPECT_GT(st.fastQuads, 25u);  // the quads at a texel a pixel went the 1:1 way
                EXPECT_GT(st.clearBlocksSkipped, 0u);
              }
            }
          }
        }
      }
    }
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    ta->Release();
    tb->Release();
  }
  dev_->SetPixelShader(nullptr);
  dev_->SetFVF(GPUFVF_SPRITE);
  shader->Release();
  Gpu_SetFrameBanding(GPUBANDING_AUTO);
}

namespace {

// Spans along a texel row (dv = 0: scaled, not turned), the form the zooms
// use: magnified and minified, forwards and backwards, starting left of the
// texture and running off its right edge, on textures narrower and wider than
// a vector (and than the sixteen texels the AVX-512 level reads at once),
// with both vertical addressings and the forced alpha.
TEST(GpuSimdTest, BilinearSpansAlongARowEqualTheScalarSampler) {
  std::mt19937 rng(57);
  for (int w : {5, 8, 13, 16, 17, 40, 256}) {
    const int h = 7;
    std::vector<uint32_t> tex(static_cast<size_t>(w) * h);
    for (auto& t : tex) t = rng();
    for (GpuSimdLevel level : vstest::SimdLevels()) {
      Gpu_SetSimdLevel(level);
      for (int trial = 0; trial < 300; ++trial) {
        const bool wrapV = trial % 3 == 0, force = trial % 4 == 1;
        GpuSpanSampler s{reinterpret_cast<const uint8_t*>(tex.data()), w * 4, w, h, false, wrapV, force};
        int64_t du = static_cast<int64_t>(rng() % 140000) - 30000;  // -0.46 .. 1.68 texels a pixel
        if (trial % 10 == 0) du = 65536;  // a texel a pixel, and just under: the widest windows
        if (trial % 10 == 1) du = 65535;
        const int64_t u = static_cast<int64_t>(rng() % (uint32_t(w + 6) * 65536)) - 3 * 65536;
        const int64_t v = static_cast<int64_t>(rng() % (uint32_t(h + 4) * 65536)) - 2 * 65536;
        const int n = 1 + static_cast<int>(rng() % (trial % 4 == 3 ? 300 : 90));
        std::vector<uint32_t> a(n), b(n);
        GpuSample_BilinearSpanScalar(s, u, v, du, 0, n, a.data());
        GpuSample_BilinearSpan(s, u, v, du, 0, n, b.data());
        ASSERT_EQ(a, b) << "level " << level << " w " << w << " trial " << trial;
      }
    }
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

// Spans that start again where earlier ones started, with the same step (the
// rows of one triangle of a scaled quad): the AVX-512 level keeps their
// columns and weights. Each start is sampled over and over with other texel
// rows, other lengths (shorter and longer than when it was kept), another
// texture of the same width and of another width, and the forced alpha,
// starts that share a slot pushing each other out; every span against the
// scalar sampler.
TEST(GpuSimdTest, BilinearSpansAlongARowFromRepeatedStartsEqualTheScalarSampler) {
  std::mt19937 rng(91);
  const int h = 9;
  std::vector<std::vector<uint32_t>> texs;
  const int widths[] = {256, 256, 40};
  for (int w : widths) {
    texs.emplace_back(static_cast<size_t>(w) * h);
    for (auto& t : texs.back()) t = rng();
  }
  struct Start {
    int64_t u, du;
  };
  std::vector<Start> starts;
  for (int k = 0; k < 24; ++k) {
    const int64_t du = k % 6 == 0 ? 65536 : static_cast<int64_t>(rng() % 65537);
    starts.push_back({static_cast<int64_t>(rng() % (40 * 65536)) - 2 * 65536, du});
  }
  for (GpuSimdLevel level : vstest::SimdLevels()) {
    Gpu_SetSimdLevel(level);
    for (int pass = 0; pass < 400; ++pass) {
      const Start& st = starts[rng() % (pass < 200 ? 6 : starts.size())];
      const int t = static_cast<int>(rng() % 3);
      const int w = widths[t];
      const bool wrapV = pass % 5 == 0, force = pass % 3 == 1;
      GpuSpanSampler s{reinterpret_cast<const uint8_t*>(texs[t].data()), w * 4, w, h, false, wrapV, force};
      const int64_t v = static_cast<int64_t>(rng() % (uint32_t(h + 2) * 65536)) - 65536;
      const int n = 1 + static_cast<int>(rng() % 300);
      std::vector<uint32_t> a(n), b(n);
      GpuSample_BilinearSpanScalar(s, st.u, v, st.du, 0, n, a.data());
      GpuSample_BilinearSpan(s, st.u, v, st.du, 0, n, b.data());
      ASSERT_EQ(a, b) << "level " << level << " pass " << pass << " w " << w << " n " << n;
    }
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
}

}  // namespace
