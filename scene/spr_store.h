#pragma once
// Sprite store: the Sprite record, sprite ids, the scene list, children,
// move-together chains, referrer lists and deferred deletion.
//
//
// Threading: none of this is locked. The main thread owns it; the battle
// loader thread only builds unlisted records.
//
// [SECTION] Limits and bits: named constants shared by every sprite user
// [SECTION] Records: Sprite, SpriteState, SpriteGeometry, SpriteRefList
// [SECTION] Services: the hooks to the graphic cache, ANM players, movies, the renderer
//    and referrer holders (joined by the composition root)
// [SECTION] Scene list: g_SpriteList and its previous-frame copy
// [SECTION] Operations: insertion, lookup, order, children, chains, deletion, purge and snapshot
#include <cstddef>
#include <cstdint>

struct GraphicCacheEntry;  // graphic cache (graphics/)
struct MovieObject;        // movie playback
class AnimeObject;         // ANM player of an animation slot (scene/anm_*)
struct Sprite;

// [SECTION] Limits and bits
inline constexpr uint32_t kSprListSlots = 512;      // scene list capacity
inline constexpr uint32_t kSprListedLimit = 511;    // factories refuse at this count
inline constexpr uint32_t kSprFilterListedLimit = 510;  // the filter pair needs two
inline constexpr uint32_t kSprAnimSlots = 10;
inline constexpr uint32_t kSprChildDefs = 10;
inline constexpr uint32_t kSprNameLen = 32;
inline constexpr uint32_t kSprMaxQuads = 256;
inline constexpr uint32_t kSprMaxMeshPoints = 1024;
inline constexpr uint32_t kSprIdCounterWrap = 0x100000;  // 20-bit counter
inline constexpr uint32_t kSprChildGrowStep = 10;
inline constexpr uint32_t kSprRefGrowStep = 10;
// Each script level raises the script's sprites by this many layers; UI
// screens use layers from 30 up.
inline constexpr int32_t kSprLayersPerScriptLevel = 30;

// Sprite::flags
inline constexpr uint32_t kSprFlagCopy = 0x1;           // made by copying another sprite
inline constexpr uint32_t kSprFlagProtected = 0x4;      // Spr_Delete ignores it
inline constexpr uint32_t kSprFlagChild = 0x10000;
inline constexpr uint32_t kSprFlagMasterAlpha = 0x20000;

// SpriteState::stateFlags
inline constexpr uint32_t kSprStateDeleted = 0x1;
inline constexpr uint32_t kSprStateAbsent = 0x2;        // prevState of a new sprite
inline constexpr uint32_t kSprStateChildDeleted = 0x4;

// Sprite::dirty
inline constexpr uint32_t kSprDirtyTransform = 0x1;     // scale or rotation
inline constexpr uint32_t kSprDirtyClip = 0x2;          // clip, source offset, zoom centre
inline constexpr uint32_t kSprDirtyPos = 0x4;
inline constexpr uint32_t kSprDirtyAll = 0x7;

// SpriteState::show: drawn when (show & kSprShowDrawMask) == kSprShowDrawMask
inline constexpr uint32_t kSprShowSelf = 0x1;
inline constexpr uint32_t kSprShowSaved = 0x2;
inline constexpr uint32_t kSprShowLayer = 0x4;
inline constexpr uint32_t kSprShowEnable = 0x8;
inline constexpr uint32_t kSprShowDrawMask = 0xD;
inline constexpr uint32_t kSprShowAll = 0xF;

// Sprite::inherit (what a child takes from its parent)
inline constexpr uint32_t kSprInheritRelativeAtCreate = 0x1;
inline constexpr uint32_t kSprInheritPos = 0x2;
inline constexpr uint32_t kSprInheritScale = 0x4;
inline constexpr uint32_t kSprInheritRotation = 0x8;
inline constexpr uint32_t kSprInheritAlpha = 0x10;
inline constexpr uint32_t kSprInheritDrawBefore = 0x20;
inline constexpr uint32_t kSprInheritScaleAtCreate = 0x40;
inline constexpr uint32_t kSprInheritRgb = 0x80;
inline constexpr uint32_t kSprInheritGroupFront = 0x100;
inline constexpr uint32_t kSprInheritCentre = 0x10000;

// Sprite::passBits
inline constexpr uint32_t kSprPassScreenCapture = 0x100000;

