#pragma once
// Inside platform/ only: the rasteriser entry of the drawing device.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gpu_internal.h"

struct GpuStageSetup {
  uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};
struct GpuSamplerSetup {
  uint32_t addressU, addressV, magFilter, minFilter;
};

// Everything a draw reads, copied from the device when the draw starts.
struct GpuDrawState {
  GpuImage* target = nullptr;
  const GpuImage* texture[GPU_MAX_STAGES] = {};
  GpuStageSetup stage[GPU_MAX_STAGES] = {};
  GpuSamplerSetup sampler[GPU_MAX_STAGES] = {};
  const GpuShaderProgram* shader = nullptr;  // null: fixed-function stages
  GpuBlendSetup blend;
  uint32_t cull = GPUCULL_NONE;
  uint32_t fvf = GPUFVF_SPRITE;
  bool useKernels = true;
  bool fastPaths = true;
};

struct GpuRasterStats {
  uint64_t fastQuads = 0;
  uint64_t pixels = 0;
};

// Whether a draw of this type, count and stride fits the state's FVF (what
// GpuRaster_Draw would refuse), and the bytes of vertices it reads.
bool GpuRaster_Check(const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount, uint32_t stride,
                     size_t* bytes);

// Draws primitiveCount primitives of the given type from user vertices in
// the state's FVF with the given stride. False when the vertex layout does
// not fit the FVF.
bool GpuRaster_Draw(const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount,
                    const void* vertices, uint32_t stride, GpuRasterStats* stats);

// Whether GpuRaster_Draw would leave the target as it is without drawing a
// pixel (a sprite form blended by its vertices' alphas, every one 0), so that
// a recording need not keep the draw. The layout is checked by the caller
// (GpuRaster_Check).
bool GpuRaster_LeavesTarget(const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount,
                            const void* vertices, uint32_t stride);

// A rectangle (inclusive) holding every pixel of the target a draw may
// touch: its vertices' extent and a pixel more on each side, clamped to the
// target; the whole target when a position is not a finite screen position.
GpuRect GpuRaster_DrawBounds(const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount,
                             const void* vertices, uint32_t stride);
// The same, of a draw whose vertex positions are all finite, from their least
// and greatest x and y (or, past 1e30 in size, the same clamped to +-1e30).
GpuRect GpuRaster_ExtentBounds(const GpuDrawState& state, float x0, float y0, float x1, float y1);

// What of a clear of the whole target still shows once the draws after it
// are drawn: the target in blocks of 32 x 8 pixels, each kept unless draws
// that write without reading (1:1 quads whose rows copy), one or several
// together, write all of it before the next clear. Only kept blocks need the
// clear's colour: in the others every pixel's last value comes from such a
// draw or the draws after it (draws read the target only at the pixels they
// write), whatever other draws did there before.
struct GpuClearPlan {
  int32_t width = 0, height = 0, cols = 0, rows = 0;
  std::vector<uint8_t> block;  // 0 not reached yet, 1 written over, 2 kept, 3 written over in part
  std::vector<int32_t> part;   // a block in part: its first row's mask in partRows
  std::vector<uint32_t> partRows;  // of each block in part, a mask of the columns written a row
  int32_t open = 0;                // blocks not decided yet (not written over, nor kept)
  bool anyOver = false;            // some block is written over
  // The rectangles written over, in order, this frame and the last: while
  // this frame's are the last one's, the blocks (the last frame's) are not
  // worked out again.
  std::vector<GpuRect> overs, lastOvers;
  size_t matched = 0;      // of lastOvers, while replaying
  bool replaying = false;  // the blocks are the last frame's, overs its first `matched`
  bool valid = false;      // the blocks are those of lastOvers (and lastEnded)
  bool ended = false, lastEnded = false;  // a draw on another target kept what was left
  int32_t idle = 0;        // draws in a row that wrote nothing over
};
void GpuClearPlan_Start(GpuClearPlan* plan, const GpuImage& target);
// The frame's next draw (after the clear, in order). False when later draws
// change nothing (or are not worth looking at: many in a row copied nothing).
// extent, when given, is the draw's vertex positions' least and greatest x
// and y (x0, y0, x1, y1), every one finite, as the caller found them (past
// 1e30 in size they may be clamped to +-1e30: such a draw lies inside no
// rectangle of the target either way).
bool GpuClearPlan_AddDraw(GpuClearPlan* plan, const GpuDrawState& state, GpuPrimitiveType type,
                          uint32_t primitiveCount, const void* vertices, uint32_t stride,
                          const float* extent = nullptr);
