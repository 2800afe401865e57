/* The effect plug-in interface: the one header a plug-in author compiles
 * against (C99 or C++), and the host's side of the same contract.
 *
 * A plug-in is a shared library in the game folder, named by a "module"
 * entry of GAME.ini (a plain file name: no folder part). It draws screen
 * transitions of the plug-in type. The host calls, in this order:
 *
 *   GetDllVersion()   must answer VSFX_VERSION, or the library is not used
 *   GetCaps()         which surfaces it can take (VSFX_CAP_*), and whether it
 *                     stays loaded between effects (VSFX_CAP_KEEP_LOADED)
 *   SetMode(s, w, d)  once per arrangement the caps allow, best first
 *                     (destination device, tile list, offscreen, memory; source
 *                     back buffer down to memory; work tile list down to
 *                     memory); 0 accepts it. Answering the source kind skips to
 *                     the next destination kind, the destination kind skips to
 *                     the next source kind, anything else to the next work kind.
 *   AdvInfo(0, NULL)  optional: the resources it wants (VSFX_INFO_* bits); the
 *                     host hands each over with AdvInfo(bit, data) and ORs the
 *                     answer into the bits still wanted, until none is left.
 *   Start(src, work, duration)   0: started. src holds the old frame, work the
 *                     new one, both 1024 x 614 (the back buffer needs no copy).
 *   DrawFrame(dst, elapsed)      every frame; non-zero: finished (nothing of
 *                     that call is shown). The host shows dst after a 0.
 *   End()             when the transition ends, and before a device reset
 *                     (Start is called again after it).
 *
 * Surfaces by kind:
 *   memory       uint32_t[1024 * 614], rows top-down, pitch 4096 bytes, bytes
 *                blue, green, red, alpha (VSFX_CAP_*_MEMORY);
 *   offscreen    a VsFxSurface of 1024 x 614 in the back buffer's format,
 *                locked through the device (VSFX_CAP_*_OFFSCREEN);
 *   tile list    a VsFxTileList of 256 x 256 render-target textures covering
 *                the screen in rows of four (VSFX_CAP_*_TILES);
 *   back buffer  a VsFxSurface: the device's back buffer (source only);
 *   device       the VsFxDevice itself: the plug-in draws the frame (destination only).
 *
 * Everything runs on the game's main thread; pointers handed over stay valid
 * until End. The library must not keep them past End.
 */
#ifndef VS_FX_PLUGIN_API_H
#define VS_FX_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VSFX_VERSION 0x10001u

#define VSFX_SCREEN_WIDTH 1024
#define VSFX_SCREEN_HEIGHT 614

/* GetCaps bits; the same values name the surface kinds of SetMode. */
#define VSFX_CAP_SRC_MEMORY 0x1u
#define VSFX_CAP_SRC_OFFSCREEN 0x2u
#define VSFX_CAP_SRC_TILES 0x4u
#define VSFX_CAP_SRC_BACKBUFFER 0x8u
#define VSFX_CAP_WORK_MEMORY 0x100u
#define VSFX_CAP_WORK_OFFSCREEN 0x200u
#define VSFX_CAP_WORK_TILES 0x400u
#define VSFX_CAP_DST_MEMORY 0x10000u
#define VSFX_CAP_DST_OFFSCREEN 0x20000u
#define VSFX_CAP_DST_TILES 0x40000u
#define VSFX_CAP_DST_DEVICE 0x80000u
#define VSFX_CAP_KEEP_LOADED 0x80000000u

/* AdvInfo: what = 0 asks which resources are wanted; the bits name them. */
#define VSFX_INFO_ASK 0u
#define VSFX_INFO_BANK1 0x1u    /* data: int32_t[2000], the script's bank 1 */
#define VSFX_INFO_BANK2 0x2u    /* data: int32_t[2000], the persistent bank 2 */
#define VSFX_INFO_SCREEN 0x4u   /* data: const VsFxScreenInfo* */
#define VSFX_INFO_CALLBACK 0x8u /* data: VsFxHostCallback */

/* Host callback queries: (query, out) -> 0, or -1 for an unknown query. */
#define VSFX_QUERY_DEVICE 1u       /* out: VsFxDevice** */
#define VSFX_QUERY_BANK1 2u        /* out: int32_t** */
#define VSFX_QUERY_BANK2 3u        /* out: int32_t** */
#define VSFX_QUERY_SCREEN 4u       /* out: VsFxScreenInfo* (copied) */
#define VSFX_QUERY_MAP_X 5u        /* out: VsFxMapFn*: game x to back-buffer x, minus half a pixel */
#define VSFX_QUERY_MAP_Y 6u        /* out: VsFxMapFn* */
#define VSFX_QUERY_REPLACE_TILES 7u /* out: VsFxReplaceTilesFn* */

#define VSFX_BANK_SIZE 2000

typedef struct VsFxTexture VsFxTexture; /* opaque */
typedef struct VsFxSurface VsFxSurface; /* opaque */

