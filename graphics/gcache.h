#pragma once
// The graphic cache: every image that sprites, animations, window art, image
// buffers and battle screens draw. 512 reference-counted entries behind one
// re-entrant lock; each holds a 32-bit BGRA pixel block (usually with a
// 1-pixel replicated border) and, when tiled, the same pixels cut into square
// textures whose neighbours overlap by two pixels.
//
// Sharing: loads of the same file name with the same colour filter and the
// same form (tiled or not, bordered or not) share one entry; names ending in
// ".gra" (thumbnails in the save folder) and composed images never are.
// Colour planes are shared only when both holders asked for a read-only
// plane (kTexShared): a blank made to be drawn into is never handed out.
// Nothing is evicted: an entry lives from creation to its last release.
//
// Threads: the main, image worker and battle loader threads all create,
// draw into and release entries; every operation that changes the table or
// an entry holds the cache lock (Tex_CacheLock). Tex_CopyPixelsOut and
// Tex_BuildTileQuads read an entry without it: their callers hold a reference.
//
// Textures are made through a factory (graphics/gcache_texfactory.h): the
// drawing device by default, a fake in tests.
#include <cstddef>
#include <cstdint>

#include "core/base/sys_constants.h"
#include "core/base/sys_util.h"

class CGpuTexture;
class CRecursiveLock;
struct GraphicDefListEntry;

inline constexpr int32_t kTexCacheEntries = 512;
inline constexpr size_t kTexNameMax = 260;  // name field, NUL included
// More tiles than a 16384 x 16384 image cut into 32-pixel tiles cannot occur.
inline constexpr int64_t kTexMaxTiles = 600 * 600;

// Names of the anonymous entries.
inline constexpr const char* kTexPixelsName = "GRAPHICBASE3DATA";
inline constexpr const char* kTexRenderTargetName = "GRAPHICBASERTDATA";

// GraphicCacheEntry::flags
inline constexpr uint32_t kTexShared = 0x001;        // handed to further holders by name; read-only
inline constexpr uint32_t kTexTiled = 0x002;         // cut into textures
inline constexpr uint32_t kTexMask = 0x004;          // 8-bit byte mask
inline constexpr uint32_t kTexNoBorder = 0x020;      // stride = width, rows = height
inline constexpr uint32_t kTexFileBorder = 0x040;    // the file carries the border itself
inline constexpr uint32_t kTexOnDemand = 0x080;      // pixels and textures made by Tex_LoadOnDemand
inline constexpr uint32_t kTexSingle = 0x100;        // one power-of-two texture
inline constexpr uint32_t kTexRenderTarget = 0x200;
inline constexpr uint32_t kTexRenderTargetTested = 0x400;

// GraphicCacheEntry::filterKey
inline constexpr int32_t kTexFilterNone = 0;
inline constexpr int32_t kTexFilterMono = 1;
inline constexpr int32_t kTexFilterSepia = 2;
inline constexpr int32_t kTexFilterSwapRedBlue = 3;  // on-demand entries, with option bit 0x2
// Any other value: colourise to that 32-bit colour.

// Tex_LoadOnDemand options.
inline constexpr uint32_t kTexLoadSwapRedBlue = 0x2;

// How an entry was made; decides what may share it and how it is reloaded.
enum TexEntryKind : int32_t {
  kTexKindFile = 1,
  kTexKindColour = 2,
  kTexKindPixels = 3,
  kTexKindOnDemandFile = 4,
  kTexKindDeferredColour = 5,
  kTexKindRenderTarget = 6,
  kTexKindClone = 7,
  kTexKindMask = 8,
};

struct GraphicCacheEntry {
  int32_t inUse;          // 1 while used
  uint32_t flags;         // kTex* flags
  int32_t filterKey;      // kTexFilter*
  char name[kTexNameMax];
  void* pixels;           // uint32_t BGRA (uint8_t for masks); null when not loaded
  int32_t refCount;       // additional holders; freed when a release makes it negative
  int32_t width, height;  // image size without border
  int32_t stride;         // pixels per block row: width + 2, or width without border
  int32_t rows;           // block rows: height + 2, or height without border
  int32_t bitsPerPixel;   // of the source file; 32 for made images, 8 for masks
  int32_t tileCount;      // columns x rows of tiles; 0 when not tiled
  int32_t tileWidth, tileHeight;
  CGpuTexture** textures; // tileCount + 1 slots (the last stays null)
  Rect* tileRects;        // tileCount + 1 block rectangles (right, bottom exclusive)
  int32_t loadCount;      // on-demand: outstanding loads
  uint8_t* keptFile;      // on-demand: the whole image file
  int32_t keptFileSize;
  uint32_t fillColour;    // deferred colour entries
  // Additions of this engine.
  int32_t kind;           // TexEntryKind
  int32_t tileColumns;    // tiles per row
  uint32_t loadOptions;   // options of the last on-demand load, reused by a restore
  int32_t composed;       // made with composition layers (never handed out)
};

// --- life --------------------------------------------------------------------------

// Clears the entries, loads the graphic definition table ("graphic.bin") and
// sets the ready flag (the sprite store and the animations reach the cache
// through the hooks App_WireGraphicCache joins). Every creator calls it when the
// cache is not ready.
void Tex_InitCache();
// Releases every entry in use once, frees the definition table, clears the ready flag.
void Tex_ShutdownCache();
bool Tex_CacheReady();
// The graphic cache lock (re-entrant). Code that edits entries outside this
// component (the image buffers) holds it.
CRecursiveLock& Tex_CacheLock();

// --- creators (null on failure; out parameters may be null) ---------------------------

