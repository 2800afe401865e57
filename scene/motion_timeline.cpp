// Motion timelines: steps, timing, values and sprite links.
//
// [SECTION] Services: sound, colour plane and camera-node hooks
// [SECTION] Slots: step allocation, freeing, track clearing
// [SECTION] Adders: one per step kind
// [SECTION] Timing: Start, Update, ShiftTime, FinishAll, Reset
// [SECTION] Values: capture, per-kind value at elapsed time, finishing
// [SECTION] Sprite links: DropSprite, ReplaceSprite, the referrer hooks
#include "scene/motion_timeline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/sys_constants.h"
#include "core/base/sys_util.h"
#include "scene/anm_slots.h"
#include "scene/spr_props.h"
#include "scene/spr_store.h"

// Runs timed changes on sprites and camera nodes: tracks play side by side, while the steps within
// a track play one after another. The adders fill the slots, Start gives the steps their times,
// and Update then takes the clock and drives the running step of each track through Apply and
// Shift, or through Finish once its span is over. Capture notes the property's values as a step
// begins, and Shift changes the property only by the difference from what that step has applied so
// far, so several tracks can act on one sprite at once. Entries in the sprites' referrer lists let
// a sprite be dropped or replaced while steps still point at it. Sounds, colour planes and nodes
// are reached through optional hooks.
MotionTimeline* g_CurrentTimeline = nullptr;

void Motion_DeleteCurrent() {
  MotionTimeline* t = g_CurrentTimeline;
  // Cleared before the delete, because the destructor finishes steps and may call hooks; code
  // reached that way then finds no current timeline instead of a half-destroyed one.
  g_CurrentTimeline = nullptr;
  delete t;  // the destructor finishes every unfinished step
}

namespace {

// The single-precision constants the formulas were tuned with.
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kTenthDegToRad = kTwoPi / 3600.0f;
constexpr uint32_t kEndless = 0xFFFFFFFFu;  // span of a step without duration on an endless timeline

// d x e / D rounded half away from zero, as MulDiv, but with an unsigned
// span: the span of an endless timeline (0xFFFFFFFF) would be -1 to MulDiv
// and turn a fade into its negative. D is never 0 here (a span of 0 finishes
// before any value is computed).
float Prop(float d, uint32_t e, uint32_t D) {
  // The 64-bit product holds a 32-bit change times a full unsigned span. Example: d = -255, e = 1,
  // D = 2 gives n = -255 and half = 1, so q = -(256 / 2) = -128, which is -127.5 rounded away from
  // zero.
  const int64_t n = static_cast<int64_t>(std::llrint(d)) * static_cast<int64_t>(e);
  const int64_t half = static_cast<int64_t>(D / 2);
  const int64_t q = n >= 0 ? (n + half) / static_cast<int64_t>(D) : -((-n + half) / static_cast<int64_t>(D));
  return static_cast<float>(q);
}

int32_t Int(float v) { return static_cast<int32_t>(std::lrint(v)); }

// The sign is kept: 725 becomes 5 and -725 becomes -5. Infinity and NaN give 0, so they can't
// reach the sine and cosine.
float Reduce360(float d) {
  if (!std::isfinite(d)) return 0.0f;
  return std::fmod(d, 360.0f);  // the same as subtracting / adding 360 until inside (-360, 360)
}

// The offset of a point p rotated by the angle about the centre, relative to p.
void CircleOffset(float px, float py, float degrees, float* ox, float* oy) {
  // Example: p = (-10, 0) turned by 90 degrees has c = 0 and s = 1, so the rotated point is (0,
  // 10) and the offset from p is (10, 10).
  const float a = degrees * kDegToRad;
  const float c = std::cos(a), s = std::sin(a);
  *ox = c * px + s * py - px;
  *oy = c * py - s * px - py;
}

// Kinds not listed here are refused by NewStep when the sprite is null. A flash is listed because
// AddFlashOut creates its plane only after the step exists.
bool NeedsSprite(int32_t kind) {
  switch (kind) {
    case kMotionWait: case kMotionFlash: case kMotionNodeMove: case kMotionNodeRotate: case kMotionNodeValue:
    case kMotionSound: case kMotionSystemSound:
      return false;
    default:
      return true;
  }
}

// constinit guarantees initialisation at compile time, so the hooks can be set from other static
// initialisers without depending on their order. Each hook is tested for null before it is called.
constinit MotionServices g_Motion;

}  // namespace

// [SECTION] Services

MotionServices& Motion_Services() { return g_Motion; }
void Motion_ResetServices() { g_Motion = MotionServices{}; }

// The null test on the sprite matters: DropSprite(nullptr) means "clear every track", which a
// single sprite going away must not trigger.
void Motion_DropReferrer(void* holder, Sprite* s) {
  if (holder && s) static_cast<MotionTimeline*>(holder)->DropSprite(s);
}

void Motion_RetargetReferrer(void* holder, Sprite* from, Sprite* to) {
  if (holder) static_cast<MotionTimeline*>(holder)->ReplaceSprite(from, to);
}

MotionTimeline::MotionTimeline() : MotionTimeline(0) {}

// A nonzero value is handed on as the transient flag of the sprite calls in Shift and of the
// flash's alpha; it is fixed for the timeline's lifetime.
MotionTimeline::MotionTimeline(int32_t transient) : transient_(transient) {}

MotionTimeline::~MotionTimeline() { Reset(); }

// [SECTION] Slots

const MotionStep* MotionTimeline::StepAt(int32_t track, int32_t slot) const {
  // The casts to unsigned turn negative indices into huge ones, so one comparison covers both ends
  // of the range.
  if (static_cast<uint32_t>(track) >= kMotionTracks || static_cast<uint32_t>(slot) >= kMotionStepsPerTrack) {
    return nullptr;
  }
  return steps_[track][slot];
}

// For a bad track the result is one past the last slot, the same index a completely filled track
// has once its steps have run through.
int32_t MotionTimeline::CurrentIndex(int32_t track) const {
  return static_cast<uint32_t>(track) < kMotionTracks ? current_[track] : kMotionStepsPerTrack;
}

