// The drawing device: resources, states, surface operations, loss and reset.
//
// [SECTION] Adapter      - the adapter description, format checks, modes
// [SECTION] Resources    - surfaces, textures, shaders and their references
// [SECTION] Device       - states, drawing, copies, present, loss and reset
// [SECTION] Creation     - Gpu_CreateDevice
//
// Lifetime: the device lives while the caller holds a reference to it or any
// resource it made is alive. References the device itself holds (bound
// textures, the render target, the shader) are dropped when the caller's last
// device reference goes, so bound resources never keep each other alive.
#include <algorithm>
#include <cmath>
#include <atomic>
#include <climits>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gpu_internal.h"
#include "platform/gpu_raster.h"

// The SDL presenter (gpu_present_sdl.cpp).
GpuPresenter* GpuPresent_CreateSdl(void* window);
bool GpuPresent_WindowSize(void* window, int32_t* width, int32_t* height);

// ============================================================================
// [SECTION] Adapter
// ============================================================================
namespace {

std::mutex g_AdapterLock;
bool g_AdapterOverride = false;
GpuAdapterConfig g_Adapter;

std::atomic<bool> g_InterpreterOnly{false};
std::atomic<bool> g_FastPaths{true};
std::atomic<int32_t> g_Banding{GPUBANDING_AUTO};

bool Contains(const std::vector<GpuFormat>& list, GpuFormat f) {
  return std::find(list.begin(), list.end(), f) != list.end();
}

}  // namespace

void Gpu_SetAdapterConfig(const GpuAdapterConfig* config) {
  std::lock_guard<std::mutex> lock(g_AdapterLock);
  g_AdapterOverride = config != nullptr;
  if (config) g_Adapter = *config;
}

GpuAdapterConfig Gpu_GetAdapterConfig() {
  {
    std::lock_guard<std::mutex> lock(g_AdapterLock);
    if (g_AdapterOverride) return g_Adapter;
  }
  return Gpu_DefaultAdapter();
}

GpuResult Gpu_CheckDeviceType(GpuFormat displayFormat, GpuFormat backBufferFormat, bool windowed) {
  GpuAdapterConfig a = Gpu_GetAdapterConfig();
  if (!Contains(a.backBufferFormats, backBufferFormat)) return GPU_ERR_NOTAVAILABLE;
  if (!windowed && displayFormat != backBufferFormat) return GPU_ERR_NOTAVAILABLE;
  return GPU_OK;
}

GpuResult Gpu_CheckDeviceFormat(GpuFormat adapterFormat, uint32_t usage, GpuResourceType type, GpuFormat format) {
  GpuAdapterConfig a = Gpu_GetAdapterConfig();
  if (!Contains(a.backBufferFormats, adapterFormat)) return GPU_ERR_NOTAVAILABLE;
  if (type != GPURTYPE_TEXTURE && type != GPURTYPE_SURFACE) return GPU_ERR_NOTAVAILABLE;
  if (!Contains(a.textureFormats, format)) return GPU_ERR_NOTAVAILABLE;
  (void)usage;
  return GPU_OK;
}

int32_t Gpu_GetAdapterModeCount(GpuFormat format) {
  GpuAdapterConfig a = Gpu_GetAdapterConfig();
  return static_cast<int32_t>(std::count_if(a.modes.begin(), a.modes.end(),
                                            [&](const GpuDisplayMode& m) { return m.format == format; }));
}

GpuResult Gpu_EnumAdapterModes(GpuFormat format, int32_t index, GpuDisplayMode* mode) {
  if (!mode || index < 0) return GPU_ERR_INVALIDCALL;
  GpuAdapterConfig a = Gpu_GetAdapterConfig();
  for (const GpuDisplayMode& m : a.modes) {
    if (m.format != format) continue;
    if (index-- == 0) {
      *mode = m;
      return GPU_OK;
    }
  }
  return GPU_ERR_INVALIDCALL;
}

GpuResult Gpu_GetAdapterDisplayMode(GpuDisplayMode* mode) {
  if (!mode) return GPU_ERR_INVALIDCALL;
  *mode = Gpu_GetAdapterConfig().desktop;
  return GPU_OK;
}

void Gpu_SetShaderInterpreterOnly(bool on) { g_InterpreterOnly = on; }
void Gpu_SetFastPathsEnabled(bool on) { g_FastPaths = on; }
void Gpu_SetFrameBanding(GpuFrameBanding mode) { g_Banding = mode; }

// ============================================================================
// [SECTION] Resources
// ============================================================================
namespace {

class CDeviceImpl;
class CTextureImpl;

void Device_ResourceGone(CDeviceImpl* dev, bool defaultPool);
void Device_ResourceMade(CDeviceImpl* dev, bool defaultPool);
void Device_Release(CDeviceImpl* dev);
// Before an image's pixels are handed out or a resource goes: the frame being
// recorded is drawn first when it reads them, and the image's version moves on.
void Device_Touch(CDeviceImpl* dev, GpuImage* img);
void Device_BeforeGone(CDeviceImpl* dev);

class CSurfaceImpl final : public CGpuSurface {
 public:
  CDeviceImpl* dev = nullptr;
  GpuImage* img = nullptr;  // own image, the container's, or the device's back buffer
  std::unique_ptr<GpuImage> own;
  CTextureImpl* container = nullptr;
  bool backBuffer = false;
  GpuPool pool = GPUPOOL_DEFAULT;
  uint32_t usage = 0;
  std::atomic<uint32_t> refs{1};
  bool locked = false;

  uint32_t AddRef() override;
  uint32_t Release() override;
  GpuResult GetDesc(GpuSurfaceDesc* desc) override {
    if (!desc) return GPU_ERR_INVALIDCALL;
    *desc = GpuSurfaceDesc{img->format, GPURTYPE_SURFACE, usage, pool, img->width, img->height};
    return GPU_OK;
  }
  bool Lockable() const { return !backBuffer && !(pool == GPUPOOL_DEFAULT && container); }
  GpuResult LockRect(GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) override;
  GpuResult UnlockRect() override;
  ~CSurfaceImpl() override = default;
};

class CTextureImpl final : public CGpuTexture {
 public:
  CDeviceImpl* dev = nullptr;
  GpuImage img;
  GpuPool pool = GPUPOOL_DEFAULT;
  uint32_t usage = 0;
  std::atomic<uint32_t> refs{1};
  CSurfaceImpl level;

  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override {
    uint32_t r = --refs;
    if (r == 0) {
      CDeviceImpl* d = dev;
      bool def = pool == GPUPOOL_DEFAULT;
      Device_BeforeGone(d);
      delete this;
      Device_ResourceGone(d, def);
    }
    return r;
  }
  int32_t GetLevelCount() override { return 1; }
  GpuResult GetLevelDesc(int32_t lv, GpuSurfaceDesc* desc) override {
    if (lv != 0 || !desc) return GPU_ERR_INVALIDCALL;
    *desc = GpuSurfaceDesc{img.format, GPURTYPE_SURFACE, usage, pool, img.width, img.height};
    return GPU_OK;
  }
  GpuResult LockRect(int32_t lv, GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) override {
    if (lv != 0) return GPU_ERR_INVALIDCALL;
    return level.LockRect(locked, rect, flags);
  }
  GpuResult UnlockRect(int32_t lv) override {
    if (lv != 0) return GPU_ERR_INVALIDCALL;
    return level.UnlockRect();
  }
  GpuResult GetSurfaceLevel(int32_t lv, CGpuSurface** surface) override {
    if (lv != 0 || !surface) return GPU_ERR_INVALIDCALL;
    AddRef();
    *surface = &level;
    return GPU_OK;
  }
  ~CTextureImpl() override = default;
};

uint32_t CSurfaceImpl::AddRef() {
  if (container) return container->AddRef();
  return ++refs;
}

uint32_t CSurfaceImpl::Release() {
  if (container) return container->Release();
  CDeviceImpl* d = dev;
  const bool isBackBuffer = backBuffer, def = pool == GPUPOOL_DEFAULT;
  uint32_t r = --refs;
  if (r != 0) return r;
  if (isBackBuffer) {
    Device_Release(d);  // the device reference GetBackBuffer took; may delete the device and this surface
  } else {
    Device_BeforeGone(d);
    delete this;
    Device_ResourceGone(d, def);
  }
  return 0;
}

GpuResult CSurfaceImpl::LockRect(GpuLockedRect* out, const GpuRect* rect, uint32_t) {
  if (!out || !Lockable() || locked) return GPU_ERR_INVALIDCALL;
  GpuRect r = rect ? *rect : GpuRect{0, 0, img->width, img->height};
  if (r.left < 0 || r.top < 0 || r.right > img->width || r.bottom > img->height || r.left >= r.right ||
      r.top >= r.bottom)
    return GPU_ERR_INVALIDCALL;
  Device_Touch(dev, img);
  img->MarkDirty(r.left, r.top, r.right, r.bottom);
  out->pitch = img->pitch;
  out->bits = img->Row(r.top) + static_cast<size_t>(r.left) * img->bpp;
  locked = true;
  return GPU_OK;
}

GpuResult CSurfaceImpl::UnlockRect() {
  if (!locked) return GPU_ERR_INVALIDCALL;
  Device_Touch(dev, img);
  locked = false;
  return GPU_OK;
}

class CShaderImpl final : public CGpuPixelShader {
 public:
  CDeviceImpl* dev = nullptr;
  GpuShaderProgram program;
  uint64_t id = 0;  // never reused
  std::atomic<uint32_t> refs{1};
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override {
    uint32_t r = --refs;
    if (r == 0) {
      CDeviceImpl* d = dev;
      if (d) Device_BeforeGone(d);
      delete this;
      Device_ResourceGone(d, false);
    }
    return r;
  }
  ~CShaderImpl() override = default;
};

CSurfaceImpl* AsSurface(CGpuSurface* s) { return static_cast<CSurfaceImpl*>(s); }
CTextureImpl* AsTexture(CGpuTexture* t) { return static_cast<CTextureImpl*>(t); }

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Clips r to the image; false when the rectangle is empty or outside.
bool ValidRect(const GpuImage& img, const GpuRect* in, GpuRect* out) {
  GpuRect r = in ? *in : GpuRect{0, 0, img.width, img.height};
  if (r.left < 0 || r.top < 0 || r.right > img.width || r.bottom > img.height || r.left >= r.right ||
      r.top >= r.bottom)
    return false;
  *out = r;
  return true;
}

// ============================================================================
// [SECTION] Device
// ============================================================================
class CDeviceImpl final : public CGpuDevice {
 public:
  std::recursive_mutex lock;
  std::atomic<uint32_t> userRefs{1};
  int32_t liveResources = 0;
  int32_t liveDefault = 0;
  bool dead = false;
  bool releasing = false;  // inside the last Release: it decides on deletion itself

