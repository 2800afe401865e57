#pragma once
// Falling sprites: up to 256 small animated pieces (petals, leaves) that
// flutter down through a simple 3D space in front of the scene, turning,
// changing between calm and gusty motion at random, fading in as they come
// into play and out when they come too near or fall out of the space, and
// then thrown in again at the top. Far pieces are drawn in the renderer's
// back band, near ones in its front band.
//
// The image holds up to four texture tiles of 256 x 256 pixels, one colour or
// shape variant each, every tile a 4 x 4 grid of 63 x 63 animation frames
// whose cells start at pixels 1, 64, 127 and 190. An image with fewer tiles
// reuses them (the variant is taken modulo the tile count).
//
// Settings (EffFall_SetParam): 1, 2, 7 spare words; 3 tilt (tenths of a
// degree); 4 fall speed (value / 10); 5 piece count (cut to 0..256); 8 wind
// (sideways units per frame); 9 size (pixels at depth scale 1); 10 spin
// spread (value / 1000 radians per frame); 11 frame interval (frames per
// animation frame). Code 0 is accepted and changes nothing; 6 and codes above
// 11 are refused.
//
// All randomness comes from the engine generator (core/sys_util.h).
// Main thread only.
#include <cstdint>

struct Sprite;

inline constexpr int32_t kFallPieceMax = 256;
inline constexpr int32_t kFallFrameCount = 16;

struct FallingPiece {
  int32_t state;
  uint8_t used;
  float x, y, z;
  float vx, vy;
  float targetVx, targetVy;
  float opacity;
  int32_t alpha;
  int32_t band;
  uint8_t visible;
  int32_t screenX, screenY;
  float size;
  int32_t variant;
  int32_t frameTick;
  int32_t frame;
  int32_t frameInterval;
  float angle;
  float spin;
  float spinTarget;
  float fastSpinTarget;
};

struct FallSettings {
  int32_t spare1, spare2, spare7;
  int32_t tilt;
  float fallSpeed;
  int32_t count;
  int32_t wind;
  int32_t size;
  float spinSpread;
  int32_t frameInterval;
};

// Stops a running effect: destroys a previous image, resets the settings and
// makes the image from a definition or image file name (null when it cannot
// be made: the effect still runs and draws nothing).
void EffFall_Init(const char* name);
bool EffFall_SetParam(int32_t code, int32_t value);
void EffFall_Start();
void EffFall_Update();
void EffFall_DrawBack(bool mapped);
void EffFall_DrawFront(bool mapped);
void EffFall_Deactivate();
// Deactivates, takes every piece out of play and destroys the image.
void EffFall_Stop();

// Read access for owners and tests.
bool EffFall_IsActive();
int32_t EffFall_LiveCount();
const FallSettings& EffFall_Settings();
const FallingPiece& EffFall_Piece(int32_t index);
Sprite* EffFall_Image();
