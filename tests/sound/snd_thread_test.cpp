// The sound thread and its front end on a fake device: music players and
// cross-fades, effects by id, voices by key, mute, the bounded waits and the
// ends of the thread.
#include <gtest/gtest.h>

#include <chrono>

#include "core/base/cfg_settings.h"
#include "platform/plat_time.h"
#include "sound/snd_services.h"
#include "tests/sound/snd_fixture.h"
#include "tests/sound/snd_thread_fixture.h"

namespace vstest {
namespace {

using Tool::Tone;

// Results differ by call when no thread runs: 0 for music and voices, -1 for effects, where 0
// could be a real channel. This is a plain TEST, so it counts on SoundThreadTest::TearDown having
// shut down any earlier thread.
TEST(SoundFrontEnd, WithoutTheThreadEveryCallReturnsAtOnce) {
  ASSERT_FALSE(Snd_IsRunning());
  EXPECT_EQ(Snd_LoadBgm("x", 1), 0);
  EXPECT_EQ(Snd_LoadSe("x", -1, 3), -1);
  EXPECT_EQ(Snd_PlayVoice("x", 3, -1, 10000), 0u);
  const char* names[] = {"x"};
  EXPECT_EQ(Snd_PlayVoiceList(1, names, 3, -1, 10000), 0u);
  Snd_PlayLoadedBgm();
  Snd_StopVoice(0, -1);
  // The mute mask belongs to the front end and changes without a thread. The reason is taken away
  // again because no fixture resets it here.
  Snd_SetMuteReason(true, kMuteInactiveWindow);
  EXPECT_EQ(Snd_GetMuteMask(), kMuteInactiveWindow);
  Snd_SetMuteReason(false, kMuteInactiveWindow);
  EXPECT_EQ(Snd_GetMuteMask(), 0u);
}

TEST(SoundFrontEnd, PanPresetsAndDuckingSelection) {
  const int32_t pans[] = {-10000, -100, -10, 0, 10, 100, 10000};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Snd_PanFromPreset(i), pans[i]);
  // Presets outside 0 to 6 fall back to 0, the same value as the middle preset 3.
  EXPECT_EQ(Snd_PanFromPreset(-1), 0);
  EXPECT_EQ(Snd_PanFromPreset(7), 0);
  // No ScopedEngineState guards this test, so it puts the two settings back by hand; the script's
  // level is left at 0.
  const uint32_t savedOption = g_OptionWord;
  const int32_t savedLevel = g_DuckingLevel;
  // A duck level packs two numbers, here 30 in the high 16 bits and 100 in the low ones, which
  // makes 1966180.
  g_DuckingLevel = (30 << 16) | 100;
  g_ScriptDuckLevel = 0;
  g_OptionWord = 0;
  EXPECT_EQ(Snd_SelectedDuckLevel(), 0u);
  // The choice sits in the option word from bit 18 up. With 2 there the setting's level counts
  // until the script gives a level that is not 0, which then wins; with 0 or 1 and no script level
  // the result is 0.
  g_OptionWord = 2u << 18;
  EXPECT_EQ(Snd_SelectedDuckLevel(), (30u << 16) | 100);
  g_ScriptDuckLevel = (50 << 16) | 100;
  EXPECT_EQ(Snd_SelectedDuckLevel(), (50u << 16) | 100);
  g_OptionWord = 1u << 18;
  g_ScriptDuckLevel = 0;
  EXPECT_EQ(Snd_SelectedDuckLevel(), 0u);
  g_OptionWord = savedOption;
  g_DuckingLevel = savedLevel;
}

TEST_F(SoundThreadTest, MusicLoadsIntoTheIdlePlayerAndCrossFades) {
  WriteOgg("bgm/one.ogg", Tone(440, 1000, 9000));
  WriteOgg("bgm/two.ogg", Tone(880, 1000, 9000));
  StartSound();
  EXPECT_EQ(Snd_LoadBgm("one", 1), 1);
  Snd_PlayLoadedBgm();
  std::vector<int16_t> out;
  Play(300, &out);
  EXPECT_TRUE(Eventually([] { return Snd_CurrentPlayer() == 1; }));
  // The samples are interleaved stereo, so size() / 2 counts frames. Play(300) gives 30 * 441 =
  // 13230 frames, and the window covers the last 4410, or 100 ms, after the start has settled.
  EXPECT_NEAR(ToneLevel(out, out.size() / 2 - 4410, 4410, 0, 440), 9000, 300);
  Snd_LoadBgm("two", 1);
  Snd_CrossFadeBgm(400);
  out.clear();
  Play(1500, &out);
  EXPECT_TRUE(Eventually([] { return Snd_CurrentPlayer() == 2; }));
  // The last 100 ms begin 1400 ms after the cross-fade was asked for. That is past the 400 ms fade
  // and past the tone's own 1000 ms, so a full level here also needs the music to repeat.
  const size_t end = out.size() / 2 - 4410;
  EXPECT_NEAR(ToneLevel(out, end, 4410, 0, 880), 9000, 300);
  EXPECT_LT(ToneLevel(out, end, 4410, 0, 440), 100);
  Snd_FadeOutBgm(0);
  out.clear();
  // This output is thrown away: it gives the thread time to take the post and the sound already
  // buffered time to run out.
  Play(100);
  Play(100, &out);
  EXPECT_EQ(Rms(out, 0, 4410, 0), 0.0);
}

TEST_F(SoundThreadTest, EffectsGetIdsFromNineAndPlayByThem) {
  WriteFile("se/ding.wav", Tool::Wave_Write(Tone(1000, 200, 12000, 22050, 1)));
  StartSound();
  EXPECT_EQ(Snd_LoadSe("ding", -1, 3), 9);
  Snd_PlaySe(9, 0);
  // Channel 0 plays: the next load takes channel 1; a loaded channel that
  // does not play is free for the one after.
  EXPECT_EQ(Snd_LoadSe("ding", -1, 3), 10);
  // A load that names its channel returns that number and uses up no id, which is why the next -1
  // load gets 11 and not 12.
  EXPECT_EQ(Snd_LoadSe("ding", 2, 3), 2);       // reserves channel 2
  EXPECT_EQ(Snd_LoadSe("missing", -1, 3), 11);  // an empty channel, but an id
  std::vector<int16_t> out;
  Play(300, &out);
  // The windows cover 30 to 130 ms and 80 to 180 ms. The start varies a little with the thread's
  // timing, and one window wholly inside the 200 ms tone is enough for the full level.
  const double level = std::max(ToneLevel(out, 441 * 3, 4410, 0, 1000), ToneLevel(out, 441 * 8, 4410, 0, 1000));
  EXPECT_NEAR(level, 12000, 400);
  // The last 50 ms run from 250 to 300 ms; a tone started in the first 50 ms is over by then, so a
  // repeat would show.
  EXPECT_EQ(Rms(out, out.size() / 2 - 2205, 2205, 0), 0.0);  // it played once
}

TEST_F(SoundThreadTest, EffectReachesTheOutputWithinFiftyMilliseconds) {
  WriteFile("se/tick.wav", Tool::Wave_Write(Tone(1000, 300, 12000)));
  StartSound();
  ASSERT_EQ(Snd_LoadSe("tick", 12, 3), 12);
  Play(50);
  const uint64_t asked = CRecordingDevice::live->FramesRendered();
  Snd_PlaySe(12, 0);
  std::vector<int16_t> out;
  Play(200, &out);
  // The sample count stands for "nothing heard": a frame found below is at most half of it.
  size_t first = out.size();
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] != 0) {
      first = i / 2;
      break;
    }
  ASSERT_LT(first, out.size());
  // Frames rendered since the request, less those recorded, plus the first sounding frame give the
  // delay. With 8820 rendered and recorded and first at 882, that is 882 * 1000 / 44100 = 20 ms.
  const double ms = (CRecordingDevice::live->FramesRendered() - asked - out.size() / 2 + first) * 1000.0 / 44100;
  EXPECT_LE(ms, 50.0);
}

