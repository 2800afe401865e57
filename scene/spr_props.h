#pragma once
// Sprite property interface: Spr_Set* (absolute), Spr_Shift* (relative) and
// Spr_Get* for every drawing property of a sprite.
//
// The `transient` flag: animation code (timelines, ANM players, quakes,
// battle effects) passes true so the change is shown but not saved; code that
// places a sprite for good (script, screens) passes false.
//   Set with transient:   transient += new - old
//   Set without:          transient = 0 (the value becomes permanent)
//   Shift with transient: transient += delta
//   Shift without:        transient part unchanged
// Children are visited first, in child order, when their inherit mask has the
// property's bit: position, colour and centre pass on as the difference,
// scale, rotation and alpha as the same absolute value.
// Every setter ignores a null sprite and, except Spr_SetRgb, does nothing
// while g_GraphicsReady is 0. Values are stored as given; only the packed
// colour is clamped. Angles are kept in [0, 360).
#include <cstdint>

#include "scene/spr_store.h"

// Quad input of Spr_AddQuad: corners TL, TR, BL, BR, then a colour per corner.
struct SpriteQuad {
  int32_t x0, y0, x1, y1, x2, y2, x3, y3;
  uint32_t colour[4];
};

struct SpriteRect {
  int32_t left, top, right, bottom;
};

// Brings any angle into [0, 360); a non-finite angle becomes 0.
float Spr_NormaliseAngle(float degrees);
// Recomputes the packed colour (and polygon quad colours) from the state.
void Spr_UpdatePackedColour(Sprite* sprite);

// Position (top-left corner, screen pixels; children with bit 0x2 by difference).
void Spr_SetPos(Sprite* sprite, float x, float y, bool transient);
void Spr_ShiftPos(Sprite* sprite, float dx, float dy, bool transient);
void Spr_SetPosWithChain(Sprite* sprite, float x, float y, bool transient);
void Spr_ShiftChainPos(Sprite* sprite, float dx, float dy, bool transient);
// entryIndex: referrer entry whose stored offset also moves (-1: none).
void Spr_ShiftPosWithChainAndRef(Sprite* sprite, float dx, float dy, int32_t entryIndex,
                                 bool transient);
void Spr_SetCentreScreenPos(Sprite* sprite, float x, float y, bool transient);
void Spr_SetPresetPos(Sprite* sprite, int32_t code, bool transient);
float Spr_PresetPosX(const Sprite* sprite, int32_t code);
int32_t Spr_GetPos(const Sprite* sprite, float* x, float* y);
int32_t Spr_GetPosInt(const Sprite* sprite, int32_t* x, int32_t* y);
int32_t Spr_GetCentreScreenPos(const Sprite* sprite, float* x, float* y);

// Scale (percent; children with bit 0x4 take the same value).
void Spr_SetScale(Sprite* sprite, float s, bool transient);
void Spr_ShiftScale(Sprite* sprite, float ds, bool transient);
void Spr_SetScaleXY(Sprite* sprite, float sx, float sy, bool transient);
void Spr_ShiftScaleXY(Sprite* sprite, float dsx, float dsy, bool transient);
float Spr_GetScale(const Sprite* sprite);  // x scale; -1.0 for null
int32_t Spr_GetScaleXY(const Sprite* sprite, float* sx, float* sy);

// Rotation (degrees; children with bit 0x8 take the same value).
void Spr_SetRotation(Sprite* sprite, float z, bool transient);
void Spr_ShiftRotation(Sprite* sprite, float dz, bool transient);
void Spr_SetRotationXYZ(Sprite* sprite, float x, float y, float z, bool transient);
void Spr_ShiftRotationXYZ(Sprite* sprite, float dx, float dy, float dz, bool transient);
float Spr_GetRotation(const Sprite* sprite);  // z; -1.0 for null
int32_t Spr_GetRotationXYZ(const Sprite* sprite, float* x, float* y, float* z);

