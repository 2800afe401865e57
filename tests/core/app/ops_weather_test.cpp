// Weather, presets, animation slots, the frame overlay and the 3D particles
// driven by assembled scripts through the interpreter, on the headless
// device: seeded weather gives the same frames on every run and with any
// number of drawing threads (golden crops at three frames).
#include "core/app/ops_weather.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/app/ops_motion.h"
#include "core/app/ops_particles.h"
#include "core/app/ops_sprite.h"
#include "core/app/app_wiring.h"
#include "core/app/blog_level.h"
#include "core/base/sys_util.h"
#include "scene/eff_fall.h"
#include "scene/eff_rain.h"
#include "scene/eff_snow.h"
#include "scene/eff_weather.h"
#include "scene/frame_overlay.h"
#include "scene/motion_timeline.h"
#include "scene/ptc_system.h"
#include "scene/quake_effect.h"
#include "tests/core/app/ops_sprite_fixture.h"
#include "tests/support/golden_image.h"

namespace {

using namespace Asm;
using opstest::OpsTest;

// Passed as a raw operand word instead of an immediate, it makes the instruction fill in its own
// default for that operand.
AsmOperand Def() { return Raw(kOpWeatherDefault); }

class OpsWeather : public OpsTest {
 protected:
  // The base fixture has to start the device before effects are wired to it. Weather records and
  // rain are global, so they are reset here too, and the option bit is set because without it snow
  // is only recorded, not started.
  void SetUp() override {
    OpsTest::SetUp();
    Start(true);
    App_WireEffects();
    g_OptionWord |= kOptScreenEffects;
    g_VmFlags = 0;
    Eff_ClearWeatherRecords();
    EffRain_Init();
    WriteImage("snow.epa", 16, 16, opstest::Solid(16, 16, 0xFFFFFFFFu));
    WriteImage("sakura.epa", 256, 256, opstest::Solid(256, 256, 0xFFFF80C0u));
    WriteImage("flake.epa", 8, 8, opstest::Solid(8, 8, 0xFF80C0FFu));
  }
  // Effects, overlay and timelines are global and are removed while the base fixture is still up.
  // The thread count returns to 0 because the golden test leaves it at 4.
  void TearDown() override {
    Eff_StopWeather();
    EffRain_Init();
    Ptc_StopAll();
    FrameOverlay_Release();
    Motion_DeleteCurrent();
    Eff_DeleteQuakeTimeline();
    Eff_ClearWeatherRecords();
    Gpu_SetWorkerThreads(0);
    OpsTest::TearDown();
  }
  // The weather scene of the golden test: full rain, snow and 3D particles.
  static void WeatherScene(CScriptBuilder& b) {
    b.Emit(kOpWeatherRainFull, {Imm(0), Imm(1500), Imm(100), Imm(60), Imm(200), Imm(300), Imm(0), Imm(40)});
    b.Emit(kOpWeatherEffect, {Imm(3), Imm(5), Imm(0), Imm(300)});  // pre-rolled, fading in
    b.Emit(kOpPtcCamera, {Imm(500), Imm(0), Imm(0), Imm(-500), Imm(0), Imm(0), Imm(0), Imm(0), Imm(600)});
    b.Emit(kOpPtcEmitter, {Imm(1), File("flake.epa"), Imm(300), Imm(0), Imm(-300), Imm(600), Imm(1200), Imm(200),
                           Imm(800), Imm(50), Imm(3000), Imm(1000), Imm(100)});
    b.Emit(kOpPtcNode, {Imm(1), Imm(0), Imm(0), Imm(0), Imm(0), Imm(0), Imm(0), Imm(100), Imm(1500), Imm(200),
                        Imm(1200), Imm(500), Imm(100), Imm(50), Imm(255)});
    // The operand is a number of steps run ahead, so particles are already in flight in the first
    // frame; 0 would start with none.
    b.Emit(kOpPtcStart, {Imm(200)});
    // A marker: b1[0] is 1 only if no word before it halted the script.
    b.Emit(kOpAssign, {B1(0), Imm(1)});
  }
  // Frames 1..last with the renderer's per-frame work; the frames asked for.
  static std::vector<std::vector<uint32_t>> Frames(std::initializer_list<int> wanted) {
    // The wanted numbers must ascend, as the counter only goes up. {1, 20, 60} renders 60 frames
    // and keeps three. Counting starts at 1 again with each call, whatever was drawn before.
    std::vector<std::vector<uint32_t>> out;
    int frame = 0;
    for (int w : wanted) {
      while (frame < w) {
        Dx_RenderFrame(true, true, false);
        Sys_TickPlayCounters();
        ++frame;
      }
      out.push_back(ReadBack());
    }
    return out;
  }
  // Counts the pixels that are not black in the 1024 x 614 picture; with no other sprites on
  // screen, that measures how much weather is visible.
  static int Lit(const std::vector<uint32_t>& px) {
    int n = 0;
    for (int32_t y = 0; y < 614; ++y)
      for (int32_t x = 0; x < 1024; ++x) n += At(px, x, y) != 0;
    return n;
  }
  // Copies row by row, so the result holds w x h pixels in reading order, 17600 for the 160 x 110
  // golden crops.
  static std::vector<uint32_t> Crop(const std::vector<uint32_t>& px, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    std::vector<uint32_t> out;
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) out.push_back(At(px, x, y));
    return out;
  }
};

