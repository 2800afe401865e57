// Blend codes and the state cache; the stage-0 texture cache.
//
// Each of the four parts of a code (shader, factors, stage mode, samplers) is
// compared with the cached code and applied on its own, so a run of sprites
// with one code costs no device calls. Device results are not checked; the
// cache records the code even when a call failed.
#include "graphics/gfx_blend.h"

#include "graphics/gfx_device.h"
#include "graphics/gfx_shader.h"
#include "platform/gpu_blend_pairs.h"

// Turns a blend code into device calls by splitting it into fields and comparing each with the
// code held here. Gfx_SetBlendMode leads: it sets shader and vertex format, then factors, then
// stages, then samplers, and stores the new code last. The small setters below leave their device
// result in g_Last, which it returns. A new or reset device needs kBlendReset first, because the
// cache would otherwise skip states that the device no longer holds. The texture binding is cached
// apart from this, in the renderer record.
BlendStateCache g_BlendCache;

namespace {

// Holds only the latest result: a later call that succeeds hides an earlier failure.
GpuResult g_Last = GPU_OK;

CGpuDevice* Dev() { return g_Renderer.device; }

void Rs(GpuRenderState s, uint32_t v) { g_Last = Dev()->SetRenderState(s, v); }
void Ts(int32_t stage, GpuStageState s, uint32_t v) {
  // Stages beyond the device's limit are dropped without touching g_Last, so callers may pass the
  // stage one past the last used.
  if (stage < GPU_MAX_STAGES) g_Last = Dev()->SetTextureStageState(stage, s, v);
}
void Ss(int32_t stage, GpuSamplerState s, uint32_t v) {
  if (stage < GPU_MAX_STAGES) g_Last = Dev()->SetSamplerState(stage, s, v);
}

// The second argument is the texture and the alpha's first is the diffuse colour, whatever the
// mode. So mode 3, which selects the first argument, takes its colour from the texture but its
// alpha from the vertex.
void Stage(int32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t alphaOp) {
  Ts(stage, GPUTSS_COLOROP, colourOp);
  Ts(stage, GPUTSS_COLORARG1, colourArg1);
  Ts(stage, GPUTSS_COLORARG2, GPUTA_TEXTURE);
  Ts(stage, GPUTSS_ALPHAOP, alphaOp);
  Ts(stage, GPUTSS_ALPHAARG1, GPUTA_DIFFUSE);
  Ts(stage, GPUTSS_ALPHAARG2, GPUTA_TEXTURE);
}

// A disabled colour operation also ends the chain, so the stages after this one have no effect.
void Disable(int32_t stage) {
  Ts(stage, GPUTSS_COLOROP, GPUTOP_DISABLE);
  Ts(stage, GPUTSS_ALPHAOP, GPUTOP_DISABLE);
}

// The flags stay at their places in the code: 0x05000000 means point magnification, linear
// minification and wrapping.
void SamplerOf(int32_t stage, uint32_t flags) {
  Ss(stage, GPUSAMP_MAGFILTER, (flags & 0x01000000u) ? GPUTEXF_POINT : GPUTEXF_LINEAR);
  Ss(stage, GPUSAMP_MINFILTER, (flags & 0x02000000u) ? GPUTEXF_POINT : GPUTEXF_LINEAR);
  uint32_t address = (flags & 0x04000000u) ? GPUTADDRESS_WRAP : GPUTADDRESS_CLAMP;
  Ss(stage, GPUSAMP_ADDRESSU, address);
  Ss(stage, GPUSAMP_ADDRESSV, address);
}

void Unused(int32_t stage) {
  Ss(stage, GPUSAMP_MAGFILTER, GPUTEXF_NONE);
  Ss(stage, GPUSAMP_MINFILTER, GPUTEXF_NONE);
}

// The field holds the count less one, so code 0x00100000 gives 2.
int32_t StageCount(uint32_t code) { return static_cast<int32_t>((code >> 20) & 15) + 1; }

void ApplyStages(uint32_t mode, uint32_t previous) {
  switch (mode) {
    case 0:
    case 2: Stage(0, GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE); break;
    case 1: Stage(0, GPUTOP_SELECTARG1, GPUTA_DIFFUSE, GPUTOP_SELECTARG1); break;
    case 3: Stage(0, GPUTOP_SELECTARG1, GPUTA_TEXTURE, GPUTOP_SELECTARG1); break;
    case 4:
      Stage(0, GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE);
      Stage(1, GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE);
      break;
    case 5:
      Stage(0, GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE);
      Stage(1, GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE);
      Stage(2, GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE);
      break;
    default: return;  // 6-15: unchanged
  }
  // The stage after the last one used is switched off only if the previous code's count says it
  // was in use. Going from three stages to mode 4, for example, disables stage 2.
  if (mode <= 3 && StageCount(previous) > 1) Disable(1);
  if (mode == 4 && StageCount(previous) > 2) Disable(2);
}

}  // namespace

bool Gfx_BlendFactors(uint32_t code, uint32_t* src, uint32_t* dest) {
  // Codes 0..8 (l_none, l_multi, l_screen, l_dodge, l_invert, l_add, l_sub,
  // l_trueadd, the opaque copy) are the device's blend pairs, in their order.
#define VS_BLEND_PAIR_ROW(a, b) {static_cast<uint32_t>(a), static_cast<uint32_t>(b)},
  static_assert(kGpuBlendPairCount == 9, "blend codes 0..8 are the device's blend pairs");
  static constexpr uint32_t kPairs[kGpuBlendPairCount][2] = {VS_GPU_BLEND_PAIRS(VS_BLEND_PAIR_ROW)};
#undef VS_BLEND_PAIR_ROW
  uint32_t op = code & 0xFF;
  // 0x11 is a second name for the opaque copy. Other values beyond the table return false and
  // leave both outputs as they were.
  if (op == 0x11) op = 8;
  if (op >= static_cast<uint32_t>(kGpuBlendPairCount)) return false;
  *src = kPairs[op][0];
  *dest = kPairs[op][1];
  return true;
}

