// The drawing device of the game.
//
// [SECTION] State          - the renderer record, mapping, configuration, hooks
// [SECTION] Formats        - Gfx_ChooseFormats, Gfx_FindDisplayMode
// [SECTION] Creation       - windowed and full-screen devices, the mapping
// [SECTION] Start-up       - Gfx_Init with the three self tests, Gfx_Shutdown
// [SECTION] Loss           - Dx_ResetDevice, release and re-creation
// [SECTION] Frames         - present, capture, read-back, offscreen surfaces
// [SECTION] Mapping        - game <-> back-buffer coordinates, border bars
// [SECTION] Main-loop glue
//
// The back buffer is the size the display state asks for (the desktop or a
// display mode in full screen, the 1024 x 641 client area windowed); the
// presenter scales it to the window only when the two differ.
#include "graphics/gfx_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/gfx_blend.h"
#include "graphics/gfx_shader.h"
#include "graphics/gfx_texture.h"
#include "platform/plat_window.h"

// Owns the one device and the mapping between game and back-buffer coordinates. Gfx_Init chooses
// formats, creates the device, tests drawing by reading pixels back and sets the render-target
// mode; Dx_ResetDevice later takes a lost device through release, re-creation and restoring. Both
// go through the same two creation functions, which also write the mapping that the coordinate
// functions and the border bars read. After each creation the blend state must be reset and the
// cached texture forgotten, or the caches would describe the device as it was before.
int32_t g_GraphicsReady = 0;

// ============================================================================
// [SECTION] State
// ============================================================================
RendererState g_Renderer;
// Written by the two creation functions. The coordinate functions use its scale and offset only in
// full screen.
DisplayMapping g_DisplayMapping;
GfxDisplayConfig g_GfxDisplayConfig;

namespace {

// Each hook is optional: the calls in here test its pointer first.
constinit GfxDeviceHooks g_Hooks;
PlatWindow* g_DeviceWindow = nullptr;
// Kept apart from the configured state, so a changed setting does not alter the coordinates until
// a device has been made for it.
int32_t g_MappedState = 0;  // the display state the full-screen mapping was made for

// The main window stands in while Gfx_Init has not supplied one.
PlatWindow* Window() { return g_DeviceWindow ? g_DeviceWindow : g_MainWindow; }

void ClipCursor(const int32_t* rect) {
  if (g_Hooks.clipCursor) g_Hooks.clipCursor(rect);
}

void ReleaseReadBack() {
  if (g_Renderer.readBackSurface) g_Renderer.readBackSurface->Release();
  g_Renderer.readBackSurface = nullptr;
}

void ReleaseDevice() {
  // Whatever the device made or holds goes first: the read-back surface, then the bound texture,
  // then the device.
  ReleaseReadBack();
  if (g_Renderer.device) {
    if (g_Renderer.currentTexture) g_Renderer.device->SetTexture(0, nullptr);
    g_Renderer.device->Release();
  }
  g_Renderer.device = nullptr;
  g_Renderer.currentTexture = nullptr;
  // Both creation functions refuse to run while this is false; Gfx_Init and Gfx_RecreateDevice set
  // it again.
  g_Renderer.direct3d = false;
}

// Needs a live device. The surface must have the back buffer's size and format, because
// GetRenderTargetData copies only between matching surfaces.
bool CreateReadBack(int32_t width, int32_t height, GpuFormat format) {
  ReleaseReadBack();
  return g_Renderer.device->CreateOffscreenPlainSurface(width, height, format, GPUPOOL_SYSTEMMEM,
                                                        &g_Renderer.readBackSurface) == GPU_OK;
}

SpriteVertex BarVertex(float x, float y) { return SpriteVertex{x, y, 0.0f, 1.0f, 0xFF000000u, 0, 0.0f, 0.0f}; }

void SetBar(int32_t i, float l, float t, float r, float b) {
  // Triangle-strip order: top left, top right, bottom left, bottom right, so two triangles cover
  // the bar.
  SpriteVertex* q = g_DisplayMapping.borderBars[i];
  q[0] = BarVertex(l, t);
  q[1] = BarVertex(r, t);
  q[2] = BarVertex(l, b);
  q[3] = BarVertex(r, b);
}

}  // namespace

void Gfx_SetDeviceHooks(const GfxDeviceHooks& hooks) { g_Hooks = hooks; }
GfxDeviceHooks& Gfx_DeviceHooks() { return g_Hooks; }

