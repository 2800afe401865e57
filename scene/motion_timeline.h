#pragma once
// Motion timelines: timed changes of sprite properties (moves along lines,
// curves, circles and arcs, fades, scales, rotations, colour, clip, zoom
// centre, raster waves, shakes, flashes) and of 3D-particle camera nodes, plus
// events (a sound, an animation restart) at given times.
//
// A timeline has 64 tracks of up to 20 steps. The steps of a track run one
// after another; the tracks run side by side. A caller adds steps, starts the
// timeline over a span of game time and updates it to the current time until
// it reports that its time is over.
//
// Every step computes its value from the elapsed time and its start values
// and applies only the difference from what it applied the previous time, so
// changes made by other code in between add up instead of being overwritten.
// A step's end value is applied exactly once: when its time is over, when the
// timeline is finished early, or when the step is freed.
//
// A span of 0 never divides: such a step applies its end state at its first
// update. The script's timeline is g_CurrentTimeline (core/ops_motion.h);
// the continuous quake keeps its own (scene/quake_effect.h).
//
// Main thread only; nothing here locks.
#include <cstdint>

struct Sprite;

inline constexpr int32_t kMotionTracks = 64;
inline constexpr int32_t kMotionStepsPerTrack = 20;
// Update(kMotionFinishNow) finishes every step in order.
inline constexpr int64_t kMotionFinishNow = -1;
// The layer of the flash step's colour plane.
inline constexpr int32_t kMotionFlashLayer = 26;

// Step kinds.
enum MotionKind : int32_t {
  kMotionFreed = -2,  // a dropped step: keeps its track's timing, does nothing
  kMotionWait = -1,
  kMotionMove = 1,
  kMotionAccelMove = 2,
  kMotionCircleMove = 3,
  kMotionAlpha = 4,
  kMotionScale = 5,
  kMotionRotate = 6,
  kMotionShake = 7,
  kMotionFlash = 8,
  kMotionRotateXYZ = 9,
  kMotionClip = 10,
  kMotionAccelMoveTo = 11,
  kMotionArcMove = 12,
  kMotionScaleArea = 13,
  kMotionScaleX = 14,
  kMotionScaleY = 15,
  kMotionBezier2 = 16,
  kMotionBezier3 = 17,
  kMotionShakeFine = 18,
  kMotionRgb = 20,
  kMotionZoomCentre = 21,
  kMotionRaster = 22,
  kMotionNodeMove = 23,
  kMotionNodeRotate = 24,
  kMotionNodeValue = 25,
  kMotionSound = 26,
  kMotionAnimRestart = 27,
  kMotionSystemSound = 28,
};

// One step. Parameters p[] hold the adder's values (per kind, see the adders);
// s[] the captured start values, a[] the values applied so far, e[] the end
// values. Integer properties (alpha, clip, colour, raster speed) are kept in
// the float arrays as exact small integers.
struct MotionStep {
  Sprite* sprite;      // null for waits, sounds and camera nodes
  void* node;          // camera node of kinds 23..25
  int32_t soundId;     // kinds 26 and 28
  int32_t returnAtEnd; // 1: finishing puts the property back to its start value
  int32_t kind;
  float p[8];
  float s[4];
  float a[4];
  float e[4];
  int32_t lastCycle;   // flash: the last period that popped to full alpha
  uint32_t duration;   // ms; 0 = the step spans the whole timeline
  uint32_t startTime;
  uint32_t span;
  int32_t begun;       // 1 once the start values are captured
  int32_t applied;     // 1 once the end value has been applied
  int32_t refHandle;   // the timeline's entry in the sprite's referrer list, -1 none
};

// Hooks to neighbours that may be absent (an empty hook is skipped: no sound,
// no flash plane, no camera node). The composition root fills them: the
// sound services, the sprite factories' colour plane, the animation slots,
// the 3D particle system's camera nodes.
struct MotionServices {
  void (*playSe)(int32_t id, int32_t loop) = nullptr;
  void (*playBattleSe)(int32_t number) = nullptr;
  // A listed full-screen plane of colour 0xAARRGGBB at the layer, or null.
  Sprite* (*addColourPlane)(uint32_t argb, int32_t layer) = nullptr;
  void (*restartAnims)(Sprite* sprite, int32_t keepMode) = nullptr;
  // Camera nodes of the 3D particle system: look-up by id (null when
  // unknown) and relative changes.
  void* (*findNode)(int32_t id) = nullptr;
  void (*nodeMove)(void* node, float dx, float dy, float dz) = nullptr;
  void (*nodeRotate)(void* node, float da, float db, float dc) = nullptr;  // radians
  void (*nodeValue)(void* node, float dv) = nullptr;
};
MotionServices& Motion_Services();
void Motion_ResetServices();

