// Graphics front end: start-up and shut-down order, the frame commit,
// presentation, scene captures and the corner mesh.
#include "scene/gfx_front.h"

#include <cstring>
#include <string>

#include "core/base/def_records.h"
#include "graphics/gcache.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "platform/plat_msgbox.h"
#include "scene/anm_player.h"
#include "scene/anm_slots.h"
#include "scene/draw_list.h"
#include "scene/scene_save.h"
#include "scene/spr_factory.h"
#include "scene/spr_store.h"
#include "core/base/cfg_settings.h"

// Brings the graphics parts up and down in a fixed order and runs the work done once per frame on
// top of them. Gfx_InitSystem starts the device first, then caches, hooks and scene lists, and
// finally commits and shows one frame. A commit draws the sprite list and then snapshots it, which
// gives the next frame and the transitions a previous scene to draw. While g_GraphicsReady is 0 a
// commit returns at once, so a successful start has to come first.
uint32_t g_RenderMode = 0;

namespace {

// "ご使用のグラフィックデバイスでは、ゲーム画面の表示が出来ません。" and
// "ビデオカード、ドライバ、DirectX のバージョンをご確認下さい。" (Shift-JIS).
constexpr const char kNoDeviceLine1[] =
    "\x82\xB2\x8E\x67\x97\x70\x82\xCC\x83\x4F\x83\x89\x83\x74\x83\x42\x83\x62\x83\x4E\x83\x66\x83\x6F\x83\x43\x83\x58"
    "\x82\xC5\x82\xCD\x81\x41\x83\x51\x81\x5B\x83\x80\x89\xE6\x96\xCA\x82\xCC\x95\x5C\x8E\xA6\x82\xAA\x8F\x6F\x97\x88"
    "\x82\xDC\x82\xB9\x82\xF1\x81\x42";
constexpr const char kNoDeviceLine2[] =
    "\x83\x72\x83\x66\x83\x49\x83\x4A\x81\x5B\x83\x68\x81\x41\x83\x68\x83\x89\x83\x43\x83\x6F\x81\x41\x44\x69\x72\x65"
    "\x63\x74\x58\x20\x82\xCC\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93\x82\xF0\x82\xB2\x8A\x6D\x94\x46\x89\xBA\x82\xB3"
    "\x82\xA2\x81\x42";

int32_t (*g_Spiral)[2] = nullptr;

// Lists the cells of a 16 by 11 grid of 64-pixel blocks, running inwards from (0, -45). The first
// ring takes 16 blocks right to x 960, 10 down to y 595, 15 left to x 0 and 9 up to y 19; the next
// starts at (64, 19). 16 * 11 is the 176 of kGfxSpiralBlocks, so each cell comes up once.
void BuildSpiral() {
  delete[] g_Spiral;
  g_Spiral = new (std::nothrow) int32_t[kGfxSpiralBlocks][2];
  if (!g_Spiral) return;
  int32_t x = 0, y = -45, dir = 0;
  int32_t right = 960, bottom = 550, left = 64, top = 19;
  for (int32_t i = 0; i < kGfxSpiralBlocks; ++i) {
    g_Spiral[i][0] = x;
    g_Spiral[i][1] = y;
    switch (dir) {
      case 0:
        if (x < right) {
          x += 64;
        } else {
          dir = 1;
          top += 64;
          y += 64;
        }
        break;
      case 1:
        if (y < bottom) {
          y += 64;
        } else {
          dir = 2;
          right -= 64;
          x -= 64;
        }
        break;
      case 2:
        if (x >= left) {
          x -= 64;
        } else {
          dir = 3;
          bottom -= 64;
          y -= 64;
        }
        break;
      default:
        if (y >= top) {
          y -= 64;
        } else {
          dir = 0;
          left += 64;
          x += 64;
        }
        break;
    }
  }
}

void FreeSpiral() {
  delete[] g_Spiral;
  g_Spiral = nullptr;
}

template <typename F>
void Call(F* fn) {
  if (fn) fn();
}

void GlyphStep() { Call(Gfx_FrontHooks().glyphsCommit); }

constinit GfxFrontHooks g_FrontHooks;

}  // namespace

GfxFrontHooks& Gfx_FrontHooks() { return g_FrontHooks; }

const int32_t (*Gfx_SpiralTable())[2] { return g_Spiral; }

int32_t Gfx_InitSystem(PlatWindow* window, const char* caption, uint32_t renderMode) {
  if (g_GraphicsReady) Gfx_ShutdownSystem();
  const GfxFrontHooks& fh = Gfx_FrontHooks();
  const int32_t r = Gfx_Init(window, (renderMode & kGfxRenderModeFullScreen) != 0);
  if (r == kGfxInitSelfTestFailed) {
    const std::string text = std::string(kNoDeviceLine1) + "\n\r" + kNoDeviceLine2;
    Plat_MessageBox(window, caption ? caption : "", text, MsgBoxButtons::kOk);
    return 0;
  }
  if (r != kGfxInitOk) return 0;
  Call(fh.startImageWorker);
  Tex_InitCache();
  Dx_InitVertexPool();
  Call(fh.glyphsStartup);
  Call(fh.initTransitionTiles);

  Spr_ResetScene();
  // Set before the first commit below, because Gfx_CommitFrame does nothing while it is 0.
  g_GraphicsReady = 1;
  g_SpriteIdCounter = 0;
  g_RenderMode = renderMode;
  BuildSpiral();

  DrawList_Create();
  Call(fh.freeParticles3d);
  Call(fh.initImageBuffers);
  Call(fh.loadFrameOverlay);
  Call(fh.resetParticleOverlay);
  Spr_ResetScreenCaptureCount();

  Gfx_CommitFrame(0);
  Dx_Present();
  return 1;
}