// ============================================================================
// [SECTION] Formats
// ============================================================================
GpuResult Gfx_ChooseFormats() {
  static const GpuFormat kBack[] = {GPUFMT_X8R8G8B8, GPUFMT_R5G6B5, GPUFMT_X1R5G5B5};
  // Formats with alpha come first, even the 16-bit ones; those without are the fallback.
  static const GpuFormat kTex[] = {GPUFMT_A8R8G8B8, GPUFMT_A1R5G5B5, GPUFMT_A4R4G4B4, GPUFMT_X8R8G8B8,
                                   GPUFMT_X1R5G5B5, GPUFMT_X4R4G4B4, GPUFMT_R8G8B8,   GPUFMT_R5G6B5};
  // Cleared first, so a failed search leaves no format from an earlier run.
  g_Renderer.backBufferFormat = GPUFMT_UNKNOWN;
  for (GpuFormat f : kBack)
    if (Gpu_CheckDeviceType(f, f, false) == GPU_OK) {
      g_Renderer.backBufferFormat = f;
      break;
    }
  if (g_Renderer.backBufferFormat == GPUFMT_UNKNOWN) return GPU_ERR_NOTAVAILABLE;
  g_Renderer.textureFormat = GPUFMT_UNKNOWN;
  // Textures are checked against the back-buffer format just chosen, so this search has to come
  // second.
  for (GpuFormat f : kTex)
    if (Gpu_CheckDeviceFormat(g_Renderer.backBufferFormat, 0, GPURTYPE_TEXTURE, f) == GPU_OK) {
      g_Renderer.textureFormat = f;
      break;
    }
  return g_Renderer.textureFormat == GPUFMT_UNKNOWN ? GPU_ERR_NOTAVAILABLE : GPU_OK;
}

bool Gfx_FindDisplayMode(int32_t* width, int32_t* height) {
  int32_t n = Gpu_GetAdapterModeCount(g_Renderer.backBufferFormat);
  bool found = false;
  int32_t bw = 0, bh = 0;
  for (int32_t i = 0; i < n; ++i) {
    GpuDisplayMode m;
    if (Gpu_EnumAdapterModes(g_Renderer.backBufferFormat, i, &m) != GPU_OK) continue;
    if (m.width < kScreenWidth || m.height < kScreenHeight) continue;
    // A mode replaces the best so far only if it is no larger either way: after 1280 x 720, 1024 x
    // 768 is passed over because it is taller. The result thus depends on the order of the list.
    if (!found || (m.width <= bw && m.height <= bh)) {
      bw = m.width;
      bh = m.height;
      found = true;
    }
  }
  // Without a fitting mode both outputs stay untouched.
  if (found) {
    if (width) *width = bw;
    if (height) *height = bh;
  }
  return found;
}

// ============================================================================
// [SECTION] Creation
// ============================================================================
GpuResult Gfx_CreateWindowedDevice() {
  if (!g_Renderer.direct3d) return GPU_ERR_INVALIDCALL;
  GpuPresentParams p;
  p.windowed = true;
  // An unknown format and a zero size let the device take them from the desktop and the window. It
  // writes the real values back into p, which the read-back surface and the mapping use below.
  p.backBufferFormat = GPUFMT_UNKNOWN;
  p.backBufferWidth = 0;
  p.backBufferHeight = 0;
  p.autoDepthStencil = true;
  p.depthFormat = GPUFMT_D16;
  p.presentInterval = GPUPRESENT_IMMEDIATE;
  p.window = Window();
  // An existing device is reset, not replaced. A reset fails while surfaces or textures in the
  // default pool are alive, so those must be released beforehand.
  GpuResult r = g_Renderer.device ? g_Renderer.device->Reset(&p)
                                  : Gpu_CreateDevice(&p, GPUCREATE_SOFTWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED,
                                                     &g_Renderer.device);
  if (Gpu_Failed(r) || !CreateReadBack(p.backBufferWidth, p.backBufferHeight, p.backBufferFormat)) {
    ReleaseDevice();
    // CreateReadBack only tells success from failure, so its failure is reported as lack of
    // memory.
    return Gpu_Failed(r) ? r : GPU_ERR_OUTOFMEMORY;
  }
  g_Renderer.currentTexture = nullptr;
  g_Renderer.fullscreen = false;
  g_DisplayMapping.backBufferWidth = p.backBufferWidth;
  g_DisplayMapping.backBufferHeight = p.backBufferHeight;
  // The window's mapping is the identity; the band below the title is added by YMapping and is not
  // stored here.
  g_DisplayMapping.scaleX = g_DisplayMapping.scaleY = 1;
  g_DisplayMapping.offsetX = g_DisplayMapping.offsetY = 0;
  g_DisplayMapping.borderBarCount = 0;
  g_DisplayMapping.hasCursorClip = false;
  ClipCursor(nullptr);
  return GPU_OK;
}