TEST_F(OpsWeather, SeededWeatherDrawsTheSameFramesOnEveryThreadCount) {
  CScriptBuilder b;
  WeatherScene(b);
  std::vector<std::vector<uint32_t>> first;
  for (int32_t threads : {1, 4}) {
    Gpu_SetWorkerThreads(threads);
    // Both passes must start alike: no flakes or drops left over, flags at 0, the same random seed
    // and the clock set back. Without any one of these the second pass could differ for reasons
    // other than the thread count.
    Eff_StopWeather();
    EffRain_Init();
    Ptc_StopAll();
    g_VmFlags = 0;
    Sys_SeedRandomWith(20261219);
    Sys_ResetClock();
    Load(b);
    EXPECT_TRUE(Run());
    EXPECT_EQ(g_VarBank1[0], 1);
    // The 3D particles run as well but have no bit in this word, so the comparison is exact with
    // snow and rain alone.
    EXPECT_EQ(g_VmFlags, kEffFlagSnow | kEffFlagRain);
    const auto frames = Frames({1, 20, 60});
    // The pass with one thread becomes the reference; the pass with four is compared with it over
    // whole frames, pixel for pixel.
    if (first.empty()) {
      first = frames;
      continue;
    }
    for (size_t k = 0; k < frames.size(); ++k) EXPECT_TRUE(frames[k] == first[k]) << "frame " << k;
  }
  const char* kNames[] = {"weather_f1.ppm", "weather_f20.ppm", "weather_f60.ppm"};
  for (size_t k = 0; k < first.size(); ++k) {
    // Keeps an empty picture from passing: two black frames would be equal on any thread count.
    EXPECT_GT(Lit(first[k]), 3000) << k;
    vstest::ExpectMatchesGolden(vstest::DataDir() / "core" / kNames[k], Crop(first[k], 400, 220, 160, 110), 160, 110);
  }
}

