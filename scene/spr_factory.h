#pragma once
// Sprite factories: sprites from graphic definitions (with animation slots
// and child sprites), from image files, colour planes, caller pixels and
// descriptors, copies, sub-rectangles, the screen-filter pair and a capture
// of the screen.
//
// The Spr_Create* factories return an unlisted sprite (null on failure); the
// Spr_Add* factories create and insert it and return its id (0 when refused)
// or the sprite where said. Every inserting factory refuses at once when 511
// sprites are listed (the filter pair when 510 are).
//
// Main thread, except that the battle loader thread builds unlisted sprites
// through Spr_CreateFromDefOnDemand.
#include <cstddef>
#include <cstdint>

#include "scene/spr_store.h"

struct GraphicDef;

// A definition that names itself (directly or through others) as a child
// stops growing children at this depth.
inline constexpr int32_t kSprMaxChildDepth = 8;
// Blend codes of the two colour filters and the name prefixes saved for them.
inline constexpr uint32_t kSprFilterMonoBlend = 0x60508;
inline constexpr uint32_t kSprFilterSepiaBlend = 0x60608;
inline constexpr const char* kSprColourPlanePrefix = "COLOR";
inline constexpr const char* kSprFilterMonoName = "COLORMONO";
inline constexpr const char* kSprFilterSepiaName = "COLORSEPIA";
// Polygon family code OR'd into a colour plane's blend code of another family.
inline constexpr uint32_t kSprPlanePolygonBlend = 0x13010000u;
// Load flags of the graphic cache used by the factories.
inline constexpr uint32_t kSprLoadShared = 0x1;
inline constexpr uint32_t kSprLoadTiled = 0x2;
// Graphic-cache kinds of a colour filter.
inline constexpr int32_t kSprColourFilterNone = 0;

// The saved block of a sprite, from its name to its origin: what a scene
// restore hands to Spr_CreateFromDef.
struct SpriteRestoreBlock {
  char name[kSprNameLen];
  SpriteSlotEntry animSlots[kSprAnimSlots];
  SpriteSlotEntry childDefs[kSprChildDefs];
  int32_t filter;
  float originX, originY;
};

struct SpriteDesc {
  uint32_t blend;
  const char* imageFile;  // null: a blank graphic of w x h
  float x, y;
  int32_t w, h;
  int32_t srcX, srcY;
  int32_t alpha;
  float scaleX, scaleY;
  const uint8_t* anmImage;  // an ANM image in memory (or null)
  uint32_t anmSize;
};
struct SpriteDescCentred {
  uint32_t blend;
  const char* imageFile;
  float x, y;
  int32_t w, h;
  int32_t srcX, srcY;
  float centreX, centreY;
  int32_t alpha;
  float scaleX, scaleY;
  const uint8_t* anmImage;
  uint32_t anmSize;
};

// Spr_Clone flags.
inline constexpr uint32_t kSprCloneAnims = 0x1;
inline constexpr uint32_t kSprCloneChildren = 0x2;
// Spr_ReloadFromDef modes.
inline constexpr int32_t kSprReloadMatchSlots = 0;
inline constexpr int32_t kSprReloadMoveAll = 1;
inline constexpr int32_t kSprReloadAllNew = 2;
inline constexpr int32_t kSprReloadNone = 3;
inline constexpr int32_t kSprReloadCentreFromDef = 0x4;

// --- unlisted sprites -----------------------------------------------------------------
Sprite* Spr_CreateFromDef(const char* name, int32_t presetPos, Sprite* parent, uint32_t inheritMask,
                          bool autoPlay, const SpriteRestoreBlock* restore);
Sprite* Spr_CreateFromDefOnDemand(const char* name, int32_t presetPos, Sprite* parent, uint32_t inheritMask,
                                  bool autoPlay, const SpriteRestoreBlock* restore);
Sprite* Spr_CreateBare(int32_t kind, void* data);
Sprite* Spr_CreateColourPlane(uint32_t blend, int32_t w, int32_t h, uint32_t colour);
Sprite* Spr_CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t layer, bool readOnly);
Sprite* Spr_CreateFromPixelsReadOnly(const uint32_t* pixels, int32_t w, int32_t h, int32_t layer);
Sprite* Spr_CreateFromDesc(const SpriteDesc& desc, Sprite* parent, uint32_t inheritMask);
Sprite* Spr_CreateFromDescCentred(const SpriteDescCentred& desc, Sprite* parent, uint32_t inheritMask);
Sprite* Spr_Clone(const Sprite* sprite, uint32_t cloneFlags);
Sprite* Spr_CreateSubSprite(const Sprite* sprite, float x, float y, int32_t srcX, int32_t srcY, int32_t w,
                            int32_t h, Sprite* parent, uint32_t inheritMask);
Sprite* Spr_CloneFiltered(const Sprite* sprite, int32_t filter);
// The ANM player's createAttached hook.
Sprite* Spr_CreateAttached(Sprite* sprite, const char* name, int32_t inheritMask);
Sprite* Spr_ReloadFromDef(const char* name, Sprite* oldSprite, int32_t mode);

// --- inserting -----------------------------------------------------------------------------
uint32_t Spr_AddFromDef(const char* name, int32_t presetPos, uint32_t requestedId, int32_t layerOffset);
Sprite* Spr_AddFromDefGetSprite(const char* name, int32_t presetPos, uint32_t requestedId, int32_t layerOffset);
uint32_t Spr_AddFromDefAtLayer(const char* name, int32_t presetPos, int32_t layer, uint32_t requestedId,
                               const SpriteRestoreBlock* restore);
uint32_t Spr_AddColourPlane(uint32_t blend, uint32_t colour, int32_t layer, uint32_t requestedId);
uint32_t Spr_AddFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t layer, uint32_t requestedId);
uint32_t Spr_AddColourFilter(uint32_t blend, int32_t layer, uint32_t requestedId);
uint32_t Spr_AddScreenCapture(uint32_t requestedId, int32_t layerOffset);
uint32_t Spr_AddClone(const Sprite* sprite, int32_t ignored, uint32_t requestedId, int32_t layerBase,
                      uint32_t cloneFlags);
bool Spr_ReplaceFromDef(uint32_t id, const char* name, int32_t mode);
int32_t Spr_ReplaceFiltered(uint32_t id, int32_t filter);

// Movies: opens the movie of a movie-family definition (null: cannot) and
// gives its picture size and its texture's size; set by the composition root
// to the movie playback. Without it movie definitions fail.
using SprMovieOpenFn = MovieObject* (*)(const char* file, bool loop, int32_t* width, int32_t* height,
                                        int32_t* texW, int32_t* texH);
SprMovieOpenFn& Spr_FactoryMovieHook();

// True when a name read from stored data names a file inside the game
// folders: not empty, no drive, no leading separator, no "." or ".."
// component, no control characters.
bool Spr_IsSafeAssetName(const char* name, size_t fieldSize);