TEST_F(SoundThreadTest, VoicesByKeyReplaceEachOtherAndAnonymousOnesAddUp) {
  WriteOgg("voice/a.ogg", Tone(300, 800, 8000, 22050, 1));
  WriteOgg("voice/b.ogg", Tone(500, 600, 8000, 22050, 1));
  StartSound();
  // The result is the voice's length in milliseconds. At most 150 ms are played before the last
  // count, so no voice ends by itself and the counts show only replacing and stopping.
  EXPECT_EQ(Snd_PlayVoice("a", 3, 5, 10000), 800u);
  EXPECT_EQ(Snd_PlayVoice("b", 3, 5, 10000), 600u);  // same key: replaces
  Play(50);
  EXPECT_TRUE(Eventually([] { return Snd_VoiceCount() == 1; }));
  EXPECT_EQ(Snd_PlayVoice("a", 3, -1, 10000), 800u);
  EXPECT_EQ(Snd_PlayVoice("a", 3, -1, 10000), 800u);
  Play(50);
  EXPECT_TRUE(Eventually([] { return Snd_VoiceCount() == 3; }));
  EXPECT_EQ(Snd_PlayVoice("missing", 3, -1, 10000), 0u);
  EXPECT_EQ(Snd_PlayVoice("..\\x", 3, -1, 10000), 0u);
  EXPECT_EQ(Snd_PlayVoice("a", 3, kVoiceSystem, 10000), 800u);
  Snd_StopVoice(0, -1);  // every voice with a key of 0 or more, anonymous ones too
  Play(50);
  EXPECT_TRUE(Eventually([] { return Snd_VoiceCount() == 1; }));  // the system voice is left
  const char* list[] = {"a", "b"};
  EXPECT_EQ(Snd_PlayVoiceList(2, list, 3, 7, 10000), 1400u);
}

