// Textures, pixel conversion, uploads and pixel surfaces.
//
// [SECTION] Creation    - Tex_Create, Tex_CreateSized, the scratch textures
// [SECTION] Conversion  - Pix_ConvertRect
// [SECTION] Upload      - Tex_Upload, Tex_WriteScratch, Tex_UpdateFromScratch
// [SECTION] Surfaces    - PixelSurface
#include "graphics/gfx_texture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ============================================================================
// [SECTION] Creation
// ============================================================================
CGpuTexture* Tex_Create(int32_t size, bool renderTarget) {
  CGpuDevice* dev = g_Renderer.device;
  if (!dev || size <= 0) return nullptr;
  CGpuTexture* t = nullptr;
  GpuFormat f = g_Renderer.textureFormat;
  if (renderTarget) {
    // A render target lives in the default pool and has to be released before a device reset. If
    // that creation fails, a managed texture stands in: it can be sampled and locked but not drawn
    // into.
    if (dev->CreateTexture(size, size, 1, GPUUSAGE_RENDERTARGET, f, GPUPOOL_DEFAULT, &t) == GPU_OK) return t;
    if (dev->CreateTexture(size, size, 1, 0, f, GPUPOOL_MANAGED, &t) == GPU_OK) return t;
    return nullptr;
  }
  // System memory can be locked but not drawn from, so these textures serve as the source side of
  // UpdateTexture.
  if (dev->CreateTexture(size, size, 1, 0, f, GPUPOOL_SYSTEMMEM, &t) == GPU_OK) return t;
  return nullptr;
}

CGpuTexture* Tex_CreateSized(int32_t width, int32_t height) {
  CGpuDevice* dev = g_Renderer.device;
  if (!dev || width <= 0 || height <= 0) return nullptr;
  CGpuTexture* t = nullptr;
  // Unlike Tex_Create there is no managed fallback: null means no default-pool texture of this
  // size could be had.
  if (dev->CreateTexture(width, height, 1, GPUUSAGE_RENDERTARGET, g_Renderer.textureFormat, GPUPOOL_DEFAULT, &t) ==
      GPU_OK)
    return t;
  return nullptr;
}

CGpuTexture* Tex_CreateLockable(int32_t size) {
  CGpuDevice* dev = g_Renderer.device;
  if (!dev || size <= 0) return nullptr;
  CGpuTexture* t = nullptr;
  // The managed pool lets Tex_Upload lock the texture directly, without a staging copy.
  if (dev->CreateTexture(size, size, 1, 0, g_Renderer.textureFormat, GPUPOOL_MANAGED, &t) == GPU_OK) return t;
  return nullptr;
}

bool Tex_CreateScratch() {
  bool ok = true;
  for (int32_t i = 0; i < kGfxScratchCount; ++i) {
    // Filled slots are kept, so a second call after a partial failure makes only the missing
    // sizes. The shift gives 16 for i = 0 and 256 for i = 4.
    if (!g_Renderer.scratch[i]) g_Renderer.scratch[i] = Tex_Create(16 << i, false);
    ok = ok && g_Renderer.scratch[i];
  }
  return ok;
}

void Tex_ReleaseScratch() {
  for (auto& t : g_Renderer.scratch) {
    if (t) t->Release();
    // Clearing the slot lets Tex_CreateScratch fill it again.
    t = nullptr;
  }
}