void MotionTimeline::FreeStep(MotionStep* st, bool finish) {
  // Finishing comes first, while the sprite link still exists, since the end value is applied
  // through it. Marking the step as freed then keeps it from being finished a second time.
  if (finish && !st->applied) {
    Finish(st);
    st->kind = kMotionFreed;
    st->applied = 0;
  }
  // The flash plane belongs to its step: left behind it would cover the screen.
  if (st->kind == kMotionFlash && st->sprite) Spr_DeleteIfInScene(st->sprite);
  // Gives back the entry that NewStep or AddFlashOut added. The pointer is cleared afterwards, so
  // freeing a slot already emptied by DropSprite doesn't remove another step's entry.
  if (st->sprite && st->sprite->referrers) st->sprite->referrers->Remove(kSprRefTimeline, this);
  st->sprite = nullptr;
  st->node = nullptr;
}

// With finish set, the steps are finished in slot order, so each unbegun one starts from what the
// one before left. Without it the properties stay where the last update put them.
void MotionTimeline::ClearTrackSlots(int32_t track, bool finish) {
  for (int32_t i = 0; i < kMotionStepsPerTrack; ++i) {
    MotionStep* st = steps_[track][i];
    if (!st) continue;
    FreeStep(st, finish);
    std::free(st);
    steps_[track][i] = nullptr;
  }
  current_[track] = 0;
}

void MotionTimeline::ClearTrack(int32_t track, int finish) {
  if (static_cast<uint32_t>(track) >= kMotionTracks) return;
  ClearTrackSlots(track, finish != 0);
}

// An out-of-range track, such as -1, asks for a free one: first a track with an empty slot 0, then
// one holding only waits and freed steps. A finished step keeps its kind, so its track doesn't
// count as idle. Null means that no track or slot was left, or that memory ran out.
MotionStep* MotionTimeline::AllocStep(int32_t track, int append, int32_t* outTrack) {
  if (static_cast<uint32_t>(track) >= kMotionTracks) {
    track = -1;
    for (int32_t t = 0; t < kMotionTracks && track < 0; ++t) {
      if (!steps_[t][0]) track = t;
    }
    for (int32_t t = 0; t < kMotionTracks && track < 0; ++t) {
      bool idle = true;
      for (int32_t i = 0; i < kMotionStepsPerTrack && steps_[t][i]; ++i) {
        if (steps_[t][i]->kind >= 0) idle = false;  // waits and freed steps have bit 31 set
      }
      if (idle) {
        ClearTrackSlots(t, false);
        track = t;
      }
    }
    if (track < 0) return nullptr;
  }
  int32_t slot = 0;
  if (append) {
    while (slot < kMotionStepsPerTrack && steps_[track][slot]) ++slot;
    if (slot >= kMotionStepsPerTrack) return nullptr;
  } else if (steps_[track][0]) {
    // Without append the new step replaces the whole track, and the old steps are dropped without
    // their end values being applied.
    ClearTrackSlots(track, false);
  }
  // Zeroed memory gives applied = 0, begun = 0, no sprite or node and start values of 0, which the
  // node kinds rely on. It must be released with std::free, as ClearTrackSlots does.
  auto* st = static_cast<MotionStep*>(std::calloc(1, sizeof(MotionStep)));
  if (!st) return nullptr;
  st->refHandle = -1;
  steps_[track][slot] = st;
  *outTrack = track;
  return st;
}

MotionStep* MotionTimeline::NewStep(int32_t track, int append, int32_t kind, Sprite* s, int returnAtEnd,
                                    uint32_t duration, int32_t* outTrack) {
  // Checked before AllocStep, because that may clear the track; a refused step leaves the existing
  // ones untouched.
  if (NeedsSprite(kind) && !s) return nullptr;
  MotionStep* st = AllocStep(track, append, outTrack);
  if (!st) return nullptr;
  st->kind = kind;
  st->sprite = s;
  st->returnAtEnd = returnAtEnd ? 1 : 0;
  st->duration = duration;
  st->lastCycle = -1;
  // Registers the timeline with the sprite, so that it can be told when the sprite is dropped or
  // replaced. FreeStep removes the entry again.
  if (s && s->referrers) st->refHandle = s->referrers->Add(kSprRefTimeline, this);
  return st;
}

// Gives a step added to a started timeline the timing it would have had, and
// begins it when it is its track's running step.
int MotionTimeline::Commit(MotionStep* st, int32_t track) {
  // Before Start there is nothing to time; Start will time the step along with its track.
  if (!started_) return 1;
  int32_t slot = 0;
  // The time is counted from the timeline's start, not from the moment of adding. With start_ =
  // 1000 and earlier durations of 100 and 200, the new step starts at 1300, even if the clock
  // already shows 1500.
  uint32_t t = start_;
  while (steps_[track][slot] != st) {
    if (steps_[track][slot]->duration) t += steps_[track][slot]->duration;
    ++slot;
  }
  TimeStep(st, t);
  // current_ equals this slot when the earlier steps have run through or the track was just
  // replaced. Otherwise Update captures the step when its turn comes.
  if (slot == current_[track]) Capture(st);
  return 1;
}

// [SECTION] Adders

#define MOTION_NEW(kind, sprite, ret)                                          \
  int32_t tr = 0;                                                              \
  MotionStep* st = NewStep(track, append, kind, sprite, ret, duration, &tr);   \
  if (!st) return 0

int MotionTimeline::AddWait(int32_t track, uint32_t duration, int append) {
  MOTION_NEW(kMotionWait, nullptr, 0);
  return Commit(st, tr);
}

// dx and dy are distances, added to the position the sprite has when the step begins, not to the
// one it has now.
int MotionTimeline::AddMove(int32_t track, Sprite* s, float dx, float dy, int returnAtEnd, uint32_t duration,
                            int append) {
  MOTION_NEW(kMotionMove, s, returnAtEnd);
  st->p[0] = dx;
  st->p[1] = dy;
  return Commit(st, tr);
}

