#pragma once
// Instruction groups 0x0402 (weather and screen effects), 0xF000 (weather
// presets), 0x0405 (animation slots) and 0x8005 (frame overlay).
//
// The weather instructions keep the weather records (scene/eff_weather.h) up
// to date so the weather comes back after a load, and set the weather bits
// of g_VmFlags. None writes the result register. An operand word that does
// not decode reads as 0 in groups 0x0402, 0xF000 and 0x0405; in group 0x8005
// it halts the script.
//
// Two words read one operand more than their length byte counts: the full
// rain (kOpWeatherRainFull, eight operands) and the slot play (kOpAnimPlay,
// three). They resume after the last operand read, and the assembler stores
// the extra word (OpsWeather_OperandCount).
#include <cstdint>

// Group 0x0402.
inline constexpr uint32_t kOpWeatherEffect = 0x04020005;     // kind, D a, D b, D c
inline constexpr uint32_t kOpWeatherStopAll = 0x04020101;
inline constexpr uint32_t kOpWeatherFilter = 0x04020204;     // kind, layer code, =colour
inline constexpr uint32_t kOpWeatherPetals = 0x04020305;     // preset, size, fall speed, count
inline constexpr uint32_t kOpWeatherRain = 0x04020405;       // tilt, count, direction, spread
inline constexpr uint32_t kOpWeatherRainPre = 0x04020406;    // ... preAdvance
inline constexpr uint32_t kOpWeatherRainFull = 0x04020408;   // ... length, speed, spare, preAdvance
inline constexpr uint32_t kOpWeatherQuake = 0x04020507;      // kind, mode, direction, amplitude, ms, extra
// Group 0xF000 (0xF000000A, the corner mesh, belongs to the sprite group).
inline constexpr uint32_t kOpPresetRain = 0xF0000101;
inline constexpr uint32_t kOpPresetPetals = 0xF0000201;
inline constexpr uint32_t kOpPresetTrails = 0xF0000301;
inline constexpr uint32_t kOpPresetLeaves = 0xF0000308;     // tilt, size, speed, wind, spin, interval, count
// Group 0x0405.
inline constexpr uint32_t kOpAnimLoad = 0x04050104;         // id, slot, file
inline constexpr uint32_t kOpAnimPlay = 0x04050203;         // id, slot (-1 restart all), keep mode
inline constexpr uint32_t kOpAnimStop = 0x04050303;         // id, slot (10+ or negative: all)
// Group 0x8005.
inline constexpr uint32_t kOpOverlayLoad = 0x80050005;      // four raw file ids
inline constexpr uint32_t kOpOverlayMode = 0x80050102;      // mode
inline constexpr uint32_t kOpOverlayShow = 0x80050202;      // ms (0: at once)
inline constexpr uint32_t kOpOverlayHide = 0x80050302;      // ms (0: at once)

// The D operand word that selects the instruction's default.
inline constexpr uint32_t kOpWeatherDefault = 0x40000001;

// Operands the instruction reads: the length byte's count, one more for the
// two overlong words.
int OpsWeather_OperandCount(uint32_t opcode);

void OpsWeather_Install();
