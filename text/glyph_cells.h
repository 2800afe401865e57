#pragma once
// Glyph quads kept shaded from frame to frame.
//
// A glyph pass blends each quad's shaded colour (the outline's four-sample
// alpha, the face's texture times its colours) onto the frame. That colour
// depends only on the quad's vertices, textures and blend code, not on what
// lies under it, and moving a quad by whole pixels moves its shaded pixels
// with it. So each quad is shaded once, with blending off, into a cell of one
// render-target texture, and every frame blends the cells at 1:1 through the
// device's fused rows: the same pixels, without re-running the shader. A quad
// whose vertices (relative to its pixel origin), textures or page contents
// changed is a new cell. A cell keeps only the box of its pixels that are
// not clear (a clear pixel leaves the frame as it is), and a pass that
// repeats is drawn from runs: the pieces of its cells that share no pixel,
// put together once into long rows.
#include <cstddef>
#include <cstdint>

#include "graphics/gfx_device.h"

struct GlyphCellQuad {
  const void* vertices;  // four corners in strip order, of the pass's vertex form
  CGpuTexture* texture;  // the atlas page the quad samples
  uint32_t generation;   // the page's upload count: new contents, new cells
};

// Draws a pass of quads under blendCode, the page bound on `stages` texture
// stages, vertices of `stride` bytes. False, with nothing drawn, when the pass
// cannot go through the cells (a blend where a clear cell would change the
// frame, a quad too large, no cell texture); the caller draws it directly.
bool GlyphCells_DrawPass(CGpuDevice* device, uint32_t blendCode, int32_t stages, uint32_t stride,
                         const GlyphCellQuad* quads, size_t count);
// Forgets every cell and releases the texture (device reset, shutdown).
void GlyphCells_Release();
// Cells made since start-up or the last release (tests).
uint64_t GlyphCells_ShadedCount();
