// The seven pixel shaders: assembly, the results their texts state, and the
// hand-written kernels against the ps_1_1 interpreter.
#include "graphics/gfx_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "platform/gpu_internal.h"

namespace {

using gfxtest::GfxTest;

// Ties the order of kGfxShaderSources to the values of GpuShaderKernel. Each text is assembled to
// tokens and decoded, and the decoder must pick the kernel whose number equals the text's index,
// so moving a text or an enum value alone fails here.
TEST(GfxShaderAsmTest, SevenTextsAssembleAndAreRecognised) {
  for (int i = 0; i < 7; ++i) {
    std::vector<uint32_t> tokens;
    std::string err;
    ASSERT_TRUE(Gpu_AssembleShader(kGfxShaderSources[i], std::strlen(kGfxShaderSources[i]), &tokens, &err)) << err;
    GpuShaderProgram p;
    ASSERT_TRUE(GpuShader_Decode(tokens.data(), tokens.size(), &p));
    EXPECT_EQ(p.kernel, static_cast<GpuShaderKernel>(i)) << "program " << i << " runs through its own kernel";
  }
}

TEST(GfxShaderAsmTest, BadSourceIsRefusedWithALineNumber) {
  // Each text is refused on its own: empty source, another version, an unknown opcode, registers
  // ps_1_1 lacks (r2, t4), a bad write mask, a missing operand, a constant that is no number, a
  // negated source and a write to a texture register.
  const char* bad[] = {"", "ps_2_0\n", "ps_1_1\nfoo r0, t0\n", "ps_1_1\nmov r2, t0\n", "ps_1_1\nmov r0, t4\n",
                       "ps_1_1\nmov r0.ar, t0\n", "ps_1_1\nadd r0, t0\n", "ps_1_1\ndef c0, 1, 2, x, 4\n",
                       "ps_1_1\nmov r0, -t0\n", "ps_1_1\nmov t0, r0\n"};
  for (const char* s : bad) {
    std::vector<uint32_t> t;
    std::string err;
    EXPECT_FALSE(Gpu_AssembleShader(s, std::strlen(s), &t, &err)) << s;
    EXPECT_FALSE(err.empty()) << s;
  }
  std::vector<uint32_t> t;
  std::string err;
  EXPECT_FALSE(Gpu_AssembleShader("ps_1_1\n\nlrp r0, v0\n", 20, &t, &err));
  EXPECT_NE(err.find("line 3"), std::string::npos) << err;
  // A truncated token stream is refused by the decoder.
  ASSERT_TRUE(Gpu_AssembleShader(kGfxShaderSources[0], std::strlen(kGfxShaderSources[0]), &t, &err));
  GpuShaderProgram p;
  EXPECT_FALSE(GpuShader_Decode(t.data(), t.size() - 3, &p));
}

// Packs channels given as 0..1 into A8R8G8B8, rounding to nearest. The clamp lets the cases below
// state plain sums: 0.584 becomes 149, and a sum above 1 becomes 255 instead of spilling into the
// next channel.
uint32_t Argb(double a, double r, double g, double b) {
  auto q = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return q(a) << 24 | q(r) << 16 | q(g) << 8 | q(b);
}

// One pixel through a program: stated result as the texts' comments give it.
TEST(GfxShaderAsmTest, ProgramsComputeTheStatedResults) {
  // Runs one pixel through either path. The textures are taken by value because the list is padded
  // below.
  auto run = [](int index, uint32_t v0, std::vector<uint32_t> tex, bool kernel) {
    std::vector<uint32_t> tokens;
    Gpu_AssembleShader(kGfxShaderSources[index], std::strlen(kGfxShaderSources[index]), &tokens, nullptr);
    GpuShaderProgram p;
    GpuShader_Decode(tokens.data(), tokens.size(), &p);
    // Unused stages read opaque white. The padding must come before the pointers are taken, since
    // resize can move the elements.
    tex.resize(4, 0xFFFFFFFFu);
    const uint32_t* t[4] = {&tex[0], &tex[1], &tex[2], &tex[3]};
    uint32_t out = 0;
    GpuShader_RunSpan(p, kernel, 1, &v0, t, &out);
    return out;
  };
  // Compares channel by channel with a tolerance of one step, so 0x80 matches 0x7F or 0x81.
  // Comparing whole words would let a difference in alpha swamp the others.
  auto near = [](uint32_t a, uint32_t b) {
    for (int sh = 0; sh < 32; sh += 8)
      if (std::abs(static_cast<int>((a >> sh) & 255) - static_cast<int>((b >> sh) & 255)) > 1) return false;
    return true;
  };
  const double g = 128 / 255.0;
  // Some results traced: premultiply scales all four texel channels by the product of both alphas,
  // so alpha is g * g * g (32) and red g * g (64). The two-texture blend weights per channel by
  // v0: red 0xFF takes the first texture, green 0x00 the second. In the four-sample case 64/255 +
  // 2g passes 1 and is capped, leaving alpha at g.
  struct Case {
    int shader;
    uint32_t v0;
    std::vector<uint32_t> tex;
    uint32_t want;
  } cases[] = {
      // sepia of mid grey: R = Y + 0.1402, G = Y - 0.0026, B = Y - 0.3444, A = Y
      {kShaderSepia, 0, {0xFF808080u}, Argb(g, g + 0.1402, g + 0.0688 - 0.0714, g - 0.3444)},
      // mono uses 0.584 for green
      {kShaderMono, 0, {0x80FF0000u}, 0x804C4C4Cu},
      {kShaderMono, 0, {0xFF00FF00u}, Argb(1, 0.584, 0.584, 0.584)},
      {kShaderPremultiply, 0x80000000u, {0x80FF8000u}, Argb(g * g * g, g * g, g * g * g, 0)},
      {kShaderWhiteFill, 0xFF000000u, {0x00000000u}, 0x00FFFFFFu},
      {kShaderWhiteFill, 0xFF000000u, {0xFF102030u}, 0xFF102030u},
      {kShaderAddColour, 0x00808080u, {0x40A0A0A0u}, 0x40FFFFFFu},
      {kShaderTwoTextureBlend, 0x00FF0080u, {0xFFFF0000u, 0x0000FF00u}, Argb(0, 1, 1, 0)},
      {kShaderFourSampleAlpha, 0x80FFFFFFu, {0x40000000u, 0xFF000000u, 0xFF000000u, 0x00000000u},
       Argb(g * std::min(1.0, 64 / 255.0 + 2 * g), 1, 1, 1)},
  };
  for (const Case& c : cases) {
    // Both paths are held to the stated value, so an error they share still shows.
    uint32_t a = run(c.shader, c.v0, c.tex, false), b = run(c.shader, c.v0, c.tex, true);
    EXPECT_TRUE(near(a, c.want)) << "interpreter, shader " << c.shader << " got " << std::hex << a << " want " << c.want;
    EXPECT_TRUE(near(b, c.want)) << "kernel, shader " << c.shader << " got " << std::hex << b << " want " << c.want;
  }
}

// Every shader drawn through the device over random textures and colours,
// once with the kernels and once with the interpreter.
class GfxShaderDrawTest : public GfxTest {
 protected:
  // Draws one quad into target_ and returns its pixels. Apart from the interpreter switch, two
  // calls with the same code set up the same draw, which is what makes their results comparable.
  std::vector<uint32_t> Draw(uint32_t code, bool interpreter) {
    Gpu_SetShaderInterpreterOnly(interpreter);
    CGpuDevice* dev = g_Renderer.device;
    CGpuSurface* back = nullptr;
    dev->GetBackBuffer(&back);
    CGpuSurface* rs = nullptr;
    target_->GetSurfaceLevel(0, &rs);
    dev->SetRenderTarget(0, rs);
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0, 1.0f, 0);
    Gfx_SetBlendMode(kBlendReset);
    Gfx_SetBlendMode(code);
    dev->SetRenderState(GPURS_ALPHABLENDENABLE, 0);  // the shader's own output is compared
    for (int s = 0; s < 4; ++s) dev->SetTexture(s, tex_[s]);
    // The fixed seed gives the kernel run and the interpreter run the same four corner colours.
    std::mt19937 rng(9);
    SpriteVertex4 q[4];
    for (int i = 0; i < 4; ++i) {
      // Bit 0 of i picks right, bit 1 picks bottom, which is triangle strip order. The half-pixel
      // shift puts pixel centres on whole coordinates, so the quad covers the 64 x 64 target
      // exactly.
      q[i] = SpriteVertex4{(i & 1) ? 63.5f : -0.5f, (i & 2) ? 63.5f : -0.5f, 0, 1, static_cast<uint32_t>(rng()), 0, {}};
      for (int k = 0; k < 4; ++k) {
        // Every stage gets its own coordinates, so a kernel that mixes up stages is caught: u runs
        // from 0 to 0.9 on stage 0 and from 0.15 to 0.6 on stage 3.
        q[i].uv[k][0] = (i & 1) ? 0.9f - 0.1f * k : 0.05f * k;
        q[i].uv[k][1] = (i & 2) ? 1.0f : 0.1f * k;
      }
    }
    uint32_t fvf = 0;
    dev->GetFVF(&fvf);
    dev->SetFVF(GPUFVF_SPRITE4);
    dev->DrawPrimitiveUP(GPUPT_TRIANGLESTRIP, 2, q, sizeof(SpriteVertex4));
    dev->SetFVF(fvf);
    for (int s = 0; s < 4; ++s) dev->SetTexture(s, nullptr);
    // The stages were set on the device directly, so the renderer's own record is cleared to agree
    // with the unbound stage.
    g_Renderer.currentTexture = nullptr;
    dev->SetRenderTarget(0, back);
    rs->Release();
    back->Release();
    Gfx_SetBlendMode(kBlendReset);
    return ReadTexture(target_);
  }