int MotionTimeline::AddMoveToPreset(int32_t track, Sprite* s, int32_t preset, int returnAtEnd, uint32_t duration,
                                    int append) {
  // Tested here because the position is read and set before NewStep gets to check the sprite.
  if (!s) return 0;
  // The preset position is found by going there and back; both moves are
  // transient, so the sprite's saved position and its transient part stay.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Spr_GetPos(s, &x0, &y0);
  Spr_SetPresetPos(s, preset, true);
  Spr_GetPos(s, &x1, &y1);
  Spr_SetPos(s, x0, y0, true);
  // The distance is fixed at this point. If earlier steps move the sprite first, the step still
  // covers this distance from wherever it begins.
  return AddMove(track, s, x1 - x0, y1 - y0, returnAtEnd, duration, append);
}

// Speeds are per second and accelerations per second squared. Example: vx = 100, ax = 50 and 2000
// ms give 100 * 2 + 50 * 2 * 2 / 2 = 300.
int MotionTimeline::AddAccelMove(int32_t track, Sprite* s, float vx, float vy, float ax, float ay, int returnAtEnd,
                                 uint32_t duration, int append) {
  MOTION_NEW(kMotionAccelMove, s, returnAtEnd);
  st->p[0] = vx;
  st->p[1] = vy;
  st->p[2] = ax;
  st->p[3] = ay;
  return Commit(st, tr);
}

// p[2] and p[3] are left for Capture, which works out the acceleration once the span is known. The
// target sits in p[4] and p[5], so it survives a restart.
int MotionTimeline::AddAccelMoveTo(int32_t track, Sprite* s, float vx, float vy, float dx, float dy,
                                   int returnAtEnd, uint32_t duration, int append) {
  MOTION_NEW(kMotionAccelMoveTo, s, returnAtEnd);
  st->p[0] = vx;
  st->p[1] = vy;
  st->p[4] = dx;
  st->p[5] = dy;
  return Commit(st, tr);
}

// The centre is given relative to the sprite; negated, it becomes the sprite's place relative to
// the centre. The end offset is computed once here for Capture: cx = 10, cy = 0 and 180 degrees
// end 20 to the right.
int MotionTimeline::AddCircleMove(int32_t track, Sprite* s, float cx, float cy, float angle, int returnAtEnd,
                                  uint32_t duration, int append) {
  MOTION_NEW(kMotionCircleMove, s, returnAtEnd);
  st->p[0] = -cx;
  st->p[1] = -cy;
  st->p[2] = angle;
  CircleOffset(st->p[0], st->p[1], angle, &st->p[3], &st->p[4]);
  return Commit(st, tr);
}

// Shares the circle formula in Apply, but the end offset is the caller's own ex, ey, so the last
// position doesn't depend on rounding in the computed sweep.
int MotionTimeline::AddArcMove(int32_t track, Sprite* s, float cx, float cy, float ex, float ey, int32_t turns,
                               int returnAtEnd, uint32_t duration, int append) {
  MOTION_NEW(kMotionArcMove, s, returnAtEnd);
  st->p[0] = -cx;
  st->p[1] = -cy;
  st->p[2] = Sys_ArcSweep(cx, cy, ex, ey, turns);
  st->p[3] = ex;
  st->p[4] = ey;
  return Commit(st, tr);
}

// The unnamed argument stands where other adders take returnAtEnd; 0 is passed on instead, so the
// fade keeps its end value.
int MotionTimeline::AddAlpha(int32_t track, Sprite* s, int32_t dalpha, int, uint32_t duration, int append) {
  MOTION_NEW(kMotionAlpha, s, 0);
  st->p[0] = static_cast<float>(dalpha);
  return Commit(st, tr);
}

int MotionTimeline::AddScale(int32_t track, Sprite* s, int32_t dscale, int, uint32_t duration, int append) {
  MOTION_NEW(kMotionScale, s, 0);
  st->p[0] = static_cast<float>(dscale);
  return Commit(st, tr);
}

namespace {
// Lets integer arguments express fractions: 15 with divisor 10 is 1.5. A divisor of 0 means the
// change is taken as it is.
float Divided(int32_t d, int32_t divisor) {
  return divisor ? static_cast<float>(d) / static_cast<float>(divisor) : static_cast<float>(d);
}
}  // namespace

int MotionTimeline::AddScaleArea(int32_t track, Sprite* s, int32_t dscale, int32_t divisor, int, uint32_t duration,
                                 int append) {
  MOTION_NEW(kMotionScaleArea, s, 0);
  st->p[0] = Divided(dscale, divisor);
  return Commit(st, tr);
}

int MotionTimeline::AddScaleAxis(int32_t track, Sprite* s, int32_t axis, int32_t dscale, int32_t divisor, int,
                                 uint32_t duration, int append) {
  // Any axis other than 0 selects Y.
  MOTION_NEW(axis == 0 ? kMotionScaleX : kMotionScaleY, s, 0);
  st->p[0] = Divided(dscale, divisor);
  return Commit(st, tr);
}

int MotionTimeline::AddRotate(int32_t track, Sprite* s, float dangle, int returnAtEnd, uint32_t duration,
                              int append) {
  MOTION_NEW(kMotionRotate, s, returnAtEnd);
  st->p[0] = dangle;
  return Commit(st, tr);
}

int MotionTimeline::AddRotateXYZ(int32_t track, Sprite* s, float dx, float dy, float dz, int returnAtEnd,
                                 uint32_t duration, int append) {
  MOTION_NEW(kMotionRotateXYZ, s, returnAtEnd);
  st->p[0] = dx;
  st->p[1] = dy;
  st->p[2] = dz;
  return Commit(st, tr);
}

