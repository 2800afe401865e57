// The effect plug-in host.
#include "graphics/eff_plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/base/clock_engine.h"
#include "core/base/file_layer.h"
#include "graphics/fx_plugin_api.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "graphics/gfx_texture.h"
#include "graphics/img_decode.h"
#include "platform/plat_dynlib.h"
#include "platform/plat_fs.h"
#include "platform/plat_msgbox.h"

namespace {

// ============================================================================
// [State]
// ============================================================================
constexpr int32_t kW = VSFX_SCREEN_WIDTH, kH = VSFX_SCREEN_HEIGHT;
// Four bytes per pixel with no padding between rows, so the pitch used with such a block in
// Capture and Show is kW * 4.
constexpr size_t kBlockBytes = size_t(kW) * kH * 4;
// StandardTileList lays these tiles out in 4 columns and 3 rows, which is where the 12 comes from.
constexpr int32_t kTileSize = 256;
constexpr int32_t kStandardTiles = 12;
// Upper limit for a tile list supplied by a library. It bounds both the allocation and the
// pairwise search for duplicates in ReplaceTileList.
constexpr int32_t kMaxTiles = 256;
constexpr int32_t kMaxHandOverRounds = 64;
constexpr uint32_t kBlendTextured = 0x30000;
constexpr uint32_t kBlendAlpha = 0x0;      // "l_none": texture x colour over the target
constexpr uint32_t kBlendAdd = 0x7;        // "l_trueadd"
constexpr uint32_t kFlagAccumulate = 0x2;

// Entry points of one loaded library. A member stays null while nothing is loaded, and an export
// may be absent, so callers test a pointer before they use it.
struct Exports {
  VsFxGetDllVersionFn getDllVersion = nullptr;
  VsFxGetCapsFn getCaps = nullptr;
  VsFxAdvInfoFn advInfo = nullptr;
  VsFxSetModeFn setMode = nullptr;
  VsFxStartFn start = nullptr;
  VsFxDrawFrameFn drawFrame = nullptr;
  VsFxEndFn end = nullptr;
};

// g_Exports runs parallel to g_Slots: the same index belongs to the same plug-in. A slot keeps its
// name, capabilities and surface kinds while its library is unloaded between runs.
EffectPluginSlot g_Slots[kEffPluginSlots];
Exports g_Exports[kEffPluginSlots];
// Null, or a pointer into g_Slots: at most one effect runs at a time. The device functions judge
// handles by this slot, so it must be set before library code may use them.
EffectPluginSlot* g_Running = nullptr;
// Textures made through the device for the running library and not yet
// handed back in a tile list: released when the effect ends.
std::vector<CGpuTexture*> g_LibraryTextures;
// Has static storage because SupplyResources gives the library its address, which must stay valid
// after that call returns.
VsFxScreenInfo g_ScreenInfo;
// The real game time of the start, kept apart from the value returned to the caller, which is
// never 0 for a started effect.
uint32_t g_StartTime = 0;

// Pointer subtraction, so it holds only for pointers into g_Slots.
int32_t SlotIndex(const EffectPluginSlot* s) { return int32_t(s - g_Slots); }
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kEffPluginSlots; }

void Skip(const char* name, const std::string& why) {
  std::fprintf(stderr, "Velstrom: effect plug-in \"%s\" not used: %s\n", name ? name : "", why.c_str());
}

// Read afresh on each call and possibly null; the callers test it before drawing or copying.
CGpuDevice* Dev() { return g_Renderer.device; }

// ============================================================================
// [Library]
// ============================================================================
template <typename Fn>
Fn Symbol(PlatLibrary* lib, const char* name) {
  // The cast is unchecked. Fn has to match the signature the library really exports, or the call
  // through it is undefined.
  return reinterpret_cast<Fn>(PlatLib_Symbol(lib, name));
}

// Does nothing when the library is already loaded. On failure the slot is unchanged and *why holds
// the text for Skip.
bool LoadLibrary(EffectPluginSlot* s, std::string* why) {
  if (s->library) return true;
  std::string real;
  // The stored name is tested again on each load, because Eff_StartPlugin also comes here to
  // reload a library that was unloaded after registration.
  if (!Eff_IsPlainLibraryName(s->name)) {
    *why = "the name is not a plain file name of the game folder";
    return false;
  }
  if (!PlatFs_MapUnder(File_GetProgramFolder(), s->name, true, &real)) {
    *why = "no such file in the game folder";
    return false;
  }
  std::string error;
  PlatLibrary* lib = PlatLib_Open(real, &error);
  if (!lib) {
    *why = "cannot be loaded: " + error;
    return false;
  }
  // From here until UnloadLibrary the handle and the exports belong together; the one must not be
  // set or cleared without the other.
  s->library = lib;
  Exports& e = g_Exports[SlotIndex(s)];
  e.getDllVersion = Symbol<VsFxGetDllVersionFn>(lib, "GetDllVersion");
  e.getCaps = Symbol<VsFxGetCapsFn>(lib, "GetCaps");
  e.advInfo = Symbol<VsFxAdvInfoFn>(lib, "AdvInfo");
  e.setMode = Symbol<VsFxSetModeFn>(lib, "SetMode");
  e.start = Symbol<VsFxStartFn>(lib, "Start");
  e.drawFrame = Symbol<VsFxDrawFrameFn>(lib, "DrawFrame");
  e.end = Symbol<VsFxEndFn>(lib, "End");
  return true;
}

// The entry points lead into the library's code, so they are cleared together with the handle.
// Calling one after the close would jump into unmapped memory.
void UnloadLibrary(EffectPluginSlot* s) {
  if (!s->library) return;
  PlatLib_Close(s->library);
  s->library = nullptr;
  g_Exports[SlotIndex(s)] = Exports{};
}

