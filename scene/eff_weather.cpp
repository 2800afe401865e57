// Weather records and the effect restore.
#include "scene/eff_weather.h"

#include <initializer_list>

#include "scene/eff_fall.h"
#include "scene/eff_rain.h"
#include "scene/eff_snow.h"
#include "scene/quake_effect.h"

// Keeps the settings from which snow, rain, falling sprites and the quake can be started again,
// and converts them to and from a block of 32-bit words. Reading a block only fills the records;
// effects start when Eff_RestorePersistentEffects replays them through the setters, each needing
// both its mask bit and a non-zero value in its record. The block carries no field tags, so the
// write and read functions must list the fields in the same order.
SnowParams g_SnowParams = {};
FallParams g_FallParams = {};
RainParams g_RainParams = {};

namespace {

constexpr int32_t kPetalSpinSpread = 314;
constexpr int32_t kPetalFrameInterval = 2;

void PutWord(uint8_t*& p, int32_t v) {
  // Going through unsigned keeps the shifts free of sign effects: -2 is stored as FE FF FF FF. The
  // pointer is a reference, so successive calls fill successive words.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) *p++ = static_cast<uint8_t>(u >> (8 * k));
}
int32_t GetWord(const uint8_t*& p) {
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(*p++) << (8 * k);
  return static_cast<int32_t>(u);
}

}  // namespace

void EffSnow_ApplyPreset(int32_t preset) {
  const uint32_t p = static_cast<uint32_t>(preset);
  // Adding 100 to a preset also sets the near limit to 24.0: 104 does that and then acts as 4,
  // giving 128 flakes at speed 12.0. A negative preset turns into a large unsigned value, so -1
  // leaves remainder 95 and sets the near limit only.
  if (p >= 100) EffSnow_SetParam(8, 240);
  const uint32_t q = p % 100;
  if (q > 8) return;
  static const int32_t kCounts[3] = {32, 128, 256};
  static const int32_t kSpeeds[3] = {60, 120, 240};
  EffSnow_SetParam(5, kCounts[q % 3]);
  EffSnow_SetParam(4, kSpeeds[q / 3]);
}

bool EffFall_LoadPetalPreset(int32_t preset) {
  struct Petal {
    const char* image;
    int32_t tilt, wind;
  };
  static const Petal kPetals[3] = {{"sakura.epa", 0, 10}, {"sakura2.epa", 900, 0}, {"sakura3.epa", 0, 10}};
  // The test comes before EffFall_Init, so a refused preset leaves the falling effect as it was.
  if (preset < 1 || preset > 3) return false;
  const Petal& p = kPetals[preset - 1];
  EffFall_Init(p.image);
  EffFall_SetParam(3, p.tilt);
  EffFall_SetParam(8, p.wind);
  return true;
}

