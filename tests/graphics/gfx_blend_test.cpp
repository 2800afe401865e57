// Blend codes: every code of the tables sets the states it names, and the
// cache touches the device only for the parts that changed.
#include "graphics/gfx_blend.h"

#include <gtest/gtest.h>

#include "gfx_fixture.h"
#include "graphics/gfx_shader.h"

namespace {

using gfxtest::GfxTest;

// A blend code is read by position. In 0x358100 the low byte 00 picks the blend factors, the next
// byte 81 the shader and vertex format, the digit 5 the stage mode, and the digit 3 the stage
// count less one, so four stages. The lower digit of the top byte holds the sampler flags. The
// tests read the states back from the device, so they check what reached it and not only what
// g_BlendCache recorded.
class GfxBlendTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    Up();
  }
  uint32_t Rs(GpuRenderState s) {
    uint32_t v = 0;
    g_Renderer.device->GetRenderState(s, &v);
    return v;
  }
  uint32_t Ts(int stage, GpuStageState s) {
    uint32_t v = 0;
    g_Renderer.device->GetTextureStageState(stage, s, &v);
    return v;
  }
  uint32_t Ss(int stage, GpuSamplerState s) {
    uint32_t v = 0;
    g_Renderer.device->GetSamplerState(stage, s, &v);
    return v;
  }
  // GetPixelShader hands out a counted reference, which is dropped at once. The returned pointer
  // is only good for comparing with null or with g_Renderer.shaders.
  CGpuPixelShader* Shader() {
    CGpuPixelShader* s = nullptr;
    g_Renderer.device->GetPixelShader(&s);
    if (s) s->Release();
    return s;
  }
  uint32_t Fvf() {
    uint32_t f = 0;
    g_Renderer.device->GetFVF(&f);
    return f;
  }
  // A running total: tests note it before a step and look at the difference.
  uint64_t Calls() { return g_Renderer.device->GetStats().stateCalls; }
};

