#pragma once
// The weather records and the effect restore: what the weather instructions
// record so that snow, rain and falling sprites (and the continuous quake,
// which keeps its own g_QuakeParams) come back after a saved game is loaded,
// and the operation that re-creates them.
//
// Saved block (little-endian, field by field, kEffWeatherBlockSize bytes):
//   quake kind word, direction, amplitude, extra; the snow record (4 words);
//   the falling record (8 words); the rain record (8 words).
//
// Main thread only.
#include <cstddef>
#include <cstdint>

// Weather bits of the interpreter's flag word.
inline constexpr int32_t kEffFlagQuake = 0x1;
inline constexpr int32_t kEffFlagSnow = 0x2;
inline constexpr int32_t kEffFlagRain = 0x4;
inline constexpr int32_t kEffFlagFall = 0x8;

// on (not 0: re-create; the instruction writes 3), preset, tilt, fade-in ms.
struct SnowParams {
  int32_t on, preset, tilt, fadeInMs;
};
// preset, then seven words whose meaning depends on it (see EffFall_ApplyPreset).
struct FallParams {
  int32_t preset;
  int32_t word[7];
};
// on, tilt, count, direction, spread, length range, fall speed, spare.
struct RainParams {
  int32_t on, tilt, count, direction, spread, lengthRange, fallSpeed, spare;
};
extern SnowParams g_SnowParams;
extern FallParams g_FallParams;
extern RainParams g_RainParams;

inline constexpr int32_t kFallPresetLeaf = 100;
inline constexpr const char* kSnowImage = "snow.epa";
inline constexpr const char* kLeafImage = "sys_leaf.epa";
inline constexpr size_t kEffWeatherBlockSize = 24 * 4;

// Near limit, count and fall speed of a snow preset (as the instruction and
// the restore both set them).
void EffSnow_ApplyPreset(int32_t preset);
// Loads the image of a petal preset (1, 2, 3) with its tilt and wind; other
// presets load nothing. Returns true when the preset has an image of its own.
bool EffFall_LoadPetalPreset(int32_t preset);

// Re-creates the weather from the records (mask: which of the four bits to
// consider). With screen effects off nothing is re-created and `bits` comes
// back as it is; otherwise the bits of what was started are added.
int32_t Eff_RestorePersistentEffects(int32_t mask, int32_t bits, bool screenEffectsOn);

// Stops snow, rain and the falling sprites (engine stop, before a load).
void Eff_StopWeather();
// Zeroes the records (the quake's kind included).
void Eff_ClearWeatherRecords();

// The saved block: writes kEffWeatherBlockSize bytes (false when capacity is
// too small) / reads them back (false, and nothing changed, when the block is
// shorter).
bool Eff_WriteWeatherRecords(uint8_t* buffer, size_t capacity);
bool Eff_ReadWeatherRecords(const uint8_t* block, size_t size);