int32_t Gfx_CreateFullscreenDevice() {
  const int32_t state = g_GfxDisplayConfig.displayState;
  if (state < 0 || state > 3 || !g_Renderer.direct3d) return 0;
  GpuDisplayMode desk;
  Gpu_GetAdapterDisplayMode(&desk);
  int32_t W = 0, H = 0;
  switch (state) {
    case 0: W = kScreenWidth; H = kWindowClientHeight; break;
    case 1:
      if (!Gfx_FindDisplayMode(&W, &H)) return 0;
      break;
    // States 2 and 3 both keep the desktop size. State 2 scales the game to it, while state 3
    // draws at 1:1 and so needs a desktop that holds the whole game area.
    default:
      W = desk.width;
      H = desk.height;
      if (state == 3 && (W < kScreenWidth || H < kScreenHeight)) return 0;
      break;
  }
  GpuPresentParams p;
  p.backBufferWidth = W;
  p.backBufferHeight = H;
  p.backBufferFormat = g_Renderer.backBufferFormat;
  p.windowed = false;
  p.autoDepthStencil = true;
  p.depthFormat = GPUFMT_D16;
  p.flags = 6;
  p.presentInterval = GPUPRESENT_DEFAULT;
  p.window = Window();
  const uint32_t behaviour = GPUCREATE_SOFTWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED;
  GpuResult r;
  if (g_Renderer.device) {
    r = g_Renderer.device->Reset(&p);
    // In the desktop-sized states a failed reset gets a second try with a new device. The
    // read-back surface belongs to the old one and must go before it.
    if (Gpu_Failed(r) && state >= 2) {
      ReleaseReadBack();
      g_Renderer.device->Release();
      g_Renderer.device = nullptr;
      g_Renderer.currentTexture = nullptr;
      r = Gpu_CreateDevice(&p, behaviour, &g_Renderer.device);
    }
  } else {
    r = Gpu_CreateDevice(&p, behaviour, &g_Renderer.device);
  }
  if (Gpu_Failed(r)) {
    ReleaseDevice();
    return 0;
  }
  g_Renderer.currentTexture = nullptr;
  // Recorded only once the device exists, so a failed attempt keeps the earlier state.
  g_MappedState = state;
  DisplayMapping& m = g_DisplayMapping;
  m.backBufferWidth = W;
  m.backBufferHeight = H;
  m.borderBarCount = 0;
  m.hasCursorClip = false;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  if (state == 0) {
    m.scaleX = m.scaleY = 1;
    m.offsetX = m.offsetY = 0;
  } else if (state == 3) {
    m.scaleX = m.scaleY = 1;
    // Whole pixels, so the game area stays texel-exact.
    m.offsetX = static_cast<float>((W - kScreenWidth) / 2);
    m.offsetY = static_cast<float>((H - kScreenHeight) / 2);
    // On a 1920 x 1080 desktop the offsets are 448 and 233, so the side bars run from -1 to 448
    // and from 1472 to 1921. The extra pixel beyond each edge makes sure the outermost pixels are
    // covered.
    if (W > kScreenWidth) {
      SetBar(m.borderBarCount++, -1, -1, m.offsetX, fh + 1);
      SetBar(m.borderBarCount++, m.offsetX + kScreenWidth, -1, fw + 1, fh + 1);
    }
    if (H > kScreenHeight) {
      SetBar(m.borderBarCount++, -1, -1, fw + 1, m.offsetY);
      SetBar(m.borderBarCount++, -1, m.offsetY + kScreenHeight, fw + 1, fh + 1);
    }
  } else {
    float sx = fw / kScreenWidth, sy = fh / kScreenHeight;
    // The smaller ratio decides, so the whole game area fits and bars fill the other axis. At 1280
    // x 1024 the ratios are 1.25 and about 1.67: the drawn height is floor(614 * 1.25) = 767, the
    // top offset is (1024 - 767) / 2 = 128.5, and the lower bar starts at 895.5.
    if (sx <= sy) {
      float drawnH = std::floor(kScreenHeight * sx);
      m.scaleX = m.scaleY = sx;
      m.offsetX = 0;
      m.offsetY = (fh - drawnH) / 2;
      SetBar(m.borderBarCount++, -1, -1, fw + 1, m.offsetY);
      SetBar(m.borderBarCount++, -1, m.offsetY + drawnH, fw + 1, fh + 1);
    } else {
      m.scaleX = m.scaleY = sy;
      m.offsetY = 0;
      m.offsetX = (fw - kScreenWidth * sy) / 2;
      SetBar(m.borderBarCount++, -1, -1, m.offsetX, fh + 1);
      SetBar(m.borderBarCount++, m.offsetX + kScreenWidth * sy, -1, fw + 1, fh + 1);
    }
    // The cursor rectangle is in whole pixels, so the offsets are cut down: 128.5 becomes 128.
    int32_t ox = static_cast<int32_t>(m.offsetX), oy = static_cast<int32_t>(m.offsetY);
    m.hasCursorClip = true;
    m.cursorClip[0] = ox;
    m.cursorClip[1] = oy;
    if (state == 1) {
      m.cursorClip[2] = ox + kScreenWidth;
      m.cursorClip[3] = oy + kScreenHeight;
    } else {
      m.cursorClip[2] = ox + static_cast<int32_t>(kScreenWidth * m.scaleX);
      m.cursorClip[3] = oy + static_cast<int32_t>(kScreenHeight * m.scaleY);
    }
  }
  // States 0 and 3 have no rectangle, so a null here replaces one left from an earlier mode.
  ClipCursor(m.hasCursorClip ? m.cursorClip : nullptr);
  // Lets ordinary dialog boxes appear over the full-screen picture.
  g_Renderer.device->SetDialogBoxMode(true);
  if (!CreateReadBack(W, H, p.backBufferFormat)) {
    ReleaseDevice();
    return 0;
  }
  // Set last, because this flag makes the coordinate functions use the mapping filled in above.
  g_Renderer.fullscreen = true;
  return 1;
}

