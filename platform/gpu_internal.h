#pragma once
// Inside platform/ only: the pieces the device, the rasteriser, the SIMD
// kernels and the shader interpreter share.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gpu_device.h"
#include "platform/gpu_rows.h"

// One level of pixels in its own format. Rows are 64-byte aligned. Every
// image has an id of its own for the device's life (never reused), and a
// version the device moves on whenever the pixels may have changed, so a
// frame's draws can be told apart from the last frame's by what they read.
struct GpuImage {
  GpuFormat format = GPUFMT_UNKNOWN;
  int32_t width = 0, height = 0, pitch = 0, bpp = 0;
  uint8_t* bits = nullptr;
  uint64_t id = 0;
  uint64_t version = 0;
  // The recording (the device's count of recordings) that last drew from
  // this image: a write to it while that recording is open draws it first.
  uint64_t readBy = 0;
  // The part written since the last UpdateTexture from it (a system-memory
  // texture copies only that much); empty when right <= left.
  int32_t dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;
  void MarkDirty(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (dirtyRight <= dirtyLeft || dirtyBottom <= dirtyTop) {
      dirtyLeft = l, dirtyTop = t, dirtyRight = r, dirtyBottom = b;
      return;
    }
    dirtyLeft = dirtyLeft < l ? dirtyLeft : l;
    dirtyTop = dirtyTop < t ? dirtyTop : t;
    dirtyRight = dirtyRight > r ? dirtyRight : r;
    dirtyBottom = dirtyBottom > b ? dirtyBottom : b;
  }
  void MarkAllDirty() { MarkDirty(0, 0, width, height); }
  // Whether every texel's alpha is 255, found at version opaqueVersion (see
  // GpuImage_OpaqueTexels).
  mutable uint64_t opaqueVersion = ~uint64_t{0};
  mutable bool opaque = false;

  GpuImage() = default;
  GpuImage(const GpuImage&) = delete;
  GpuImage& operator=(const GpuImage&) = delete;
  ~GpuImage() { std::free(bits); }
  bool Allocate(GpuFormat f, int32_t w, int32_t h);
  uint8_t* Row(int32_t y) const { return bits + static_cast<size_t>(y) * pitch; }
};

// --- pixel formats (ARGB words: a << 24 | r << 16 | g << 8 | b) ---
uint32_t GpuPix_Load(GpuFormat format, const uint8_t* p);
void GpuPix_Store(GpuFormat format, uint8_t* p, uint32_t argb);
// Converts n pixels of a row to or from ARGB words.
void GpuPix_LoadRow(GpuFormat format, const uint8_t* src, uint32_t* dst, int32_t n);
void GpuPix_StoreRow(GpuFormat format, uint8_t* dst, const uint32_t* src, int32_t n);
void GpuPix_FillRow32(uint32_t* dst, int32_t n, uint32_t value);

// round(a * b / 255) for 0..255 operands, exact.
inline uint32_t GpuMul255(uint32_t a, uint32_t b) {
  uint32_t x = a * b + 128;
  return (x + (x >> 8)) >> 8;
}

// --- blend kernels (gpu_simd.cpp) ---
// Whether the AVX-512 level may use its rows with VBMI's byte permutes (on by
// default, where the processor has VBMI); the tests turn them off to compare
// both forms. Returns whether they are in use now; the active level stays.
bool GpuSimd_AllowAvx512Vbmi(bool allow);
// The blend as the device runs it: out = min(255, s*F + d*G) per channel,
// each product rounded on its own (GpuMul255), factors from the enum.
struct GpuBlendSetup {
  bool enable = true;
  uint32_t src = GPUBLEND_SRCALPHA;
  uint32_t dest = GPUBLEND_INVSRCALPHA;
};
// dst[i] = blend(src[i], dst[i]) for n ARGB words.
void GpuBlend_Row(uint32_t* dst, const uint32_t* src, int32_t n, const GpuBlendSetup& blend);
// The 1:1 textured quad: src = texel * diffuse (MODULATE), then blended.
// forceAlpha sets the texel alpha to 255 first (X8 textures).
void GpuBlend_ModulateRow(uint32_t* dst, const uint32_t* tex, int32_t n, uint32_t diffuse,
                          bool forceAlpha, const GpuBlendSetup& blend);
