#pragma once
// The drawing device: our own software implementation of the small Direct3D-9
// subset the renderer uses. Nothing here includes a system or SDL header; the
// SDL presentation lives in gpu_present_sdl.cpp behind GpuPresenter.
//
// [SECTION] Results and enums   - GpuResult codes, formats, pools, states
// [SECTION] Plain records       - rects, locks, descriptions, caps, present params
// [SECTION] Resources           - CGpuSurface, CGpuTexture, CGpuPixelShader
// [SECTION] Device              - CGpuDevice (states, drawing, loss, reset)
// [SECTION] Adapter             - format checks, display modes, device creation
// [SECTION] Shaders             - ps_1_1 assembler
// [SECTION] Tuning and tests    - SIMD level, worker threads, loss hook
//
// Conventions the callers rely on:
// - Vertices are pre-transformed (XYZRHW): pixel centres lie on integer
//   coordinates, so a quad from (-0.5, -0.5) to (w - 0.5, h - 0.5) covers
//   exactly w x h pixels (top-left fill rule). Texel i of a texture of size n
//   has its centre at (i + 0.5) / n.
// - Every call is thread-safe (the device is always "multithreaded"): one
//   recursive lock guards the device; locked texture bits may be written by any
//   thread while the main thread draws with other textures.
// - Results are deterministic: the same calls give the same pixels whatever
//   the worker-thread count or SIMD level.
// - Blending is out = min(255, round(s*F/255) + round(d*G/255)) per channel;
//   MODULATE is round(a*b/255). A stage argument TEXTURE (or a shader's tex)
//   with no texture bound reads opaque white. Lines are always drawn aliased
//   (ANTIALIASEDLINEENABLE is kept but not applied). Reset unbinds textures
//   and the render target and returns every state to its default.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ============================================================================
// [SECTION] Results and enums
// ============================================================================
using GpuResult = int32_t;
constexpr GpuResult GPU_OK = 0;
constexpr GpuResult GPU_ERR_NOTAVAILABLE = static_cast<int32_t>(0x88760818u);
constexpr GpuResult GPU_ERR_DEVICELOST = static_cast<int32_t>(0x88760868u);
constexpr GpuResult GPU_ERR_DEVICENOTRESET = static_cast<int32_t>(0x88760869u);
constexpr GpuResult GPU_ERR_INVALIDCALL = static_cast<int32_t>(0x8876086Cu);
constexpr GpuResult GPU_ERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
inline bool Gpu_Failed(GpuResult r) { return r < 0; }

// Numbers follow the format codes stored in our tables (20 = R8G8B8 ...).
enum GpuFormat : int32_t {
  GPUFMT_UNKNOWN = 0,
  GPUFMT_R8G8B8 = 20,
  GPUFMT_A8R8G8B8 = 21,
  GPUFMT_X8R8G8B8 = 22,
  GPUFMT_R5G6B5 = 23,
  GPUFMT_X1R5G5B5 = 24,
  GPUFMT_A1R5G5B5 = 25,
  GPUFMT_A4R4G4B4 = 26,
  GPUFMT_X4R4G4B4 = 30,
  GPUFMT_D16 = 80,
};
// Bytes per pixel of a colour format; 0 for UNKNOWN, depth and other values.
int Gpu_BytesPerPixel(GpuFormat format);

enum GpuPool : int32_t { GPUPOOL_DEFAULT = 0, GPUPOOL_MANAGED = 1, GPUPOOL_SYSTEMMEM = 2 };
constexpr uint32_t GPUUSAGE_RENDERTARGET = 0x1;
enum GpuResourceType : int32_t { GPURTYPE_SURFACE = 1, GPURTYPE_TEXTURE = 3 };

// Vertex format bits. 0x1C4, 0x2C4 and 0x4C4 are the three forms in use.
constexpr uint32_t GPUFVF_XYZRHW = 0x004;
constexpr uint32_t GPUFVF_DIFFUSE = 0x040;
constexpr uint32_t GPUFVF_SPECULAR = 0x080;
constexpr uint32_t GPUFVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t GPUFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t GPUFVF_SPRITE = 0x1C4;   // one texture coordinate pair
constexpr uint32_t GPUFVF_SPRITE2 = 0x2C4;  // two pairs
constexpr uint32_t GPUFVF_SPRITE4 = 0x4C4;  // four pairs

