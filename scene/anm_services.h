#pragma once
// The services the ANM loader and player take from other subsystems: the
// graphic cache, the sprite factory, sound, the widget end
// callbacks and a few settings. Each owner fills in its hooks at start-up (or
// a test installs fakes); an empty hook is skipped and the command that needed
// it does nothing, so animations still run their transforms without them.
//
// Main thread only.
#include <cstdint>

struct GraphicCacheEntry;
struct Sprite;

struct AnmServices {
  // Graphic cache. loadGraphic(name, flags, filterKey) returns a referenced
  // entry or null; cloneFiltered returns a new referenced copy or null.
  GraphicCacheEntry* (*loadGraphic)(const char* name, uint32_t flags, int32_t filterKey) = nullptr;
  void (*graphicAddRef)(GraphicCacheEntry*) = nullptr;
  void (*graphicRelease)(GraphicCacheEntry*) = nullptr;
  GraphicCacheEntry* (*cloneFiltered)(GraphicCacheEntry*, int32_t filterKey) = nullptr;
  void (*loadOnDemand)(GraphicCacheEntry*, uint32_t options) = nullptr;
  void (*unloadOnDemand)(GraphicCacheEntry*) = nullptr;
  // Copy or blend a rectangle of `source` into the sprite's graphic.
  void (*copyRectInto)(Sprite*, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                       int32_t srcY, GraphicCacheEntry* source) = nullptr;
  void (*blendRectInto)(Sprite*, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                        int32_t srcY, GraphicCacheEntry* source, int32_t mode) = nullptr;

  // Sprite factory: a child with that inherit mask, or for -1 a listed sprite
  // (commands 15 and 28).
  Sprite* (*createAttached)(Sprite* sprite, const char* name, int32_t inherit) = nullptr;

  // Sound.
  int32_t (*loadSe)(const char* name, int32_t id, int32_t pan) = nullptr;  // id or -1
  void (*playSe)(int32_t id, int32_t loop) = nullptr;
  int32_t (*playVoice)(const char* name, int32_t pan, int32_t key, int32_t volume) = nullptr;
  // Volume of the voice table for a file name; the key goes to *key.
  int32_t (*lookupVoiceSettings)(const char* name, int32_t* key) = nullptr;
  void (*loadBgm)(const char* name, int32_t loop) = nullptr;
  void (*crossFadeBgm)(int32_t fadeMs) = nullptr;

  // Settings of the system data (0..10000 volumes; battle speed setting).
  int32_t (*voiceVolume)() = nullptr;
  int32_t (*systemVoiceVolume)() = nullptr;
  int32_t (*battleSpeed)() = nullptr;

  // Widget end callbacks (recording only, no animation).
  void (*buttonSetState)(void* button, int32_t index, int32_t state) = nullptr;
  void (*scrollBarSetHoverReset)(void* bar) = nullptr;
  void (*scrollBarSetItemState)(void* bar, int32_t index, int32_t state) = nullptr;
  void (*selectListSetItemState)(void* list, int32_t index, int32_t state) = nullptr;
};

AnmServices& Anm_Services();
