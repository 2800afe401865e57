#pragma once
// The texture factory of the graphic cache: the one door through which the
// cache makes, fills and releases textures. By default it is the drawing
// device (graphics/gfx_texture.h); tests install a fake so that the cache's
// tiling, restores and uploads are checked without drawing.
#include <cstdint>

#include "core/base/sys_util.h"

class CGpuTexture;
struct GfxPoint;

struct TexFactory {
  // A square texture; renderTarget asks for a drawable default-pool texture.
  CGpuTexture* (*create)(int32_t size, bool renderTarget);
  // A render-target texture of any size.
  CGpuTexture* (*createSized)(int32_t width, int32_t height);
  // Uploads srcRect of 32-bit pixels (pitch in bytes) to destPoint of level 0.
  bool (*upload)(const uint8_t* src, CGpuTexture* texture, const Rect& srcRect, const GfxPoint& destPoint,
                 int32_t srcPitch);
  void (*release)(CGpuTexture* texture);
  // The device's render-target mode (0, 1 or 2) from its self tests.
  int32_t (*renderTargetMode)();
};

// The factory in use; null restores the device's. The factory must outlive its use.
void Tex_SetTextureFactory(const TexFactory* factory);
const TexFactory& Tex_GetTextureFactory();
// The drawing device's factory.
const TexFactory& Tex_DeviceTextureFactory();