// ============================================================================
// [SECTION] Start-up
// ============================================================================
namespace {

// Ignores alpha, the two lowest bits of red and blue and the lowest bit of green, so small
// rounding still matches: red 0x40 and 0x43 differ only in ignored bits.
constexpr uint32_t kTestMask = 0x00FCFEFCu;

void DrawTestQuad(CGpuTexture* texture, float u1, float v1) {
  // Pixel centres lie at whole coordinates in this device model, so starting at -0.5 puts the 16 x
  // 16 texels exactly on the first 16 x 16 pixels.
  SpriteVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                       {15.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, u1, 0},
                       {-0.5f, 15.5f, 0, 1, 0xFFFFFFFFu, 0, 0, v1},
                       {15.5f, 15.5f, 0, 1, 0xFFFFFFFFu, 0, u1, v1}};
  Gfx_SetBlendMode(0);
  Gfx_SetTexture(texture);
  g_Renderer.device->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(SpriteVertex));
  // Unbound again, so the caller can release the texture or draw into it.
  Gfx_SetTexture(nullptr);
}

// Captures the back buffer and counts the first 255 pixels that match the ramp.
int32_t CountMatches(const std::vector<uint32_t>& pattern) {
  Gfx_CaptureBackBuffer();
  std::vector<uint32_t> got(256, 0);
  // A failed read-back counts as no match, which makes the test fail instead of stopping it.
  if (!Gfx_ReadBack(got.data(), 0, 0, 16, 16, 16 * 4)) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < 255; ++i)
    if (((got[i] ^ pattern[i]) & kTestMask) == 0) ++n;
  return n;
}

// Draws the test quad into a render-target texture, then that texture onto
// the back buffer with the given coordinates; the match count.
int32_t RenderTargetTest(CGpuTexture* test, CGpuTexture* target, float u1, float v1,
                         const std::vector<uint32_t>& pattern) {
  CGpuDevice* dev = g_Renderer.device;
  // The back buffer is fetched first, because it has to be put back as the target after the first
  // pass.
  CGpuSurface* back = nullptr;
  if (dev->GetBackBuffer(&back) != GPU_OK) return -1;
  CGpuSurface* surface = nullptr;
  target->GetSurfaceLevel(0, &surface);
  dev->ColorFill(surface, nullptr, 0xFF000000u);
  dev->SetRenderTarget(0, surface);
  dev->BeginScene();
  DrawTestQuad(test, 1.0f, 1.0f);
  dev->EndScene();
  // The texture must stop being the render target before the second quad reads from it.
  dev->SetRenderTarget(0, back);
  // A cleared back buffer, so a render target that drew nothing cannot pass on test A's pixels.
  dev->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1.0f, 0);
  dev->BeginScene();
  // The coordinates pick out only the 16 x 16 corner that the first pass drew; for a 1024-pixel
  // target they end at 16 / 1024.
  DrawTestQuad(target, u1, v1);
  dev->EndScene();
  // Both calls that handed out these surfaces added a reference; one left behind would make a
  // later device reset fail.
  surface->Release();
  back->Release();
  return CountMatches(pattern);
}

void ReleaseEverything() {
  // Gfx_Init also comes here when no device was made. Unbinding and resetting need the device, so
  // they run before it is released.
  if (g_Renderer.device) {
    Gfx_SetTexture(nullptr);
    Gfx_SetBlendMode(kBlendReset);
  }
  Gfx_ReleaseShaders();
  Tex_ReleaseScratch();
  ReleaseDevice();
  ClipCursor(nullptr);
}

}  // namespace

