#pragma once
// Textures in the one texture format chosen at start-up, CPU conversion of
// 32-bit BGRA pixels into each texture format, uploads (directly, or through
// a scratch texture when the texture cannot be locked), and the plain CPU
// pixel surface.
//
// The 256-pixel scratch texture is shared: Tex_WriteScratch and
// Tex_UpdateFromScratch must not be interleaved by two users.
#include <cstdint>

#include "core/base/sys_util.h"
#include "graphics/gfx_device.h"

// A square texture of one level. renderTarget: render-target usage in the
// default pool, falling back to the managed pool; otherwise system memory.
// Null without a device, for a size <= 0, or when creation fails.
CGpuTexture* Tex_Create(int32_t size, bool renderTarget);
// One level, render-target usage, default pool.
CGpuTexture* Tex_CreateSized(int32_t width, int32_t height);
// A square texture of one level in the managed pool: it can be locked and
// written in place and drawn from, with no upload between. Null as Tex_Create.
CGpuTexture* Tex_CreateLockable(int32_t size);

// Copies srcRect (right and bottom exclusive) of 32-bit pixels to destPoint
// of a destination in destFormat. Unknown formats and empty rectangles write
// nothing. Rows run top-down in both.
void Pix_ConvertRect(const uint8_t* src, uint8_t* dest, const Rect& srcRect, const GfxPoint& destPoint,
                     int32_t srcPitch, int32_t destPitch, GpuFormat destFormat, bool forceAlpha);
// Uploads a rectangle of 32-bit pixels into level 0 of a texture. The
// rectangle is cut to the texture (never written outside it).
bool Tex_Upload(const uint8_t* src, CGpuTexture* texture, const Rect& srcRect, const GfxPoint& destPoint,
                int32_t srcPitch);
// The 256-pixel scratch texture's pixels for writing in place, when its
// format is 32-bit ARGB (A8R8G8B8 or X8R8G8B8): null otherwise, or when it
// cannot be locked. *pitch receives the row pitch in bytes. Every lock is
// followed by Tex_UnlockScratch.
uint32_t* Tex_LockScratch(int32_t* pitch);
// The same for the part r of it alone (the pointer is r's top-left texel):
// the next Tex_UpdateFromScratch copies only the parts locked since the last.
uint32_t* Tex_LockScratchRect(const GpuRect& r, int32_t* pitch);
void Tex_UnlockScratch();
// Converts a width x height block into the 256-pixel scratch texture at (destX, destY).
bool Tex_WriteScratch(const uint8_t* src, int32_t destX, int32_t destY, int32_t width, int32_t height,
                      int32_t srcPitch);
void Tex_UpdateFromScratch(CGpuTexture* texture);

// The scratch textures of the device (16, 32, 64, 128, 256); made at start-up
// and after every reset. Tex_CreateScratch is false when one is missing.
bool Tex_CreateScratch();
void Tex_ReleaseScratch();

struct PixelSurface {
  int32_t x, y;
  int32_t width, height;
  uint32_t* pixels;  // width x height, pitch width * 4, zero-filled
};
// Null for a size <= 0 or when memory runs out.
PixelSurface* Pix_CreateSurface(int32_t x, int32_t y, int32_t width, int32_t height);
void Pix_FreeSurface(PixelSurface* surface);