// The sprite store's timeline referrer hooks (the composition root points
// them here): a timeline holding the sprite forgets it on its destruction,
// or moves its steps to the sprite that replaces it.
void Motion_DropReferrer(void* holder, Sprite* sprite);
void Motion_RetargetReferrer(void* holder, Sprite* from, Sprite* to);

class MotionTimeline {
 public:
  MotionTimeline();
  explicit MotionTimeline(int32_t transient);
  virtual ~MotionTimeline();
  MotionTimeline(const MotionTimeline&) = delete;
  MotionTimeline& operator=(const MotionTimeline&) = delete;

  // Adders. Track 0..63 names the track; any other value (64 and up, -1)
  // asks for a free one. append 1 puts the step after the track's last step;
  // append 0 first clears the track (without finishing) and makes the step
  // its only one. Result 1, or 0 when no step slot was found (nothing added).
  int AddWait(int32_t track, uint32_t duration, int append);
  int AddMove(int32_t track, Sprite* s, float dx, float dy, int returnAtEnd, uint32_t duration, int append);
  int AddMoveToPreset(int32_t track, Sprite* s, int32_t preset, int returnAtEnd, uint32_t duration, int append);
  int AddAccelMove(int32_t track, Sprite* s, float vx, float vy, float ax, float ay, int returnAtEnd,
                   uint32_t duration, int append);
  int AddAccelMoveTo(int32_t track, Sprite* s, float vx, float vy, float dx, float dy, int returnAtEnd,
                     uint32_t duration, int append);
  int AddCircleMove(int32_t track, Sprite* s, float cx, float cy, float angle, int returnAtEnd, uint32_t duration,
                    int append);
  int AddArcMove(int32_t track, Sprite* s, float cx, float cy, float ex, float ey, int32_t turns, int returnAtEnd,
                 uint32_t duration, int append);
  int AddAlpha(int32_t track, Sprite* s, int32_t dalpha, int returnAtEnd, uint32_t duration, int append);
  int AddScale(int32_t track, Sprite* s, int32_t dscale, int returnAtEnd, uint32_t duration, int append);
  int AddScaleArea(int32_t track, Sprite* s, int32_t dscale, int32_t divisor, int returnAtEnd, uint32_t duration,
                   int append);
  // axis 0: x (kind 14); any other: y (kind 15).
  int AddScaleAxis(int32_t track, Sprite* s, int32_t axis, int32_t dscale, int32_t divisor, int returnAtEnd,
                   uint32_t duration, int append);
  int AddRotate(int32_t track, Sprite* s, float dangle, int returnAtEnd, uint32_t duration, int append);
  int AddRotateXYZ(int32_t track, Sprite* s, float dx, float dy, float dz, int returnAtEnd, uint32_t duration,
                   int append);
  int AddClip(int32_t track, Sprite* s, int32_t dl, int32_t dt, int32_t dr, int32_t db, int returnAtEnd,
              uint32_t duration, int append);
  // turn -1: a new random direction at every update.
  int AddShake(int32_t track, Sprite* s, float amplitude, float frequency, float decay, float direction, float turn,
               int returnAtEnd, uint32_t duration, int append);
  int AddShakeFine(int32_t track, Sprite* s, float amplitude, float frequency, float decay, float direction,
                   float turn, int returnAtEnd, uint32_t duration, int append);
  // Inserts a full-screen plane of colour | 0xFF000000 at layer 26 that pops
  // to full alpha each period and fades out within three quarters of it.
  // Returns count x period (the duration the caller should give it), 0 when
  // no slot was found.
  int32_t AddFlashOut(int32_t track, int32_t count, int32_t period, uint32_t colour, uint32_t duration, int append);
  int AddBezierMove2(int32_t track, Sprite* s, float ex, float ey, float c1x, float c1y, int returnAtEnd,
                     uint32_t duration, int append);
  int AddBezierMove3(int32_t track, Sprite* s, float ex, float ey, float c1x, float c1y, float c2x, float c2y,
                     int returnAtEnd, uint32_t duration, int append);
  int AddRgb(int32_t track, Sprite* s, int32_t dr, int32_t dg, int32_t db, int returnAtEnd, uint32_t duration,
             int append);
  int AddZoomCentre(int32_t track, Sprite* s, float dx, float dy, int returnAtEnd, uint32_t duration, int append);
  int AddRaster(int32_t track, Sprite* s, float damplitude, float dstep, int32_t dspeed, int returnAtEnd,
                uint32_t duration, int append);
  int AddNodeMove(int32_t track, void* node, float dx, float dy, float dz, int returnAtEnd, uint32_t duration,
                  int append);
  // Tenths of a degree.
  int AddNodeRotate(int32_t track, void* node, float a, float b, float c, int returnAtEnd, uint32_t duration,
                    int append);
  int AddNodeValue(int32_t track, void* node, float value, int returnAtEnd, uint32_t duration, int append);
  // The sound effect plays when the step ends.
  int AddSoundRequest(int32_t track, int32_t soundId, int returnAtEnd, uint32_t duration, int append);
  // The sprite's animations restart when the step ends.
  int AddAnimRestart(int32_t track, Sprite* s, int returnAtEnd, uint32_t duration, int append);
  // The battle sound effect plays when the step ends.
  int AddSystemSound(int32_t track, int32_t number, uint32_t duration, int append);