  GpuAdapterConfig adapter;
  GpuPresentParams params;
  GpuImage backImage;
  CSurfaceImpl* backBuffer = nullptr;
  CSurfaceImpl* renderTarget = nullptr;  // null: the back buffer
  CTextureImpl* textures[GPU_MAX_STAGES] = {};
  CShaderImpl* shader = nullptr;
  uint32_t renderStates[GPURS_COUNT] = {};
  uint32_t stageStates[GPU_MAX_STAGES][GPUTSS_COUNT] = {};
  uint32_t samplerStates[GPU_MAX_STAGES][GPUSAMP_COUNT] = {};
  uint32_t fvf = 0;
  bool inScene = false;
  GpuLossPhase loss = GPULOSS_NONE;
  GpuPresenter* presenter = nullptr;
  std::unique_ptr<GpuPresenter> ownPresenter;
  GpuDeviceStats stats{};

  // --- frames recorded whole (see Record) ---
  // A frame that starts with a clear of the whole back buffer is recorded
  // rather than drawn: its draws, each with the state it was made in and the
  // id and version of every image it reads, and its vertices. At Present the
  // recording is compared with the last frame drawn that way; when they are
  // the same and the back buffer still holds that frame's pixels, the draws
  // would give the same pixels again, so they are skipped and the presenter is
  // told the frame is unchanged. Anything else that reads or writes pixels, or
  // frees a resource, draws the recording first, so every other operation
  // sees exactly what immediate drawing would have made.
  struct Recorded {
    bool clear;
    uint32_t argb;
    GpuDrawState st;
    GpuPrimitiveType type;
    uint32_t count, stride;
    size_t at, bytes;  // the vertices in recVertices
    // The vertex positions' extent (x0, y0, x1, y1), when every one is finite.
    bool extent = false;
    float ext[4] = {};
  };
  std::vector<Recorded> rec;
  // The last frame drawn whole is told by its signature and its vertices
  // (the signature holds each draw's vertex bytes' count, not the bytes).
  std::vector<uint8_t> recVertices, recSignature, lastSignature, lastVertices;
  // Each recorded item's part of the signature and of the vertices, and the
  // rows it may touch (inclusive), for the recording and for the last frame
  // drawn whole: a frame that differs from the last in a few draws is drawn
  // again only in their rows (see DamagedRows).
  struct ItemSign {
    size_t at, end;
    size_t vat, vbytes;
    int32_t top, bottom;
    bool clear;
    // The columns it may touch (inclusive), and what the quads of a strip
    // are compared by (see DamagedSpans): where its count is signed, its
    // type, count and stride.
    int32_t left = 0, right = -1;
    size_t countAt = 0;
    GpuPrimitiveType type = GPUPT_TRIANGLELIST;
    uint32_t count = 0, stride = 0;
  };
  std::vector<ItemSign> recItems, lastItems;
  std::vector<uint8_t> damage;  // a mark per back-buffer row
  bool recording = false;
  uint64_t recordings = 0;  // recordings started (GpuImage::readBy)
  struct FrameDeleter {
    void operator()(GpuFrame* f) const { GpuFrame_Destroy(f); }
  };
  std::unique_ptr<GpuFrame, FrameDeleter> frame;
  int64_t recWork = 0;  // the recording's work, guessed from extents, in 1:1 pixels
  GpuClearPlan clearPlan;
  uint64_t shaderIds = 0;
  uint64_t backAfterLast = 0;  // back buffer version right after the last frame drawn whole; 0: none

  // --- set-up ---
  GpuResult Configure(GpuPresentParams* p) {
    GpuPresentParams q = *p;
    if (q.windowed) {
      if (q.backBufferFormat == GPUFMT_UNKNOWN) q.backBufferFormat = adapter.desktop.format;
      if (q.backBufferWidth == 0 || q.backBufferHeight == 0) {
        int32_t w = adapter.windowWidth, h = adapter.windowHeight;
        if (q.window) GpuPresent_WindowSize(q.window, &w, &h);
        if (q.backBufferWidth == 0) q.backBufferWidth = w;
        if (q.backBufferHeight == 0) q.backBufferHeight = h;
      }
    } else {
      bool known = q.backBufferWidth == adapter.desktop.width && q.backBufferHeight == adapter.desktop.height;
      for (const GpuDisplayMode& m : adapter.modes)
        if (m.width == q.backBufferWidth && m.height == q.backBufferHeight && m.format == q.backBufferFormat)
          known = true;
      if (!known) return GPU_ERR_NOTAVAILABLE;
    }
    if (!Contains(adapter.backBufferFormats, q.backBufferFormat)) return GPU_ERR_NOTAVAILABLE;
    if (q.backBufferWidth <= 0 || q.backBufferHeight <= 0 || q.backBufferWidth > 16384 || q.backBufferHeight > 16384)
      return GPU_ERR_INVALIDCALL;
    if (!backImage.Allocate(q.backBufferFormat, q.backBufferWidth, q.backBufferHeight)) return GPU_ERR_OUTOFMEMORY;
    if (!backBuffer) {
      backBuffer = new CSurfaceImpl();
      backBuffer->refs = 0;
      backBuffer->backBuffer = true;
      backBuffer->dev = this;
      backBuffer->usage = GPUUSAGE_RENDERTARGET;
    }
    backBuffer->img = &backImage;
    params = q;
    *p = q;
    DefaultStates();
    loss = GPULOSS_NONE;
    inScene = false;
    return GPU_OK;
  }

