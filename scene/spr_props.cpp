// Sprite property interface.
//
// [SECTION] Helpers: readiness, saturating adds, angles, packed colour
// [SECTION] Position: plain, chain and referrer forms, presets
// [SECTION] Scale
// [SECTION] Rotation
// [SECTION] Alpha: alpha and master alpha
// [SECTION] Colour
// [SECTION] Centre
// [SECTION] Source, clip
// [SECTION] Zoom centre
// [SECTION] Raster
// [SECTION] Visibility
// [SECTION] Pixels: rectangles into the sprite's graphic
// [SECTION] Quads
#include "scene/spr_props.h"

#include "core/base/sys_constants.h"
#include "graphics/gfx_device.h"

#include <cmath>
#include <cstdint>
#include <limits>

// [SECTION] Helpers

namespace {

// A true result also proves s is not null, so callers dereference it right after the test.
bool Ready(const Sprite* s) { return s && g_GraphicsReady; }

// Integer properties are stored as given; repeated shifts must not overflow.
int32_t AddSat(int32_t a, int64_t b) {
  // The sum is taken in 64 bits, so it cannot wrap before it is compared with the 32-bit limits:
  // 2147483647 + 10 stays at 2147483647.
  int64_t r = static_cast<int64_t>(a) + b;
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// b is widened before it is negated because the lowest int32_t has no positive counterpart in 32
// bits.
int32_t SubSat(int32_t a, int32_t b) { return AddSat(a, -static_cast<int64_t>(b)); }

uint32_t ClampByte(int64_t v) {
  if (v <= 0) return 0;
  if (v > 255) return 255;
  return static_cast<uint32_t>(v);
}

bool IsPolygon(const Sprite* s) { return Spr_BlendFamily(s->blend) == kSprBlendFamilyPolygon; }

// Gives the alpha byte that is drawn. With the master flag set, the two alphas are multiplied as
// fractions of 255: 128 with master 128 gives 16384 / 255 = 64. Without the flag the stored master
// value has no effect.
uint32_t EffectiveAlpha(const Sprite* s) {
  const SpriteState& st = s->state;
  if (s->flags & kSprFlagMasterAlpha) {
    // Both signs are tested before multiplying, since two negative values would give a positive
    // product: -255 and -255 would come out as fully opaque.
    if (st.alpha < 0 || st.masterAlpha < 0) return 0;
    return ClampByte(static_cast<int64_t>(st.alpha) * st.masterAlpha / 255);
  }
  return ClampByte(st.alpha);
}

// Expects a in 0 to 255; higher bits would be lost in the shift and leave an unrelated alpha.
uint32_t WithAlpha(uint32_t argb, uint32_t a) { return (argb & 0x00FFFFFFu) | (a << 24); }

// Multiplies the colour's own alpha by a / 255 and keeps its RGB. With a = 128 and an own alpha of
// 200 the result is 25600 / 255 = 100. As long as a is at most 255, the product fits the top byte.
uint32_t ScaledAlpha(uint32_t argb, uint32_t a) {
  return WithAlpha(argb, a * (argb >> 24) / 255);
}

// Derives the drawn corner colours from quadBase, which keeps the unscaled input. Scaling
// quadColour in place would lose the original: after a fade to alpha 0 no later alpha could bring
// it back.
void RecomputeQuadColours(Sprite* s, uint32_t a) {
  if (!s->geom || s->count <= 0) return;
  uint32_t n = static_cast<uint32_t>(s->count);
  // The arrays are walked with n, so a count above the maximum must not carry the loop past the
  // last quad.
  if (n > kSprMaxQuads) n = kSprMaxQuads;
  for (uint32_t q = 0; q < n; ++q)
    for (int c = 0; c < 4; ++c) s->geom->quadColour[q][c] = ScaledAlpha(s->geom->quadBase[q][c], a);
}

// Rebuilds the packed ARGB from the unclamped state, so it has to run after the new values are
// stored. A red of 300 is packed as 255 while the state keeps 300. Quad colours depend on alpha
// but not on the sprite's RGB, which is why colour changes pass false and skip that loop.
void Repack(Sprite* s, bool alphaChanged) {
  const SpriteState& st = s->state;
  uint32_t a = EffectiveAlpha(s);
  s->state.argb = a << 24 | ClampByte(st.red) << 16 | ClampByte(st.green) << 8 | ClampByte(st.blue);
  if (alphaChanged && IsPolygon(s)) RecomputeQuadColours(s, a);
}

template <typename Fn>
void ForChildren(Sprite* s, uint32_t bit, Fn fn) {
  // The inherit bit is tested on the child, not the parent. A child without it is skipped together
  // with its own subtree, because the recursion happens inside fn. Empty slots are passed over.
  for (uint32_t i = 0; i < s->childCount; ++i) {
    Sprite* c = s->children[i];
    if (c && (c->inherit & bit)) fn(c);
  }
}

// Absolute-form transient rule.
template <typename T>
void SetTransient(T& transient, T newValue, T oldValue, bool on) {
  // Must run before the property itself is overwritten, as it needs the old value. It keeps value
  // minus transient equal to the permanent value: moving 100 to 130 with a transient part of 0
  // gives 30, and 130 - 30 is still 100.
  if (on)
    transient += newValue - oldValue;
  else
    transient = 0;
}

void SetTransientInt(int32_t& transient, int32_t newValue, int32_t oldValue, bool on) {
  // Integer form of the same rule. The difference is widened first because two int32_t values can
  // lie further apart than int32_t can hold.
  transient = on ? AddSat(transient, static_cast<int64_t>(newValue) - oldValue) : 0;
}

// A chain can only be as long as the sprites that exist; this bound keeps a
// damaged link from looping forever.
constexpr uint32_t kMaxChainWalk = 4096;

}  // namespace

float Spr_NormaliseAngle(float degrees) {
  if (!std::isfinite(degrees)) return 0.0f;
  if (degrees >= 0.0f && degrees < 360.0f) return degrees;
  // fmod is exact, so this equals adding or subtracting 360 as often as
  // needed, without a loop that a huge value would keep busy.
  double r = std::fmod(static_cast<double>(degrees), 360.0);
  // fmod keeps the sign of its input, so -90 arrives here as -90 and becomes 270.
  if (r < 0.0) r += 360.0;
  float f = static_cast<float>(r);
  // Rounding to float can reach the excluded upper end: -0.000001 becomes 359.999999 as a double,
  // and the nearest float is 360. It is folded to 0 so that the range stays half-open.
  if (f >= 360.0f || f < 0.0f) f = 0.0f;
  return f;
}

void Spr_UpdatePackedColour(Sprite* s) {
  // Passes true because this function cannot tell which part of the state its caller changed. It
  // works without the graphics check.
  if (s) Repack(s, true);
}

// [SECTION] Position

namespace {

// Relative move of one sprite, without children. When transient is false the transient part stays,
// so the permanent part moves: x 130 with a transient part of 30 (permanent 100), shifted by 10,
// becomes 140 and 30 (permanent 110).
void MoveSelf(Sprite* s, float dx, float dy, bool transient) {
  if (transient) {
    s->state.xTransient += dx;
    s->state.yTransient += dy;
  }
  s->state.x += dx;
  s->state.y += dy;
  s->dirty |= kSprDirtyPos;
}

void PlaceSelf(Sprite* s, float x, float y, bool transient) {
  // Both transient parts are updated while x and y still hold the old position; after the
  // assignments below the difference would be 0.
  SetTransient(s->state.xTransient, x, s->state.x, transient);
  SetTransient(s->state.yTransient, y, s->state.y, transient);
  s->state.x = x;
  s->state.y = y;
  s->dirty |= kSprDirtyPos;
}

// Goes through the public shift, so each inheriting child passes the move on to its own inheriting
// children before it moves itself.
void ShiftChildren(Sprite* s, float dx, float dy, bool transient) {
  ForChildren(s, kSprInheritPos, [&](Sprite* c) { Spr_ShiftPos(c, dx, dy, transient); });
}

// The sprites after `s` in its chain, each with its following children.
void ShiftChainAfter(Sprite* s, float dx, float dy, bool transient) {
  uint32_t walked = 0;
  // Stops at the end of the chain or on coming back to s, so a chain closed into a ring does not
  // move its starting sprite twice. The walk count covers a loop that does not contain s.
  for (Sprite* p = s->chainNext; p && p != s && walked < kMaxChainWalk; p = p->chainNext, ++walked) {
    ShiftChildren(p, dx, dy, transient);
    MoveSelf(p, dx, dy, transient);
  }
}

}  // namespace

void Spr_SetPos(Sprite* s, float x, float y, bool transient) {
  if (!Ready(s)) return;
  // Children receive the distance, so they keep their offset from the parent. It is worked out
  // from the old position and therefore has to precede PlaceSelf.
  ShiftChildren(s, x - s->state.x, y - s->state.y, transient);
  PlaceSelf(s, x, y, transient);
}

void Spr_ShiftPos(Sprite* s, float dx, float dy, bool transient) {
  if (!Ready(s)) return;
  ShiftChildren(s, dx, dy, transient);
  MoveSelf(s, dx, dy, transient);
}

void Spr_SetPosWithChain(Sprite* s, float x, float y, bool transient) {
  if (!Ready(s)) return;
  // The distance is taken once, up front, and used for the children and the rest of the chain. The
  // sprite itself is then placed at x, y directly, which avoids the rounding of adding a float
  // difference.
  float dx = x - s->state.x, dy = y - s->state.y;
  ShiftChildren(s, dx, dy, transient);
  ShiftChainAfter(s, dx, dy, transient);
  PlaceSelf(s, x, y, transient);
}

void Spr_ShiftChainPos(Sprite* s, float dx, float dy, bool transient) {
  if (!Ready(s)) return;
  ShiftChildren(s, dx, dy, transient);
  ShiftChainAfter(s, dx, dy, transient);
  MoveSelf(s, dx, dy, transient);
}

// Shifts the sprite, its inheriting children and the rest of the chain, and also the stored offset
// of one referrer entry. Children get the same entryIndex, looked up in their own referrer lists,
// and move their own chains too. Sprites reached through ShiftChainAfter change position but not
// their referrer entries.
void Spr_ShiftPosWithChainAndRef(Sprite* s, float dx, float dy, int32_t entryIndex,
                                 bool transient) {
  if (!Ready(s)) return;
  ForChildren(s, kSprInheritPos, [&](Sprite* c) {
    Spr_ShiftPosWithChainAndRef(c, dx, dy, entryIndex, transient);
  });
  ShiftChainAfter(s, dx, dy, transient);
  // -1 (none) and any other index the list does not hold fail the unsigned check.
  if (s->referrers) {
    if (SpriteRefEntry* e = s->referrers->At(static_cast<uint32_t>(entryIndex))) {
      e->storedX += dx;
      e->storedY += dy;
    }
  }
  MoveSelf(s, dx, dy, transient);
}

// Moves the sprite until its centre point lies at x, y; the centre offset itself is unchanged.
// With x 100 and centreX 50, a target of 200 gives dx = 200 - 150 = 50, so x becomes 150.
void Spr_SetCentreScreenPos(Sprite* s, float x, float y, bool transient) {
  if (!Ready(s)) return;
  float dx = x - (s->state.centreX + s->state.x);
  float dy = y - (s->state.centreY + s->state.y);
  ShiftChildren(s, dx, dy, transient);
  if (transient) {
    s->state.xTransient += dx;
    s->state.yTransient += dy;
  } else {
    s->state.xTransient = 0;
    s->state.yTransient = 0;
  }
  s->state.x += dx;
  s->state.y += dy;
  s->dirty |= kSprDirtyPos;
}

// Turns a preset code into the x of the left edge. For the on-screen codes the table holds where
// the centre point should be, so centreX is subtracted: code 2 with centreX 150 gives 310 - 150 =
// 160. Codes 0 and 6 return an edge position directly and ignore the centre. An unknown code acts
// like code 3.
float Spr_PresetPosX(const Sprite* s, int32_t code) {
  if (!s) return 0.0f;
  float base;
  switch (code) {
    // Minus the full width puts the right edge of the unscaled sprite at x = 0, just outside the
    // left border.
    case 0: return static_cast<float>(-s->width);
    case 6: return kScreenWidth;  // off the right edge
    case 1: base = 0; break;
    case 2: base = 310; break;
    case 3: base = 512; break;
    case 4: base = 714; break;
    case 5: base = 1024; break;
    case 12: base = 188; break;
    case 23: base = 432; break;
    case 34: base = 592; break;
    case 45: base = 836; break;
    case 122: base = 262; break;
    case 223: base = 384; break;
    case 233: base = 480; break;
    case 334: base = 544; break;
    case 344: base = 640; break;
    case 445: base = 762; break;
    case 455: base = 910; break;
    default: base = 512; break;
  }
  return base - s->state.centreX;
}

void Spr_SetPresetPos(Sprite* s, int32_t code, bool transient) {
  if (!Ready(s)) return;
  // The y value places the centre point at the bottom edge of the screen, whatever the code. Going
  // through Spr_SetPos brings the children along.
  Spr_SetPos(s, Spr_PresetPosX(s, code), kScreenHeight - s->state.centreY, transient);
}

int32_t Spr_GetPos(const Sprite* s, float* x, float* y) {
  if (!s) return 0;
  if (x) *x = s->state.x;
  if (y) *y = s->state.y;
  return 1;
}

// Cuts the fraction towards zero, so -1.5 gives -1. Converting a float outside the int32_t range
// is undefined in C++, so such values are pinned to the limits first.
int32_t Spr_GetPosInt(const Sprite* s, int32_t* x, int32_t* y) {
  if (!s) return 0;
  auto trunc = [](float v) -> int32_t {
    // Written as a negated comparison so that NaN, which fails every ordering test, also enters
    // this branch and is turned into 0.
    if (!(v > -2147483648.0f)) return std::isnan(v) ? 0 : std::numeric_limits<int32_t>::min();
    // The limit is written as 2^31 because 2147483647 has no exact float; the largest float below
    // 2^31 still converts.
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
  };
  if (x) *x = trunc(s->state.x);
  if (y) *y = trunc(s->state.y);
  return 1;
}

int32_t Spr_GetCentreScreenPos(const Sprite* s, float* x, float* y) {
  if (!s) return 0;
  if (x) *x = s->state.x + s->state.centreX;
  if (y) *y = s->state.y + s->state.centreY;
  return 1;
}

// [SECTION] Scale

namespace {

// Children take the parent's new value through the absolute form.
void ScaleTo(Sprite* s, float nx, float ny, bool transient) {
  // The same nx and ny go down the tree, but each sprite works out its transient part from its own
  // old scale.
  ForChildren(s, kSprInheritScale, [&](Sprite* c) { ScaleTo(c, nx, ny, transient); });
  SetTransient(s->state.scaleXTransient, nx, s->state.scaleX, transient);
  SetTransient(s->state.scaleYTransient, ny, s->state.scaleY, transient);
  s->state.scaleX = nx;
  s->state.scaleY = ny;
  s->dirty |= kSprDirtyTransform;
}

// Only the starting sprite is shifted by the difference; inheriting children are set to its new
// scale. With a parent at 100 and a child at 50, a shift of 10 leaves both at 110, not the child
// at 60.
void ScaleBy(Sprite* s, float dx, float dy, bool transient) {
  float nx = s->state.scaleX + dx, ny = s->state.scaleY + dy;
  ForChildren(s, kSprInheritScale, [&](Sprite* c) { ScaleTo(c, nx, ny, transient); });
  if (transient) {
    s->state.scaleXTransient += dx;
    s->state.scaleYTransient += dy;
  }
  s->state.scaleX = nx;
  s->state.scaleY = ny;
  s->dirty |= kSprDirtyTransform;
}

}  // namespace

void Spr_SetScale(Sprite* s, float v, bool transient) {
  if (Ready(s)) ScaleTo(s, v, v, transient);
}
void Spr_ShiftScale(Sprite* s, float d, bool transient) {
  if (Ready(s)) ScaleBy(s, d, d, transient);
}
void Spr_SetScaleXY(Sprite* s, float sx, float sy, bool transient) {
  if (Ready(s)) ScaleTo(s, sx, sy, transient);
}
void Spr_ShiftScaleXY(Sprite* s, float dsx, float dsy, bool transient) {
  if (Ready(s)) ScaleBy(s, dsx, dsy, transient);
}
float Spr_GetScale(const Sprite* s) { return s ? s->state.scaleX : -1.0f; }
int32_t Spr_GetScaleXY(const Sprite* s, float* sx, float* sy) {
  if (!s) return 0;
  if (sx) *sx = s->state.scaleX;
  if (sy) *sy = s->state.scaleY;
  return 1;
}

// [SECTION] Rotation

namespace {

// Bit mask of the axes to change. An axis that is left out keeps its angle and transient part, so
// callers may pass 0 for it.
enum : uint32_t { kAxisX = 1, kAxisY = 2, kAxisZ = 4 };

// Sets the chosen axes to the given values; children with bit 0x8 take the same.
void RotateTo(Sprite* s, uint32_t axes, float x, float y, float z, bool transient) {
  ForChildren(s, kSprInheritRotation, [&](Sprite* c) { RotateTo(c, axes, x, y, z, transient); });
  SpriteState& st = s->state;
  // The transient part takes the raw difference, before the angle is folded.
  if (axes & kAxisX) {
    // From 350 to a requested 370 the transient part grows by 20 while the stored angle becomes
    // 10. Using the folded angle here would record -340 instead.
    SetTransient(st.rotXTransient, x, st.rotX, transient);
    st.rotX = Spr_NormaliseAngle(x);
  }
  if (axes & kAxisY) {
    SetTransient(st.rotYTransient, y, st.rotY, transient);
    st.rotY = Spr_NormaliseAngle(y);
  }
  if (axes & kAxisZ) {
    SetTransient(st.rotZTransient, z, st.rotZ, transient);
    st.rotZ = Spr_NormaliseAngle(z);
  }
  s->dirty |= kSprDirtyTransform;
}

void RotateBy(Sprite* s, uint32_t axes, float dx, float dy, float dz, bool transient) {
  SpriteState& st = s->state;
  // The results are computed for all three axes, but those outside the mask are ignored both here
  // and in RotateTo. Children are set to the sprite's new angle rather than turned by the delta.
  float nx = Spr_NormaliseAngle(st.rotX + dx);
  float ny = Spr_NormaliseAngle(st.rotY + dy);
  float nz = Spr_NormaliseAngle(st.rotZ + dz);
  ForChildren(s, kSprInheritRotation,
              [&](Sprite* c) { RotateTo(c, axes, nx, ny, nz, transient); });
  if (axes & kAxisX) {
    if (transient) st.rotXTransient += dx;
    st.rotX = nx;
  }
  if (axes & kAxisY) {
    if (transient) st.rotYTransient += dy;
    st.rotY = ny;
  }
  if (axes & kAxisZ) {
    if (transient) st.rotZTransient += dz;
    st.rotZ = nz;
  }
  s->dirty |= kSprDirtyTransform;
}

}  // namespace

void Spr_SetRotation(Sprite* s, float z, bool transient) {
  if (Ready(s)) RotateTo(s, kAxisZ, 0, 0, z, transient);
}
void Spr_ShiftRotation(Sprite* s, float dz, bool transient) {
  if (Ready(s)) RotateBy(s, kAxisZ, 0, 0, dz, transient);
}
void Spr_SetRotationXYZ(Sprite* s, float x, float y, float z, bool transient) {
  if (Ready(s)) RotateTo(s, kAxisX | kAxisY | kAxisZ, x, y, z, transient);
}
void Spr_ShiftRotationXYZ(Sprite* s, float dx, float dy, float dz, bool transient) {
  if (Ready(s)) RotateBy(s, kAxisX | kAxisY | kAxisZ, dx, dy, dz, transient);
}
float Spr_GetRotation(const Sprite* s) { return s ? s->state.rotZ : -1.0f; }
int32_t Spr_GetRotationXYZ(const Sprite* s, float* x, float* y, float* z) {
  if (!s) return 0;
  if (x) *x = s->state.rotX;
  if (y) *y = s->state.rotY;
  if (z) *z = s->state.rotZ;
  return 1;
}

// [SECTION] Alpha

namespace {

// Gives the whole inheriting tree one alpha. The value is stored unclamped, and Repack follows the
// assignment because it reads the new alpha.
void AlphaTo(Sprite* s, int32_t a, bool transient) {
  ForChildren(s, kSprInheritAlpha, [&](Sprite* c) { AlphaTo(c, a, transient); });
  SetTransientInt(s->state.alphaTransient, a, s->state.alpha, transient);
  s->state.alpha = a;
  Repack(s, true);
}

// Applies fn to the sprite and its inheriting descendants, children before parents. It serves the
// master alpha calls, which have no transient part.
template <typename Fn>
void ForAlphaTree(Sprite* s, Fn fn) {
  ForChildren(s, kSprInheritAlpha, [&](Sprite* c) { ForAlphaTree(c, fn); });
  fn(s);
}

}  // namespace

void Spr_SetAlpha(Sprite* s, int32_t a, bool transient) {
  if (Ready(s)) AlphaTo(s, a, transient);
}

void Spr_ShiftAlpha(Sprite* s, int32_t da, bool transient) {
  if (!Ready(s)) return;
  // The sum is not held to 0 to 255, so opposite shifts cancel out: 200 shifted by -300 is stored
  // as -100 and drawn as 0, and a shift of 300 brings back 200.
  int32_t na = AddSat(s->state.alpha, da);
  ForChildren(s, kSprInheritAlpha, [&](Sprite* c) { AlphaTo(c, na, transient); });
  if (transient) s->state.alphaTransient = AddSat(s->state.alphaTransient, da);
  s->state.alpha = na;
  Repack(s, true);
}

int32_t Spr_GetAlpha(const Sprite* s) { return Ready(s) ? s->state.alpha : -1; }

void Spr_EnableMasterAlpha(Sprite* s) {
  if (!Ready(s)) return;
  // Sets the flag without repacking. The product with the master alpha enters the packed colour at
  // the next repack, for example through Spr_SetMasterAlpha.
  ForAlphaTree(s, [](Sprite* p) { p->flags |= kSprFlagMasterAlpha; });
}

void Spr_SetMasterAlpha(Sprite* s, int32_t m) {
  if (!Ready(s)) return;
  ForAlphaTree(s, [m](Sprite* p) {
    // The value is stored even on sprites without the flag, so it is already in place if the flag
    // is set later. Those sprites need no repack, as their drawn alpha does not depend on it.
    p->state.masterAlpha = m;
    if (p->flags & kSprFlagMasterAlpha) Repack(p, true);
  });
}

// [SECTION] Colour

namespace {

// Adds the same difference to every inheriting sprite below, so children keep their own tint
// relative to the parent. Channels may leave 0 to 255; the clamping is left to Repack.
void RgbBy(Sprite* s, int32_t dr, int32_t dg, int32_t db, bool transient) {
  ForChildren(s, kSprInheritRgb, [&](Sprite* c) { RgbBy(c, dr, dg, db, transient); });
  SpriteState& st = s->state;
  if (transient) {
    st.redTransient = AddSat(st.redTransient, dr);
    st.greenTransient = AddSat(st.greenTransient, dg);
    st.blueTransient = AddSat(st.blueTransient, db);
  }
  st.red = AddSat(st.red, dr);
  st.green = AddSat(st.green, dg);
  st.blue = AddSat(st.blue, db);
  Repack(s, false);
}

}  // namespace

// The one setter that also works before graphics are up.
void Spr_SetRgb(Sprite* s, int32_t r, int32_t g, int32_t b, bool transient) {
  if (!s) return;
  SpriteState& st = s->state;
  // The differences are taken before the channels are overwritten. Red going from 255 to 100 gives
  // -155, which takes a child at 200 to 45.
  int32_t dr = SubSat(r, st.red), dg = SubSat(g, st.green), db = SubSat(b, st.blue);
  // Children go through RgbBy and not Spr_ShiftRgb, whose readiness check would drop their share
  // of the change before graphics are up.
  ForChildren(s, kSprInheritRgb, [&](Sprite* c) { RgbBy(c, dr, dg, db, transient); });
  SetTransientInt(st.redTransient, r, st.red, transient);
  SetTransientInt(st.greenTransient, g, st.green, transient);
  SetTransientInt(st.blueTransient, b, st.blue, transient);
  st.red = r;
  st.green = g;
  st.blue = b;
  Repack(s, false);
}

void Spr_ShiftRgb(Sprite* s, int32_t dr, int32_t dg, int32_t db, bool transient) {
  if (Ready(s)) RgbBy(s, dr, dg, db, transient);
}

int32_t Spr_GetRgb(const Sprite* s, int32_t* r, int32_t* g, int32_t* b) {
  if (!s) return 0;
  if (r) *r = s->state.red;
  if (g) *g = s->state.green;
  if (b) *b = s->state.blue;
  return 1;
}

// [SECTION] Centre

void Spr_ShiftCentre(Sprite* s, float dcx, float dcy) {
  // The sprite's x and y stay as they are, so the point reported by Spr_GetCentreScreenPos moves
  // by the same amount.
  if (!Ready(s)) return;
  ForChildren(s, kSprInheritCentre, [&](Sprite* c) { Spr_ShiftCentre(c, dcx, dcy); });
  s->state.centreX += dcx;
  s->state.centreY += dcy;
}

void Spr_SetCentre(Sprite* s, float cx, float cy) {
  if (!Ready(s)) return;
  float dx = cx - s->state.centreX, dy = cy - s->state.centreY;
  // Children are shifted by the difference, so centres that differ from the parent's keep that
  // distance.
  ForChildren(s, kSprInheritCentre, [&](Sprite* c) { Spr_ShiftCentre(c, dx, dy); });
  s->state.centreX = cx;
  s->state.centreY = cy;
}

int32_t Spr_GetCentre(const Sprite* s, float* cx, float* cy) {
  if (!s) return 0;
  if (cx) *cx = s->state.centreX;
  if (cy) *cy = s->state.centreY;
  return 1;
}

// [SECTION] Source, clip

void Spr_SetSrcOffset(Sprite* s, int32_t x, int32_t y, bool transient) {
  if (!Ready(s) || IsPolygon(s)) return;
  SetTransientInt(s->state.srcXTransient, x, s->state.srcX, transient);
  SetTransientInt(s->state.srcYTransient, y, s->state.srcY, transient);
  s->state.srcX = x;
  s->state.srcY = y;
  s->dirty |= kSprDirtyClip;
}

void Spr_ShiftSrcOffset(Sprite* s, int32_t dx, int32_t dy, bool transient) {
  // The blend family is looked up on each call, so a sprite whose blend changes starts or stops
  // accepting source offsets at once.
  if (!Ready(s) || IsPolygon(s)) return;
  if (transient) {
    s->state.srcXTransient = AddSat(s->state.srcXTransient, dx);
    s->state.srcYTransient = AddSat(s->state.srcYTransient, dy);
  }
  s->state.srcX = AddSat(s->state.srcX, dx);
  s->state.srcY = AddSat(s->state.srcY, dy);
  s->dirty |= kSprDirtyClip;
}

void Spr_SetSrcRect(Sprite* s, int32_t x, int32_t y, int32_t w, int32_t h, bool transient) {
  // The check is repeated although Spr_SetSrcOffset makes it too: its early return would not keep
  // the size and clip below from changing.
  if (!Ready(s) || IsPolygon(s)) return;
  Spr_SetSrcOffset(s, x, y, transient);
  s->width = w;
  s->height = h;
  SetTransientInt(s->state.clipRightTransient, w, s->state.clipRight, transient);
  SetTransientInt(s->state.clipBottomTransient, h, s->state.clipBottom, transient);
  // The clip edges are relative to the sprite's corner, so they take w and h without the source
  // offset. The left and top edges are not touched. For x = 64 and w = 100 the right edge becomes
  // 100, not 164.
  s->state.clipRight = w;
  s->state.clipBottom = h;
  s->dirty |= kSprDirtyClip;
}

int32_t Spr_GetSrcOffset(const Sprite* s, int32_t* x, int32_t* y) {
  if (!s) return 0;
  if (x) *x = s->state.srcX;
  if (y) *y = s->state.srcY;
  return 1;
}

void Spr_SetClip(Sprite* s, const SpriteRect& r, bool transient) {
  if (!Ready(s)) return;
  SpriteState& st = s->state;
  SetTransientInt(st.clipLeftTransient, r.left, st.clipLeft, transient);
  SetTransientInt(st.clipTopTransient, r.top, st.clipTop, transient);
  SetTransientInt(st.clipRightTransient, r.right, st.clipRight, transient);
  SetTransientInt(st.clipBottomTransient, r.bottom, st.clipBottom, transient);
  st.clipLeft = r.left;
  st.clipTop = r.top;
  st.clipRight = r.right;
  st.clipBottom = r.bottom;
  s->dirty |= kSprDirtyClip;
}

void Spr_ShiftClip(Sprite* s, const SpriteRect& d, bool transient) {
  if (!Ready(s)) return;
  SpriteState& st = s->state;
  if (transient) {
    st.clipLeftTransient = AddSat(st.clipLeftTransient, d.left);
    st.clipTopTransient = AddSat(st.clipTopTransient, d.top);
    st.clipRightTransient = AddSat(st.clipRightTransient, d.right);
    st.clipBottomTransient = AddSat(st.clipBottomTransient, d.bottom);
  }
  st.clipLeft = AddSat(st.clipLeft, d.left);
  st.clipTop = AddSat(st.clipTop, d.top);
  st.clipRight = AddSat(st.clipRight, d.right);
  st.clipBottom = AddSat(st.clipBottom, d.bottom);
  s->dirty |= kSprDirtyClip;
}

// Converts a screen rectangle to the sprite's own coordinates by subtracting its position, cut to
// whole pixels. At x = 100.7 a left edge of 120 becomes 20. Scale and rotation are not considered,
// and the stored clip is not recalculated when the sprite moves later.
void Spr_SetClipScreen(Sprite* s, const SpriteRect& r, bool transient) {
  if (!Ready(s)) return;
  int32_t px = 0, py = 0;
  Spr_GetPosInt(s, &px, &py);
  SpriteRect local{SubSat(r.left, px), SubSat(r.top, py), SubSat(r.right, px), SubSat(r.bottom, py)};
  Spr_SetClip(s, local, transient);
}

int32_t Spr_GetClip(const Sprite* s, SpriteRect* r) {
  // This getter needs graphics to be ready, unlike Spr_GetPos and Spr_GetSrcOffset; on 0 the
  // caller's rectangle is left unwritten.
  if (!Ready(s)) return 0;
  if (r) *r = SpriteRect{s->state.clipLeft, s->state.clipTop, s->state.clipRight, s->state.clipBottom};
  return 1;
}

// [SECTION] Zoom centre

void Spr_SetZoomCentre(Sprite* s, float x, float y) {
  if (!Ready(s)) return;
  s->state.zoomCentreX = x;
  s->state.zoomCentreY = y;
  s->dirty |= kSprDirtyClip;
}

void Spr_ShiftZoomCentre(Sprite* s, float dx, float dy) {
  if (!Ready(s)) return;
  s->state.zoomCentreX += dx;
  s->state.zoomCentreY += dy;
  s->dirty |= kSprDirtyClip;
}

int32_t Spr_GetZoomCentre(const Sprite* s, float* x, float* y) {
  if (!s) return 0;
  if (x) *x = s->state.zoomCentreX;
  if (y) *y = s->state.zoomCentreY;
  return 1;
}

// [SECTION] Raster

namespace {

constexpr float kRasterOffAmplitude = 0.01f;

// The phase restarts at 0 only when the wave was off, so changing the values of a running wave
// does not make it jump.
void RasterOnIfOff(SpriteState& st) {
  if (!st.rasterOn) {
    st.rasterOn = 1;
    st.rasterPhase = 0.0f;
  }
}

// Has to run after the new amplitude is stored. The absolute value is tested, so negative
// amplitudes count as waves too.
void RasterOffIfFlat(SpriteState& st) {
  if (std::fabs(st.rasterAmp) <= kRasterOffAmplitude) st.rasterOn = 0;
}

}  // namespace

void Spr_SetRaster(Sprite* s, float amplitude, float step, int32_t speed, bool transient) {
  if (!Ready(s)) return;
  SpriteState& st = s->state;
  RasterOnIfOff(st);
  SetTransient(st.rasterAmpTransient, amplitude, st.rasterAmp, transient);
  SetTransient(st.rasterStepTransient, step, st.rasterStep, transient);
  SetTransientInt(st.rasterSpeedTransient, speed, st.rasterSpeed, transient);
  st.rasterAmp = amplitude;
  st.rasterStep = step;
  st.rasterSpeed = speed;
  RasterOffIfFlat(st);
}

// Switches the wave on first, so a shift can start one from rest, and off again if the sum ends up
// flat: amplitude 5 shifted by -5 stops it, while step and speed keep their new values.
void Spr_ShiftRaster(Sprite* s, float dAmplitude, float dStep, int32_t dSpeed, bool transient) {
  if (!Ready(s)) return;
  SpriteState& st = s->state;
  RasterOnIfOff(st);
  if (transient) {
    st.rasterAmpTransient += dAmplitude;
    st.rasterStepTransient += dStep;
    st.rasterSpeedTransient = AddSat(st.rasterSpeedTransient, dSpeed);
  }
  st.rasterAmp += dAmplitude;
  st.rasterStep += dStep;
  st.rasterSpeed = AddSat(st.rasterSpeed, dSpeed);
  RasterOffIfFlat(st);
}

int32_t Spr_GetRaster(const Sprite* s, float* phase, float* amplitude, float* step,
                      int32_t* speed) {
  if (!s) return 0;
  if (phase) *phase = s->state.rasterPhase;
  if (amplitude) *amplitude = s->state.rasterAmp;
  if (step) *step = s->state.rasterStep;
  if (speed) *speed = s->state.rasterSpeed;
  return 1;
}

// [SECTION] Visibility

Sprite* Spr_SetShowBits(Sprite* s, bool on, uint32_t bits) {
  // The sprite is handed back even when nothing was changed, so a null argument comes back as
  // null.
  if (!Ready(s)) return s;
  if (on)
    s->state.show |= bits;
  else
    s->state.show &= ~bits;
  return s;
}

int32_t Spr_GetFlags(const Sprite* s) { return Ready(s) ? static_cast<int32_t>(s->flags) : -1; }

int32_t Spr_GetSize(const Sprite* s, int32_t* w, int32_t* h) {
  if (!s) return 0;
  if (w) *w = s->width;
  if (h) *h = s->height;
  return 1;
}

// [SECTION] Pixels

int32_t Spr_CopyRectInto(Sprite* s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                         int32_t srcY, GraphicCacheEntry* source) {
  // The drawing routine comes from the service table and may be absent, in which case 0 is
  // returned and nothing is drawn.
  auto fn = Spr_Services().graphicCopyRect;
  if (!s || !s->graphic || !fn) return 0;
  // Only the target point is moved by the source offset: x = 10 on a sprite with srcX 64 writes at
  // 74 in its graphic. The srcX and srcY parameters are passed on unchanged.
  return fn(s->graphic, AddSat(x, s->state.srcX), AddSat(y, s->state.srcY), w, h, srcX, srcY, source)
             ? 1
             : 0;
}

int32_t Spr_BlendRectInto(Sprite* s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX,
                          int32_t srcY, GraphicCacheEntry* source, int32_t mode) {
  auto fn = Spr_Services().graphicBlendRect;
  if (!s || !s->graphic || !fn) return 0;
  return fn(s->graphic, AddSat(x, s->state.srcX), AddSat(y, s->state.srcY), w, h, srcX, srcY, source,
            mode)
             ? 1
             : 0;
}

// [SECTION] Quads

int32_t Spr_AddQuad(Sprite* s, const SpriteQuad& q) {
  // The negative test comes first because a negative count would otherwise pass the upper check
  // and be cast to a huge index.
  if (!s || s->count < 0 || s->count >= static_cast<int32_t>(kSprMaxQuads)) return 0;
  SpriteGeometry* g = Spr_EnsureGeometry(s);
  if (!g) return 0;
  uint32_t i = static_cast<uint32_t>(s->count);
  const int32_t xs[4] = {q.x0, q.x1, q.x2, q.x3};
  const int32_t ys[4] = {q.y0, q.y1, q.y2, q.y3};
  int32_t a = s->state.alpha;
  for (int c = 0; c < 4; ++c) {
    g->quads[i][c] = SpritePoint{static_cast<float>(xs[c]), static_cast<float>(ys[c])};
    // The working corners start out equal to the stored ones.
    g->work[i][c] = g->quads[i][c];
    g->quadBase[i][c] = q.colour[c];
    uint32_t col = q.colour[c];
    if (a < 0)
      col = WithAlpha(col, 0);
    else if (a < 255)
      col = ScaledAlpha(col, static_cast<uint32_t>(a));
    g->quadColour[i][c] = col;
  }
  SpriteState& st = s->state;
  // Each edge looks at just the two corners that belong to it, so this relies on the order TL, TR,
  // BL, BR. Corners with x0 = 10 and x2 = 5 give a left edge of 5.
  int32_t left = q.x0 < q.x2 ? q.x0 : q.x2;
  int32_t top = q.y0 < q.y1 ? q.y0 : q.y1;
  int32_t right = q.x1 > q.x3 ? q.x1 : q.x3;
  int32_t bottom = q.y2 > q.y3 ? q.y2 : q.y3;
  // The clip can only grow here, so it keeps covering the earlier quads.
  if (left < st.clipLeft) st.clipLeft = left;
  if (top < st.clipTop) st.clipTop = top;
  if (right > st.clipRight) st.clipRight = right;
  if (bottom > st.clipBottom) st.clipBottom = bottom;
  // Raised last, so a failed geometry request above leaves the count as it was.
  s->count++;
  s->dirty |= kSprDirtyClip;
  return 1;
}

int32_t Spr_SetQuadColors(Sprite* s, uint32_t index, const uint32_t colours[4]) {
  if (!s || !colours || !s->geom || s->count <= 0 || index >= static_cast<uint32_t>(s->count) ||
      index >= kSprMaxQuads)
    return 0;
  SpriteGeometry* g = s->geom;
  uint32_t a = EffectiveAlpha(s);
  for (int c = 0; c < 4; ++c) {
    // The unscaled colour is kept as the new base, so later alpha changes start from it. The
    // working corners are also put back to the stored ones.
    g->quadBase[index][c] = colours[c];
    g->work[index][c] = g->quads[index][c];
    g->quadColour[index][c] = ScaledAlpha(colours[c], a);
  }
  return 1;
}

// Scales the corner alphas by a / 255 and keeps RGB. A value above 255 brightens up to the clamp:
// own alpha 100 with a = 510 gives 200. An alpha of 0 stays 0. src and dst may be the same array,
// since each corner is read before it is written.
void Spr_ScaleQuadAlpha(const uint32_t src[4], uint32_t dst[4], int32_t a) {
  if (!src || !dst) return;
  for (int c = 0; c < 4; ++c)
    dst[c] = WithAlpha(src[c], ClampByte(static_cast<int64_t>(a) * (src[c] >> 24) / 255));
}

// Replaces the corner alphas instead of scaling them, so differences between corners are lost and
// a fully transparent corner can become visible.
void Spr_SetQuadAlpha(const uint32_t src[4], uint32_t dst[4], int32_t a) {
  if (!src || !dst) return;
  for (int c = 0; c < 4; ++c) dst[c] = WithAlpha(src[c], ClampByte(a));
}
