// Snow.
//
// [SECTION] State: settings, flakes, the image
// [SECTION] Flakes: respawn, projection, screen placement
// [SECTION] Frame: load, start, the pre-roll, EffSnow_Update
// [SECTION] Drawing: the two bands
#include "scene/eff_snow.h"

#include <cmath>

#include "core/base/clock_engine.h"
#include "core/base/sys_constants.h"
#include "core/base/sys_util.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_render.h"
#include "scene/spr_factory.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"

// [SECTION] State
namespace {

constexpr float kTiltTurn = 6.28f;
constexpr float kDepthFactor = 0.0045f;
constexpr float kFloorY = 800.0f;
constexpr float kBackDepth = -700.0f;
constexpr int32_t kPreRollFrames = 100;
constexpr float kHalfFlake = 16.0f;

const SnowSettings kDefaults = {0, 12.0f, 256, 0, 12.0f};

struct Snow {
  Sprite* image = nullptr;
  int32_t imageW = 0, imageH = 0;
  float uv[8] = {0, 1, 0, 1, 0, 0, 1, 1};
  bool active = false;
  SnowSettings set = kDefaults;
  int32_t live = 0;
  int32_t globalAlpha = 255;
  uint32_t startTime = 0;
  SnowFlake flakes[kSnowFlakeMax] = {};
};
Snow g_snow;

// [SECTION] Flakes
void Respawn(SnowFlake& f) {
  f.x = 2000.0f * (Sys_RandUnit() - 0.5f);
  f.y = -500.0f - 2000.0f * Sys_RandUnit();
  f.vx = f.targetVx = 4.0f * (Sys_RandUnit() - 0.5f);
  f.vy = f.targetVy = g_snow.set.fallSpeed + 0.4f * (Sys_RandUnit() - 0.5f);
  f.fade = 0;
  f.visible = 0;
}

void PutInUse(SnowFlake& f) {
  f.used = 1;
  f.band = f.z > kBackDepth ? 1 : 0;
}

struct Projection {
  float factor;
  float x, y;
};

Projection Project(const SnowFlake& f) {
  const float t = static_cast<float>(g_snow.set.tilt) * kTiltTurn / 3600.0f;
  const float c = std::cos(t), s = std::sin(t);
  const float d = -(c * f.z + s * f.y);
  const float k = d > 0 ? 1.0f / (kDepthFactor * d) : 0.0f;
  return Projection{k, kScreenCentreX + 1.5f * k * f.x, kScreenCentreY + k * (c * f.y - s * f.z)};
}

int32_t SizeClass(float factor) {
  const float k = std::trunc(15.0f * factor);
  return k < 0 ? 0 : (k > 9 ? 9 : static_cast<int32_t>(k));
}

int32_t ClampByte(float v) {
  const float t = std::trunc(v);
  return t < 0 ? 0 : (t > 255 ? 255 : static_cast<int32_t>(t));
}

// Screen position, alpha and visibility; needClass adds the per-frame rule
// that a flake of size class 0 is not shown.
void Place(SnowFlake& f, const Projection& p, bool needClass) {
  f.screenX = static_cast<int32_t>(std::trunc(p.x - kHalfFlake));
  f.screenY = static_cast<int32_t>(std::trunc(p.y - kHalfFlake));
  f.alpha = ClampByte(f.fade * 255.0f);
  const int32_t k = SizeClass(p.factor);
  const bool inside = f.screenX >= -31 && f.screenX <= 1023 && f.screenY >= -31 && f.screenY <= 613;
  f.visible = (inside && (!needClass || k > 0)) ? 1 : 0;
  if (f.visible) f.size = static_cast<float>((k + 1) * g_snow.imageW) / 10.0f;
}

// True when the flake was respawned (its step ends).
bool FadeOrRespawn(SnowFlake& f, const Projection& p) {
  if (p.factor > g_snow.set.nearLimit || f.y > kFloorY) {
    if (f.fade > 0) {
      f.fade -= 0.1f;
      return false;
    }
    Respawn(f);
    return true;
  }
  return false;
}

void PreRoll(int32_t n) {
  Snow& s = g_snow;
  s.live = s.set.count;
  const float steps = static_cast<float>(n);
  for (int32_t i = 0; i < kSnowFlakeMax; ++i) {
    SnowFlake& f = s.flakes[i];
    if (i < s.live && !f.used) PutInUse(f);
    f.x += steps * f.vx;
    f.y += steps * f.vy;
    f.vx += (f.targetVx - f.vx) * 0.02f * steps;
    f.vy += (f.targetVy - f.vy) * 0.02f * steps;
    const Projection p = Project(f);
    if (p.factor > s.set.nearLimit || f.y > kFloorY) {
      if (FadeOrRespawn(f, p)) continue;
    } else {
      f.fade = 1.0f;
    }
    Place(f, p, false);
  }
}

void DestroyImage() {
  if (g_snow.image) Spr_Destroy(g_snow.image, true);
  g_snow.image = nullptr;
}

}  // namespace

// [SECTION] Frame
void EffSnow_Load(const char* name) {
  Snow& s = g_snow;
  DestroyImage();
  s.set = kDefaults;
  s.active = false;
  s.image = name ? Spr_CreateFromDef(name, -1, nullptr, 0, true, nullptr) : nullptr;
  if (!s.image) return;
  Spr_GetSize(s.image, &s.imageW, &s.imageH);
  Dx_BuildSpriteGeometry(s.image);
  float uv[8];
  if (Dx_TileTexCoords(s.image, 0, uv)) {
    for (int k = 0; k < 8; ++k) s.uv[k] = uv[k];
  }
  for (SnowFlake& f : s.flakes) f.used = 0;
}