// Sprite::kind
inline constexpr int32_t kSprKindImage = 0;
inline constexpr int32_t kSprKindPointMesh = 1;
inline constexpr int32_t kSprKindColourQuads = 2;
inline constexpr int32_t kSprKindTexturedQuads = 3;
inline constexpr int32_t kSprKindScreenCopy = 4;
inline constexpr int32_t kSprKindColourFilter = 5;
inline constexpr int32_t kSprKindCallerFilter = 6;

// Blend-code families (top four bits).
inline constexpr uint32_t kSprBlendFamilyImage = 0;
inline constexpr uint32_t kSprBlendFamilyPolygon = 1;
inline constexpr uint32_t kSprBlendFamilyMovie = 2;
inline uint32_t Spr_BlendFamily(uint32_t blend) { return blend >> 28; }

// Referrer keys.
inline constexpr uint32_t kSprRefTimeline = 1;
inline constexpr uint32_t kSprRefWidget = 2;
inline constexpr uint32_t kSprRefKeyCount = 3;

// Bit 31 marks a generated id; requested ids (script sprite numbers) have it clear.
inline constexpr uint32_t kSprIdGenerated = 0x80000000u;

// [SECTION] Records

// One "anime" or "child" entry of a definition (112 bytes in stored form:
// used 1, name 32, file 35, count 4, parameters 40).
struct SpriteSlotEntry {
  uint8_t used;
  char name[32];
  char file[35];
  int32_t paramCount;
  int32_t params[10];
};
inline constexpr size_t kSprSlotEntryBytes = 112;

struct SpritePoint {
  float x, y;
};

// Shape data of point-mesh and quad sprites. Only sprites that have quads or
// mesh points carry it, so the per-frame snapshot of image sprites stays small.
struct SpriteGeometry {
  SpritePoint quads[kSprMaxQuads][4];         // stored corners (TL, TR, BL, BR)
  uint32_t quadBase[kSprMaxQuads][4];         // base ARGB per corner
  SpritePoint work[kSprMaxQuads][4];          // the renderer's working copy
  uint32_t quadColour[kSprMaxQuads][4];       // effective colours (alpha applied)
  SpritePoint uv[kSprMaxQuads][4];            // texture coordinates (textured quads)
  SpritePoint points[kSprMaxMeshPoints];      // point mesh
};

// Drawing state; `state` and `prevState` are plain copies of each other.
struct SpriteState {
  uint32_t stateFlags;
  uint32_t hasArea;
  uint32_t show;
  float x, xTransient, y, yTransient;
  float centreX, centreY;
  float rotX, rotXTransient, rotY, rotYTransient, rotZ, rotZTransient;
  float scaleX, scaleY, scaleXTransient, scaleYTransient;
  int32_t alpha, alphaTransient;
  int32_t masterAlpha;
  int32_t red, redTransient, green, greenTransient, blue, blueTransient;
  uint32_t argb;
  int32_t srcX, srcY, srcXTransient, srcYTransient;
  int32_t clipLeft, clipTop, clipRight, clipBottom;
  int32_t clipLeftTransient, clipTopTransient, clipRightTransient, clipBottomTransient;
  float zoomCentreX, zoomCentreY;
  uint8_t rasterOn;
  float rasterPhase, rasterAmp, rasterAmpTransient, rasterStep, rasterStepTransient;
  int32_t rasterSpeed, rasterSpeedTransient;
};

struct SpriteRefEntry {
  void* holder;
  uint32_t key;
  uint32_t refCount;
  float storedX, storedY;  // accumulated shake offset a quake timeline gave the owner
};

// Holders that refer to a sprite; they are told when it is destroyed.
struct SpriteRefList {
  uint32_t capacity;
  uint32_t count;
  SpriteRefEntry** entries;
  Sprite* owner;
  uint32_t busy;  // while set (during notification) removals are ignored

  // Counts an existing (key, holder) entry up or appends one; entry index or -1.
  int32_t Add(uint32_t key, void* holder);
  // Counts down and frees at zero. False when absent; true while busy.
  bool Remove(uint32_t key, void* holder);
  SpriteRefEntry* Find(uint32_t key, void* holder) const;
  // Entry by index; null when the index is not held (checked unsigned).
  SpriteRefEntry* At(uint32_t index) const;
  // Tells every timeline holder to use `sprite` in place of the owner.
  void Retarget(Sprite* sprite);
  bool Grow();
  void RemoveAt(uint32_t index);
};
SpriteRefList* SprRef_Create(Sprite* owner);
// Tells every holder that the owner is going away, then frees the list.
void SprRef_NotifyAndFree(SpriteRefList* list);

