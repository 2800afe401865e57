/* A cross-fade that takes every surface arrangement and resource the host
 * offers: all the caps (and stays loaded between effects), the variable
 * banks, the screen information and the host callback with each of its
 * queries. With the device as destination it draws textured quads itself:
 * the old frame copied out of the back buffer into textures of its own, the
 * new frame from the work tile list, which it replaces by copies in
 * textures of its own. Memory and offscreen surfaces are mixed on the CPU;
 * tile lists are switched over at half time by texture copies.
 *
 * It writes what it saw into the end of bank 1, for the tests and the demo:
 * [1999] frames drawn, [1998] the destination kind, [1997] the callback
 * queries that answered (bit per query 1..7), [1996] the screen width seen.
 *
 * Build switches (test variants): PROBE_SRC, PROBE_WORK, PROBE_DST accept
 * only that arrangement; PROBE_VERSION answers another version;
 * PROBE_NO_SETMODE leaves SetMode out; PROBE_REFUSE_START refuses to start;
 * PROBE_UNRESOLVED needs a function nobody defines, so it cannot be loaded. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "graphics/fx_plugin_api.h"

#ifndef PROBE_VERSION
#define PROBE_VERSION VSFX_VERSION
#endif

#define TILES 12

static struct {
  uint32_t src, work, dst; /* the kinds of the last accepted SetMode */
  int32_t* bank1;
  int32_t* bank2;
  VsFxScreenInfo screen;
  VsFxHostCallback callback;
  VsFxDevice* device;
  VsFxMapFn mapX, mapY;
  VsFxReplaceTilesFn replaceTiles;
  void* source;
  void* workSurface;
  uint32_t duration;
  /* device drawing: the old frame's textures and the new frame's list */
  VsFxTile oldTiles[TILES];
  int32_t oldCount;
  VsFxTile newTiles[TILES];
  int32_t newCount;
} P;

#ifdef PROBE_UNRESOLVED
extern int vsfx_probe_no_such_function(void);
#endif

static void Note(int index, int32_t value) {
  if (P.bank1) P.bank1[index] = value;
}

VSFX_EXPORT uint32_t GetDllVersion(void) { return PROBE_VERSION; }

VSFX_EXPORT uint32_t GetCaps(void) {
#ifdef PROBE_UNRESOLVED
  if (vsfx_probe_no_such_function()) return 0;
#endif
  return 0x000F0000u | 0x0700u | 0x000Fu | VSFX_CAP_KEEP_LOADED;
}

#ifndef PROBE_NO_SETMODE
static int Handled(uint32_t src, uint32_t work, uint32_t dst) {
#if defined(PROBE_SRC) && defined(PROBE_WORK) && defined(PROBE_DST)
  return src == PROBE_SRC && work == PROBE_WORK && dst == PROBE_DST;
#else
  const uint32_t cpu = VSFX_CAP_SRC_MEMORY | VSFX_CAP_SRC_OFFSCREEN;
  const uint32_t cpuWork = VSFX_CAP_WORK_MEMORY | VSFX_CAP_WORK_OFFSCREEN;
  if (dst == VSFX_CAP_DST_DEVICE) return src == VSFX_CAP_SRC_BACKBUFFER && work == VSFX_CAP_WORK_TILES;
  if (dst == VSFX_CAP_DST_TILES) return src == VSFX_CAP_SRC_TILES && work == VSFX_CAP_WORK_TILES;
  return (src & cpu) && (work & cpuWork);
#endif
}

VSFX_EXPORT uint32_t SetMode(uint32_t src, uint32_t work, uint32_t dst) {
  if (!Handled(src, work, dst)) return work; /* the next work kind */
  P.src = src;
  P.work = work;
  P.dst = dst;
  return 0;
}
#endif