int MotionTimeline::AddClip(int32_t track, Sprite* s, int32_t dl, int32_t dt, int32_t dr, int32_t db,
                            int returnAtEnd, uint32_t duration, int append) {
  MOTION_NEW(kMotionClip, s, returnAtEnd);
  st->p[0] = static_cast<float>(dl);
  st->p[1] = static_cast<float>(dt);
  st->p[2] = static_cast<float>(dr);
  st->p[3] = static_cast<float>(db);
  return Commit(st, tr);
}

int MotionTimeline::AddShake(int32_t track, Sprite* s, float amplitude, float frequency, float decay,
                             float direction, float turn, int returnAtEnd, uint32_t duration, int append) {
  return AddShakeStep(kMotionShake, track, s, amplitude, frequency, decay, direction, turn, returnAtEnd, duration,
                      append);
}

int MotionTimeline::AddShakeFine(int32_t track, Sprite* s, float amplitude, float frequency, float decay,
                                 float direction, float turn, int returnAtEnd, uint32_t duration, int append) {
  return AddShakeStep(kMotionShakeFine, track, s, amplitude, frequency, decay, direction, turn, returnAtEnd,
                      duration, append);
}

int MotionTimeline::AddShakeStep(int32_t kind, int32_t track, Sprite* s, float amplitude, float frequency,
                                 float decay, float direction, float turn, int returnAtEnd, uint32_t duration,
                                 int append) {
  MOTION_NEW(kind, s, returnAtEnd);
  st->p[0] = amplitude;
  st->p[1] = frequency;
  st->p[2] = decay;
  st->p[3] = direction;
  st->p[4] = turn;
  // The span counts from start_, so the wave and the decay match those of a shake running since
  // the start. Joining after 2000 ms with a decay of 2 per second, the amplitude is already 4
  // lower.
  if (kind == kMotionShake && started_) {
    // Joining a running timeline (a sprite attached to a running quake):
    // the shake covers the whole timeline from now on.
    SpanWholeTimeline(st);
    Capture(st);
    return 1;
  }
  return Commit(st, tr);
}

int32_t MotionTimeline::AddFlashOut(int32_t track, int32_t count, int32_t period, uint32_t colour,
                                    uint32_t duration, int append) {
  // A period below 1 ms would divide by zero at every update.
  if (period < 1) period = 1;
  if (count < 0) count = 0;
  // The step comes before the plane: if no slot is available, the function returns here and no
  // plane is left without an owner.
  MOTION_NEW(kMotionFlash, nullptr, 0);
  st->p[0] = static_cast<float>(count);
  st->p[1] = static_cast<float>(period);
  if (Sprite* plane = g_Motion.addColourPlane ? g_Motion.addColourPlane(colour | 0xFF000000u, kMotionFlashLayer)
                                              : nullptr) {
    st->sprite = plane;
    if (plane->referrers) st->refHandle = plane->referrers->Add(kSprRefTimeline, this);
  }
  Commit(st, tr);
  // The result is the time the flashes take, 3 x 200 = 600 ms for example, capped at the largest
  // int32_t. The step itself still lasts `duration`. A return of 0 can mean failure as well as a
  // count of 0.
  const int64_t total = static_cast<int64_t>(count) * period;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(total);
}

// The end and control points are offsets from the position at which the step begins, which is
// itself the curve's first point.
int MotionTimeline::AddBezierMove2(int32_t track, Sprite* s, float ex, float ey, float c1x, float c1y,
                                   int returnAtEnd, uint32_t duration, int append) {
  MOTION_NEW(kMotionBezier2, s, returnAtEnd);
  st->p[0] = ex;
  st->p[1] = ey;
  st->p[2] = c1x;
  st->p[3] = c1y;
  return Commit(st, tr);
}

int MotionTimeline::AddBezierMove3(int32_t track, Sprite* s, float ex, float ey, float c1x, float c1y, float c2x,
                                   float c2y, int returnAtEnd, uint32_t duration, int append) {
  MOTION_NEW(kMotionBezier3, s, returnAtEnd);
  st->p[0] = ex;
  st->p[1] = ey;
  st->p[2] = c1x;
  st->p[3] = c1y;
  st->p[4] = c2x;
  st->p[5] = c2y;
  return Commit(st, tr);
}

int MotionTimeline::AddRgb(int32_t track, Sprite* s, int32_t dr, int32_t dg, int32_t db, int returnAtEnd,
                           uint32_t duration, int append) {
  MOTION_NEW(kMotionRgb, s, returnAtEnd);
  st->p[0] = static_cast<float>(dr);
  st->p[1] = static_cast<float>(dg);
  st->p[2] = static_cast<float>(db);
  return Commit(st, tr);
}

int MotionTimeline::AddZoomCentre(int32_t track, Sprite* s, float dx, float dy, int returnAtEnd, uint32_t duration,
                                  int append) {
  MOTION_NEW(kMotionZoomCentre, s, returnAtEnd);
  st->p[0] = dx;
  st->p[1] = dy;
  return Commit(st, tr);
}

int MotionTimeline::AddRaster(int32_t track, Sprite* s, float damplitude, float dstep, int32_t dspeed,
                              int returnAtEnd, uint32_t duration, int append) {
  MOTION_NEW(kMotionRaster, s, returnAtEnd);
  st->p[0] = damplitude;
  st->p[1] = dstep;
  st->p[2] = static_cast<float>(dspeed);
  return Commit(st, tr);
}

int MotionTimeline::AddNodeMove(int32_t track, void* node, float dx, float dy, float dz, int returnAtEnd,
                                uint32_t duration, int append) {
  if (!node) return 0;
  MOTION_NEW(kMotionNodeMove, nullptr, returnAtEnd);
  st->node = node;
  st->p[0] = dx;
  st->p[1] = dy;
  st->p[2] = dz;
  return Commit(st, tr);
}

int MotionTimeline::AddNodeRotate(int32_t track, void* node, float a, float b, float c, int returnAtEnd,
                                  uint32_t duration, int append) {
  if (!node) return 0;
  MOTION_NEW(kMotionNodeRotate, nullptr, returnAtEnd);
  st->node = node;
  // Angles come in tenths of a degree and are stored in radians: 900 becomes about 1.571.
  st->p[0] = a * kTenthDegToRad;
  st->p[1] = b * kTenthDegToRad;
  st->p[2] = c * kTenthDegToRad;
  return Commit(st, tr);
}

