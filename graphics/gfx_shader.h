#pragma once
// The seven ps_1_1 pixel shaders of the game, assembled from their source
// text when the device starts (and again after every reset).
#include <cstdint>

// Indexes into g_Renderer.shaders, in creation order.
enum GfxShaderIndex : int32_t {
  kShaderTwoTextureBlend = 0,  // selector 0x80, vertex format 0x2C4
  kShaderFourSampleAlpha = 1,  // selector 0x81, vertex format 0x4C4
  kShaderPremultiply = 2,      // selectors 0x01, 0x03
  kShaderWhiteFill = 3,        // selector 0x02
  kShaderMono = 4,             // selector 0x05
  kShaderSepia = 5,            // selector 0x06
  kShaderAddColour = 6,        // selector 0x07
};

// The source texts as stored (every line ends with a blank and a line feed);
// the device has a hand-written kernel for each of them.
extern const char* const* const kGfxShaderSources;

// Assembles and creates the seven shaders in order; false at the first
// failure (the ones made so far stay).
bool Gfx_CreateShaders();
// Releases them (after a reset of the states when a device exists).
void Gfx_ReleaseShaders();
// The shader index of a selector (bits 8-15 of a blend code), or -1.
int32_t Gfx_ShaderForSelector(uint32_t selector);
