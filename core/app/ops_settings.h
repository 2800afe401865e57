#pragma once
// Instruction groups 0x0010 (set system setting n), 0x0020 (read setting n
// into the result register) and 0x0030 (skip and auto mode); registered by
// Vm_InstallOpGroups.
#include <cstdint>

// Opcode words: set n = 0x0010nn02 (one value), read n = 0x0020nn01.
constexpr uint32_t OpsSettings_SetWord(uint32_t n) { return 0x00100002u | (n << 8); }
constexpr uint32_t OpsSettings_ReadWord(uint32_t n) { return 0x00200001u | (n << 8); }
// Settings 0x0C and 0x1B are read by a word that carries one ignored operand.
inline constexpr uint32_t kOpReadEffectsWord = 0x00200C02;
inline constexpr uint32_t kOpReadWindowOptionWord = 0x00201B02;
inline constexpr uint32_t kOpSkipQuery = 0x00300001;
inline constexpr uint32_t kOpAutoQuery = 0x00300101;
inline constexpr uint32_t kOpAutoEnter = 0x00300201;
inline constexpr uint32_t kOpAutoLeave = 0x00300301;
// Setting numbers that exist (0x00..0x1B and 0x20).
inline constexpr uint32_t kSettingLast = 0x1B;
inline constexpr uint32_t kSettingPageEndVoice = 0x20;

void OpsSettings_Install();