// ============================================================================
// [Surfaces]
// ============================================================================
bool IsMemoryKind(uint32_t k) {
  // The three tests group the capability bits by storage type, whatever role the surface has. One
  // set of create, capture, show and free code can thus serve source, work and destination.
  return k == VSFX_CAP_SRC_MEMORY || k == VSFX_CAP_WORK_MEMORY || k == VSFX_CAP_DST_MEMORY;
}
bool IsOffscreenKind(uint32_t k) {
  return k == VSFX_CAP_SRC_OFFSCREEN || k == VSFX_CAP_WORK_OFFSCREEN || k == VSFX_CAP_DST_OFFSCREEN;
}
bool IsTileKind(uint32_t k) {
  return k == VSFX_CAP_SRC_TILES || k == VSFX_CAP_WORK_TILES || k == VSFX_CAP_DST_TILES;
}

// Header and tiles share one allocation, with the tiles directly behind the header, so a single
// std::free releases both. The zero fill matters: a null texture marks a tile that still needs
// one.
VsFxTileList* AllocTileList(int32_t count) {
  const size_t bytes = sizeof(VsFxTileList) + sizeof(VsFxTile) * size_t(count);
  auto* list = static_cast<VsFxTileList*>(std::calloc(1, bytes));
  if (!list) return nullptr;
  list->count = count;
  list->tiles = reinterpret_cast<VsFxTile*>(list + 1);
  return list;
}

// A handle is the texture's own address in disguise, and converting it checks nothing. Handles
// from a library must pass Owned or Known before they are dereferenced.
CGpuTexture* Tex(const VsFxTexture* t) { return reinterpret_cast<CGpuTexture*>(const_cast<VsFxTexture*>(t)); }
VsFxTexture* Handle(CGpuTexture* t) { return reinterpret_cast<VsFxTexture*>(t); }

// Setting the handle to null prevents a second release and lets MakeTileTextures fill the same
// list again. The tile rectangles stay.
void ReleaseTileTextures(VsFxTileList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) {
    if (CGpuTexture* t = Tex(list->tiles[i].texture)) t->Release();
    list->tiles[i].texture = nullptr;
  }
}

// Textures for every tile of a list (again, after a device reset).
bool MakeTileTextures(VsFxTileList* list) {
  for (int32_t i = 0; i < list->count; ++i) {
    // Tiles that still have a texture keep it, so a repeated call fills only the gaps.
    if (list->tiles[i].texture) continue;
    CGpuTexture* t = Tex_Create(list->tileSize, true);
    // Leaves the list partly filled. The caller has to release what was made: CreateSurface does
    // it directly, Eff_RestorePlugin by ending the effect.
    if (!t) return false;
    list->tiles[i].texture = Handle(t);
  }
  return true;
}

// Cuts the picture into tiles, row by row. Tile 6 is row 1, column 2 and covers x 512..768, y
// 256..512 on screen. The list comes back without textures.
VsFxTileList* StandardTileList() {
  VsFxTileList* list = AllocTileList(kStandardTiles);
  if (!list) return nullptr;
  list->tileSize = kTileSize;
  for (int32_t j = 0; j < 3; ++j)
    for (int32_t i = 0; i < 4; ++i) {
      VsFxTile& t = list->tiles[j * 4 + i];
      // The last row takes only what is left of the height below two full rows, so its tiles use
      // just the upper part of their textures.
      const int32_t h = j < 2 ? kTileSize : kH - 2 * kTileSize;
      const int32_t s[4] = {kTileSize * i, kTileSize * j, kTileSize * i + kTileSize, kTileSize * j + h};
      const int32_t r[4] = {0, 0, kTileSize, h};
      std::memcpy(t.screen, s, sizeof s);
      std::memcpy(t.rect, r, sizeof r);
      // The order is left, right, top, bottom, not corner pairs; Show reads the four values that
      // way.
      t.uv[0] = 0.0f;
      t.uv[1] = 1.0f;
      t.uv[2] = 0.0f;
      // The lower edge is the used share of the texture: a row 64 high in a 256 texture would end
      // at 0.25.
      t.uv[3] = j < 2 ? 1.0f : float(h) / float(kTileSize);
    }
  return list;
}

// Its address also serves as the destination when the library draws by itself. It is static, so
// FreeSurface must leave it alone.
VsFxDevice g_Device = {};

// A surface of its kind; null when it cannot be made.
void* CreateSurface(uint32_t kind) {
  if (IsMemoryKind(kind)) return Img_Alloc(kBlockBytes);
  if (IsOffscreenKind(kind)) return Gfx_CreateOffscreen(kW, kH, false);
  if (IsTileKind(kind)) {
    VsFxTileList* list = StandardTileList();
    // A list with missing textures is useless to the effect, so both the textures made so far and
    // the block are given back.
    if (list && !MakeTileTextures(list)) {
      ReleaseTileTextures(list);
      std::free(list);
      return nullptr;
    }
    return list;
  }
  if (kind == VSFX_CAP_SRC_BACKBUFFER) {
    // GetBackBuffer hands over a reference, which FreeSurface returns with Release.
    CGpuSurface* bb = nullptr;
    return Dev() && Dev()->GetBackBuffer(&bb) == GPU_OK ? bb : nullptr;
  }
  if (kind == VSFX_CAP_DST_DEVICE) return &g_Device;
  return nullptr;
}

// The kind must be the one the surface was created with, since it alone decides how the pointer is
// interpreted. Null is accepted, and the device destination matches no branch because it was never
// allocated.
void FreeSurface(uint32_t kind, void* p) {
  if (!p) return;
  if (IsMemoryKind(kind)) {
    Img_Free(p);
  } else if (IsOffscreenKind(kind) || kind == VSFX_CAP_SRC_BACKBUFFER) {
    static_cast<CGpuSurface*>(p)->Release();
  } else if (IsTileKind(kind)) {
    auto* list = static_cast<VsFxTileList*>(p);
    ReleaseTileTextures(list);
    std::free(list);
  }
}

