// Stream sources: name search, BGM.ini entries, the WAV header walk and the
// conversion of a chunk to 44.1 kHz stereo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/snd_stream.h"
#include "tests/sound/snd_fixture.h"
#include "tools/pack_writer.h"

namespace vstest {
namespace {

using Tool::Pcm;
using Tool::Tone;

// A stereo ramp whose sample values say where they came from.
Pcm Ramp(int frames, int rate = 44100, int channels = 2, int step = 1) {
  Pcm p;
  p.rate = rate;
  p.channels = channels;
  // The left sample of frame 123 is 123 and the right one 130, so a wrong offset or swapped
  // channels can be read off the value. The modulus keeps values inside the 16-bit range.
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) p.samples.push_back(static_cast<int16_t>((i * step + c * 7) % 30000));
  return p;
}

// Decodes straight from a SoundStream into memory, with no buffer created or played, so samples
// can be compared one by one.
class SourceTest : public SoundTest {
 protected:
  std::vector<int16_t> Chunk(SoundStream& s) {
    // Filled with 0xCD so that parts DecodeChunk fails to write do not pass for silence. The
    // scratch area has its own size constant; the first kSndChunkBytes are what is compared,
    // 132300 stereo frames or 3 s.
    std::vector<uint8_t> scratch(kSndScratchBytes, 0xCD);
    s.DecodeChunk(scratch.data());
    std::vector<int16_t> out(kSndChunkBytes / 2);
    std::memcpy(out.data(), scratch.data(), kSndChunkBytes);
    return out;
  }
};

TEST_F(SourceTest, NamesAreSearchedOggFirstThenAsGivenThenWav) {
  const std::vector<uint8_t> wav = Tool::Wave_Write(Ramp(4410));
  struct Case {
    const char* file;
    const char* name;
    bool music;
    int32_t type;
  } cases[] = {
      {"bgm/theme.ogg", "theme", true, kSndSourceOgg},
      {"bgm/theme", "theme", true, kSndSourceWav},
      {"bgm/theme.wav", "theme", true, kSndSourceWav},
      {"voice/hello.ogg", "hello.ogg", false, kSndSourceOgg},
      {"voice/hello", "hello.ogg", false, kSndSourceWav},
      {"voice/hello.wav", "HELLO.OGG", false, kSndSourceWav},
      {"bgm/fake.ogg", "fake", true, kSndSourceWav},  // a WAV under an .ogg name
  };
  for (const Case& c : cases) {
    // Both folders are emptied so that no file of an earlier case can satisfy the search.
    std::filesystem::remove_all(dir_.path() / "bgm");
    std::filesystem::remove_all(dir_.path() / "voice");
    const std::string f = c.file;
    // Picks the contents by the file's name, except for the fake one, which gets WAV data under
    // .ogg. The size test comes first because size() - 4 would wrap on a shorter name.
    const bool ogg = f.size() > 4 && f.substr(f.size() - 4) == ".ogg" && f.find("fake") == std::string::npos;
    WriteFile(c.file, ogg ? Ogg(Tone(440, 100, 8000)) : wav);
    SoundStream s(c.music ? kSndMusic : kSndVoice);
    EXPECT_NE(s.OpenSource(c.name, c.music, false), 0u) << c.file;
    // The type follows the contents, not the extension. The voice cases also show that a given
    // .ogg ending is replaced during the search, and that HELLO.OGG finds hello.wav.
    EXPECT_EQ(s.SourceType(), c.type) << c.file;
    EXPECT_EQ(s.LengthMs(), 100u) << c.file;
  }
}

TEST_F(SourceTest, BadNamesOpenNothing) {
  WriteOgg("bgm/ok.ogg", Tone(440, 100, 8000));
  // This file really exists one level above bgm, so the "..\\outside" case is refused for its path
  // and not because nothing is there.
  WriteOgg("outside.ogg", Tone(440, 100, 8000));
  SoundStream s;
  for (const std::string& name : {std::string(), std::string(65, 'a'), std::string("..\\outside"),
                                  std::string("\\etc\\passwd"), std::string("/tmp/x"), std::string("c:x"),
                                  std::string("missing")})
    EXPECT_EQ(s.OpenSource(name.c_str(), true, false), 0u) << name;
  EXPECT_EQ(s.OpenSource(nullptr, true, false), 0u);
  EXPECT_FALSE(s.IsOpen());
  // The same stream opens a good name after all these refusals, so a failure leaves nothing behind
  // that blocks it.
  EXPECT_NE(s.OpenSource("ok", true, false), 0u);
}

TEST_F(SourceTest, OggAtOtherRatesAndWavInOtherEncodingsAreRefused) {
  WriteOgg("bgm/r48.ogg", Tone(440, 200, 8000, 48000));
  WriteOgg("bgm/r32.ogg", Tone(440, 200, 8000, 32000, 1));
  // Streams are stricter than effects: Snd_ParseWave takes 48 kHz and 8-bit PCM, while both are
  // refused here.
  WriteFile("bgm/w48.wav", Tool::Wave_Write(Ramp(4800, 48000)));
  Tool::WaveOptions adpcm;
  adpcm.formatTag = 2;
  adpcm.bits = 4;
  WriteFile("bgm/adpcm.wav", Tool::Wave_WriteRaw(2, 1, 22050, 4, std::vector<uint8_t>(2000, 0x11)));
  WriteFile("bgm/pcm8.wav", Tool::Wave_WriteRaw(1, 1, 22050, 8, std::vector<uint8_t>(2000, 0x80)));
  WriteFile("bgm/three.wav", Tool::Wave_WriteRaw(1, 3, 44100, 16, std::vector<uint8_t>(6000, 0)));
  SoundStream s;
  for (const char* n : {"r48", "r32", "w48", "adpcm", "pcm8", "three"}) EXPECT_EQ(s.OpenSource(n, true, false), 0u) << n;
}

TEST_F(SourceTest, WavEntryPlaysFromStartToEndThenRepeatsFromLoop) {
  // 1000 frames; start at frame 100, loop back to frame 300, end at frame 600.
  WriteFile("bgm/song.wav", Tool::Wave_Write(Ramp(1000)));
  // 12 + 24 + 8 bytes. The entry's positions are byte offsets from the start of the file, so frame
  // n lies at 44 + 4 * n; frame 100 gives 444.
  const uint32_t data = 44;  // RIFF header + fmt chunk + data header
  const std::string ini = "[song]\nsrc=song.wav\nstart=" + std::to_string(data + 400) + "\nloop=" +
                          std::to_string(data + 1200) + "\nend=" + std::to_string(data + 2400) + "\n";
  Snd_Env().bgmIni = nullptr;
  std::string text = ini;
  // The reset on the test's last line drops this entry again before the local text goes out of
  // scope.
  Snd_ResetEnv(device_.get(), text.c_str(), nullptr);
  SoundStream s;
  ASSERT_NE(s.OpenSource("song", true, true), 0u);
  const std::vector<int16_t> c = Chunk(s);
  // first pass: frames 100..599, then 300..599 again and again
  for (int i = 0; i < 500; ++i) ASSERT_EQ(c[2 * i], 100 + i) << i;
  // The end offset is exclusive: frame 599 is followed by frame 300, so the repeated part is 300
  // frames long. The first pass gave 600 - 100 = 500 frames, where this comparison begins.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(c[2 * (500 + i)], 300 + i % 300) << i;
  Snd_ResetEnv(device_.get(), nullptr, nullptr);
}

TEST_F(SourceTest, LoopingWavWithoutEntryRepeatsItsWholeDataChunk) {
  WriteFile("bgm/w.wav", Tool::Wave_Write(Ramp(700)));
  SoundStream s;
  ASSERT_NE(s.OpenSource("w", true, true), 0u);
  const std::vector<int16_t> c = Chunk(s);
  // The chunk holds 189 passes of 700 frames. A step of 97 shares no factor with 700, so the
  // checks land on different places in the data.
  for (int i = 0; i < 132300; i += 97) ASSERT_EQ(c[2 * i], i % 700) << i;
  SoundStream once;
  ASSERT_NE(once.OpenSource("w", true, false), 0u);
  const std::vector<int16_t> d = Chunk(once);
  EXPECT_EQ(d[2 * 699], 699);
  // Without looping, the rest of the chunk has to be written as silence, or the 0xCD fill would
  // show.
  for (int i = 700; i < 132300; i += 113) ASSERT_EQ(d[2 * i], 0) << i;
  // Nothing left: the next chunk is silence.
  const std::vector<int16_t> e = Chunk(once);
  EXPECT_EQ(e[0], 0);
}

TEST_F(SourceTest, HalfRateMonoWavIsWrittenFourTimesPerSample) {
  // 22,050 Hz mono, 66,150 bytes = 1.5 s
  WriteFile("voice/v.wav", Tool::Wave_Write(Ramp(33075, 22050, 1)));
  SoundStream s(kSndVoice);
  ASSERT_NE(s.OpenSource("v", false, false), 0u);
  EXPECT_EQ(s.LengthMs(), 1500u);
  const std::vector<int16_t> c = Chunk(s);
  // Each mono sample becomes two stereo frames, left and right alike: sample 5 is written at
  // indices 20 to 23. 33075 samples thus fill 132300 of the chunk's 264600 values.
  for (int i = 0; i < 33075; i += 101) {
    ASSERT_EQ(c[4 * i], i % 30000);
    ASSERT_EQ(c[4 * i + 1], i % 30000);
    ASSERT_EQ(c[4 * i + 2], i % 30000);
    ASSERT_EQ(c[4 * i + 3], i % 30000);
  }
  // Starts right behind the last expanded sample and checks that the other half of the chunk is
  // silent.
  for (int i = 33075 * 4; i < 132300 * 2; i += 211) ASSERT_EQ(c[i], 0);
}

TEST_F(SourceTest, MuLawAndALawDataAreExpandedAndOddChunksPassed) {
  Pcm tone = Tone(1000, 200, 12000, 22050, 1);
  // Format tag 7 is mu-law and 6 is A-law.
  for (uint16_t tag : {uint16_t{7}, uint16_t{6}}) {
    Tool::WaveOptions o;
    o.formatTag = tag;
    o.fmtExtra = 0;
    o.listChunk = true;  // an odd chunk with its pad byte before "fmt "
    std::vector<uint8_t> file = Tool::Wave_Write(tone, o);
    WriteFile("bgm/law.wav", file);
    SoundStream s;
    ASSERT_NE(s.OpenSource("law", true, false), 0u) << tag;
    EXPECT_EQ(s.LengthMs(), 200u);
    const std::vector<int16_t> c = Chunk(s);
    // 22.05 kHz mono -> each sample four times; the tone survives the encoding.
    EXPECT_NEAR(ToneLevel(c, 0, 8000, 0, 1000), 12000, 400) << tag;
  }
  // A format chunk of 18 bytes (cbSize 0) is passed by 26 bytes.
  std::vector<uint8_t> f18 = Tool::Wave_WriteRaw(7, 1, 22050, 8, std::vector<uint8_t>(2205, 0xFF));
  // The 16-byte format chunk ends at 12 + 8 + 16 = 36, so the two zero bytes become its cbSize
  // field. The size at offset 16 must grow to 18 with them, or the walk would look for the data
  // chunk two bytes too early.
  f18.insert(f18.begin() + 36, {0, 0});
  f18[16] = 18;
  WriteFile("bgm/f18.wav", f18);
  SoundStream s;
  EXPECT_NE(s.OpenSource("f18", true, false), 0u);
  // 2205 one-byte codes at 22,050 Hz. The length comes from the encoded size, before the codes are
  // widened to 16 bits.
  EXPECT_EQ(s.LengthMs(), 100u);
}

TEST_F(SourceTest, DataPastTheFileEndIsCutAndTruncatedHeadersRefused) {
  std::vector<uint8_t> file = Tool::Wave_Write(Ramp(1000));
  file.resize(44 + 400);  // the data chunk still says 4000 bytes
  WriteFile("bgm/cut.wav", file);
  SoundStream s;
  ASSERT_NE(s.OpenSource("cut", true, true), 0u);
  // 100 / 44.1 is about 2.27, rounded down.
  EXPECT_EQ(s.LengthMs(), 2u);  // 100 frames
  const std::vector<int16_t> c = Chunk(s);
  // The loop wraps after the 100 frames that are present, not after the 1000 that the header
  // claims.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(c[2 * i], i % 100);
  // The cuts leave nothing, part of the RIFF header, the RIFF header alone, half a format chunk,
  // and complete headers with no data.
  for (size_t keep : {size_t{0}, size_t{8}, size_t{12}, size_t{30}, size_t{44}}) {
    std::vector<uint8_t> t(file.begin(), file.begin() + keep);
    WriteFile("bgm/t.wav", t);
    SoundStream u;
    EXPECT_EQ(u.OpenSource("t", true, false), 0u) << keep;
  }
}

TEST_F(SourceTest, OggEntryJoinsIntroLoopAndOutro) {
  WriteOgg("bgm/in.ogg", Tone(300, 100, 8000));
  WriteOgg("bgm/body.ogg", Tone(600, 200, 8000));
  WriteOgg("bgm/out.ogg", Tone(900, 100, 8000));
  std::string ini =
      "; tracks\n[other]\nsrc=x\n[tune]\nis_ogg=1\nogg_intro_src=in.ogg\nogg_loop_src=body.ogg\n"
      "ogg_outro_src=out.ogg\nlcount=2\n";
  Snd_ResetEnv(device_.get(), ini.c_str(), nullptr);
  SoundStream s;
  ASSERT_NE(s.OpenSource("tune", true, false), 0u);
  EXPECT_EQ(s.SourceType(), kSndSourceOgg);
  // 100 + 200 + 100 ms: the two repeats set by lcount are not counted in.
  EXPECT_EQ(s.LengthMs(), 400u);
  EXPECT_FALSE(s.Loops());
  EXPECT_EQ(s.OggReader()->LoopCount(), 2);
  const std::vector<int16_t> c = Chunk(s);
  // intro 0.1 s, loop part three times, outro, then silence
  EXPECT_NEAR(ToneLevel(c, 0, 4410, 0, 300), 8000, 300);
  // Frame 22050 begins the third pass of the loop part, so this fails if lcount were taken as the
  // total number of passes.
  EXPECT_NEAR(ToneLevel(c, 4410 + 2 * 8820, 8820, 0, 600), 8000, 300);
  EXPECT_NEAR(ToneLevel(c, 4410 + 3 * 8820, 4410, 0, 900), 8000, 300);
  EXPECT_EQ(Rms(c, 4410 * 2 + 3 * 8820 + 100, 10000, 0), 0.0);
  SoundStream looping;
  ASSERT_NE(looping.OpenSource("tune", true, true), 0u);
  EXPECT_TRUE(looping.Loops());
  // Asking for a loop overrides lcount=2 with -1, endless, and the outro is then not reached.
  EXPECT_EQ(looping.OggReader()->LoopCount(), -1);
  std::string missing = "[tune]\nis_ogg=1\nogg_loop_src=nothere.ogg\n";
  Snd_ResetEnv(device_.get(), missing.c_str(), nullptr);
  // An entry whose loop file is missing fails the open, even on a stream that had the same name
  // open before.
  EXPECT_EQ(s.OpenSource("tune", true, false), 0u);
  Snd_ResetEnv(device_.get(), nullptr, nullptr);
}

TEST_F(SourceTest, VoiceListPlaysItsFilesInTurnWithTheSumAsLength) {
  WriteOgg("voice/a.ogg", Tone(300, 100, 8000, 22050, 1));
  WriteOgg("voice/b.ogg", Tone(700, 200, 8000, 22050, 1));
  std::string error;
  const char* names[] = {"a", "b"};
  SoundStream s(kSndVoice);
  ASSERT_NE(s.OpenListSource(names, 2), 0u);
  EXPECT_EQ(s.SourceType(), kSndSourceOggList);
  EXPECT_EQ(s.LengthMs(), 300u);
  const std::vector<int16_t> c = Chunk(s);
  // Read from the right channel: mono files at 22,050 Hz must reach both sides at full level. The
  // first file takes 4410 output frames and the second the next 8820.
  EXPECT_NEAR(ToneLevel(c, 0, 4410, 1, 300), 8000, 400);
  EXPECT_NEAR(ToneLevel(c, 4410, 8820, 1, 700), 8000, 400);
  EXPECT_EQ(Rms(c, 13230 + 10, 10000, 0), 0.0);
  const char* bad[] = {"a", nullptr};
  // A null name refuses the whole list although "a" exists; a ".." does the same from the first
  // place.
  EXPECT_EQ(s.OpenListSource(bad, 2), 0u);
  const char* up[] = {"..", "a"};
  EXPECT_EQ(s.OpenListSource(up, 2), 0u);
}

TEST_F(SourceTest, PackedVoicesAreFound) {
  std::string error;
  ASSERT_TRUE(PackWriter_WriteFile(Path("voice.dat"), {{"packed.ogg", Ogg(Tone(440, 300, 8000))}}, 32, &error));
  SoundStream s(kSndVoice);
  // The name is given without its extension and still matches packed.ogg in the pack, so the
  // search order holds for pack entries too.
  EXPECT_NE(s.OpenSource("packed", false, false), 0u);
  EXPECT_EQ(s.LengthMs(), 300u);
}

TEST(SoundTables, MuLawAndALawDecodeTheG711Values) {
  EXPECT_EQ(Snd_MuLawSample(0x00), -32124);
  EXPECT_EQ(Snd_MuLawSample(0x7F), 0);
  EXPECT_EQ(Snd_MuLawSample(0x80), 32124);
  EXPECT_EQ(Snd_MuLawSample(0xFF), 0);
  // A-law has no code for zero; its quietest values are 8 and -8, unlike mu-law with two codes for
  // 0.
  EXPECT_EQ(Snd_ALawSample(0xD5), 8);
  EXPECT_EQ(Snd_ALawSample(0x55), -8);
  EXPECT_EQ(Snd_ALawSample(0xAA), 32256);
  for (int v : {-30000, -1000, -5, 0, 7, 999, 30000}) {
    // Both codes use coarser steps for louder samples, so the tolerance grows with the value: 72
    // for 999 and 10 for 0, which leaves room for A-law's 8.
    EXPECT_NEAR(Snd_MuLawSample(Tool::Wave_MuLawEncode(static_cast<int16_t>(v))), v, std::abs(v) / 16 + 10);
    EXPECT_NEAR(Snd_ALawSample(Tool::Wave_ALawEncode(static_cast<int16_t>(v))), v, std::abs(v) / 16 + 10);
  }
  // Four codes sit at the front of a buffer with room for four 16-bit results. Expanding in place
  // must not overwrite codes still to be read: writing result 0 first would destroy code 1.
  uint8_t buf[8] = {0x00, 0x80, 0xFF, 0x7F};
  Snd_ExpandMuLaw(buf, 4);
  int16_t s[4];
  std::memcpy(s, buf, 8);
  EXPECT_EQ(s[0], -32124);
  EXPECT_EQ(s[1], 32124);
  EXPECT_EQ(s[2], 0);
  EXPECT_EQ(s[3], 0);
}

TEST(SoundTables, VolumesAndDuckRatios) {
  EXPECT_EQ(Snd_VolumeToHundredths(0), -10000);
  EXPECT_EQ(Snd_VolumeToHundredths(-5), -10000);
  // Hundredths of a decibel: 2000 * log10(5000 / 10000) is about -602. Volume 1 gives -8000 by the
  // same formula, while 0 and below have no logarithm and get the floor of -10000.
  EXPECT_EQ(Snd_VolumeToHundredths(5000), -602);
  EXPECT_EQ(Snd_VolumeToHundredths(10000), 0);
  EXPECT_EQ(Snd_VolumeToHundredths(1), -8000);
  // The high word is the numerator and the low word the denominator: 50 / 100 of 10000 is 5000.
  EXPECT_EQ(Snd_DuckRatio((50u << 16) | 100), 5000);
  EXPECT_EQ(Snd_DuckRatio(1), 10000);
  // A numerator of 0 counts as 1, so a plain 2 means one half.
  EXPECT_EQ(Snd_DuckRatio(2), 5000);
  EXPECT_EQ(Snd_DuckRatio(0), 10000);
  EXPECT_EQ(Snd_DuckRatio(50u << 16), 10000);  // no denominator
}

}  // namespace
}  // namespace vstest