struct Sprite {
  uint32_t flags;
  uint32_t id;
  uint32_t blend;
  int32_t chainMode;
  uint32_t passBits;
  uint32_t dirty;
  int32_t layer;
  int32_t width, height;
  GraphicCacheEntry* graphic;
  void* tiles;
  MovieObject* movie;
  int32_t kind;
  int32_t count;  // tiles of an image sprite; quads or points of kinds 1 to 3
  int32_t texW, texH;
  int32_t maskParam;
  int32_t calcPointMode;
  char name[kSprNameLen];
  SpriteSlotEntry animSlots[kSprAnimSlots];
  SpriteSlotEntry childDefs[kSprChildDefs];
  int32_t filter;
  float originX, originY;
  char defLabel[kSprNameLen];
  char thumbDef[kSprNameLen];
  Sprite* parent;
  Sprite* chainNext;
  Sprite* chainPrev;
  void* pair;  // kind 5: its screen-copy Sprite; kind 6: caller data
  uint32_t inherit;
  uint32_t childCapacity, childCount;
  Sprite** children;
  SpriteRefList* referrers;
  AnimeObject* anims[kSprAnimSlots];
  void* renderRes;  // owned by the renderer
  uint32_t drawListRefs;     // entries in the draw list (so a free can drop them)
  SpriteGeometry* geom;      // current shape data, or null
  SpriteGeometry* prevGeom;  // copy taken at the last commit, or null
  SpriteState state;
  SpriteState prevState;
};

// [SECTION] Services
// The composition root joins each hook to its owner (App_WireScene,
// App_WireGraphicCache, App_WireMessageWindow); an empty hook is skipped.
struct SpriteServices {
  void (*graphicAddRef)(GraphicCacheEntry*) = nullptr;
  void (*graphicRelease)(GraphicCacheEntry*) = nullptr;
  void (*animRelease)(AnimeObject*) = nullptr;  // release and delete the player
  void (*movieDestroy)(MovieObject*) = nullptr;
  void (*renderResFree)(Sprite*) = nullptr;     // frees sprite->renderRes
  // Per referrer key (1 timeline, 2 widget): the holder must forget the
  // sprite, which is being destroyed.
  void (*referrerDrop[kSprRefKeyCount])(void* holder, Sprite* sprite) = {};
  // A timeline holder must replace `from` by `to` in its steps.
  void (*referrerRetarget)(void* holder, Sprite* from, Sprite* to) = nullptr;
  // Graphic cache copy-and-upload / blend-and-upload of a rectangle of `src`
  // (at srcX, srcY, w x h) into `dst` at x, y; true when done.
  bool (*graphicCopyRect)(GraphicCacheEntry* dst, int32_t x, int32_t y, int32_t w, int32_t h,
                          int32_t srcX, int32_t srcY, GraphicCacheEntry* src) = nullptr;
  bool (*graphicBlendRect)(GraphicCacheEntry* dst, int32_t x, int32_t y, int32_t w, int32_t h,
                           int32_t srcX, int32_t srcY, GraphicCacheEntry* src,
                           int32_t mode) = nullptr;
};
SpriteServices& Spr_Services();

// [SECTION] Scene list
extern Sprite* g_SpriteList[kSprListSlots];
extern uint32_t g_SpriteCount;
extern Sprite* g_PrevSpriteList[kSprListSlots];
extern uint32_t g_PrevSpriteCount;
extern uint32_t g_SpriteIdCounter;

// Empties both lists (without destroying), resets the id counter and the
// screen-capture count; part of graphics initialisation.
void Spr_ResetScene();

// [SECTION] Operations

// Records. Allocation is zero-filled; Spr_InitDefaults applies the creation
// defaults every factory starts from (show 15, scale 100, alpha and colours 255,
// clip (0, 0, w, h), dirty 7, prevState absent, a fresh referrer list).
Sprite* Spr_AllocRecord();
void Spr_InitDefaults(Sprite* sprite, int32_t width, int32_t height, bool withReferrers = true);
// Current shape data, created on first use; null when memory runs out.
SpriteGeometry* Spr_EnsureGeometry(Sprite* sprite);
inline bool Spr_IsLive(const Sprite* s) {
  return s && (s->state.stateFlags & (kSprStateDeleted | kSprStateAbsent)) == 0;
}
// Whether a state (current or previous frame) is drawn.
inline bool Spr_IsDrawnState(const SpriteState& st) {
  return (st.show & kSprShowDrawMask) == kSprShowDrawMask &&
         (st.stateFlags & (kSprStateDeleted | kSprStateAbsent)) == 0;
}