// Clearing the three pointers makes a second call harmless, which FreeSlot relies on after
// Eff_EndPlugin. Textures the library created and never released are dropped here too.
void FreeSurfaces(EffectPluginSlot* s) {
  FreeSurface(s->sourceKind, s->source);
  FreeSurface(s->workKind, s->work);
  FreeSurface(s->destinationKind, s->destination);
  s->source = s->work = s->destination = nullptr;
  for (CGpuTexture* t : g_LibraryTextures) t->Release();
  g_LibraryTextures.clear();
}

// All or nothing: if one of the three fails, the others are freed and the pointers are null again.
// The kinds must already have been set by Negotiate.
bool CreateSurfaces(EffectPluginSlot* s) {
  s->source = CreateSurface(s->sourceKind);
  s->work = CreateSurface(s->workKind);
  s->destination = CreateSurface(s->destinationKind);
  if (s->source && s->work && s->destination) return true;
  FreeSurfaces(s);
  return false;
}

// The back buffer into a surface (the scene was just drawn unmapped).
void Capture(uint32_t kind, void* p) {
  if (!p) return;
  if (IsMemoryKind(kind)) {
    Gfx_CaptureBackBuffer();
    Gfx_ReadBack(static_cast<uint32_t*>(p), 0, 0, kW, kH, kW * 4);
  } else if (IsOffscreenKind(kind)) {
    auto* surface = static_cast<CGpuSurface*>(p);
    GpuLockedRect lr{};
    // On a failed lock the surface keeps its old content and the start goes on; Capture reports no
    // error.
    if (surface->LockRect(&lr, nullptr, 0) != GPU_OK) return;
    Gfx_CaptureBackBuffer();
    // Uses the pitch of the lock, which may be larger than kW * 4.
    Gfx_ReadBack(static_cast<uint32_t*>(lr.bits), 0, 0, kW, kH, lr.pitch);
    surface->UnlockRect();
  } else if (IsTileKind(kind)) {
    CGpuSurface* bb = nullptr;
    if (!Dev() || Dev()->GetBackBuffer(&bb) != GPU_OK) return;
    auto* list = static_cast<VsFxTileList*>(p);
    for (int32_t i = 0; i < list->count; ++i) {
      const VsFxTile& t = list->tiles[i];
      CGpuSurface* level = nullptr;
      // A tile that cannot be reached is skipped, and the remaining tiles are still copied.
      if (!t.texture || Tex(t.texture)->GetSurfaceLevel(0, &level) != GPU_OK) continue;
      const GpuRect src{t.screen[0], t.screen[1], t.screen[2], t.screen[3]};
      const GpuRect dst{t.rect[0], t.rect[1], t.rect[2], t.rect[3]};
      Dev()->StretchRect(bb, &src, level, &dst, GPUSTRETCH_NONE);
      // GetSurfaceLevel added a reference for this tile; without the release each capture would
      // leak one.
      level->Release();
    }
    bb->Release();
  }
}

// The destination after a frame the library drew; false when the device failed.
bool Show(uint32_t kind, void* p) {
  const EffPluginHooks& h = Eff_PluginHooks();
  if (IsMemoryKind(kind)) {
    // Without a hook nothing is shown, yet the frame still counts as a success.
    if (h.showFrameBlock) h.showFrameBlock(static_cast<const uint32_t*>(p), kW * 4);
    return true;
  }
  if (IsOffscreenKind(kind)) {
    auto* surface = static_cast<CGpuSurface*>(p);
    GpuLockedRect lr{};
    if (surface->LockRect(&lr, nullptr, 0) != GPU_OK) return false;
    if (h.showFrameBlock) h.showFrameBlock(static_cast<const uint32_t*>(lr.bits), lr.pitch);
    surface->UnlockRect();
    return true;
  }
  if (IsTileKind(kind)) {
    auto* list = static_cast<VsFxTileList*>(p);
    // Set once before the loop, because all tiles are drawn with the same blend mode.
    Gfx_SetBlendMode(kBlendTextured);
    bool ok = true;
    for (int32_t i = 0; i < list->count; ++i) {
      const VsFxTile& t = list->tiles[i];
      // Tile rectangles are in picture coordinates and have to be mapped to the back buffer before
      // drawing.
      const float l = Gfx_MapXHalf(t.screen[0]), r = Gfx_MapXHalf(t.screen[2]);
      const float top = Gfx_MapYHalf(t.screen[1]), b = Gfx_MapYHalf(t.screen[3]);
      // Corner order for a strip: top left, top right, bottom left, bottom right, which gives the
      // two triangles of the rectangle.
      const SpriteVertex q[4] = {{l, top, 0, 1, 0xFFFFFFFFu, 0, t.uv[0], t.uv[2]},
                                 {r, top, 0, 1, 0xFFFFFFFFu, 0, t.uv[1], t.uv[2]},
                                 {l, b, 0, 1, 0xFFFFFFFFu, 0, t.uv[0], t.uv[3]},
                                 {r, b, 0, 1, 0xFFFFFFFFu, 0, t.uv[1], t.uv[3]}};
      Gfx_SetTexture(Tex(t.texture));
      // The old value of ok stands last on purpose: the draw call runs for each tile even after an
      // earlier one failed.
      ok = Dev() && Dev()->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(SpriteVertex)) == GPU_OK && ok;
    }
    // Unbinds the last tile, so the device does not go on using a texture that may soon be
    // released.
    Gfx_SetTexture(nullptr);
    return ok;
  }
  if (kind == VSFX_CAP_DST_DEVICE) {
    // The library drew itself; the renderer's vertex format comes back.
    Gfx_SetTexture(nullptr);
    return Dev() && Dev()->SetFVF(GPUFVF_SPRITE) == GPU_OK;
  }
  return false;
}

