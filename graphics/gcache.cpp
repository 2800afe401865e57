// [SECTION] State: the table, the ready flag, the lock
// [SECTION] Helpers: names, files, blocks, filters, tiling, outputs
// [SECTION] Life: Tex_InitCache, Tex_ShutdownCache
// [SECTION] Files: Tex_LoadGraphic
// [SECTION] Made: colour planes, caller pixels, on-demand registration, deferred colours, the
//    render target, filtered copies, masks
// [SECTION] References: Tex_AddRef, Tex_Release, Tex_ReleaseByPixels
// [SECTION] On demand: Tex_LoadOnDemand, Tex_UnloadOnDemand
// [SECTION] Device loss: Tex_ReleaseAllTextures, Tex_RestoreAllTextures
// [SECTION] Reading: Tex_BuildTileQuads, Tex_CopyPixelsOut
#include "graphics/gcache.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/cfg_config.h"
#include "core/base/def_records.h"
#include "core/base/file_layer.h"
#include "graphics/gcache_texfactory.h"
#include "graphics/gdef_table.h"
#include "graphics/gdraw.h"
#include "graphics/gfx_device.h"
#include "graphics/img_decode.h"
#include "graphics/img_format.h"
#include "graphics/img_thumb.h"
#include "graphics/pix_composite.h"
#include "graphics/pix_filter.h"
#include "platform/plat_thread.h"

// [SECTION] State
namespace {

// An entry is free exactly when its inUse is zero. Callers hold plain pointers into this array, so
// entries must never be moved or compacted. The refCount of an entry counts the holders beyond the
// first: a new entry with one holder has 0.
GraphicCacheEntry g_Entries[kTexCacheEntries];
// Atomic because several functions test it before they take the lock. It turns true only after the
// definition table is loaded.
std::atomic<bool> g_Ready{false};

// Flags a made entry keeps from its caller: the form and the shared mark.
constexpr uint32_t kMadeFlags = kTexShared | kTexTiled | kTexNoBorder | kTexSingle;
// What "the same form" means for sharing.
constexpr uint32_t kFormFlags = kTexTiled | kTexNoBorder | kTexSingle;

}  // namespace

// The lock has to be recursive: Tex_ReleaseByPixels, for one, holds it while calling
// Tex_FindByPixels and Tex_Release, which take it again. As a function-local static it is built at
// first use, whatever order the program's other statics are built in.
CRecursiveLock& Tex_CacheLock() {
  static CRecursiveLock lock;
  return lock;
}

bool Tex_CacheReady() { return g_Ready.load(); }

// Judges the address alone and never reads through the pointer, so a stale or foreign pointer can
// be passed. The remainder test refuses addresses inside an entry that are not its start.
bool Tex_IsCacheEntry(const GraphicCacheEntry* entry) {
  if (!entry) return false;
  const auto p = reinterpret_cast<uintptr_t>(entry);
  const auto lo = reinterpret_cast<uintptr_t>(&g_Entries[0]);
  const auto hi = reinterpret_cast<uintptr_t>(&g_Entries[kTexCacheEntries]);
  return p >= lo && p < hi && (p - lo) % sizeof(GraphicCacheEntry) == 0;
}

GraphicCacheEntry* Tex_CacheEntryAt(int32_t index) {
  return index >= 0 && index < kTexCacheEntries ? &g_Entries[index] : nullptr;
}

int32_t Tex_CacheEntriesInUse() {
  CLockGuard guard(Tex_CacheLock());
  int32_t n = 0;
  for (const auto& e : g_Entries) n += e.inUse ? 1 : 0;
  return n;
}

// Bordered tiles advance by two pixels less than their size, so neighbours overlap by two and each
// has its own surrounding pixels. With tile 256 and an image 300 wide the stride is 302: column 0
// covers 0 to 256, and column 1 starts at 254 and is cut to 48 pixels, ending at 302. The start of
// the tile must lie inside the block, or the width is not positive.
Rect Tex_TileRect(int32_t column, int32_t row, int32_t tile, int32_t stride, int32_t rows, bool bordered) {
  const int32_t step = bordered ? tile - 2 : tile;
  Rect r;
  r.left = column * step;
  r.top = row * step;
  r.right = r.left + std::min(tile, stride - r.left);
  r.bottom = r.top + std::min(tile, rows - r.top);
  return r;
}

// [SECTION] Helpers
namespace {

void EnsureReady() {
  if (!g_Ready.load()) Tex_InitCache();
}

bool LiveEntry(const GraphicCacheEntry* e) { return Tex_IsCacheEntry(e) && e->inUse; }

// A null name is stored as an empty one. A name with no terminator within kTexNameMax bytes is
// refused and the entry is left unchanged, so the copy always has room for its final zero.
bool StoreName(GraphicCacheEntry* e, const char* name) {
  const size_t n = name ? strnlen(name, kTexNameMax) : 0;
  if (n >= kTexNameMax) return false;
  if (n) std::memcpy(e->name, name, n);
  e->name[n] = 0;
  return true;
}

bool NameFits(const char* name) { return name && *name && strnlen(name, kTexNameMax) < kTexNameMax; }

// Setting bit 0x20 folds ASCII capitals to small letters, so ".GRA" and ".gra" both match. The
// name must not be null.
bool HasGraExtension(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 4) return false;
  const char* ext = name + n - 4;
  return ext[0] == '.' && (ext[1] | 0x20) == 'g' && (ext[2] | 0x20) == 'r' && (ext[3] | 0x20) == 'a';
}