// The top hex digit has no say in the factors: 0x10000005 expects the same pair as 0x05, and
// 0x20000002 the same as 0x02.
TEST_F(GfxBlendTest, BlendOperationsSetTheirFactorPairs) {
  struct Case {
    uint32_t code, src, dest;
  } cases[] = {
      {0x00, GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA},      {0x01, GPUBLEND_ZERO, GPUBLEND_SRCCOLOR},
      {0x02, GPUBLEND_INVDESTCOLOR, GPUBLEND_ONE},          {0x03, GPUBLEND_DESTCOLOR, GPUBLEND_ONE},
      {0x04, GPUBLEND_INVDESTCOLOR, GPUBLEND_INVSRCALPHA},  {0x05, GPUBLEND_ONE, GPUBLEND_INVSRCCOLOR},
      {0x06, GPUBLEND_ZERO, GPUBLEND_INVSRCCOLOR},          {0x07, GPUBLEND_ONE, GPUBLEND_ONE},
      {0x08, GPUBLEND_ONE, GPUBLEND_ZERO},                  {0x11, GPUBLEND_ONE, GPUBLEND_ZERO},
      {0x10000005, GPUBLEND_ONE, GPUBLEND_INVSRCCOLOR},     {0x20000002, GPUBLEND_INVDESTCOLOR, GPUBLEND_ONE},
  };
  for (const Case& c : cases) {
    Gfx_SetBlendMode(0x06);  // a different pair first, so every case must change it
    // The row for 0x06 would find its own code already cached, so it goes through 0x07 and is set
    // again on the next line.
    Gfx_SetBlendMode(c.code == 0x06 ? 0x07 : c.code);
    if (c.code == 0x06) Gfx_SetBlendMode(0x06);
    EXPECT_EQ(Rs(GPURS_SRCBLEND), c.src) << std::hex << c.code;
    EXPECT_EQ(Rs(GPURS_DESTBLEND), c.dest) << std::hex << c.code;
    EXPECT_EQ(Rs(GPURS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Rs(GPURS_BLENDOP), static_cast<uint32_t>(GPUBLENDOP_ADD));
  }
  // Codes without a pair keep the previous factors.
  for (uint32_t code : {0x09u, 0x0Cu, 0x10u, 0x12u, 0xFFu}) {
    Gfx_SetBlendMode(0x05);
    Gfx_SetBlendMode(code);
    // The cache takes the new code although the factors are left over from 0x05. What such a code
    // draws with therefore depends on the code set before it.
    EXPECT_EQ(g_BlendCache.code, code);
    EXPECT_EQ(Rs(GPURS_SRCBLEND), static_cast<uint32_t>(GPUBLEND_ONE)) << code;
    EXPECT_EQ(Rs(GPURS_DESTBLEND), static_cast<uint32_t>(GPUBLEND_INVSRCCOLOR)) << code;
  }
}

TEST_F(GfxBlendTest, ShaderSelectorsBindTheirShaderAndVertexFormat) {
  struct Case {
    uint32_t selector;
    int shader;  // -1: none
    uint32_t fvf;
  } cases[] = {{0x00, -1, GPUFVF_SPRITE},
               {0x01, kShaderPremultiply, GPUFVF_SPRITE},
               {0x02, kShaderWhiteFill, GPUFVF_SPRITE},
               {0x03, kShaderPremultiply, GPUFVF_SPRITE},
               {0x04, -1, GPUFVF_SPRITE},
               {0x05, kShaderMono, GPUFVF_SPRITE},
               {0x06, kShaderSepia, GPUFVF_SPRITE},
               {0x07, kShaderAddColour, GPUFVF_SPRITE},
               {0x08, -1, GPUFVF_SPRITE},
               {0x80, kShaderTwoTextureBlend, GPUFVF_SPRITE2},
               {0x81, kShaderFourSampleAlpha, GPUFVF_SPRITE4}};
  for (const Case& c : cases) {
    // Starting from a bound shader and the four-texture format makes the rows without a shader
    // prove that both are put back. The row for 0x81 builds this same code again, so its second
    // call is a repeat.
    Gfx_SetBlendMode(0x8100);  // the four-sample shader first
    // Only the shader byte is filled, so the stage count digit is 0 even for 0x80 and 0x81: the
    // vertex format follows the selector, not the number of stages.
    Gfx_SetBlendMode(c.selector << 8);
    EXPECT_EQ(Shader(), c.shader < 0 ? nullptr : g_Renderer.shaders[c.shader]) << c.selector;
    EXPECT_EQ(Fvf(), c.fvf) << c.selector;
  }
  // The named family codes.
  const uint32_t codes[][2] = {{0x102, kShaderPremultiply}, {0x105, kShaderPremultiply}, {0x107, kShaderPremultiply},
                               {0x303, kShaderPremultiply}, {0x201, kShaderWhiteFill},   {0x206, kShaderWhiteFill},
                               {0x60508, kShaderMono},      {0x60608, kShaderSepia},     {0x700, kShaderAddColour},
                               {0x148011, kShaderTwoTextureBlend}, {0x358100, kShaderFourSampleAlpha}};
  for (const auto& c : codes) {
    // Takes the previous row's shader off. Neighbouring rows often expect the same shader, and
    // without this step a leftover binding would pass for a new one.
    Gfx_SetBlendMode(0);
    Gfx_SetBlendMode(c[0]);
    EXPECT_EQ(Shader(), g_Renderer.shaders[c[1]]) << std::hex << c[0];
  }
  Gfx_SetBlendMode(0x20000404);  // v_alphainvert: no shader
  EXPECT_EQ(Shader(), nullptr);
}

TEST_F(GfxBlendTest, StageModesSetTheStagesTheyName) {
  // Colour and alpha can come from different sources. Mode 3 selects argument 1 for both, which is
  // the texture for colour but the diffuse value for alpha.
  struct Stage {
    uint32_t colourOp, colourArg1, alphaOp;
  };
  const Stage mod{GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE};
  const Stage off{GPUTOP_DISABLE, 0, GPUTOP_DISABLE};
  struct Case {
    uint32_t code;
    Stage s[3];
  } cases[] = {
      {0x000000, {mod, off, mod}},
      {0x010000, {{GPUTOP_SELECTARG1, GPUTA_DIFFUSE, GPUTOP_SELECTARG1}, off, mod}},
      {0x020000, {mod, off, mod}},
      {0x030000, {{GPUTOP_SELECTARG1, GPUTA_TEXTURE, GPUTOP_SELECTARG1}, off, mod}},
      {0x140000, {mod, mod, mod}},
      {0x250000, {mod, mod, mod}},
  };
  for (const Case& c : cases) {
    // The reset leaves the cached code at 0, so the row for 0x000000 would count as no change.
    // Mode 7 moves the cached code away but keeps the stage states of the reset. Those include
    // MODULATE on stage 2, which is why one-stage rows expect it there, behind a disabled stage 1.
    Gfx_SetBlendMode(kBlendReset);
    Gfx_SetBlendMode(0x070000);  // mode 7 changes nothing, so the case starts from the reset
    Gfx_SetBlendMode(c.code);
    for (int st = 0; st < 3; ++st) {
      EXPECT_EQ(Ts(st, GPUTSS_COLOROP), c.s[st].colourOp) << std::hex << c.code << " stage " << st;
      EXPECT_EQ(Ts(st, GPUTSS_ALPHAOP), c.s[st].alphaOp) << std::hex << c.code << " stage " << st;
      // The arguments of a disabled stage have no effect, and the 0 in off is not an expected
      // value.
      if (c.s[st].colourOp != GPUTOP_DISABLE) {
        EXPECT_EQ(Ts(st, GPUTSS_COLORARG1), c.s[st].colourArg1) << std::hex << c.code << " stage " << st;
        EXPECT_EQ(Ts(st, GPUTSS_ALPHAARG1), static_cast<uint32_t>(GPUTA_DIFFUSE));
        EXPECT_EQ(Ts(st, GPUTSS_COLORARG2), static_cast<uint32_t>(GPUTA_TEXTURE));
      }
    }
  }
  // Back to a one-stage mode from a three-stage code: stage 1 is switched off.
  Gfx_SetBlendMode(0x250000);
  Gfx_SetBlendMode(0x000000);
  EXPECT_EQ(Ts(1, GPUTSS_COLOROP), static_cast<uint32_t>(GPUTOP_DISABLE));
  // Mode 4 after four stages: stage 2 is switched off.
  Gfx_SetBlendMode(0x350000);
  // Count digit 1 means two stages, so stage 2 is the first one past the end. The 0x140000 row
  // above finds MODULATE there because it starts from the reset and not from a code with more
  // stages.
  Gfx_SetBlendMode(0x140000);
  EXPECT_EQ(Ts(1, GPUTSS_COLOROP), static_cast<uint32_t>(GPUTOP_MODULATE));
  EXPECT_EQ(Ts(2, GPUTSS_COLOROP), static_cast<uint32_t>(GPUTOP_DISABLE));
}

TEST_F(GfxBlendTest, SamplerBitsAndStageCounts) {
  Gfx_SetBlendMode(0);
  // Flag digit 3 gives point filtering both ways with clamping, while the 5 used below gives
  // linear minification and wrapping. Sampler 1 lies just past the single stage in use, so its
  // filters are NONE.
  Gfx_SetBlendMode(0x13010000);  // untextured, point filtering
  EXPECT_EQ(Ts(0, GPUTSS_COLOROP), static_cast<uint32_t>(GPUTOP_SELECTARG1));
  EXPECT_EQ(Ts(0, GPUTSS_COLORARG1), static_cast<uint32_t>(GPUTA_DIFFUSE));
  EXPECT_EQ(Ss(0, GPUSAMP_MAGFILTER), static_cast<uint32_t>(GPUTEXF_POINT));
  EXPECT_EQ(Ss(0, GPUSAMP_MINFILTER), static_cast<uint32_t>(GPUTEXF_POINT));
  EXPECT_EQ(Ss(0, GPUSAMP_ADDRESSU), static_cast<uint32_t>(GPUTADDRESS_CLAMP));
  EXPECT_EQ(Ss(1, GPUSAMP_MAGFILTER), static_cast<uint32_t>(GPUTEXF_NONE));
  EXPECT_EQ(Ss(1, GPUSAMP_MINFILTER), static_cast<uint32_t>(GPUTEXF_NONE));

  Gfx_SetBlendMode(0x05000000);  // point magnification, wrap, linear minification
  EXPECT_EQ(Ss(0, GPUSAMP_MAGFILTER), static_cast<uint32_t>(GPUTEXF_POINT));
  EXPECT_EQ(Ss(0, GPUSAMP_MINFILTER), static_cast<uint32_t>(GPUTEXF_LINEAR));
  EXPECT_EQ(Ss(0, GPUSAMP_ADDRESSV), static_cast<uint32_t>(GPUTADDRESS_WRAP));
  // Same flags, more stages: only the new stages are set, the next one is marked unused.
  Gfx_SetBlendMode(0x05200000);
  EXPECT_EQ(g_BlendCache.stages, 3);
  for (int s = 1; s < 3; ++s) {
    EXPECT_EQ(Ss(s, GPUSAMP_MAGFILTER), static_cast<uint32_t>(GPUTEXF_POINT)) << s;
    EXPECT_EQ(Ss(s, GPUSAMP_ADDRESSU), static_cast<uint32_t>(GPUTADDRESS_WRAP)) << s;
  }
  EXPECT_EQ(Ss(3, GPUSAMP_MAGFILTER), static_cast<uint32_t>(GPUTEXF_NONE));
}

TEST_F(GfxBlendTest, CacheSkipsUnchangedPartsAndKeepsCodesWithoutPairs) {
  Gfx_SetBlendMode(0x102);
  uint64_t before = Calls();
  Gfx_SetBlendMode(0x102);
  EXPECT_EQ(Calls(), before) << "the same code twice costs nothing";
  Gfx_SetBlendMode(0x201);
  // Shader off and format back, the white-fill shader, and the two factors.
  EXPECT_EQ(Calls() - before, 5u);
  EXPECT_EQ(Shader(), g_Renderer.shaders[kShaderWhiteFill]);
  EXPECT_EQ(Rs(GPURS_SRCBLEND), static_cast<uint32_t>(GPUBLEND_ZERO));
  EXPECT_EQ(Rs(GPURS_DESTBLEND), static_cast<uint32_t>(GPUBLEND_SRCCOLOR));
  Gfx_SetBlendMode(0x05);
  Gfx_SetBlendMode(0x0C);
  EXPECT_EQ(Rs(GPURS_SRCBLEND), static_cast<uint32_t>(GPUBLEND_ONE));
  EXPECT_EQ(g_BlendCache.code, 0x0Cu);
}

TEST_F(GfxBlendTest, FourStageGlyphCodeAndBack) {
  Gfx_SetBlendMode(0);
  // One code changes shader, vertex format, stages and samplers together, and the later 0 has to
  // undo it. If the four-texture format stayed set, one-texture sprites would be read with the
  // wrong vertex layout.
  Gfx_SetBlendMode(0x358100);
  EXPECT_EQ(Shader(), g_Renderer.shaders[kShaderFourSampleAlpha]);
  EXPECT_EQ(Fvf(), GPUFVF_SPRITE4);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(Ts(s, GPUTSS_COLOROP), static_cast<uint32_t>(GPUTOP_MODULATE)) << s;
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Ss(s, GPUSAMP_MAGFILTER), static_cast<uint32_t>(GPUTEXF_LINEAR)) << s;
  Gfx_SetBlendMode(0);
  EXPECT_EQ(Ts(1, GPUTSS_COLOROP), static_cast<uint32_t>(GPUTOP_DISABLE));
  EXPECT_EQ(Fvf(), GPUFVF_SPRITE);
  EXPECT_EQ(Shader(), nullptr);
}

