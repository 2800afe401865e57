// Screen transitions: starts, step, end and the hooks that join them to the
// graphics front end and the frame driver.
//   [State]   the families' state and the services
//   [Starts]  wipes, star wipes, fades, rule image, plug-in
//   [Step]    per-frame dispatch
//   [End]     release and the final live frame
//   [Life]    hooks, shut-down, device reset
//
// [SECTION] State
// [SECTION] Starts
// [SECTION] Step
// [SECTION] End
// [SECTION] Life
#include "scene/trans_core.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/clock_engine.h"
#include "core/vm/vm_services.h"
#include "graphics/gcache.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_capture.h"
#include "scene/gfx_render.h"
#include "graphics/gfx_texture.h"
#include "scene/fx2_effect.h"
#include "scene/gfx_front.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"
#include "scene/trans_plugin.h"

// [SECTION] State
Sprite* g_FadePlane = nullptr;
// StarWipe moves, turns and draws a star sprite again for each band that names it, so one sprite
// serves several bands. A null entry only costs its bands their star.
Sprite* g_StarSprites[kTransStarSprites] = {};
// The bands must abut: row 95 belongs to the second band, not the first. startX and speed stay 0
// until StartStars fills them.
StarBand g_StarBands[kTransStarBands] = {
    {-8, 95, 2, 0, 0},   {95, 134, 0, 0, 0},  {134, 201, 1, 0, 0}, {201, 240, 0, 0, 0},
    {240, 377, 3, 0, 0}, {377, 444, 1, 0, 0}, {444, 581, 3, 0, 0}, {581, 620, 0, 0, 0},
};
float g_StarBarWidth = 0;
float g_StarTrailWidth = 0;
uint32_t* g_RuleImage = nullptr;
GraphicCacheEntry* g_RuleEntry = nullptr;
PixelSurface* g_RuleOldFrame = nullptr;
PixelSurface* g_RuleNewFrame = nullptr;
// Takes the mix only when it cannot go straight into the rule tiles, yet RuleImage draws nothing
// without it, so a start that cannot allocate it fails.
PixelSurface* g_RuleOutFrame = nullptr;

