/*
 * Stands in for the drawing device with textures held in memory. Install publishes one instance
 * through g_Current and points the texture factory at a static table of hooks. Those hooks are
 * plain functions without an object, so they reach the instance's counters and upload log through
 * g_Current, under g_FakeLock. The static readers look straight into a texture and need no
 * installed instance.
 */
#include "graphics/gcache_texfake.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "graphics/gcache_texfactory.h"
#include "graphics/gfx_device.h"

namespace {

// Textures of every fake alive, so a texture can be recognised as one of ours.
std::atomic<int32_t> g_LiveFakeTextures{0};

// Born with one reference and deleted by the Release that drops the last one; the private
// destructor keeps other code from deleting it directly.
class FakeTexture final : public CGpuTexture {
 public:
  FakeTexture(int32_t w, int32_t h, bool rt) : width(w), height(h), renderTarget(rt), pixels(size_t(w) * h, 0) {
    ++g_LiveFakeTextures;
  }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override {
    const uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
  }
  int32_t GetLevelCount() override { return 1; }
  GpuResult GetLevelDesc(int32_t level, GpuSurfaceDesc* desc) override {
    if (level != 0 || !desc) return GPU_ERR_INVALIDCALL;
    std::memset(desc, 0, sizeof *desc);
    desc->format = GPUFMT_A8R8G8B8;
    desc->width = width;
    desc->height = height;
    return GPU_OK;
  }
  // The requested rectangle is ignored: bits points at the first texel of the whole level. The
  // pitch is in bytes, so a texture 16 wide gives 64.
  GpuResult LockRect(int32_t level, GpuLockedRect* locked, const GpuRect*, uint32_t) override {
    if (level != 0 || !locked) return GPU_ERR_INVALIDCALL;
    locked->pitch = width * 4;
    locked->bits = pixels.data();
    return GPU_OK;
  }
  GpuResult UnlockRect(int32_t) override { return GPU_OK; }
  GpuResult GetSurfaceLevel(int32_t, CGpuSurface**) override { return GPU_ERR_INVALIDCALL; }

  static constexpr uint32_t kMagic = 0x46414B45;  // "FAKE"
  uint32_t magic = kMagic;
  int32_t width, height;
  bool renderTarget;
  std::vector<uint32_t> pixels;
  uint32_t refs = 1;

 private:
  ~FakeTexture() override {
    magic = 0;
    --g_LiveFakeTextures;
  }
};

CFakeTexFactory* g_Current = nullptr;
std::mutex g_FakeLock;  // the cache may be used from several threads in a test

// Gives null for a null pointer and for a texture of another class, so callers need just one test.
FakeTexture* AsFake(const CGpuTexture* t) {
  auto* f = const_cast<FakeTexture*>(dynamic_cast<const FakeTexture*>(t));
  return f && f->magic == FakeTexture::kMagic ? f : nullptr;
}

}  // namespace

struct FakeTexHooks {
  static bool MayCreate() {
    // Refused creations are counted too. With failFrom_ at 2, creations 0 and 1 succeed, number 2
    // fails, and created_ then stands at 3.
    std::lock_guard<std::mutex> g(g_FakeLock);
    if (!g_Current) return false;
    const int32_t n = g_Current->created_++;
    return g_Current->failFrom_ < 0 || n < g_Current->failFrom_;
  }
  static CGpuTexture* Create(int32_t size, bool rt) {
    // The size is tested first, so a bad size uses up no creation number.
    if (size <= 0 || !MayCreate()) return nullptr;
    return new FakeTexture(size, size, rt);
  }
  static CGpuTexture* CreateSized(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || !MayCreate()) return nullptr;
    return new FakeTexture(w, h, true);
  }
  static bool Upload(const uint8_t* src, CGpuTexture* texture, const Rect& r, const GfxPoint& at, int32_t pitch) {
    FakeTexture* t = AsFake(texture);
    if (!t || !src) return false;
    {
      // The log gets the rectangle as asked for, before any clipping, and the inner block drops
      // the lock before the pixels are copied.
      std::lock_guard<std::mutex> g(g_FakeLock);
      if (g_Current) g_Current->uploads_.push_back({texture, r});
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
      // Source rows and columns are block coordinates, so src must be the start of the block, not
      // the rectangle's corner. With r.top 30 and at.y 0, block row 31 lands in texture row 1.
      // Texels outside the texture are skipped, but nothing checks the rectangle against the
      // source block.
      const int32_t ty = at.y + y - r.top;
      if (ty < 0 || ty >= t->height) continue;
      const auto* row = reinterpret_cast<const uint32_t*>(src + int64_t(y) * pitch);
      for (int32_t x = r.left; x < r.right; ++x) {
        const int32_t tx = at.x + x - r.left;
        if (tx >= 0 && tx < t->width) t->pixels[size_t(ty) * t->width + tx] = row[x];
      }
    }
    return true;
  }
  static void Release(CGpuTexture* texture) {
    if (texture) texture->Release();
  }
  static int32_t RenderTargetMode() {
    std::lock_guard<std::mutex> g(g_FakeLock);
    return g_Current ? g_Current->renderTargetMode_ : 0;
  }
};

namespace {
const TexFactory kFakeFactory = {&FakeTexHooks::Create, &FakeTexHooks::CreateSized, &FakeTexHooks::Upload,
                                 &FakeTexHooks::Release, &FakeTexHooks::RenderTargetMode};
int32_t g_LiveAtInstall = 0;
}  // namespace

CFakeTexFactory::CFakeTexFactory() = default;

CFakeTexFactory::~CFakeTexFactory() { Uninstall(); }

void CFakeTexFactory::Install() {
  {
    std::lock_guard<std::mutex> g(g_FakeLock);
    // Counters and log start afresh, while failFrom_ and renderTargetMode_ are kept and so may be
    // set before installing.
    g_Current = this;
    created_ = 0;
    uploads_.clear();
    g_LiveAtInstall = g_LiveFakeTextures.load();
  }
  Tex_SetTextureFactory(&kFakeFactory);
}

void CFakeTexFactory::Uninstall() {
  std::lock_guard<std::mutex> g(g_FakeLock);
  // A fake that a later Install has replaced must not detach its successor, which matters because
  // the destructor comes through here as well.
  if (g_Current != this) return;
  g_Current = nullptr;
  Tex_SetTextureFactory(nullptr);
}

// The global count runs across all fakes, so the figure at Install is subtracted: 3 alive then and
// 5 now gives 2.
int32_t CFakeTexFactory::live() const { return g_LiveFakeTextures.load() - g_LiveAtInstall; }

int32_t CFakeTexFactory::Width(const CGpuTexture* texture) {
  const FakeTexture* t = AsFake(texture);
  return t ? t->width : 0;
}

int32_t CFakeTexFactory::Height(const CGpuTexture* texture) {
  const FakeTexture* t = AsFake(texture);
  return t ? t->height : 0;
}

uint32_t CFakeTexFactory::Pixel(const CGpuTexture* texture, int32_t x, int32_t y) {
  const FakeTexture* t = AsFake(texture);
  if (!t || x < 0 || y < 0 || x >= t->width || y >= t->height) return 0;
  return t->pixels[size_t(y) * t->width + x];
}

bool CFakeTexFactory::IsRenderTarget(const CGpuTexture* texture) {
  const FakeTexture* t = AsFake(texture);
  return t && t->renderTarget;
}