// ============================================================================
// [The device for plug-ins]
// ============================================================================
bool Owned(CGpuTexture* t) {
  // True only for textures the library created and has neither released nor handed over in a tile
  // list. Locking, releasing and handing over depend on this.
  return std::find(g_LibraryTextures.begin(), g_LibraryTextures.end(), t) != g_LibraryTextures.end();
}
bool InList(const VsFxTileList* list, CGpuTexture* t) {
  for (int32_t i = 0; list && i < list->count; ++i)
    if (Tex(list->tiles[i].texture) == t) return true;
  return false;
}
// A texture the library may use: one it made, or one of its effect's tile lists.
bool Known(const VsFxTexture* handle) {
  // Compares addresses only, so a made-up handle is rejected without being dereferenced. Tile
  // textures are accepted only while their effect runs.
  CGpuTexture* t = Tex(handle);
  if (!t) return false;
  if (Owned(t)) return true;
  const EffectPluginSlot* s = g_Running;
  if (!s) return false;
  for (auto [kind, p] : {std::pair{s->sourceKind, s->source}, {s->workKind, s->work}, {s->destinationKind, s->destination}})
    if (IsTileKind(kind) && InList(static_cast<const VsFxTileList*>(p), t)) return true;
  return false;
}
// Accepts offscreen surfaces of the running effect and a back buffer source. Memory blocks, tile
// lists and the device are not surface objects, so the cast would be wrong for them.
bool KnownSurface(const VsFxSurface* handle) {
  const auto* p = reinterpret_cast<const void*>(handle);
  const EffectPluginSlot* s = g_Running;
  if (!s || !p) return false;
  return (p == s->source && (IsOffscreenKind(s->sourceKind) || s->sourceKind == VSFX_CAP_SRC_BACKBUFFER)) ||
         (p == s->work && IsOffscreenKind(s->workKind)) ||
         (p == s->destination && IsOffscreenKind(s->destinationKind));
}

// Right and bottom are exclusive: {0, 0, 256, 256} fits a 256 x 256 texture, while {0, 0, 0, 5} is
// empty and refused. A null rectangle is refused as well.
bool RectIn(const int32_t r[4], int32_t w, int32_t h) {
  return r && r[0] >= 0 && r[1] >= 0 && r[0] < r[2] && r[1] < r[3] && r[2] <= w && r[3] <= h;
}
bool TextureSize(CGpuTexture* t, int32_t* w, int32_t* h) {
  GpuSurfaceDesc d{};
  if (t->GetLevelDesc(0, &d) != GPU_OK) return false;
  *w = d.width;
  *h = d.height;
  return true;
}
bool SurfaceSize(CGpuSurface* s, int32_t* w, int32_t* h) {
  GpuSurfaceDesc d{};
  if (s->GetDesc(&d) != GPU_OK) return false;
  *w = d.width;
  *h = d.height;
  return true;
}

