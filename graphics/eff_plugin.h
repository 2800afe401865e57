#pragma once
// The effect plug-in host: the libraries named by GAME.ini's "module"
// entries (graphics/fx_plugin_api.h is their interface), their registration
// (version, caps, the surface arrangement they accept), the start of a
// plug-in transition with the old and new frames captured into their
// surfaces, each frame drawn by the library and shown, the end, and the
// release and restore around a device reset.
//
// Names: a "module" name is a plain file name looked up in the game folder
// only (no folder part, no "..", not absolute); a library that is missing,
// cannot be loaded, lacks an entry point or answers another version is not
// used, with one line on stderr. Tile lists a library hands back are checked
// (count, sizes, rectangles, and only textures made through the host).
//
// The scene sits above graphics, so the host renders and shows frames
// through EffPluginHooks, filled by the composition root. Main thread only.
#include <cstdint>

struct PlatLibrary;

inline constexpr int32_t kEffPluginSlots = 16;
inline constexpr int32_t kEffPluginNameMax = 64;
inline constexpr uint32_t kEffPluginVersion = 0x10001u;

struct EffectPluginSlot {
  char name[kEffPluginNameMax] = {};
  PlatLibrary* library = nullptr;
  uint32_t caps = 0;
  uint32_t sourceKind = 0;
  void* source = nullptr;
  uint32_t workKind = 0;
  void* work = nullptr;
  uint32_t destinationKind = 0;
  void* destination = nullptr;
  int32_t duration = 0;
};

struct EffPluginHooks {
  // The scene's current (true) or previous-frame state drawn unmapped into
  // the back buffer, as a transition capture draws it.
  void (*renderFrame)(bool current) = nullptr;
  // The frame the host builds around DrawFrame: begin (cleared), and the end
  // with the screen overlays.
  void (*beginFrame)() = nullptr;
  void (*endFrame)() = nullptr;
  // A 1024 x 614 block of 32-bit pixels (row pitch in bytes) shown through the
  // transition tiles.
  void (*showFrameBlock)(const uint32_t* pixels, int32_t pitch) = nullptr;
  // Variable bank 1 or 2 (2000 int32), or null.
  int32_t* (*varBank)(int32_t bank) = nullptr;
};
EffPluginHooks& Eff_PluginHooks();

// All slots emptied (libraries closed), no slot running.
void Eff_ClearPluginSlots();
// Loads, tests and negotiates the library into the slot; false when it is not used.
bool Eff_RegisterPlugin(int32_t slot, const char* libraryName);
// The game time of the start, or 0 when nothing started.
uint32_t Eff_StartPlugin(int32_t slot, int32_t durationMs, int32_t flags);
// 1 finished, 0 running (the frame was drawn and shown).
int32_t Eff_DrawPluginFrame(uint32_t startTime, uint32_t now);
void Eff_EndPlugin();
// Before a device reset: End, and the device's surfaces and textures released.
void Eff_ReleasePluginTextures();
// After it: surfaces made again and Start called again (a refusal ends it).
void Eff_RestorePlugin();
// Shut-down: every slot emptied.
void Eff_UnloadAllPlugins();

const EffectPluginSlot* Eff_PluginSlot(int32_t slot);
bool Eff_PluginRunning();
// True when the name is a plain file name a module entry may give.
bool Eff_IsPlainLibraryName(const char* name);
