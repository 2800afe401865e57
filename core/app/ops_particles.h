#pragma once
// Instruction group 0x0403: the 3D particle system (scene/ptc_system.h).
// Every instruction runs at once and sets no wait; a failed operand decode
// halts the script. The emitter and node set-ups write the id to the result
// register on success, 0 otherwise; the other instructions write nothing.
//
// Script values are integers: marks /1000, /255 and /100 divide, angles come
// in tenths of a degree and become radians.
#include <cstdint>

inline constexpr uint32_t kOpPtcCamera = 0x0403000A;        // wind A xyz, wind B xyz (/1000), reference xyz
inline constexpr uint32_t kOpPtcEmitter = 0x0403010E;       // id, file, max, centre xyz, box xyz, rate, terminal, size, jitter
inline constexpr uint32_t kOpPtcNode = 0x04030210;          // id, xyz, rot xyz, near, far, fade-in end, fade-out start,
                                                            // focal, scale near, scale far (/100), intensity (/255)
inline constexpr uint32_t kOpPtcStart = 0x04030302;         // pre-advance steps
inline constexpr uint32_t kOpPtcStop = 0x04030401;
inline constexpr uint32_t kOpPtcAdvance = 0x04030502;       // steps
inline constexpr uint32_t kOpPtcRange = 0x04030606;         // id, mode, min, max, spare
inline constexpr uint32_t kOpPtcNodeMoveTo = 0x04031005;    // id, xyz
inline constexpr uint32_t kOpPtcNodeMoveBy = 0x04031105;    // id, dxyz
inline constexpr uint32_t kOpPtcNodeRotTo = 0x04031205;     // id, rot xyz
inline constexpr uint32_t kOpPtcNodeRotBy = 0x04031305;     // id, drot xyz
inline constexpr uint32_t kOpPtcNodeLight = 0x04031403;     // id, intensity (/255)
inline constexpr uint32_t kOpPtcNodeLightBy = 0x04031505;   // id, delta (/255), two words not read
inline constexpr uint32_t kOpPtcNodeMode = 0x04031604;      // id, flat, distance

void OpsParticles_Install();