int32_t Gfx_Init(PlatWindow* window, bool fullscreen) {
  g_DeviceWindow = window;
  // Must be set before the device is created, as both creation functions test it.
  g_Renderer.direct3d = true;
  g_Renderer.renderTargetMode = 0;
  if (Gpu_Failed(Gfx_ChooseFormats())) {
    ReleaseEverything();
    return kGfxInitDeviceFailed;
  }
  g_GfxDisplayConfig.fullscreen = fullscreen;
  bool made = fullscreen ? Gfx_CreateFullscreenDevice() == 1 : !Gpu_Failed(Gfx_CreateWindowedDevice());
  if (!made) {
    ReleaseEverything();
    return kGfxInitDeviceFailed;
  }
  CGpuDevice* dev = g_Renderer.device;
  // Read before the reset below, which passes this value to the device.
  g_Renderer.antialiasedLines = g_GfxDisplayConfig.antialiasedLines & 1;
  g_Renderer.currentTexture = nullptr;
  Gfx_SetBlendMode(kBlendReset);
  dev->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1.0f, 0);
  GpuCaps caps;
  // Test B draws through a 1024 x 1024 texture, so a smaller limit ends start-up here.
  if (dev->GetDeviceCaps(&caps) != GPU_OK || caps.maxTextureWidth < 1024 || caps.maxTextureHeight < 1024) {
    ReleaseEverything();
    return kGfxInitDeviceFailed;
  }
  // Provisional: 1 if the device takes textures that are neither square nor powers of two. It
  // decides whether test C is worth running after test B fails.
  g_Renderer.renderTargetMode =
      (caps.textureCaps & (GPUPTEXTURECAPS_POW2 | GPUPTEXTURECAPS_SQUAREONLY)) ? 0 : 1;
  Tex_CreateScratch();
  CGpuTexture* test = Tex_Create(16, true);
  if (!test) {
    ReleaseEverything();
    return kGfxInitDeviceFailed;
  }
  std::vector<uint32_t> pattern(256);
  // A grey ramp with the index in each colour channel: pixel 5 is 0xFF050505. No two pixels are
  // alike, so shifted or missing output shows up.
  for (uint32_t i = 0; i < 256; ++i) pattern[i] = 0xFF000000u | i << 16 | i << 8 | i;
  Tex_Upload(reinterpret_cast<const uint8_t*>(pattern.data()), test, Rect{0, 0, 16, 16}, GfxPoint{0, 0}, 64);

  // Test A: the texture straight onto the back buffer.
  dev->BeginScene();
  DrawTestQuad(test, 1.0f, 1.0f);
  dev->EndScene();
  // About half of the 255 compared pixels must match. Without this basic drawing there is no
  // fallback, so start-up ends.
  if (CountMatches(pattern) < 127) {
    test->Release();
    ReleaseEverything();
    return kGfxInitSelfTestFailed;
  }
  // Test B: through a 1024 x 1024 render target.
  CGpuTexture* target = Tex_Create(1024, true);
  int32_t matches = target ? RenderTargetTest(test, target, 16.0f / 1024, 16.0f / 1024, pattern) : -1;
  if (target) target->Release();
  // A negative count means the target or the back buffer could not be had, which ends start-up. A
  // low count only leads to another render-target mode.
  if (matches < 0) {
    test->Release();
    ReleaseEverything();
    return kGfxInitSelfTestFailed;
  }
  // A pass gives mode 1 even if the capabilities spoke against it, as the square target has
  // worked.
  if (matches >= 128) {
    g_Renderer.renderTargetMode = 1;
  } else if (g_Renderer.renderTargetMode == 1) {
    // Test C: a 1024 x 614 render target.
    target = Tex_CreateSized(kScreenWidth, kScreenHeight);
    matches = target ? RenderTargetTest(test, target, 16.0f / kScreenWidth, 16.0f / kScreenHeight, pattern) : -1;
    if (target) target->Release();
    if (matches < 0) {
      test->Release();
      ReleaseEverything();
      return kGfxInitSelfTestFailed;
    }
    // Mode 2 stands for the target of exactly the game's size; 0 means that neither kind worked.
    g_Renderer.renderTargetMode = matches >= 128 ? 2 : 0;
  }
  test->Release();
  Gfx_CreateShaders();
  g_Renderer.flipParity = true;
  g_Renderer.rawCoordDepth = 0;
  return kGfxInitOk;
}

int32_t Gfx_Shutdown() {
  ReleaseEverything();
  return 1;
}

// ============================================================================
// [SECTION] Loss
// ============================================================================
GpuResult Gfx_TestCooperativeLevel() {
  // With no device the answer is "not reset" and not "lost", so Dx_ResetDevice goes on and builds
  // one.
  return g_Renderer.device ? g_Renderer.device->TestCooperativeLevel() : GPU_ERR_DEVICENOTRESET;
}

