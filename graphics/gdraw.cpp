// [SECTION] Helpers: clipping, writability, the after-write step (border, tiles)
// [SECTION] Copies: Tex_CopyRect(Upload), Tex_WritePixelsUpload, Tex_FillRect
// [SECTION] Blends: Tex_BlendRect(Upload)
// [SECTION] Tiles: Tex_ReuploadAll, Tex_RefreshBorder
// [SECTION] Masks: Tex_FillBytes
#include "graphics/gdraw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/gcache.h"
#include "graphics/gcache_texfactory.h"
#include "graphics/gfx_device.h"
#include "graphics/pix_composite.h"
#include "platform/plat_thread.h"

// [SECTION] Helpers

bool Tex_ClipCopy(int32_t* x, int32_t* y, int32_t* width, int32_t* height, int32_t* sourceX, int32_t* sourceY,
                  int32_t destinationWidth, int32_t destinationHeight, int32_t sourceWidth, int32_t sourceHeight) {
  // The sums are made in 64 bits, so a position and size near the int32 limit cannot overflow
  // before the clip brings them back into range.
  int64_t X = *x, Y = *y, W = *width, H = *height, SX = *sourceX, SY = *sourceY;
  if (W <= 0 || H <= 0) return false;
  // Cutting the source's left or top edge moves the destination by the same amount, so the
  // remaining pixels land where they would have: x 5, width 10, sourceX -2 become x 7, width 8,
  // sourceX 0.
  if (SX < 0) { X -= SX; W += SX; SX = 0; }
  if (SY < 0) { Y -= SY; H += SY; SY = 0; }
  // The source step above can only raise X and Y, and this one can only raise SX and SY, so after
  // both no start is negative.
  if (X < 0) { SX -= X; W += X; X = 0; }
  if (Y < 0) { SY -= Y; H += Y; Y = 0; }
  // A start beyond either image makes the remainder zero or negative; the test below then returns
  // false before any output is written.
  W = std::min({W, int64_t(destinationWidth) - X, int64_t(sourceWidth) - SX});
  H = std::min({H, int64_t(destinationHeight) - Y, int64_t(sourceHeight) - SY});
  if (W <= 0 || H <= 0) return false;
  *x = int32_t(X);
  *y = int32_t(Y);
  *width = int32_t(W);
  *height = int32_t(H);
  *sourceX = int32_t(SX);
  *sourceY = int32_t(SY);
  return true;
}