// A 1:1 rectangle of rows (strides in pixels): each row as by
// GpuBlend_ModulateRow, with the kernel chosen once for all rows.
void GpuBlend_ModulateRect(uint32_t* dst, size_t dstStride, const uint32_t* tex, size_t texStride, int32_t w,
                           int32_t h, uint32_t diffuse, bool forceAlpha, const GpuBlendSetup& blend);
// The row kernel those rows take for one diffuse, chosen once for rows of
// the same set-up (the SIMD level is the one active when chosen), and one
// row drawn by it: the same pixels as GpuBlend_ModulateRow.
struct GpuModulateRows {
  enum Kind { kCopy, kCopyOpaque, kRow, kScalar } kind = kScalar;
  GpuRowFn fn = nullptr;
  GpuRowsFn rowsFn = nullptr;  // kRow: fn over a block of rows
  uint32_t diffuse = 0xFFFFFFFFu, orMask = 0;
};
GpuModulateRows GpuBlend_ChooseModulate(uint32_t diffuse, bool forceAlpha, const GpuBlendSetup& blend);
// The same choice written where the caller keeps it (a returned copy of the
// struct is read back just after being written, which stalls).
void GpuBlend_ChooseModulateInto(GpuModulateRows* rows, uint32_t diffuse, bool forceAlpha,
                                 const GpuBlendSetup& blend);
void GpuBlend_RunModulate(const GpuModulateRows& rows, uint32_t* dst, const uint32_t* tex, int32_t n,
                          bool forceAlpha, const GpuBlendSetup& blend);
// Whether the rows chosen for diffuse a and for b differ in their diffuse
// alone (then a choice for a serves b with b as its diffuse): the choice
// looks at the diffuse only for all white and for a white colour, so with
// neither all white and the same colour only the alpha differs.
inline bool GpuBlend_ModulateSameKernel(uint32_t a, uint32_t b) {
  return a != 0xFFFFFFFFu && b != 0xFFFFFFFFu && ((a ^ b) & 0x00FFFFFFu) == 0;
}
// Whether those rows write texel x diffuse without reading the destination
// (a copy, or an opaque texel copied by the alpha pair).
bool GpuBlend_ModulateIgnoresTarget(uint32_t diffuse, bool forceAlpha, const GpuBlendSetup& blend);
// The scalar versions that the SIMD ones are checked against.
void GpuBlend_RowScalar(uint32_t* dst, const uint32_t* src, int32_t n, const GpuBlendSetup& blend);
void GpuBlend_ModulateRowScalar(uint32_t* dst, const uint32_t* tex, int32_t n, uint32_t diffuse,
                                bool forceAlpha, const GpuBlendSetup& blend);
// Bilinear sampling of a 32-bit texture along a span with 16.16 fixed-point
// steps (texel-space coordinates, texel centres on integers), each position
// rounded to 1/256 texel before the 8-bit weights are taken. Clamp or wrap.
struct GpuSpanSampler {
  const uint8_t* bits;
  int32_t pitch, width, height;
  bool wrapU, wrapV, forceAlpha;
};
void GpuSample_BilinearSpan(const GpuSpanSampler& s, int64_t u, int64_t v, int64_t du, int64_t dv,
                            int32_t n, uint32_t* out);
void GpuSample_BilinearSpanScalar(const GpuSpanSampler& s, int64_t u, int64_t v, int64_t du,
                                  int64_t dv, int32_t n, uint32_t* out);
// The span sampled and blended over dst at once, as GpuSample_BilinearSpan
// into a row and GpuBlend_ModulateRow(dst, row, n, diffuse, forceAlpha,
// blend) would: the same pixels. False, drawing nothing, where the level has
// no fused kernel for the form (the caller then does the two).
bool GpuSample_BilinearSpanBlend(const GpuSpanSampler& s, int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n,
                                 uint32_t* dst, uint32_t diffuse, bool forceAlpha, const GpuBlendSetup& blend);