// A thumbnail in the save folder is named by its file name alone: the save
// folder may lie outside the program folder, so no path may be followed there.
bool IsPlainFileName(const char* name) {
  if (!name || !*name || std::strchr(name, '/')) return false;
  // Compares addresses, not text: the test passes only if File_BaseName finds the base name to
  // begin at the very start of the name.
  if (File_BaseName(name) != name) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The size test comes first so that a file shorter than the header is turned down before its bytes
// are compared.
bool IsThum(const std::vector<uint8_t>& data) {
  return data.size() >= kThumHeaderSize && std::memcmp(data.data(), "THUM", 4) == 0;
}

// An empty file counts as a successful read and leaves the vector empty. Once opened, the handle
// is closed whether or not the read works.
bool ReadLoose(const std::string& path, std::vector<uint8_t>* out) {
  FileHandle* h = File_OpenInPack(path.c_str(), nullptr);
  if (!h) return false;
  out->assign(h->size, 0);
  const bool ok = h->size == 0 || File_Read(h, out->data());
  File_Close(h);
  return ok;
}

// The bytes of an image the cache loads by name. ".gra" names come from the
// save folder (saveFolder) or the program folder and must be "THUM" files;
// any other name is "graph\" + name through the pack and file layer.
bool ReadImageFile(const char* name, bool graFromSaveFolder, std::vector<uint8_t>* out) {
  if (HasGraExtension(name)) {
    bool ok;
    if (graFromSaveFolder) {
      const std::string& folder = Cfg_GetSaveFolder();
      if (folder.empty() || !IsPlainFileName(name)) return false;
      // Folder and name are joined with nothing between them, so the folder text must bring its
      // own trailing separator.
      ok = ReadLoose(folder + name, out);
    } else {
      ok = Img_ReadFile(name, out);
    }
    // A ".gra" file that exists but is not a "THUM" file ends up as a failed read, and the callers
    // then treat it like a missing one.
    return ok && IsThum(*out);
  }
  const std::string path = std::string(kImgGraphFolder) + name;
  return Img_ReadFile(path.c_str(), out);
}

// Whether this thread's last file load failed because the file was not there.
thread_local bool t_lastLoadMissing = false;

// The name a report gives: the path the cache read.
std::string ReportName(const char* name) {
  return HasGraExtension(name) ? std::string(name) : std::string(kImgGraphFolder) + name;
}

// The lower bound is tested on the signed values first, because a negative size cast to unsigned
// would turn into a huge one.
bool SizeOk(int64_t w, int64_t h) { return w >= 1 && h >= 1 && ImgFormat::SizeAllowed(uint64_t(w), uint64_t(h)); }

// Reads the flags of the entry, so they must be set before this call. A 640 x 480 image gets
// stride 642 and 482 rows with a border, and stride 640 and 480 rows with kTexNoBorder.
void SetGeometry(GraphicCacheEntry* e, int32_t w, int32_t h) {
  e->width = w;
  e->height = h;
  const bool nb = (e->flags & kTexNoBorder) != 0;
  e->stride = nb ? w : w + 2;
  e->rows = nb ? h : h + 2;
}

// Counts pixels with the border included, not bytes; the copies multiply it by 4. Each factor is
// widened before the product so that it is not formed in 32 bits.
size_t BlockPixels(const GraphicCacheEntry* e) { return size_t(e->stride) * size_t(e->rows); }

uint32_t* AllocBlock(size_t pixels) { return static_cast<uint32_t*>(Img_Alloc(pixels * 4)); }

void FillBlock(uint32_t* px, size_t n, uint32_t colour) {
  // Colour zero writes nothing and so depends on Img_Alloc handing out zeroed memory. Keep that in
  // mind before changing the allocator behind AllocBlock.
  if (colour) std::fill(px, px + n, colour);
}

// The filter of a load over the whole block, border included: 1 monochrome,
// 2 sepia, any other non-zero key colourises to the key as a colour.
void ApplyFilter(uint32_t* px, int32_t stride, int32_t rows, int32_t key) {
  if (!px || key == kTexFilterNone) return;
  if (key == kTexFilterMono) {
    Pix_Monochrome(px, stride, rows, px);
  } else if (key == kTexFilterSepia) {
    Pix_Sepia(px, stride, rows, px);
  } else {
    Pix_Colorize(static_cast<uint32_t>(key), px, stride, rows, px);
  }
}

// The filter of an on-demand load: key 3 swaps red and blue, and only with the option.
void ApplyOnDemandFilter(uint32_t* px, int32_t stride, int32_t rows, int32_t key, uint32_t options) {
  // The return stands outside the option test on purpose: without the option, key 3 leaves the
  // pixels alone. Falling through to ApplyFilter would take the 3 for a colour and colourise the
  // image.
  if (key == kTexFilterSwapRedBlue) {
    if (options & kTexLoadSwapRedBlue) Pix_SwapRedBlue(px, stride, rows);
    return;
  }
  ApplyFilter(px, stride, rows, key);
}

// Only the slots are emptied; the array itself stays. Callers keep the array's address, so it has
// to remain valid through an unload or a device reset, with null slots until the textures are made
// again.
void ReleaseTextures(GraphicCacheEntry* e) {
  if (!e->textures) return;
  const TexFactory& f = Tex_GetTextureFactory();
  for (int32_t k = 0; k < e->tileCount; ++k) {
    if (e->textures[k]) f.release(e->textures[k]);
    e->textures[k] = nullptr;
  }
}

// Also used for half-made entries, whose unset fields are still zero from TakeFreeEntry. Textures
// go first, since releasing them needs the array and tileCount. The pixels came from Img_Alloc and
// must go back through Img_Free, the other blocks through free. The final memset clears inUse and
// so returns the slot to the table.
void FreeEntry(GraphicCacheEntry* e) {
  ReleaseTextures(e);
  std::free(e->textures);
  std::free(e->keptFile);
  Img_Free(e->pixels);
  std::free(e->tileRects);
  std::memset(e, 0, sizeof *e);
}

// The slot is cleared but not marked as used, so the caller must keep the lock until inUse is set.
// A second call before that would return the same slot. Null means that the table is full.
GraphicCacheEntry* TakeFreeEntry() {
  for (auto& e : g_Entries)
    if (!e.inUse) {
      std::memset(&e, 0, sizeof e);
      return &e;
    }
  return nullptr;
}

// Tile size, counts and rectangles of a tiled entry; textures left null.
bool LayOutTiles(GraphicCacheEntry* e) {
  if (!(e->flags & kTexTiled)) return true;
  int32_t cols = 0, rws = 0;
  const int32_t tile = Tex_ChooseTiling(e->flags, e->width, e->height, &cols, &rws);
  // A tile of 2 or less would give bordered tiles a step of zero or below. The product is taken in
  // 64 bits so that large counts cannot overflow before they are compared with the limit.
  if (tile <= 2 || cols <= 0 || rws <= 0 || int64_t(cols) * rws > kTexMaxTiles) return false;
  e->tileCount = cols * rws;
  e->tileColumns = cols;
  e->tileWidth = e->tileHeight = tile;
  // Both arrays get one slot more than there are tiles, and calloc leaves it zero. If either
  // allocation fails, the other stays on the entry for FreeEntry to give back.
  e->textures = static_cast<CGpuTexture**>(std::calloc(size_t(e->tileCount) + 1, sizeof(CGpuTexture*)));
  e->tileRects = static_cast<Rect*>(std::calloc(size_t(e->tileCount) + 1, sizeof(Rect)));
  if (!e->textures || !e->tileRects) return false;
  const bool bordered = !(e->flags & kTexNoBorder);
  // Tiles are stored row by row, tile (i, j) at j * cols + i. Tex_BuildTileQuads turns the index
  // back into column and row by this same rule, so the two must change together.
  for (int32_t j = 0; j < rws; ++j)
    for (int32_t i = 0; i < cols; ++i)
      e->tileRects[j * cols + i] = Tex_TileRect(i, j, tile, e->stride, e->rows, bordered);
  return true;
}

CGpuTexture* MakeTileTexture(const GraphicCacheEntry* e) {
  const TexFactory& f = Tex_GetTextureFactory();
  // After a device loss this rebuilds the target with the width and height that
  // Tex_CreateRenderTarget stored, which need not be equal.
  if (e->flags & kTexRenderTarget) return f.createSized(e->tileWidth, e->tileHeight);
  if (e->tileWidth == e->tileHeight) return f.create(e->tileWidth, true);
  return f.createSized(e->tileWidth, e->tileHeight);
}

bool UploadTile(const GraphicCacheEntry* e, int32_t k) {
  // Having nothing to upload counts as success. This covers a render target, which has no pixel
  // block and gets its picture by being drawn into.
  if (!e->pixels || !e->textures[k] || (e->flags & kTexRenderTarget)) return true;
  return Tex_GetTextureFactory().upload(static_cast<const uint8_t*>(e->pixels), e->textures[k], e->tileRects[k],
                                        GfxPoint{0, 0}, e->stride * 4);
}

// Makes (again) every tile texture and uploads its rectangle; false at the
// first texture that cannot be made.
bool MakeTextures(GraphicCacheEntry* e) {
  // An untiled entry has no textures, so there is nothing to make and the call succeeds. When a
  // texture fails, those made before it stay in the array, and the caller has to release them if
  // it gives the entry up.
  if (!(e->flags & kTexTiled)) return true;
  const TexFactory& f = Tex_GetTextureFactory();
  for (int32_t k = 0; k < e->tileCount; ++k) {
    // Releasing the old texture first lets this run again on an entry that still has its textures
    // without leaking them.
    if (e->textures[k]) f.release(e->textures[k]);
    e->textures[k] = MakeTileTexture(e);
    if (!e->textures[k]) return false;
    UploadTile(e, k);
  }
  return true;
}

// What the caller receives is the address of the texture array for a tiled entry and of the pixel
// block otherwise. Tex_FindByPixels compares with both fields, so either one leads back to the
// entry.
void* HandOut(const GraphicCacheEntry* e) {
  if (e->flags & kTexTiled) return e->textures;
  return e->pixels;
}

template <typename T>
void Put(T* out, T value) {
  if (out) *out = value;
}

void Outputs(const GraphicCacheEntry* e, void** pot, int32_t* w, int32_t* h, int32_t* bpp, int32_t* tc,
             int32_t* tw, int32_t* th) {
  Put(pot, HandOut(e));
  Put(w, e->width);
  Put(h, e->height);
  Put(bpp, e->bitsPerPixel);
  Put(tc, e->tileCount);
  Put(tw, e->tileWidth);
  Put(th, e->tileHeight);
}

// Composes the definition's blend layers onto the block (image coordinates,
// clipped to both images); a layer that cannot be read or decoded is skipped.
void ComposeLayers(GraphicCacheEntry* e, int32_t layerCount, const GraphicDefListEntry* layers, bool refresh) {
  // Needs the pixels and geometry of the entry to be set, and must run before its textures are
  // made, because those are uploaded from this block.
  if (!layers || layerCount <= 0 || !e->pixels) return;
  layerCount = std::min(layerCount, kGraphicDefListMax);
  const int32_t off = (e->flags & kTexNoBorder) ? 0 : 1;
  auto* dst = static_cast<uint32_t*>(e->pixels);
  for (int32_t n = 0; n < layerCount; ++n) {
    const GraphicDefListEntry& l = layers[n];
    // The buffer is one byte longer than the field, so a file name that fills the whole field
    // without a terminator still ends in zero.
    char file[sizeof l.fileName + 1] = {};
    std::memcpy(file, l.fileName, sizeof l.fileName);
    if (!*file) continue;
    std::vector<uint8_t> bytes;
    const std::string path = std::string(kImgGraphFolder) + file;
    if (!Img_ReadFile(path.c_str(), &bytes)) {
      Tex_ReportUnusableImage(file, true);
      continue;
    }
    int lw = 0, lh = 0, lbpp = 0;
    uint32_t* src = Tex_DecodeImage(false, bytes.data(), bytes.size(), &lw, &lh, &lbpp, nullptr, 0);
    if (!src) {
      Tex_ReportUnusableImage(file, false);
      continue;
    }
    // Values that the definition does not give stay zero. Value 0 goes to Pix_Composite as its
    // last argument, 1 and 2 are the target position, 3 and 4 the size, 5 and 6 the start in the
    // layer. A size of zero means the layer's own: values 0, 10, 20 with a 64 x 32 layer draw all
    // of it at (10, 20).
    int32_t v[kGraphicDefBlendValuesMax] = {};
    const int32_t given = std::clamp(l.valueCount, 0, kGraphicDefBlendValuesMax);
    for (int32_t i = 0; i < given; ++i) v[i] = l.values[i];
    int32_t x = v[1], y = v[2], w = v[3] ? v[3] : lw, h = v[4] ? v[4] : lh, sx = v[5], sy = v[6];
    // Clipping works in image coordinates without the border, and the one-pixel offset is added
    // only afterwards. Adding it earlier would let a layer run into the border or lose its last
    // column and row.
    if (Tex_ClipCopy(&x, &y, &w, &h, &sx, &sy, e->width, e->height, lw, lh)) {
      Pix_Composite(dst, x + off, y + off, e->stride * 4, src, sx, sy, lw * 4, w, h, v[0]);
      if (refresh && off) Tex_RefreshBorderOfBlock(e, Rect{x, y, x + w, y + h});
    }
    Img_Free(src);
  }
}

// Finishes a made entry: tiles and textures, then in use. On failure the
// half-made entry is freed and null returned.
GraphicCacheEntry* Finish(GraphicCacheEntry* e, bool makeTextures) {
  // The tile layout has to come before the textures, which need its count, size and rectangles.
  // inUse is set last, so an entry that fails never shows up in a search of the table. After a
  // null result the caller must not touch the entry again, as it has already been cleared.
  if (!LayOutTiles(e) || (makeTextures && !MakeTextures(e))) {
    FreeEntry(e);
    return nullptr;
  }
  e->inUse = 1;
  return e;
}

}  // namespace

