#pragma once
// Instruction group 0x0401 (motion timelines): the script builds
// g_CurrentTimeline step by step, starts it and waits on it (wait state 5).
// Registered by Vm_InstallOpGroups; the frame driver's timeline and quake
// hooks and the engine stop's timeline clean-up are the composition root's
// (App_WireTimelines).
//
// Step instructions come in pairs: the short form has no duration and
// replaces the track's steps by one that spans the whole timeline; the long
// form ends with a duration in ms and appends the step to the track. Tracks
// are 0..63, or 64 and up for any free one. Operands that do not decode
// count as 0; an unknown sprite or node id, or no current timeline, makes an
// instruction do nothing. None of them writes the result register.
#include <cstdint>

inline constexpr uint32_t kOpMotionNew = 0x04010001;      // fresh g_CurrentTimeline
inline constexpr uint32_t kOpMotionStart = 0x04010103;    // duration, notSkippable
inline constexpr uint32_t kOpMotionMove = 0x04010205;     // track, sprite, dx, dy [, duration]
inline constexpr uint32_t kOpMotionAccel = 0x04010307;    // track, sprite, vx, vy, ax, ay [, d]
inline constexpr uint32_t kOpMotionCircle = 0x04010406;   // track, sprite, cx, cy, angle [, d]
inline constexpr uint32_t kOpMotionAlpha = 0x04010504;    // track, sprite, dalpha [, d]
inline constexpr uint32_t kOpMotionScale = 0x04010604;    // track, sprite, dscale [, d]
inline constexpr uint32_t kOpMotionRotate = 0x04010704;   // track, sprite, dangle [, d]
inline constexpr uint32_t kOpMotionShake = 0x04010808;    // track, sprite, amp, freq, decay, dir, turn [, d]
inline constexpr uint32_t kOpMotionRotXYZ = 0x04010906;   // track, sprite, dx, dy, dz [, d]
inline constexpr uint32_t kOpMotionClip = 0x04010a07;     // track, sprite, dl, dt, dr, db [, d]
inline constexpr uint32_t kOpMotionWait = 0x04010b03;     // track, duration
inline constexpr uint32_t kOpMotionClear = 0x04010c02;    // track
inline constexpr uint32_t kOpMotionPreset = 0x04010d04;   // track, sprite, preset [, d]
inline constexpr uint32_t kOpMotionAccelTo = 0x04010e07;  // track, sprite, vx, vy, dx, dy [, d]
inline constexpr uint32_t kOpMotionArc = 0x04010f08;      // track, sprite, cx, cy, ex, ey, turns [, d]
inline constexpr uint32_t kOpMotionScaleArea = 0x04011005;  // track, sprite, dscale, divisor [, d]
inline constexpr uint32_t kOpMotionScaleX = 0x04011105;   // track, sprite, dscale, divisor [, d]
inline constexpr uint32_t kOpMotionScaleY = 0x04011205;   // track, sprite, dscale, divisor [, d]
inline constexpr uint32_t kOpMotionBezier2 = 0x04011307;  // track, sprite, ex, ey, c1x, c1y [, d]
inline constexpr uint32_t kOpMotionBezier3 = 0x04011409;  // track, sprite, ex, ey, c1x, c1y, c2x, c2y [, d]
inline constexpr uint32_t kOpMotionShakeFine = 0x04011508;  // as kOpMotionShake
inline constexpr uint32_t kOpMotionRgb = 0x04011606;      // track, sprite, dr, dg, db [, d]
inline constexpr uint32_t kOpMotionZoom = 0x04011705;     // track, sprite, dx, dy [, d]
inline constexpr uint32_t kOpMotionRaster = 0x04011807;   // track, sprite, damp, dstep, divisor, dspeed [, d]
inline constexpr uint32_t kOpMotionNodeMove = 0x04012006;   // track, node, dx, dy, dz [, d]
inline constexpr uint32_t kOpMotionNodeRotate = 0x04012106; // track, node, a, b, c [, d] (tenths of a degree)
inline constexpr uint32_t kOpMotionNodeValue = 0x04012204;  // track, node, value [, d]
inline constexpr uint32_t kOpMotionSound = 0x04018004;    // track, sound-effect id, duration

// The long form of a step instruction (one operand more: the duration).
constexpr uint32_t OpsMotion_Long(uint32_t shortForm) { return shortForm + 1; }

void OpsMotion_Install();
