#pragma once
// Rain: up to 10000 untextured streaks falling through a simple perspective
// space in front of the scene, added to the picture. Far drops are drawn in
// the renderer's back band (between layers 3 and 4), near ones in its front
// band (between layers 7 and 8).
//
// Settings are set by code (EffRain_SetParam):
//   1, 2 spare words          3 camera tilt, tenths of a degree
//   4 fall speed (value/10)   5 drop count, cut to 0..10000
//   7 length range            8 width range, percent
//   9 direction ((900 - v) / 3600 turns; 0 falls straight down)
//  10 spread of the direction (v / 3600 turns)
// Code 0 is accepted and changes nothing; 6 and codes above 10 are refused.
// The defaults of direction and spread are the raw numbers 90 and 10 taken as
// radians, so a rain started without codes 9 and 10 scatters its drops over
// more than a full turn; the weather preset relies on that look.
//
// All randomness comes from the engine generator (core/sys_util.h).
// Main thread only.
#include <cstdint>

inline constexpr int32_t kRainDropMax = 10000;
// The blend code of a drop: untextured polygon, ONE / INVSRCCOLOR.
inline constexpr uint32_t kRainBlend = 0x13010005u;
inline constexpr int32_t kRainBandBack = 0;
inline constexpr int32_t kRainBandFront = 1;

struct RainDrop {
  uint8_t used;
  float z;
  float x[4];  // head, side 1, side 2, tail
  float y[4];
  float vx, vy;
  float scale;
  int32_t brightness;
  int32_t band;
  uint8_t onScreen;
  float sx[4];
  float sy[4];
  int32_t length;
  float width;
};

struct RainSettings {
  int32_t spare1, spare2;
  int32_t tilt;
  float fallSpeed;
  int32_t count;
  int32_t lengthRange;
  int32_t widthRange;
  float direction;
  float spread;
};

void EffRain_Init();
bool EffRain_SetParam(int32_t code, int32_t value);
// Nothing while active; otherwise sets every drop up, runs preAdvance frames
// at once when it is not 0, and activates.
void EffRain_Start(int32_t preAdvance);
void EffRain_Update();
void EffRain_DrawBack(bool mapped);
void EffRain_DrawFront(bool mapped);
void EffRain_Deactivate();
void EffRain_Stop();

// Read access for owners and tests.
bool EffRain_IsActive();
int32_t EffRain_CurrentCount();
const RainSettings& EffRain_Settings();
const RainDrop& EffRain_Drop(int32_t index);