  void DefaultStates() {
    renderStates[GPURS_ZENABLE] = params.autoDepthStencil ? 1 : 0;
    renderStates[GPURS_SRCBLEND] = GPUBLEND_ONE;
    renderStates[GPURS_DESTBLEND] = GPUBLEND_ZERO;
    renderStates[GPURS_CULLMODE] = GPUCULL_CCW;
    renderStates[GPURS_ALPHABLENDENABLE] = 0;
    renderStates[GPURS_SPECULARENABLE] = 0;
    renderStates[GPURS_STENCILENABLE] = 0;
    renderStates[GPURS_LIGHTING] = 1;
    renderStates[GPURS_BLENDOP] = GPUBLENDOP_ADD;
    renderStates[GPURS_ANTIALIASEDLINEENABLE] = 0;
    for (int s = 0; s < GPU_MAX_STAGES; ++s) {
      uint32_t* t = stageStates[s];
      t[GPUTSS_COLOROP] = s == 0 ? GPUTOP_MODULATE : GPUTOP_DISABLE;
      t[GPUTSS_COLORARG1] = GPUTA_TEXTURE;
      t[GPUTSS_COLORARG2] = GPUTA_CURRENT;
      t[GPUTSS_ALPHAOP] = s == 0 ? GPUTOP_SELECTARG1 : GPUTOP_DISABLE;
      t[GPUTSS_ALPHAARG1] = GPUTA_TEXTURE;
      t[GPUTSS_ALPHAARG2] = GPUTA_CURRENT;
      uint32_t* m = samplerStates[s];
      m[GPUSAMP_ADDRESSU] = m[GPUSAMP_ADDRESSV] = GPUTADDRESS_WRAP;
      m[GPUSAMP_MAGFILTER] = m[GPUSAMP_MINFILTER] = GPUTEXF_POINT;
    }
    fvf = 0;
  }

  void UnbindAll() {
    for (auto& t : textures) {
      if (t) t->Release();
      t = nullptr;
    }
    if (renderTarget) renderTarget->Release();
    renderTarget = nullptr;
    if (shader) shader->Release();
    shader = nullptr;
  }

  ~CDeviceImpl() override { delete backBuffer; }

  uint32_t AddRef() override { return ++userRefs; }
  uint32_t Release() override {
    uint32_t r = --userRefs;
    if (r == 0) {
      bool destroy;
      {
        std::lock_guard<std::recursive_mutex> g(lock);
        dead = true;
        recording = false;  // nobody sees this frame any more
        rec.clear();
        releasing = true;
        UnbindAll();
        releasing = false;
        ownPresenter.reset();
        presenter = nullptr;
        destroy = liveResources == 0 && (!backBuffer || backBuffer->refs == 0);
      }
      if (destroy) delete this;
    }
    return r;
  }
  void MaybeDestroy() {  // called with the lock released
    bool destroy;
    {
      std::lock_guard<std::recursive_mutex> g(lock);
      destroy = dead && liveResources == 0 && (!backBuffer || backBuffer->refs == 0);
    }
    if (destroy) delete this;
  }

  // --- recording ---
  template <typename T>
  void Sign(const T& v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    recSignature.insert(recSignature.end(), b, b + sizeof(T));
  }
  // A draw's part of the signature, the fields in this order: its kind (2),
  // type, count, stride, the target's id, each stage's image (id and
  // version), stage and sampler, the shader's id, the blend, cull, FVF, the
  // two switches, and its vertex bytes' count (the bytes themselves are
  // compared in recVertices). Written in one growth of the signature: a
  // strip of cells is a draw, and a growth a field cost more than the rest
  // of its recording. *countAt: where the count is.
  void SignDraw(const GpuDrawState& st, GpuPrimitiveType type, uint32_t count, uint32_t stride, uint64_t shaderId,
                size_t bytes, size_t* countAt) {
    constexpr size_t kStage = 2 * sizeof(uint64_t) + sizeof(GpuStageSetup) + sizeof(GpuSamplerSetup);
    constexpr size_t kSize = 1 + sizeof(GpuPrimitiveType) + 2 * sizeof(uint32_t) + sizeof(uint64_t) +
                             GPU_MAX_STAGES * kStage + sizeof(uint64_t) + sizeof(bool) + 4 * sizeof(uint32_t) +
                             2 * sizeof(bool) + sizeof(size_t);
    const size_t at = recSignature.size();
    recSignature.resize(at + kSize);
    uint8_t* p = recSignature.data() + at;
    auto put = [&p](const auto& v) {
      std::memcpy(p, &v, sizeof v);
      p += sizeof v;
    };
    auto id = [](const GpuImage* img) { return img ? img->id : uint64_t{0}; };
    put(uint8_t{2});
    put(type);
    *countAt = static_cast<size_t>(p - recSignature.data());
    put(count);
    put(stride);
    put(id(st.target));
    for (int s = 0; s < GPU_MAX_STAGES; ++s) {
      put(id(st.texture[s]));
      put(st.texture[s] ? st.texture[s]->version : uint64_t{0});
      put(st.stage[s]);
      put(st.sampler[s]);
    }
    put(shaderId);
    put(st.blend.enable);
    put(st.blend.src);
    put(st.blend.dest);
    put(st.cull);
    put(st.fvf);
    put(st.useKernels);
    put(st.fastPaths);
    put(bytes);
  }

  // How a recorded frame is drawn: as a whole by bands over the pool (every
  // draw set up first, one run for the frame: small draws are shared too), or
  // draw by draw (each set-up still in the cache when drawn, a draw shared
  // only when it is large itself). A frame pays for the first form when its
  // work, guessed from its draws' extents, outweighs waking the workers and
  // setting every draw up first: among frames drawn back to back (the
  // workers kept awake from one to the next, see KeepWorkersAwake), a frame
  // of a fifth of a millisecond of one thread, about; else, where the
  // workers are woken for it and come in some tens of microseconds, twice
  // that. A smaller one is drawn as on one thread.
  bool ChooseBanded(bool backToBack) const {
    if (GpuPool_Threads() <= 1 || g_Banding == GPUBANDING_NEVER) return false;
    if (g_Banding == GPUBANDING_ALWAYS) return true;
    constexpr int64_t kBandedWork = 400000;  // in 1:1 pixels, about half a nanosecond each
    return recWork >= (backToBack ? kBandedWork : 2 * kBandedWork);
  }

  // A frame like the last one is drawn like it. When the last was shared
  // over the pool and came to be drawn soon after its first draw, the
  // workers are woken at this frame's first draw, so that they are awake
  // when it is drawn; they watch for it for as long as the last one took,
  // and a little more. A frame recorded long before it is drawn (a game
  // that waits for the frame's time before presenting) wakes them only when
  // it is drawn: they would park again before it came.
  void WakeWorkersAhead() {
    recFirstDraw = std::chrono::steady_clock::now();
    constexpr int64_t kAheadLimit = 400;  // microseconds
    if (lastShared && lastSpan <= kAheadLimit) GpuPool_Prewake(static_cast<int32_t>(lastSpan) + 60);
  }
  // At the drawing of a frame that will be shared: the span since its first
  // draw and since the last frame's drawing, the workers woken if they are
  // not awake yet.
  void FrameToBeShared(std::chrono::steady_clock::time_point now) {
    auto micros = [&](std::chrono::steady_clock::time_point t) {
      return t == std::chrono::steady_clock::time_point{}
                 ? INT64_MAX
                 : std::chrono::duration_cast<std::chrono::microseconds>(now - t).count();
    };
    lastSpan = micros(recFirstDraw);
    framePeriod = lastShared ? micros(lastDrawn) : INT64_MAX;
    lastDrawn = now;
    GpuPool_Prewake(100);
  }
  // After a shared frame: frames drawn back to back (skipping, a bench) keep
  // the workers watching through the gap to the next one, when the gap is
  // short; a game's frames, a refresh apart, let them park.
  void KeepWorkersAwake() const {
    constexpr int64_t kKeepLimit = 1000;  // microseconds
    if (framePeriod <= kKeepLimit) GpuPool_Prewake(static_cast<int32_t>(framePeriod) + 50);
  }

  // For WakeWorkersAhead: whether the last whole frame was shared, and the
  // microseconds from its first draw to its drawing.
  bool lastShared = false;
  int64_t lastSpan = INT64_MAX;
  std::chrono::steady_clock::time_point recFirstDraw;
  // For KeepWorkersAwake: when the last shared frame was drawn, and the
  // microseconds from the one before it.
  std::chrono::steady_clock::time_point lastDrawn;
  int64_t framePeriod = INT64_MAX;
  // When the last whole frame was drawn on more than one thread.
  std::chrono::steady_clock::time_point lastWholeFrame;

  void StartRecording() {
    rec.clear();
    recVertices.clear();
    recSignature.clear();
    recItems.clear();
    recWork = 0;
    recFirstDraw = {};
    recording = true;
    ++recordings;
  }