  void SetUp() override {
    GfxTest::SetUp();
    Up();
    std::mt19937 rng(4);
    for (auto& t : tex_) {
      t = Tex_Create(32, false);
      CGpuTexture* sys = t;
      GpuLockedRect lr;
      ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), GPU_OK);
      // Rows are addressed through the pitch, which may be larger than 32 * 4 bytes.
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch)[x] = rng();
      sys->UnlockRect(0);
    }
    // Sampling textures must live where the device can bind them: managed copies.
    for (auto& t : tex_) {
      CGpuTexture* m = nullptr;
      ASSERT_EQ(g_Renderer.device->CreateTexture(32, 32, 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &m), GPU_OK);
      GpuLockedRect a, b;
      t->LockRect(0, &a, nullptr, 0);
      m->LockRect(0, &b, nullptr, 0);
      // Copied row by row because the two pitches may differ; 128 is 32 pixels of 4 bytes.
      for (int y = 0; y < 32; ++y) std::memcpy(static_cast<uint8_t*>(b.bits) + y * b.pitch, static_cast<uint8_t*>(a.bits) + y * a.pitch, 128);
      t->UnlockRect(0);
      m->UnlockRect(0);
      t->Release();
      // The array now owns the managed texture in place of the released one, and TearDown releases
      // it.
      t = m;
    }
    target_ = Tex_CreateSized(64, 64);
    ASSERT_NE(target_, nullptr);
  }
  void TearDown() override {
    for (auto* t : tex_) t->Release();
    target_->Release();
    GfxTest::TearDown();
  }
  CGpuTexture* tex_[4] = {};
  CGpuTexture* target_ = nullptr;
};

TEST_F(GfxShaderDrawTest, KernelsMatchTheInterpreterWithinOneStep) {
  const uint32_t codes[] = {0x148011, 0x358100, 0x102, 0x201, 0x60508, 0x60608, 0x700};
  for (uint32_t code : codes) {
    auto fast = Draw(code, false);
    auto ref = Draw(code, true);
    int differing = 0;
    for (size_t i = 0; i < ref.size(); ++i)
      for (int sh = 0; sh < 32; sh += 8) {
        int d = std::abs(static_cast<int>((fast[i] >> sh) & 255) - static_cast<int>((ref[i] >> sh) & 255));
        ASSERT_LE(d, 1) << std::hex << "code " << code << " pixel " << std::dec << i;
        // Counts channels, not pixels, so one pixel can add up to four.
        differing += d != 0;
      }
    // The target was cleared to 0, so a nonzero first pixel shows that something was drawn; two
    // empty targets would match as well.
    EXPECT_NE(ref[0], 0u) << std::hex << code;
    // The key holds the code in decimal: 0x102 is recorded as differing_258.
    RecordProperty("differing_" + std::to_string(code), differing);
  }
}

}  // namespace
