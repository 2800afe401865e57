// Sound-effect channels and the WAVE reader.
#include "sound/snd_se.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/sound/snd_fixture.h"

namespace vstest {
namespace {

using Tool::Pcm;
using Tool::Tone;

class SeTest : public SoundTest {};

TEST_F(SeTest, WaveReaderKeepsPcmAndExpandsG711) {
  // 100 ms at 22,050 Hz is 2205 samples. The 8-bit PCM case keeps them as 2205 bytes, while the
  // G.711 cases widen each 8-bit code to 16 bits and give 4410.
  const Pcm mono8 = Tone(500, 100, 20000, 22050, 1);
  Tool::WaveOptions pcm8;
  pcm8.bits = 8;
  Tool::WaveOptions ext;
  ext.extensible = true;
  Tool::WaveOptions mu;
  mu.formatTag = 7;
  Tool::WaveOptions a;
  a.formatTag = 6;
  // The extra chunk has an odd size, so the reader must also step over its pad byte to find the
  // next chunk.
  a.listChunk = true;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    AudioFormat format;
    uint32_t bytes;
  } cases[] = {
      {"8-bit mono 22 kHz", Tool::Wave_Write(mono8, pcm8), {1, 22050, 8}, 2205},
      {"16-bit stereo", Tool::Wave_Write(Tone(500, 100, 9000)), {2, 44100, 16}, 17640},
      {"extensible", Tool::Wave_Write(Tone(500, 100, 9000, 48000), ext), {2, 48000, 16}, 19200},
      {"mu-law", Tool::Wave_Write(mono8, mu), {1, 22050, 16}, 4410},
      {"A-law after an odd LIST chunk", Tool::Wave_Write(mono8, a), {1, 22050, 16}, 4410},
  };
  for (const Case& c : cases) {
    SeSound s;
    ASSERT_TRUE(Snd_ParseWave(c.file.data(), c.file.size(), &s)) << c.what;
    EXPECT_EQ(s.format.channels, c.format.channels) << c.what;
    EXPECT_EQ(s.format.rate, c.format.rate) << c.what;
    EXPECT_EQ(s.format.bits, c.format.bits) << c.what;
    EXPECT_EQ(s.bytes, c.bytes) << c.what;
    EXPECT_EQ(s.lengthMs, 100u) << c.what;
  }
}

TEST_F(SeTest, WaveReaderRefusesWhatItCannotPlay) {
  const std::vector<uint8_t> good = Tool::Wave_Write(Tone(500, 100, 9000));
  // 30 bytes end inside the format chunk: 12 of RIFF header, 8 of chunk header and 10 of its 16
  // bytes.
  std::vector<uint8_t> fmtPastEnd(good.begin(), good.begin() + 30);
  std::vector<uint8_t> hugeFmt = good;
  // Bytes 16 to 19 hold the format chunk's size, low byte first, so this claims 0x7FFFFFFF bytes.
  // Adding that to an offset must not wrap and pass the bounds check.
  hugeFmt[16] = 0xFF, hugeFmt[17] = 0xFF, hugeFmt[18] = 0xFF, hugeFmt[19] = 0x7F;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"garbage", std::vector<uint8_t>(300, 'x')},
      {"format past the end", fmtPastEnd},
      {"huge format size", hugeFmt},
      {"no data", std::vector<uint8_t>(good.begin(), good.begin() + 36)},
      {"ADPCM", Tool::Wave_WriteRaw(2, 1, 22050, 4, std::vector<uint8_t>(512, 1))},
      {"IMA ADPCM", Tool::Wave_WriteRaw(0x11, 1, 22050, 4, std::vector<uint8_t>(512, 1))},
      {"float", Tool::Wave_WriteRaw(3, 1, 22050, 32, std::vector<uint8_t>(512, 1))},
      {"24-bit", Tool::Wave_WriteRaw(1, 1, 22050, 24, std::vector<uint8_t>(510, 1))},
      {"five channels", Tool::Wave_WriteRaw(1, 5, 22050, 16, std::vector<uint8_t>(500, 1))},
      {"rate 0", Tool::Wave_WriteRaw(1, 1, 0, 16, std::vector<uint8_t>(500, 1))},
      {"rate too high", Tool::Wave_WriteRaw(1, 1, 400000, 16, std::vector<uint8_t>(500, 1))},
      {"empty data", Tool::Wave_WriteRaw(1, 1, 22050, 16, {})},
  };
  for (const Case& c : cases) {
    SeSound s;
    EXPECT_FALSE(Snd_ParseWave(c.file.data(), c.file.size(), &s)) << c.what;
    // A refusal must not leave the sound marked as loaded, whichever check turned it down.
    EXPECT_FALSE(s.loaded);
  }
  // A data chunk that claims more than the file holds keeps what is there.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 44 + 1001);
  SeSound s;
  ASSERT_TRUE(Snd_ParseWave(cut.data(), cut.size(), &s));
  // 1001 data bytes are left; a stereo 16-bit frame takes 4, so the count is rounded down to 250
  // whole frames.
  EXPECT_EQ(s.bytes, 1000u);
}

