#pragma once
// Screen transitions: the starts of every family (wipes and star wipes,
// colour fades, the rule image, the plug-in seam), the per-frame step, and
// the end that draws the live scene once more and releases what the
// transition held. The kinds' drawing is scene/trans_draw.cpp; the captures
// are scene/gfx_capture.h.
//
// Every operation returns at once while graphics are not up (g_GraphicsReady
// 0): starts 0, steps 1 (done), ends nothing. A duration of 0 or less ends at
// the first step without drawing.
//
// Main thread only.
#include <cstdint>

struct Sprite;
struct GraphicCacheEntry;
struct PixelSurface;

inline constexpr uint32_t kTransTypeRule = 1000;
inline constexpr uint32_t kTransTypeStarRight = 1001;
inline constexpr uint32_t kTransTypeStarLeft = 1002;
inline constexpr uint32_t kTransTypePlugin = 0x10000;
inline constexpr uint32_t kTransTypeFadeIn = 0x10000000;
inline constexpr uint32_t kTransTypeFadeOut = 0x20000000;
inline constexpr int32_t kTransFadeLayer = 26;
inline constexpr int32_t kTransStarSprites = 4;
inline constexpr int32_t kTransStarBands = 8;
// Start flags.
inline constexpr int32_t kTransFlagNotSkippable = 0x1;
inline constexpr int32_t kTransFlagAccumulate = 0x2;
inline constexpr int32_t kTransFlagKeepScene = 0x4;
// The hit region a wipe registers: owner kind 10, owner value 1, priority 10.
inline constexpr int32_t kTransHitPriority = 10;
inline constexpr int32_t kTransHitOwnerKind = 10;
inline constexpr uintptr_t kTransHitOwner = 1;

struct StarBand {
  int32_t top, bottom;  // rows [top, bottom)
  int32_t star;         // index into g_StarSprites
  float startX;         // set at each start
  float speed;          // pixels per ms, signed
};

extern Sprite* g_FadePlane;
// g_FadePlane while that sprite still exists (the script may delete it during
// the fade), else null.
Sprite* Trans_FadePlane();
extern Sprite* g_StarSprites[kTransStarSprites];
extern StarBand g_StarBands[kTransStarBands];
extern float g_StarBarWidth;
extern float g_StarTrailWidth;
// Rule state: the rule's pixels (a private 1024 x 614 copy, blue = rule
// value), the entry that owns the loaded image, and the three frames.
extern uint32_t* g_RuleImage;
extern GraphicCacheEntry* g_RuleEntry;
extern PixelSurface* g_RuleOldFrame;
extern PixelSurface* g_RuleNewFrame;
extern PixelSurface* g_RuleOutFrame;

// What the transitions need of the widgets and the mouse cursor (filled by
// the UI subsystem; empty hooks are skipped, and a wipe then runs without
// its input region).
struct TransServices {
  // A disabled single-rectangle region answering outside (0, 0, 1024, 614):
  // priority 10, the level, owner kind 10 / owner 1, shape 2. Null on failure.
  void* (*createHitRegion)(int32_t priority, int32_t level) = nullptr;
  void (*enableHitRegion)(void* region) = nullptr;
  // Hit_FreeByOwner(owner, priority -1).
  void (*freeHitRegions)(uintptr_t owner) = nullptr;
  // The mouse cursor's per-frame update (when a cursor object exists).
  void (*cursorUpdate)() = nullptr;
  // The text system's deferred release of glyph sprites.
  void (*releaseGlyphs)() = nullptr;
};
TransServices& Trans_Services();

// --- starts: the game time of the start, 0 when nothing started ---
// Dx_StartWipe: type, duration, the type's values, the captures; with flag 2
// the play time catches up before the start time is read.
uint32_t Dx_StartWipe(uint32_t type, int32_t durationMs, int32_t flags);
uint32_t Gfx_StartWipe(uint32_t type, int32_t durationMs, int32_t inputLevel, int32_t flags);
uint32_t Gfx_StartFadeIn(int32_t kind, int32_t durationMs, uint32_t rgb);
uint32_t Gfx_StartFadeOut(int32_t kind, int32_t durationMs, uint32_t rgb);
// Refuses (0, nothing kept) a rule image that is missing under all four
// names or smaller than the screen.
uint32_t Gfx_StartRuleTransition(const char* ruleName, int32_t durationMs, int32_t flags);
uint32_t Eff_StartPluginTransition(int32_t slot, int32_t durationMs, int32_t flags);

// --- step and end ---
// 0 running (a frame was drawn), 1 done (nothing drawn).
int32_t Gfx_StepTransition(uint32_t startTime, uint32_t now);
// Draws one frame of the running type for elapsed time e (0 <= e <= d, d > 0).
void Trans_DrawFrame(int32_t e, int32_t d);
// The rule mix's tile textures and the rule's values (made by its first
// frame) released; with the rule state, and before a device reset.
void Trans_FreeRuleTiles();
// Off, the rule mix goes the general way (a frame-sized output, copied
// through the scratch texture into the new frame's tiles): the reference the
// tests hold the tile textures to. On by default.
void Trans_SetRuleTilesEnabled(bool on);
void Dx_EndTransition();
void Gfx_EndScreenTransition();
// The end of a frame the transitions draw themselves: cursor update, scene
// end with the overlays.
void Trans_FinishFrame();
// The scene's own frame, drawn once a transition or screen effect has ended:
// cursor update, then the whole scene with the overlays.
void Trans_DrawSceneFrame();

// --- life ---
// Graphics shut-down: star sprites, rule state, fade plane, tiles, plug-ins.
void Dx_FreeTransitionResources();
// Device reset.
void Trans_ReleaseTextures();
bool Trans_RestoreTextures();
