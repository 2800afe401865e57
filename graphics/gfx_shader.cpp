// The seven pixel shaders: source texts, assembly and creation.
#include "graphics/gfx_shader.h"

#include <cstring>
#include <string>
#include <vector>

#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"

// Turns the kernel program texts into pixel shaders held in g_Renderer.shaders and picks one by
// selector. The assertion keeps the creation loop and the source table at the same length.
static_assert(kGfxShaderCount == kGpuKernelProgramCount, "one kernel per engine shader");
const char* const* const kGfxShaderSources = kGpuKernelPrograms;

bool Gfx_CreateShaders() {
  CGpuDevice* dev = g_Renderer.device;
  if (!dev) return false;
  for (int32_t i = 0; i < kGfxShaderCount; ++i) {
    std::vector<uint32_t> tokens;
    std::string errors;
    if (!Gpu_AssembleShader(kGfxShaderSources[i], std::strlen(kGfxShaderSources[i]), &tokens, &errors)) return false;
    CGpuPixelShader* s = nullptr;
    if (Gpu_Failed(dev->CreatePixelShader(tokens.data(), tokens.size(), &s))) return false;
    // The old shader goes only once its replacement exists, so a failed assembly or creation
    // leaves this slot as it was.
    if (g_Renderer.shaders[i]) g_Renderer.shaders[i]->Release();
    g_Renderer.shaders[i] = s;
  }
  return true;
}

void Gfx_ReleaseShaders() {
  if (g_Renderer.device) Gfx_SetBlendMode(kBlendReset);
  for (auto& s : g_Renderer.shaders) {
    if (s) s->Release();
    s = nullptr;
  }
}

int32_t Gfx_ShaderForSelector(uint32_t selector) {
  switch (selector) {
    case 0x01:
    case 0x03: return kShaderPremultiply;
    case 0x02: return kShaderWhiteFill;
    case 0x05: return kShaderMono;
    case 0x06: return kShaderSepia;
    case 0x07: return kShaderAddColour;
    case 0x80: return kShaderTwoTextureBlend;
    case 0x81: return kShaderFourSampleAlpha;
    // Selectors without a shader, such as 0x00 and 0x04, end here; test for -1 before indexing
    // g_Renderer.shaders.
    default: return -1;
  }
}