TEST_F(OpsWeather, StoppingAllWeatherRemovesEveryEffectSprite) {
  CScriptBuilder b;
  b.Emit(kOpWeatherRain, {Imm(0), Imm(800), Imm(0), Imm(30)});
  b.Emit(kOpWeatherEffect, {Imm(3), Def(), Imm(0), Def()});
  b.Emit(kOpPresetPetals, {});
  b.Emit(kOpWeatherQuake, {Imm(3), Imm(0), Imm(7), Imm(10), Imm(0), Imm(0)});
  b.Emit(0x01000502, {Imm(100)});  // a timed wait before the stop
  b.Emit(kOpWeatherStopAll, {});
  Load(b);
  Sys_SeedRandomWith(5);
  Run();
  // Masked, because the quake started by the same script has a flag of its own in this word.
  EXPECT_EQ(g_VmFlags & (kEffFlagSnow | kEffFlagRain | kEffFlagFall), kEffFlagSnow | kEffFlagRain | kEffFlagFall);
  EXPECT_NE(EffSnow_Image(), nullptr);
  EXPECT_NE(EffFall_Image(), nullptr);
  EXPECT_GT(Lit(Frames({80})[0]), 1000);
  // Ends the timed wait by hand, so the next Run goes straight on to the stop word.
  g_WaitState = kWaitNone;
  Run();
  EXPECT_EQ(g_VmFlags, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_EQ(EffSnow_Image(), nullptr);
  EXPECT_EQ(EffFall_Image(), nullptr);
  EXPECT_FALSE(EffRain_IsActive());
  EXPECT_EQ(g_QuakeTimeline, nullptr);
  // The records have to be cleared along with the sprites, or a later restore would start the
  // weather again.
  EXPECT_EQ(g_SnowParams.on, 0);
  EXPECT_EQ(g_RainParams.on, 0);
  EXPECT_EQ(g_FallParams.preset, 0);
  EXPECT_EQ(Lit(Frames({1})[0]), 0);
}

TEST_F(OpsWeather, SnowWithEffectsOffIsOnlyRecordedAndComesBackOnRestore) {
  g_OptionWord &= ~kOptScreenEffects;
  CScriptBuilder b;
  b.Emit(kOpWeatherEffect, {Imm(3), Def(), Def(), Def()});
  Load(b);
  Run();
  // With the option off the word must start nothing and raise no flag, yet its defaults are
  // resolved and stored: preset 4 and tilt 1000.
  EXPECT_FALSE(EffSnow_IsActive());
  EXPECT_EQ(g_VmFlags, 0);
  EXPECT_EQ(g_SnowParams.on, 3);
  EXPECT_EQ(g_SnowParams.preset, 4);
  EXPECT_EQ(g_SnowParams.tilt, 1000);
  g_OptionWord |= kOptScreenEffects;
  // The resume after a load asks the composition root's restore.
  g_VmFlags = g_ResumeServices.restorePersistentEffects();
  EXPECT_EQ(g_VmFlags, kEffFlagSnow);
  EXPECT_TRUE(EffSnow_IsActive());
  // 128 flakes belong to the recorded preset 4, so the restore worked from the record and not from
  // the script.
  EXPECT_EQ(EffSnow_Settings().count, 128);
}

TEST_F(OpsWeather, SnowOnRunningSnowChangesSettingsAndKeepsFlakes) {
  CScriptBuilder b;
  b.Emit(kOpWeatherEffect, {Imm(3), Imm(2), Imm(0), Imm(0)});
  b.Emit(kOpMsgNop, {});
  b.Emit(kOpWeatherEffect, {Imm(3), Imm(6), Imm(100), Imm(500)});
  Load(b);
  Sys_SeedRandomWith(9);
  // A single step runs the first snow word and stops short of the second, which leaves room to age
  // the flakes in between.
  g_ScriptIp = Vm_Step(g_ScriptIp, &g_WaitState, &g_VmFlags);
  // Without a fade-in or pre-roll each update adds one flake, so 50 updates give the 50 live
  // flakes expected below.
  for (int k = 0; k < 50; ++k) EffSnow_Update();
  const SnowFlake f = EffSnow_Flake(10);
  Run();
  EXPECT_FLOAT_EQ(EffSnow_Flake(10).x, f.x);
  // The new preset has only 32 flakes, but the 50 already falling stay; with flake 10 keeping its
  // x, this shows that the effect was retuned and not restarted.
  EXPECT_EQ(EffSnow_LiveCount(), 50);
  EXPECT_EQ(EffSnow_Settings().count, 32);
  EXPECT_FLOAT_EQ(EffSnow_Settings().fallSpeed, 24.0f);
  EXPECT_EQ(EffSnow_Settings().tilt, 100);
  EXPECT_EQ(EffSnow_Settings().fadeInMs, 500);
}

TEST_F(OpsWeather, DefaultFlashWhitensFourTimesAndWaitsFourSeconds) {
  CScriptBuilder b;
  b.Emit(kOpWeatherEffect, {Imm(4), Def(), Def(), Def()});
  Load(b);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitTimeline);
  ASSERT_NE(g_CurrentTimeline, nullptr);
  // Four flashes share the 4000, which makes 1000 for each.
  EXPECT_EQ(g_CurrentTimeline->Length(), 4000);
  // One tick after the start lies inside the first flash, so the picture must already be white.
  g_CurrentTimeline->Update(Sys_GetGameTime() + 1);
  EXPECT_EQ(At(Render(), 300, 300), 0xFFFFFFu);
}