enum GpuPrimitiveType : int32_t {
  GPUPT_LINELIST = 2,
  GPUPT_TRIANGLELIST = 4,
  GPUPT_TRIANGLESTRIP = 5,
  GPUPT_TRIANGLEFAN = 6,
};
// More primitives than this in one call are clamped to it.
constexpr uint32_t GPU_MAX_PRIMITIVES = 65535;

enum GpuRenderState : int32_t {
  GPURS_ZENABLE = 0,
  GPURS_SRCBLEND,
  GPURS_DESTBLEND,
  GPURS_CULLMODE,
  GPURS_ALPHABLENDENABLE,
  GPURS_SPECULARENABLE,
  GPURS_STENCILENABLE,
  GPURS_LIGHTING,
  GPURS_BLENDOP,
  GPURS_ANTIALIASEDLINEENABLE,
  GPURS_COUNT
};
enum GpuBlend : uint32_t {
  GPUBLEND_ZERO = 1,
  GPUBLEND_ONE,
  GPUBLEND_SRCCOLOR,
  GPUBLEND_INVSRCCOLOR,
  GPUBLEND_SRCALPHA,
  GPUBLEND_INVSRCALPHA,
  GPUBLEND_DESTALPHA,
  GPUBLEND_INVDESTALPHA,
  GPUBLEND_DESTCOLOR,
  GPUBLEND_INVDESTCOLOR,
};
enum GpuBlendOp : uint32_t { GPUBLENDOP_ADD = 1 };  // the only one supported
enum GpuCull : uint32_t { GPUCULL_NONE = 1, GPUCULL_CW = 2, GPUCULL_CCW = 3 };

constexpr int GPU_MAX_STAGES = 4;  // texture stages and samplers 0..3
enum GpuStageState : int32_t {
  GPUTSS_COLOROP = 0,
  GPUTSS_COLORARG1,
  GPUTSS_COLORARG2,
  GPUTSS_ALPHAOP,
  GPUTSS_ALPHAARG1,
  GPUTSS_ALPHAARG2,
  GPUTSS_COUNT
};
enum GpuStageOp : uint32_t { GPUTOP_DISABLE = 1, GPUTOP_SELECTARG1, GPUTOP_SELECTARG2, GPUTOP_MODULATE };
enum GpuStageArg : uint32_t { GPUTA_DIFFUSE = 0, GPUTA_CURRENT = 1, GPUTA_TEXTURE = 2 };

enum GpuSamplerState : int32_t {
  GPUSAMP_ADDRESSU = 0,
  GPUSAMP_ADDRESSV,
  GPUSAMP_MAGFILTER,
  GPUSAMP_MINFILTER,
  GPUSAMP_COUNT
};
enum GpuFilter : uint32_t { GPUTEXF_NONE = 0, GPUTEXF_POINT = 1, GPUTEXF_LINEAR = 2 };
enum GpuAddress : uint32_t { GPUTADDRESS_WRAP = 1, GPUTADDRESS_CLAMP = 3 };

constexpr uint32_t GPUCLEAR_TARGET = 0x1;
constexpr uint32_t GPUCLEAR_ZBUFFER = 0x2;

enum GpuStretchFilter : int32_t { GPUSTRETCH_NONE = 0, GPUSTRETCH_POINT = 1 };

// ============================================================================
// [SECTION] Plain records
// ============================================================================
struct GpuRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};
struct GpuLockedRect {
  int32_t pitch;  // bytes per row
  void* bits;     // first byte of the locked rectangle
};
struct GpuSurfaceDesc {
  GpuFormat format;
  GpuResourceType type;
  uint32_t usage;
  GpuPool pool;
  int32_t width, height;
};

constexpr uint32_t GPUPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t GPUPTEXTURECAPS_SQUAREONLY = 0x20;
struct GpuCaps {
  int32_t maxTextureWidth;
  int32_t maxTextureHeight;
  uint32_t textureCaps;
  int32_t maxTextureStages;
  uint32_t maxPrimitiveCount;
  uint32_t pixelShaderVersion;  // 0xFFFF0101 for ps_1_1
};

struct GpuDisplayMode {
  int32_t width, height, refreshRate;
  GpuFormat format;
};

enum GpuPresentInterval : int32_t { GPUPRESENT_DEFAULT = 0, GPUPRESENT_IMMEDIATE = 1 };
struct GpuPresentParams {
  int32_t backBufferWidth = 0;  // 0: the window's client size (windowed)
  int32_t backBufferHeight = 0;
  GpuFormat backBufferFormat = GPUFMT_UNKNOWN;  // UNKNOWN: the desktop's (windowed)
  bool windowed = true;
  bool autoDepthStencil = false;
  GpuFormat depthFormat = GPUFMT_UNKNOWN;
  uint32_t flags = 0;
  int32_t presentInterval = GPUPRESENT_DEFAULT;
  void* window = nullptr;  // the platform window (opaque); null: nothing is shown
};
constexpr uint32_t GPUCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t GPUCREATE_MULTITHREADED = 0x4;

