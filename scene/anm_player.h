#pragma once
// ANM player: an AnimeObject plays a loaded ANM file on one sprite through
// one or more AnimeTracks (cursors over the file's command streams). Every
// running track also has a node in the global run list that Anm_UpdateAll
// steps once per 17 ms engine tick. Commands change the sprite through the
// property interface with the transient flag, mostly as interpolations spread
// over whole frames; the player remembers the negated sum of what finished
// interpolations did (`undo`) so that stopping can put the sprite back.
//
// Main thread only; nothing here locks.
#include <cstdint>

#include "scene/anm_file.h"

struct Sprite;
class AnimeObject;
struct AnmRunNode;

// Track states (AnimeTrack::state); 1..21 are timed interpolations.
inline constexpr int32_t kAnmStateReady = 0;
inline constexpr int32_t kAnmStateYield = 0x10001;
inline constexpr int32_t kAnmStateEnded = 0x10002;
inline constexpr int32_t kAnmStateDeleteSprite = 0x10003;
inline constexpr int32_t kAnmStateWaitShown = 0x10004;
inline constexpr int32_t kAnmStateDeleteChildren = 0x10005;
inline constexpr int32_t kAnmStateWaitFlag = 0x10006;
inline constexpr int32_t kAnmStateScroll = 0x10000000;
// Step result of a paused or callback-waiting track.
inline constexpr int32_t kAnmStepIdle = int32_t(0x80000000u);

// A player refuses new tracks beyond this, so forks cannot multiply without bound.
inline constexpr int32_t kAnmMaxTracksPerPlayer = 64;

// Keep modes of AnimeObject::Stop.
inline constexpr int32_t kAnmKeepForget = 0;
inline constexpr int32_t kAnmKeepUndo = 2;

struct AnimeTransform {
  float x, y;
  int32_t alpha;
  float rotX, rotY, rotZ;
  float scaleX, scaleY;
  int32_t red, green, blue;
  float rasterAmp, rasterStep, rasterSpeed;
};

// What the running interpolation has applied so far.
struct AnmApplied {
  float x, y;
  int32_t alpha;
  float rotX, rotY, rotZ;
  float scaleX, scaleY;
  int32_t red, green, blue;
  int32_t waitIndex;  // command 0x10000003
  float rasterAmp, rasterStep, rasterSpeed;
  int32_t clip[4];
};

struct AnimeTrack {
  AnimeTrack* prev = nullptr;
  AnimeTrack* next = nullptr;
  AnimeObject* player = nullptr;
  int64_t cur = -1;        // next command (byte offset into the file; -1 none)
  int64_t base = -1;       // jump base
  int64_t loopStart = -1;  // where command 3 restarts
  int32_t state = kAnmStateReady;
  float p[6] = {};
  float frames = 0;
  float frame = 0;
  AnmApplied applied = {};
  AnimeTransform undo = {};
  uint8_t paused = 0;
  int32_t cbKind = 0;
  AnimeTrack* cbWaitFor = nullptr;  // does not advance while set
  void* cbWidget = nullptr;
  int32_t cbIndex = 0;
  uint32_t waitTime = 0;  // command 44
  AnmRunNode* node = nullptr;

  // One 17 ms step; returns the state after the commands ran, or kAnmStepIdle.
  int32_t Step();
  // Calls the widget by cbKind, then clears cbWaitFor and cbWidget.
  void FireEndCallback();

 private:
  void Exec();
  void Advance();
  void Fold();
  bool JumpTo(int32_t offset);
  void SetFrames(int32_t ms);
  void TimedStep(const int32_t* op, int n, int32_t next);
  Sprite* sprite() const;
  const AnmHeader& header() const;
};

class AnimeObject {
 public:
  AnimeObject();
  virtual ~AnimeObject();
  AnimeObject(const AnimeObject&) = delete;
  AnimeObject& operator=(const AnimeObject&) = delete;

  // Loads "graph\<name>" and binds the sprite: returns transformOnly. A failed
  // load returns 1 and binds nothing; without a name only the sprite is bound.
  int LoadFile(Sprite* sprite, const char* name, int32_t filterKey,
               const AnmTemplateContext* context);
  // The same for an image the caller keeps alive for the player's lifetime.
  int LoadMemory(Sprite* sprite, const uint8_t* image, uint32_t size, int32_t filterKey,
                 const AnmTemplateContext* context);
  // Version 1: section 0 on a new track, keepMode taken. False only when no
  // track could be started.
  bool Play(int32_t keepMode);
  // Widget state 1..17 of a version 2..4 file.
  bool SetState(int32_t state);
  // End callback after the last running track (versions 2 and 4).
  bool PlayWithCallback(int32_t kind, void* widget, int32_t index);
  // A new track at `start` with the given jump base (commands 10 and 29).
  AnimeTrack* StartParallel(int64_t base, int64_t start);
  void Stop();
  void Release();
  void SetPaused(bool paused);
  bool ApplyFilter(int32_t filterKey);
  // A player for another sprite, with copies of every track.
  AnimeObject* Clone(Sprite* sprite) const;

  int32_t TrackCount() const;
  AnimeTrack* LastTrack() const;

  AnimeTrack* tracks = nullptr;
  AnmHeader header;
  Sprite* sprite = nullptr;
  int32_t widgetState = 0;
  int32_t keepMode = kAnmKeepForget;
  int32_t transformOnly = 1;
  AnimeTransform undo = {};

 private:
  friend void Anm_TrackEnded(Sprite* sprite, AnimeTrack* track);
  friend void Anm_ClearRunList();
  AnimeTrack* NewTrack(int64_t base, int64_t stream);
  void RemoveTrack(AnimeTrack* track);
  void ReleaseImages();
  void ApplyUndo();
};

// g_AnmWaitFlags: set by the battle presentation, read by command 0x10000003.
extern int32_t g_AnmWaitFlags[kAnmWaitFlags];
// Indexes outside 0..63 are ignored (get returns 0).
void Anm_SetWaitFlag(int32_t index, int32_t value);
int32_t Anm_GetWaitFlag(int32_t index);

// One 17 ms step of every running track.
void Anm_UpdateAll();
// Deletes every run node (not the tracks); graphics shutdown.
void Anm_ClearRunList();
uint32_t Anm_RunListCount();
// A track has ended: fires the callbacks waiting for it and removes it.
void Anm_TrackEnded(Sprite* sprite, AnimeTrack* track);

// Releases and deletes a player (the sprite store's hook on destruction).
void Anm_DeletePlayer(AnimeObject* player);