  // Adds a draw's extent, clipped to the target, to the recording's work.
  // True, with the extent in ext (x0, y0, x1, y1), when every position is
  // finite (then GpuRaster_ExtentBounds takes it).
  bool GuessWork(GpuPrimitiveType type, uint32_t count, const uint8_t* v, uint32_t stride, size_t bytes,
                 const GpuImage& target, const GpuImage* texture, bool shaded, float (&ext)[4]) {
    if (bytes < 8) return false;
    bool finite = false;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    const size_t n = (bytes - 8) / stride + 1;
#if defined(__SSE2__)
    // Without branches (a strip of rows has hundreds of vertices): x and y
    // side by side, a vertex with a coordinate not a number left out as a
    // whole. (v < m ? v : m) is std::min(m, v), (v > m ? v : m) std::max(m, v).
    // Two vertices a step (lanes 0, 1 and 2, 3). A vertex left out takes
    // +-1e30 in place of the extent so far: the extent never passes those,
    // so the minimum and maximum are the same, and no step waits on the last
    // but for them.
    __m128 lo = _mm_set1_ps(x0), hi = _mm_set1_ps(x1);
    const __m128 far = _mm_set1_ps(1e30f), near = _mm_set1_ps(-1e30f);
    const __m128i expo = _mm_set1_epi32(0x7F800000);
    __m128i bad = _mm_setzero_si128();
    auto step = [&](__m128i b) __attribute__((always_inline)) {
      const __m128 p = _mm_castsi128_ps(b);
      bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(b, expo), expo));
      const __m128 ord = _mm_cmpord_ps(p, p);
      const __m128 both = _mm_and_ps(ord, _mm_shuffle_ps(ord, ord, _MM_SHUFFLE(2, 3, 0, 1)));
      lo = _mm_min_ps(_mm_or_ps(_mm_and_ps(both, p), _mm_andnot_ps(both, far)), lo);
      hi = _mm_max_ps(_mm_or_ps(_mm_and_ps(both, p), _mm_andnot_ps(both, near)), hi);
    };
    size_t i = 0;
    for (; i + 2 <= n; i += 2)
      step(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i * stride)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + (i + 1) * stride))));
    if (i < n) {  // the last one in both halves
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i * stride));
      step(_mm_unpacklo_epi64(b, b));
    }
    alignas(16) float los[4], his[4];
    _mm_store_ps(los, lo);
    _mm_store_ps(his, hi);
    x0 = std::min(los[0], los[2]);
    y0 = std::min(los[1], los[3]);
    x1 = std::max(his[0], his[2]);
    y1 = std::max(his[1], his[3]);
    finite = _mm_movemask_epi8(bad) == 0;
#else
    for (size_t i = 0; i < n; ++i) {
      float xy[2];
      std::memcpy(xy, v + i * stride, sizeof xy);
      if (!(xy[0] == xy[0]) || !(xy[1] == xy[1])) continue;
      x0 = std::min(x0, xy[0]);
      x1 = std::max(x1, xy[0]);
      y0 = std::min(y0, xy[1]);
      y1 = std::max(y1, xy[1]);
    }
#endif
    const double w = std::clamp<double>(x1, 0, target.width) - std::clamp<double>(x0, 0, target.width);
    const double h = std::clamp<double>(y1, 0, target.height) - std::clamp<double>(y0, 0, target.height);
    ext[0] = x0;
    ext[1] = y0;
    ext[2] = x1;
    ext[3] = y1;
    if (!(w > 0 && h > 0)) return finite;
    const int64_t area = static_cast<int64_t>(w * h);
    // A 1:1 pixel counts 1, a shaded one 8 (a frame of 1:1 rows is held by
    // the memory more than by the threads).
    recWork += (OneToOne(type, count, v, stride, texture) && !shaded) ? area : 8 * area;
    return finite;
  }

  // Whether item a of the recording is item b of the last frame drawn
  // whole: the same part of the signature and the same vertex bytes.
  bool SameItem(const ItemSign& a, const ItemSign& b) const {
    return a.end - a.at == b.end - b.at && a.vbytes == b.vbytes &&
           std::memcmp(recSignature.data() + a.at, lastSignature.data() + b.at, a.end - a.at) == 0 &&
           (a.vbytes == 0 || std::memcmp(recVertices.data() + a.vat, lastVertices.data() + b.vat, a.vbytes) == 0);
  }

  // Marks in `damage` the rows where the recording differs from the last
  // frame drawn whole, which the back buffer still holds: the rows of every
  // item whose part of the signature differs, in both frames. False when the
  // frame must be drawn whole: another number of items, a clear that
  // differs, or most rows damaged anyway.
  bool DamagedRows() {
    if (recItems.size() != lastItems.size() || recItems.empty()) return false;
    const int32_t h = backImage.height;
    damage.assign(static_cast<size_t>(h), 0);
    int32_t marked = 0;
    auto mark = [&](const ItemSign& it) {
      for (int32_t y = it.top; y <= it.bottom; ++y) {
        marked += damage[static_cast<size_t>(y)] == 0;
        damage[static_cast<size_t>(y)] = 1;
      }
    };
    for (size_t i = 0; i < recItems.size(); ++i) {
      const ItemSign& a = recItems[i];
      const ItemSign& b = lastItems[i];
      if (SameItem(a, b)) continue;
      if (a.clear || b.clear) return false;
      mark(a);
      mark(b);
      if (marked > h / 2) return false;
    }
    return marked > 0;
  }

  // When most rows differ (DamagedRows refused): the pixels where the
  // recording may differ from the last frame drawn whole, as rectangles in
  // `spanRects`, made into `damageSpans`. An item that differs is taken
  // whole (its reach in both frames), except a strip of quads joined by
  // repeated vertices whose state and number of quads are the last one's:
  // then only the quads whose vertices differ, each by the reach of its
  // vertices in both frames. Every pixel outside meets the same draws and
  // quads, the same vertices and images, in the same order, as it did in the
  // last frame, from the same clear (a clear's plan only skips pixels that
  // copies write over): its value is the one the back buffer holds. False
  // when the frame must be drawn whole: another number of items, a clear
  // that differs, or more of the target damaged than three quarters (one
  // quarter with worker threads).
  bool DamagedSpans() {
    if (recItems.size() != lastItems.size() || recItems.empty()) return false;
    spanRects.clear();
    const GpuRect whole{0, 0, backImage.width - 1, backImage.height - 1};
    int64_t area = 0;
    // With several threads the drawing saved is shared among them and this
    // comparison is not: only a small damage pays there.
    const int64_t limit = static_cast<int64_t>(backImage.width) * backImage.height * (GpuPool_Threads() > 1 ? 1 : 3) / 4;
    auto add = [&](const GpuRect& reach) {
      const GpuRect r{std::max(reach.left, 0), std::max(reach.top, 0), std::min(reach.right, whole.right),
                      std::min(reach.bottom, whole.bottom)};
      if (r.left > r.right || r.top > r.bottom) return true;
      spanRects.push_back(r);
      area += static_cast<int64_t>(r.right - r.left + 1) * (r.bottom - r.top + 1);
      return area <= limit;
    };
    // The pixels the quad of the four vertices at v may cover: a triangle
    // covers pixels whose centres (whole coordinates) lie inside it once
    // snapped to 1/256 (a position moves by 1/512 at most; one pulled in
    // from far off moves inwards), so they lie in its vertices' extent
    // widened by 1/256.
    auto quadReach = [&](const uint8_t* v, uint32_t stride) {
      float x0, x1, y0, y1;
#if defined(__SSE2__)
      // The four positions two at a time. Every coordinate is checked to be
      // below 1e30 in size first (a number, finite), and among such the
      // least and greatest do not depend on the order they are taken in.
      {
        const __m128 a = _mm_castsi128_ps(
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + stride))));
        const __m128 b = _mm_castsi128_ps(
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 2 * static_cast<size_t>(stride))),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 3 * static_cast<size_t>(stride)))));
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 limit = _mm_set1_ps(1e30f);
        const __m128 inA = _mm_cmplt_ps(_mm_and_ps(a, magnitude), limit);
        const __m128 inB = _mm_cmplt_ps(_mm_and_ps(b, magnitude), limit);
        if (_mm_movemask_ps(_mm_and_ps(inA, inB)) != 15) return whole;  // read as 0: anything
        __m128 lo = _mm_min_ps(a, b), hi = _mm_max_ps(a, b);
        lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
        hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
        x0 = _mm_cvtss_f32(lo);
        y0 = _mm_cvtss_f32(_mm_shuffle_ps(lo, lo, 1));
        x1 = _mm_cvtss_f32(hi);
        y1 = _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, 1));
      }
#else
      float xy[4][2];
      for (int k = 0; k < 4; ++k) std::memcpy(xy[k], v + static_cast<size_t>(k) * stride, sizeof xy[k]);
      x0 = xy[0][0], x1 = x0, y0 = xy[0][1], y1 = y0;
      for (int k = 1; k < 4; ++k) {
        x0 = std::min(x0, xy[k][0]);
        x1 = std::max(x1, xy[k][0]);
        y0 = std::min(y0, xy[k][1]);
        y1 = std::max(y1, xy[k][1]);
      }
      // A position not a number or infinite is read as 0: anything (the whole target).
      for (int k = 0; k < 4; ++k)
        if (!(std::fabs(xy[k][0]) < 1e30f && std::fabs(xy[k][1]) < 1e30f)) return whole;