// [SECTION] Life
void Tex_InitCache() {
  // The flag is tested under the lock, so when two threads arrive together the second finds the
  // work done and leaves. It is set as the last step, because other functions read it without the
  // lock and may go on as soon as it is true.
  CLockGuard guard(Tex_CacheLock());
  if (g_Ready.load()) return;
  // Entries left over from an earlier run of the cache are freed, not leaked.
  for (auto& e : g_Entries)
    if (e.inUse) FreeEntry(&e);
  std::memset(g_Entries, 0, sizeof g_Entries);
  Tex_InitDefTable();
  Tex_LoadDefTableFile();
  g_Ready.store(true);
}

// The first pass gives up one reference of each entry and the second frees what is left: an entry
// with refCount 2 drops to 1, then goes. The flag must stay true until the end, since Tex_Release
// does nothing once it is false.
void Tex_ShutdownCache() {
  CLockGuard guard(Tex_CacheLock());
  if (!g_Ready.load()) return;
  for (auto& e : g_Entries)
    if (e.inUse) Tex_Release(&e);
  // Holders left after that can no longer use their entries (every operation
  // returns at once while the cache is not ready), so their memory goes too.
  for (auto& e : g_Entries)
    if (e.inUse) FreeEntry(&e);
  Tex_FreeDefTable();
  g_Ready.store(false);
}