// These device functions answer 0 for success and 1 for a refusal. Here a side may be 1 to 4096,
// and *out is set to null only once the arguments have passed.
int32_t DevCreateTexture(VsFxDevice*, int32_t w, int32_t h, uint32_t kind, VsFxTexture** out) {
  if (!out || !Dev() || w < 1 || h < 1 || w > 4096 || h > 4096 || kind > VSFX_TEXTURE_LOCKABLE) return 1;
  *out = nullptr;
  CGpuTexture* t = nullptr;
  const bool target = kind == VSFX_TEXTURE_TARGET;
  if (Dev()->CreateTexture(w, h, 1, target ? GPUUSAGE_RENDERTARGET : 0, g_Renderer.textureFormat,
                           target ? GPUPOOL_DEFAULT : GPUPOOL_MANAGED, &t) != GPU_OK)
    return 1;
  // Recording the texture makes it usable by the other device functions and lets FreeSurfaces
  // release it if the library does not.
  g_LibraryTextures.push_back(t);
  *out = Handle(t);
  return 0;
}
void DevReleaseTexture(VsFxDevice*, VsFxTexture* handle) {
  CGpuTexture* t = Tex(handle);
  auto it = std::find(g_LibraryTextures.begin(), g_LibraryTextures.end(), t);
  // Unknown handles are ignored. That includes textures handed over in a tile list, which now
  // belong to the list and would otherwise be released twice.
  if (it == g_LibraryTextures.end()) return;
  g_LibraryTextures.erase(it);
  t->Release();
}
int32_t DevLockTexture(VsFxDevice*, VsFxTexture* handle, VsFxLocked* out) {
  // Known is not enough here: textures in the effect's tile lists can be drawn and copied, but not
  // locked.
  if (!out || !Owned(Tex(handle))) return 1;
  GpuLockedRect lr{};
  if (Tex(handle)->LockRect(0, &lr, nullptr, 0) != GPU_OK) return 1;
  out->pitch = lr.pitch;
  out->bits = lr.bits;
  return 0;
}
void DevUnlockTexture(VsFxDevice*, VsFxTexture* handle) {
  if (Owned(Tex(handle))) Tex(handle)->UnlockRect(0);
}
int32_t DevLockSurface(VsFxDevice*, VsFxSurface* handle, VsFxLocked* out) {
  if (!out || !KnownSurface(handle)) return 1;
  GpuLockedRect lr{};
  if (reinterpret_cast<CGpuSurface*>(handle)->LockRect(&lr, nullptr, 0) != GPU_OK) return 1;
  out->pitch = lr.pitch;
  out->bits = lr.bits;
  return 0;
}
void DevUnlockSurface(VsFxDevice*, VsFxSurface* handle) {
  // Tests the handle again, since the effect's surfaces may have changed since the lock.
  if (KnownSurface(handle)) reinterpret_cast<CGpuSurface*>(handle)->UnlockRect();
}
// Copies between checked rectangles of the real sizes. The callers have already verified the
// handles and that a device exists, so Dev() is not tested again.
int32_t CopyInto(CGpuSurface* src, const int32_t srcRect[4], CGpuTexture* dst, const int32_t dstRect[4]) {
  int32_t sw, sh, dw, dh;
  if (!SurfaceSize(src, &sw, &sh) || !TextureSize(dst, &dw, &dh) || !RectIn(srcRect, sw, sh) || !RectIn(dstRect, dw, dh))
    return 1;
  CGpuSurface* level = nullptr;
  if (dst->GetSurfaceLevel(0, &level) != GPU_OK) return 1;
  const GpuRect s{srcRect[0], srcRect[1], srcRect[2], srcRect[3]};
  const GpuRect d{dstRect[0], dstRect[1], dstRect[2], dstRect[3]};
  const GpuResult r = Dev()->StretchRect(src, &s, level, &d, GPUSTRETCH_NONE);
  // The level reference is returned before the result is judged, so a failed copy does not leak
  // it.
  level->Release();
  return r == GPU_OK ? 0 : 1;
}
int32_t DevCopySurfaceToTexture(VsFxDevice*, VsFxSurface* src, const int32_t srcRect[4], VsFxTexture* dst,
                                const int32_t dstRect[4]) {
  if (!Dev() || !KnownSurface(src) || !Known(dst)) return 1;
  return CopyInto(reinterpret_cast<CGpuSurface*>(src), srcRect, Tex(dst), dstRect);
}
int32_t DevCopyTexture(VsFxDevice*, VsFxTexture* src, const int32_t srcRect[4], VsFxTexture* dst,
                       const int32_t dstRect[4]) {
  if (!Dev() || !Known(src) || !Known(dst)) return 1;
  CGpuSurface* level = nullptr;
  if (Tex(src)->GetSurfaceLevel(0, &level) != GPU_OK) return 1;
  const int32_t r = CopyInto(level, srcRect, Tex(dst), dstRect);
  // CopyInto does not take over the source level, so it is released here whatever the outcome.
  level->Release();
  return r;
}
int32_t DevSetTexture(VsFxDevice*, VsFxTexture* handle) {
  // Null is allowed and unbinds the current texture; other handles must be known.
  if (handle && !Known(handle)) return 1;
  Gfx_SetTexture(Tex(handle));
  return 0;
}
int32_t DevSetBlend(VsFxDevice*, uint32_t mode) {
  // kBlendReset serves as the marker for an unknown mode and is refused below, so a library cannot
  // select it.
  const uint32_t code = mode == VSFX_BLEND_COPY ? kBlendTextured : mode == VSFX_BLEND_ALPHA ? kBlendAlpha
                        : mode == VSFX_BLEND_ADD ? kBlendAdd : kBlendReset;
  if (code == kBlendReset) return 1;
  return Gfx_SetBlendMode(code) == GPU_OK ? 0 : 1;
}
int32_t DevDrawStrip(VsFxDevice*, const VsFxVertex* v, uint32_t count) {
  if (!Dev() || !v || count < 3 || count > 4096) return 1;
  // The library's vertices go to the device without conversion, so both structures must have the
  // same size and stride.
  static_assert(sizeof(VsFxVertex) == sizeof(SpriteVertex));
  if (Dev()->SetFVF(GPUFVF_SPRITE) != GPU_OK) return 1;
  // A strip of n vertices holds n - 2 triangles: 4 vertices draw 2. That is why fewer than 3 are
  // refused above.
  return Dev()->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, count - 2, v, sizeof(VsFxVertex)) == GPU_OK ? 0 : 1;
}
int32_t DevClear(VsFxDevice*, uint32_t argb) {
  return Dev() && Dev()->Clear(0, nullptr, GPUCLEAR_TARGET, argb, 1.0f, 0) == GPU_OK ? 0 : 1;
}

// Runs at each start before the library can receive the device. A new entry in VsFxDevice has to
// be filled in here, or the library would find a null pointer.
void FillDevice() {
  g_Device.size = sizeof(VsFxDevice);
  g_Device.host = nullptr;
  g_Device.CreateTexture = DevCreateTexture;
  g_Device.ReleaseTexture = DevReleaseTexture;
  g_Device.LockTexture = DevLockTexture;
  g_Device.UnlockTexture = DevUnlockTexture;
  g_Device.LockSurface = DevLockSurface;
  g_Device.UnlockSurface = DevUnlockSurface;
  g_Device.CopySurfaceToTexture = DevCopySurfaceToTexture;
  g_Device.CopyTexture = DevCopyTexture;
  g_Device.SetTexture = DevSetTexture;
  g_Device.SetBlend = DevSetBlend;
  g_Device.DrawStrip = DevDrawStrip;
  g_Device.Clear = DevClear;
}

// ============================================================================
// [Host callback]
// ============================================================================
void FillScreenInfo() {
  // Takes a snapshot of the display mapping. The structure does not follow later changes, so it is
  // filled again before it is handed out.
  g_ScreenInfo.backBufferWidth = g_DisplayMapping.backBufferWidth;
  g_ScreenInfo.backBufferHeight = g_DisplayMapping.backBufferHeight;
  g_ScreenInfo.width = kW;
  g_ScreenInfo.height = kH;
  g_ScreenInfo.offsetX = int32_t(g_DisplayMapping.offsetX);
  g_ScreenInfo.offsetY = int32_t(g_DisplayMapping.offsetY);
}

// Null when no varBank hook is installed; a library may therefore receive a null bank although its
// query succeeded.
int32_t* Bank(int32_t n) {
  auto fn = Eff_PluginHooks().varBank;
  return fn ? fn(n) : nullptr;
}