namespace {

// The entry's own field is read only after the cache has accepted the pointer. The callers take
// the cache lock before asking.
bool Live(const GraphicCacheEntry* e) { return Tex_CacheReady() && Tex_IsCacheEntry(e) && e->inUse; }

// A destination the 32-bit forms may write: live, not shared, not a mask, loaded.
bool Writable(const GraphicCacheEntry* e) {
  return Live(e) && !(e->flags & (kTexShared | kTexMask | kTexRenderTarget)) && e->pixels;
}

// Sources may be shared or render-target entries, which Writable refuses.
bool Readable(const GraphicCacheEntry* e) { return Live(e) && !(e->flags & kTexMask) && e->pixels; }

// Distance in pixels, on both axes, from the start of the block to image pixel (0, 0): the border
// ring takes the first row and column.
int32_t Offset(const GraphicCacheEntry* e) { return (e->flags & kTexNoBorder) ? 0 : 1; }

uint32_t* At(GraphicCacheEntry* e, int32_t x, int32_t y) {
  const int32_t o = Offset(e);
  // The stride counts pixels, not bytes, so byte pitches elsewhere are stride * 4. In a bordered
  // block of stride 66, image pixel (0, 0) is element 1 * 66 + 1 = 67.
  return static_cast<uint32_t*>(e->pixels) + size_t(y + o) * size_t(e->stride) + size_t(x + o);
}

const uint32_t* At(const GraphicCacheEntry* e, int32_t x, int32_t y) {
  const int32_t o = Offset(e);
  return static_cast<const uint32_t*>(e->pixels) + size_t(y + o) * size_t(e->stride) + size_t(x + o);
}

// The destination clipped alone, for caller pixels whose extent is unknown.
bool ClipDestination(int32_t* x, int32_t* y, int32_t* w, int32_t* h, int32_t* sx, int32_t* sy, int32_t dw,
                     int32_t dh) {
  int64_t X = *x, Y = *y, W = *w, H = *h, SX = *sx, SY = *sy;
  if (W <= 0 || H <= 0) return false;
  if (X < 0) { SX -= X; W += X; X = 0; }
  if (Y < 0) { SY -= Y; H += Y; Y = 0; }
  W = std::min(W, int64_t(dw) - X);
  H = std::min(H, int64_t(dh) - Y);
  // The source offsets are judged after the clip, because cutting the destination raises them: x
  // -4 with sx -1 gives sx 3 and passes. Offsets still negative or beyond int32 end with nothing
  // to write.
  if (W <= 0 || H <= 0 || SX < 0 || SY < 0 || SX > INT32_MAX || SY > INT32_MAX) return false;
  *x = int32_t(X);
  *y = int32_t(Y);
  *w = int32_t(W);
  *h = int32_t(H);
  *sx = int32_t(SX);
  *sy = int32_t(SY);
  return true;
}

void UploadTiles(GraphicCacheEntry* e, const Rect& changed) {
  const TexFactory& f = Tex_GetTextureFactory();
  for (int32_t k = 0; k < e->tileCount; ++k) {
    Rect overlap;
    // Both rectangles are in block coordinates, border included. A tile without a texture is
    // skipped; a touched tile is uploaded whole, not just its overlap.
    if (!e->textures[k] || !Gfx_IntersectRect(e->tileRects[k], changed, &overlap)) continue;
    f.upload(static_cast<const uint8_t*>(e->pixels), e->textures[k], e->tileRects[k], GfxPoint{0, 0},
             e->stride * 4);
  }
}

// After a write of the image rectangle (x, y, w, h): a tiled entry gets its
// border refreshed and, for the uploading forms, every tile that the
// rectangle (with its border ring, in block coordinates) touches uploaded.
void AfterWrite(GraphicCacheEntry* e, int32_t x, int32_t y, int32_t w, int32_t h, bool upload) {
  if (!(e->flags & kTexTiled) || !e->textures) return;
  const bool bordered = !(e->flags & kTexNoBorder);
  // The ring must be right before the upload below, since the uploaded tiles include its pixels.
  if (bordered) Tex_RefreshBorderOfBlock(e, Rect{x, y, x + w, y + h});
  if (!upload) return;
  // Image columns x to x + w - 1 lie at block columns x + 1 to x + w; one ring column on each side
  // gives x up to the exclusive bound x + w + 2. For x 0 and w 64 that is 0 to 66.
  const Rect changed = bordered ? Rect{x, y, x + w + 2, y + h + 2} : Rect{x, y, x + w, y + h};
  UploadTiles(e, changed);
}

// Copies the source rectangle first when it shares the block with the destination.
std::vector<uint32_t> Snapshot(const GraphicCacheEntry* s, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  // The copy is packed: its rows are w pixels apart and it has no border. The rectangle must
  // already be clipped and non-empty.
  std::vector<uint32_t> out(size_t(w) * h);
  for (int32_t r = 0; r < h; ++r) std::memcpy(&out[size_t(r) * w], At(s, sx, sy + r), size_t(w) * 4);
  return out;
}

bool CopyRect(GraphicCacheEntry* d, int32_t x, int32_t y, int32_t w, int32_t h, const GraphicCacheEntry* s,
              int32_t sx, int32_t sy, bool upload) {
  // The lock is held from the checks to the end of the upload, so the entries are tested and
  // written under one hold.
  CLockGuard guard(Tex_CacheLock());
  if (!Writable(d) || !Readable(s)) return false;
  if (!Tex_ClipCopy(&x, &y, &w, &h, &sx, &sy, d->width, d->height, s->width, s->height)) return true;
  // Within one block the rows may overlap, where memcpy is undefined and later rows could read
  // pixels already overwritten, so the source is copied out first.
  if (s == d) {
    const std::vector<uint32_t> copy = Snapshot(s, sx, sy, w, h);
    for (int32_t r = 0; r < h; ++r) std::memcpy(At(d, x, y + r), &copy[size_t(r) * w], size_t(w) * 4);
  } else {
    for (int32_t r = 0; r < h; ++r) std::memcpy(At(d, x, y + r), At(s, sx, sy + r), size_t(w) * 4);
  }
  AfterWrite(d, x, y, w, h, upload);
  return true;
}

bool BlendRect(GraphicCacheEntry* d, int32_t x, int32_t y, int32_t w, int32_t h, const GraphicCacheEntry* s,
               int32_t sx, int32_t sy, int32_t mode, bool upload) {
  CLockGuard guard(Tex_CacheLock());
  if (!Writable(d) || !Readable(s)) return false;
  if (!Tex_ClipCopy(&x, &y, &w, &h, &sx, &sy, d->width, d->height, s->width, s->height)) return true;
  // Pix_Composite gets the start of each block, so the border offset is added here, for each side
  // by its own flag.
  const int32_t o = Offset(d);
  auto* dst = static_cast<uint32_t*>(d->pixels);
  if (s == d) {
    const std::vector<uint32_t> copy = Snapshot(s, sx, sy, w, h);
    // The snapshot has no border and a pitch of w * 4 bytes, so its source position is (0, 0).
    Pix_Composite(dst, x + o, y + o, d->stride * 4, copy.data(), 0, 0, w * 4, w, h, mode);
  } else {
    const int32_t so = Offset(s);
    Pix_Composite(dst, x + o, y + o, d->stride * 4, static_cast<const uint32_t*>(s->pixels), sx + so, sy + so,
                  s->stride * 4, w, h, mode);
  }
  AfterWrite(d, x, y, w, h, upload);
  return true;
}

}  // namespace