namespace {

// The fade plane is kept by id as well: the script may delete the sprite
// while the fade runs, and a stale pointer must never be touched.
uint32_t g_FadePlaneId = 0;

// Start x and speed sign per band, for 1001 and 1002.
constexpr float kStarStart[2][kTransStarBands] = {
    {1408, -512, 0, -768, -256, 1920, 1152, 1664},
    {-384, 1536, 1024, 1792, 1280, -896, -128, -640},
};
// Each sign sends its band inwards: starts of 1024 or more move left, starts of 0 or less move
// right.
constexpr int kStarSign[2][kTransStarBands] = {
    {-1, 1, 1, 1, 1, -1, -1, -1},
    {1, -1, -1, -1, -1, 1, 1, 1},
};
constexpr const char* kStarDefs[kTransStarSprites] = {"SYS_STARWIPE01", "SYS_STARWIPE02", "SYS_STARWIPE03",
                                                      "SYS_STARWIPE04"};
// Tried in this order; the first name that loads wins.
constexpr const char* kRuleSuffixes[] = {"", ".epa", ".tga", ".bmp"};

bool Ready() { return g_GraphicsReady != 0; }

void DestroyStars() {
  for (auto& s : g_StarSprites) {
    if (s) Spr_Destroy(s, true);
    s = nullptr;
  }
}

// The tiles must go with the image: RuleTilesReady reuses g_RuleValues while it is set, so values
// left behind would mix the next transition by the old rule.
void FreeRule() {
  Trans_FreeRuleTiles();
  if (g_RuleEntry) Tex_Release(g_RuleEntry);
  g_RuleEntry = nullptr;
  std::free(g_RuleImage);
  g_RuleImage = nullptr;
  for (PixelSurface** s : {&g_RuleOldFrame, &g_RuleNewFrame, &g_RuleOutFrame}) {
    Pix_FreeSurface(*s);
    *s = nullptr;
  }
}

void DeleteFadePlane() {
  // Goes through the id check, so a plane the script has already deleted is forgotten without
  // being touched.
  if (Sprite* s = Trans_FadePlane()) Spr_DeleteIfInScene(s);
  g_FadePlane = nullptr;
  g_FadePlaneId = 0;
}

void RenderForCapture(bool oldFrame) {
  if (TransRenderFn fn = Dx_TransitionRenderHook()) {
    fn(oldFrame, false);
  } else {
    Dx_RenderFrame(false, !oldFrame, false);
  }
}

// Gives the distance, in the kind's own units, that Sweep scales by elapsed time over duration.
int32_t ExtentFor(uint32_t type) {
  switch (type) {
    // Blinds turns the sweep into 16 pixels a step, and its solid part trails the front by 224: 16
    // * 54 - 224 = 640 covers the 614 rows. Type 3 likewise reaches 16 * 80 - 224 = 1056 for 1024
    // columns.
    case 2: return 54;
    case 3: return 80;
    // Checkers works from the 0..255 progress and has no use for an extent.
    case 4:
    case 5: return 0;
    // Screen width plus the 32-pixel soft edge, so the ramp has left the screen at the end; 646 is
    // the same for the height.
    case 8:
    case 9: return 1056;
    case 10:
    case 11: return 646;
    case 12:
    case 13: return kGfxSpiralBlocks;
    case 20:
    case 21:
    case 24:
    case 25: return kScreenHeight;
    case 22:
    case 23:
    case 26:
    case 27: return kScreenWidth;
    default: return g_TransitionExtent;
  }
}

void StartStars(uint32_t type, int32_t d) {
  DestroyStars();
  for (int i = 0; i < kTransStarSprites; ++i) g_StarSprites[i] = Spr_CreateFromDef(kStarDefs[i], -1, nullptr, 0, false, nullptr);
  g_StarBarWidth = float(d) / 10.0f;
  g_StarTrailWidth = float(d) / 5.0f;
  const float sum = g_StarBarWidth + g_StarTrailWidth;
  g_TransitionExtent = int32_t(sum) + 2048;
  // Every band travels 2048 plus the bar and trail within the duration. For 1000 ms the bar is 100
  // and the trail 200, so the speed is 2.348 pixels per ms; the band starting at 1920 ends at
  // -428, and its trail's far edge at -128, off screen. The test avoids dividing by zero.
  const float f = d > 0 ? (sum + 2048.0f) / float(d) : 0.0f;
  const int k = type == kTransTypeStarRight ? 0 : 1;
  for (int b = 0; b < kTransStarBands; ++b) {
    g_StarBands[b].startX = kStarStart[k][b];
    g_StarBands[b].speed = float(kStarSign[k][b]) * f;
  }
}

// Only kind 1 gets a plane. Other kinds still take up their duration, but Trans_DrawFrame draws
// nothing for them.
uint32_t StartFade(uint32_t base, int32_t kind, int32_t d, uint32_t rgb, int32_t alpha) {
  if (!Ready()) return 0;
  DeleteFadePlane();
  g_TransitionType = base + uint32_t(kind);
  g_TransitionDuration = d;
  if (kind == 1) {
    const uint32_t id = Spr_AddColourPlane(0, rgb | 0xFF000000u, kTransFadeLayer, 0);
    if (Sprite* s = id ? Spr_FindById(id) : nullptr) {
      g_FadePlane = s;
      g_FadePlaneId = id;
      // Matches what Trans_DrawFrame sets at progress 0, so the first frame does not jump.
      Spr_SetAlpha(s, alpha, false);
    }
  }
  return Sys_GetGameTime();
}

}  // namespace

// The pointer is only compared, never followed, until the id lookup has confirmed it.
Sprite* Trans_FadePlane() {
  if (!g_FadePlane || !g_FadePlaneId) return nullptr;
  return Spr_FindById(g_FadePlaneId) == g_FadePlane ? g_FadePlane : nullptr;
}

namespace {
constinit TransServices g_TransServices;
constinit TransPluginHost g_PluginHost;
}  // namespace

TransServices& Trans_Services() { return g_TransServices; }
TransPluginHost& Trans_PluginHost() { return g_PluginHost; }