float MapX(int32_t x) { return Gfx_MapXHalf(x); }
float MapY(int32_t y) { return Gfx_MapYHalf(y); }

// A library's tile list, checked and copied; its textures become the host's.
int32_t ReplaceTileList(uint32_t which, const VsFxTileList* list) {
  // Works only while an effect runs. A refusal returns 0, changes nothing and leaves the textures
  // with the library; success returns 1.
  EffectPluginSlot* s = g_Running;
  if (!s || which > 2 || !list || !list->tiles || list->count < 1 || list->count > kMaxTiles ||
      list->tileSize < 1 || list->tileSize > 4096)
    return 0;
  // The index selects the role: 0 source, 1 work, 2 destination.
  uint32_t* kind = which == 0 ? &s->sourceKind : which == 1 ? &s->workKind : &s->destinationKind;
  void** surface = which == 0 ? &s->source : which == 1 ? &s->work : &s->destination;
  if (!IsTileKind(*kind)) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const VsFxTile& t = list->tiles[i];
    CGpuTexture* tex = Tex(t.texture);
    int32_t tw, th;
    // Each texture must still be owned by the library, so textures from the list now in use cannot
    // be passed in again. Both rectangles must fit, because Capture and Show use them without
    // further checks.
    if (!tex || !Owned(tex) || !TextureSize(tex, &tw, &th) || !RectIn(t.rect, tw, th) ||
        !RectIn(t.screen, kW, kH))
      return 0;
    // A texture listed twice would be released twice with the list, and its second removal from
    // g_LibraryTextures below would find nothing to erase.
    for (int32_t j = 0; j < i; ++j)
      if (list->tiles[j].texture == t.texture) return 0;
  }
  VsFxTileList* copy = AllocTileList(list->count);
  if (!copy) return 0;
  copy->tileSize = list->tileSize;
  // Copies only the tiles. The header's own pointer must keep pointing into the new block, and the
  // library may discard its list afterwards.
  std::memcpy(copy->tiles, list->tiles, sizeof(VsFxTile) * size_t(list->count));
  // Moves ownership without a Release: the reference leaves the library's collection and is from
  // now on held by the tile list.
  for (int32_t i = 0; i < copy->count; ++i)
    g_LibraryTextures.erase(std::find(g_LibraryTextures.begin(), g_LibraryTextures.end(), Tex(copy->tiles[i].texture)));
  // The old surface goes only after the copy has succeeded. For a destination, the next frame
  // passes the new list to DrawFrame.
  FreeSurface(*kind, *surface);
  *surface = copy;
  return 1;
}

// The query decides which type out must point to; nothing here can verify that. Answers 0 when the
// value was written, -1 for null or an unknown query.
int32_t HostCallback(uint32_t query, void* out) {
  if (!out) return -1;
  switch (query) {
    case VSFX_QUERY_DEVICE: *static_cast<VsFxDevice**>(out) = &g_Device; return 0;
    case VSFX_QUERY_BANK1: *static_cast<int32_t**>(out) = Bank(1); return 0;
    case VSFX_QUERY_BANK2: *static_cast<int32_t**>(out) = Bank(2); return 0;
    case VSFX_QUERY_SCREEN:
      FillScreenInfo();
      *static_cast<VsFxScreenInfo*>(out) = g_ScreenInfo;
      return 0;
    case VSFX_QUERY_MAP_X: *static_cast<VsFxMapFn*>(out) = MapX; return 0;
    case VSFX_QUERY_MAP_Y: *static_cast<VsFxMapFn*>(out) = MapY; return 0;
    case VSFX_QUERY_REPLACE_TILES: *static_cast<VsFxReplaceTilesFn*>(out) = ReplaceTileList; return 0;
    default: return -1;
  }
}

void SupplyResources(EffectPluginSlot* s) {
  const Exports& e = g_Exports[SlotIndex(s)];
  if (!e.advInfo) return;
  FillScreenInfo();
  // The first call only asks; the returned bits name the resources the library wants.
  uint32_t bits = e.advInfo(VSFX_INFO_ASK, nullptr);
  // Other bits are masked out in the loop condition, so an unknown request cannot keep the loop
  // going.
  const uint32_t known = VSFX_INFO_BANK1 | VSFX_INFO_BANK2 | VSFX_INFO_SCREEN | VSFX_INFO_CALLBACK;
  // A library that keeps asking again is cut off after a bounded number of rounds.
  for (int32_t round = 0; (bits & known) && round < kMaxHandOverRounds; ++round) {
    uint32_t bit = 0;
    void* data = nullptr;
    if (bits & VSFX_INFO_BANK1) {
      bit = VSFX_INFO_BANK1;
      data = Bank(1);
    } else if (bits & VSFX_INFO_BANK2) {
      bit = VSFX_INFO_BANK2;
      data = Bank(2);
    } else if (bits & VSFX_INFO_SCREEN) {
      bit = VSFX_INFO_SCREEN;
      data = &g_ScreenInfo;
    } else {
      bit = VSFX_INFO_CALLBACK;
      data = reinterpret_cast<void*>(&HostCallback);
    }
    // A reply may add requests, while the bit just served is removed even if it was returned
    // again. With bank 1 and the screen requested and replies of 0, round one serves the bank,
    // round two the screen, and the loop ends.
    bits |= e.advInfo(bit, data);
    bits &= ~bit;
  }
}