// The same sampling along a texel row at exactly one texel per pixel, where
// every pixel has the same weights: pixel i reads texels x0 + i (and x0 + i + 1
// when fx > 0, all inside the row; the caller checks) of the already
// addressed rows ya and yb (yb is read only when fy > 0). Equals the span
// sampler started at u = (x0 * 256 + fx) << 8, v = (y0 * 256 + fy) << 8 with
// du = 65536, dv = 0, where ya and yb are y0 and y0 + 1 after addressing.
void GpuSample_BilinearRow(const GpuSpanSampler& s, int32_t x0, int32_t ya, int32_t yb, uint32_t fx, uint32_t fy,
                           int32_t n, uint32_t* out);
void GpuSample_BilinearRowScalar(const GpuSpanSampler& s, int32_t x0, int32_t ya, int32_t yb, uint32_t fx,
                                 uint32_t fy, int32_t n, uint32_t* out);

// GpuSample_BilinearRow's samples (the same arguments) blended straight into
// dst[0..n-1] as GpuBlend_ModulateRow(dst, samples, n, diffuse,
// texelAlphaForced, the SRCALPHA / INVSRCALPHA pair) blends them, for a
// diffuse white in colour: the same pixels in one pass (gpu_sampleblend.cpp).
// False, nothing drawn, at a level that has no such kernel.
bool GpuSampleBlend_OverRow(const GpuSpanSampler& s, int32_t x0, int32_t ya, int32_t yb, uint32_t fx, uint32_t fy,
                            int32_t n, uint32_t* dst, uint32_t diffuse, bool texelAlphaForced);
// GpuSample_BilinearRow itself, sixteen pixels a step, into dst; false,
// nothing written, below the AVX-512 level.
bool GpuSampleBlend_CopyRow(const GpuSpanSampler& s, int32_t x0, int32_t ya, int32_t yb, uint32_t fx, uint32_t fy,
                            int32_t n, uint32_t* dst);

// The texture stage's modulate with a diffuse that changes along the span:
// out = (tex | orTex) x (dif | orDif), each product rounded by GpuMul255.
void GpuBlend_ModulateVarRow(uint32_t* out, const uint32_t* tex, const uint32_t* dif, int32_t n, uint32_t orTex,
                             uint32_t orDif);
void GpuBlend_ModulateVarRowScalar(uint32_t* out, const uint32_t* tex, const uint32_t* dif, int32_t n, uint32_t orTex,
                                   uint32_t orDif);

// The diffuse of a triangle along a row (GpuColourPlanes, gpu_rows.h).
void GpuDiffuse_Row(const GpuColourPlanes& p, int32_t x0, double ox, double ry, int32_t n, uint32_t* out);
void GpuDiffuse_RowScalar(const GpuColourPlanes& p, int32_t x0, double ox, double ry, int32_t n, uint32_t* out);

// The two-texture blend program per channel: w * a + (1 - w) * b with the
// diffuse as w, to 8 bits. Its float form equals round((v*a + (255-v)*b) /
// 255) on every input (the tests check all of them), so the kernels run it
// in 16-bit integers; the Float version is that program's own arithmetic.
// A null dif stands for difConst at every pixel.
void GpuKernel_TwoTextureBlend(int32_t n, const uint32_t* dif, uint32_t difConst, const uint32_t* a,
                               const uint32_t* b, uint32_t* out);
void GpuKernel_TwoTextureBlendFloat(int32_t n, const uint32_t* dif, const uint32_t* a, const uint32_t* b,
                                    uint32_t* out);

// --- rasteriser (gpu_raster.cpp) ---
// Whether every texel of a 32-bit image is opaque (X8R8G8B8, or A8R8G8B8 with
// every alpha 255): bilinear and point samples of it then have alpha 255, as
// forced-alpha ones do. Looked at once per version, on the device's thread.
bool GpuImage_OpaqueTexels(const GpuImage& img);