// Shows finished frames. The device hands it the back buffer after every
// Present; the SDL implementation uploads only the rows that changed.
class GpuPresenter {
 public:
  virtual ~GpuPresenter() = default;
  // pixels: rows of the back buffer in its format. unchanged: the device
  // knows these are the pixels it handed over last time (the frame repeated
  // the last one), so nothing needs comparing or uploading. Returns the number
  // of rows that changed since the last frame (and were uploaded), or -1 on
  // failure.
  virtual int32_t Present(const void* pixels, int32_t width, int32_t height, int32_t pitch, GpuFormat format,
                          bool unchanged) = 0;
};

// ============================================================================
// [SECTION] Resources
// ============================================================================
// Reference counted like their Direct3D namesakes: created with one reference,
// destroyed when the last is released. A resource keeps its device alive.
class CGpuResource {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~CGpuResource() = default;
};

class CGpuSurface : public CGpuResource {
 public:
  virtual GpuResult GetDesc(GpuSurfaceDesc* desc) = 0;
  // rect null: the whole surface. Default-pool render targets and the back
  // buffer cannot be locked (GPU_ERR_INVALIDCALL).
  virtual GpuResult LockRect(GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) = 0;
  virtual GpuResult UnlockRect() = 0;
};

class CGpuTexture : public CGpuResource {
 public:
  virtual int32_t GetLevelCount() = 0;  // always 1
  virtual GpuResult GetLevelDesc(int32_t level, GpuSurfaceDesc* desc) = 0;
  // Default-pool textures cannot be locked; upload through UpdateTexture.
  virtual GpuResult LockRect(int32_t level, GpuLockedRect* locked, const GpuRect* rect,
                             uint32_t flags) = 0;
  virtual GpuResult UnlockRect(int32_t level) = 0;
  // The surface shares the texture's pixels and reference count.
  virtual GpuResult GetSurfaceLevel(int32_t level, CGpuSurface** surface) = 0;
};

class CGpuPixelShader : public CGpuResource {};

// ============================================================================
// [SECTION] Device
// ============================================================================
struct GpuDeviceStats {
  uint64_t stateCalls;     // Set*State, SetTexture, SetPixelShader, SetFVF calls
  uint64_t drawCalls;      // DrawPrimitiveUP calls that reached the rasteriser
  uint64_t fastQuads;      // quads drawn by the 1:1 fast path
  uint64_t pixelsShaded;   // pixels that passed the fill rule
  uint64_t presents;
  uint64_t rowsUploaded;   // rows handed to the presenter as changed
  uint64_t framesUnchanged;  // presents of a frame that repeated the last one, its draws skipped
  uint64_t framesBanded;     // recorded frames drawn as a whole by bands over the worker pool
  uint64_t framesInPart;     // recorded frames drawn again only in the rows where they differ from the last
  uint64_t framesInSpans;    // recorded frames drawn again only in the spans where their quads differ from the last
  uint64_t clearBlocksSkipped;  // 32 x 8 blocks of a frame's clear written over by its draws before being read
};

enum GpuLossPhase : int32_t {
  GPULOSS_NONE = 0,      // operational
  GPULOSS_LOST = 1,      // lost, cannot be reset yet
  GPULOSS_NOTRESET = 2,  // lost, Reset may be called
};

class CGpuDevice {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

  // --- life ---
  virtual GpuResult TestCooperativeLevel() = 0;
  // Fails (INVALIDCALL, device stays lost/not-reset) while any default-pool
  // resource is alive or the back buffer is still referenced from outside.
  virtual GpuResult Reset(GpuPresentParams* params) = 0;
  virtual GpuResult Present() = 0;
  virtual GpuResult GetDeviceCaps(GpuCaps* caps) = 0;
  virtual GpuResult SetDialogBoxMode(bool enable) = 0;
  virtual void SetPresenter(GpuPresenter* presenter) = 0;  // not owned; null: none