TEST_F(OpsWeather, ColourFilterLayersFollowTheScriptLevel) {
  const struct {
    // The code picks the layer: 1 and 11 give 3, 2 and 12 give 27, 3 gives 10, and the unknown 99
    // gives 7. The higher levels add 30 each, so code 12 at level 1 lands on 27 + 30 = 57 and code
    // 11 at level 2 on 3 + 60 = 63.
    int32_t kind, code, level, layer;
  } cases[] = {{1, 12, 1, 57}, {9, 1, 0, 3}, {3, 2, 0, 27}, {5, 3, 0, 10}, {8, 11, 2, 63}, {2, 99, 0, 7}};
  for (const auto& c : cases) {
    // Removes the previous case's filter, which the layer search could otherwise find in place of
    // the new one.
    Spr_DeleteAll();
    Gfx_CommitFrame(0);
    g_ScriptLevel = c.level;
    CScriptBuilder b;
    b.Emit(kOpWeatherFilter, {Imm(c.kind), Imm(c.code), Raw(0x00336699)});
    Load(b);
    Run();
    uint32_t cursor = 0;
    EXPECT_NE(Spr_FindByLayer(c.layer, &cursor), nullptr) << c.kind << " " << c.code;
  }
}

TEST_F(OpsWeather, PetalsWithPresetZeroRetuneTheRunningEffectAndRecordNothing) {
  CScriptBuilder b;
  b.Emit(kOpWeatherPetals, {Imm(1), Imm(63), Imm(60), Imm(256)});
  b.Emit(kOpMsgNop, {});
  b.Emit(kOpWeatherPetals, {Imm(0), Imm(40), Imm(90), Imm(100)});
  Load(b);
  // Stops before the second petals word, so the image and settings of the first can be read.
  g_ScriptIp = Vm_Step(g_ScriptIp, &g_WaitState, &g_VmFlags);
  EXPECT_EQ(g_FallParams.preset, 1);
  EXPECT_EQ(EffFall_Settings().wind, 10);
  Sprite* image = EffFall_Image();
  Run();
  // The same sprite pointer means the effect was kept; a restart would have built a new image.
  EXPECT_EQ(EffFall_Image(), image);
  EXPECT_EQ(EffFall_Settings().count, 100);
  // The speed operand counts in tenths: 90 becomes 9.0.
  EXPECT_FLOAT_EQ(EffFall_Settings().fallSpeed, 9.0f);
  EXPECT_EQ(EffFall_Settings().size, 40);
  EXPECT_EQ(g_FallParams.preset, 0);
  // The record now holds preset 0, so there is nothing to restore and no flag comes back, although
  // the petals are still falling.
  EXPECT_EQ(Eff_RestorePersistentEffects(kEffFlagFall, 0, true), 0);
}

TEST_F(OpsWeather, PresetRainIsNotRecordedButTheRainInstructionIs) {
  CScriptBuilder b;
  b.Emit(kOpPresetRain, {});
  Load(b);
  Run();
  EXPECT_TRUE(EffRain_IsActive());
  EXPECT_EQ(g_VmFlags, kEffFlagRain);
  // Rain from the preset word leaves no record, so a restore would not bring it back.
  EXPECT_EQ(g_RainParams.on, 0);
  CScriptBuilder c;
  c.Emit(kOpWeatherRain, {Imm(0), Imm(256), Imm(0), Imm(0)});
  Load(c);
  Run();
  // The script gives four operands; 200, 2000 and the last 0 are filled in by the word itself. The
  // byte comparison covers every field, the spare one included.
  const RainParams want{1, 0, 256, 0, 0, 200, 2000, 0};
  EXPECT_EQ(std::memcmp(&g_RainParams, &want, sizeof want), 0);
}