bool EffSnow_SetParam(int32_t code, int32_t value) {
  SnowSettings& s = g_snow.set;
  switch (code) {
    case 0: case 1: case 2: return true;
    case 3: s.tilt = value; return true;
    case 4: s.fallSpeed = static_cast<float>(value) * 0.1f; return true;
    case 5: s.count = value < 0 ? 0 : (value > kSnowFlakeMax ? kSnowFlakeMax : value); return true;
    case 7: s.fadeInMs = value; return true;
    case 8: s.nearLimit = static_cast<float>(value) * 0.1f; return true;
    default: return false;
  }
}

void EffSnow_Start() {
  Snow& s = g_snow;
  if (s.active) return;
  for (SnowFlake& f : s.flakes) {
    f.used = 0;
    f.z = 2000.0f * (Sys_RandUnit() - 0.7f);
    f.size = static_cast<float>(s.imageW);
    Respawn(f);
  }
  s.live = 0;
  // A negative fade-in time counts as none: it would keep the snow hidden.
  if (s.set.fadeInMs > 0) {
    PreRoll(kPreRollFrames);
    s.globalAlpha = 0;
    s.startTime = Sys_GetGameTime();
  } else {
    s.globalAlpha = 255;
  }
  s.active = true;
}

void EffSnow_Update() {
  Snow& s = g_snow;
  if (!s.active) return;
  if (s.live < s.set.count) {
    s.live += 1;
  } else {
    s.live = s.set.count;
  }
  for (int32_t i = 0; i < kSnowFlakeMax; ++i) {
    SnowFlake& f = s.flakes[i];
    if (i < s.live) {
      if (!f.used) PutInUse(f);
    } else if (!(f.used && f.visible)) {
      continue;
    }
    f.x += f.vx;
    f.y += f.vy;
    f.vx += (f.targetVx - f.vx) * 0.02f;
    f.vy += (f.targetVy - f.vy) * 0.02f;
    const float r = Sys_RandUnit();
    if (r > 0.994f) {
      f.targetVx = 4.0f * (Sys_RandUnit() - 0.5f);
    } else if (r > 0.986f) {
      f.targetVy = s.set.fallSpeed + 0.4f * (Sys_RandUnit() - 0.5f);
    }
    const Projection p = Project(f);
    if (p.factor > s.set.nearLimit || f.y > kFloorY) {
      if (FadeOrRespawn(f, p)) continue;
    } else if (f.fade < 1.0f) {
      f.fade += 0.1f;
    }
    Place(f, p, true);
  }
  if (s.set.fadeInMs > 0 && s.globalAlpha < 255) {
    const int64_t elapsed = static_cast<int32_t>(Sys_GetGameTime() - s.startTime);
    const int32_t a = elapsed <= 0 ? 0 : (elapsed >= s.set.fadeInMs ? 255 : MulDiv(int32_t(elapsed), 255, s.set.fadeInMs));
    s.globalAlpha = a < 0 ? 0 : (a > 255 ? 255 : a);
  }
}

void EffSnow_Deactivate() { g_snow.active = false; }

void EffSnow_Stop() {
  Snow& s = g_snow;
  s.active = false;
  for (SnowFlake& f : s.flakes) f.used = 0;
  s.live = 0;
  DestroyImage();
}

bool EffSnow_IsActive() { return g_snow.active; }
int32_t EffSnow_LiveCount() { return g_snow.live; }
int32_t EffSnow_GlobalAlpha() { return g_snow.globalAlpha; }
const SnowSettings& EffSnow_Settings() { return g_snow.set; }
const SnowFlake& EffSnow_Flake(int32_t index) {
  return g_snow.flakes[index < 0 ? 0 : (index >= kSnowFlakeMax ? kSnowFlakeMax - 1 : index)];
}
Sprite* EffSnow_Image() { return g_snow.image; }

// [SECTION] Drawing
namespace {

void DrawBand(int32_t band, bool mapped) {
  Snow& s = g_snow;
  CGpuDevice* dev = g_Renderer.device;
  if (!s.active || !s.image || !dev) return;
  CGpuTexture* tex = Spr_GetTexture(s.image, 0);
  if (!tex) return;
  Gfx_SetBlendMode(0);
  Gfx_SetTexture(tex);
  for (const SnowFlake& f : s.flakes) {
    if (!f.used || !f.visible || f.band != band) continue;
    int32_t a = f.alpha;
    if (s.globalAlpha < 255) {
      a = s.globalAlpha * f.alpha / 255;
      if (a > 255) a = 255;
    }
    const uint32_t c = (static_cast<uint32_t>(a & 0xFF) << 24) | 0xFFFFFFu;
    const float x0 = static_cast<float>(f.screenX), y0 = static_cast<float>(f.screenY);
    const float xs[4] = {x0, x0 + f.size, x0, x0 + f.size};
    const float ys[4] = {y0, y0, y0 + f.size, y0 + f.size};
    SpriteVertex v[4];
    for (int k = 0; k < 4; ++k) {
      const float x = mapped ? Gfx_MapX(xs[k]) : xs[k];
      const float y = mapped ? Gfx_MapY(ys[k]) : ys[k];
      v[k] = SpriteVertex{x, y, 0.5f, 1.0f, c, 0, s.uv[k], s.uv[4 + k]};
    }
    dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, v, sizeof(SpriteVertex));
  }
}

}  // namespace

void EffSnow_DrawBack(bool mapped) { DrawBand(0, mapped); }
void EffSnow_DrawFront(bool mapped) { DrawBand(1, mapped); }