void Gfx_SetSamplerStates(uint32_t flags, int32_t stages) {
  if (!Dev()) return;
  if (flags == kBlendReset) {
    Ss(0, GPUSAMP_MAGFILTER, GPUTEXF_LINEAR);
    Ss(0, GPUSAMP_MINFILTER, GPUTEXF_LINEAR);
    Ss(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
    Ss(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);
    // These values match code 0, which Gfx_SetBlendMode stores on a reset, so both caches agree.
    g_BlendCache.samplerFlags = 0;
    g_BlendCache.stages = 1;
    return;
  }
  if (flags == g_BlendCache.samplerFlags && stages == g_BlendCache.stages) return;
  if (flags == g_BlendCache.samplerFlags) {
    // With the same flags only added stages need work: going from 1 to 3 sets stages 1 and 2. With
    // fewer stages the loop does nothing and only the stage after the last is changed below.
    for (int32_t s = g_BlendCache.stages; s < stages; ++s) SamplerOf(s, flags);
  } else {
    for (int32_t s = 0; s < stages; ++s) SamplerOf(s, flags);
  }
  Unused(stages);
  g_BlendCache.samplerFlags = flags;
  g_BlendCache.stages = stages;
}

GpuResult Gfx_SetBlendMode(uint32_t code) {
  if (!Dev()) return GPU_ERR_INVALIDCALL;
  g_Last = GPU_OK;
  // Tested before the code is split, since the reset value has every field bit set.
  if (code == kBlendReset) {
    Rs(GPURS_CULLMODE, GPUCULL_NONE);
    Rs(GPURS_SPECULARENABLE, 0);
    Rs(GPURS_LIGHTING, 0);
    Rs(GPURS_ANTIALIASEDLINEENABLE, static_cast<uint32_t>(g_Renderer.antialiasedLines));
    Rs(GPURS_ZENABLE, 0);
    Rs(GPURS_STENCILENABLE, 0);
    Rs(GPURS_ALPHABLENDENABLE, 1);
    Rs(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
    Rs(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
    Stage(0, GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE);
    Stage(1, GPUTOP_DISABLE, GPUTA_DIFFUSE, GPUTOP_DISABLE);
    Stage(2, GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE);
    Stage(3, GPUTOP_MODULATE, GPUTA_DIFFUSE, GPUTOP_MODULATE);
    Gfx_SetSamplerStates(kBlendReset, 0);
    g_Last = Dev()->SetPixelShader(nullptr);
    g_Last = Dev()->SetFVF(GPUFVF_SPRITE);
    // A Gfx_SetBlendMode(0) right after the reset therefore makes no device call.
    g_BlendCache.code = 0;
    return g_Last;
  }
  uint32_t old = g_BlendCache.code;
  if (code == old) return GPU_OK;
  uint32_t sel = (code >> 8) & 0xFF, oldSel = (old >> 8) & 0xFF;
  if (sel != oldSel) {
    // Leaving a shader first restores the plain state, because the new selector may have no shader
    // and only 0x80 and 0x81 choose a vertex format of their own.
    if (oldSel != 0) {
      g_Last = Dev()->SetPixelShader(nullptr);
      g_Last = Dev()->SetFVF(GPUFVF_SPRITE);
    }
    int32_t index = Gfx_ShaderForSelector(sel);
    if (index >= 0) {
      g_Last = Dev()->SetPixelShader(g_Renderer.shaders[index]);  // a missing shader binds null
      if (sel == 0x80) g_Last = Dev()->SetFVF(GPUFVF_SPRITE2);
      if (sel == 0x81) g_Last = Dev()->SetFVF(GPUFVF_SPRITE4);
    }
  }
  if ((code & 0xFF) != (old & 0xFF)) {
    uint32_t sf, df;
    if (Gfx_BlendFactors(code, &sf, &df)) {
      Rs(GPURS_SRCBLEND, sf);
      Rs(GPURS_DESTBLEND, df);
    }
  }
  // The whole old code is passed, as ApplyStages needs its stage count and not its mode.
  if (((code >> 16) & 15) != ((old >> 16) & 15)) ApplyStages((code >> 16) & 15, old);
  // Stage count and sampler flags are compared together, because a change in either needs the
  // sampler step. Codes that differ only in bits 28-31 reach the end without a device call.
  if (((code >> 20) & 0xFF) != ((old >> 20) & 0xFF)) Gfx_SetSamplerStates(code & 0x0F000000u, StageCount(code));
  g_BlendCache.code = code;
  return g_Last;
}

void Gfx_SetTexture(CGpuTexture* texture) {
  // The test compares addresses, so a bound texture must be unbound through here before its
  // release; a new texture at the same address would otherwise pass as already bound.
  if (!Dev() || texture == g_Renderer.currentTexture) return;
  if (texture && g_Renderer.currentTexture) Dev()->SetTexture(0, nullptr);
  Dev()->SetTexture(0, texture);
  g_Renderer.currentTexture = texture;
}