TEST_F(SoundThreadTest, MuteSilencesEverythingUntilTheLastReasonGoes) {
  WriteOgg("bgm/one.ogg", Tone(440, 1000, 9000));
  StartSound();
  Snd_LoadBgm("one", 1);
  Snd_PlayLoadedBgm();
  Snd_SetMuteReason(true, kMuteInactiveWindow);
  Snd_SetMuteReason(true, 8);
  Play(100);
  std::vector<int16_t> out;
  Play(200, &out);
  EXPECT_EQ(Rms(out, 0, out.size() / 2, 0), 0.0);
  // One reason is still set, so no settling Play follows: the very first block after this must be
  // silent too.
  Snd_SetMuteReason(false, kMuteInactiveWindow);
  out.clear();
  Play(200, &out);
  EXPECT_EQ(Rms(out, 0, out.size() / 2, 0), 0.0);
  Snd_SetMuteReason(false, 8);
  Play(100);
  out.clear();
  Play(200, &out);
  EXPECT_NEAR(ToneLevel(out, 0, 4410, 0, 440), 9000, 300);
}

TEST_F(SoundThreadTest, CleanQuitReleasesEveryChannel) {
  WriteOgg("bgm/one.ogg", Tone(440, 1000, 9000));
  WriteFile("se/ding.wav", Tool::Wave_Write(Tone(1000, 200, 12000)));
  StartSound();
  Snd_LoadBgm("one", 1);
  Snd_PlayLoadedBgm();
  Snd_LoadSe("ding", -1, 3);
  Snd_PlayVoice("one", 3, -1, 10000);
  // Shutting down here, before TearDown does it again, lets the test look at what the device left
  // behind.
  Snd_Shutdown();
  EXPECT_FALSE(Snd_IsRunning());
  // SetUp stores -1 and only the device's destructor writes the count, so 0 proves both that the
  // device was destroyed and that it held no buffers.
  EXPECT_EQ(CRecordingDevice::buffersAtEnd, 0);
  EXPECT_EQ(CRecordingDevice::live, nullptr);
}

TEST_F(SoundThreadTest, ADeviceThatCannotOpenLeavesTheGameSilentAndUnblocked) {
  // This replaces the factory set by SetUp; TearDown still puts back the one from before.
  Plat_SetAudioDeviceFactory(MakeNoDevice);
  ASSERT_EQ(Snd_Startup(nullptr), 1);
  // The limit covers all five calls together, whether the thread is still ending or already gone,
  // so results that depend on that moment are not checked.
  const auto t0 = std::chrono::steady_clock::now();
  Snd_LoadBgm("one", 1);
  EXPECT_EQ(Snd_PlayVoice("a", 3, -1, 10000), 0u);
  Snd_LoadSe("ding", -1, 3);
  Snd_StopBgm();
  Snd_StopVoice(0, -1);
  const auto spent = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(spent, std::chrono::milliseconds(1000));
  EXPECT_TRUE(Eventually([] { return !Snd_ThreadAlive(); }));
  EXPECT_EQ(Snd_LoadSe("ding", -1, 3), -1);  // nothing takes the post now
}

}  // namespace
}  // namespace vstest
