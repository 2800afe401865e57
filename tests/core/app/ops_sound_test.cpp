// Sound and voice instructions assembled into scripts and run through the
// interpreter on the real sound front end and thread, with a fake device.
#include "core/app/ops_sound.h"

#include <gtest/gtest.h>

#include "screens/scr_services.h"
#include "sound/snd_services.h"
#include "tests/core/vm/vm_fixture.h"
#include "tests/sound/snd_fixture.h"
#include "tests/sound/snd_thread_fixture.h"
#include "text/backlog_log.h"

namespace {

using Tool::Tone;
using vstest::Rms;
using vstest::ToneLevel;

// Runs assembled sound scripts at two depths. OpsSound starts no sound thread, so its tests read
// the globals the instructions leave behind, such as g_SavedBgm and g_ResultRegister.
// OpsSoundHeard writes tones as game files, starts the sound thread, runs a script and measures
// the level of each tone in the samples that Play hands back; tones heard together differ in
// frequency so that they can be told apart in one mix. OpsSysVoiceHeard adds the character and
// mask globals and puts them back afterwards. Volumes count in ten-thousandths, so 10000 leaves a
// voice at its full level.
class OpsSound : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    g_ScriptDuckLevel = 0;
    g_VoiceVolume = 10000;
    g_SystemVoiceVolume = 10000;
  }
  void RunToEnd() {
    EXPECT_FALSE(Run());
    EXPECT_EQ(g_WaitState, kWaitScriptEnd);
  }
};

// Without a sound thread every instruction still runs and records its state.
TEST_F(OpsSound, MusicInstructionsRecordTheTrackForALoad) {
  LoadText(
      "bgm file\"theme\", 1\n"
      "bgmpause\n"
      "end\n");
  RunToEnd();
  const uint32_t theme = 1;
  EXPECT_EQ(g_SavedBgm, theme | kSavedBgmLoop | kSavedBgmPaused);
  LoadText(
      "bgm file\"theme\", 1\n"   // paused: the same track plays again, unpaused
      "bgmpause\n"
      "bgmpause\n"
      "bgmfade file\"theme\", 500, 0\n"  // already playing: nothing
      "end\n");
  RunToEnd();
  // The two pauses cancel out, and bgmfade finds its track already playing, so its final 0 does
  // not take the loop bit away.
  EXPECT_EQ(g_SavedBgm, theme | kSavedBgmLoop);
  // Naming theme first makes it file 1 and other file 2. Without that line other would be file 1
  // and could not be told from theme in the record.
  LoadText(
      "voicetableget file\"theme\"\n"
      "bgmfade file\"other\", 500, 0\n"
      "end\n");
  RunToEnd();
  EXPECT_EQ(g_SavedBgm, 2u);  // another track; no loop flag recorded
  LoadText("bgmstop 0\nend\n");
  RunToEnd();
  EXPECT_EQ(g_SavedBgm, 0u);
}

TEST_F(OpsSound, DuckingAndTheVoiceTable) {
  LoadText(
      "duck =0x00320064\n"
      "voicetable file\"v_ren\", 5000\n"
      "voicetablekey 5, file\"v_aya\", 7000\n"
      "voicetableget file\"v_aya\"\n"
      "end\n");
  RunToEnd();
  // The high half 0x0032 is 50 and the low half 0x0064 is 100, 3276900 in all.
  EXPECT_EQ(g_ScriptDuckLevel, (50 << 16) | 100);
  EXPECT_EQ(g_ResultRegister, 7000);
  int32_t key = 0;
  // The lookup goes by the start of the name: v_aya01 finds the entry v_aya. The key comes back
  // through the pointer, 5 here and -1 for the entry made without one.
  EXPECT_EQ(Snd_LookupVoiceSettings("v_aya01", &key), 7000);
  EXPECT_EQ(key, 5);
  EXPECT_EQ(Snd_LookupVoiceSettings("v_ren01", &key), 5000);
  EXPECT_EQ(key, -1);
  LoadText("duckoff 0\nvoicetableclear\nvoicetableget file\"v_aya\"\nend\n");
  RunToEnd();
  EXPECT_EQ(g_ScriptDuckLevel, 0);
  EXPECT_EQ(g_ResultRegister, -1);
}