int32_t Eff_RestorePersistentEffects(int32_t mask, int32_t bits, bool screenEffectsOn) {
  if (!screenEffectsOn) return bits;
  // Only the upper 16 bits decide: 0x00020001 restarts the quake, 0x00000005 does not.
  if ((mask & kEffFlagQuake) && (static_cast<uint32_t>(g_QuakeParams.kindWord) >> 16) != 0) {
    int32_t scratchWait = 0;
    // The wait value is discarded. The flag word goes in by address, which is why this branch has
    // no |= of its own.
    Eff_StartQuake(-1, 0, 0, 0, 0, &scratchWait, &bits);
  }
  if ((mask & kEffFlagSnow) && g_SnowParams.on != 0) {
    // Loading resets the settings, so the preset, tilt and fade-in must follow it.
    EffSnow_Load(kSnowImage);
    EffSnow_ApplyPreset(g_SnowParams.preset);
    EffSnow_SetParam(3, g_SnowParams.tilt);
    EffSnow_SetParam(7, g_SnowParams.fadeInMs);
    EffSnow_Start();
    bits |= kEffFlagSnow;
  }
  if ((mask & kEffFlagRain) && g_RainParams.on != 0) {
    const RainParams& r = g_RainParams;
    EffRain_Init();
    EffRain_SetParam(3, r.tilt);
    EffRain_SetParam(5, r.count);
    EffRain_SetParam(9, r.direction);
    EffRain_SetParam(10, r.spread);
    EffRain_SetParam(7, r.lengthRange);
    EffRain_SetParam(4, r.fallSpeed);
    EffRain_Start(0);
    bits |= kEffFlagRain;
  }
  if ((mask & kEffFlagFall) && g_FallParams.preset != 0) {
    const int32_t* w = g_FallParams.word;
    if (g_FallParams.preset == kFallPresetLeaf) {
      EffFall_Init(kLeafImage);
      // Setter code for each record word in turn: w[0] goes to code 3, w[1] to 9, w[2] to 4. The
      // petal branch reads the same words differently, with w[0] for code 9 and w[2] for code 5.
      static const int32_t kCodes[7] = {3, 9, 4, 8, 10, 11, 5};
      for (int k = 0; k < 7; ++k) EffFall_SetParam(kCodes[k], w[k]);
    } else {
      EffFall_LoadPetalPreset(g_FallParams.preset);
      EffFall_SetParam(5, w[2]);
      EffFall_SetParam(4, w[1]);
      EffFall_SetParam(9, w[0]);
      EffFall_SetParam(10, kPetalSpinSpread);
      EffFall_SetParam(11, kPetalFrameInterval);
    }
    EffFall_Start();
    bits |= kEffFlagFall;
  }
  return bits;
}

void Eff_StopWeather() {
  EffSnow_Deactivate();
  EffSnow_Stop();
  EffRain_Deactivate();
  EffRain_Stop();
  EffFall_Deactivate();
  EffFall_Stop();
}

void Eff_ClearWeatherRecords() {
  g_QuakeParams = {};
  g_SnowParams = {};
  g_FallParams = {};
  g_RainParams = {};
}

bool Eff_WriteWeatherRecords(uint8_t* buffer, size_t capacity) {
  // 4 quake, 4 snow, 8 falling and 8 rain words make 96 bytes; checking once here covers all the
  // PutWord calls below.
  if (!buffer || capacity < kEffWeatherBlockSize) return false;
  uint8_t* p = buffer;
  const QuakeParams& q = g_QuakeParams;
  for (int32_t v : {q.kindWord, q.direction, q.amplitude, q.extra}) PutWord(p, v);
  const SnowParams& s = g_SnowParams;
  for (int32_t v : {s.on, s.preset, s.tilt, s.fadeInMs}) PutWord(p, v);
  PutWord(p, g_FallParams.preset);
  for (int32_t v : g_FallParams.word) PutWord(p, v);
  const RainParams& r = g_RainParams;
  for (int32_t v : {r.on, r.tilt, r.count, r.direction, r.spread, r.lengthRange, r.fallSpeed, r.spare}) PutWord(p, v);
  return true;
}

bool Eff_ReadWeatherRecords(const uint8_t* block, size_t size) {
  if (!block || size < kEffWeatherBlockSize) return false;
  const uint8_t* p = block;
  QuakeParams& q = g_QuakeParams;
  for (int32_t* v : {&q.kindWord, &q.direction, &q.amplitude, &q.extra}) *v = GetWord(p);
  SnowParams& s = g_SnowParams;
  for (int32_t* v : {&s.on, &s.preset, &s.tilt, &s.fadeInMs}) *v = GetWord(p);
  g_FallParams.preset = GetWord(p);
  for (int32_t& v : g_FallParams.word) v = GetWord(p);
  RainParams& r = g_RainParams;
  for (int32_t* v : {&r.on, &r.tilt, &r.count, &r.direction, &r.spread, &r.lengthRange, &r.fallSpeed, &r.spare})
    *v = GetWord(p);
  return true;
}