#endif
      // Ceiling and floor of the widened extent, kept to -2 .. size + 2.
      constexpr double kSnap = 1.0 / 256;
      auto ceilAt = [](double c, int32_t hi) {
        c = std::clamp(c, -2.0, static_cast<double>(hi) + 2);
        const int32_t t = static_cast<int32_t>(c);
        return t + (static_cast<double>(t) < c ? 1 : 0);
      };
      auto floorAt = [](double c, int32_t hi) {
        c = std::clamp(c, -2.0, static_cast<double>(hi) + 2);
        const int32_t t = static_cast<int32_t>(c);
        return t - (static_cast<double>(t) > c ? 1 : 0);
      };
      return GpuRect{ceilAt(x0 - kSnap, whole.right), ceilAt(y0 - kSnap, whole.bottom), floorAt(x1 + kSnap, whole.right),
                     floorAt(y1 + kSnap, whole.bottom)};
    };
    // Whether the quads at v and w have the same positions (then the same reach).
    auto samePositions = [](const uint8_t* v, const uint8_t* w, uint32_t stride) {
      uint64_t diff = 0;
      for (int k = 0; k < 4; ++k) {
        uint64_t a, b;
        std::memcpy(&a, v + static_cast<size_t>(k) * stride, sizeof a);
        std::memcpy(&b, w + static_cast<size_t>(k) * stride, sizeof b);
        diff |= a ^ b;
      }
      return diff == 0;
    };
    // Joined quads: every join's two vertices repeated at the same position.
    auto joined = [](const uint8_t* v, uint32_t count, uint32_t stride) {
      if (count < 10 || (count - 4) % 6 != 0) return false;
      auto xy = [&](uint32_t j) {
        uint64_t p;
        std::memcpy(&p, v + static_cast<size_t>(j) * stride, sizeof p);
        return p;
      };
      uint64_t diff = 0;
      for (uint32_t j = 4; j < count; j += 6) diff |= (xy(j - 1) ^ xy(j)) | (xy(j + 1) ^ xy(j + 2));
      return diff == 0;
    };
    for (size_t i = 0; i < recItems.size(); ++i) {
      const ItemSign& a = recItems[i];
      const ItemSign& b = lastItems[i];
      const uint8_t* sa = recSignature.data() + a.at;
      const uint8_t* sb = lastSignature.data() + b.at;
      const uint8_t* va = recVertices.data() + a.vat;
      const uint8_t* vb = lastVertices.data() + b.vat;
      if (SameItem(a, b)) continue;
      if (a.clear || b.clear) return false;
      // The state signed after the count and before the bytes (the last field).
      const size_t stateA = a.countAt - a.at + sizeof(uint32_t), stateB = b.countAt - b.at + sizeof(uint32_t);
      const bool sameState = a.end - a.at == b.end - b.at && stateA == stateB && a.type == b.type &&
                             a.stride == b.stride && std::memcmp(sa, sb, a.countAt - a.at) == 0 &&
                             std::memcmp(sa + stateA, sb + stateB, a.end - a.at - stateA - sizeof(size_t)) == 0;
      const uint32_t na = a.count + 2, nb = b.count + 2;
      if (sameState && a.type == GPUPT_TRIANGLESTRIP && na == nb && a.vbytes == b.vbytes &&
          a.vbytes >= static_cast<size_t>(na - 1) * a.stride + 8 && joined(va, na, a.stride) &&
          joined(vb, nb, b.stride)) {
        // The last vertex is read up to its own size: each quad's bytes end there.
        const size_t need = a.vbytes - static_cast<size_t>(na - 1) * a.stride;
        const size_t quadBytes = 3 * static_cast<size_t>(a.stride) + need;
        for (uint32_t q = 0; q + 4 <= na; q += 6) {
          const size_t off = static_cast<size_t>(q) * a.stride;
          if (std::memcmp(va + off, vb + off, quadBytes) == 0) continue;
          const GpuRect ra = quadReach(va + off, a.stride);
          if (!add(ra)) return false;
          if (samePositions(va + off, vb + off, a.stride)) continue;
          const GpuRect rb = quadReach(vb + off, b.stride);
          const bool same = ra.left == rb.left && ra.top == rb.top && ra.right == rb.right && ra.bottom == rb.bottom;
          if (!same && !add(rb)) return false;
        }
        continue;
      }
      if (!add(GpuRect{a.left, a.top, a.right, a.bottom}) || !add(GpuRect{b.left, b.top, b.right, b.bottom}))
        return false;
    }
    if (spanRects.empty()) return false;  // a repeat, drawn whole where it is not skipped
    GpuDamage_Build(&damageSpans, spanRects, backImage.width, backImage.height);
    return true;
  }
  std::vector<GpuRect> spanRects;
  GpuDamage damageSpans;

  // A quad drawn straight, a texel per pixel: what the 1:1 rows draw.
  static bool OneToOne(GpuPrimitiveType type, uint32_t count, const uint8_t* v, uint32_t stride,
                       const GpuImage* texture) {
    if (type != GPUPT_TRIANGLESTRIP || count != 2 || !texture || stride < 32) return false;
    float c[4][4];  // x, y, u, v of each corner
    for (int k = 0; k < 4; ++k) {
      std::memcpy(c[k], v + k * stride, 8);
      std::memcpy(c[k] + 2, v + k * stride + 24, 8);  // the sprite form: the first texture set after two colours
    }
    if (c[0][1] != c[1][1] || c[2][1] != c[3][1] || c[0][0] != c[2][0] || c[1][0] != c[3][0]) return false;
    const float du = (c[1][2] - c[0][2]) * static_cast<float>(texture->width) - (c[1][0] - c[0][0]);
    const float dv = (c[2][3] - c[0][3]) * static_cast<float>(texture->height) - (c[2][1] - c[0][1]);
    return std::fabs(du) < 0.5f && std::fabs(dv) < 0.5f;
  }

  // Draws what was recorded, in order, as immediate drawing would have. With
  // worker threads, as one run over the pool (see GpuFrame): a frame of many
  // small draws is then shared as a whole. Alone, draw by draw: each draw's
  // set-up is still in the cache when it is drawn.
  // The frame's clear fills only what its draws do not write over first
  // (see GpuClearPlan).
  void DrawRecording(const uint8_t* rowMarks = nullptr, const GpuDamage* spans = nullptr) {
    GpuRasterStats rs;
    const GpuClearPlan* plan = nullptr;
    // A whole frame heavy enough to share: the workers woken first, to come
    // while the clear plan and the draws' set-up are made.
    bool shared = false;
    if (!rowMarks && GpuPool_Threads() > 1) {
      const auto now = std::chrono::steady_clock::now();
      constexpr auto kBackToBack = std::chrono::milliseconds(1);
      shared = ChooseBanded(now - lastWholeFrame <= kBackToBack);
      lastWholeFrame = now;
      if (shared) FrameToBeShared(now);
    }
    if (!shared) lastShared = false;
    if (rec.size() > 1 && rec[0].clear) {
      GpuClearPlan_Start(&clearPlan, backImage);
      for (size_t i = 1; i < rec.size(); ++i) {
        const Recorded& r = rec[i];
        if (r.clear) break;  // a later clear is filled whole (it comes after what this plan saw)
        if (!GpuClearPlan_AddDraw(&clearPlan, r.st, r.type, r.count, recVertices.data() + r.at, r.stride,
                                  r.extent ? r.ext : nullptr))
          break;
      }
      GpuClearPlan_Finish(&clearPlan);
      if (clearPlan.anyOver) {
        plan = &clearPlan;
        stats.clearBlocksSkipped += static_cast<uint64_t>(
            std::count(clearPlan.block.begin(), clearPlan.block.end(), uint8_t{1}));
      }
    }
    if (rowMarks || spans || shared) {
      if (!frame) frame.reset(GpuFrame_Create());
      GpuFrame_Reset(frame.get(), &backImage);
      GpuFrame_LimitRows(frame.get(), rowMarks);
      GpuFrame_LimitSpans(frame.get(), spans);
      for (const Recorded& r : rec) {
        if (r.clear) GpuFrame_AddClear(frame.get(), r.argb, &r == rec.data() ? plan : nullptr);
        else GpuFrame_AddDraw(frame.get(), r.st, r.type, r.count, recVertices.data() + r.at, r.stride);
      }
      GpuFrame_Share(frame.get(), shared);
      lastShared = GpuFrame_Draw(frame.get(), &rs) && shared;
      if (lastShared) KeepWorkersAwake();
      if (rowMarks) stats.framesInPart++;
      else if (spans && GpuFrame_DrawnInSpans(frame.get())) stats.framesInSpans++;
      else stats.framesBanded++;
    } else {
      for (const Recorded& r : rec) {
        if (r.clear) GpuClearPlan_Fill(&r == rec.data() ? plan : nullptr, backImage, r.argb, 0, backImage.height - 1);
        else GpuRaster_Draw(r.st, r.type, r.count, recVertices.data() + r.at, r.stride, &rs);
      }
    }
    stats.fastQuads += rs.fastQuads;
    stats.pixelsShaded += rs.pixels;
    ++backImage.version;
    rec.clear();
    lastVertices.swap(recVertices);  // what Present compares the next frame with
    recVertices.clear();
  }

  // Before pixels of img are written: only a recording that draws from img
  // (or into it) needs drawing first; any other image is not seen by it.
  void FlushIfReads(const GpuImage* img) {
    if (recording && (!img || img == &backImage || img->readBy == recordings)) Flush();
  }

  // A whole recorded frame at its end (presented, or the next one begun):
  // while the back buffer holds the last frame drawn whole, drawn again
  // only where it differs from that one; then the one the next is compared
  // with. True when it repeats the last one and is not drawn (only when
  // `skipRepeat`).
  bool DrawWholeFrame(bool skipRepeat) {
    recording = false;
    const bool holdsLast = backAfterLast != 0 && backImage.version == backAfterLast;
    if (skipRepeat && holdsLast && recSignature == lastSignature && recVertices == lastVertices) {
      rec.clear();
      recVertices.clear();
      stats.framesUnchanged++;
      return true;
    }
    const uint8_t* rows = holdsLast && DamagedRows() ? damage.data() : nullptr;
    DrawRecording(rows, holdsLast && !rows && DamagedSpans() ? &damageSpans : nullptr);
    lastSignature.swap(recSignature);
    lastItems.swap(recItems);
    backAfterLast = backImage.version;
    return false;
  }

  // Before any operation that reads or writes pixels or frees a resource.
  void Flush() {
    if (!recording) return;
    recording = false;
    DrawRecording();
    lastSignature.clear();  // a frame drawn in part is no frame to compare with
    backAfterLast = 0;
  }

  // --- life ---
  GpuResult TestCooperativeLevel() override {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (loss == GPULOSS_LOST) return GPU_ERR_DEVICELOST;
    if (loss == GPULOSS_NOTRESET) return GPU_ERR_DEVICENOTRESET;
    return GPU_OK;
  }

  GpuResult Reset(GpuPresentParams* p) override {
    if (!p) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    Flush();
    lastSignature.clear();
    backAfterLast = 0;
    if (loss == GPULOSS_LOST) return GPU_ERR_DEVICELOST;
    // Render target and shader references are the device's own; default-pool
    // resources still alive (bound or not) mean a release was missed.
    for (auto& t : textures) {
      if (t) t->Release();
      t = nullptr;
    }
    if (renderTarget) renderTarget->Release();
    renderTarget = nullptr;
    if (liveDefault > 0 || (backBuffer && backBuffer->refs > 0)) {
      loss = GPULOSS_NOTRESET;
      return GPU_ERR_INVALIDCALL;
    }
    adapter = Gpu_GetAdapterConfig();
    GpuResult r = Configure(p);
    if (Gpu_Failed(r)) {
      loss = GPULOSS_NOTRESET;
      return r;
    }
    if (shader) shader->Release();
    shader = nullptr;
    return GPU_OK;
  }

  GpuResult Present() override {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (loss != GPULOSS_NONE) {
      Flush();
      return GPU_ERR_DEVICELOST;
    }
    stats.presents++;
    const bool unchanged = recording && DrawWholeFrame(true);
    if (presenter) {
      int32_t rows = presenter->Present(backImage.bits, backImage.width, backImage.height, backImage.pitch,
                                        backImage.format, unchanged);
      if (rows > 0) stats.rowsUploaded += static_cast<uint64_t>(rows);
    }
    return GPU_OK;
  }

  GpuResult GetDeviceCaps(GpuCaps* caps) override {
    if (!caps) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    *caps = adapter.caps;
    return GPU_OK;
  }
  GpuResult SetDialogBoxMode(bool) override { return GPU_OK; }
  void SetPresenter(GpuPresenter* p) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    presenter = p;
    if (p != ownPresenter.get()) ownPresenter.reset();
  }

  // --- resources ---
  GpuResult CreateTexture(int32_t w, int32_t h, int32_t levels, uint32_t usage, GpuFormat format, GpuPool pool,
                          CGpuTexture** out) override {
    if (!out) return GPU_ERR_INVALIDCALL;
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> g(lock);
    const GpuCaps& c = adapter.caps;
    if (w <= 0 || h <= 0 || w > c.maxTextureWidth || h > c.maxTextureHeight) return GPU_ERR_INVALIDCALL;
    if (levels != 0 && levels != 1) return GPU_ERR_INVALIDCALL;
    if (!Contains(adapter.textureFormats, format)) return GPU_ERR_INVALIDCALL;
    if ((usage & GPUUSAGE_RENDERTARGET) && pool != GPUPOOL_DEFAULT) return GPU_ERR_INVALIDCALL;
    if ((c.textureCaps & GPUPTEXTURECAPS_POW2) && (!IsPow2(w) || !IsPow2(h))) return GPU_ERR_INVALIDCALL;
    if ((c.textureCaps & GPUPTEXTURECAPS_SQUAREONLY) && w != h) return GPU_ERR_INVALIDCALL;
    auto* t = new CTextureImpl();
    if (!t->img.Allocate(format, w, h)) {
      delete t;
      return GPU_ERR_OUTOFMEMORY;
    }
    t->dev = this;
    t->pool = pool;
    t->usage = usage;
    t->level.dev = this;
    t->level.img = &t->img;
    t->level.container = t;
    t->level.pool = pool;
    t->level.usage = usage;
    Device_ResourceMade(this, pool == GPUPOOL_DEFAULT);
    *out = t;
    return GPU_OK;
  }

  GpuResult CreateOffscreenPlainSurface(int32_t w, int32_t h, GpuFormat format, GpuPool pool,
                                        CGpuSurface** out) override {
    if (!out) return GPU_ERR_INVALIDCALL;
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> g(lock);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || Gpu_BytesPerPixel(format) == 0) return GPU_ERR_INVALIDCALL;
    if (pool == GPUPOOL_MANAGED) return GPU_ERR_INVALIDCALL;
    auto* s = new CSurfaceImpl();
    s->own = std::make_unique<GpuImage>();
    if (!s->own->Allocate(format, w, h)) {
      delete s;
      return GPU_ERR_OUTOFMEMORY;
    }
    s->img = s->own.get();
    s->dev = this;
    s->pool = pool;
    Device_ResourceMade(this, pool == GPUPOOL_DEFAULT);
    *out = s;
    return GPU_OK;
  }

  GpuResult CreatePixelShader(const uint32_t* tokens, size_t count, CGpuPixelShader** out) override {
    if (!out) return GPU_ERR_INVALIDCALL;
    *out = nullptr;
    auto* s = new CShaderImpl();
    if (!GpuShader_Decode(tokens, count, &s->program)) {
      delete s;
      return GPU_ERR_INVALIDCALL;
    }
    std::lock_guard<std::recursive_mutex> g(lock);
    s->dev = this;
    s->id = ++shaderIds;
    Device_ResourceMade(this, false);
    *out = s;
    return GPU_OK;
  }

  GpuResult GetBackBuffer(CGpuSurface** out) override {
    if (!out) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    if (backBuffer->refs++ == 0) ++userRefs;  // the device stays while its back buffer is held
    *out = backBuffer;
    return GPU_OK;
  }

  GpuResult GetRenderTarget(int32_t index, CGpuSurface** out) override {
    if (index != 0 || !out) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    if (!renderTarget) return GetBackBuffer(out);
    renderTarget->AddRef();
    *out = renderTarget;
    return GPU_OK;
  }

  GpuResult SetRenderTarget(int32_t index, CGpuSurface* surface) override {
    if (index != 0 || !surface) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    CSurfaceImpl* s = AsSurface(surface);
    if (s->dev != this || !(s->usage & GPUUSAGE_RENDERTARGET)) return GPU_ERR_INVALIDCALL;
    CSurfaceImpl* next = s->backBuffer ? nullptr : s;
    if (next) Flush();  // draws into other surfaces are drawn at once
    if (next) next->AddRef();
    if (renderTarget) renderTarget->Release();
    renderTarget = next;
    stats.stateCalls++;
    return GPU_OK;
  }

  GpuImage* Target() { return renderTarget ? renderTarget->img : &backImage; }

  GpuResult GetRenderTargetData(CGpuSurface* rt, CGpuSurface* dest) override {
    if (!rt || !dest) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    CSurfaceImpl* s = AsSurface(rt);
    CSurfaceImpl* d = AsSurface(dest);
    if (!(s->usage & GPUUSAGE_RENDERTARGET) || d->pool != GPUPOOL_SYSTEMMEM) return GPU_ERR_INVALIDCALL;
    if (s->img->width != d->img->width || s->img->height != d->img->height || s->img->format != d->img->format)
      return GPU_ERR_INVALIDCALL;
    if (loss != GPULOSS_NONE) return GPU_ERR_DEVICELOST;
    Flush();
    for (int32_t y = 0; y < s->img->height; ++y)
      std::memcpy(d->img->Row(y), s->img->Row(y), static_cast<size_t>(s->img->width) * s->img->bpp);
    ++d->img->version;
    d->img->MarkAllDirty();
    return GPU_OK;
  }

  GpuResult StretchRect(CGpuSurface* src, const GpuRect* srcRect, CGpuSurface* dest, const GpuRect* destRect,
                        GpuStretchFilter) override {
    if (!src || !dest) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    CSurfaceImpl* s = AsSurface(src);
    CSurfaceImpl* d = AsSurface(dest);
    if (s->pool != GPUPOOL_DEFAULT || d->pool != GPUPOOL_DEFAULT) return GPU_ERR_INVALIDCALL;
    GpuRect sr, dr;
    if (!ValidRect(*s->img, srcRect, &sr) || !ValidRect(*d->img, destRect, &dr)) return GPU_ERR_INVALIDCALL;
    if (s == d) return GPU_ERR_INVALIDCALL;
    if (loss != GPULOSS_NONE) return GPU_OK;
    Flush();
    ++d->img->version;
    int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    bool same = sw == dw && sh == dh && s->img->format == d->img->format;
    std::vector<uint32_t> row(static_cast<size_t>(dw));
    for (int32_t y = 0; y < dh; ++y) {
      int32_t sy = sr.top + static_cast<int32_t>((2LL * y + 1) * sh / (2LL * dh));
      uint8_t* drow = d->img->Row(dr.top + y) + static_cast<size_t>(dr.left) * d->img->bpp;
      const uint8_t* srow = s->img->Row(sy);
      if (same) {
        std::memcpy(drow, srow + static_cast<size_t>(sr.left) * s->img->bpp, static_cast<size_t>(dw) * d->img->bpp);
        continue;
      }
      for (int32_t x = 0; x < dw; ++x) {
        int32_t sx = sr.left + static_cast<int32_t>((2LL * x + 1) * sw / (2LL * dw));
        row[x] = GpuPix_Load(s->img->format, srow + static_cast<size_t>(sx) * s->img->bpp);
      }
      GpuPix_StoreRow(d->img->format, drow, row.data(), dw);
    }
    return GPU_OK;
  }

  void Fill(GpuImage& img, const GpuRect& r, uint32_t argb) {
    if (img.bpp == 4) {
      for (int32_t y = r.top; y < r.bottom; ++y) {
        GpuPix_FillRow32(reinterpret_cast<uint32_t*>(img.Row(y)) + r.left, r.right - r.left, argb);
      }
      return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) GpuPix_Store(img.format, img.Row(y) + x * img.bpp, argb);
  }

  GpuResult ColorFill(CGpuSurface* surface, const GpuRect* rect, uint32_t argb) override {
    if (!surface) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    CSurfaceImpl* s = AsSurface(surface);
    if (s->pool != GPUPOOL_DEFAULT) return GPU_ERR_INVALIDCALL;
    GpuRect r;
    if (!ValidRect(*s->img, rect, &r)) return GPU_ERR_INVALIDCALL;
    if (loss == GPULOSS_NONE) {
      Flush();
      Fill(*s->img, r, argb);
      ++s->img->version;
    }
    return GPU_OK;
  }

  GpuResult UpdateTexture(CGpuTexture* src, CGpuTexture* dest) override {
    if (!src || !dest) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    CTextureImpl* s = AsTexture(src);
    CTextureImpl* d = AsTexture(dest);
    if (s->pool != GPUPOOL_SYSTEMMEM || d->pool != GPUPOOL_DEFAULT) return GPU_ERR_INVALIDCALL;
    if (s->img.width != d->img.width || s->img.height != d->img.height || s->img.format != d->img.format)
      return GPU_ERR_INVALIDCALL;
    FlushIfReads(&d->img);
    // Only what was written in the source since its last update is copied.
    GpuImage& si = s->img;
    const int32_t l = std::max(0, si.dirtyLeft), t = std::max(0, si.dirtyTop);
    const int32_t r = std::min(si.width, si.dirtyRight), b = std::min(si.height, si.dirtyBottom);
    for (int32_t y = t; y < b && l < r; ++y)
      std::memcpy(d->img.Row(y) + static_cast<size_t>(l) * si.bpp, si.Row(y) + static_cast<size_t>(l) * si.bpp,
                  static_cast<size_t>(r - l) * si.bpp);
    si.dirtyLeft = si.dirtyTop = si.dirtyRight = si.dirtyBottom = 0;
    ++d->img.version;
    return GPU_OK;
  }

  // --- scene ---
  GpuResult BeginScene() override {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (inScene) return GPU_ERR_INVALIDCALL;
    inScene = true;
    return GPU_OK;
  }
  GpuResult EndScene() override {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (!inScene) return GPU_ERR_INVALIDCALL;
    inScene = false;
    return GPU_OK;
  }

  GpuResult Clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t argb, float, uint32_t) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (loss != GPULOSS_NONE || !(flags & GPUCLEAR_TARGET)) return GPU_OK;
    GpuImage& img = *Target();
    if ((!rects || count == 0) && !renderTarget) {
      // A whole new frame: recorded from here. A frame recorded before and
      // not presented is drawn first, as it would have been, and is the one
      // this one is compared with.
      if (recording) DrawWholeFrame(false);
      StartRecording();
      recWork += static_cast<int64_t>(img.width) * img.height / 4;  // a fill runs four times a copy's rate
      rec.push_back(Recorded{true, argb, {}, GPUPT_TRIANGLELIST, 0, 0, 0, 0});
      const size_t at = recSignature.size();
      Sign(uint8_t{1});
      Sign(argb);
      recItems.push_back(ItemSign{at, recSignature.size(), 0, 0, 0, img.height - 1, true});
      return GPU_OK;
    }
    Flush();
    ++img.version;
    if (!rects || count == 0) {
      Fill(img, GpuRect{0, 0, img.width, img.height}, argb);
      return GPU_OK;
    }
    for (uint32_t i = 0; i < count; ++i) {
      GpuRect r{std::max(0, rects[i].left), std::max(0, rects[i].top), std::min(img.width, rects[i].right),
                std::min(img.height, rects[i].bottom)};
      if (r.left < r.right && r.top < r.bottom) Fill(img, r, argb);
    }
    return GPU_OK;
  }

  // --- states ---
  GpuResult SetRenderState(GpuRenderState state, uint32_t value) override {
    if (state < 0 || state >= GPURS_COUNT) return GPU_ERR_INVALIDCALL;
    if (state == GPURS_BLENDOP && value != GPUBLENDOP_ADD) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    renderStates[state] = value;
    stats.stateCalls++;
    return GPU_OK;
  }
  GpuResult GetRenderState(GpuRenderState state, uint32_t* value) override {
    if (state < 0 || state >= GPURS_COUNT || !value) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    *value = renderStates[state];
    return GPU_OK;
  }
  GpuResult SetTextureStageState(int32_t stage, GpuStageState type, uint32_t value) override {
    if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPUTSS_COUNT) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    stageStates[stage][type] = value;
    stats.stateCalls++;
    return GPU_OK;
  }
  GpuResult GetTextureStageState(int32_t stage, GpuStageState type, uint32_t* value) override {
    if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPUTSS_COUNT || !value)
      return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    *value = stageStates[stage][type];
    return GPU_OK;
  }
  GpuResult SetSamplerState(int32_t stage, GpuSamplerState type, uint32_t value) override {
    if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPUSAMP_COUNT) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    samplerStates[stage][type] = value;
    stats.stateCalls++;
    return GPU_OK;
  }
  GpuResult GetSamplerState(int32_t stage, GpuSamplerState type, uint32_t* value) override {
    if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPUSAMP_COUNT || !value)
      return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    *value = samplerStates[stage][type];
    return GPU_OK;
  }
  GpuResult SetTexture(int32_t stage, CGpuTexture* texture) override {
    if (stage < 0 || stage >= GPU_MAX_STAGES) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    CTextureImpl* t = AsTexture(texture);
    if (t && t->dev != this) return GPU_ERR_INVALIDCALL;
    if (t) t->AddRef();
    if (textures[stage]) textures[stage]->Release();
    textures[stage] = t;
    stats.stateCalls++;
    return GPU_OK;
  }
  GpuResult GetTexture(int32_t stage, CGpuTexture** out) override {
    if (stage < 0 || stage >= GPU_MAX_STAGES || !out) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    *out = textures[stage];
    if (*out) (*out)->AddRef();
    return GPU_OK;
  }
  GpuResult SetPixelShader(CGpuPixelShader* s) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    auto* p = static_cast<CShaderImpl*>(s);
    if (p && p->dev != this) return GPU_ERR_INVALIDCALL;
    if (p) p->AddRef();
    if (shader) shader->Release();
    shader = p;
    stats.stateCalls++;
    return GPU_OK;
  }
  GpuResult GetPixelShader(CGpuPixelShader** out) override {
    if (!out) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    *out = shader;
    if (shader) shader->AddRef();
    return GPU_OK;
  }
  GpuResult SetFVF(uint32_t f) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    fvf = f;
    stats.stateCalls++;
    return GPU_OK;
  }
  GpuResult GetFVF(uint32_t* f) override {
    if (!f) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    *f = fvf;
    return GPU_OK;
  }

  // --- drawing ---
  GpuResult DrawPrimitiveUP(GpuPrimitiveType type, uint32_t count, const void* vertices, uint32_t stride) override {
    if (!vertices) return GPU_ERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(lock);
    if (loss != GPULOSS_NONE) return GPU_OK;  // a lost device draws nothing
    GpuDrawState st;
    st.target = Target();
    for (int s = 0; s < GPU_MAX_STAGES; ++s) {
      st.texture[s] = textures[s] ? &textures[s]->img : nullptr;
      const uint32_t* t = stageStates[s];
      st.stage[s] = GpuStageSetup{t[GPUTSS_COLOROP],   t[GPUTSS_COLORARG1], t[GPUTSS_COLORARG2],
                                  t[GPUTSS_ALPHAOP],   t[GPUTSS_ALPHAARG1], t[GPUTSS_ALPHAARG2]};
      const uint32_t* m = samplerStates[s];
      st.sampler[s] = GpuSamplerSetup{m[GPUSAMP_ADDRESSU], m[GPUSAMP_ADDRESSV], m[GPUSAMP_MAGFILTER],
                                      m[GPUSAMP_MINFILTER]};
    }
    st.shader = shader ? &shader->program : nullptr;
    st.blend.enable = renderStates[GPURS_ALPHABLENDENABLE] != 0;
    st.blend.src = renderStates[GPURS_SRCBLEND];
    st.blend.dest = renderStates[GPURS_DESTBLEND];
    st.cull = renderStates[GPURS_CULLMODE];
    st.fvf = fvf;
    st.useKernels = !g_InterpreterOnly;
    st.fastPaths = g_FastPaths;
    size_t bytes = 0;
    if (!GpuRaster_Check(st, type, count, stride, &bytes)) return GPU_ERR_INVALIDCALL;
    stats.drawCalls++;
    if (recording && !renderTarget) {
      // A draw that leaves the target as it is (a picture faded out to
      // nothing) is not kept: drawn, it would be passed over anyway.
      if (GpuRaster_LeavesTarget(st, type, count, vertices, stride)) return GPU_OK;
      if (rec.size() == 1 && GpuPool_Threads() > 1) WakeWorkersAhead();
      rec.push_back(Recorded{false, 0, st, type, count, stride, recVertices.size(), bytes});
      for (int s = 0; s < GPU_MAX_STAGES; ++s)
        if (textures[s]) textures[s]->img.readBy = recordings;
      const auto* v = static_cast<const uint8_t*>(vertices);
      // The two-texture program's kernel at a texel a pixel runs 1:1 rows too.
      const bool rowKernel = st.shader && st.shader->kernel == GPUKERNEL_TWO_TEXTURE_BLEND;
      // The extent read once for both the work and the reach.
      float ext[4];
      const bool extent = GuessWork(
          type, count, v, stride, bytes, backImage, st.texture[0],
          (st.shader != nullptr && !rowKernel) || (fvf & GPUFVF_DIFFUSE) == 0 || (fvf & GPUFVF_SPECULAR) == 0, ext);
      if (extent) {
        rec.back().extent = true;
        std::memcpy(rec.back().ext, ext, sizeof ext);
      }
      recVertices.insert(recVertices.end(), v, v + bytes);
      // What decides the pixels: the state with images by id (and read
      // images by version), and the vertices.
      ItemSign item{recSignature.size(), 0, rec.back().at, bytes, 0, 0, false};
      const GpuRect reach = extent ? GpuRaster_ExtentBounds(st, ext[0], ext[1], ext[2], ext[3])
                                   : GpuRaster_DrawBounds(st, type, count, v, stride);
      item.top = reach.top;
      item.bottom = reach.bottom;
      item.left = reach.left;
      item.right = reach.right;
      item.type = type;
      item.count = count;
      item.stride = stride;
      SignDraw(st, type, count, stride, shader ? shader->id : uint64_t{0}, bytes, &item.countAt);
      item.end = recSignature.size();
      recItems.push_back(item);
      return GPU_OK;
    }
    GpuRasterStats rs;
    GpuRaster_Draw(st, type, count, vertices, stride, &rs);
    ++st.target->version;
    stats.fastQuads += rs.fastQuads;
    stats.pixelsShaded += rs.pixels;
    return GPU_OK;
  }

  // --- diagnostics ---
  GpuDeviceStats GetStats() override {
    std::lock_guard<std::recursive_mutex> g(lock);
    Flush();  // the pixel counts come from drawing
    return stats;
  }
  void ResetStats() override {
    std::lock_guard<std::recursive_mutex> g(lock);
    stats = GpuDeviceStats{};
  }
  void Debug_SetLossPhase(GpuLossPhase phase) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    Flush();
    if (phase == GPULOSS_LOST || phase == GPULOSS_NOTRESET) loss = phase;
  }
  int32_t Debug_LiveDefaultPoolCount() override {
    std::lock_guard<std::recursive_mutex> g(lock);
    return liveDefault;
  }
};

