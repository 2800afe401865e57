#pragma once
// The scene renderer: turns the sprite scene into a frame on the drawing
// device. Once per drawn frame the frame commit asks it for the per-frame
// work of the animated subsystems, then draws the scene list in layer bands
// with the hooks of the weather, particle, overlay and text subsystems
// between the bands, and ends the scene with the screen overlays (draw list,
// popup menus, border bars, mouse cursor).
//
// Band order of Dx_RenderScene (one walk over the layer-sorted list):
//   battle renderer (while a battle draws) | layers < 4 | back hooks (snow,
//   rain, falling sprites, 3D particles band 0, particle overlay, frame
//   overlay) | layers < 8 | front hooks (snow, rain, falling sprites, 3D
//   particles band 1) | layers < 30 | glyphs of owner key 0 | layers < 60 |
//   glyphs of owner key 1 | the rest.
//
// Effects that live elsewhere reach the renderer through Dx_RenderHooks();
// an empty hook is skipped, so the renderer runs before they exist.
//
// Geometry of image sprites (tile quads, their transformed corners) is kept
// in Sprite::renderRes and rebuilt only when Sprite::dirty says so; positions
// are added at draw time. Main thread only.
#include <cstdint>

#include "core/base/sys_util.h"
#include "graphics/gfx_device.h"

struct Sprite;
struct SpriteState;
struct MovieObject;

inline constexpr int32_t kDxVertexPoolSize = 1024;
// Band limits of the scene walk.
inline constexpr int32_t kDxBandBack = 4;
inline constexpr int32_t kDxBandFront = 8;
inline constexpr int32_t kDxBandText0 = 30;
inline constexpr int32_t kDxBandText1 = 60;
// Thumbnail pass: layers 0-10 and 26-29 are drawn, 11-25 skipped, the walk stops at 30.
inline constexpr int32_t kDxThumbSkipFirst = 11;
inline constexpr int32_t kDxThumbSkipLast = 25;
inline constexpr int32_t kDxThumbStop = 30;
// Caller vertex lists of Dx_DrawTriangles and Dx_DrawVertexList.
inline constexpr int32_t kDxTriangleListMax = 128;
inline constexpr int32_t kDxVertexListMax = 32;

struct DxRenderHooks {
  // --- per-frame work (Dx_RenderPrepare, after Anm_UpdateAll) ---
  void (*txtUpdateReveals)() = nullptr;
  void (*snowUpdate)() = nullptr;
  void (*rainUpdate)() = nullptr;
  void (*fallUpdate)() = nullptr;
  void (*ptcUpdate)() = nullptr;
  void (*particlesStep)(int32_t frames) = nullptr;
  void (*menuStepAll)() = nullptr;
  void (*cursorUpdate)() = nullptr;
  // --- bands ---
  void (*snowDrawBack)(bool mapped) = nullptr;
  void (*rainDrawBack)(bool mapped) = nullptr;
  void (*fallDrawBack)(bool mapped) = nullptr;
  void (*ptcDraw)(int32_t band, bool mapped) = nullptr;
  void (*particlesDraw)() = nullptr;
  void (*frameOverlayDraw)(bool current, bool mapped) = nullptr;
  void (*snowDrawFront)(bool mapped) = nullptr;
  void (*rainDrawFront)(bool mapped) = nullptr;
  void (*fallDrawFront)(bool mapped) = nullptr;
  // Glyphs of an owner key (the glyph atlas's two passes).
  int (*drawLayerGlyphs)(int32_t ownerKey, bool current, bool mapped) = nullptr;
  // --- battle ---
  bool (*battleDrawing)() = nullptr;    // the battle renderer draws this frame
  bool (*battleSuspended)() = nullptr;  // suspended for a script event
  void (*battleDraw)(bool current, bool mapped) = nullptr;
  // --- end-of-frame overlays (the draw list: DrawList_DrawAll) ---
  void (*drawListDrawAll)() = nullptr;
  void (*menuDrawAll)() = nullptr;
  void (*cursorDraw)() = nullptr;
  // --- movies: the current texture of a movie (its frame advances on this call) ---
  CGpuTexture* (*movieTexture)(MovieObject* movie) = nullptr;
  // --- thumbnails: a temporary sprite made from a definition name, and its end ---
  Sprite* (*createThumbSprite)(const char* defName) = nullptr;
  void (*destroyThumbSprite)(Sprite* sprite) = nullptr;
};
DxRenderHooks& Dx_RenderHooks();
// Back to the defaults (tests).
void Dx_ResetRenderHooks();

// --- life ---
// Vertex pool set-up (graphics start-up).
void Dx_InitVertexPool();
// Graphics shut-down (the glyph atlas follows it: GfxFrontHooks::glyphsShutdown).
void Dx_ShutdownRenderer();
// Frees the renderer's per-sprite resources (the sprite store's renderResFree hook).
void Dx_FreeSpriteResources(Sprite* sprite);

// --- frame ---
void Dx_RenderPrepare();
void Dx_BeginScene();
void Dx_EndScene(bool withOverlays);
void Dx_EndSceneNoOverlays();
bool Dx_RenderFrame(bool withPrework, bool current, bool mapped);
void Dx_Present();
// Windowed repaint: renders again without pre-work, draws the menus, presents.
bool Dx_PresentFrameRect(bool fullscreen, const Rect* rect);
bool Dx_RenderScene(bool current, bool mapped);
// Listed sprites with lo <= layer < hi, current state, mapped (no begin/end).
void Dx_RenderLayerRange(int32_t lo, int32_t hi);
bool Dx_RenderThumbnailScene(int32_t width, int32_t height);
bool Dx_PreworkActive();

// --- sprites ---
void Dx_DrawSprite(Sprite* sprite, bool current, bool mapped);
// The effects of the scene walk's bands, in their order: the back effects
// (weather, particles, frame overlay) after the layers below kDxBandBack, the
// front effects after those below kDxBandFront.
void Dx_DrawBackBandEffects(bool current, bool mapped);
void Dx_DrawFrontBandEffects(bool mapped);
void Dx_BuildSpriteGeometry(Sprite* sprite);
void Dx_DrawTriangles(Sprite* sprite, GpuPrimitiveType type, const SpriteVertex* const* vertexLists,
                      const int32_t* counts, bool current, bool mapped);
void Dx_DrawVertexList(uint32_t blend, GpuPrimitiveType type, const SpriteVertex* vertices, const int32_t* count);
int32_t Spr_TextureCount(const Sprite* sprite);
CGpuTexture* Spr_GetTexture(const Sprite* sprite, int32_t index);

// The transformed corners of tile quad k of an image sprite's current
// geometry, relative to the sprite's position (x of TL, TR, BL, BR, then y);
// false when the sprite has no built geometry or k is out of range. The
// corner mesh and tests edit and read them.
bool Dx_TileCorners(Sprite* sprite, int32_t k, float** corners);
// The same corners in the sprite's own pixels, before scale and rotation
// (the cell a corner belongs to); false as above.
bool Dx_TileOwnCorners(const Sprite* sprite, int32_t k, const float** corners);
int32_t Dx_TileQuadCount(const Sprite* sprite);
// The texture coordinates of tile quad k (u of TL, TR, BL, BR, then v) copied
// into uv[8]; false when the sprite has no built geometry or k is out of range.
bool Dx_TileTexCoords(Sprite* sprite, int32_t k, float* uv);