// Insertion and lookup.
// 0 when refused: a full list (the sprite is then destroyed) or a sprite that
// is already listed (left as it is).
uint32_t Spr_Insert(Sprite* sprite, uint32_t requestedId);
// Lists the sprite just before `before` with the given id (a replacement
// taking over the place of the sprite it replaces); without a listed `before`
// it is Spr_Insert. 0 when refused, as Spr_Insert.
uint32_t Spr_InsertBefore(Sprite* sprite, const Sprite* before, uint32_t id);
bool Spr_HasRoom(uint32_t needed = 1);  // factories: count + needed <= 511
Sprite* Spr_FindById(uint32_t id);
Sprite* Spr_FindNth(int32_t n, int32_t layerBound);
// With a cursor the search starts there and leaves it just after the find.
Sprite* Spr_FindByLayer(int32_t layer, uint32_t* cursor = nullptr);
Sprite* Spr_FindInLayerRange(int32_t lo, int32_t hi, uint32_t* cursor = nullptr);
bool Spr_IsInScene(const Sprite* sprite);
int32_t Spr_ListIndex(const Sprite* sprite);  // -1 when not listed
Sprite* Spr_GetChild(const Sprite* sprite, uint32_t index);

// Order.
uint32_t Spr_SetLayer(Sprite* sprite, int32_t layer);
int32_t Spr_MoveInLayer(uint32_t id, int32_t n);
void Spr_ShowLayer(int32_t layer, bool on);

// Children, chains, pairs.
// False (child left out) when the array cannot grow, when the child already
// sits in a child array, or when it is the parent or one of its ancestors.
bool Spr_AddChild(Sprite* parent, Sprite* child, uint32_t inheritMask);
// Replaces child [index] by a deep copy. With a new parent the child is
// appended there (its index there goes to *outIndex) and the child is
// returned; without one the child is detached (no parent, no child flag; it
// then belongs to the caller) and the copy is returned. Null on a bad index.
Sprite* Spr_MoveChildLeavingCopy(Sprite* parent, uint32_t index, Sprite* newParent,
                                 int32_t* outIndex = nullptr);
// The record copied with none of what the source owns or is linked by: no
// animations, chain, parent, children, referrers, movie, render resources,
// draw-list entries or id; its own copy of the geometry. Graphic references,
// flags and the referrer list are the caller's. Null when memory runs out.
Sprite* Spr_CopyUnshared(const Sprite* sprite);
Sprite* Spr_DeepCopy(const Sprite* sprite);
void Spr_MarkRootChanged(Sprite* sprite);
Sprite* Spr_Root(Sprite* sprite);
void Spr_LinkChain(Sprite* sprite, Sprite* other);
void Spr_ClearChain(Sprite* sprite);

// Deletion and destruction.
int32_t Spr_Delete(Sprite* sprite);
int32_t Spr_DeleteIfInScene(Sprite* sprite);
void Spr_DeleteLayer(int32_t layer);
void Spr_DeleteFromLayer(int32_t minLayer);
void Spr_DeleteLayerRange(int32_t lo, int32_t hi);  // lo <= layer < hi
void Spr_DeleteAll();
void Spr_DeletePaired();
void Spr_DeleteChildren(Sprite* sprite);
bool Spr_Destroy(Sprite* sprite, bool force);
void Spr_DestroyAll();
uint32_t Spr_UnlinkFromScene(Sprite* sprite);

// Frame commit, after the frame is drawn: Spr_PurgeDeleted, then
// Spr_SnapshotScene. A sprite deleted before commit N is not drawn by N, is
// still in g_PrevSpriteList (marked deleted in prevState) after it, and is
// freed by the purge of commit N + 1. The purge keeps a parent's
// "child deleted" mark until every deleted child has been freed.
void Spr_PurgeDeleted();
void Spr_SnapshotScene();
void Spr_SnapshotState(Sprite* sprite);

// Screen-capture marks (a save snapshot is refused while any exists).
void Spr_MarkScreenCapture(Sprite* sprite);
void Spr_UnmarkScreenCapture(Sprite* sprite);
void Spr_ResetScreenCaptureCount();
bool Spr_HasScreenCapture();
uint32_t Spr_ScreenCaptureCount();