  // --- resources ---
  virtual GpuResult CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage,
                                  GpuFormat format, GpuPool pool, CGpuTexture** texture) = 0;
  virtual GpuResult CreateOffscreenPlainSurface(int32_t width, int32_t height, GpuFormat format,
                                                GpuPool pool, CGpuSurface** surface) = 0;
  virtual GpuResult CreatePixelShader(const uint32_t* tokens, size_t tokenCount,
                                      CGpuPixelShader** shader) = 0;
  virtual GpuResult GetBackBuffer(CGpuSurface** surface) = 0;
  virtual GpuResult GetRenderTarget(int32_t index, CGpuSurface** surface) = 0;
  virtual GpuResult SetRenderTarget(int32_t index, CGpuSurface* surface) = 0;
  // Copies a render target into a system-memory surface of the same size and format.
  virtual GpuResult GetRenderTargetData(CGpuSurface* renderTarget, CGpuSurface* dest) = 0;
  // Unfiltered copy between default-pool surfaces (nearest texel when scaling).
  virtual GpuResult StretchRect(CGpuSurface* src, const GpuRect* srcRect, CGpuSurface* dest,
                                const GpuRect* destRect, GpuStretchFilter filter) = 0;
  virtual GpuResult ColorFill(CGpuSurface* surface, const GpuRect* rect, uint32_t argb) = 0;
  // System-memory texture into a default-pool texture of the same size and format.
  virtual GpuResult UpdateTexture(CGpuTexture* src, CGpuTexture* dest) = 0;

  // --- scene ---
  virtual GpuResult BeginScene() = 0;
  virtual GpuResult EndScene() = 0;
  // rects null: the whole render target. Only GPUCLEAR_TARGET touches pixels.
  virtual GpuResult Clear(uint32_t rectCount, const GpuRect* rects, uint32_t flags, uint32_t argb,
                          float z, uint32_t stencil) = 0;

  // --- states ---
  virtual GpuResult SetRenderState(GpuRenderState state, uint32_t value) = 0;
  virtual GpuResult GetRenderState(GpuRenderState state, uint32_t* value) = 0;
  virtual GpuResult SetTextureStageState(int32_t stage, GpuStageState type, uint32_t value) = 0;
  virtual GpuResult GetTextureStageState(int32_t stage, GpuStageState type, uint32_t* value) = 0;
  virtual GpuResult SetSamplerState(int32_t stage, GpuSamplerState type, uint32_t value) = 0;
  virtual GpuResult GetSamplerState(int32_t stage, GpuSamplerState type, uint32_t* value) = 0;
  virtual GpuResult SetTexture(int32_t stage, CGpuTexture* texture) = 0;
  virtual GpuResult GetTexture(int32_t stage, CGpuTexture** texture) = 0;  // adds a reference
  virtual GpuResult SetPixelShader(CGpuPixelShader* shader) = 0;
  virtual GpuResult GetPixelShader(CGpuPixelShader** shader) = 0;  // adds a reference
  virtual GpuResult SetFVF(uint32_t fvf) = 0;
  virtual GpuResult GetFVF(uint32_t* fvf) = 0;

  // --- drawing ---
  // User-pointer drawing of pre-transformed vertices in the current FVF.
  virtual GpuResult DrawPrimitiveUP(GpuPrimitiveType type, uint32_t primitiveCount,
                                    const void* vertices, uint32_t stride) = 0;

  // --- diagnostics and tests ---
  virtual GpuDeviceStats GetStats() = 0;
  virtual void ResetStats() = 0;
  // Makes the device lost (as a full-screen focus change would) or lets a
  // lost device be reset. GPULOSS_NONE is not accepted: only Reset heals.
  virtual void Debug_SetLossPhase(GpuLossPhase phase) = 0;
  // Number of default-pool resources alive (the back buffer not counted).
  virtual int32_t Debug_LiveDefaultPoolCount() = 0;

 protected:
  virtual ~CGpuDevice() = default;
};

// ============================================================================
// [SECTION] Adapter
// ============================================================================
// What the adapter offers. By default it is the platform's (the desktop mode
// reported by SDL, or 1920 x 1080 X8R8G8B8 when no display exists); tests
// replace it to act out 16-bit desktops, small screens and caps.
struct GpuAdapterConfig {
  GpuDisplayMode desktop{1920, 1080, 60, GPUFMT_X8R8G8B8};
  std::vector<GpuDisplayMode> modes;          // full-screen modes in any order
  std::vector<GpuFormat> backBufferFormats;   // formats that pass the device-type check
  std::vector<GpuFormat> textureFormats;      // formats that pass the texture check
  GpuCaps caps{4096, 4096, 0, GPU_MAX_STAGES, GPU_MAX_PRIMITIVES, 0xFFFF0101u};
  int32_t windowWidth = 1024, windowHeight = 641;  // client size used by a windowed device
};
// The platform's adapter, as the SDL layer reports it.
GpuAdapterConfig Gpu_DefaultAdapter();
// Replaces the adapter description; null returns to the platform's.
void Gpu_SetAdapterConfig(const GpuAdapterConfig* config);
GpuAdapterConfig Gpu_GetAdapterConfig();

