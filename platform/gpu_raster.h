#pragma once
// Inside platform/ only: the rasteriser entry of the drawing device.
#include <cstddef>
#include <cstdint>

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

// A frame's draws made ready and drawn together by bands of rows over the
// worker pool, each band drawing every draw's part in its rows in order: the
// pixels of drawing them one by one, shared over the threads as one run.
// Draws added must target `target`; their images must stay until drawn.
struct GpuFrame;
GpuFrame* GpuFrame_Create();
void GpuFrame_Destroy(GpuFrame* frame);
void GpuFrame_Reset(GpuFrame* frame, GpuImage* target);
// A clear of the whole target.
void GpuFrame_AddClear(GpuFrame* frame, uint32_t argb);
// False, with nothing added, when GpuRaster_Draw would refuse the draw.
bool GpuFrame_AddDraw(GpuFrame* frame, const GpuDrawState& state, GpuPrimitiveType type, uint32_t primitiveCount,
                      const void* vertices, uint32_t stride);
// Draws what was added (then empty). True when the frame's work was enough
// to wake parked workers for.
bool GpuFrame_Draw(GpuFrame* frame, GpuRasterStats* stats);