// Whether triangles one row tall take their own roads (batches of one-row
// triangles, strips of one-row quads drawn as spans), and draws that leave
// the target as it is are not drawn; on by default. Off, every triangle
// walks its rows as any other does: the differential tests hold the two to
// the same pixels.
void GpuRaster_SetRowPaths(bool on);
// A vertex position as the draws read it: pulled in to +-65536 (0 when not
// finite), and snapped to 1/256 pixel (for tests).
void GpuRaster_ReadPosition(float x, float y, float pulled[2], int64_t snapped[2]);

// --- worker pool (gpu_threads.cpp) ---
// Runs fn(band) for band = 0..bands-1 and returns when all are done; each
// band must touch only its own pixels. `shares` is the run's work in shares
// of about 50 microseconds of one thread: the run is spread over at most that
// many threads (the caller's included), and only a run of several shares
// wakes parked workers; a smaller one takes only those already awake.
void GpuPool_Run(int32_t bands, int32_t shares, void (*fn)(void* ctx, int32_t band), void* ctx);
// GpuPool_Run for a run of `pixels` at `pixelsPerShare` pixels a share; a run
// of under two shares but over a quarter of one is shared too while the
// caller's runs come in a stream (the passes of pages drawn back to back),
// with the workers already awake, every thread taking the same bands as in
// the stream's larger runs.
void GpuPool_RunPixels(int32_t bands, int64_t pixels, int32_t pixelsPerShare, void (*fn)(void* ctx, int32_t band),
                       void* ctx);
// Whether the caller's runs come in a stream on a pool of several threads
// (GpuPool_RunPixels then shares runs of a quarter share on).
bool GpuPool_Streaming();
// The same for tasks whose cost the caller has weighed itself: at most
// `helpers` threads beside the caller, parked workers woken when `wake`.
void GpuPool_RunTasks(int32_t tasks, int32_t helpers, bool wake, void (*fn)(void* ctx, int32_t task), void* ctx);
// Wakes the parked workers ahead of a run the caller expects to start soon
// (the caller pays one wake), and keeps every worker from parking for the
// next watchMicros.
void GpuPool_Prewake(int32_t watchMicros);
// The shares of a draw of this many pixels at this cost per share.
int32_t GpuPool_SharesFor(int64_t pixels, int32_t pixelsPerShare);
// The threads of the pool (the caller's included); cheap.
int32_t GpuPool_Threads();
// Whether a run of this many shares wakes parked workers.
bool GpuPool_Wakes(int32_t shares);

// --- shaders (gpu_shader.cpp) ---
enum GpuShaderKernel : int32_t {
  GPUKERNEL_NONE = -1,  // unknown program: interpreter
  GPUKERNEL_TWO_TEXTURE_BLEND = 0,
  GPUKERNEL_FOUR_SAMPLE_ALPHA,
  GPUKERNEL_PREMULTIPLY,
  GPUKERNEL_WHITE_FILL,
  GPUKERNEL_MONO,
  GPUKERNEL_SEPIA,
  GPUKERNEL_ADD_COLOUR,
};
struct GpuShaderInstr {
  uint16_t op;
  uint8_t sat;
  uint8_t destType, destReg, destMask;
  uint8_t srcCount;
  uint8_t srcType[3], srcReg[3], srcSwizzle[3];
};
struct GpuShaderProgram {
  std::vector<GpuShaderInstr> code;
  float constants[8][4] = {};
  uint32_t texturesUsed = 0;  // bit n: tex tn
  GpuShaderKernel kernel = GPUKERNEL_NONE;
};
// Decodes assembled tokens; false on anything outside the supported set.
bool GpuShader_Decode(const uint32_t* tokens, size_t count, GpuShaderProgram* program);
// Runs a program over n pixels: diffuse and up to four texture samples in,
// ARGB words out. useKernel picks the hand-written kernel when there is one.
void GpuShader_RunSpan(const GpuShaderProgram& program, bool useKernel, int32_t n,
                       const uint32_t* diffuse, const uint32_t* const tex[4], uint32_t* out);