// [SECTION] Files
namespace {

// Pixels copied from a shared entry of the same name and filter instead of
// reading the file again. The source already carries the filter, so the
// copy is not filtered a second time.
uint32_t* CopyFromSource(const GraphicCacheEntry* src, bool wantNoBorder) {
  // The copy follows the border the caller wants, not the one the source has: it is stripped,
  // added or copied along. The result is a new block that the calling entry owns. Null means that
  // the source has no pixels or that memory ran out.
  const auto* px = static_cast<const uint32_t*>(src->pixels);
  if (!px) return nullptr;
  const bool srcNoBorder = (src->flags & kTexNoBorder) != 0;
  if (wantNoBorder && !srcNoBorder) {
    uint32_t* out = AllocBlock(size_t(src->width) * src->height);
    if (!out) return nullptr;
    // Skips the border by starting one row down and one pixel in. For a source 4 pixels wide the
    // stride is 6, so image row 0 begins at pixel 1 * 6 + 1 = 7.
    for (int32_t y = 0; y < src->height; ++y)
      std::memcpy(out + size_t(y) * src->width, px + size_t(y + 1) * src->stride + 1, size_t(src->width) * 4);
    return out;
  }
  if (!wantNoBorder && srcNoBorder) return Pix_AddBorder(px, src->width, src->height);
  uint32_t* out = AllocBlock(BlockPixels(src));
  if (out) std::memcpy(out, px, BlockPixels(src) * 4);
  return out;
}

// Decodes image bytes by the entry's flags into its block.
bool DecodeInto(GraphicCacheEntry* e, const std::vector<uint8_t>& bytes) {
  int w = 0, h = 0, bpp = 0;
  const bool noBorder = (e->flags & kTexNoBorder) != 0;
  // There are three cases: no border at all, a border the decoder adds, and a border that is
  // already part of the file. The decoder is asked for one only in the second case.
  const bool fileBorder = !noBorder && (e->flags & kTexFileBorder);
  uint32_t* px = Tex_DecodeImage(!noBorder && !fileBorder, bytes.data(), bytes.size(), &w, &h, &bpp, nullptr, 0);
  if (!px) return false;
  // In both bordered cases the decoded size includes the border. A 100 x 50 file with an added
  // border comes back as 102 x 52, and a 102 x 52 file with its own border stays that size; both
  // give an image of 100 x 50.
  if (!noBorder) {
    w -= 2;
    h -= 2;
  }
  // A file said to bring its own border but less than 3 pixels wide or high has no image inside
  // it. The entry has not been changed yet, so only the block needs freeing.
  if (w < 1 || h < 1) {
    Img_Free(px);
    return false;
  }
  e->pixels = px;
  e->bitsPerPixel = bpp;
  SetGeometry(e, w, h);
  return true;
}

}  // namespace

// Tries three ways in turn: share an entry of the same form, copy the pixels of a shared entry of
// another form, or read and decode the file. A shared hit adds a reference and returns the same
// pointer, so every successful call needs its own Tex_Release.
GraphicCacheEntry* Tex_LoadGraphic(uint32_t flags, const char* name, void** pot, int32_t* width, int32_t* height,
                                   int32_t* bitsPerPixel, int32_t* tileCount, int32_t* tileWidth,
                                   int32_t* tileHeight, int32_t filterKey, int32_t layerCount,
                                   const GraphicDefListEntry* layers) {
  t_lastLoadMissing = false;
  if (!NameFits(name)) return nullptr;
  CLockGuard guard(Tex_CacheLock());
  EnsureReady();
  // These marks belong to entries made by other functions. Left in, they would make later code
  // treat this entry as on demand, as a mask or as a render target.
  flags &= ~(kTexOnDemand | kTexMask | kTexRenderTarget | kTexRenderTargetTested);
  // The search compares name, filter and form but not layers. A layered image that kept the shared
  // mark would be handed to callers who asked for the plain file.
  if (layerCount > 0) flags &= ~kTexShared;
  const bool gra = HasGraExtension(name);
  if (gra) flags &= ~kTexShared;

  const GraphicCacheEntry* source = nullptr;
  if (!gra) {
    for (auto& c : g_Entries) {
      if (!c.inUse || c.kind != kTexKindFile || !(c.flags & kTexShared) || (c.flags & kTexOnDemand) ||
          c.filterKey != filterKey || std::strcmp(c.name, name) != 0)
        continue;
      // The XOR leaves the bits in which the two sets of flags differ, so a result of zero within
      // kFormFlags means the same tiling, border and single-texture choice.
      if ((flags & kTexShared) && ((c.flags ^ flags) & kFormFlags) == 0) {
        ++c.refCount;
        Outputs(&c, pot, width, height, bitsPerPixel, tileCount, tileWidth, tileHeight);
        return &c;
      }
      source = &c;
      // A caller that wants to share goes on searching, since a later entry may match exactly and
      // save the copy. One that does not share can stop at the first source with the same tiled
      // flag.
      if (!(flags & kTexShared) && ((c.flags ^ flags) & kTexTiled) == 0) break;
    }
  }

  GraphicCacheEntry* e = TakeFreeEntry();
  if (!e) return nullptr;
  StoreName(e, name);
  e->kind = kTexKindFile;
  e->filterKey = filterKey;
  bool filtered = false;
  if (source) {
    // The copy already has the border that was asked for, so the file-border flag has nothing left
    // to say here.
    e->flags = flags & ~kTexFileBorder;
    e->pixels = CopyFromSource(source, (flags & kTexNoBorder) != 0);
    if (!e->pixels) {
      FreeEntry(e);
      return nullptr;
    }
    e->bitsPerPixel = source->bitsPerPixel;
    SetGeometry(e, source->width, source->height);
    filtered = true;
  } else {
    e->flags = flags;
    std::vector<uint8_t> bytes;
    // A missing file is the caller's to report (it may try other names); a
    // file that is there and cannot be decoded is reported here.
    if (!ReadImageFile(name, true, &bytes)) {
      FreeEntry(e);
      t_lastLoadMissing = true;
      return nullptr;
    }
    if (!DecodeInto(e, bytes)) {
      FreeEntry(e);
      Tex_ReportUnusableImage(name, false);
      return nullptr;
    }
    // The flag only steers the decoding. The block now has the layout of any bordered entry, and
    // the later code needs only kTexNoBorder to tell the two layouts apart.
    e->flags &= ~kTexFileBorder;
  }
  e->composed = layerCount > 0 && layers ? 1 : 0;
  // A border the file brought is its own; an added one follows the layers.
  ComposeLayers(e, layerCount, layers, !(flags & kTexFileBorder));
  // The filter comes after the layers so that they are filtered with the image, and before Finish,
  // which uploads the block to the textures.
  if (!filtered) ApplyFilter(static_cast<uint32_t*>(e->pixels), e->stride, e->rows, filterKey);
  e->refCount = 0;
  e->loadCount = 0;
  if (!Finish(e, true)) return nullptr;
  Outputs(e, pot, width, height, bitsPerPixel, tileCount, tileWidth, tileHeight);
  return e;
}

