#pragma once
// Instruction group 0x8001 (and the alias 0xff010004): scene images on the
// current level's layers (backgrounds 30 L + 1, characters 30 L + 4), the
// characters' move to preset positions, and the screen transitions: wipes,
// star wipes, colour fades, rule images, plug-in transitions (wait 10) and
// the two-phase screen effect (wait 19).
//
// Transition flags: 0x1 not cut short by skip mode, 0x2 count the start-up
// time as play time, 0x4 keep the level's scene-replacement flags. With
// screen effects off (option bit 28 clear), while skipping a skippable
// transition, or for a zero type / rule index / star duration / fade kind,
// nothing starts and the script waits one frame (wait 8).
//
// Operands that do not decode count as 0; a file-name index past the table
// halts the script. Registered by Vm_InstallOpGroups; the transitions join
// the frame driver and the graphics front end in the composition root
// (App_WireTransitions).
#include <cstdint>

inline constexpr uint32_t kOpSceneBackground = 0x80010102;     // F image
inline constexpr uint32_t kOpSceneBackgroundId = 0x80010104;   // V id, F image, V preset
inline constexpr uint32_t kOpSceneCharacter = 0x80010204;      // V id, F image, V preset
inline constexpr uint32_t kOpSceneCharacterAt = 0x80010705;    // V id, F image, V x, V y
inline constexpr uint32_t kOpSceneMoveToPreset = 0x80010304;   // V id, V preset, V duration
inline constexpr uint32_t kOpSceneWipe = 0x80010004;           // V type, V duration, V flags
inline constexpr uint32_t kOpSceneWipeB = 0x80010b04;
inline constexpr uint32_t kOpSceneWipeAlias = 0xff010004;
inline constexpr uint32_t kOpSceneFadeIn = 0x80010404;         // V kind, V duration, V colour
inline constexpr uint32_t kOpSceneFadeOut = 0x80010504;
inline constexpr uint32_t kOpSceneRule = 0x80010604;           // F rule, V duration, V flags
inline constexpr uint32_t kOpSceneRuleB = 0x80010c04;
inline constexpr uint32_t kOpSceneStarRight = 0x80010804;      // V colour, V duration, V flags
inline constexpr uint32_t kOpSceneStarLeft = 0x80010a04;
inline constexpr uint32_t kOpSceneEffect = 0x80010906;         // V first, V second, V phase, V delay, V flags
inline constexpr uint32_t kOpScenePlugin = 0x80010d04;         // V slot, V duration, V flags

void OpsScene_Install();