int MotionTimeline::AddNodeValue(int32_t track, void* node, float value, int returnAtEnd, uint32_t duration,
                                 int append) {
  if (!node) return 0;
  MOTION_NEW(kMotionNodeValue, nullptr, returnAtEnd);
  st->node = node;
  // Scales a change of 0 to 255 down to 0 to 1; 51 becomes 0.2.
  st->p[0] = value / 255.0f;
  return Commit(st, tr);
}

// Finish plays the sound, so `duration` is the delay before it. With a duration of 0 the step
// spans the timeline and the sound comes at its end.
int MotionTimeline::AddSoundRequest(int32_t track, int32_t soundId, int returnAtEnd, uint32_t duration,
                                    int append) {
  MOTION_NEW(kMotionSound, nullptr, returnAtEnd);
  st->soundId = soundId;
  return Commit(st, tr);
}

int MotionTimeline::AddAnimRestart(int32_t track, Sprite* s, int, uint32_t duration, int append) {
  MOTION_NEW(kMotionAnimRestart, s, 0);
  return Commit(st, tr);
}

int MotionTimeline::AddSystemSound(int32_t track, int32_t number, uint32_t duration, int append) {
  MOTION_NEW(kMotionSystemSound, nullptr, 0);
  st->soundId = number;
  return Commit(st, tr);
}

#undef MOTION_NEW

// [SECTION] Timing

// A step with a duration runs from `at` for that long; one without spans
// the whole timeline.
void MotionTimeline::TimeStep(MotionStep* st, uint32_t at) const {
  if (st->duration) {
    st->span = st->duration;
    st->startTime = at;
  } else {
    SpanWholeTimeline(st);
  }
}

void MotionTimeline::SpanWholeTimeline(MotionStep* st) const {
  st->span = static_cast<uint32_t>(length_);
  st->startTime = start_;
}

// Each step starts where the previous durations end: from 1000, durations of 100 and 200 give
// starts of 1000 and 1100. A step without duration adds nothing, yet Update stays on it for its
// whole span, so the steps behind it wait until the timeline is finished.
void MotionTimeline::TimeTrack(int32_t track) {
  uint32_t t = start_;
  for (int32_t i = 0; i < kMotionStepsPerTrack && steps_[track][i]; ++i) {
    MotionStep* st = steps_[track][i];
    TimeStep(st, t);
    t += st->duration;
    // Clearing both flags lets a finished timeline be started again; the steps are then captured
    // afresh from the current values.
    st->applied = 0;
    st->begun = 0;
  }
}

int MotionTimeline::Start(uint32_t start, uint32_t end) {
  start_ = start;
  end_ = end;
  // Must be set before TimeTrack, which uses start_ and length_ for steps without duration. An end
  // of 0xFFFFFFFF with a start of 0 gives -1, the mark of an endless timeline.
  length_ = static_cast<int32_t>(end - start);
  for (int32_t t = 0; t < kMotionTracks; ++t) {
    TimeTrack(t);
    current_[t] = 0;
    if (steps_[t][0]) Capture(steps_[t][0]);
  }
  localTime_ = 0;
  finished_ = 0;
  started_ = 1;
  return 1;
}

// Returns true once the timeline is finished and false while it runs. Unsigned subtraction keeps
// the times right when the 32-bit clock wraps: a start of 0xFFFFFF00 and a now of 0x100 are 512 ms
// apart.
bool MotionTimeline::Update(int64_t now) {
  if (finished_) return true;
  if (now == kMotionFinishNow) {
    // Every step in order: each begins from the values the one before left.
    for (int32_t t = 0; t < kMotionTracks; ++t) {
      for (int32_t& i = current_[t]; i < kMotionStepsPerTrack && steps_[t][i]; ++i) {
        if (!steps_[t][i]->begun) Capture(steps_[t][i]);
        Finish(steps_[t][i]);
      }
    }
    // finished_ stays clear: the steps are done, but the timeline still counts as running until
    // its length has passed or FinishAll is called.
    return false;
  }
  const uint32_t n = static_cast<uint32_t>(now);
  if (length_ != -1 && static_cast<int32_t>(n - start_) >= length_) {
    FinishAll();
    return true;
  }
  for (int32_t t = 0; t < kMotionTracks; ++t) {
    int32_t& i = current_[t];
    // One late update can pass several steps. With a start of 1000 and durations of 100 and 200, a
    // call at 1350 finishes both, in order, so the second begins from the first one's end value.
    while (i < kMotionStepsPerTrack && steps_[t][i]) {
      MotionStep* st = steps_[t][i];
      if (!st->begun) Capture(st);
      const uint32_t elapsed = n - st->startTime;
      if (elapsed >= st->span) {
        Finish(st);
        ++i;
        continue;
      }
      Apply(st, elapsed);
      break;
    }
  }
  return false;
}

// The running sum is used as `now` and so is compared with start_. Casting through uint32_t keeps
// a negative sum from being sign-extended.
bool MotionTimeline::ShiftTime(int32_t delta) {
  localTime_ += delta;
  return Update(static_cast<int64_t>(static_cast<uint32_t>(localTime_)));
}

// Also works on a timeline that was not started: its steps are captured here and jump to their end
// values.
int MotionTimeline::FinishAll() {
  for (int32_t t = 0; t < kMotionTracks; ++t) {
    for (int32_t i = 0; i < kMotionStepsPerTrack && steps_[t][i]; ++i) {
      MotionStep* st = steps_[t][i];
      if (st->applied) continue;
      // A step that never began starts from what the earlier ones left.
      if (!st->begun) Capture(st);
      Finish(st);
    }
  }
  started_ = 0;
  finished_ = 1;
  return 1;
}