// ============================================================================
// [Negotiation]
// ============================================================================
bool Negotiate(EffectPluginSlot* s) {
  // Offers combinations the library claims to support, from the highest bit down: destination
  // outermost, then source, then work. Halving the value visits each kind only because the bits of
  // a group are adjacent, with memory lowest.
  const Exports& e = g_Exports[SlotIndex(s)];
  if (!e.setMode) return false;
  for (uint32_t dst = VSFX_CAP_DST_DEVICE; dst >= VSFX_CAP_DST_MEMORY; dst >>= 1) {
    if (!(s->caps & dst)) continue;
    bool nextDestination = false;
    for (uint32_t src = VSFX_CAP_SRC_BACKBUFFER; src >= VSFX_CAP_SRC_MEMORY && !nextDestination; src >>= 1) {
      if (!(s->caps & src)) continue;
      for (uint32_t work = VSFX_CAP_WORK_TILES; work >= VSFX_CAP_WORK_MEMORY; work >>= 1) {
        if (!(s->caps & work)) continue;
        const uint32_t r = e.setMode(src, work, dst);
        // 0 accepts the combination. The kinds are recorded because Eff_StartPlugin repeats them
        // to the library and the surfaces are built from them.
        if (r == 0) {
          s->sourceKind = src;
          s->workKind = work;
          s->destinationKind = dst;
          return true;
        }
        // An answer equal to the source kind abandons this destination altogether, one equal to
        // the destination kind moves on to the next source, and other values try the next work
        // kind.
        if (r == src) {
          nextDestination = true;
          break;
        }
        if (r == dst) break;
      }
    }
  }
  return false;
}

// The order matters: the library's End must run while it is still loaded, and its surfaces go
// before the unload. Wiping the slot comes last because the steps before it read its fields.
void FreeSlot(EffectPluginSlot* s) {
  if (g_Running == s) Eff_EndPlugin();
  FreeSurfaces(s);
  UnloadLibrary(s);
  *s = EffectPluginSlot{};
}

}  // namespace

// A local static is built on first use, so the hooks can be installed from other files'
// initializers. Each hook may be null and is tested at the call.
EffPluginHooks& Eff_PluginHooks() {
  static EffPluginHooks hooks;
  return hooks;
}

bool Eff_IsPlainLibraryName(const char* name) {
  if (!name || !name[0]) return false;
  const size_t n = std::strlen(name);
  // Leaves room for the terminating zero, which Eff_RegisterPlugin copies along with the name.
  if (n >= size_t(kEffPluginNameMax)) return false;
  if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':')) return false;
  // The substring test refuses two dots anywhere, so "a..b" is rejected as well.
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strstr(name, "..")) return false;
  return true;
}

void Eff_ClearPluginSlots() {
  for (EffectPluginSlot& s : g_Slots) FreeSlot(&s);
  g_Running = nullptr;
}

bool Eff_RegisterPlugin(int32_t slot, const char* libraryName) {
  if (!ValidSlot(slot)) return false;
  EffectPluginSlot* s = &g_Slots[slot];
  // The old plug-in is removed first, even when the new name then turns out to be unusable. A
  // failed registration leaves the slot empty.
  FreeSlot(s);
  if (!Eff_IsPlainLibraryName(libraryName)) {
    Skip(libraryName, "the name is not a plain file name of the game folder");
    return false;
  }
  std::memcpy(s->name, libraryName, std::strlen(libraryName) + 1);
  std::string why;
  if (!LoadLibrary(s, &why)) {
    Skip(libraryName, why);
    *s = EffectPluginSlot{};
    return false;
  }
  const Exports& e = g_Exports[slot];
  if (!e.getDllVersion) {
    Skip(libraryName, "no GetDllVersion");
    FreeSlot(s);
    return false;
  }
  const uint32_t version = e.getDllVersion();
  // Only an exact match is accepted; a newer version is refused just like an older one.
  if (version != kEffPluginVersion) {
    char text[64];
    std::snprintf(text, sizeof text, "version 0x%X, not 0x%X", version, kEffPluginVersion);
    Skip(libraryName, text);
    FreeSlot(s);
    return false;
  }
  if (e.getCaps) {
    s->caps = e.getCaps();
  } else {
    Plat_MessageBox(nullptr, "error message", std::string(libraryName) + ": GetCaps is not exported",
                    MsgBoxButtons::kOk);
  }
  // The combination is settled at registration, so a start needs no further search.
  if (!Negotiate(s)) {
    Skip(libraryName, e.setMode ? "no surface arrangement was accepted" : "no SetMode");
    FreeSlot(s);
    return false;
  }
  // Unloading keeps the name, capabilities and kinds in the slot, which is all Eff_StartPlugin
  // needs to load the library again.
  if (!(s->caps & VSFX_CAP_KEEP_LOADED)) UnloadLibrary(s);
  return true;
}