TEST_F(SeTest, EffectsAreSearchedOggThenAsGivenThenWav) {
  struct Case {
    const char* file;
    bool ogg;
  } cases[] = {{"se/click.ogg", true}, {"se/click", false}, {"se/click.wav", false}};
  for (const Case& c : cases) {
    // Clears the previous case's file, so that the name under test is the one that answers.
    std::filesystem::remove_all(dir_.path() / "se");
    WriteFile(c.file, c.ogg ? Ogg(Tone(800, 100, 9000, 22050, 1)) : Tool::Wave_Write(Tone(800, 100, 9000, 22050, 1)));
    SeSound s;
    ASSERT_TRUE(Snd_LoadSeSound("se\\click", &s)) << c.file;
    EXPECT_EQ(s.format.rate, 22050u);
    EXPECT_EQ(s.format.channels, 1);
    // 2205 mono samples of 2 bytes, the same whether they were decoded from Ogg or taken from the
    // WAVE file.
    EXPECT_EQ(s.bytes, 4410u) << c.file;
  }
  SeSound none;
  EXPECT_FALSE(Snd_LoadSeSound("se\\nothing", &none));
}

TEST_F(SeTest, AnEffectPlaysOnceAndItsChannelReportsTheEnd) {
  WriteFile("se/ding.wav", Tool::Wave_Write(Tone(1000, 200, 12000, 22050, 1)));
  SeChannel ch;
  ASSERT_TRUE(ch.Load(device_.get(), "se\\ding"));
  // IsFree means that nothing is playing, Empty that nothing is loaded; a loaded channel at rest
  // is free but not empty.
  EXPECT_TRUE(ch.IsFree());
  ch.SetPan(0);
  ASSERT_TRUE(ch.Play(false, true, 0));
  EXPECT_FALSE(ch.IsFree());
  std::vector<int16_t> out;
  RenderMs(300, &out);
  // Measures 4410 frames of the left channel from frame 441 on, clear of the start. The device
  // output runs at 44.1 kHz, so the 200 ms effect fills 8820 frames.
  EXPECT_NEAR(ToneLevel(out, 441, 4410, 0, 1000), 12000, 300);
  EXPECT_EQ(Rms(out, 8820 + 10, 4000, 0), 0.0);  // nothing after its 200 ms
  EXPECT_TRUE(ch.IsPlaying());                     // until the next step sees the end
  ch.Step();
  EXPECT_FALSE(ch.IsPlaying());
  EXPECT_TRUE(ch.IsFree());
  EXPECT_FALSE(ch.Empty());  // still loaded: it can play again
  ASSERT_TRUE(ch.Play(true, true, 0));
  // 500 ms is two and a half passes of the 200 ms effect, so a channel that did not loop would be
  // over at this step.
  RenderMs(500);
  ch.Step();
  EXPECT_TRUE(ch.IsPlaying());  // a looping effect plays on
  ch.Release();
  EXPECT_TRUE(ch.Empty());
  // Release also gives the device buffer back, which the device's count shows.
  EXPECT_EQ(device_->BufferCount(), 0u);
}

TEST_F(SeTest, PausedEffectSurvivesAndFadesRestart) {
  WriteFile("se/long.wav", Tool::Wave_Write(Tone(700, 1000, 12000)));
  SeChannel ch;
  ASSERT_TRUE(ch.Load(device_.get(), "se\\long"));
  ASSERT_TRUE(ch.Play(false, true, 0));
  RenderMs(100);
  ch.SetPause(1, true);
  // Twice the effect's length: if the end were judged by elapsed time without regard to the pause,
  // the step would stop it here.
  RenderMs(2000);
  ch.Step();
  EXPECT_TRUE(ch.IsPlaying());  // paused, not ended
  ch.SetPause(1, false);
  std::vector<int16_t> out;
  RenderMs(100, &out);
  // 100 ms were played before the pause, so a full-level tone here shows that the effect went on
  // with sound left to play.
  EXPECT_NEAR(ToneLevel(out, 0, 4410, 0, 700), 12000, 300);
  ch.Stop(500);
  RenderMs(300);
  ch.Step();
  // 300 of 500 ms have passed, which leaves about 4000 of 10000.
  EXPECT_LT(ch.FadeFactor(), 5000);
  ch.Stop(500);  // a new fade-out starts from full volume again
  EXPECT_EQ(ch.FadeFactor(), 10000);
  // Longer than the 500 ms fade, so the step finds it finished and stops the channel, but keeps
  // the sound loaded.
  RenderMs(600);
  ch.Step();
  EXPECT_FALSE(ch.IsPlaying());
  EXPECT_FALSE(ch.Empty());
  ch.SetMute(true);
  // Muting reaches the buffer of a stopped channel as well; -10000 hundredths of a decibel is the
  // lowest volume, the same as for volume 0.
  EXPECT_EQ(ch.Buffer()->GetVolume(), -10000);
}

}  // namespace
}  // namespace vstest