// After the frame's last draw given to the plan (or the first refused).
void GpuClearPlan_Finish(GpuClearPlan* plan);
// Fills rows y0..y1 of the target with argb, only in the kept blocks (and
// those not reached); every row when plan is null.
void GpuClearPlan_Fill(const GpuClearPlan* plan, GpuImage& target, uint32_t argb, int32_t y0, int32_t y1);

// A frame's draws made ready and drawn together by bands of rows over the
// worker pool, each band drawing every draw's part in its rows in order: the
// pixels of drawing them one by one, shared over the threads as one run.
// Draws added must target `target`; their images must stay until drawn.
struct GpuFrame;
GpuFrame* GpuFrame_Create();
void GpuFrame_Destroy(GpuFrame* frame);
void GpuFrame_Reset(GpuFrame* frame, GpuImage* target);
// A clear of the whole target; plan (null: all of it; else it must stay
// until drawn) says which blocks it still needs filling.
void GpuFrame_AddClear(GpuFrame* frame, uint32_t argb, const GpuClearPlan* plan = nullptr);
// False, with nothing added, when GpuRaster_Draw would refuse the draw.
bool GpuFrame_AddDraw(GpuFrame* frame, const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount,
                      const void* vertices, uint32_t stride);
// Draws, of what is added, only the bands of rows holding a row marked in
// rowMarks (one byte a row of the target, non-zero: drawn), until the next
// reset; the other rows are left as they are.
void GpuFrame_LimitRows(GpuFrame* frame, const uint8_t* rowMarks);
// Where a frame is to be drawn again: runs of rows (y0..y1, inclusive, in
// order, apart), each with the same column spans on every row (x0, x1
// inclusive pairs in spans[at .. at + 2n), in order, apart).
struct GpuDamage {
  struct Rows {
    int32_t y0, y1;
    uint32_t at, n;
  };
  std::vector<Rows> rows;
  std::vector<int32_t> spans;
  int64_t area = 0;  // pixels held
};
// The union of the inclusive rectangles, cut to a width x height target.
void GpuDamage_Build(GpuDamage* damage, const std::vector<GpuRect>& rects, int32_t width, int32_t height);
// Draws, of what is added, only the pixels of `damage` (it must stay until
// drawn), until the next reset; the others are left as they are. When a
// draw the frame cannot cut to spans (not a 1:1 quad, nor the clear) reaches
// the damage's rows, the frame is drawn whole.
void GpuFrame_LimitSpans(GpuFrame* frame, const GpuDamage* damage);
// Whether the last frame drawn was drawn in its damage only.
bool GpuFrame_DrawnInSpans(const GpuFrame* frame);
// Whether the frame is to be shared over every thread of the pool, parked
// workers woken for it (the caller has weighed it; until the next reset).
// Else it takes parked workers only when its own work is large.
void GpuFrame_Share(GpuFrame* frame, bool share);
// The bands of rows a task of a frame takes, for every frame drawn whole
// from now on; 0 (the default): chosen by each frame from its height and the
// pool's threads. The tests hold every task size to the same pixels.
void GpuFrame_SetTaskBands(int32_t bands);
// Draws what was added (then empty). True when the frame's work was enough
// to wake parked workers for, or it was to be shared.
bool GpuFrame_Draw(GpuFrame* frame, GpuRasterStats* stats);