TEST_F(OpsWeather, OverlongWordsResumeAfterTheirLastOperand) {
  // Written as text: the assembler stores the extra operand word.
  LoadText(
      "rain.full 0, 100, 0, 0, 200, 2000, 7, 0\n"
      "spradd 5, file\"sakura.epa\", 0\n"
      "animplay 5, -1, 2\n"
      "set b1[0], 1\n"
      "ptclightby 1, 10, 0, 0\n"
      "set b1[1], 1\n");
  EXPECT_TRUE(Run());
  // Each marker follows a word with an extra operand. If the interpreter skipped too few words, it
  // would take that operand for an instruction and the marker would not be set as expected.
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_VarBank1[1], 1);
  EXPECT_EQ(g_RainParams.spare, 7);
  EXPECT_EQ(g_RainParams.lengthRange, 200);
}

TEST_F(OpsWeather, ScriptQuakeRunsContinuouslyUntilStopped) {
  CScriptBuilder b;
  b.Emit(kOpSprAdd, {Imm(5), File("sakura.epa"), Imm(0)});
  b.Emit(kOpWeatherQuake, {Imm(3), Imm(0), Imm(7), Imm(12), Imm(0), Imm(0)});
  Load(b);
  Run();
  EXPECT_EQ(g_VmFlags & kEffFlagQuake, kEffFlagQuake);
  EXPECT_NE(g_QuakeTimeline, nullptr);
  // Kind 3 sits in the upper half with the top bit set: 0x80000000 + (3 << 16).
  EXPECT_EQ(static_cast<uint32_t>(g_QuakeParams.kindWord), 0x80030000u);
  CScriptBuilder c;
  c.Emit(kOpWeatherEffect, {Imm(0), Def(), Def(), Imm(300)});  // one-shot kind 0x8001
  Load(c);
  Run();
  // The one-shot quake holds the script until it is over, even though the continuous quake was
  // already running.
  EXPECT_EQ(g_WaitState, kWaitQuake);
}

TEST_F(OpsWeather, AnimationSlotInstructionsIgnoreMissingSprites) {
  CScriptBuilder b;
  b.Emit(kOpAnimLoad, {Imm(99), Imm(0), File("none.anm")});
  b.Emit(kOpAnimStop, {Imm(99), Imm(-1)});
  b.Emit(kOpAssign, {B1(3), Imm(1)});
  Load(b);
  EXPECT_TRUE(Run());
  // Sprite 99 does not exist, and reaching this assignment shows that neither word halted the
  // script over it.
  EXPECT_EQ(g_VarBank1[3], 1);
}

TEST_F(OpsWeather, FrameOverlayShowsThroughTheFrameDriversWait) {
  WriteImage("bar.epa", 1024, 50, opstest::Solid(1024, 50, 0xFF405060u));
  g_VmServices.commitFrame = [](int32_t) { Gfx_CommitFrame(0); };
  CScriptBuilder b;
  b.Emit(kOpOverlayLoad, {File("bar.epa"), File("bar.epa"), Raw(0), Raw(0)});
  b.Emit(kOpOverlayMode, {Imm(1)});
  b.Emit(kOpOverlayHide, {Imm(0)});
  b.Emit(kOpOverlayShow, {Imm(400)});
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  b.Emit(kOpOverlayShow, {Imm(400)});  // already shown: no wait
  b.Emit(kOpAssign, {B1(0), Imm(2)});
  Load(b);
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitFrameOverlay);
  EXPECT_TRUE(FrameOverlay_IsVisible());
  // At 200 the show operand of 400 is only half used up, so the wait stays; at 400 it ends and the
  // script may go on.
  Vm_RunFrame(Sys_GetGameTime() + 200, 0);
  EXPECT_EQ(g_WaitState, kWaitFrameOverlay);
  Vm_RunFrame(Sys_GetGameTime() + 400, 0);
  EXPECT_EQ(g_WaitState, kWaitNone);
  EXPECT_TRUE(Run());
  // The value 2 is set after the second show, so that word passed without a wait; otherwise Run
  // would have stopped with 1.
  EXPECT_EQ(g_VarBank1[0], 2);
  EXPECT_EQ(FrameOverlay_Image(0)->state.alpha, 255);
}