TEST_F(GfxBlendTest, ResetSetsEveryBaseState) {
  Gfx_SetBlendMode(0x358100);
  // Set on the device directly, so g_BlendCache knows nothing of it. The reset must write this
  // state regardless of the cache to bring it back.
  g_Renderer.device->SetRenderState(GPURS_CULLMODE, GPUCULL_CW);
  Gfx_SetBlendMode(kBlendReset);
  EXPECT_EQ(Rs(GPURS_CULLMODE), static_cast<uint32_t>(GPUCULL_NONE));
  EXPECT_EQ(Rs(GPURS_LIGHTING), 0u);
  EXPECT_EQ(Rs(GPURS_ZENABLE), 0u);
  EXPECT_EQ(Rs(GPURS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(Rs(GPURS_SRCBLEND), static_cast<uint32_t>(GPUBLEND_SRCALPHA));
  EXPECT_EQ(Rs(GPURS_DESTBLEND), static_cast<uint32_t>(GPUBLEND_INVSRCALPHA));
  EXPECT_EQ(Ts(0, GPUTSS_COLOROP), static_cast<uint32_t>(GPUTOP_MODULATE));
  EXPECT_EQ(Ts(1, GPUTSS_COLOROP), static_cast<uint32_t>(GPUTOP_DISABLE));
  EXPECT_EQ(Ts(2, GPUTSS_COLOROP), static_cast<uint32_t>(GPUTOP_MODULATE));
  EXPECT_EQ(Ss(0, GPUSAMP_MINFILTER), static_cast<uint32_t>(GPUTEXF_LINEAR));
  EXPECT_EQ(Ss(0, GPUSAMP_ADDRESSU), static_cast<uint32_t>(GPUTADDRESS_CLAMP));
  EXPECT_EQ(Shader(), nullptr);
  EXPECT_EQ(Fvf(), GPUFVF_SPRITE);
  // Later codes are compared with the cache, so it has to agree with the device here; a stale code
  // could make the next change skip writes it needs.
  EXPECT_EQ(g_BlendCache.code, 0u);
  EXPECT_EQ(g_BlendCache.stages, 1);
}

TEST_F(GfxBlendTest, StageZeroTextureCacheBindsOnlyOnChange) {
  CGpuTexture* a = Tex_Create(16, false);
  CGpuTexture* b = Tex_Create(16, false);
  Gfx_SetTexture(nullptr);
  uint64_t before = Calls();
  Gfx_SetTexture(a);
  Gfx_SetTexture(a);
  EXPECT_EQ(Calls() - before, 1u);
  Gfx_SetTexture(b);  // unbinds a first
  // One call bound a, then one unbinds it and one binds b.
  EXPECT_EQ(Calls() - before, 3u);
  CGpuTexture* bound = nullptr;
  g_Renderer.device->GetTexture(0, &bound);
  EXPECT_EQ(bound, b);
  bound->Release();
  // Empties the slot before the textures are released, so the cache does not keep the address of a
  // texture that is gone.
  Gfx_SetTexture(nullptr);
  a->Release();
  b->Release();
}

}  // namespace