TEST_F(OpsSound, MissingOrBadNamesPlayNothingAndTheScriptGoesOn) {
  LoadText(
      "se 0, 1, 3\n"
      "voice 999, 3\n"
      "sysvoice 0\n"
      "bgm 0, 1\n"
      "setres 77\n"
      "end\n");
  RunToEnd();
  // The 77 is set by the last instruction before the end, so it proves that none of the four
  // before it stopped the script.
  EXPECT_EQ(g_ResultRegister, 77);
  EXPECT_EQ(g_SavedBgm, 0u);
}

// Builds the interpreter by hand, because the base class brings up only the sound side and not
// what VmTest provides.
class OpsSoundHeard : public vstest::SoundThreadTest {
 protected:
  void SetUp() override {
    vstest::SoundThreadTest::SetUp();
    Vm_ClearOps();
    Vm_InstallOpGroups();
    ASSERT_EQ(Vm_InitCallStack(), 1);
    ASSERT_EQ(Vm_InitJumpHandlers(), 1);
    g_VoiceVolume = 10000;
    g_SystemVoiceVolume = 10000;
  }
  // Undoes SetUp in reverse order, with the sound shut down first and the instruction table
  // cleared last.
  void TearDown() override {
    Snd_Shutdown();
    Vm_FreeJumpHandlers();
    Vm_FreeCallStack();
    Vm_FreeScriptData();
    Vm_ClearOps();
    vstest::SoundThreadTest::TearDown();
  }
  // Clears the wait state before running, since an earlier RunText in the same test leaves it at
  // kWaitScriptEnd. A failed ASSERT returns from this helper only, and the calling test goes on.
  void RunText(const std::string& source) {
    ScriptImages images;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(source, &images, &error)) << error;
    ASSERT_EQ(ScriptAsm_LoadIntoVm(images), 1);
    g_ScriptIp = Vm_GetFirstInstruction();
    g_WaitState = 0;
    EXPECT_FALSE(Vm_RunUntilWait());
    EXPECT_EQ(g_WaitState, kWaitScriptEnd);
  }
};

TEST_F(OpsSoundHeard, MusicEffectAndVoiceInstructionsAreHeard) {
  WriteOgg("bgm/theme.ogg", Tone(440, 1000, 8000));
  WriteFile("se/ding.wav", Tool::Wave_Write(Tone(1500, 1000, 8000)));
  WriteOgg("voice/v_mio01.ogg", Tone(300, 1500, 8000, 22050, 1));
  StartSound();
  RunText(
      "bgm file\"theme\", 1\n"
      "se file\"ding\", 1, 3\n"
      "voicetablekey 3, file\"v_mio\", 5000\n"
      "voice file\"v_mio01\", 3\n"
      "end\n");
  EXPECT_EQ(g_ResultRegister, 9);  // the effect's id
  EXPECT_EQ(g_SavedSeChannels[1][0], 9);  // a looping effect at level 0 is recorded
  std::vector<int16_t> out;
  // The first stretch is played without a buffer, so the start of the sounds stays out of the
  // measurement.
  Play(100);
  Play(300, &out);
  EXPECT_NEAR(ToneLevel(out, 0, 8820, 0, 440), 8000, 300);
  EXPECT_NEAR(ToneLevel(out, 0, 8820, 0, 1500), 8000, 300);
  // 8000 * 5000 / 10000 = 4000, while the general voice volume of 10000 takes nothing off.
  EXPECT_NEAR(ToneLevel(out, 0, 8820, 0, 300), 4000, 300);  // table volume 5000
  RunText("sestop -1, 0\nvoicestop\nbgmstop 0\nend\n");
  EXPECT_EQ(g_SavedSeChannels[1][0], -1);
  Play(100);
  // The buffer still holds the loud samples from before the stop, so it is emptied ahead of the
  // silence check.
  out.clear();
  Play(100, &out);
  EXPECT_EQ(Rms(out, 0, out.size() / 2, 0), 0.0);
}

}  // namespace

