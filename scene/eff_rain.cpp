// Rain.
//
// [SECTION] State: settings, drops
// [SECTION] Drops: set-up, respawn, projection
// [SECTION] Frame: EffRain_Update and the pre-advance
// [SECTION] Drawing: the two bands
#include "scene/eff_rain.h"

#include <cmath>

#include "core/base/sys_constants.h"
#include "core/base/sys_util.h"
#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"

// [SECTION] State
namespace {

constexpr float kTiltTurn = 6.28f;  // the tilt is turned with 6.28, not 2 pi
constexpr float kDepthFactor = 0.0045f;
constexpr float kNearScale = 1.2f;
constexpr float kFloorY = 800.0f;
constexpr int32_t kBackDepth = -700;

const RainSettings kDefaults = {0, 0, 0, 10.0f, 256, 200, 100, 90.0f, 10.0f};

struct Rain {
  RainSettings set = kDefaults;
  bool active = false;
  int32_t current = 0;
  RainDrop drops[kRainDropMax] = {};
};
Rain g_rain;

// [SECTION] Drops
void Respawn(RainDrop& d) {
  const RainSettings& s = g_rain.set;
  const float c = (Sys_RandUnit() - 0.5f) * s.spread + s.direction;
  const float y = -500.0f - Sys_RandUnit() * 2000.0f;
  float x = (Sys_RandUnit() - 0.5f) * 2000.0f;
  const float sinC = std::sin(c), cosC = std::cos(c);
  // The start is moved back along the direction, so slanted rain still
  // crosses the middle of the screen; sin c is not 0 here, so tan c is not.
  if (sinC > 0) {
    x += y / std::tan(c);
  } else if (sinC < 0) {
    x -= y / std::tan(c);
  }
  d.onScreen = 0;
  const float h = (Sys_RandUnit() - 0.5f) * 0.4f + s.fallSpeed;
  d.vx = cosC * h;
  d.vy = sinC * h;
  const float w = d.width;
  d.x[0] = x;
  d.y[0] = y;
  d.x[1] = x - d.vx / 3 - sinC * w;
  d.y[1] = y - d.vy / 3 - cosC * w;
  d.x[2] = x - d.vx / 3 + sinC * w;
  d.y[2] = y - d.vy / 3 + cosC * w;
  d.x[3] = x - d.vx;
  d.y[3] = y - d.vy;
}

void SetUp(RainDrop& d) {
  const RainSettings& s = g_rain.set;
  d.used = 0;
  d.z = (Sys_RandUnit() - 0.7f) * 2000.0f;
  d.scale = d.z < 0 ? 1.0f / (-d.z * kDepthFactor) : 0.0f;
  d.length = Sys_Random(s.lengthRange) + s.lengthRange / 2;
  d.width = static_cast<float>(Sys_Random(s.widthRange) + s.widthRange / 2) / 100.0f;
  Respawn(d);
}

void PutInUse(RainDrop& d) {
  d.used = 1;
  if (d.z <= kBackDepth) {
    d.band = kRainBandBack;
    d.brightness = Sys_Random(78) + 50;
  } else {
    d.band = kRainBandFront;
    d.brightness = Sys_Random(50) + 100;
  }
}

struct Tilt {
  bool on;
  float c, s;
};
Tilt TiltOf(int32_t tilt) {
  const float t = static_cast<float>(tilt) * kTiltTurn / 3600.0f;
  return Tilt{tilt != 0, std::cos(t), std::sin(t)};
}

// Projects point k with the tilt form; returns its scale.
float ProjectTilted(RainDrop& d, int k, const Tilt& t) {
  const float depth = -t.c * d.z - t.s * d.y[k];
  const float s = depth > 0 ? 1.0f / (depth * kDepthFactor) : 0.0f;
  d.sx[k] = 1.5f * s * d.x[k] + kScreenCentreX;
  d.sy[k] = (t.c * d.y[k] - t.s * d.z) * s + kScreenCentreY;
  return s;
}

// The screen points of a frame; returns the scale that decides a respawn.
float Project(RainDrop& d, const Tilt& t) {
  if (!t.on) {
    for (int k = 0; k < 4; ++k) {
      d.sx[k] = 1.5f * d.scale * d.x[k] + kScreenCentreX;
      d.sy[k] = d.scale * d.y[k] + kScreenCentreY;
    }
    return d.scale;
  }
  float tail = 0;
  for (int k = 0; k < 4; ++k) tail = ProjectTilted(d, k, t);
  return tail;
}

bool Inside(float x, float y) { return x > 0 && x < kScreenWidth && y > 0 && y < kScreenHeight; }

void Move(RainDrop& d, float steps) {
  for (int k = 0; k < 3; ++k) {
    d.x[k] += steps * d.vx;
    d.y[k] += steps * d.vy;
  }
}

void PreAdvance(int32_t n) {
  Rain& r = g_rain;
  r.current = r.set.count;
  const Tilt t = TiltOf(r.set.tilt);
  const float steps = static_cast<float>(n);
  for (int32_t i = 0; i < r.current; ++i) {
    RainDrop& d = r.drops[i];
    if (!d.used) PutInUse(d);
    Move(d, steps);
    d.x[3] = d.x[0] - d.vx;
    d.y[3] = d.y[0] - d.vy;
    float s = 0;
    for (int k = 3; k >= 0; --k) s = ProjectTilted(d, k, t);  // ends with the head's scale
    if (s > kNearScale || d.y[0] > kFloorY) {
      Respawn(d);
      continue;
    }
    d.onScreen = (s > 0 && Inside(d.sx[0], d.sy[0])) ? 1 : 0;
  }
}

}  // namespace