VSFX_EXPORT uint32_t AdvInfo(uint32_t what, void* data) {
  int32_t answered = 0;
  switch (what) {
    case VSFX_INFO_ASK: return VSFX_INFO_BANK1 | VSFX_INFO_BANK2 | VSFX_INFO_SCREEN | VSFX_INFO_CALLBACK;
    case VSFX_INFO_BANK1: P.bank1 = (int32_t*)data; return 0;
    case VSFX_INFO_BANK2: P.bank2 = (int32_t*)data; return 0;
    case VSFX_INFO_SCREEN:
      if (data) P.screen = *(const VsFxScreenInfo*)data;
      return 0;
    case VSFX_INFO_CALLBACK: {
      VsFxScreenInfo info;
      int32_t* bank = NULL;
      P.callback = (VsFxHostCallback)data;
      if (!P.callback) return 0;
      if (P.callback(VSFX_QUERY_DEVICE, &P.device) == 0 && P.device) answered |= 1 << 1;
      if (P.callback(VSFX_QUERY_BANK1, &bank) == 0 && bank == P.bank1) answered |= 1 << 2;
      if (P.callback(VSFX_QUERY_BANK2, &bank) == 0 && bank == P.bank2) answered |= 1 << 3;
      if (P.callback(VSFX_QUERY_SCREEN, &info) == 0 && info.width == P.screen.width) answered |= 1 << 4;
      if (P.callback(VSFX_QUERY_MAP_X, &P.mapX) == 0 && P.mapX) answered |= 1 << 5;
      if (P.callback(VSFX_QUERY_MAP_Y, &P.mapY) == 0 && P.mapY) answered |= 1 << 6;
      if (P.callback(VSFX_QUERY_REPLACE_TILES, &P.replaceTiles) == 0 && P.replaceTiles) answered |= 1 << 7;
      if (P.callback(99u, &bank) == -1) answered |= 1;
      Note(1997, answered);
      Note(1996, P.screen.width);
      return 0;
    }
    default: return 0;
  }
}

static void ReleaseOwn(void) {
  int32_t i;
  for (i = 0; i < P.oldCount; ++i)
    if (P.device && P.oldTiles[i].texture) P.device->ReleaseTexture(P.device, P.oldTiles[i].texture);
  P.oldCount = 0;
  P.newCount = 0; /* handed to the host */
}

#ifndef PROBE_REFUSE_START
/* Copies of the tiles of a list (or of the back buffer) in textures of our own. */
static int CopyTiles(const VsFxTileList* list, VsFxSurface* backBuffer, VsFxTile* out, int32_t* count) {
  int32_t i;
  VsFxDevice* d = P.device;
  *count = 0;
  if (!d || !list) return 0;
  for (i = 0; i < list->count && i < TILES; ++i) {
    const VsFxTile* t = &list->tiles[i];
    VsFxTexture* tex = NULL;
    if (d->CreateTexture(d, list->tileSize, list->tileSize, VSFX_TEXTURE_TARGET, &tex) != 0) return 0;
    out[i] = *t;
    out[i].texture = tex;
    *count = i + 1;
    if (backBuffer ? d->CopySurfaceToTexture(d, backBuffer, t->screen, tex, t->rect)
                   : d->CopyTexture(d, t->texture, t->rect, tex, t->rect))
      return 0;
  }
  return 1;
}
#endif

VSFX_EXPORT uint32_t Start(void* source, void* work, uint32_t duration) {
#ifdef PROBE_REFUSE_START
  (void)source;
  (void)work;
  (void)duration;
  return 1;
#else
  if (!source || !work) return 1;
  ReleaseOwn();
  P.source = source;
  P.workSurface = work;
  P.duration = duration;
  Note(1999, 0);
  Note(1998, (int32_t)P.dst);
  if (P.dst == VSFX_CAP_DST_DEVICE) {
    /* The old frame is in the back buffer only now: copy it out, in the
     * layout of the work list. */
    VsFxTileList layout;
    VsFxTileList mine;
    const VsFxTileList* w = (const VsFxTileList*)work;
    if (!P.device || !P.replaceTiles || !P.mapX || !P.mapY) return 1;
    layout = *w;
    if (!CopyTiles(&layout, (VsFxSurface*)source, P.oldTiles, &P.oldCount)) return 1;
    if (!CopyTiles(w, NULL, P.newTiles, &P.newCount)) return 1;
    mine.count = P.newCount;
    mine.tileSize = w->tileSize;
    mine.tiles = P.newTiles;
    if (!P.replaceTiles(1, &mine)) return 1;
  }
  return 0;
#endif
}

