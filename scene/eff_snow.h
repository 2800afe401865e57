#pragma once
// Snow: up to 256 flakes falling through a box in front of the camera; they
// drift sideways, grow as they come near and fade out before they pass the
// camera. Far flakes (depth -700 and beyond) are drawn in the renderer's back
// band, near ones in its front band, as quads of the flake image's first
// texture.
//
// Settings (EffSnow_SetParam): 3 tilt (tenths of a degree), 4 fall speed
// (value / 10), 5 count (cut to 0..256), 7 fade-in time (ms, 0 none), 8 near
// limit (value / 10). Codes 0, 1 and 2 are accepted and change nothing; 6 and
// codes above 8 are refused.
//
// All randomness comes from the engine generator (core/sys_util.h).
// Main thread only.
#include <cstdint>

struct Sprite;

inline constexpr int32_t kSnowFlakeMax = 256;

struct SnowFlake {
  uint8_t used;
  float x, y, z;
  float vx, vy;
  float targetVx, targetVy;
  float fade;
  int32_t alpha;
  int32_t band;
  uint8_t visible;
  int32_t screenX, screenY;
  float size;
};

struct SnowSettings {
  int32_t tilt;
  float fallSpeed;
  int32_t count;
  int32_t fadeInMs;
  float nearLimit;
};

// Destroys a previous image, resets the settings, and makes the flake image
// from a definition or image file name; when it cannot be made, nothing more
// changes (the snow then draws nothing).
void EffSnow_Load(const char* name);
bool EffSnow_SetParam(int32_t code, int32_t value);
void EffSnow_Start();
void EffSnow_Update();
void EffSnow_DrawBack(bool mapped);
void EffSnow_DrawFront(bool mapped);
void EffSnow_Deactivate();
// Deactivates, takes every flake out of play and destroys the image.
void EffSnow_Stop();

// Read access for owners and tests.
bool EffSnow_IsActive();
int32_t EffSnow_LiveCount();
int32_t EffSnow_GlobalAlpha();
const SnowSettings& EffSnow_Settings();
const SnowFlake& EffSnow_Flake(int32_t index);
Sprite* EffSnow_Image();