// Alpha (children with bit 0x10 take the same value).
void Spr_SetAlpha(Sprite* sprite, int32_t a, bool transient);
void Spr_ShiftAlpha(Sprite* sprite, int32_t da, bool transient);
int32_t Spr_GetAlpha(const Sprite* sprite);  // -1 for null or while not ready
void Spr_EnableMasterAlpha(Sprite* sprite);
void Spr_SetMasterAlpha(Sprite* sprite, int32_t m);

// Colour (children with bit 0x80 by difference).
void Spr_SetRgb(Sprite* sprite, int32_t r, int32_t g, int32_t b, bool transient);
void Spr_ShiftRgb(Sprite* sprite, int32_t dr, int32_t dg, int32_t db, bool transient);
int32_t Spr_GetRgb(const Sprite* sprite, int32_t* r, int32_t* g, int32_t* b);

// Centre (relative to the top-left corner; children with bit 0x10000 by
// difference; no transient part; shows at the next geometry rebuild).
void Spr_SetCentre(Sprite* sprite, float cx, float cy);
void Spr_ShiftCentre(Sprite* sprite, float dcx, float dcy);
int32_t Spr_GetCentre(const Sprite* sprite, float* cx, float* cy);

// Source offset and clip (no children; source forms ignore polygon sprites).
void Spr_SetSrcOffset(Sprite* sprite, int32_t x, int32_t y, bool transient);
void Spr_ShiftSrcOffset(Sprite* sprite, int32_t dx, int32_t dy, bool transient);
void Spr_SetSrcRect(Sprite* sprite, int32_t x, int32_t y, int32_t w, int32_t h, bool transient);
int32_t Spr_GetSrcOffset(const Sprite* sprite, int32_t* x, int32_t* y);
void Spr_SetClip(Sprite* sprite, const SpriteRect& rect, bool transient);
void Spr_ShiftClip(Sprite* sprite, const SpriteRect& delta, bool transient);
void Spr_SetClipScreen(Sprite* sprite, const SpriteRect& rect, bool transient);
int32_t Spr_GetClip(const Sprite* sprite, SpriteRect* rect);

// Zoom centre (no children, no transient part).
void Spr_SetZoomCentre(Sprite* sprite, float x, float y);
void Spr_ShiftZoomCentre(Sprite* sprite, float dx, float dy);
int32_t Spr_GetZoomCentre(const Sprite* sprite, float* x, float* y);

// Raster wave (no children). An amplitude within +-0.01 switches it off.
void Spr_SetRaster(Sprite* sprite, float amplitude, float step, int32_t speed, bool transient);
void Spr_ShiftRaster(Sprite* sprite, float dAmplitude, float dStep, int32_t dSpeed,
                     bool transient);
int32_t Spr_GetRaster(const Sprite* sprite, float* phase, float* amplitude, float* step,
                      int32_t* speed);

// Visibility and identity.
Sprite* Spr_SetShowBits(Sprite* sprite, bool on, uint32_t bits);
int32_t Spr_GetFlags(const Sprite* sprite);  // -1 for null or while not ready
int32_t Spr_GetSize(const Sprite* sprite, int32_t* w, int32_t* h);

// Pixels: copy or blend (b_ mode) a w x h rectangle of `source` at srcX, srcY
// into the sprite's own graphic at x, y (moved by the sprite's source offset)
// through the graphic cache, which uploads the changed textures. 1 when done.
int32_t Spr_CopyRectInto(Sprite* sprite, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                         int32_t srcY, GraphicCacheEntry* source);
int32_t Spr_BlendRectInto(Sprite* sprite, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                          int32_t srcY, GraphicCacheEntry* source, int32_t mode);

// Quads of polygon sprites.
int32_t Spr_AddQuad(Sprite* sprite, const SpriteQuad& quad);  // 0 when 256 exist
int32_t Spr_SetQuadColors(Sprite* sprite, uint32_t index, const uint32_t colours[4]);
void Spr_ScaleQuadAlpha(const uint32_t src[4], uint32_t dst[4], int32_t a);
void Spr_SetQuadAlpha(const uint32_t src[4], uint32_t dst[4], int32_t a);