void Device_Release(CDeviceImpl* dev) { dev->Release(); }

void Device_Touch(CDeviceImpl* dev, GpuImage* img) {
  if (!dev) return;
  std::lock_guard<std::recursive_mutex> g(dev->lock);
  dev->FlushIfReads(img);
  if (img) ++img->version;
}

void Device_BeforeGone(CDeviceImpl* dev) {
  if (!dev) return;
  std::lock_guard<std::recursive_mutex> g(dev->lock);
  dev->Flush();
}

void Device_ResourceMade(CDeviceImpl* dev, bool defaultPool) {
  std::lock_guard<std::recursive_mutex> g(dev->lock);
  dev->liveResources++;
  if (defaultPool) dev->liveDefault++;
}

void Device_ResourceGone(CDeviceImpl* dev, bool defaultPool) {
  {
    std::lock_guard<std::recursive_mutex> g(dev->lock);
    dev->liveResources--;
    if (defaultPool) dev->liveDefault--;
    if (dev->releasing) return;
  }
  dev->MaybeDestroy();
}

}  // namespace

// ============================================================================
// [SECTION] Creation
// ============================================================================
GpuResult Gpu_CreateDevice(GpuPresentParams* params, uint32_t, CGpuDevice** device) {
  if (!params || !device) return GPU_ERR_INVALIDCALL;
  *device = nullptr;
  auto* dev = new CDeviceImpl();
  dev->adapter = Gpu_GetAdapterConfig();
  GpuResult r = dev->Configure(params);
  if (Gpu_Failed(r)) {
    delete dev;
    return r;
  }
  if (params->window) {
    dev->ownPresenter.reset(GpuPresent_CreateSdl(params->window));
    dev->presenter = dev->ownPresenter.get();
  }
  *device = dev;
  return GPU_OK;
}