GpuResult Gpu_CheckDeviceType(GpuFormat displayFormat, GpuFormat backBufferFormat, bool windowed);
GpuResult Gpu_CheckDeviceFormat(GpuFormat adapterFormat, uint32_t usage, GpuResourceType type,
                                GpuFormat format);
int32_t Gpu_GetAdapterModeCount(GpuFormat format);
GpuResult Gpu_EnumAdapterModes(GpuFormat format, int32_t index, GpuDisplayMode* mode);
GpuResult Gpu_GetAdapterDisplayMode(GpuDisplayMode* mode);
// Creates the device; params is completed (sizes and format filled in) as Reset does.
// A params->window given is presented through SDL unless a presenter is set.
GpuResult Gpu_CreateDevice(GpuPresentParams* params, uint32_t behaviorFlags, CGpuDevice** device);

// ============================================================================
// [SECTION] Shaders
// ============================================================================
// Assembles ps_1_1 source (the instructions in use: def, tex, mov, add, sub,
// mul, mad, lrp, dp3, _sat, write masks, .a, v0, t0-t3, r0-r1, c0-c7) into
// token words for CreatePixelShader. False with a message on bad source.
bool Gpu_AssembleShader(const char* source, size_t length, std::vector<uint32_t>* tokens,
                        std::string* errors);

// The programs the device runs through hand-written kernels (a created shader
// whose tokens equal one of these takes its kernel; any other program runs on
// the interpreter). The engine's seven shaders are these texts, in this order.
inline constexpr int32_t kGpuKernelProgramCount = 7;
extern const char* const kGpuKernelPrograms[kGpuKernelProgramCount];

// ============================================================================
// [SECTION] Tuning and tests
// ============================================================================
// Each level includes the ones below it: a level without its own form of a
// kernel runs the next lower level's (AVX-512 has its own blend rows and runs
// the AVX2 samplers), so a test of a level means "at least".
enum GpuSimdLevel : int32_t { GPUSIMD_SCALAR = 0, GPUSIMD_SSE2 = 1, GPUSIMD_AVX2 = 2, GPUSIMD_AVX512 = 3 };
// The level chosen at start-up: the best one the CPU supports whose rows
// agree with the scalar reference on a fixed sample (checked once).
GpuSimdLevel Gpu_DetectedSimdLevel();
// The level in use; Gpu_SetSimdLevel caps it (tests and benchmarks compare levels).
GpuSimdLevel Gpu_ActiveSimdLevel();
void Gpu_SetSimdLevel(GpuSimdLevel level);
// Worker threads that share the rows of large draws (1: the calling thread only).
// Default: the hardware concurrency, at most 8.
void Gpu_SetWorkerThreads(int32_t count);
int32_t Gpu_GetWorkerThreads();
// Runs fn(ctx, part) for part = 0..parts-1 on those worker threads (the
// caller's included) and returns when all are done: for a CPU pass that
// feeds a frame (a mix written into textures the frame then draws from).
// Each part must touch only its own memory. shares: the run's work in shares
// of about 50 microseconds of one thread, as the device counts its draws; a
// run of a few shares stays on the threads already awake. Not from inside a
// part, nor while another thread draws on the device.
void Gpu_RunOnWorkers(int32_t parts, int32_t shares, void (*fn)(void* ctx, int32_t part), void* ctx);
// Runs known shader programs through the ps_1_1 interpreter instead of their
// hand-written kernels (the reference, for tests).
void Gpu_SetShaderInterpreterOnly(bool on);
// Disables the 1:1 quad fast path and the bilinear span fast path (the
// generic reference, for differential tests).
void Gpu_SetFastPathsEnabled(bool on);
// How recorded frames are drawn: chosen by timing (the default), always by
// the frame's bands over the worker pool, or always draw by draw. The pixels
// are the same; tests pin the form they check.
enum GpuFrameBanding : int32_t { GPUBANDING_AUTO = 0, GPUBANDING_ALWAYS = 1, GPUBANDING_NEVER = 2 };
void Gpu_SetFrameBanding(GpuFrameBanding mode);
