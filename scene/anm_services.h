#pragma once
// The services the ANM loader and player take from other subsystems, as one
// table of hooks, filled by the composition root (core/app/app_wiring.cpp):
// the graphic cache, the sprite factory, the sound services and the voice
// table, the widgets. An empty hook is skipped and the command that needed it
// does nothing, so animations still run their transforms. Tests install
// fakes; Anm_ResetServices empties every hook.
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

  // Sprite factory: a child with that inherit mask, or for -1 a listed sprite
  // at the playing sprite's layer rounded down to a multiple of 30 (commands
  // 15 and 28).
  Sprite* (*createAttached)(Sprite* sprite, const char* name, int32_t inherit) = nullptr;

  // Sound.
  int32_t (*loadSe)(const char* name, int32_t id, int32_t pan) = nullptr;  // id or -1
  void (*playSe)(int32_t id, int32_t loop) = nullptr;
  uint32_t (*playVoice)(const char* name, int32_t pan, int32_t key, int32_t volume) = nullptr;
  // Volume of the voice table for a file name; the key goes to *key.
  int32_t (*lookupVoiceSettings)(const char* name, int32_t* key) = nullptr;
  void (*loadBgm)(const char* name, int32_t loop) = nullptr;
  void (*crossFadeBgm)(int32_t fadeMs) = nullptr;

  // Widget end callbacks (recording the state only, no animation).
  void (*buttonSetState)(void* button, int32_t index, int32_t state) = nullptr;
  void (*scrollBarSetHoverReset)(void* bar) = nullptr;
  void (*scrollBarSetItemState)(void* bar, int32_t index, int32_t state) = nullptr;
  void (*selectListSetItemState)(void* list, int32_t index, int32_t state) = nullptr;
};

AnmServices& Anm_Services();
void Anm_ResetServices();
