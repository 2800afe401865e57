#pragma once
// The one drawing device of the game: creation windowed or full screen by
// display state, the start-up self tests, device loss and reset, read-back,
// and the mapping between game coordinates (the logical 1024 x 614 screen),
// window coordinates and back-buffer coordinates.
//
// Main thread only, except that the battle loader thread may create and fill
// textures (graphics/gfx_texture.h) while the main thread draws.
#include <cstddef>
#include <cstdint>

#include "core/base/sys_constants.h"
#include "platform/gpu_device.h"

struct PlatWindow;

// ---------------------------------------------------------------------------
// Shared records.

// The pre-transformed vertex of all drawing (format 0x1C4): z 0, rhw 1.0,
// specular 0. A quad is a triangle strip TL, TR, BL, BR.
struct SpriteVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 32);
// The widened forms of the multi-texture shaders (0x2C4, 0x4C4).
struct SpriteVertex2 {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float uv[2][2];
};
static_assert(sizeof(SpriteVertex2) == 40);
struct SpriteVertex4 {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float uv[4][2];
};
static_assert(sizeof(SpriteVertex4) == 56);

struct GfxPoint {
  int32_t x, y;
};

inline constexpr int32_t kGfxShaderCount = 7;
inline constexpr int32_t kGfxScratchCount = 5;  // 16, 32, 64, 128, 256 pixels

// Results of Gfx_Init.
inline constexpr int32_t kGfxInitOk = 0;
inline constexpr int32_t kGfxInitSelfTestFailed = 1;
inline constexpr int32_t kGfxInitDeviceFailed = 2;

struct RendererState {
  bool direct3d = false;  // the adapter object is "open" (created again after a failed windowed reset)
  CGpuDevice* device = nullptr;
  CGpuSurface* readBackSurface = nullptr;     // system memory, back-buffer size and format
  CGpuTexture* scratch[kGfxScratchCount] = {};  // 16 .. 256, system memory, texture format
  CGpuPixelShader* shaders[kGfxShaderCount] = {};
  CGpuTexture* currentTexture = nullptr;  // bound to stage 0 (graphics/gfx_blend.h)
  GpuFormat backBufferFormat = GPUFMT_UNKNOWN;
  GpuFormat textureFormat = GPUFMT_UNKNOWN;
  int32_t renderTargetMode = 0;  // 0, 1 or 2, from the self tests
  bool flipParity = false;
  int32_t rawCoordDepth = 0;
  int32_t antialiasedLines = 0;
  bool fullscreen = false;  // how the device was last made
};
extern RendererState g_Renderer;

struct DisplayMapping {
  int32_t backBufferWidth = kScreenWidth, backBufferHeight = kWindowClientHeight;
  float scaleX = 1, scaleY = 1;
  float offsetX = 0, offsetY = 0;
  SpriteVertex borderBars[4][4] = {};
  int32_t borderBarCount = 0;
  bool hasCursorClip = false;
  int32_t cursorClip[4] = {};  // left, top, right, bottom
};
extern DisplayMapping g_DisplayMapping;

// What the device code reads from the rest of the program. The session code
// fills it from the system data before Gfx_Init and keeps it current.
struct GfxDisplayConfig {
  bool fullscreen = false;      // bit 31 of the option word
  int32_t displayState = 1;     // DisplayState, 0..3
  int32_t antialiasedLines = 0; // bit 0 of the polygon configuration word
};
extern GfxDisplayConfig g_GfxDisplayConfig;

// The owners of default-pool textures, called around a device reset in this
// order (any may be null): movies prepare, transition textures, graphic-cache
// textures and glyph atlas textures are released; after the new device the
// cache textures, glyph atlas and transition tiles are restored (each may
// fail) and the movies resume. clipCursor gets a rectangle or null.
struct GfxDeviceHooks {
  void (*movieDeviceLost)() = nullptr;
  void (*releaseTransitionTextures)() = nullptr;
  void (*releaseCacheTextures)() = nullptr;
  void (*releaseAtlasTextures)() = nullptr;
  bool (*restoreCacheTextures)() = nullptr;
  bool (*restoreAtlas)() = nullptr;
  bool (*restoreTransitionTiles)() = nullptr;
  void (*movieDeviceRestored)() = nullptr;
  void (*clipCursor)(const int32_t* rect) = nullptr;
};
void Gfx_SetDeviceHooks(const GfxDeviceHooks& hooks);
GfxDeviceHooks& Gfx_DeviceHooks();

// ---------------------------------------------------------------------------
// Device life.

// 0 ready; 1 a self test failed or a test surface could not be had; 2 the
// formats, device, capabilities or test texture failed. On 1 and 2 nothing of
// the device is left. The device binds to g_MainWindow when the window is null.
int32_t Gfx_Init(PlatWindow* window, bool fullscreen);
int32_t Gfx_Shutdown();
GpuResult Gfx_ChooseFormats();
GpuResult Gfx_CreateWindowedDevice();
int32_t Gfx_CreateFullscreenDevice();  // 1 ok, 0 failed
bool Gfx_FindDisplayMode(int32_t* width, int32_t* height);
GpuResult Gfx_TestCooperativeLevel();
bool Dx_ResetDevice(bool force);
void Gfx_ReleaseForReset();
bool Gfx_RecreateDevice();
void Gfx_Present();
void Gfx_ResetFlipParity();
void Gfx_SyncFrontBuffer();
void Gfx_CaptureBackBuffer();
// Copies a rectangle of the captured back buffer into 32-bit pixels with
// alpha 255 (destPitch in bytes); the surface's pixels are read as 32-bit
// words whatever its format. False when there is no capture surface or the
// rectangle does not lie inside it.
bool Gfx_ReadBack(uint32_t* dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destPitch);
CGpuSurface* Gfx_CreateOffscreen(int32_t width, int32_t height, bool inDefaultPool);
void Gfx_ColorFill(CGpuSurface* surface, uint32_t colour);

// ---------------------------------------------------------------------------
// Coordinate mapping (game coordinates in).
void Gfx_MapPoint(float* x, float* y);
float Gfx_MapX(float x);
// Gfx_MapX of n values in place, each `stride` bytes after the last (a
// column of vertices' x): the same values, the mapping looked up once.
void Gfx_MapXs(float* x, size_t n, size_t stride);
float Gfx_MapY(float y);
// Gfx_MapY of n values in place, each `stride` bytes after the last: the
// same values, the mapping looked up once.
void Gfx_MapYs(float* y, size_t n, size_t stride);
float Gfx_MapXHalf(int32_t x);
float Gfx_MapYHalf(int32_t y);
void Gfx_MapHorizontalSpan(float* left, float* right, float width);
void Gfx_MapVerticalSpan(float* top, float* bottom, float height);
// A mouse message's point (x low word, y high word) back to game coordinates.
void Gfx_UnmapPoint(uint32_t packedPoint, int32_t* x, int32_t* y);
bool Gfx_IsPointInScreen(const GfxPoint* point);
void Gfx_PushRawCoords();
void Gfx_PopRawCoords();
void Gfx_DrawBorderBars();

// ---------------------------------------------------------------------------
// 1 between graphics initialisation and shutdown (set by the graphics front
// end once the device is up).
extern int32_t g_GraphicsReady;
// Main-loop glue; each does nothing while g_GraphicsReady is 0.
int32_t Gfx_LeaveDisplayMode();
bool Gfx_RestoreDevice(bool force);
GpuResult Gfx_TestDeviceState();