// FinishAll runs first, so clearing without finishing drops only steps that are done or whose
// sprite isn't usable.
void MotionTimeline::Reset() {
  FinishAll();
  for (int32_t t = 0; t < kMotionTracks; ++t) ClearTrackSlots(t, false);
}

// [SECTION] Values

bool MotionTimeline::SpriteUsable(const MotionStep* st) const {
  // Steps without a sprite pass, which lets waits, sounds and node steps finish; unlistedOk_ also
  // admits sprites outside the scene.
  return !st->sprite || unlistedOk_ || Spr_IsInScene(st->sprite);
}

// Both key and holder must match, because the list can hold entries of other kinds and other
// timelines. -1 means no entry.
int32_t MotionTimeline::RefIndex(const Sprite* s) const {
  if (!s || !s->referrers) return -1;
  const SpriteRefList* list = s->referrers;
  for (uint32_t i = 0; i < list->count; ++i) {
    if (list->entries[i]->key == kSprRefTimeline && list->entries[i]->holder == this) return static_cast<int32_t>(i);
  }
  return -1;
}

// Must run when the step's turn comes, not earlier: the values read here are the base for Apply
// and the end values, and must include what the earlier steps did.
void MotionTimeline::Capture(MotionStep* st) {
  st->begun = 1;
  Sprite* s = st->sprite;
  float* v = st->s;
  switch (st->kind) {
    case kMotionMove: case kMotionAccelMove: case kMotionAccelMoveTo: case kMotionCircleMove: case kMotionArcMove:
    case kMotionShake: case kMotionShakeFine: case kMotionBezier2: case kMotionBezier3:
      Spr_GetPos(s, &v[0], &v[1]);
      break;
    case kMotionAlpha: v[0] = static_cast<float>(Spr_GetAlpha(s)); break;
    case kMotionScale: case kMotionScaleArea: v[0] = Spr_GetScale(s); break;
    case kMotionScaleX: case kMotionScaleY: {
      float sx = 0, sy = 0;
      Spr_GetScaleXY(s, &sx, &sy);
      v[0] = st->kind == kMotionScaleX ? sx : sy;
      break;
    }
    case kMotionRotate: v[0] = Spr_GetRotation(s); break;
    case kMotionRotateXYZ: Spr_GetRotationXYZ(s, &v[0], &v[1], &v[2]); break;
    case kMotionClip: {
      SpriteRect r{};
      Spr_GetClip(s, &r);
      v[0] = static_cast<float>(r.left);
      v[1] = static_cast<float>(r.top);
      v[2] = static_cast<float>(r.right);
      v[3] = static_cast<float>(r.bottom);
      break;
    }
    case kMotionRgb: {
      int32_t r = 0, g = 0, b = 0;
      Spr_GetRgb(s, &r, &g, &b);
      v[0] = static_cast<float>(r);
      v[1] = static_cast<float>(g);
      v[2] = static_cast<float>(b);
      break;
    }
    case kMotionZoomCentre: Spr_GetZoomCentre(s, &v[0], &v[1]); break;
    case kMotionRaster: {
      float phase = 0;
      int32_t speed = 0;
      Spr_GetRaster(s, &phase, &v[0], &v[1], &speed);
      v[2] = static_cast<float>(speed);
      break;
    }
    default:
      break;  // node kinds start from 0; waits and events have no values
  }
  // a holds what the step has applied so far; starting equal to s, the first Shift moves only by
  // the real change.
  std::memcpy(st->a, st->s, sizeof st->a);
  st->lastCycle = -1;

  // End values.
  float* e = st->e;
  const float* p = st->p;
  // Components that the switch doesn't set keep their start value, so finishing leaves them
  // unchanged.
  std::memcpy(e, st->s, sizeof st->e);
  switch (st->kind) {
    case kMotionMove:
    case kMotionAccelMoveTo:
      e[0] = v[0] + (st->kind == kMotionMove ? p[0] : p[4]);
      e[1] = v[1] + (st->kind == kMotionMove ? p[1] : p[5]);
      if (st->kind == kMotionAccelMoveTo) {
        // The acceleration that ends the move on the target; without a span
        // the end is applied at once and no acceleration is needed.
        const float ds = static_cast<float>(st->span) / 1000.0f;
        // Example: a target of 100 in 2 s with a start speed of 80 gives (50 - 80) * 2 / 2 = -30,
        // and 80 * 2 - 30 * 4 / 2 = 100.
        st->p[2] = ds > 0 ? (p[4] / ds - p[0]) * 2.0f / ds : 0.0f;
        st->p[3] = ds > 0 ? (p[5] / ds - p[1]) * 2.0f / ds : 0.0f;
      }
      break;
    case kMotionAccelMove: {
      const float ds = static_cast<float>(st->span) / 1000.0f;
      e[0] = v[0] + ds * (p[0] + p[2] * ds / 2.0f);
      e[1] = v[1] + ds * (p[1] + p[3] * ds / 2.0f);
      break;
    }
    case kMotionCircleMove: e[0] = v[0] + p[3]; e[1] = v[1] + p[4]; break;
    case kMotionArcMove: e[0] = v[0] + p[3]; e[1] = v[1] + p[4]; break;
    case kMotionBezier2: case kMotionBezier3: e[0] = v[0] + p[0]; e[1] = v[1] + p[1]; break;
    case kMotionAlpha: case kMotionScale: case kMotionScaleX: case kMotionScaleY: case kMotionRotate:
      e[0] = v[0] + p[0];
      break;
    case kMotionScaleArea: {
      // The square of the scale runs linearly, so the area grows evenly. From 100 to 200, s[1] =
      // 10000 and s[2] = 30000; halfway the scale is sqrt(25000), about 158 instead of 150.
      st->s[1] = v[0] * v[0];
      st->s[2] = (v[0] + p[0]) * (v[0] + p[0]) - st->s[1];
      st->a[1] = st->s[1];
      st->a[2] = st->s[2];
      e[0] = std::sqrt(std::fmax(0.0f, st->s[1] + st->s[2]));
      e[1] = st->s[1];
      e[2] = st->s[2];
      break;
    }
    case kMotionRotateXYZ: case kMotionRgb: case kMotionRaster:
      for (int k = 0; k < 3; ++k) e[k] = v[k] + p[k];
      break;
    case kMotionClip:
      for (int k = 0; k < 4; ++k) e[k] = v[k] + p[k];
      break;
    case kMotionZoomCentre: e[0] = v[0] + p[0]; e[1] = v[1] + p[1]; break;
    case kMotionNodeMove: case kMotionNodeRotate: case kMotionNodeValue:
      for (int k = 0; k < 3; ++k) e[k] = p[k];
      break;
    default:
      break;  // shakes end where they started
  }
}