// Returns the start time to pass to the frame calls, or 0 when nothing was started.
uint32_t Eff_StartPlugin(int32_t slot, int32_t durationMs, int32_t flags) {
  if (!ValidSlot(slot) || !g_Slots[slot].name[0] || !Dev()) return 0;
  // Surfaces and library textures are tracked for one running effect only, so the previous one has
  // to end first, even if it is in the same slot.
  if (g_Running) Eff_EndPlugin();
  EffectPluginSlot* s = &g_Slots[slot];
  std::string why;
  if (!LoadLibrary(s, &why)) {
    Skip(s->name, why);
    return 0;
  }
  const Exports& e = g_Exports[slot];
  if (!e.setMode || !e.start) {
    if (!(s->caps & VSFX_CAP_KEEP_LOADED)) UnloadLibrary(s);
    return 0;
  }
  FillDevice();
  // Repeated at each start because a library reloaded since registration has lost the mode it
  // accepted then.
  e.setMode(s->sourceKind, s->workKind, s->destinationKind);
  // Set before the library is called for resources: ReplaceTileList and the handle checks refuse
  // to work without a running slot.
  g_Running = s;
  SupplyResources(s);
  // Start has not been called yet, so this path withdraws the slot directly and does not call End.
  if (!CreateSurfaces(s)) {
    g_Running = nullptr;
    if (!(s->caps & VSFX_CAP_KEEP_LOADED)) UnloadLibrary(s);
    return 0;
  }
  const EffPluginHooks& h = Eff_PluginHooks();
  // The scene is drawn twice: the first picture goes to the work surface, the second to the
  // source. The second must come last, because a back buffer source is not captured but used as it
  // stands.
  if (h.renderFrame) h.renderFrame(true);
  Capture(s->workKind, s->work);
  if (h.renderFrame) h.renderFrame(false);
  if (s->sourceKind != VSFX_CAP_SRC_BACKBUFFER) Capture(s->sourceKind, s->source);
  // A negative duration becomes 0, so the unsigned conversion cannot turn -1 into a huge value.
  const uint32_t duration = uint32_t(std::max(durationMs, 0));
  // Non-zero means that the library refused. Eff_EndPlugin then still calls its End and frees the
  // surfaces.
  if (e.start(s->source, s->work, duration) != 0) {
    Eff_EndPlugin();
    return 0;
  }
  // Kept for Eff_RestorePlugin, which has to call Start again with the same duration.
  s->duration = int32_t(duration);
  if (flags & kFlagAccumulate) Sys_AccumulatePlayTime();
  // 0 means "nothing started" to the caller, so a start at game time 0 is
  // reported as 1; the frames count from the real start.
  g_StartTime = Sys_GetGameTime();
  return g_StartTime ? g_StartTime : 1;
}

// Returns 1 when the effect has finished or cannot draw, and 0 while it goes on. It does not end
// the effect itself; the resources stay until Eff_EndPlugin.
int32_t Eff_DrawPluginFrame(uint32_t startTime, uint32_t now) {
  EffectPluginSlot* s = g_Running;
  if (!s) return 1;
  const Exports& e = g_Exports[SlotIndex(s)];
  if (!e.drawFrame) return 1;
  const EffPluginHooks& h = Eff_PluginHooks();
  if (h.beginFrame) h.beginFrame();
  Gfx_SetBlendMode(0);
  Gfx_SetTexture(nullptr);
  (void)startTime;  // the caller's copy of the start (1 for a start at game time 0)
  // The library gets the elapsed time: a start at 1000 and a call at 1016 give 16. Unsigned
  // subtraction stays correct if the clock wraps in between.
  const uint32_t done = e.drawFrame(s->destination, now - g_StartTime);
  // When the library reports the end, the destination is not shown for this call.
  if (done == 0) Show(s->destinationKind, s->destination);
  if (h.endFrame) h.endFrame();
  return done != 0 ? 1 : 0;
}

void Eff_EndPlugin() {
  EffectPluginSlot* s = g_Running;
  if (!s) return;
  const Exports& e = g_Exports[SlotIndex(s)];
  // End comes first, while the surfaces still exist and g_Running still lets the library use its
  // handles.
  if (e.end) e.end();
  g_Running = nullptr;
  FreeSurfaces(s);
  if (!(s->caps & VSFX_CAP_KEEP_LOADED)) UnloadLibrary(s);
}

// Gives up device resources but leaves g_Running set, so that Eff_RestorePlugin can resume the
// effect. The library is told to end first, while its textures still exist.
void Eff_ReleasePluginTextures() {
  EffectPluginSlot* s = g_Running;
  if (!s) return;
  const Exports& e = g_Exports[SlotIndex(s)];
  if (e.end) e.end();
  for (auto [kind, p] : {std::pair{s->sourceKind, &s->source}, {s->workKind, &s->work}, {s->destinationKind, &s->destination}}) {
    if (IsTileKind(kind)) {
      // The list and its rectangles survive, so a layout supplied by the library is kept. Memory
      // blocks match neither branch and stay untouched.
      ReleaseTileTextures(static_cast<VsFxTileList*>(*p));
    } else if (IsOffscreenKind(kind) || kind == VSFX_CAP_SRC_BACKBUFFER) {
      FreeSurface(kind, *p);
      *p = nullptr;
    }
  }
  // The library's own textures are gone after this, and their handles are no longer accepted.
  for (CGpuTexture* t : g_LibraryTextures) t->Release();
  g_LibraryTextures.clear();
}

void Eff_RestorePlugin() {
  EffectPluginSlot* s = g_Running;
  if (!s || !s->library) return;
  bool ok = true;
  for (auto [kind, p] : {std::pair{s->sourceKind, &s->source}, {s->workKind, &s->work}, {s->destinationKind, &s->destination}}) {
    if (IsTileKind(kind)) {
      // ok stands last so that the textures are made for each list even when an earlier surface
      // failed.
      ok = *p && MakeTileTextures(static_cast<VsFxTileList*>(*p)) && ok;
    } else if (!*p) {
      *p = CreateSurface(kind);
      ok = *p && ok;
    }
  }
  const Exports& e = g_Exports[SlotIndex(s)];
  // Start runs again with the full duration, but g_StartTime is unchanged, so elapsed time
  // continues from the first start. If a surface is missing or Start refuses, the effect ends
  // here.
  if (!ok || !e.start || e.start(s->source, s->work, uint32_t(s->duration)) != 0) Eff_EndPlugin();
}

// Also forgets the registrations, so the plug-ins must be registered again before another start.
void Eff_UnloadAllPlugins() { Eff_ClearPluginSlots(); }

// Null only for an index out of range; an unused slot yields a pointer to a slot with an empty
// name.
const EffectPluginSlot* Eff_PluginSlot(int32_t slot) { return ValidSlot(slot) ? &g_Slots[slot] : nullptr; }

// Remains true between Eff_ReleasePluginTextures and Eff_RestorePlugin, when the effect has no
// device surfaces.
bool Eff_PluginRunning() { return g_Running != nullptr; }