// [SECTION] Frame
void EffRain_Init() {
  g_rain.set = kDefaults;
  g_rain.active = false;
  g_rain.current = 0;
  for (RainDrop& d : g_rain.drops) d.used = 0;
}

bool EffRain_SetParam(int32_t code, int32_t value) {
  RainSettings& s = g_rain.set;
  switch (code) {
    case 0: return true;
    case 1: s.spare1 = value; return true;
    case 2: s.spare2 = value; return true;
    case 3: s.tilt = value; return true;
    case 4: s.fallSpeed = static_cast<float>(value) * 0.1f; return true;
    case 5: s.count = value < 0 ? 0 : (value > kRainDropMax ? kRainDropMax : value); return true;
    case 7: s.lengthRange = value; return true;
    case 8: s.widthRange = value; return true;
    case 9: s.direction = static_cast<float>(900 - static_cast<int64_t>(value)) / 3600.0f * kTwoPi; return true;
    case 10: s.spread = static_cast<float>(value) / 3600.0f * kTwoPi; return true;
    default: return false;
  }
}

void EffRain_Start(int32_t preAdvance) {
  Rain& r = g_rain;
  if (r.active) return;
  for (RainDrop& d : r.drops) SetUp(d);
  r.current = 0;
  if (preAdvance != 0) PreAdvance(preAdvance);
  r.active = true;
}

void EffRain_Update() {
  Rain& r = g_rain;
  if (!r.active) return;
  if (r.current < r.set.count) {
    r.current += 1;
  } else if (r.current > r.set.count) {
    r.current = r.set.count;
  }
  const Tilt t = TiltOf(r.set.tilt);
  for (int32_t i = 0; i < kRainDropMax; ++i) {
    RainDrop& d = r.drops[i];
    if (i >= r.current && !(d.used && d.onScreen)) continue;
    if (!d.used) PutInUse(d);
    d.x[3] = d.x[0];
    d.y[3] = d.y[0];
    Move(d, 1.0f);
    const float s = Project(d, t);
    if (s > kNearScale || d.y[0] > kFloorY) {
      Respawn(d);
      continue;
    }
    d.onScreen = (Inside(d.sx[0], d.sy[0]) || Inside(d.sx[3], d.sy[3])) ? 1 : 0;
  }
}

void EffRain_Deactivate() { g_rain.active = false; }

void EffRain_Stop() {
  g_rain.active = false;
  for (RainDrop& d : g_rain.drops) d.used = 0;
  g_rain.current = 0;
}

bool EffRain_IsActive() { return g_rain.active; }
int32_t EffRain_CurrentCount() { return g_rain.current; }
const RainSettings& EffRain_Settings() { return g_rain.set; }
const RainDrop& EffRain_Drop(int32_t index) {
  return g_rain.drops[index < 0 ? 0 : (index >= kRainDropMax ? kRainDropMax - 1 : index)];
}

// [SECTION] Drawing
namespace {

// Drops are sent in batches of independent triangles: the same two
// triangles per drop as one strip each, without ten thousand calls a frame.
constexpr int32_t kBatchDrops = 1;

void DrawBand(int32_t band, bool mapped) {
  Rain& r = g_rain;
  CGpuDevice* dev = g_Renderer.device;
  if (!r.active || !dev) return;
  Gfx_SetTexture(nullptr);
  Gfx_SetBlendMode(kRainBlend);
  SpriteVertex batch[kBatchDrops * 6];
  int32_t n = 0;
  auto flush = [&] {
    if (n > 0) dev->DrawPrimitiveUP(GPUPT_TRIANGLELIST, static_cast<uint32_t>(n * 2), batch, sizeof(SpriteVertex));
    n = 0;
  };
  for (const RainDrop& d : r.drops) {
    if (!d.used || !d.onScreen || d.band != band) continue;
    const uint32_t c = static_cast<uint32_t>(d.brightness & 0xFF) * 0x01010101u;
    SpriteVertex q[4];
    for (int k = 0; k < 4; ++k) {
      float x = d.sx[k], y = d.sy[k];
      if (mapped) {
        x = Gfx_MapX(x);
        y = Gfx_MapY(y);
      }
      q[k] = SpriteVertex{x, y, 0.0f, 1.0f, c, 0, 0.0f, 0.0f};
    }
    SpriteVertex* v = &batch[n * 6];
    v[0] = q[0]; v[1] = q[1]; v[2] = q[2];
    v[3] = q[1]; v[4] = q[2]; v[5] = q[3];
    if (++n == kBatchDrops) flush();
  }
  flush();
}

}  // namespace

void EffRain_DrawBack(bool mapped) { DrawBand(kRainBandBack, mapped); }
void EffRain_DrawFront(bool mapped) { DrawBand(kRainBandFront, mapped); }
