// Falling sprites.
//
// [SECTION] State: settings, pieces, the image
// [SECTION] Pieces: respawn, the motion states, projection and fading
// [SECTION] Frame: init, start, EffFall_Update
// [SECTION] Drawing: the two bands
#include "scene/eff_fall.h"

#include <cmath>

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

// About one full turn in radians. The tilt setting counts 3600 to the turn, so 900 gives 1.57.
constexpr float kTiltTurn = 6.28f;
// Perspective scale is 1 / (factor * distance): a distance of 1000 gives about 0.22, and 222 gives
// about 1.
constexpr float kDepthFactor = 0.0045f;
constexpr float kNearScale = 1.2f;
constexpr float kFloorY = 800.0f;
constexpr float kBackDepth = -700.0f;
constexpr int32_t kDefaultSize = 63;
// Texture offsets of the four columns, and equally the four rows, of the frame grid; each cell
// spans 63/256.
constexpr float kCell[4] = {1.0f / 256, 64.0f / 256, 127.0f / 256, 190.0f / 256};
constexpr float kCellSpan = 63.0f / 256;

// All state of the effect. Only the first `live` pieces are started; `active` gates both stepping
// and drawing, and the image is owned here.
struct Fall {
  FallSettings set = {0, 0, 0, 0, 12.0f, kFallPieceMax, 0, kDefaultSize, 0.175f, 20};
  bool active = false;
  int32_t live = 0;
  Sprite* image = nullptr;
  FallingPiece pieces[kFallPieceMax] = {};
};
Fall g_fall;

// Leaves size and the first two spares alone; EffFall_Init sets size itself once the image has
// loaded.
void ResetSettings() {
  FallSettings& s = g_fall.set;
  s.tilt = 0;
  s.fallSpeed = 12.0f;
  s.count = kFallPieceMax;
  s.spare7 = 0;
  s.wind = 0;
  s.spinSpread = 0.175f;
  s.frameInterval = 20;
}

// [SECTION] Pieces
float Centred() { return Sys_RandUnit() - 0.5f; }

// Puts a piece back above the scene, fully transparent. Depth, variant, angle and animation frame
// are kept, so the band chosen from z stays right. With random units in 0..1, x lies within 1000
// of the centre and the default fall speed of 12 varies by 0.2 either way.
void Respawn(FallingPiece& p) {
  const FallSettings& s = g_fall.set;
  p.opacity = 0;
  p.x = Centred() * 2000.0f;
  p.y = -2000.0f * Sys_RandUnit();
  p.vx = p.targetVx = Centred() * 4.0f + static_cast<float>(s.wind);
  p.vy = p.targetVy = Centred() * 0.4f + s.fallSpeed;
  p.state = 0;
  p.visible = 0;
  p.spin = p.spinTarget = Centred() * s.spinSpread;
  p.fastSpinTarget = 3.0f * p.spinTarget;
}

// Closes 2% of the gap per update: from 0 towards 100 the speed goes 2, then 3.96.
void Ease(FallingPiece& p) {
  p.vx += (p.targetVx - p.vx) * 0.02f;
  p.vy += (p.targetVy - p.vy) * 0.02f;
}

// State 0 eases towards the piece's own targets, and 1 pulls it quickly to the bare wind. State 2
// lasts one update and triples the fall target, 3 falls and spins faster, and the default state
// divides the target by three and returns to 0.
void StepMotionState(FallingPiece& p) {
  const float wind = static_cast<float>(g_fall.set.wind);
  const float r = Sys_RandUnit();
  switch (p.state) {
    case 0:
      Ease(p);
      p.spin += (p.spinTarget - p.spin) * 0.02f;
      if (r > 0.5f) p.state = 1;
      break;
    case 1:
      p.vx += (wind - p.vx) * 0.2f;
      p.vy += (p.targetVy - p.vy) * 0.02f;
      p.spin += (p.spinTarget - p.spin) * 0.02f;
      // The rarer case is tested first; behind the 0.9 test it could not be reached. About 1% of
      // updates start a fast fall and 9% return to state 0.
      if (r > 0.99f) {
        p.state = 2;
      } else if (r > 0.9f) {
        p.state = 0;
      }
      break;
    case 2:
      p.targetVy *= 3.0f;
      p.state = 3;
      break;
    case 3:
      Ease(p);
      p.spin += (p.fastSpinTarget - p.spin) * 0.02f;
      // About one update in twenty ends the fast fall.
      if (r > 0.95f) p.state = 4;
      break;
    default:
      p.targetVy /= 3.0f;
      p.state = 0;
      break;
  }
}