namespace {

// The system-voice setting, the voice toggles and the sample through the
// interpreter and the real sound thread.
class OpsSysVoiceHeard : public OpsSoundHeard {
 protected:
  // Keeps the globals as they were, because they outlive the test and a changed mask would silence
  // characters in later ones.
  void SetUp() override {
    OpsSoundHeard::SetUp();
    chara_ = g_SystemVoiceChara;
    mask_ = g_VoiceOnMask;
    mask2_ = g_VoiceOnMask2;
    option2_ = g_OptionWord2;
  }
  void TearDown() override {
    g_SystemVoiceChara = chara_;
    g_VoiceOnMask = mask_;
    g_VoiceOnMask2 = mask2_;
    g_OptionWord2 = option2_;
    Snd_ClearVoiceTable();
    OpsSoundHeard::TearDown();
  }
  int32_t chara_ = 0;
  uint32_t mask_ = 0, mask2_ = 0, option2_ = 0;
};

TEST_F(OpsSysVoiceHeard, TheTitleCallOfOneCharacterIsHeardAtTheSystemVoiceVolume) {
  WriteOgg("voice/CHO_GWZ0001.ogg", Tone(300, 1500, 8000, 22050, 1));
  StartSound();
  g_SystemVoiceChara = 34;
  g_SystemVoiceVolume = 5000;
  RunText("titlevoice 0\nend\n");
  EXPECT_EQ(g_ResultRegister, 2725);
  std::vector<int16_t> out;
  Play(100);
  Play(300, &out);
  // 8000 * 5000 / 10000 = 4000. The ordinary voice volume is still 10000, so the drop can come
  // only from the system-voice one.
  EXPECT_NEAR(ToneLevel(out, 0, 8820, 0, 300), 4000, 300);
}

TEST_F(OpsSysVoiceHeard, SwitchedOffCharactersAreSilentAndTheSampleSpeaksAnEnabledOne) {
  WriteOgg("voice/NAN_A0001.ogg", Tone(300, 1500, 8000, 22050, 1));
  // Both samples carry the same 500 Hz tone, so the measurement does not depend on which of them
  // is chosen.
  WriteOgg("voice/AZE_G11X012.ogg", Tone(500, 1500, 8000, 22050, 1));
  WriteOgg("voice/AZE_G11X013.ogg", Tone(500, 1500, 8000, 22050, 1));
  StartSound();
  // Only character 5 speaks.
  g_VoiceOnMask = 1u << 4;
  g_VoiceOnMask2 = 0;
  // The masks change after the sound has started, so they are handed over explicitly. Character n
  // has bit n - 1: bit 4 is character 5, and character 1 at bit 0 is off.
  Snd_ApplyVoiceMasks();
  RunText("voice file\"NAN_A0001\", 3\nend\n");
  std::vector<int16_t> out;
  Play(100);
  Play(200, &out);
  EXPECT_LT(ToneLevel(out, 0, 8820, 0, 300), 100.0) << "character 1 is switched off";
  g_VoiceVolume = 6000;
  EXPECT_GT(Snd_PlayCharaSample(), 0u);
  out.clear();
  Play(100);
  Play(300, &out);
  // 8000 * 6000 / 10000 = 4800, so the sample follows the ordinary voice volume.
  EXPECT_NEAR(ToneLevel(out, 0, 8820, 0, 500), 4800, 300);
  // With every character off the sample plays nothing.
  g_VoiceOnMask = 0;
  Snd_ApplyVoiceMasks();
  EXPECT_EQ(Snd_PlayCharaSample(), 0u);
}

}  // namespace
