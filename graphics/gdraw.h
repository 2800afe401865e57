#pragma once
// Drawing into graphic cache entries: copies, caller pixels, fills and b_
// compositions written into an entry's pixel block, its 1-pixel border kept
// right, and its texture tiles brought up to date. Each operation has a form
// that uploads the touched tiles at once and, for batch work, a form that
// does not (followed by one Tex_ReuploadAll).
//
// Coordinates are image coordinates without the border; rectangles are
// clipped to both images (a rectangle wholly outside is a no-op that still
// counts as done). A shared entry (kTexShared) is read-only and is never
// drawn into; neither is a byte mask through the 32-bit forms, nor an entry
// without pixels. Every operation holds the graphic cache lock for its run.
// All return true when done, false when refused.
#include <cstdint>

#include "core/base/sys_util.h"

struct GraphicCacheEntry;

bool Tex_CopyRectUpload(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY);
bool Tex_CopyRect(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                  const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY);
// From caller pixels at source + sourceY * pitch + sourceX * 4 (null: zero
// pixels). Only the destination side can be clipped: the caller's block must
// hold the rectangle it names.
bool Tex_WritePixelsUpload(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                           const uint32_t* source, int32_t sourceX, int32_t sourceY, int32_t sourcePitch);
bool Tex_FillRect(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t colour);
// Pix_Composite of the source rectangle onto the destination by the b_ mode.
bool Tex_BlendRectUpload(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                         const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY, int32_t mode);
bool Tex_BlendRect(GraphicCacheEntry* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                   const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY, int32_t mode);
// Uploads every tile's rectangle again; false for an untiled entry.
bool Tex_ReuploadAll(GraphicCacheEntry* entry);
// Sets the bytes of a rectangle of the byte mask that owns the pointer.
bool Tex_FillBytes(uint8_t* mask, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t value);
// Replicates the border along every image edge that the changed rectangle
// (image coordinates, clipped to the image) touches.
void Tex_RefreshBorder(GraphicCacheEntry* entry, const Rect& changed);
// The same for an entry the caller holds under the lock, also one still being
// made (not yet in use); no checks beyond a loaded, bordered 32-bit block.
void Tex_RefreshBorderOfBlock(GraphicCacheEntry* entry, const Rect& changed);

// Clips a width x height copy from (sourceX, sourceY) of a sourceWidth x
// sourceHeight image to (x, y) of a destinationWidth x destinationHeight
// image; all values are adjusted in place. False when nothing is left.
bool Tex_ClipCopy(int32_t* x, int32_t* y, int32_t* width, int32_t* height, int32_t* sourceX, int32_t* sourceY,
                  int32_t destinationWidth, int32_t destinationHeight, int32_t sourceWidth, int32_t sourceHeight);