// ============================================================================
// [SECTION] Conversion
// ============================================================================
void Pix_ConvertRect(const uint8_t* src, uint8_t* dest, const Rect& r, const GfxPoint& at, int32_t srcPitch,
                     int32_t destPitch, GpuFormat destFormat, bool forceAlpha) {
  // Source pixels are four bytes in the order blue, green, red, alpha. Nothing is clipped here:
  // the caller must make sure that the rectangle lies inside both buffers, as ConvertInto does for
  // the destination.
  if (!src || !dest || r.right <= r.left || r.bottom <= r.top) return;
  const int32_t bpp = Gpu_BytesPerPixel(destFormat);
  // A format with no known pixel size writes nothing.
  if (bpp == 0) return;
  const int32_t w = r.right - r.left;
  for (int32_t row = 0; row < r.bottom - r.top; ++row) {
    // Offsets are widened before multiplying so that large images do not overflow 32 bits. Pitches
    // are in bytes and may exceed the row's pixels.
    const uint8_t* s = src + static_cast<ptrdiff_t>(r.top + row) * srcPitch + static_cast<ptrdiff_t>(r.left) * 4;
    uint8_t* d = dest + static_cast<ptrdiff_t>(at.y + row) * destPitch + static_cast<ptrdiff_t>(at.x) * bpp;
    switch (destFormat) {
      case GPUFMT_A8R8G8B8:
      case GPUFMT_X8R8G8B8:
        std::memcpy(d, s, static_cast<size_t>(w) * 4);
        // Only the 32-bit formats honour forceAlpha; the other branches ignore it.
        if (forceAlpha)
          for (int32_t x = 0; x < w; ++x) d[4 * x + 3] = 255;
        break;
      case GPUFMT_R8G8B8:
        for (int32_t x = 0; x < w; ++x) {
          d[3 * x] = s[4 * x];
          d[3 * x + 1] = s[4 * x + 1];
          d[3 * x + 2] = s[4 * x + 2];
        }
        break;
      default:
        for (int32_t x = 0; x < w; ++x) {
          uint32_t b = s[4 * x], g = s[4 * x + 1], rr = s[4 * x + 2], a = s[4 * x + 3];
          uint32_t v = 0;
          // Each channel keeps its top bits: red 255, green 128, blue 0 gives 31 << 11 | 32 << 5 |
          // 0 = 0xFC00. In the 1-5-5-5 formats any non-zero alpha sets the top bit.
          if (destFormat == GPUFMT_R5G6B5) v = (rr >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
          else if (destFormat == GPUFMT_X1R5G5B5 || destFormat == GPUFMT_A1R5G5B5)
            v = (a ? 0x8000u : 0u) | (rr >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
          else v = (a >> 4) << 12 | (rr >> 4) << 8 | (g >> 4) << 4 | (b >> 4);  // A4R4G4B4, X4R4G4B4
          // The low byte goes first, so 0xFC00 is stored as 00 FC.
          d[2 * x] = static_cast<uint8_t>(v);
          d[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
        break;
    }
  }
}

// ============================================================================
// [SECTION] Upload
// ============================================================================
namespace {

// Cuts srcRect and destPoint so the block lies inside a width x height texture.
bool ClipToTexture(Rect* r, GfxPoint* at, int32_t width, int32_t height) {
  // Cutting the source's left edge moves the destination by the same amount, so the remaining
  // pixels keep their place: left -3 with at.x 5 becomes left 0 with at.x 8.
  if (r->left < 0) {
    at->x -= r->left;
    r->left = 0;
  }
  if (r->top < 0) {
    at->y -= r->top;
    r->top = 0;
  }
  // The reverse case: at.x -4 with left 0 skips four source columns. This step only raises left,
  // so the source edge fixed above stays valid.
  if (at->x < 0) {
    r->left -= at->x;
    at->x = 0;
  }
  if (at->y < 0) {
    r->top -= at->y;
    at->y = 0;
  }
  // Uses the final left and at.x: width 64, at.x 60, left 4 and right 20 give right 8, four
  // columns. A destination beyond the texture gives right <= left and so false. The source image's
  // own right and bottom limits are not known here.
  r->right = std::min(r->right, r->left + (width - at->x));
  r->bottom = std::min(r->bottom, r->top + (height - at->y));
  return r->right > r->left && r->bottom > r->top;
}

// The rectangle and point are copies, so clipping leaves the caller's values intact and Tex_Upload
// can pass them again for the staging texture.
bool ConvertInto(CGpuTexture* t, const uint8_t* src, Rect r, GfxPoint at, int32_t srcPitch, GpuFormat format) {
  GpuSurfaceDesc d;
  if (t->GetLevelDesc(0, &d) != GPU_OK) return false;
  GpuLockedRect lr;
  if (t->LockRect(0, &lr, nullptr, 0) != GPU_OK) return false;
  if (ClipToTexture(&r, &at, d.width, d.height))
    Pix_ConvertRect(src, static_cast<uint8_t*>(lr.bits), r, at, srcPitch, lr.pitch, format, false);
  t->UnlockRect(0);
  // A block clipped away entirely still counts as success; false means only that the description
  // or the lock failed.
  return true;
}

}  // namespace

bool Tex_Upload(const uint8_t* src, CGpuTexture* texture, const Rect& srcRect, const GfxPoint& destPoint,
                int32_t srcPitch) {
  if (!texture || !src) return false;
  GpuSurfaceDesc d;
  if (texture->GetLevelDesc(0, &d) != GPU_OK) return false;
  if (ConvertInto(texture, src, srcRect, destPoint, srcPitch, d.format)) return true;
  // Default pool: through the scratch texture of the same size, or a temporary one.
  CGpuTexture* staging = nullptr;
  bool temporary = false;
  // Only square textures of 16 to 256 pixels match: 128 x 128 takes slot 3, while 128 x 64 or 512
  // x 512 gets a temporary texture.
  for (int32_t i = 0; i < kGfxScratchCount; ++i)
    if (d.width == (16 << i) && d.height == d.width) staging = g_Renderer.scratch[i];
  if (!staging) {
    CGpuDevice* dev = g_Renderer.device;
    // Size and format are taken from the target, because UpdateTexture does not convert between
    // formats.
    if (!dev || dev->CreateTexture(d.width, d.height, 1, 0, d.format, GPUPOOL_SYSTEMMEM, &staging) != GPU_OK)
      return false;
    temporary = true;
  }
  bool ok = ConvertInto(staging, src, srcRect, destPoint, srcPitch, d.format);
  if (ok) ok = g_Renderer.device && g_Renderer.device->UpdateTexture(staging, texture) == GPU_OK;
  // Scratch textures belong to g_Renderer and must not be released here.
  if (temporary) staging->Release();
  return ok;
}

bool Tex_WriteScratch(const uint8_t* src, int32_t destX, int32_t destY, int32_t width, int32_t height,
                      int32_t srcPitch) {
  // Works on the largest scratch texture, the same one that the lock functions and
  // Tex_UpdateFromScratch use. The source is read from its first pixel, and parts beyond the
  // texture are cut off.
  CGpuTexture* scratch = g_Renderer.scratch[kGfxScratchCount - 1];
  if (!scratch || !src) return false;
  GpuSurfaceDesc d;
  if (scratch->GetLevelDesc(0, &d) != GPU_OK) return false;
  return ConvertInto(scratch, src, Rect{0, 0, width, height}, GfxPoint{destX, destY}, srcPitch, d.format);
}

namespace {
uint32_t* LockScratch(const GpuRect* r, int32_t* pitch) {
  CGpuTexture* scratch = g_Renderer.scratch[kGfxScratchCount - 1];
  GpuSurfaceDesc d;
  if (!scratch || scratch->GetLevelDesc(0, &d) != GPU_OK) return nullptr;
  // Callers write whole 32-bit words, so 16-bit and 24-bit texture formats are refused before
  // locking. On null nothing is locked and pitch is not set.
  if (d.format != GPUFMT_A8R8G8B8 && d.format != GPUFMT_X8R8G8B8) return nullptr;
  GpuLockedRect lr;
  if (scratch->LockRect(0, &lr, r, 0) != GPU_OK) return nullptr;
  *pitch = lr.pitch;
  // The pitch is in bytes while the pointer counts words, so step rows through a byte pointer or
  // divide the pitch by 4.
  return static_cast<uint32_t*>(lr.bits);
}
}  // namespace

uint32_t* Tex_LockScratch(int32_t* pitch) { return LockScratch(nullptr, pitch); }
uint32_t* Tex_LockScratchRect(const GpuRect& r, int32_t* pitch) { return LockScratch(&r, pitch); }

void Tex_UnlockScratch() {
  // Call this after a successful lock and before Tex_UpdateFromScratch.
  if (CGpuTexture* scratch = g_Renderer.scratch[kGfxScratchCount - 1]) scratch->UnlockRect(0);
}

void Tex_UpdateFromScratch(CGpuTexture* texture) {
  CGpuTexture* scratch = g_Renderer.scratch[kGfxScratchCount - 1];
  // The result is dropped, so a caller does not learn of a failed copy.
  if (scratch && texture && g_Renderer.device) g_Renderer.device->UpdateTexture(scratch, texture);
}

// ============================================================================
// [SECTION] Surfaces
// ============================================================================
PixelSurface* Pix_CreateSurface(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The limit keeps the size computable: 16384 x 16384 x 4 bytes is 2^30, which still fits a
  // 32-bit size_t.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto* s = static_cast<PixelSurface*>(std::calloc(1, sizeof(PixelSurface)));
  if (!s) return nullptr;
  // Pixels start at zero, transparent black, in rows of exactly width words without padding.
  s->pixels = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
  if (!s->pixels) {
    std::free(s);
    return nullptr;
  }
  s->x = x;
  s->y = y;
  s->width = width;
  s->height = height;
  return s;
}

void Pix_FreeSurface(PixelSurface* surface) {
  if (!surface) return;
  // The pixels go first, since their pointer is stored in the surface. Both blocks come from
  // calloc, so they must be freed this way and not with delete.
  std::free(surface->pixels);
  std::free(surface);
}