// [SECTION] Copies

bool Tex_CopyRectUpload(GraphicCacheEntry* d, int32_t x, int32_t y, int32_t w, int32_t h,
                        const GraphicCacheEntry* s, int32_t sx, int32_t sy) {
  return CopyRect(d, x, y, w, h, s, sx, sy, true);
}

bool Tex_CopyRect(GraphicCacheEntry* d, int32_t x, int32_t y, int32_t w, int32_t h, const GraphicCacheEntry* s,
                  int32_t sx, int32_t sy) {
  return CopyRect(d, x, y, w, h, s, sx, sy, false);
}

bool Tex_WritePixelsUpload(GraphicCacheEntry* d, int32_t x, int32_t y, int32_t w, int32_t h,
                           const uint32_t* source, int32_t sx, int32_t sy, int32_t pitch) {
  CLockGuard guard(Tex_CacheLock());
  if (!Writable(d)) return false;
  // The pitch matters only with a source; a null source clears the rectangle and ignores it.
  if (source && pitch <= 0) return false;
  if (!ClipDestination(&x, &y, &w, &h, &sx, &sy, d->width, d->height)) return true;
  const auto* base = reinterpret_cast<const uint8_t*>(source);
  for (int32_t r = 0; r < h; ++r) {
    uint32_t* row = At(d, x, y + r);
    // The pitch is in bytes, hence the byte pointer. With sx 2, sy 3 and pitch 256 the first row
    // starts at 3 * 256 + 2 * 4 = 776.
    if (source)
      std::memcpy(row, base + (int64_t(sy) + r) * pitch + int64_t(sx) * 4, size_t(w) * 4);
    else
      std::memset(row, 0, size_t(w) * 4);
  }
  AfterWrite(d, x, y, w, h, true);
  return true;
}

bool Tex_FillRect(GraphicCacheEntry* d, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  CLockGuard guard(Tex_CacheLock());
  if (!Writable(d)) return false;
  int32_t sx = 0, sy = 0;
  // A source of the largest possible size never limits the rectangle, so only the destination
  // clips it; the adjusted sx and sy are not used.
  if (!Tex_ClipCopy(&x, &y, &w, &h, &sx, &sy, d->width, d->height, INT32_MAX, INT32_MAX)) return true;
  for (int32_t r = 0; r < h; ++r) std::fill_n(At(d, x, y + r), w, colour);
  // The border is refreshed but no tile is uploaded, so the textures show the old pixels until an
  // upload such as Tex_ReuploadAll.
  AfterWrite(d, x, y, w, h, false);
  return true;
}

