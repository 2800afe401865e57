// The two-phase screen effect (see the header).
#include "scene/fx2_effect.h"

#include <algorithm>
#include <cmath>

#include "core/base/clock_engine.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_capture.h"
#include "scene/gfx_render.h"
#include "scene/fx2_region.h"
#include "scene/spr_store.h"
#include "scene/trans_core.h"

// Blends the captured new frame over the old one with two timed shapes. Gfx_StartScreenEffect
// stores the kinds and times in the globals below and captures the tiles; each
// Gfx_StepScreenEffect then builds a region from the elapsed time and draws it, until it returns 1
// and Gfx_EndScreenEffect puts up the plain scene. Within a region, list 1 holds the first shape,
// list 2 the second and list 3 their sum, which is what gets drawn. Steps rely on the globals, so
// a start must come first.
int32_t g_EffectInKind = 0;
int32_t g_EffectOutKind = 0;
int32_t g_EffectInTime = 0;
int32_t g_EffectEndTime = 0;
uint32_t g_EffectStart = 0;
uint32_t g_EffectOutStart = 0;

namespace {

constexpr float kHalf = 128.0f;
constexpr uint32_t kBlendTextured = 0x30000;
constexpr float kTexel = 1.0f / kTransTileTexSize;

struct TileRect {
  float l, t, r, b;
};

TileRect TileAt(int32_t i) {
  // Tiles are numbered row by row. The far edges are cut at the screen size, so the last column
  // and row can be smaller than a full step.
  const int32_t x0 = (i % kTransTileColumns) * kTransTileStep, y0 = (i / kTransTileColumns) * kTransTileStep;
  return TileRect{float(x0), float(y0), float(std::min(x0 + kTransTileStep, kScreenWidth)),
                  float(std::min(y0 + kTransTileStep, kScreenHeight))};
}

RectPiece PieceOf(int32_t i, float l, float t, float r, float b) {
  RectPiece p;
  p.left = l, p.top = t, p.right = r, p.bottom = b;
  p.texture = g_TransitionTiles.setB[i];
  p.tile = i;
  return p;
}

// trunc(span * P / T), the product in extended precision stored as a float.
int32_t Front(int32_t span, int32_t P, int32_t T) {
  // A phase without length counts as complete, which also avoids dividing by zero. Otherwise a
  // span of 1152 at 250 of 500 ms gives 576.
  if (T <= 0) return span;
  const float f = float(static_cast<long double>(span) * P / T);
  return int32_t(f);
}

// A band [lo, hi) along x (or y) with value = slope * (pos - origin), plus a
// swept part [sweptLo, sweptHi) at 128.
void AddSweep(RectRegion* region, int list, bool vertical, float lo, float hi, float origin, float slope, float sweptLo,
              float sweptHi) {
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    const TileRect t = TileAt(i);
    // Clips the tile to the band along the sweep axis; a tile outside it ends up with a0 >= a1 and
    // adds nothing.
    const float a0 = std::max(lo, vertical ? t.t : t.l), a1 = std::min(hi, vertical ? t.b : t.r);
    if (a0 < a1) {
      RectPiece p = vertical ? PieceOf(i, t.l, a0, t.r, a1) : PieceOf(i, a0, t.t, a1, t.b);
      // Values are taken at the clipped edges, so the ramp runs on unbroken across tile borders.
      // For kind 2 with its front at 576, the value is 128 at x 448, 64 at 512 and 0 at 576.
      const float v0 = slope * (a0 - origin), v1 = slope * (a1 - origin);
      if (vertical) {
        p.valueTL = p.valueTR = v0;
        p.valueBL = p.valueBR = v1;
      } else {
        p.valueTL = p.valueBL = v0;
        p.valueTR = p.valueBR = v1;
      }
      region->Add(list, p);
    }
  }
  // Early in a sweep nothing is fully passed yet: a front at 100 puts the end of the swept part at
  // -28.
  if (!(sweptLo < sweptHi)) return;
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    const TileRect t = TileAt(i);
    const float a0 = std::max(sweptLo, vertical ? t.t : t.l), a1 = std::min(sweptHi, vertical ? t.b : t.r);
    if (!(a0 < a1)) continue;
    RectPiece p = vertical ? PieceOf(i, t.l, a0, t.r, a1) : PieceOf(i, a0, t.t, a1, t.b);
    p.valueTL = p.valueTR = p.valueBL = p.valueBR = kHalf;
    region->Add(list, p);
  }
}

bool Ready() { return g_GraphicsReady != 0; }

}  // namespace

void Fx2_AddWhole(RectRegion* region, int list, float value) {
  for (int32_t i = 0; i < kTransTileCount; ++i) {
    const TileRect t = TileAt(i);
    RectPiece p = PieceOf(i, t.l, t.t, t.r, t.b);
    p.valueTL = p.valueTR = p.valueBL = p.valueBR = value;
    region->Add(list, p);
  }
}