// [SECTION] Made

GraphicCacheEntry* Tex_CreateColorGraphic(uint32_t flags, const char* name, int32_t width, int32_t height,
                                          uint32_t colour, void** pot, int32_t* tileCount, int32_t* tileWidth,
                                          int32_t* tileHeight, int32_t layerCount,
                                          const GraphicDefListEntry* layers) {
  if (!NameFits(name) || !SizeOk(width, height)) return nullptr;
  CLockGuard guard(Tex_CacheLock());
  EnsureReady();
  flags &= kMadeFlags;
  const bool composed = layerCount > 0 && layers;
  // A plane is handed out only when it is the same plane: the caller gets no
  // size back, so one of another size or colour would be drawn wrongly. Only
  // read-only planes are handed out: a blank that its holder draws into is
  // its own, or a second blank of the same size would show the first's pixels.
  if (!composed && (flags & kTexShared)) {
    for (auto& c : g_Entries) {
      // A composed plane is passed over because its layers have changed the pixels, and fillColour
      // alone no longer describes it.
      if (c.inUse && c.kind == kTexKindColour && (c.flags & kTexShared) && c.fillColour == colour && c.width == width &&
          c.height == height && ((c.flags ^ flags) & kFormFlags) == 0 && !c.composed &&
          std::strcmp(c.name, name) == 0) {
        ++c.refCount;
        Outputs(&c, pot, nullptr, nullptr, nullptr, tileCount, tileWidth, tileHeight);
        return &c;
      }
    }
  }
  GraphicCacheEntry* e = TakeFreeEntry();
  if (!e) return nullptr;
  StoreName(e, name);
  e->kind = kTexKindColour;
  e->flags = flags;
  e->fillColour = colour;
  e->composed = composed ? 1 : 0;
  e->bitsPerPixel = 32;
  SetGeometry(e, width, height);
  auto* px = AllocBlock(BlockPixels(e));
  if (!px) {
    FreeEntry(e);
    return nullptr;
  }
  FillBlock(px, BlockPixels(e), colour);
  e->pixels = px;
  ComposeLayers(e, layerCount, layers, true);
  if (!Finish(e, true)) return nullptr;
  Outputs(e, pot, nullptr, nullptr, nullptr, tileCount, tileWidth, tileHeight);
  return e;
}

GraphicCacheEntry* Tex_CreateFromPixels(uint32_t flags, const uint32_t* pixels, void** pot, int32_t width,
                                        int32_t height, int32_t* tileCount, int32_t* tileWidth,
                                        int32_t* tileHeight) {
  if (!SizeOk(width, height)) return nullptr;
  CLockGuard guard(Tex_CacheLock());
  EnsureReady();
  flags &= kMadeFlags;
  // Without source pixels the caller gets a block of its own to draw into, which is never marked
  // as shared.
  if (!pixels) flags &= ~kTexShared;
  GraphicCacheEntry* e = TakeFreeEntry();
  if (!e) return nullptr;
  StoreName(e, kTexPixelsName);
  e->kind = kTexKindPixels;
  e->flags = flags;
  e->bitsPerPixel = 32;
  SetGeometry(e, width, height);
  uint32_t* px = nullptr;
  if (!pixels) {
    px = AllocBlock(BlockPixels(e));
  } else if (flags & kTexNoBorder) {
    // The caller's pixels are read as packed rows of exactly width pixels. They are copied here
    // and in the bordered case, so the entry never owns or frees the caller's buffer.
    px = AllocBlock(BlockPixels(e));
    if (px) std::memcpy(px, pixels, BlockPixels(e) * 4);
  } else {
    px = Pix_AddBorder(pixels, width, height);
  }
  if (!px) {
    FreeEntry(e);
    return nullptr;
  }
  e->pixels = px;
  if (!Finish(e, true)) return nullptr;
  Outputs(e, pot, nullptr, nullptr, nullptr, tileCount, tileWidth, tileHeight);
  return e;
}

// Reads the file and its size but decodes nothing. The encoded bytes are kept on the entry and
// Tex_LoadOnDemand decodes them later. For a tiled entry the caller gets the array of textures at
// once, with null slots until that load.
GraphicCacheEntry* Tex_RegisterOnDemand(uint32_t flags, const char* name, CGpuTexture*** textures, int32_t* width,
                                        int32_t* height, int32_t* bitsPerPixel, int32_t* tileCount,
                                        int32_t* tileWidth, int32_t* tileHeight, int32_t filterKey) {
  t_lastLoadMissing = false;
  if (!NameFits(name)) return nullptr;
  CLockGuard guard(Tex_CacheLock());
  EnsureReady();
  flags &= kMadeFlags | kTexFileBorder;
  const bool gra = HasGraExtension(name);
  if (gra) flags &= ~kTexShared;
  const GraphicCacheEntry* source = nullptr;
  if (!gra) {
    for (auto& c : g_Entries) {
      if (!c.inUse || c.kind != kTexKindOnDemandFile || !(c.flags & kTexShared) || c.filterKey != filterKey ||
          std::strcmp(c.name, name) != 0)
        continue;
      // Unlike in Tex_LoadGraphic, the file-border flag has to match as well, because it changes
      // the image size taken from the same file.
      if ((flags & kTexShared) && (c.flags & kTexTiled) && ((c.flags ^ flags) & (kFormFlags | kTexFileBorder)) == 0) {
        ++c.refCount;
        Put(textures, c.textures);
        Put(width, c.width);
        Put(height, c.height);
        Put(bitsPerPixel, c.bitsPerPixel);
        Put(tileCount, c.tileCount);
        Put(tileWidth, c.tileWidth);
        Put(tileHeight, c.tileHeight);
        return &c;
      }
      // Any shared registration of this name and filter will do as a source, whatever its form,
      // since only its undecoded file bytes are copied.
      if (!source) source = &c;
    }
  }
  std::vector<uint8_t> bytes;
  if (source) {
    bytes.assign(source->keptFile, source->keptFile + source->keptFileSize);
  } else if (!ReadImageFile(name, false, &bytes)) {
    t_lastLoadMissing = true;
    return nullptr;
  }
  // The length is kept in a 32-bit field, so larger files are refused here rather than cut short
  // by the cast below.
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return nullptr;
  int w = 0, h = 0, bpp = 0;
  if (!Tex_ReadImageSize(bytes.data(), bytes.size(), &w, &h, &bpp)) {
    Tex_ReportUnusableImage(name, false);
    return nullptr;
  }
  // Width and height describe the image without its border. A 130 x 66 file with its own border is
  // registered as 128 x 64, and SetGeometry brings the stride back to 130 and the rows to 66, the
  // size that the later decode must match.
  if (!(flags & kTexNoBorder) && (flags & kTexFileBorder)) {
    w -= 2;
    h -= 2;
  }
  if (!SizeOk(w, h)) {
    Tex_ReportUnusableImage(name, false);
    return nullptr;
  }
  GraphicCacheEntry* e = TakeFreeEntry();
  if (!e) return nullptr;
  StoreName(e, name);
  e->kind = kTexKindOnDemandFile;
  e->flags = flags | kTexOnDemand;
  e->filterKey = filterKey;
  e->bitsPerPixel = bpp;
  SetGeometry(e, w, h);
  e->keptFile = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (!e->keptFile) {
    FreeEntry(e);
    return nullptr;
  }
  std::memcpy(e->keptFile, bytes.data(), bytes.size());
  e->keptFileSize = static_cast<int32_t>(bytes.size());
  // Lays out the tiles without making textures; the first Tex_LoadOnDemand makes them.
  if (!Finish(e, false)) return nullptr;
  Put(textures, e->textures);
  Put(width, e->width);
  Put(height, e->height);
  Put(bitsPerPixel, e->bitsPerPixel);
  Put(tileCount, e->tileCount);
  Put(tileWidth, e->tileWidth);
  Put(tileHeight, e->tileHeight);
  return e;
}