// Moves one piece, then projects, fades and places it. c and s are the cosine and sine of the
// tilt, worked out once per update by the caller.
void Step(FallingPiece& p, float c, float s) {
  const FallSettings& set = g_fall.set;
  p.frameTick += 1;
  // The tick is raised before the comparison, so it counts from 1 and an interval of zero or less
  // leaves the frame unchanged.
  if (p.frameTick == p.frameInterval) {
    p.frame = (p.frame + 1) % kFallFrameCount;
    p.frameTick = 0;
  }
  p.x += p.vx;
  p.y += p.vy;
  p.angle += p.spin;
  StepMotionState(p);
  const float r = Sys_RandUnit();
  if (r > 0.994f) {
    p.targetVx = Centred() * 4.0f + static_cast<float>(set.wind);
  } else if (r > 0.986f) {
    p.targetVy = Centred() * 0.4f + set.fallSpeed;
  }
  // Rotates by the tilt, then projects. At tilt 0 the distance is -z: z = -1000 gives k = 0.22 and
  // moves x by a third of its value. At or behind the viewer k is 0, which avoids the division and
  // fails the size test below.
  const float d = -(c * p.z + s * p.y);
  const float k = d > 0 ? 1.0f / (kDepthFactor * d) : 0.0f;
  const float sx = kScreenCentreX + 1.5f * k * p.x;
  const float sy = kScreenCentreY + k * (c * p.y - s * p.z);
  // Fades in while in range, and out once nearer than a distance of about 185 or below the floor.
  // Respawning waits until opacity is used up, so a piece does not vanish abruptly.
  if (k <= kNearScale && p.y <= kFloorY) {
    if (p.opacity < 1.0f) p.opacity += 0.1f;
  } else if (p.opacity > 0) {
    p.opacity -= 0.1f;
  } else {
    Respawn(p);
    return;
  }
  const int32_t ix = static_cast<int32_t>(std::trunc(sx - 32.0f));
  const int32_t iy = static_cast<int32_t>(std::trunc(sy - 32.0f));
  // The margin of 63 keeps pieces that are partly off the left or top edge. The last test drops
  // those farther away than about 3333.
  if (ix >= -63 && ix <= 1023 && iy >= -63 && iy <= 613 && 15.0f * k >= 1.0f) {
    // Steps of 0.1 can overshoot either end, hence the clamp before the value becomes an alpha
    // byte.
    const float a = std::trunc(p.opacity * 255.0f);
    p.visible = 1;
    p.screenX = ix;
    p.screenY = iy;
    p.alpha = a < 0 ? 0 : (a > 255 ? 255 : static_cast<int32_t>(a));
    p.size = 1.5f * k * static_cast<float>(set.size);
  } else {
    p.visible = 0;
  }
}

void DestroyImage() {
  if (g_fall.image) Spr_Destroy(g_fall.image, true);
  g_fall.image = nullptr;
}

}  // namespace

// [SECTION] Frame
void EffFall_Init(const char* name) {
  Fall& f = g_fall;
  // The old image goes even if the new one fails to load; drawing then does nothing. Settings
  // return to their defaults, so parameters must be set after this call.
  DestroyImage();
  ResetSettings();
  f.active = false;
  f.image = name ? Spr_CreateFromDef(name, -1, nullptr, 0, true, nullptr) : nullptr;
  if (!f.image) return;
  f.set.size = kDefaultSize;
  for (FallingPiece& p : f.pieces) p.used = 0;
}

// Speed is given in tenths (120 is 12.0) and spin in thousandths (175 is 0.175). Tilt, size and
// count act from the next update, while the frame interval is read only by EffFall_Start.
bool EffFall_SetParam(int32_t code, int32_t value) {
  FallSettings& s = g_fall.set;
  switch (code) {
    case 0: return true;
    case 1: s.spare1 = value; return true;
    case 2: s.spare2 = value; return true;
    case 3: s.tilt = value; return true;
    case 4: s.fallSpeed = static_cast<float>(value) * 0.1f; return true;
    // The clamp keeps `live`, which follows count, inside the piece array.
    case 5: s.count = value < 0 ? 0 : (value > kFallPieceMax ? kFallPieceMax : value); return true;
    case 7: s.spare7 = value; return true;
    case 8: s.wind = value; return true;
    case 9: s.size = value; return true;
    case 10: s.spinSpread = static_cast<float>(value) / 1000.0f; return true;
    case 11: s.frameInterval = value; return true;
    default: return false;
  }
}

void EffFall_Start() {
  Fall& f = g_fall;
  // A second start must not scatter pieces that are already falling.
  if (f.active) return;
  for (FallingPiece& p : f.pieces) {
    p.used = 0;
    // With a random unit in 0..1, z runs from -1400 to 600. Respawn does not change it.
    p.z = (Sys_RandUnit() - 0.7f) * 2000.0f;
    Respawn(p);
    p.variant = Sys_Random(4);
    p.frameTick = 0;
    p.frame = 0;
    // Varied intervals keep the pieces from changing frames in unison.
    p.frameInterval = Sys_Random(24) + f.set.frameInterval - 12;
  }
  f.live = 0;
  f.active = true;
}