// Frees what this layer holds on the device but keeps the device itself, so that the creation
// functions can reset it.
void Gfx_ReleaseForReset() {
  Gfx_ReleaseShaders();
  Tex_ReleaseScratch();
  ReleaseReadBack();
  ClipCursor(nullptr);
}

bool Gfx_RecreateDevice() {
  // An earlier failed creation has cleared this through ReleaseDevice; without setting it again no
  // retry could succeed.
  g_Renderer.direct3d = true;
  bool made = g_GfxDisplayConfig.fullscreen ? Gfx_CreateFullscreenDevice() == 1
                                            : !Gpu_Failed(Gfx_CreateWindowedDevice());
  if (!made) return false;
  g_Renderer.currentTexture = nullptr;
  // The device has lost its states, so the reset brings the device and the blend cache back in
  // step.
  Gfx_SetBlendMode(kBlendReset);
  g_Renderer.device->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0, 1.0f, 0);
  if (!Tex_CreateScratch()) {
    Tex_ReleaseScratch();
    return false;
  }
  Gfx_CreateShaders();
  g_Renderer.flipParity = true;
  return true;
}

bool Dx_ResetDevice(bool force) {
  if (!force) {
    GpuResult r = Gfx_TestCooperativeLevel();
    // A device that is still lost cannot be reset yet; false leaves the caller to try again later.
    // A forced reset skips this question.
    if (r == GPU_ERR_DEVICELOST) return false;
    if (r == GPU_OK) return true;
  }
  // Unbound while the textures still exist, since the hooks below release them.
  if (g_Renderer.device) {
    Gfx_SetBlendMode(kBlendReset);
    Gfx_SetTexture(nullptr);
  }
  // The owners of textures let go before the reset, because anything left in the default pool
  // would make it fail.
  if (g_Hooks.movieDeviceLost) g_Hooks.movieDeviceLost();
  if (g_Hooks.releaseTransitionTextures) g_Hooks.releaseTransitionTextures();
  if (g_Hooks.releaseCacheTextures) g_Hooks.releaseCacheTextures();
  if (g_Hooks.releaseAtlasTextures) g_Hooks.releaseAtlasTextures();
  Gfx_ReleaseForReset();
  if (!Gfx_RecreateDevice()) return false;
  // A missing hook counts as success. The first failure stops the sequence, so the movie is told
  // of the restored device only when the cache, the atlas and the transition tiles are back.
  if (g_Hooks.restoreCacheTextures && !g_Hooks.restoreCacheTextures()) return false;
  if (g_Hooks.restoreAtlas && !g_Hooks.restoreAtlas()) return false;
  if (g_Hooks.restoreTransitionTiles && !g_Hooks.restoreTransitionTiles()) return false;
  if (g_Hooks.movieDeviceRestored) g_Hooks.movieDeviceRestored();
  return true;
}

// ============================================================================
// [SECTION] Frames
// ============================================================================
void Gfx_Present() {
  if (g_Renderer.device) g_Renderer.device->Present();
  // Flips with each call, also without a device. It is true after an even number of presents since
  // the last reset.
  g_Renderer.flipParity = !g_Renderer.flipParity;
}

void Gfx_ResetFlipParity() { g_Renderer.flipParity = true; }

void Gfx_SyncFrontBuffer() {
  // Presents once more after an odd number, which brings the parity back to true.
  if (!g_Renderer.flipParity) Gfx_Present();
}

void Gfx_CaptureBackBuffer() {
  CGpuDevice* dev = g_Renderer.device;
  // When nothing can be captured, the surface keeps its earlier picture. Gfx_ReadBack reads the
  // last capture, not the current back buffer.
  if (!dev || !g_Renderer.readBackSurface) return;
  CGpuSurface* back = nullptr;
  if (dev->GetBackBuffer(&back) != GPU_OK) return;
  dev->GetRenderTargetData(back, g_Renderer.readBackSurface);
  back->Release();
}

bool Gfx_ReadBack(uint32_t* dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destPitch) {
  CGpuSurface* s = g_Renderer.readBackSurface;
  if (!s || !dest || width <= 0 || height <= 0 || x < 0 || y < 0) return false;
  GpuSurfaceDesc d;
  s->GetDesc(&d);
  GpuLockedRect lr;
  if (s->LockRect(&lr, nullptr, 0) != GPU_OK) return false;
  // Pixels are read as 32-bit words; a 16-bit surface has fewer of them per
  // row, and the read never leaves the surface.
  const int32_t wordsPerRow = std::min(d.width, lr.pitch / 4);
  // A 16-bit surface 1024 pixels wide with a pitch of 2048 bytes has 512 words per row, so x +
  // width may reach 512 at most.
  bool ok = x + width <= wordsPerRow && y + height <= d.height;
  if (ok) {
    for (int32_t row = 0; row < height; ++row) {
      const uint8_t* src = static_cast<const uint8_t*>(lr.bits) + static_cast<size_t>(y + row) * lr.pitch + x * 4;
      uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dest) + static_cast<ptrdiff_t>(row) * destPitch);
      std::memcpy(out, src, static_cast<size_t>(width) * 4);
      // The top byte of a format without alpha has no defined value, so the pixels are made
      // opaque.
      for (int32_t i = 0; i < width; ++i) out[i] |= 0xFF000000u;
    }
  }
  // Also reached when the rectangle was refused, since the surface is locked by then.
  s->UnlockRect();
  return ok;
}