GraphicCacheEntry* Tex_CreateDeferredColor(uint32_t flags, const char* name, int32_t width, int32_t height,
                                           uint32_t colour, CGpuTexture*** textures, int32_t* tileCount,
                                           int32_t* tileWidth, int32_t* tileHeight) {
  if (!NameFits(name) || !SizeOk(width, height)) return nullptr;
  CLockGuard guard(Tex_CacheLock());
  EnsureReady();
  flags &= kMadeFlags;
  // The search below wants filter key 0 because Tex_CloneFiltered can make deferred entries with
  // another key, and those show filtered pixels instead of the plain colour.
  GraphicCacheEntry* e = nullptr;
  // Read-only planes only, as with the colour planes above.
  for (auto& c : g_Entries)
    if ((flags & kTexShared) && c.inUse && c.kind == kTexKindDeferredColour && (c.flags & kTexShared) &&
        c.filterKey == 0 && c.fillColour == colour && c.width == width && c.height == height &&
        ((c.flags ^ flags) & kFormFlags) == 0 && std::strcmp(c.name, name) == 0) {
      ++c.refCount;
      e = &c;
      break;
    }
  if (!e) {
    e = TakeFreeEntry();
    if (!e) return nullptr;
    StoreName(e, name);
    e->kind = kTexKindDeferredColour;
    // No file is kept for this entry, and that is how Tex_LoadOnDemand knows to fill a block with
    // the colour instead of decoding.
    e->flags = flags | kTexOnDemand;
    e->fillColour = colour;
    e->bitsPerPixel = 32;
    SetGeometry(e, width, height);
    if (!Finish(e, false)) return nullptr;
  }
  Put(textures, e->textures);
  Put(tileCount, e->tileCount);
  Put(tileWidth, e->tileWidth);
  Put(tileHeight, e->tileHeight);
  return e;
}

GraphicCacheEntry* Tex_CreateRenderTarget(CGpuTexture*** textures, int32_t* width, int32_t* height,
                                          int32_t* tileCount, int32_t* tileWidth, int32_t* tileHeight) {
  CLockGuard guard(Tex_CacheLock());
  EnsureReady();
  GraphicCacheEntry* e = TakeFreeEntry();
  if (!e) return nullptr;
  const TexFactory& f = Tex_GetTextureFactory();
  const int32_t mode = f.renderTargetMode();
  StoreName(e, kTexRenderTargetName);
  e->kind = kTexKindRenderTarget;
  e->flags = kTexRenderTarget | kTexTiled | (mode == 1 || mode == 2 ? kTexRenderTargetTested : 0);
  e->bitsPerPixel = 32;
  // The block has no border although kTexNoBorder is not set. Code that works out offsets must
  // therefore test the render-target flag too, as Tex_BuildTileQuads does.
  e->width = e->stride = kScreenWidth;
  e->height = e->rows = kScreenHeight;
  e->tileCount = 1;
  e->tileColumns = 1;
  e->tileWidth = kScreenWidth;
  // In mode 2 the texture is as high as the screen; in any other mode it is a square with the
  // screen width as its side. The tile rectangle covers just the screen area either way.
  e->tileHeight = mode == 2 ? kScreenHeight : kScreenWidth;
  e->textures = static_cast<CGpuTexture**>(std::calloc(2, sizeof(CGpuTexture*)));
  e->tileRects = static_cast<Rect*>(std::calloc(2, sizeof(Rect)));
  if (!e->textures || !e->tileRects) {
    FreeEntry(e);
    return nullptr;
  }
  e->tileRects[0] = Rect{0, 0, kScreenWidth, kScreenHeight};
  e->textures[0] = f.createSized(e->tileWidth, e->tileHeight);
  if (!e->textures[0]) {
    FreeEntry(e);
    return nullptr;
  }
  e->inUse = 1;
  Put(textures, e->textures);
  Put(width, e->width);
  Put(height, e->height);
  Put(tileCount, e->tileCount);
  Put(tileWidth, e->tileWidth);
  Put(tileHeight, e->tileHeight);
  return e;
}

// Makes an independent entry with its own reference count. Masks are refused because they hold one
// byte per pixel, and render targets because they have no pixel block.
GraphicCacheEntry* Tex_CloneFiltered(GraphicCacheEntry* src, void** pot, int32_t filterKey) {
  CLockGuard guard(Tex_CacheLock());
  if (!g_Ready.load() || !LiveEntry(src) || (src->flags & (kTexMask | kTexRenderTarget))) return nullptr;
  const bool onDemand = (src->flags & kTexOnDemand) != 0;
  if (!onDemand && !src->pixels) return nullptr;
  GraphicCacheEntry* e = TakeFreeEntry();
  if (!e) return nullptr;
  std::memcpy(e->name, src->name, sizeof e->name);
  // An on-demand copy keeps the kind, name and flags of its source, so if it is shared, a later
  // Tex_RegisterOnDemand with the new filter key can find it.
  e->flags = src->flags;
  e->filterKey = filterKey;
  e->bitsPerPixel = src->bitsPerPixel;
  e->width = src->width;
  e->height = src->height;
  e->stride = src->stride;
  e->rows = src->rows;
  if (onDemand) {
    // The copy is made on demand as well: from its own copy of the file (or
    // the fill colour) with the new filter, loaded now when the source is.
    e->kind = src->kind;
    e->fillColour = src->fillColour;
    if (src->keptFile) {
      e->keptFile = static_cast<uint8_t*>(std::malloc(size_t(src->keptFileSize)));
      if (!e->keptFile) {
        FreeEntry(e);
        return nullptr;
      }
      std::memcpy(e->keptFile, src->keptFile, size_t(src->keptFileSize));
      e->keptFileSize = src->keptFileSize;
    }
    if (!Finish(e, false)) return nullptr;
    // The copy starts with one load of its own, however many the source has. Finish has already
    // put it in use by now, so a failed load has to free it again.
    if (src->loadCount > 0 && !Tex_LoadOnDemand(e, src->loadOptions)) {
      FreeEntry(e);
      return nullptr;
    }
    Put(pot, HandOut(e));
    return e;
  }
  e->kind = kTexKindClone;
  auto* px = AllocBlock(BlockPixels(e));
  if (!px) {
    FreeEntry(e);
    return nullptr;
  }
  // The block is copied with the filter the source already has, and the new filter goes on top.
  // This differs from the on-demand copy above, which applies the new key to pixels decoded afresh
  // from the file.
  std::memcpy(px, src->pixels, BlockPixels(e) * 4);
  e->pixels = px;
  ApplyFilter(px, e->stride, e->rows, filterKey);
  if (!Finish(e, true)) return nullptr;
  Put(pot, HandOut(e));
  return e;
}