void EffFall_Update() {
  Fall& f = g_fall;
  if (!f.active) return;
  // Pieces join one per update, so a count of 100 takes 100 updates to fill; a lowered count
  // applies at once.
  if (f.live < f.set.count) {
    f.live += 1;
  } else if (f.live > f.set.count) {
    f.live = f.set.count;
  }
  const float a = static_cast<float>(f.set.tilt) * kTiltTurn / 3600.0f;
  const float c = std::cos(a), s = std::sin(a);
  for (int32_t i = 0; i < kFallPieceMax; ++i) {
    FallingPiece& p = f.pieces[i];
    if (i < f.live) {
      if (!p.used) {
        p.used = 1;
        // Chosen once per start, so a piece does not jump between the back and front layers.
        p.band = p.z > kBackDepth ? 1 : 0;
      }
    } else if (!(p.used && p.visible)) {
      // A surplus piece keeps moving while it is visible and then rests, instead of disappearing
      // in mid-air when count is lowered.
      continue;
    }
    if (p.used) Step(p, c, s);
  }
}

// Keeps the image, unlike EffFall_Stop, so EffFall_Start can begin again without a new
// EffFall_Init.
void EffFall_Deactivate() { g_fall.active = false; }

void EffFall_Stop() {
  Fall& f = g_fall;
  f.active = false;
  for (FallingPiece& p : f.pieces) p.used = 0;
  f.live = 0;
  DestroyImage();
}

bool EffFall_IsActive() { return g_fall.active; }
int32_t EffFall_LiveCount() { return g_fall.live; }
const FallSettings& EffFall_Settings() { return g_fall.set; }
const FallingPiece& EffFall_Piece(int32_t index) {
  // An index out of range gives the nearest end piece, so the reference is valid for any value.
  return g_fall.pieces[index < 0 ? 0 : (index >= kFallPieceMax ? kFallPieceMax - 1 : index)];
}
Sprite* EffFall_Image() { return g_fall.image; }

// [SECTION] Drawing
namespace {

void DrawBand(int32_t band, bool mapped) {
  Fall& f = g_fall;
  CGpuDevice* dev = g_Renderer.device;
  if (!f.active || !f.image || !dev) return;
  const int32_t tiles = Spr_TextureCount(f.image);
  // Also protects the modulo below from a zero divisor.
  if (tiles <= 0) return;
  Gfx_SetBlendMode(0);
  for (const FallingPiece& p : f.pieces) {
    if (!p.used || !p.visible || p.band != band) continue;
    // Variants wrap over the textures present: with two, variant 3 uses texture 1.
    CGpuTexture* tex = Spr_GetTexture(f.image, (p.variant & 3) % tiles);
    if (!tex) continue;
    Gfx_SetTexture(tex);
    const float x0 = static_cast<float>(p.screenX), y0 = static_cast<float>(p.screenY);
    const float cx = x0 + p.size / 2, cy = y0 + p.size / 2;
    const float cs = std::cos(p.angle), sn = std::sin(p.angle);
    // Corners run top left, top right, bottom left, bottom right, as the two-triangle strip needs.
    const float xs[4] = {x0, x0 + p.size, x0, x0 + p.size};
    const float ys[4] = {y0, y0, y0 + p.size, y0 + p.size};
    const int32_t frame = p.frame & (kFallFrameCount - 1);
    // Frame 6 is column 2, row 1. Both indexes must stay below 4, so the grid holds at most 16
    // frames.
    const float u = kCell[frame % 4], v = kCell[frame / 4];
    const float us[4] = {u, u + kCellSpan, u, u + kCellSpan};
    const float vs[4] = {v, v, v + kCellSpan, v + kCellSpan};
    const uint32_t colour = (static_cast<uint32_t>(p.alpha & 0xFF) << 24) | 0xFFFFFFu;
    SpriteVertex q[4];
    for (int k = 0; k < 4; ++k) {
      // Turns each corner about the piece's centre, anticlockwise on screen for a positive angle.
      // Mapping comes afterwards, so the rotation works in unmapped coordinates.
      const float dx = xs[k] - cx, dy = ys[k] - cy;
      float x = cx + dx * cs + dy * sn;
      float y = cy - dx * sn + dy * cs;
      if (mapped) {
        x = Gfx_MapX(x);
        y = Gfx_MapY(y);
      }
      q[k] = SpriteVertex{x, y, 0.5f, 1.0f, colour, 0, us[k], vs[k]};
    }
    dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(SpriteVertex));
  }
}

}  // namespace

// Back and front are separate calls so that the caller can draw other things between them.
void EffFall_DrawBack(bool mapped) { DrawBand(0, mapped); }
void EffFall_DrawFront(bool mapped) { DrawBand(1, mapped); }