// Moves the step's property to the values `to` (by difference from what it
// applied) and records them as applied.
bool MotionTimeline::Shift(MotionStep* st, const float* to) {
  Sprite* s = st->sprite;
  float* a = st->a;
  const bool tr = transient_ != 0;
  float d[4];
  // Only this step's own change is added, so a move and a shake on one sprite add up, and
  // returning to the start takes back this step's share alone.
  for (int k = 0; k < 4; ++k) d[k] = to[k] - a[k];
  switch (st->kind) {
    case kMotionMove: case kMotionAccelMove: case kMotionAccelMoveTo: case kMotionCircleMove: case kMotionArcMove:
    case kMotionBezier2: case kMotionBezier3:
      Spr_ShiftPos(s, d[0], d[1], tr);
      break;
    case kMotionShake: case kMotionShakeFine:
      Spr_ShiftPosWithChainAndRef(s, d[0], d[1], RefIndex(s), tr);
      break;
    case kMotionAlpha: Spr_ShiftAlpha(s, Int(to[0]) - Int(a[0]), tr); break;
    case kMotionScale: case kMotionScaleArea: Spr_ShiftScale(s, d[0], tr); break;
    case kMotionScaleX: Spr_ShiftScaleXY(s, d[0], 0.0f, tr); break;
    case kMotionScaleY: Spr_ShiftScaleXY(s, 0.0f, d[0], tr); break;
    case kMotionRotate: Spr_ShiftRotation(s, d[0], tr); break;
    case kMotionRotateXYZ: Spr_ShiftRotationXYZ(s, d[0], d[1], d[2], tr); break;
    case kMotionClip:
      Spr_ShiftClip(s, SpriteRect{Int(to[0]) - Int(a[0]), Int(to[1]) - Int(a[1]), Int(to[2]) - Int(a[2]),
                                  Int(to[3]) - Int(a[3])},
                    tr);
      break;
    case kMotionRgb: Spr_ShiftRgb(s, Int(to[0]) - Int(a[0]), Int(to[1]) - Int(a[1]), Int(to[2]) - Int(a[2]), tr); break;
    case kMotionZoomCentre: Spr_ShiftZoomCentre(s, d[0], d[1]); break;
    case kMotionRaster: Spr_ShiftRaster(s, d[0], d[1], Int(to[2]) - Int(a[2]), tr); break;
    // Nodes also receive increments, not absolute values. With no hook set, the change still
    // counts as applied.
    case kMotionNodeMove: if (g_Motion.nodeMove) g_Motion.nodeMove(st->node, d[0], d[1], d[2]); break;
    case kMotionNodeRotate: if (g_Motion.nodeRotate) g_Motion.nodeRotate(st->node, d[0], d[1], d[2]); break;
    case kMotionNodeValue: if (g_Motion.nodeValue) g_Motion.nodeValue(st->node, d[0]); break;
    default: return false;
  }
  std::memcpy(a, to, sizeof st->a);
  return true;
}