typedef struct VsFxScreenInfo {
  int32_t backBufferWidth, backBufferHeight;
  int32_t width, height;       /* 1024, 614 */
  int32_t offsetX, offsetY;    /* where the game area starts in the back buffer */
} VsFxScreenInfo;

typedef struct VsFxTile {
  VsFxTexture* texture;
  int32_t screen[4];  /* left, top, right, bottom on the 1024 x 614 screen */
  int32_t rect[4];    /* the part of the texture that holds it */
  float uv[4];        /* u left, u right, v top, v bottom */
} VsFxTile;

typedef struct VsFxTileList {
  int32_t count;
  int32_t tileSize;   /* edge of the square textures */
  VsFxTile* tiles;    /* count tiles */
} VsFxTileList;

/* The vertex of all drawing: pre-transformed back-buffer positions (z 0,
 * rhw 1), ARGB colour, texture coordinates. */
typedef struct VsFxVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float u, v;
} VsFxVertex;

typedef struct VsFxLocked {
  int32_t pitch; /* bytes per row */
  void* bits;
} VsFxLocked;

/* Blend modes of SetBlend. */
#define VSFX_BLEND_COPY 0u   /* the texture's colour over the target by the vertex alpha
                                (opaque vertices copy it as it is) */
#define VSFX_BLEND_ALPHA 1u  /* texture x colour over the target by their alpha */
#define VSFX_BLEND_ADD 2u    /* texture x colour added */

/* Texture kinds of CreateTexture. */
#define VSFX_TEXTURE_TARGET 0u   /* drawable and copyable, not lockable */
#define VSFX_TEXTURE_LOCKABLE 1u /* lockable, drawable from */

/* The drawing device. Every function answers 0 on success, non-zero on
 * failure; null textures and surfaces are refused. */
typedef struct VsFxDevice VsFxDevice;
struct VsFxDevice {
  uint32_t size; /* sizeof the host's VsFxDevice: functions past it are absent */
  void* host;
  int32_t (*CreateTexture)(VsFxDevice* d, int32_t width, int32_t height, uint32_t kind, VsFxTexture** out);
  void (*ReleaseTexture)(VsFxDevice* d, VsFxTexture* texture);
  int32_t (*LockTexture)(VsFxDevice* d, VsFxTexture* texture, VsFxLocked* out);
  void (*UnlockTexture)(VsFxDevice* d, VsFxTexture* texture);
  int32_t (*LockSurface)(VsFxDevice* d, VsFxSurface* surface, VsFxLocked* out);
  void (*UnlockSurface)(VsFxDevice* d, VsFxSurface* surface);
  /* Unfiltered copy of a rectangle (left, top, right, bottom) of a surface
   * (the back buffer included) into a rectangle of a target texture. */
  int32_t (*CopySurfaceToTexture)(VsFxDevice* d, VsFxSurface* src, const int32_t srcRect[4], VsFxTexture* dst,
                                  const int32_t dstRect[4]);
  int32_t (*CopyTexture)(VsFxDevice* d, VsFxTexture* src, const int32_t srcRect[4], VsFxTexture* dst,
                         const int32_t dstRect[4]);
  /* Drawing into the frame the host is building. */
  int32_t (*SetTexture)(VsFxDevice* d, VsFxTexture* texture); /* null: untextured */
  int32_t (*SetBlend)(VsFxDevice* d, uint32_t mode);
  int32_t (*DrawStrip)(VsFxDevice* d, const VsFxVertex* vertices, uint32_t vertexCount);
  int32_t (*Clear)(VsFxDevice* d, uint32_t argb);
};

typedef int32_t (*VsFxHostCallback)(uint32_t query, void* out);
typedef float (*VsFxMapFn)(int32_t coordinate);
/* Replaces the running effect's source (0), work (1) or destination (2)
 * tile list by a copy of the given one; the host releases the textures of
 * the old list and takes ownership of those of the new one. 0 on failure. */
typedef int32_t (*VsFxReplaceTilesFn)(uint32_t which, const VsFxTileList* tiles);

/* The exports of a plug-in. */
typedef uint32_t (*VsFxGetDllVersionFn)(void);
typedef uint32_t (*VsFxGetCapsFn)(void);
typedef uint32_t (*VsFxAdvInfoFn)(uint32_t what, void* data);
typedef uint32_t (*VsFxSetModeFn)(uint32_t sourceKind, uint32_t workKind, uint32_t destinationKind);
typedef uint32_t (*VsFxStartFn)(void* source, void* work, uint32_t durationMs);
typedef uint32_t (*VsFxDrawFrameFn)(void* destination, uint32_t elapsedMs);
typedef uint32_t (*VsFxEndFn)(void);

#if defined(__GNUC__)
#define VSFX_EXPORT __attribute__((visibility("default")))
#else
#define VSFX_EXPORT
#endif

#ifdef __cplusplus
}
#endif

#endif /* VS_FX_PLUGIN_API_H */