CGpuSurface* Gfx_CreateOffscreen(int32_t width, int32_t height, bool inDefaultPool) {
  if (!g_Renderer.device || width <= 0 || height <= 0) return nullptr;
  CGpuSurface* s = nullptr;
  // The caller owns the surface and releases it; one in the default pool has to go before a device
  // reset.
  if (g_Renderer.device->CreateOffscreenPlainSurface(width, height, g_Renderer.backBufferFormat,
                                                     inDefaultPool ? GPUPOOL_DEFAULT : GPUPOOL_SYSTEMMEM, &s) != GPU_OK)
    return nullptr;
  return s;
}

void Gfx_ColorFill(CGpuSurface* surface, uint32_t colour) {
  if (g_Renderer.device && surface) g_Renderer.device->ColorFill(surface, nullptr, colour);
}

// ============================================================================
// [SECTION] Mapping
// ============================================================================
namespace {

bool Raw() { return g_Renderer.rawCoordDepth > 0; }

}  // namespace

namespace {

// The x mapping now in use, x * scale + offset; false while x stays as it
// is. A mapping that only moves has scale 1 (x * 1 is x exactly, so the
// sum is x + offset).
bool XMapping(float* scale, float* offset) {
  // Only full screen changes x; in a window the band moves y alone.
  if (Raw() || !g_Renderer.fullscreen) return false;
  switch (g_MappedState) {
    case 1:
    case 2: *scale = g_DisplayMapping.scaleX; break;
    case 3: *scale = 1.0f; break;
    default: return false;
  }
  *offset = g_DisplayMapping.offsetX;
  return true;
}

// The y mapping the same way: in a window, the window's band below the
// title; full screen, the display mapping's.
bool YMapping(float* scale, float* offset) {
  if (Raw()) return false;
  if (!g_Renderer.fullscreen) {
    *scale = 1.0f;
    *offset = static_cast<float>(kWindowBand);
    return true;
  }
  switch (g_MappedState) {
    case 1:
    case 2: *scale = g_DisplayMapping.scaleY; break;
    case 3: *scale = 1.0f; break;
    default: return false;
  }
  *offset = g_DisplayMapping.offsetY;
  return true;
}

// v * scale + offset of n floats in place, each `stride` bytes after the last.
void MapColumn(float* first, size_t n, size_t stride, float scale, float offset) {
  auto* p = reinterpret_cast<uint8_t*>(first);
  for (size_t i = 0; i < n; ++i, p += stride) {
    float v;
    // The values sit inside vertices at a byte stride, so memcpy moves them without relying on
    // alignment or on the type stored there.
    std::memcpy(&v, p, sizeof v);
    v = v * scale + offset;
    std::memcpy(p, &v, sizeof v);
  }
}

}  // namespace

float Gfx_MapX(float x) {
  float scale, offset;
  return XMapping(&scale, &offset) ? x * scale + offset : x;
}

void Gfx_MapXs(float* x, size_t n, size_t stride) {
  float scale, offset;
  // The mapping is looked up once for the whole column, with the same result as Gfx_MapX on each
  // value.
  if (XMapping(&scale, &offset)) MapColumn(x, n, stride, scale, offset);
}

float Gfx_MapY(float y) {
  float scale, offset;
  return YMapping(&scale, &offset) ? y * scale + offset : y;
}

void Gfx_MapYs(float* y, size_t n, size_t stride) {
  float scale, offset;
  if (YMapping(&scale, &offset)) MapColumn(y, n, stride, scale, offset);
}

void Gfx_MapPoint(float* x, float* y) {
  if (x) *x = Gfx_MapX(*x);
  if (y) *y = Gfx_MapY(*y);
}

// The half pixel lines texels up with pixel centres, as in the self-test quad.
float Gfx_MapXHalf(int32_t x) { return Gfx_MapX(static_cast<float>(x)) - 0.5f; }
float Gfx_MapYHalf(int32_t y) { return Gfx_MapY(static_cast<float>(y)) - 0.5f; }