TEST_F(OpsWeather, FrameOverlayOperandThatDoesNotDecodeHaltsTheScript) {
  CScriptBuilder b;
  b.Emit(kOpOverlayMode, {Raw(0x50000000)});
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  Load(b);
  EXPECT_TRUE(Run());
  // Run also gives true for a script that ends normally. The null instruction pointer and the
  // marker still at 0 are what show a halt at the bad operand.
  EXPECT_EQ(g_ScriptIp, nullptr);
  EXPECT_EQ(g_VarBank1[0], 0);
}

TEST_F(OpsWeather, ParticleInstructionsConvertTheirUnits) {
  CScriptBuilder b;
  b.Emit(kOpPtcEmitter, {Imm(4), File("flake.epa"), Imm(5000), Imm(0), Imm(0), Imm(600), Imm(0), Imm(0), Imm(0),
                         Imm(0), Imm(0), Imm(1000), Imm(0)});
  // A successful word leaves the id it was given in the register; each result is copied to a
  // variable before the next word overwrites it.
  b.Emit(kOpAssign, {B1(0), Res()});
  b.Emit(kOpPtcEmitter, {Imm(5), File("none.epa"), Imm(10), Imm(0), Imm(0), Imm(0), Imm(0), Imm(0), Imm(0), Imm(0),
                         Imm(0), Imm(0), Imm(0)});
  b.Emit(kOpAssign, {B1(1), Res()});
  b.Emit(kOpPtcNode, {Imm(2), Imm(0), Imm(0), Imm(0), Imm(900), Imm(0), Imm(0), Imm(100), Imm(1500), Imm(200),
                      Imm(1200), Imm(500), Imm(100), Imm(50), Imm(255)});
  b.Emit(kOpAssign, {B1(2), Res()});
  b.Emit(kOpPtcStart, {Imm(0)});
  b.Emit(kOpAssign, {B1(3), Imm(1)});
  Load(b);
  EXPECT_TRUE(Run());
  EXPECT_EQ(g_VarBank1[0], 4);
  EXPECT_EQ(g_VarBank1[1], 0);  // no image: refused
  EXPECT_EQ(g_VarBank1[2], 2);
  CameraNodeView v;
  ASSERT_TRUE(Ptc_FindNode(2, &v));
  // Angles are in tenths of a degree: 900 is 90 degrees, or pi / 2.
  EXPECT_NEAR(v.params.rotX, 1.5707963f, 1e-5);
  // Scales are in thousandths, 500 giving 0.5, while the depths 1500 and 200 are taken over
  // unchanged.
  EXPECT_FLOAT_EQ(v.params.scaleFar, 0.5f);
  EXPECT_FLOAT_EQ(v.params.farDepth, 1500.0f);
  EXPECT_FLOAT_EQ(v.params.fadeInEnd, 200.0f);
  EXPECT_EQ(Ptc_LiveCount(4), 0);  // steps 0: no pre-advance
  Ptc_Advance(2000);
  // The emitter asked for 5000 particles; after enough time the live count stops at the limit.
  EXPECT_EQ(Ptc_LiveCount(4), kPtcParticleMax);
}

TEST_F(OpsWeather, NodeStepsOfTheScriptTimelineMoveTheNode) {
  CScriptBuilder b;
  b.Emit(kOpPtcNode, {Imm(3), Imm(0), Imm(0), Imm(0), Imm(0), Imm(0), Imm(0), Imm(100), Imm(1500), Imm(200),
                      Imm(1200), Imm(500), Imm(100), Imm(50), Imm(255)});
  b.Emit(kOpMotionNew, {});
  b.Emit(kOpMotionNodeMove, {Imm(0), Imm(3), Imm(40), Imm(-20), Imm(100)});
  b.Emit(kOpMotionStart, {Imm(1000), Imm(0)});
  Load(b);
  Run();
  ASSERT_EQ(g_WaitState, kWaitTimeline);
  // The timeline is 1000 long, so this update reaches its end, where the node has made the whole
  // move from its start at 0.
  g_CurrentTimeline->Update(Sys_GetGameTime() + 1000);
  CameraNodeView v;
  ASSERT_TRUE(Ptc_FindNode(3, &v));
  EXPECT_FLOAT_EQ(v.params.x, 40.0f);
  EXPECT_FLOAT_EQ(v.params.y, -20.0f);
  EXPECT_FLOAT_EQ(v.params.z, 100.0f);
}

}  // namespace