// Gives back the mask bytes instead of an entry. Tex_ReleaseByPixels finds the entry again from
// that pointer, which is how the caller lets go of it.
uint8_t* Tex_LoadMask(uint32_t packedSize, const char* name, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  uint8_t* bytes = nullptr;
  if (packedSize) {
    // The upper 16 bits are the width and the lower 16 the height: 0x00400020 makes a 64 x 32 mask
    // with every byte 255. A non-zero value in which one half is zero fails the size test.
    w = int32_t(packedSize >> 16);
    h = int32_t(packedSize & 0xFFFF);
    if (!SizeOk(w, h)) return nullptr;
    bytes = static_cast<uint8_t*>(Img_Alloc(size_t(w) * h));
    if (!bytes) return nullptr;
    std::memset(bytes, 255, size_t(w) * h);
  } else {
    if (!NameFits(name)) return nullptr;
    std::vector<uint8_t> file;
    const std::string path = HasGraExtension(name) ? std::string(name) : std::string(kImgGraphFolder) + name;
    if (!Img_ReadFile(path.c_str(), &file)) return nullptr;
    int dw = 0, dh = 0, bpp = 0;
    bytes = Tex_DecodeIndexedImage(file.data(), file.size(), &dw, &dh, &bpp);
    if (!bytes) return nullptr;
    w = dw;
    h = dh;
  }
  // Reading and decoding need nothing from the table, so the lock is taken only now and other
  // threads are not held up by the file.
  CLockGuard guard(Tex_CacheLock());
  EnsureReady();
  GraphicCacheEntry* e = TakeFreeEntry();
  if (!e) {
    // The bytes belong to no entry yet, so FreeEntry cannot reach them and they are freed
    // directly.
    Img_Free(bytes);
    return nullptr;
  }
  StoreName(e, packedSize ? "" : name);
  e->kind = kTexKindMask;
  e->flags = kTexMask | kTexNoBorder;
  e->bitsPerPixel = 8;
  e->width = e->stride = w;
  e->height = e->rows = h;
  e->pixels = bytes;
  e->inUse = 1;
  Put(width, w);
  Put(height, h);
  return bytes;
}

// [SECTION] References

int32_t Tex_AddRef(GraphicCacheEntry* entry) {
  if (!g_Ready.load()) return 0;
  CLockGuard guard(Tex_CacheLock());
  if (!LiveEntry(entry)) return 0;
  ++entry->refCount;
  return 1;
}

void Tex_Release(GraphicCacheEntry* entry) {
  if (!g_Ready.load()) return;
  CLockGuard guard(Tex_CacheLock());
  if (!LiveEntry(entry)) return;
  // The entry goes when the count falls below zero, not at zero. Made and then given one
  // Tex_AddRef, it stands at 1: the first release takes it to 0 and the second to -1, which frees
  // it. After its last release a holder must drop the pointer, since the slot may be given to
  // another image.
  if (--entry->refCount < 0) FreeEntry(entry);
}

// Adds no reference, so the entry found stays valid only as long as somebody holds it.
GraphicCacheEntry* Tex_FindByPixels(const void* p) {
  if (!p || !g_Ready.load()) return nullptr;
  CLockGuard guard(Tex_CacheLock());
  for (auto& e : g_Entries)
    if (e.inUse && (e.pixels == p || static_cast<const void*>(e.textures) == p)) return &e;
  return nullptr;
}

void Tex_ReleaseByPixels(const void* p) {
  // Holding the lock across both calls keeps another thread from freeing or reusing the entry
  // between the search and the release.
  CLockGuard guard(Tex_CacheLock());
  if (GraphicCacheEntry* e = Tex_FindByPixels(p)) Tex_Release(e);
}

// [SECTION] On demand

bool Tex_LoadOnDemand(GraphicCacheEntry* e, uint32_t options) {
  CLockGuard guard(Tex_CacheLock());
  if (!g_Ready.load() || !LiveEntry(e)) return false;
  // Other entries have their pixels from the start, so callers can use this without checking the
  // kind first.
  if (!(e->flags & kTexOnDemand)) return true;
  // Further loads only count. Their options are ignored, and the pixels stay as the first load
  // made them until the count is back at zero.
  if (e->loadCount > 0) {
    ++e->loadCount;
    return true;
  }
  // Pixels can still be here with a count of zero: Tex_RestoreAllTextures sets the count to zero
  // while the old block is still held.
  Img_Free(e->pixels);
  e->pixels = nullptr;
  uint32_t* px = nullptr;
  if (e->keptFile) {
    int w = 0, h = 0, bpp = 0;
    const bool border = !(e->flags & (kTexNoBorder | kTexFileBorder));
    px = Tex_DecodeImage(border, e->keptFile, size_t(e->keptFileSize), &w, &h, &bpp, nullptr, 0);
    // The block must be the one registered (stride x rows) or tiles would read outside it.
    if (px && (w != e->stride || h != e->rows)) {
      Img_Free(px);
      px = nullptr;
    }
  } else {
    px = AllocBlock(BlockPixels(e));
    if (px) FillBlock(px, BlockPixels(e), e->fillColour);
  }
  if (!px) return false;
  // Filtering must come before MakeTextures, which uploads whatever the block holds at that
  // moment.
  ApplyOnDemandFilter(px, e->stride, e->rows, e->filterKey, options);
  e->pixels = px;
  // A failure takes the entry back to the unloaded state with its count still zero, so that a
  // later call can try again.
  if (!MakeTextures(e)) {
    ReleaseTextures(e);
    Img_Free(e->pixels);
    e->pixels = nullptr;
    return false;
  }
  e->loadCount = 1;
  // Kept for Tex_RestoreAllTextures and Tex_CloneFiltered, which load again with the same options.
  e->loadOptions = options;
  return true;
}