void Gfx_ShutdownSystem() {
  if (!g_GraphicsReady) return;
  const GfxFrontHooks& fh = Gfx_FrontHooks();
  Call(fh.releaseFrameOverlay);
  Call(fh.freeImageBuffers);
  Call(fh.stopParticles3d);
  Call(fh.stopParticleOverlay);
  DrawList_Destroy();
  // Sprites go while the device and the texture cache still exist: freeing a sprite's render
  // resources releases surfaces and may set the render target back.
  Spr_DestroyAll();
  Call(fh.stopImageWorker);
  Call(fh.freeTransitions);
  Dx_ShutdownRenderer();
  Call(fh.glyphsShutdown);
  Tex_ShutdownCache();
  Gfx_Shutdown();
  g_SpriteCount = 0;
  g_PrevSpriteCount = 0;
  FreeSpiral();
  Anm_ClearRunList();
  g_GraphicsReady = 0;
}

// Dx_RenderFrame steps the animations once itself, so animSteps counts extra steps: 2 gives three
// updates. Deleted sprites are purged before the snapshot, which keeps them out of the
// previous-frame list.
void Gfx_CommitFrame(int32_t animSteps) {
  if (!g_GraphicsReady) return;
  for (int32_t i = 0; i < animSteps; ++i) Anm_UpdateAll();
  Dx_RenderFrame(true, true, true);
  Spr_PurgeDeleted();
  Spr_SnapshotScene();
  Call(Gfx_FrontHooks().snapshotFrameOverlay);
  GlyphStep();
}

void Gfx_ClearScene() {
  if (!g_GraphicsReady) return;
  for (uint32_t i = 0; i < g_SpriteCount; ++i) {
    Sprite* s = g_SpriteList[i];
    if (!Spr_IsDrawableKind(s)) continue;
    // Marked in both states, since drawing may read either one. Purging waits until the loop is
    // over, so the list does not change while it is walked.
    s->state.stateFlags |= kSprStateDeleted;
    s->prevState.stateFlags |= kSprStateDeleted;
    if (auto* pair = static_cast<Sprite*>(s->pair); pair && s->kind == kSprKindColourFilter) {
      pair->flags &= ~kSprFlagProtected;
      pair->state.stateFlags |= kSprStateDeleted;
      pair->prevState.stateFlags |= kSprStateDeleted;
    }
  }
  Spr_PurgeDeleted();
  Spr_SnapshotScene();
  GlyphStep();
}

void Gfx_DrawLayerRange(int32_t lo, int32_t hi) {
  if (!g_GraphicsReady) return;
  Dx_BeginScene();
  Dx_RenderLayerRange(lo, hi);
  Dx_EndScene(false);
}

void Gfx_PresentFrame(PlatWindow*) {
  if (!g_GraphicsReady) return;
  Dx_Present();
}

bool Gfx_PresentRect(const Rect* rect) {
  if (!g_GraphicsReady) return false;
  return Dx_PresentFrameRect((g_OptionWord & kOptFullScreen) != 0, rect);
}

int32_t Gfx_CaptureScene(uint32_t* pixels, int32_t w, int32_t h, int32_t stride) {
  if (!pixels || w <= 0 || h <= 0) return 1;
  // The scene is scaled into the top left w by h pixels of the back buffer, which is why the
  // read-back starts at (0, 0).
  Dx_RenderThumbnailScene(w, h);
  Gfx_CaptureBackBuffer();
  Gfx_ReadBack(pixels, 0, 0, w, h, stride);
  return 1;
}

void Spr_SetCornerMesh(Sprite* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                       int32_t y3) {
  if (!g_GraphicsReady || !s || (g_RenderMode & ~kGfxRenderModeFullScreen) != kGfxRenderModeDirect3D) return;
  const float W = float(s->width), H = float(s->height);
  if (!(W > 0) || !(H > 0)) return;
  // Brings the work corners up to date first, as the offsets are added on top of them. They last
  // until a transform or clip change makes the corners from the base again.
  Dx_BuildSpriteGeometry(s);
  const int32_t n = Dx_TileQuadCount(s);
  for (int32_t k = 0; k < n; ++k) {
    float* p = nullptr;
    const float* own = nullptr;
    if (!Dx_TileCorners(s, k, &p) || !Dx_TileOwnCorners(s, k, &own)) continue;
    // The offsets follow the corner's cell in the sprite's own pixels, so a
    // scaled or turned sprite moves its edges by the offsets asked, as an
    // unscaled one does.
    for (int c = 0; c < 4; ++c) {
      const float col = own[c], row = own[4 + c];
      // Bilinear: the offsets are mixed down the left and right edges by row, then across by col.
      // For a 200 by 100 sprite with x offsets 0, 20, 10 and 30, the point (100, 50) gets lx 5 and
      // rx 25, so it moves by 5 + 100 * 20 / 200 = 15.
      const float lx = float(x0) + row * float(x2 - x0) / H, rx = float(x1) + row * float(x3 - x1) / H;
      const float ly = float(y0) + row * float(y2 - y0) / H, ry = float(y1) + row * float(y3 - y1) / H;
      p[c] += lx + col * (rx - lx) / W;
      p[4 + c] += ly + col * (ry - ly) / W;
    }
  }
}

void Spr_LoadTexturesDefault(Sprite* s) { Spr_LoadTextures(s, 0); }