void MotionTimeline::Apply(MotionStep* st, uint32_t elapsed) {
  const float* p = st->p;
  const float* s0 = st->s;
  const uint32_t D = st->span;  // elapsed < D, so D > 0
  // Divided as doubles because a float can't hold every 32-bit time exactly.
  const float r = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(D));
  const float sec = static_cast<float>(elapsed) / 1000.0f;
  float v[4];
  // Starting from the applied values gives components not computed below a difference of 0.
  std::memcpy(v, st->a, sizeof v);
  switch (st->kind) {
    case kMotionMove:
      v[0] = s0[0] + r * p[0];
      v[1] = s0[1] + r * p[1];
      break;
    case kMotionAccelMove:
    case kMotionAccelMoveTo:
      v[0] = s0[0] + sec * (p[0] + p[2] * sec / 2.0f);
      v[1] = s0[1] + sec * (p[1] + p[3] * sec / 2.0f);
      break;
    case kMotionCircleMove:
    case kMotionArcMove: {
      float ox, oy;
      CircleOffset(p[0], p[1], Reduce360(r * p[2]), &ox, &oy);
      v[0] = s0[0] + ox;
      v[1] = s0[1] + oy;
      break;
    }
    case kMotionBezier2: {
      const float u = 1.0f - r;
      // The term of the first point drops out, as offsets start at 0. Halfway, the control point
      // weighs 0.5 and the end point 0.25.
      v[0] = s0[0] + 2.0f * r * u * p[2] + r * r * p[0];
      v[1] = s0[1] + 2.0f * r * u * p[3] + r * r * p[1];
      break;
    }
    case kMotionBezier3: {
      const float u = 1.0f - r;
      v[0] = s0[0] + 3.0f * r * u * u * p[2] + 3.0f * r * r * u * p[4] + r * r * r * p[0];
      v[1] = s0[1] + 3.0f * r * u * u * p[3] + 3.0f * r * r * u * p[5] + r * r * r * p[1];
      break;
    }
    // Example: from 255 by -255 over 1000 ms, at 250 ms the change is -63.75, rounded to -64, so
    // alpha is 191.
    case kMotionAlpha: v[0] = s0[0] + Prop(p[0], elapsed, D); break;
    case kMotionScale: case kMotionScaleX: case kMotionScaleY: case kMotionRotate:
      v[0] = s0[0] + r * p[0];
      break;
    case kMotionScaleArea: v[0] = std::sqrt(std::fmax(0.0f, s0[1] + r * s0[2])); break;
    case kMotionRotateXYZ:
      for (int k = 0; k < 3; ++k) v[k] = s0[k] + r * p[k];
      break;
    case kMotionClip:
      for (int k = 0; k < 4; ++k) v[k] = s0[k] + Prop(p[k], elapsed, D);
      break;
    case kMotionRgb:
      for (int k = 0; k < 3; ++k) v[k] = s0[k] + Prop(p[k], elapsed, D);
      break;
    case kMotionZoomCentre:
      v[0] = s0[0] + r * p[0];
      v[1] = s0[1] + r * p[1];
      break;
    case kMotionRaster:
      v[0] = s0[0] + r * p[0];
      v[1] = s0[1] + r * p[1];
      v[2] = s0[2] + Prop(p[2], elapsed, D);
      break;
    case kMotionNodeMove: case kMotionNodeRotate: case kMotionNodeValue:
      for (int k = 0; k < 3; ++k) v[k] = r * p[k];
      break;
    case kMotionShake:
    case kMotionShakeFine: {
      // The decay is per second: 10 with a decay of 2 is down to 4 after 3000 ms. On an endless
      // timeline the amplitude stays constant.
      const float amp = D == kEndless ? p[0] : p[0] - p[2] * sec;
      if (amp < 1.0f) {
        v[0] = s0[0];  // decayed: back to the start position, held there
        v[1] = s0[1];
        break;
      }
      const float e = static_cast<float>(elapsed);
      // The two kinds differ in how the frequency is scaled. For the fine one, a frequency of
      // 10000 gives a full wave every 100 ms.
      const float wave = st->kind == kMotionShake ? std::sin(e * p[1] / 6283.185f)
                                                  : std::sin(e * p[1] * kPi / 500000.0f);
      const float len = amp * wave;
      // A turn of exactly -1 draws a new random direction at each update; any other value rotates
      // the direction by that many degrees per second.
      const float dir = p[4] == -1.0f ? static_cast<float>(Sys_Rand15()) * 360.0f / 32767.0f
                                      : Reduce360(p[3] + p[4] * sec);
      v[0] = s0[0] + std::cos(dir * kDegToRad) * len;
      v[1] = s0[1] - std::sin(dir * kDegToRad) * len;
      break;
    }
    case kMotionFlash: {
      const uint32_t period = static_cast<uint32_t>(p[1]);
      const int32_t cycle = static_cast<int32_t>(elapsed / period);
      int32_t alpha;
      // The first update in each period shows full alpha, however late it comes, so a slow frame
      // rate doesn't skip the flash. lastCycle starts at -1 so that period 0 counts as new.
      if (cycle > st->lastCycle) {
        alpha = 255;
        st->lastCycle = cycle;
      } else {
        // Falls linearly over the period: with 100 ms it is 256 at 25 ms, 128 at 50 ms and 0 at 75
        // ms, and negative after that.
        alpha = 384 - MulDiv(static_cast<int32_t>(elapsed % period), 512, static_cast<int32_t>(period));
      }
      Spr_SetAlpha(st->sprite, alpha, transient_ != 0);
      return;
    }
    default:
      return;  // waits, freed steps and events only take time
  }
  Shift(st, v);
}

void MotionTimeline::Finish(MotionStep* st) {
  if (st->applied) return;
  // applied stays 0 here, so a later FinishAll tries the step again if the sprite is usable by
  // then.
  if (!SpriteUsable(st)) return;  // its sprite left the scene: skipped, end value not applied
  switch (st->kind) {
    case kMotionFlash:
      if (st->sprite) Spr_DeleteIfInScene(st->sprite);
      break;
    case kMotionSound:
      if (g_Motion.playSe) g_Motion.playSe(st->soundId, 0);
      break;
    case kMotionAnimRestart:
      if (g_Motion.restartAnims) g_Motion.restartAnims(st->sprite, 2);
      break;
    case kMotionSystemSound:
      if (g_Motion.playBattleSe) g_Motion.playBattleSe(st->soundId);
      break;
    case kMotionWait:
    case kMotionFreed:
      break;
    default:
      // A step can be finished before its turn, for example through DropSprite; without start
      // values, s and e would not be set.
      if (!st->begun) Capture(st);
      Shift(st, st->returnAtEnd ? st->s : st->e);
      break;
  }
  st->applied = 1;
}

// [SECTION] Sprite links

void MotionTimeline::DropSprite(Sprite* s) {
  // A null sprite stands for all of them: each track is finished and emptied.
  if (!s) {
    for (int32_t t = 0; t < kMotionTracks; ++t) ClearTrackSlots(t, true);
    return;
  }
  for (int32_t t = 0; t < kMotionTracks; ++t) {
    for (int32_t i = 0; i < kMotionStepsPerTrack; ++i) {
      MotionStep* st = steps_[t][i];
      if (!st || st->sprite != s) continue;
      FreeStep(st, true);
      // The slot stays filled, since the loops over a track stop at the first empty one. The freed
      // step keeps its duration, so the steps behind it keep their timing.
      st->kind = kMotionFreed;
      st->applied = 0;
    }
  }
}

void MotionTimeline::ReplaceSprite(Sprite* from, Sprite* to) {
  // The referrer list moves with the sprite (SpriteRefList::Retarget), so
  // only the steps change hands here.
  if (!to || !from) return;
  for (auto& track : steps_) {
    for (MotionStep* st : track) {
      if (st && st->sprite == from) st->sprite = to;
    }
  }
}

// Searches by track, then by slot, and returns the first match. Finished steps still count, as
// they keep their sprite until they are freed.
Sprite* MotionTimeline::FindSpriteByLayer(int32_t layer) const {
  for (const auto& track : steps_) {
    for (const MotionStep* st : track) {
      if (st && st->sprite && st->sprite->layer == layer) return st->sprite;
    }
  }
  return nullptr;
}