  // Prepares every step for [start, end]; an end one below the start makes a
  // timeline that never ends by time. Returns 1.
  int Start(uint32_t start, uint32_t end);
  // Advances to a game time; true when the timeline's time is over or it was
  // finished before. kMotionFinishNow finishes every step in order (false).
  bool Update(int64_t now);
  // localTime += delta, then Update(localTime): for owners that step frames.
  bool ShiftTime(int32_t delta);
  // Applies the end value of every step not yet applied; returns 1.
  int FinishAll();
  // FinishAll, then frees every step.
  void Reset();
  // Frees one track's steps, finishing the unapplied ones first when finish
  // is set. Tracks outside 0..63 are ignored.
  void ClearTrack(int32_t track, int finish);
  // Frees (finishing first) every step of the sprite, leaving a freed step
  // in its place so the track's timing stays; null clears every track with
  // finishing.
  void DropSprite(Sprite* s);
  // Every step of `from` animates `to` from now on (nothing when `to` is null).
  void ReplaceSprite(Sprite* from, Sprite* to);
  // The sprite of the first step (track, then slot order) on that layer.
  Sprite* FindSpriteByLayer(int32_t layer) const;

  // Read access for owners and tests.
  const MotionStep* StepAt(int32_t track, int32_t slot) const;
  int32_t CurrentIndex(int32_t track) const;
  bool IsStarted() const { return started_ != 0; }
  bool IsFinished() const { return finished_ != 0; }
  int32_t Length() const { return length_; }
  int32_t transient() const { return transient_; }
  // 1: steps are finished even when their sprite is not in the scene list.
  void SetUnlistedOk(int32_t on) { unlistedOk_ = on; }

 private:
  MotionStep* AllocStep(int32_t track, int append, int32_t* outTrack);
  MotionStep* NewStep(int32_t track, int append, int32_t kind, Sprite* s, int returnAtEnd, uint32_t duration,
                      int32_t* outTrack);
  int Commit(MotionStep* st, int32_t track);
  void FreeStep(MotionStep* st, bool finish);
  void ClearTrackSlots(int32_t track, bool finish);
  void TimeTrack(int32_t track);
  void TimeStep(MotionStep* st, uint32_t at) const;
  void SpanWholeTimeline(MotionStep* st) const;
  int AddShakeStep(int32_t kind, int32_t track, Sprite* s, float amplitude, float frequency, float decay,
                   float direction, float turn, int returnAtEnd, uint32_t duration, int append);
  void Capture(MotionStep* st);
  void Apply(MotionStep* st, uint32_t elapsed);
  void Finish(MotionStep* st);
  int32_t RefIndex(const Sprite* s) const;
  bool Shift(MotionStep* st, const float* to);
  bool SpriteUsable(const MotionStep* st) const;

  uint32_t start_ = 0, end_ = 0;
  int32_t length_ = 0;
  int32_t transient_ = 0;
  MotionStep* steps_[kMotionTracks][kMotionStepsPerTrack] = {};
  int32_t current_[kMotionTracks] = {};
  int32_t unlistedOk_ = 0;
  int32_t localTime_ = 0;
  int32_t finished_ = 0;
  int32_t started_ = 0;
};

// The timeline the script builds and waits on (wait states 5 and 21), or null.
extern MotionTimeline* g_CurrentTimeline;
// Finishes, frees and clears g_CurrentTimeline (nothing when null).
void Motion_DeleteCurrent();
