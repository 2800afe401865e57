#pragma once
// Transition captures: two sets of 15 tile textures that hold the old frame
// (set A, the previous-frame scene) and the new frame (set B, the current
// scene) of a screen transition, the capture of both frames from the back
// buffer, the drawing of whole frames or rectangles of them, and the release
// and re-creation of the tiles around a device reset. The running
// transition's type, duration, extent and wipe colour live here as well, so
// a restore can capture again for the type that runs.
//
// Tile grid: origins x = 0, 254, 508, 762, 1016 and y = 0, 254, 508 (a
// 254-pixel step over 1024 x 614), row by row. Each 256 x 256 texture holds
// its 254 x 254 picture plus a one-pixel border copied from the neighbours,
// so picture position c in a tile is texel c + 1.
//
// The per-frame drawing of the kinds belongs to scene/trans_draw.cpp; the
// callers set the blend code before drawing. Main thread only.
#include <cstdint>

#include "core/base/sys_util.h"
#include "graphics/gfx_device.h"

inline constexpr int32_t kTransTileColumns = 5;
inline constexpr int32_t kTransTileRows = 3;
inline constexpr int32_t kTransTileCount = kTransTileColumns * kTransTileRows;
inline constexpr int32_t kTransTileStep = 254;
inline constexpr int32_t kTransTileTexSize = 256;
inline constexpr int32_t kTransVertexCount = 1024;
// Sprites with this pass bit (the battle's) are left out of the push captures.
inline constexpr uint32_t kTransPassBattle = 0x10000;
inline constexpr uint32_t kWipeColourDefault = 0xFFFFFF;

struct TransitionTile {
  int32_t x, y;        // picture origin in game pixels
  float quad[4];       // screen quad: left, top, right, bottom (unmapped)
  GpuRect source;      // capture rectangle on the back buffer
  GpuRect dest;        // where it lands in the texture
};

struct TransitionTiles {
  CGpuTexture* setA[kTransTileCount] = {};  // old frame
  CGpuTexture* setB[kTransTileCount] = {};  // new frame
  TransitionTile tiles[kTransTileCount] = {};
  SpriteVertex2 vertices[kTransVertexCount] = {};
  bool ready = false;
};
extern TransitionTiles g_TransitionTiles;

// Running transition (0 when none runs).
extern uint32_t g_TransitionType;
extern int32_t g_TransitionDuration;
extern int32_t g_TransitionExtent;
extern uint32_t g_WipeColour;

// How a frame is rendered into the back buffer for a capture. The default
// renders the previous-frame or current scene unmapped (the whole scene, or
// without the battle sprites); tests put known pictures there instead.
// oldFrame: the previous-frame list; withoutBattle: the push types' form.
using TransRenderFn = void (*)(bool oldFrame, bool withoutBattle);
TransRenderFn& Dx_TransitionRenderHook();

// Graphics start-up: both tile sets, the rectangles, the vertex list and the
// defaults. False when a texture cannot be made (nothing is left made).
bool Dx_InitTransitionTiles();
// Graphics shut-down: the tile textures (the transition owners free theirs first).
void Dx_FreeTransitionTiles();
// Before a device reset: both tile sets released.
void Dx_ReleaseTransitionTextures();
// After the reset: both sets made again and, when a transition of a capturing
// type runs, captured again. False when a texture cannot be made.
bool Dx_RestoreTransitionTiles();

// True for the types whose start captures both frames (1-13, 20-27, 30, 100,
// 1001, 1002; the screen effect captures as type 1).
bool Dx_TypeCaptures(uint32_t type);
// Renders and copies both frames into the tile sets for the type; other types
// capture nothing, and without a back buffer the tiles stay as they were.
void Dx_CaptureToTiles(uint32_t type);
// The scene bands of the previous (false) or current (true) list, unmapped,
// without the sprites whose passBits has kTransPassBattle; the frame form
// wraps them in a scene without overlays.
void Dx_RenderPrevScene(bool current);
void Dx_RenderPrevFrame(bool current);

// Draws a whole captured frame (old: set A, else set B) as white quads; the
// tile form draws tile i alone (the tiles' pixels do not overlap, so a kind
// may draw tile by tile with what goes over each, keeping a tile's pixels in
// the cache between its passes).
void Dx_DrawTransitionTiles(bool oldFrame);
void Dx_DrawTransitionTile(int32_t i, bool oldFrame);
// The same whole-frame draw from another set of kTransTileCount textures laid
// out as the tiles (texel c + 1 holds picture position c), such as a frame
// written straight into lockable textures.
void Dx_DrawTileSet(CGpuTexture* const* set);
// A 1024 x 614 block of 32-bit pixels (row pitch in bytes) written into the
// new frame's tiles through the scratch texture and drawn whole (the rule
// mix's output and a plug-in's memory frames). The new frame's capture is
// overwritten.
void Dx_ShowFrameBlock(const uint32_t* pixels, int32_t pitch);
// Draws the part rect (game pixels, right and bottom exclusive) of a captured
// frame with its top-left corner at (dx, dy); the B form draws the new frame
// at the rectangle's own place. Vertex colour 0xFFFFFFFF unless given.
void Dx_DrawTilesRect(float dx, float dy, const Rect& rect, bool oldFrame, uint32_t colour = 0xFFFFFFFFu);
void Dx_DrawTilesRectB(const Rect& rect);
// Low 24 bits kept.
void Dx_SetWipeColour(uint32_t rgb);

// One textured quad over [l, r) x [t, b) in game pixels (placed at the pixel
// edges minus 0.5 and mapped), with per-corner colours TL, TR, BL, BR and
// texture coordinates; texture null draws untextured.
void Dx_DrawQuad(float l, float t, float r, float b, float u0, float v0, float u1, float v1,
                 const uint32_t colours[4], CGpuTexture* texture);