// [SECTION] Blends

bool Tex_BlendRectUpload(GraphicCacheEntry* d, int32_t x, int32_t y, int32_t w, int32_t h,
                         const GraphicCacheEntry* s, int32_t sx, int32_t sy, int32_t mode) {
  return BlendRect(d, x, y, w, h, s, sx, sy, mode, true);
}

bool Tex_BlendRect(GraphicCacheEntry* d, int32_t x, int32_t y, int32_t w, int32_t h, const GraphicCacheEntry* s,
                   int32_t sx, int32_t sy, int32_t mode) {
  return BlendRect(d, x, y, w, h, s, sx, sy, mode, false);
}

// [SECTION] Tiles

bool Tex_ReuploadAll(GraphicCacheEntry* e) {
  CLockGuard guard(Tex_CacheLock());
  if (!Live(e) || !(e->flags & kTexTiled) || !e->textures || !e->pixels || (e->flags & kTexRenderTarget))
    return false;
  // Stride by rows is the whole block with its border. Shared entries are accepted here, as their
  // pixels are only read.
  UploadTiles(e, Rect{0, 0, e->stride, e->rows});
  return true;
}

void Tex_RefreshBorder(GraphicCacheEntry* e, const Rect& changed) {
  CLockGuard guard(Tex_CacheLock());
  if (Readable(e)) Tex_RefreshBorderOfBlock(e, changed);
}

void Tex_RefreshBorderOfBlock(GraphicCacheEntry* e, const Rect& changed) {
  if (!e || !e->pixels || (e->flags & (kTexNoBorder | kTexMask))) return;
  Rect c;
  if (!Gfx_IntersectRect(changed, Rect{0, 0, e->width, e->height}, &c)) return;
  auto* px = static_cast<uint32_t*>(e->pixels);
  const size_t stride = size_t(e->stride);
  // Rows count from the top of the block, so image row y is row y + 1 here.
  auto row = [&](int32_t r) { return px + size_t(r) * stride; };
  if (c.left == 0)
    for (int32_t r = c.top + 1; r <= c.bottom; ++r) row(r)[0] = row(r)[1];
  // The last image column is taken to be stride - 2, so a bordered block must have a stride of
  // width + 2.
  if (c.right == e->width)
    for (int32_t r = c.top + 1; r <= c.bottom; ++r) row(r)[stride - 1] = row(r)[stride - 2];
  // The span reaches one pixel past the rectangle on both sides. The side columns are filled
  // before these rows are copied, so at an image corner the copy also carries the right pixel into
  // the ring's corner.
  const size_t span = size_t(c.right - c.left + 2);
  if (c.top == 0) std::memcpy(row(0) + c.left, row(1) + c.left, span * 4);
  if (c.bottom == e->height) std::memcpy(row(e->rows - 1) + c.left, row(e->rows - 2) + c.left, span * 4);
}

// [SECTION] Masks

bool Tex_FillBytes(uint8_t* mask, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) {
  CLockGuard guard(Tex_CacheLock());
  GraphicCacheEntry* e = Tex_FindByPixels(mask);
  // The pointer must be the start of the mask's block; one into its middle is refused even if the
  // cache finds its entry.
  if (!e || e->pixels != mask || !(e->flags & kTexMask) || (e->flags & kTexShared)) return false;
  int32_t sx = 0, sy = 0;
  if (!Tex_ClipCopy(&x, &y, &w, &h, &sx, &sy, e->width, e->height, INT32_MAX, INT32_MAX)) return true;
  // A mask has one byte per pixel and no border, so its rows are width bytes apart.
  for (int32_t r = 0; r < h; ++r) std::memset(mask + size_t(y + r) * size_t(e->width) + x, value, size_t(w));
  return true;
}