// [SECTION] Starts
uint32_t Dx_StartWipe(uint32_t type, int32_t durationMs, int32_t flags) {
  if (!Ready()) return 0;
  g_TransitionType = type;
  g_TransitionDuration = durationMs;
  g_TransitionExtent = ExtentFor(type);
  // Must follow the line above, because StartStars replaces the extent with its own.
  if (type == kTransTypeStarRight || type == kTransTypeStarLeft) StartStars(type, durationMs);
  Dx_CaptureToTiles(type);
  if (flags & kTransFlagAccumulate) Sys_AccumulatePlayTime();
  return Sys_GetGameTime();
}

// The region stays disabled while the captures are made. No pointer to it is kept:
// Gfx_EndScreenTransition frees it by owner, which Dx_EndTransition alone does not do.
uint32_t Gfx_StartWipe(uint32_t type, int32_t durationMs, int32_t inputLevel, int32_t flags) {
  if (!Ready()) return 0;
  const TransServices& sv = Trans_Services();
  void* region = sv.createHitRegion ? sv.createHitRegion(kTransHitPriority, inputLevel) : nullptr;
  const uint32_t start = Dx_StartWipe(type, durationMs, flags);
  if (region && sv.enableHitRegion) sv.enableHitRegion(region);
  return start;
}

uint32_t Gfx_StartFadeIn(int32_t kind, int32_t durationMs, uint32_t rgb) {
  return StartFade(kTransTypeFadeIn, kind, durationMs, rgb, 255);
}

uint32_t Gfx_StartFadeOut(int32_t kind, int32_t durationMs, uint32_t rgb) {
  return StartFade(kTransTypeFadeOut, kind, durationMs, rgb, 0);
}

uint32_t Gfx_StartRuleTransition(const char* ruleName, int32_t durationMs, int32_t flags) {
  if (!Ready() || !ruleName || !ruleName[0]) return 0;
  // Runs before loading, so even a refused start drops the previous rule's state.
  FreeRule();
  GraphicCacheEntry* entry = nullptr;
  void* pixels = nullptr;
  int32_t w = 0, h = 0;
  bool allMissing = true;
  for (const char* suffix : kRuleSuffixes) {
    const std::string name = std::string(ruleName) + suffix;
    entry = Tex_LoadGraphic(kTexShared | kTexNoBorder, name.c_str(), &pixels, &w, &h, nullptr, nullptr, nullptr,
                            nullptr, kTexFilterNone, 0, nullptr);
    if (entry) break;
    // One name that failed for another reason than being missing is enough to suppress the report
    // below.
    allMissing = allMissing && Tex_LastLoadWasMissing();
  }
  if (!entry) {
    if (allMissing) Tex_ReportUnusableImage((std::string(ruleName) + " (.epa, .tga, .bmp)").c_str(), true);
    return 0;
  }
  // The mix reads a whole screen at the screen's pitch: a smaller image is
  // refused, a larger one contributes its top-left screen.
  const int32_t stride = entry->stride > 0 ? entry->stride : w;
  if (!pixels || w < kScreenWidth || h < kScreenHeight || stride < kScreenWidth) {
    Tex_Release(entry);
    return 0;
  }
  const size_t n = size_t(kScreenWidth) * kScreenHeight;
  // From here FreeRule releases the entry; the refusals above had to do it themselves or had none.
  g_RuleEntry = entry;
  g_RuleImage = static_cast<uint32_t*>(std::malloc(n * 4));
  g_RuleOldFrame = Pix_CreateSurface(0, 0, kScreenWidth, kScreenHeight);
  g_RuleNewFrame = Pix_CreateSurface(0, 0, kScreenWidth, kScreenHeight);
  g_RuleOutFrame = Pix_CreateSurface(0, 0, kScreenWidth, kScreenHeight);
  if (!g_RuleImage || !g_RuleOldFrame || !g_RuleNewFrame || !g_RuleOutFrame) {
    FreeRule();
    return 0;
  }
  const auto* src = static_cast<const uint32_t*>(pixels);
  for (int32_t y = 0; y < kScreenHeight; ++y)
    std::memcpy(g_RuleImage + size_t(y) * kScreenWidth, src + size_t(y) * stride, kScreenWidth * 4);
  // Each picture must be read back before the next render replaces it.
  RenderForCapture(true);
  Gfx_CaptureBackBuffer();
  Gfx_ReadBack(g_RuleOldFrame->pixels, 0, 0, kScreenWidth, kScreenHeight, kScreenWidth * 4);
  RenderForCapture(false);
  Gfx_CaptureBackBuffer();
  Gfx_ReadBack(g_RuleNewFrame->pixels, 0, 0, kScreenWidth, kScreenHeight, kScreenWidth * 4);
  // Set only once everything has succeeded, so a refused start leaves the earlier type and
  // duration alone.
  g_TransitionType = kTransTypeRule;
  g_TransitionDuration = durationMs;
  if (flags & kTransFlagAccumulate) Sys_AccumulatePlayTime();
  return Sys_GetGameTime();
}