void Fx2_AddShape(RectRegion* region, int list, int32_t kind, int32_t P, int32_t T) {
  const float W = float(kScreenWidth), H = float(kScreenHeight);
  switch (kind) {
    case 1:
      Fx2_AddWhole(region, list, T > 0 ? kHalf * float(P) / float(T) : kHalf);
      break;
    case 2: {
      // The front travels past the swept area by the band's width: at the end it stands at 1152,
      // with the swept part reaching 1024.
      const float X = float(Front(1152, P, T));
      AddSweep(region, list, false, X - 128, X, X, -1.0f, 0, X - 128);
      break;
    }
    case 3: {
      // Mirror of kind 2: the front L moves left from the right edge, with value 0 at L and 128 at
      // L + 128.
      const float L = W - float(Front(1152, P, T));
      AddSweep(region, list, false, L, L + 128, L, 1.0f, L + 128, W);
      break;
    }
    case 4: {
      const float Y = float(Front(742, P, T));
      AddSweep(region, list, true, Y - 128, Y, Y, -1.0f, 0, Y - 128);
      break;
    }
    case 5: {
      const float T0 = H - float(Front(742, P, T));
      AddSweep(region, list, true, T0, T0 + 128, T0, 1.0f, T0 + 128, H);
      break;
    }
    default:
      break;
  }
}

uint32_t Gfx_StartScreenEffect(int32_t inKind, int32_t outKind, int32_t inTime, int32_t outDelay, int32_t flags) {
  if (!Ready()) return 0;
  g_EffectInKind = inKind;
  g_EffectOutKind = outKind;
  g_EffectInTime = inTime;
  // The second shape starts outDelay after the first and also lasts inTime. With 500 and 200 it
  // runs from 200 to 700.
  g_EffectEndTime = inTime + outDelay;
  Dx_CaptureToTiles(1);
  if (flags & kTransFlagAccumulate) Sys_AccumulatePlayTime();
  g_EffectStart = Sys_GetGameTime();
  g_EffectOutStart = g_EffectStart + uint32_t(outDelay);
  return g_EffectStart;
}

void Fx2_BuildFrame(RectRegion* region, uint32_t now) {
  // Unsigned subtraction survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms. A time
  // before the start turns negative and is raised to 0 below.
  const int32_t e = int32_t(now - g_EffectStart);
  const int32_t T = g_EffectInTime;
  if (e <= T) {
    Fx2_AddShape(region, 1, g_EffectInKind, std::max(e, 0), T);
  } else {
    Fx2_AddWhole(region, 1, kHalf);
  }
  const int32_t q = int32_t(now - g_EffectOutStart);
  // Until the second shape starts, list 2 stays empty and Combine passes list 1 through unchanged.
  // The min holds the shape at its final state after T.
  if (q > 0) Fx2_AddShape(region, 2, g_EffectOutKind, std::min(q, std::max(T, 0)), T);
  region->Combine();
  region->Rewind();
}

int32_t Gfx_StepScreenEffect(uint32_t now) {
  if (!Ready()) return 1;
  const int32_t e = int32_t(now - g_EffectStart);
  // The frame at exactly the end time is still drawn; the one after it reports done.
  if (g_EffectEndTime <= 0 || e > g_EffectEndTime) return 1;
  RectRegion region;
  Fx2_BuildFrame(&region, now);
  // Without a device nothing is drawn, yet the effect still runs for its full time.
  if (!g_Renderer.device) return 0;
  Dx_BeginScene();
  Gfx_SetBlendMode(kBlendTextured);
  Dx_DrawTransitionTiles(true);
  while (const RectPiece* p = region.Next(3)) {
    const float tx = float((p->tile % kTransTileColumns) * kTransTileStep);
    const float ty = float((p->tile / kTransTileColumns) * kTransTileStep);
    // The value becomes the alpha of a white vertex: 128 gives 0x80FFFFFF.
    auto colour = [](float v) { return (uint32_t(std::clamp(int32_t(v), 0, 255)) << 24) | 0xFFFFFFu; };
    const uint32_t c[4] = {colour(p->valueTL), colour(p->valueTR), colour(p->valueBL), colour(p->valueBR)};
    // Texture coordinates are relative to the tile and shifted by one texel, so a tile's left edge
    // samples at 1 * kTexel.
    Dx_DrawQuad(p->left, p->top, p->right, p->bottom, (p->left - tx + 1) * kTexel, (p->top - ty + 1) * kTexel,
                (p->right - tx + 1) * kTexel, (p->bottom - ty + 1) * kTexel, c, p->texture);
  }
  Gfx_SetTexture(nullptr);
  Trans_FinishFrame();
  return 0;
}

void Gfx_EndScreenEffect() {
  if (!Ready()) return;
  Trans_DrawSceneFrame();
  Spr_PurgeDeleted();
  Spr_SnapshotScene();
  if (auto fn = Trans_Services().releaseGlyphs) fn();
}