void Gfx_MapHorizontalSpan(float* left, float* right, float width) {
  // Centres the span in the game's width: a width of 824 gives 100 and 924.
  float l = (kScreenWidth - width) / 2, r = kScreenWidth - l;
  if (!Raw() && g_Renderer.fullscreen && g_MappedState != 0) {
    l = Gfx_MapX(l);
    r = Gfx_MapX(r);
  }
  if (left) *left = l;
  if (right) *right = r;
}

void Gfx_MapVerticalSpan(float* top, float* bottom, float height) {
  float t, b;
  if (Raw() || !g_Renderer.fullscreen) {
    // Centred in the 641-pixel client area and not passed through Gfx_MapY, which would add the
    // window's band on top. A height of 41 gives 300 and 341.
    t = (kWindowClientHeight - height) / 2;
    b = kWindowClientHeight - t;
  } else {
    t = (kScreenHeight - height) / 2;
    b = kScreenHeight - t;
    // Full screen centres in the 614-pixel game area first and then maps both ends; state 0 has no
    // mapping.
    if (g_MappedState != 0) {
      t = Gfx_MapY(t);
      b = Gfx_MapY(b);
    }
  }
  if (top) *top = t;
  if (bottom) *bottom = b;
}

void Gfx_UnmapPoint(uint32_t packed, int32_t* x, int32_t* y) {
  int32_t ox, oy;
  if (!g_Renderer.fullscreen) {
    // The low half is x and the high half y. In a window they are signed, so a point left of or
    // above the window stays negative; taking off the band undoes YMapping.
    ox = static_cast<int16_t>(packed & 0xFFFF);
    oy = static_cast<int16_t>(packed >> 16) - kWindowBand;
  } else {
    int32_t ux = static_cast<int32_t>(packed & 0xFFFF), uy = static_cast<int32_t>(packed >> 16);
    const DisplayMapping& m = g_DisplayMapping;
    switch (g_MappedState) {
      case 1:
      case 2:
        // The inverse of the drawing mapping, cut to whole pixels. With scale 1.25 and offsets 0
        // and 128.5, the point (640, 256) becomes (512, 102).
        ox = static_cast<int32_t>((ux - m.offsetX) / m.scaleX);
        oy = static_cast<int32_t>((uy - m.offsetY) / m.scaleY);
        break;
      case 3:
        ox = static_cast<int32_t>(ux - m.offsetX);
        oy = static_cast<int32_t>(uy - m.offsetY);
        break;
      default:
        ox = ux;
        oy = uy;
        break;
    }
  }
  if (x) *x = ox;
  if (y) *y = oy;
}

bool Gfx_IsPointInScreen(const GfxPoint* p) {
  if (!p) return false;
  if (Raw() || !g_Renderer.fullscreen) return p->x >= 0 && p->x < kScreenWidth && p->y >= 0 && p->y < kWindowClientHeight;
  if (g_MappedState == 0) return p->x >= 0 && p->x <= kScreenWidth && p->y >= 0 && p->y < kScreenHeight;
  // The mapped states test against the whole back buffer, so a point on a border bar counts as
  // inside.
  return p->x >= 0 && p->x <= g_DisplayMapping.backBufferWidth && p->y >= 0 && p->y < g_DisplayMapping.backBufferHeight;
}

// A depth and not a flag, so pairs may nest: mapping resumes only when the outermost pair is
// closed.
void Gfx_PushRawCoords() { ++g_Renderer.rawCoordDepth; }
void Gfx_PopRawCoords() {
  // A pop without a push does nothing, so the depth cannot go negative.
  if (g_Renderer.rawCoordDepth > 0) --g_Renderer.rawCoordDepth;
}

void Gfx_DrawBorderBars() {
  const DisplayMapping& m = g_DisplayMapping;
  if (!g_Renderer.device || !g_Renderer.fullscreen || g_MappedState == 0) return;
  if (m.offsetX == 0 && m.offsetY == 0) return;
  // Stage mode 1 takes colour and alpha from the vertices alone, so the bars need no texture.
  // Their corners are already in back-buffer pixels and do not go through the Gfx_Map functions.
  Gfx_SetBlendMode(0x13010000u);
  Gfx_SetTexture(nullptr);
  for (int32_t i = 0; i < m.borderBarCount; ++i)
    g_Renderer.device->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, m.borderBars[i], sizeof(SpriteVertex));
}

// ============================================================================
// [SECTION] Main-loop glue
// ============================================================================
int32_t Gfx_LeaveDisplayMode() { return 1; }

bool Gfx_RestoreDevice(bool force) {
  // Before graphics are ready there is nothing to restore, and that counts as success.
  if (!g_GraphicsReady) return true;
  return Dx_ResetDevice(force);
}

GpuResult Gfx_TestDeviceState() {
  if (!g_GraphicsReady) return GPU_OK;
  return Gfx_TestCooperativeLevel();
}