uint32_t Eff_StartPluginTransition(int32_t slot, int32_t durationMs, int32_t flags) {
  if (!Ready()) return 0;
  const TransPluginHost& host = Trans_PluginHost();
  return host.start ? host.start(slot, durationMs, flags) : 0;
}

// [SECTION] Step
int32_t Gfx_StepTransition(uint32_t startTime, uint32_t now) {
  if (!Ready()) return 1;
  // A plug-in decides its own end, so g_TransitionDuration is not consulted; without a draw hook
  // it is done at once.
  if (g_TransitionType == kTransTypePlugin) {
    const TransPluginHost& host = Trans_PluginHost();
    return host.drawFrame ? (host.drawFrame(startTime, now) ? 1 : 0) : 1;
  }
  // Unsigned subtraction survives the clock wrapping: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  const int32_t e = int32_t(now - startTime);
  const int32_t d = g_TransitionDuration;
  // Elapsed time equal to the duration still draws, which lets a frame show full progress: with
  // 500 ms, 500 draws and 501 ends.
  if (d <= 0 || e > d) return 1;
  Trans_DrawFrame(e < 0 ? 0 : e, d);
  return 0;
}

void Trans_DrawSceneFrame() {
  if (auto fn = Trans_Services().cursorUpdate) fn();
  Dx_BeginScene();
  Dx_RenderScene(true, true);
  Dx_EndScene(true);
}

// Trans_DrawFrame has already begun the scene, so this must not begin it again.
void Trans_FinishFrame() {
  if (auto fn = Trans_Services().cursorUpdate) fn();
  Dx_EndScene(true);
}

// [SECTION] End
void Dx_EndTransition() {
  if (!Ready()) return;
  const uint32_t type = g_TransitionType;
  if (type == kTransTypePlugin) {
    if (auto fn = Trans_PluginHost().end) fn();
  } else if (type == kTransTypeRule) {
    FreeRule();
  } else if (type == kTransTypeStarRight || type == kTransTypeStarLeft) {
    DestroyStars();
  } else if (type == kTransTypeFadeIn + 1 || type == kTransTypeFadeOut + 1) {
    DeleteFadePlane();
  }
  // Comes after the releases so that a fade's colour plane is gone from the live frame.
  Trans_DrawSceneFrame();
  g_TransitionType = 0;
}

void Gfx_EndScreenTransition() {
  if (!Ready()) return;
  Dx_EndTransition();
  const TransServices& sv = Trans_Services();
  if (sv.freeHitRegions) sv.freeHitRegions(kTransHitOwner);
  Spr_PurgeDeleted();
  Spr_SnapshotScene();
  if (sv.releaseGlyphs) sv.releaseGlyphs();
}

// [SECTION] Life
void Dx_FreeTransitionResources() {
  // Unlike Dx_EndTransition, this does not ask whether graphics are up, releases every family
  // whatever the current type, and draws no last frame.
  DestroyStars();
  FreeRule();
  DeleteFadePlane();
  Dx_FreeTransitionTiles();
  if (auto fn = Trans_PluginHost().unloadAll) fn();
  g_TransitionType = 0;
}

void Trans_ReleaseTextures() {
  // The rule image and captured frames stay in memory, so RuleTilesReady can rebuild tiles and
  // values at the next mix; Trans_RestoreTextures need not.
  Trans_FreeRuleTiles();
  Dx_ReleaseTransitionTextures();
  if (auto fn = Trans_PluginHost().releaseTextures) fn();
}

bool Trans_RestoreTextures() {
  const bool ok = Dx_RestoreTransitionTiles();
  // Plug-ins are restored only after the tiles have come back, and the result speaks for the tiles
  // alone.
  if (ok) {
    if (auto fn = Trans_PluginHost().restore) fn();
  }
  return ok;
}
