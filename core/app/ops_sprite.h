#pragma once
// Instruction group 0x0400 (sprites): the script shows, moves, changes and
// deletes sprites by its own numbers, which become the sprites' requested
// ids. Registered by Vm_InstallOpGroups.
//
// No instruction here sets a wait state. An operand word that does not decode
// (an invalid reference kind or a bank index out of range) reads as 0 and the
// script goes on, as in the other groups that never halt; an unknown sprite
// id makes a setter do nothing. Setters always place for good (transient
// clear), so what the script sets is saved with the game.
//
// While a continuous quake runs (kVmFlagQuake in g_VmFlags and a quake
// timeline present), a sprite is taken out of the quake before it is
// deleted, and a sprite created at level 0 joins it.
#include <cstdint>

inline constexpr uint32_t kOpSprAdd = 0x04000004;          // id, file, preset -> id / 0
inline constexpr uint32_t kOpSprDelete = 0x04000102;       // id (-1: all)
inline constexpr uint32_t kOpSprDeleteAll = 0x04000201;
inline constexpr uint32_t kOpSprPos = 0x04000304;          // id, x, y
inline constexpr uint32_t kOpSprPresetPos = 0x04000403;    // id, code
inline constexpr uint32_t kOpSprAlpha = 0x04000503;        // id, alpha
inline constexpr uint32_t kOpSprRotation = 0x04000603;     // id, degrees
inline constexpr uint32_t kOpSprRotationXYZ = 0x04000606;  // id, x, y, z, divisor
inline constexpr uint32_t kOpSprScale = 0x04000703;        // id, percent
inline constexpr uint32_t kOpSprCentre = 0x04000804;       // id, cx, cy
inline constexpr uint32_t kOpSprSeen = 0x04000902;         // file index -> 1 seen / 0
inline constexpr uint32_t kOpSprCornerMesh = 0x04000a0a;   // id, x0, y0 .. x3, y3
inline constexpr uint32_t kOpSprCornerMeshAlt = 0xf000000a;
inline constexpr uint32_t kOpSprFlatten = 0x04000b03;      // id, count -> capture id / 0
inline constexpr uint32_t kOpSprClip = 0x04000c06;         // id, left, top, right, bottom
inline constexpr uint32_t kOpSprScaleXY = 0x04000d04;      // id, x %, y %
inline constexpr uint32_t kOpSprShow = 0x04000e03;         // id, on
inline constexpr uint32_t kOpSprMoveInLayer = 0x04000f03;  // id, n
inline constexpr uint32_t kOpSprLayer = 0x04001003;        // id, layer (no level offset)
inline constexpr uint32_t kOpSprRgb = 0x04001105;          // id, r, g, b
inline constexpr uint32_t kOpSprZoomCentre = 0x04001204;   // id, x, y
inline constexpr uint32_t kOpSprRaster = 0x04001306;       // id, amplitude, step, divisor, speed
inline constexpr uint32_t kOpSprReplace = 0x04001405;      // id, file, mode, unused -> id / 0
inline constexpr uint32_t kOpSprShift = 0x04001504;        // id, dx, dy
inline constexpr uint32_t kOpSprSrcOffset = 0x04001604;    // id, x, y
inline constexpr uint32_t kOpSprClone = 0x04001704;        // newId, sourceId, layerBase -> id / 0
inline constexpr uint32_t kOpSprCloneFlags = 0x04001705;   // newId, sourceId, layerBase, flags
inline constexpr uint32_t kOpSprFiltered = 0x04001803;     // id, kind (0 none, 1 sepia, 9 mono) -> 1 / 0

// Layers flattened by kOpSprFlatten when its count is 0.
inline constexpr int32_t kSprFlattenDefaultCount = 11;

void OpsSprite_Install();