// pixelsOrTextures receives the texture array of a tiled entry, else the pixel block.
GraphicCacheEntry* Tex_LoadGraphic(uint32_t flags, const char* name, void** pixelsOrTextures, int32_t* width,
                                   int32_t* height, int32_t* bitsPerPixel, int32_t* tileCount,
                                   int32_t* tileWidth, int32_t* tileHeight, int32_t filterKey,
                                   int32_t layerCount, const GraphicDefListEntry* layers);
GraphicCacheEntry* Tex_CreateColorGraphic(uint32_t flags, const char* name, int32_t width, int32_t height,
                                          uint32_t colour, void** pixelsOrTextures, int32_t* tileCount,
                                          int32_t* tileWidth, int32_t* tileHeight, int32_t layerCount,
                                          const GraphicDefListEntry* layers);
// An anonymous entry from a caller block of width x height pixels (copied;
// zero pixels, and never shared, when the block is null).
GraphicCacheEntry* Tex_CreateFromPixels(uint32_t flags, const uint32_t* pixels, void** pixelsOrTextures,
                                        int32_t width, int32_t height, int32_t* tileCount, int32_t* tileWidth,
                                        int32_t* tileHeight);
GraphicCacheEntry* Tex_RegisterOnDemand(uint32_t flags, const char* name, CGpuTexture*** textures,
                                        int32_t* width, int32_t* height, int32_t* bitsPerPixel,
                                        int32_t* tileCount, int32_t* tileWidth, int32_t* tileHeight,
                                        int32_t filterKey);
GraphicCacheEntry* Tex_CreateDeferredColor(uint32_t flags, const char* name, int32_t width, int32_t height,
                                           uint32_t colour, CGpuTexture*** textures, int32_t* tileCount,
                                           int32_t* tileWidth, int32_t* tileHeight);
// The 1024 x 614 render-target entry "GRAPHICBASERTDATA".
GraphicCacheEntry* Tex_CreateRenderTarget(CGpuTexture*** textures, int32_t* width, int32_t* height,
                                          int32_t* tileCount, int32_t* tileWidth, int32_t* tileHeight);
// A new entry with a copy of the pixels and the filter applied. An on-demand
// source gives an on-demand copy (loaded when the source is).
GraphicCacheEntry* Tex_CloneFiltered(GraphicCacheEntry* entry, void** pixelsOrTextures, int32_t filterKey);
// A byte-mask entry; returns its bytes (released with Tex_ReleaseByPixels).
// packedSize non-zero: (high 16 bits) x (low 16 bits) bytes of 255; else the
// named 8-bit image.
uint8_t* Tex_LoadMask(uint32_t packedSize, const char* name, int32_t* width, int32_t* height);

// --- reports -------------------------------------------------------------------------

// One line on stderr for an image name (as the cache reads it: "graph\" +
// name, or a ".gra" name) that is missing or cannot be decoded, once per name
// (File_ReportUnusable). The cache reports undecodable files and missing
// composition layers itself; a missing file is reported by the caller that
// has tried every name it means to (names without an extension try several).
void Tex_ReportUnusableImage(const char* name, bool missing);
// True when this thread's last Tex_LoadGraphic or Tex_RegisterOnDemand failed
// because its file was not there (not for a damaged file or a full cache).
bool Tex_LastLoadWasMissing();

// --- references ------------------------------------------------------------------------

// 1, or 0 when the cache is not ready or the entry is null, free or not an entry.
int32_t Tex_AddRef(GraphicCacheEntry* entry);
void Tex_Release(GraphicCacheEntry* entry);
// The entry whose pixel block or texture array is the pointer.
void Tex_ReleaseByPixels(const void* pixelsOrTextures);
GraphicCacheEntry* Tex_FindByPixels(const void* pixelsOrTextures);

// --- on demand ---------------------------------------------------------------------------

// True except for a failed load; entries without kTexOnDemand just return true.
bool Tex_LoadOnDemand(GraphicCacheEntry* entry, uint32_t options);
bool Tex_LoadOnDemandLocked(GraphicCacheEntry* entry, uint32_t options);
bool Tex_UnloadOnDemand(GraphicCacheEntry* entry);

// --- device loss ---------------------------------------------------------------------------

void Tex_ReleaseAllTextures();
// False when a texture cannot be made again (the pass stops there).
bool Tex_RestoreAllTextures();

// --- reading -------------------------------------------------------------------------------

// For the renderer. For every tile in tile order: visible[k] = 1 when the
// tile's image area meets sourceRect (image coordinates), else 0; on overlap
// positions[k * 8 ...] receives the x of the corners TL, TR, BL, BR followed
// by their y, each minus the origin, and texCoords[k * 8 ...] the u of the
// corners followed by their v. Returns the number of tiles written.
int32_t Tex_BuildTileQuads(const GraphicCacheEntry* entry, float originX, float originY, const Rect& sourceRect,
                           int32_t* visible, float* positions, float* texCoords);
// A new block (Img_Alloc; free with Img_Free) of width x height pixels
// without border; null when not ready, no entry, no pixels, a mask, or no memory.
uint32_t* Tex_CopyPixelsOut(const GraphicCacheEntry* entry, int32_t* width, int32_t* height);

// Block rectangle of tile k of an image laid out with tile size tile:
// origins step by tile - 2 in a bordered block, by tile without border.
Rect Tex_TileRect(int32_t column, int32_t row, int32_t tile, int32_t stride, int32_t rows, bool bordered);

// Tests and tools: the entry at a table index, and the entries in use.
GraphicCacheEntry* Tex_CacheEntryAt(int32_t index);
int32_t Tex_CacheEntriesInUse();
// True when the pointer is one of the table's entries (in use or not).
bool Tex_IsCacheEntry(const GraphicCacheEntry* entry);
