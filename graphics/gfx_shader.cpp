// The seven pixel shaders: source texts, assembly and creation.
#include "graphics/gfx_shader.h"

#include <cstring>
#include <string>
#include <vector>

#include "graphics/gfx_blend.h"
#include "graphics/gfx_device.h"

const char* const kGfxShaderSources[7] = {
    // two-texture blend: v0·t0 + (1 − v0)·t1 per channel
    "ps_1_1 \ntex t0 \ntex t1 \nmov r1, t1 \nlrp r0, v0, t0, r1 \n",
    // four-sample alpha: colour = v0, alpha = v0.a · min(1, t0.a + v0.a·(t1.a + t2.a + t3.a))
    "ps_1_1 \ntex t0 \ntex t1 \ntex t2 \ntex t3 \nmov r0.rgb, v0 \nmov r0.a,   t0 \n"
    "mad_sat r0.a,   t1, v0, r0 \nmad_sat r0.a,   t2, v0, r0 \nmad_sat r0.a,   t3, v0, r0 \nmul r0.a, r0, v0 \n",
    // premultiply: colour = t0 · (v0.a·t0.a)
    "ps_1_1 \ntex t0 \nmul r1, v0, t0 \nmul r0, t0, r1.a \n",
    // white-fill: white where transparent
    "ps_1_1 \ndef c0, 1.00f, 1.00f, 1.00f, 1.00f \ntex t0 \nsub r0, c0, t0 \nmul r1, v0, t0 \n"
    "mul r0, r0, r1.a \nmov r0.a, r1 \nsub r0.rgb, c0, r0 \n",
    // mono (0.584 green, as shipped)
    "ps_1_1 \ndef c0, 0.299f, 0.584f, 0.114f, 1.00f \ntex t0 \ndp3_sat r0.rgb, c0, t0 \nmov r0.a, t0.a \n",
    // sepia: Y, then the YCbCr terms for Cb = -0.2, Cr = 0.1 (constants kept beyond +-1)
    "ps_1_1 \ndef c0, 0.299f, 0.587f, 0.114f, 0.000f \ndef c1, 0.000f, 0.000f, 0.000f, -0.200f \n"
    "def c2, 0.000f, 0.000f, 0.000f, 0.100f \ndef c3, 0.000f, -0.344f, 1.722f, 0.000f \n"
    "def c4, 1.402f, -0.714f, 0.000f, 0.000f \ntex t0 \ndp3_sat r0.rgba, c0, t0 \nmad r0, c1.a, c3, r0 \n"
    "mad r0, c2.a, c4, r0 \n",
    // add colour: min(1, t0 + v0), alpha t0
    "ps_1_1 \ntex t0 \nadd_sat r0, t0, v0 \nmov r0.a,   t0 \n",
};

bool Gfx_CreateShaders() {
  CGpuDevice* dev = g_Renderer.device;
  if (!dev) return false;
  for (int32_t i = 0; i < kGfxShaderCount; ++i) {
    std::vector<uint32_t> tokens;
    std::string errors;
    if (!Gpu_AssembleShader(kGfxShaderSources[i], std::strlen(kGfxShaderSources[i]), &tokens, &errors)) return false;
    CGpuPixelShader* s = nullptr;
    if (Gpu_Failed(dev->CreatePixelShader(tokens.data(), tokens.size(), &s))) return false;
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
    default: return -1;
  }
}