static void Quad(const VsFxTile* t, uint32_t colour) {
  VsFxVertex v[4];
  const float l = P.mapX(t->screen[0]), r = P.mapX(t->screen[2]);
  const float top = P.mapY(t->screen[1]), b = P.mapY(t->screen[3]);
  int i;
  for (i = 0; i < 4; ++i) {
    v[i].x = (i & 1) ? r : l;
    v[i].y = (i & 2) ? b : top;
    v[i].z = 0;
    v[i].rhw = 1;
    v[i].diffuse = colour;
    v[i].specular = 0;
    v[i].u = (i & 1) ? t->uv[1] : t->uv[0];
    v[i].v = (i & 2) ? t->uv[3] : t->uv[2];
  }
  P.device->SetTexture(P.device, t->texture);
  P.device->DrawStrip(P.device, v, 4);
}

/* Pixels and pitch of a memory or offscreen surface. */
static uint8_t* Pixels(void* surface, uint32_t kind, int32_t* pitch) {
  VsFxLocked lock;
  if (kind == VSFX_CAP_SRC_MEMORY || kind == VSFX_CAP_WORK_MEMORY || kind == VSFX_CAP_DST_MEMORY) {
    *pitch = VSFX_SCREEN_WIDTH * 4;
    return (uint8_t*)surface;
  }
  if (!P.device || P.device->LockSurface(P.device, (VsFxSurface*)surface, &lock) != 0) return NULL;
  *pitch = lock.pitch;
  return (uint8_t*)lock.bits;
}
static void Done(void* surface, uint32_t kind) {
  if (kind == VSFX_CAP_SRC_OFFSCREEN || kind == VSFX_CAP_WORK_OFFSCREEN || kind == VSFX_CAP_DST_OFFSCREEN)
    P.device->UnlockSurface(P.device, (VsFxSurface*)surface);
}

VSFX_EXPORT uint32_t DrawFrame(void* destination, uint32_t elapsed) {
  uint32_t a;
  int32_t i;
  if (!destination || elapsed > P.duration) return 1;
  a = P.duration ? (uint32_t)((uint64_t)elapsed * 255u / P.duration) : 255u;
  if (P.bank1) P.bank1[1999] += 1;
  if (P.dst == VSFX_CAP_DST_DEVICE) {
    VsFxDevice* d = (VsFxDevice*)destination;
    d->Clear(d, 0xFF000000u);
    d->SetBlend(d, VSFX_BLEND_COPY);
    for (i = 0; i < P.oldCount; ++i) Quad(&P.oldTiles[i], 0xFFFFFFFFu);
    for (i = 0; i < P.newCount; ++i) Quad(&P.newTiles[i], (a << 24) | 0xFFFFFFu);
    return 0;
  }
  if (P.dst == VSFX_CAP_DST_TILES) {
    const VsFxTileList* from = (const VsFxTileList*)(elapsed * 2 < P.duration ? P.source : P.workSurface);
    const VsFxTileList* to = (const VsFxTileList*)destination;
    for (i = 0; i < to->count && i < from->count; ++i)
      P.device->CopyTexture(P.device, from->tiles[i].texture, from->tiles[i].rect, to->tiles[i].texture,
                            to->tiles[i].rect);
    return 0;
  }
  {
    int32_t po, pn, pd, x, y;
    uint8_t* o = Pixels(P.source, P.src, &po);
    uint8_t* n = Pixels(P.workSurface, P.work, &pn);
    uint8_t* out = Pixels(destination, P.dst, &pd);
    if (o && n && out)
      for (y = 0; y < VSFX_SCREEN_HEIGHT; ++y)
        for (x = 0; x < VSFX_SCREEN_WIDTH * 4; ++x) {
          const uint32_t ov = o[(size_t)y * po + x], nv = n[(size_t)y * pn + x];
          out[(size_t)y * pd + x] = (uint8_t)((ov * (255u - a) + nv * a) / 255u);
        }
    if (out) Done(destination, P.dst);
    if (n) Done(P.workSurface, P.work);
    if (o) Done(P.source, P.src);
  }
  return 0;
}

VSFX_EXPORT uint32_t End(void) {
  ReleaseOwn();
  P.source = P.workSurface = NULL;
  return 0;
}
