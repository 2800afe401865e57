#pragma once
// The graphics front end: brings graphics up and down, commits a frame
// (animation steps, drawing, purge of deleted sprites, snapshot of the scene
// for the next frame, glyph release), presents, captures the scene for
// thumbnails, and deforms a sprite by four corner offsets.
//
// Apart from Gfx_InitSystem and Gfx_CaptureScene every operation returns at
// once while g_GraphicsReady is 0.
//
// Components that are not built here (image worker and buffers, transition
// tiles, frame overlay, 3D particles, particle overlay, movies, the glyph
// atlas) join through Gfx_FrontHooks(); an empty hook is skipped. The
// composition root (App_WireGraphics) joins the front end to the engine start
// and stop and to the frame driver.
//
// Main thread only.
#include <cstdint>

#include "core/base/sys_util.h"

struct PlatWindow;
struct Sprite;

inline constexpr uint32_t kGfxRenderModeDirect3D = 1;
inline constexpr uint32_t kGfxRenderModeFullScreen = 0x80000000u;
inline constexpr int32_t kGfxSpiralBlocks = 176;

extern uint32_t g_RenderMode;

struct GfxFrontHooks {
  // Start-up, after the device: image worker, transition tiles.
  void (*startImageWorker)() = nullptr;
  void (*initTransitionTiles)() = nullptr;
  // Start-up, after the scene lists.
  void (*freeParticles3d)() = nullptr;
  void (*initImageBuffers)() = nullptr;
  void (*loadFrameOverlay)() = nullptr;  // with no image
  void (*resetParticleOverlay)() = nullptr;
  // Shut-down, in call order (see Gfx_ShutdownSystem).
  void (*releaseFrameOverlay)() = nullptr;
  void (*freeImageBuffers)() = nullptr;
  void (*stopParticles3d)() = nullptr;
  void (*stopParticleOverlay)() = nullptr;
  void (*stopImageWorker)() = nullptr;
  void (*freeTransitions)() = nullptr;
  // Frame commit: the frame overlay's sprites are snapshotted with the scene.
  void (*snapshotFrameOverlay)() = nullptr;
  // The glyph atlas of the text layer: made after the vertex pool, freed after
  // the renderer, its released glyphs freed at the end of each commit, its
  // textures dropped and rebuilt with the device's.
  void (*glyphsStartup)() = nullptr;
  void (*glyphsShutdown)() = nullptr;
  void (*glyphsCommit)() = nullptr;
  void (*glyphsReleaseTextures)() = nullptr;
  bool (*glyphsRestore)() = nullptr;
  // Device loss (passed on to the device's hooks).
  void (*movieDeviceLost)() = nullptr;
  void (*releaseTransitionTextures)() = nullptr;
  bool (*restoreTransitionTiles)() = nullptr;
  void (*movieDeviceRestored)() = nullptr;
  // The full-screen pointer clip of the display state (left, top, right,
  // bottom on the back buffer), or null to free the pointer.
  void (*clipCursor)(const int32_t* rect) = nullptr;
};
GfxFrontHooks& Gfx_FrontHooks();

// 1 on success, 0 on failure (the device cannot show the game: a message box
// with the caption first; a device that cannot be made: silently).
int32_t Gfx_InitSystem(PlatWindow* window, const char* caption, uint32_t renderMode);
void Gfx_ShutdownSystem();
void Gfx_CommitFrame(int32_t animSteps);
// Destroys the sprites a scene save covers (before a saved game is restored).
void Gfx_ClearScene();
void Gfx_DrawLayerRange(int32_t lo, int32_t hi);
void Gfx_PresentFrame(PlatWindow* window);
bool Gfx_PresentRect(const Rect* rect);
// Renders the thumbnail scene at w x h and reads it into pixels (stride in bytes). 1.
int32_t Gfx_CaptureScene(uint32_t* pixels, int32_t w, int32_t h, int32_t stride);
void Spr_SetCornerMesh(Sprite* sprite, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t x3, int32_t y3);
void Spr_LoadTexturesDefault(Sprite* sprite);

// The spiral block table of the spiral wipe (null when not built).
const int32_t (*Gfx_SpiralTable())[2];