bool Tex_LoadOnDemandLocked(GraphicCacheEntry* entry, uint32_t options) {
  CLockGuard guard(Tex_CacheLock());
  return Tex_LoadOnDemand(entry, options);
}

// Only the last of several unloads frees anything. The kept file, the rectangles and the array of
// textures remain, so the entry can be loaded again. Unloading an entry that is not loaded
// succeeds and never takes the count below zero.
bool Tex_UnloadOnDemand(GraphicCacheEntry* e) {
  CLockGuard guard(Tex_CacheLock());
  if (!g_Ready.load() || !LiveEntry(e)) return false;
  if (!(e->flags & kTexOnDemand) || e->loadCount <= 0) return true;
  if (--e->loadCount == 0) {
    ReleaseTextures(e);
    Img_Free(e->pixels);
    e->pixels = nullptr;
  }
  return true;
}

// [SECTION] Device loss

void Tex_ReleaseAllTextures() {
  // Pixel blocks and load counts are left as they are: Tex_RestoreAllTextures uses them to tell
  // which entries need textures again and what to put in them.
  CLockGuard guard(Tex_CacheLock());
  if (!g_Ready.load()) return;
  for (auto& e : g_Entries)
    if (e.inUse && (e.flags & kTexTiled)) ReleaseTextures(&e);
}

bool Tex_RestoreAllTextures() {
  CLockGuard guard(Tex_CacheLock());
  if (!g_Ready.load()) return true;
  for (auto& e : g_Entries) {
    if (!e.inUse || !(e.flags & kTexTiled)) continue;
    if (e.flags & kTexOnDemand) {
      if (e.loadCount <= 0) continue;
      // Loaded again from scratch, with the options of its last load so that a
      // red/blue swap survives the reset.
      const int32_t held = e.loadCount;
      // With a count above zero Tex_LoadOnDemand would only count up and make no textures. An
      // entry held 3 times goes to 0, is loaded and stands at 1, and then gets its 3 back, so that
      // each holder's unload still fits.
      e.loadCount = 0;
      if (!Tex_LoadOnDemand(&e, e.loadOptions)) return false;
      e.loadCount = held;
      continue;
    }
    // Entries that are not on demand upload again from the block they kept. A render target gets a
    // new texture but no contents, so it has to be drawn again.
    if (!MakeTextures(&e)) return false;
  }
  return true;
}

// [SECTION] Reading

int32_t Tex_BuildTileQuads(const GraphicCacheEntry* e, float originX, float originY, const Rect& sourceRect,
                           int32_t* visible, float* positions, float* texCoords) {
  // The caller's arrays must hold one int per tile in visible and eight floats per tile in each of
  // the other two. The result is the number of tiles looked at, hidden ones included, or 0 when
  // nothing could be built.
  if (!g_Ready.load() || !LiveEntry(e) || !visible || !positions || !texCoords || !e->tileRects) return 0;
  const bool rt = (e->flags & kTexRenderTarget) != 0;
  const bool bordered = !(e->flags & kTexNoBorder) && !rt;
  const int32_t tw = e->tileWidth, th = e->tileHeight;
  if (tw <= 2 || th <= 2 || e->tileColumns <= 0) return 0;
  Rect image{0, 0, e->width, e->height};
  Rect wanted;
  const bool anything = Gfx_IntersectRect(sourceRect, image, &wanted) != 0;
  for (int32_t k = 0; k < e->tileCount; ++k) {
    const int32_t i = k % e->tileColumns, j = k / e->tileColumns;
    Rect area;
    if (rt) {
      area = Rect{0, 0, tw, th};
    } else {
      // The area is the part of the image that a tile shows, without its surrounding pixels.
      // Bordered tiles of 256 show 254 each, so tile 1 covers image columns 254 to 508 and the
      // quads meet without overlapping.
      const int32_t sx = bordered ? tw - 2 : tw, sy = bordered ? th - 2 : th;
      area = Rect{i * sx, j * sy, i * sx + sx, j * sy + sy};
    }
    Rect r;
    if (!anything || !Gfx_IntersectRect(area, wanted, &r)) {
      // The eight positions and eight coordinates of a hidden tile are not written, so readers
      // must check visible first.
      visible[k] = 0;
      continue;
    }
    visible[k] = 1;
    // Each tile has four x values followed by four y values, for the corners top left, top right,
    // bottom left and bottom right.
    float* p = positions + size_t(k) * 8;
    float* t = texCoords + size_t(k) * 8;
    const float l = float(r.left), rr = float(r.right), tp = float(r.top), b = float(r.bottom);
    p[0] = p[2] = l - originX;
    p[1] = p[3] = rr - originX;
    p[4] = p[5] = tp - originY;
    p[6] = p[7] = b - originY;
    const float shift = bordered ? 1.0f : 0.0f;
    // The shift steps over the border pixel inside the texture. A bordered tile of 256 shown in
    // full runs from 1/256 to 255/256, which leaves one pixel on each side for filtering at the
    // edge.
    const float u0 = (l - float(area.left) + shift) / float(tw), u1 = (rr - float(area.left) + shift) / float(tw);
    const float v0 = (tp - float(area.top) + shift) / float(th), v1 = (b - float(area.top) + shift) / float(th);
    t[0] = t[2] = u0;
    t[1] = t[3] = u1;
    t[4] = t[5] = v0;
    t[6] = t[7] = v1;
  }
  return e->tileCount;
}

// Returns a new block without the border, packed at width pixels per row, which the caller owns
// and gives back with Img_Free. Null also comes back for an on-demand entry that is not loaded,
// and for masks, whose pixels are not 4 bytes wide.
uint32_t* Tex_CopyPixelsOut(const GraphicCacheEntry* e, int32_t* width, int32_t* height) {
  if (!g_Ready.load() || !LiveEntry(e) || !e->pixels || (e->flags & kTexMask)) return nullptr;
  uint32_t* out = AllocBlock(size_t(e->width) * e->height);
  if (!out) return nullptr;
  const auto* px = static_cast<const uint32_t*>(e->pixels);
  const int32_t off = (e->flags & kTexNoBorder) ? 0 : 1;
  for (int32_t y = 0; y < e->height; ++y)
    std::memcpy(out + size_t(y) * e->width, px + size_t(y + off) * e->stride + off, size_t(e->width) * 4);
  Put(width, e->width);
  Put(height, e->height);
  return out;
}

void Tex_ReportUnusableImage(const char* name, bool missing) {
  if (!name || !*name) return;
  File_ReportUnusable(ReportName(name).c_str(), missing ? "missing" : "cannot be decoded");
}

// The flag is kept per thread, and Tex_LoadGraphic and Tex_RegisterOnDemand clear it on entry. Ask
// on the thread that made the load and before its next one.
bool Tex_LastLoadWasMissing() { return t_lastLoadMissing; }
