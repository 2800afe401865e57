#pragma once
// The 3D particle system: emitters own image particles that fall or drift in
// a small world, a shared wind pushes them, and camera nodes project every
// live particle onto the 1024 x 614 screen, each node with its position,
// orientation, depth fades and size ramp. The projected particles, sorted by
// distance (nearest first), are drawn in the renderer's back band (between
// layers 3 and 4) and front band (between layers 7 and 8), split by the
// depth of the reference point. Optional trails draw a fading ribbon behind
// each projected particle, in the back band.
//
// Tables: at most kPtcEmitterMax emitters and kPtcNodeMax nodes (a further
// id is refused), 1024 particles per emitter, 1024 projected records a frame.
// Values that would divide by zero (equal fade limits, equal scales, a node
// with no depth) show nothing or no ramp instead; non-finite node values are
// refused.
//
// Camera nodes are reached by the motion timelines through handles
// (Ptc_NodeHandle): a handle names the node's id, so a step whose node was
// freed does nothing.
//
// All randomness comes from the engine generator (core/sys_util.h).
// Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/base/sys_constants.h"

struct Sprite;

inline constexpr int32_t kPtcParticleMax = 1024;
inline constexpr int32_t kPtcProjectedMax = 1024;
inline constexpr int32_t kPtcEmitterMax = 64;
inline constexpr int32_t kPtcNodeMax = 64;
inline constexpr int32_t kPtcImageNameLen = 128;
inline constexpr int32_t kPtcTrailPointsMax = 256;
// Longest pre-advance one call runs (a larger count is cut to it).
inline constexpr int32_t kPtcAdvanceMax = 10000;
inline constexpr int32_t kPtcRestoreAdvance = 1000;
inline constexpr float kPtcFloorY = kScreenHeight;  // the screen's bottom

// Wind bounds and the band-split reference point.
struct PtcCamera {
  float windA[3];
  float windB[3];
  float ref[3];
};

struct EmitterParams {
  char image[kPtcImageNameLen];
  int32_t maximum;
  float centre[3];
  float box[3];
  float rate;      // fall approach, fraction of the difference per frame
  float terminal;  // terminal fall speed, units per frame
  float size;      // drift scale
  float jitter;
};
inline constexpr size_t kPtcEmitterParamsSize = 172;

struct NodeParams {
  float x, y, z;
  float rotX, rotY, rotZ;  // radians
  float nearDepth, fadeInEnd, farDepth, fadeOutStart;
  float focal;
  float scaleFar, scaleNear;
  float intensity;
};
inline constexpr size_t kPtcNodeParamsSize = 56;

struct PtcParticle {
  uint8_t used;
  float pos[3];
  float vel[3];
  float drift[3];
  float life;
  float size;
  int32_t serial;
};

struct PtcProjected {
  uint8_t front;
  float x, y;
  float distance;
  float alpha;
  float scale;
  uint32_t colour;
  Sprite* image;
  float left, top, right, bottom;
  float halfW, halfH;
  int32_t serial;
};

struct CameraNodeView {
  NodeParams params;
  float m[9];
  float splitDepth, zeroDepth, scaleSlope;
  int32_t flat;
  float flatDistance;
};

// --- script-facing ---
PtcCamera* Ptc_GetCamera();
bool Ptc_SetEmitter(int32_t id, const EmitterParams* params);
// Only mode 1 is known: the spawn interval range [min, max] frames.
bool Ptc_SetEmitterRange(int32_t id, int32_t mode, int32_t min, int32_t max, int32_t spare);
bool Ptc_SetNode(int32_t id, const NodeParams* params);
bool Ptc_MoveNode(int32_t id, bool absolute, float x, float y, float z);
bool Ptc_RotateNode(int32_t id, bool absolute, float rx, float ry, float rz);  // radians
bool Ptc_SetNodeIntensity(int32_t id, bool absolute, float value);
bool Ptc_SetNodeMode(int32_t id, int32_t flat, float distance);
bool Ptc_FindNode(int32_t id, CameraNodeView* out);
void Ptc_StartEmitters();
void Ptc_Advance(int32_t steps);
// Destroys every emitter (and its image) and node; the trails stay.
void Ptc_FreeAll();
// Frees and switches off the trails, then Ptc_FreeAll.
void Ptc_StopAll();
// Switches trails on with points per trail, life and fade start in frames.
void Ptc_Start(int32_t spare0, int32_t points, int32_t life, int32_t fadeStart, int32_t spare1, float spare2);

// --- motion timelines ---
void* Ptc_NodeHandle(int32_t id);  // null when no node has the id
void Ptc_HandleMove(void* handle, float dx, float dy, float dz);
void Ptc_HandleRotate(void* handle, float da, float db, float dc);
void Ptc_HandleIntensity(void* handle, float dv);

// --- renderer-facing ---
void Ptc_Update();
// Band 0: trails and the back particles; band 1: the front particles.
void Ptc_Draw(int32_t band, bool mapped);

// --- save ---
// Bytes of the block; with a buffer of capacity bytes it is written (0 and
// nothing written when it does not fit).
size_t Ptc_Serialize(uint8_t* buffer, size_t capacity);
// Rebuilds the system from a block; false when the block is malformed (what
// was read before the fault stays).
bool Ptc_Deserialize(const uint8_t* block, size_t size);

// --- read access for owners and tests ---
bool Ptc_IsRunning();
bool Ptc_TrailsOn();
int32_t Ptc_EmitterCount();
int32_t Ptc_NodeCount();
int32_t Ptc_LiveCount(int32_t emitterId);  // -1 for an unknown id
int32_t Ptc_ProjectedCount();
const PtcProjected* Ptc_Projected(int32_t index);
int32_t Ptc_TrailCount();
