// The sound writers and vs-sound: what they write is what the engine's
// readers take back.
#include "tools/snd_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sound/snd_ogg.h"
#include "sound/snd_se.h"
#include "tests/support/test_support.h"
#include "tools/tool_common.h"

namespace {

namespace fs = std::filesystem;

// Read counts in bytes while the block holds 16-bit samples, hence the doubling on the way in and
// the halving of got. The caller owns the COggFile and can still ask it for channels and rate
// afterwards.
std::vector<int16_t> Decode(const std::vector<uint8_t>& ogg, COggFile* f) {
  EXPECT_TRUE(f->OpenMemory(ogg.data(), ogg.size()));
  std::vector<int16_t> all, block(4096);
  for (size_t got; (got = f->Read(block.data(), block.size() * 2)) > 0;)
    all.insert(all.end(), block.begin(), block.begin() + got / 2);
  return all;
}

TEST(SoundWriters, OggKeepsLengthFormatAndTone) {
  struct Case {
    int rate, channels;
  } cases[] = {{44100, 2}, {22050, 1}, {48000, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(Tool::Ogg_Encode(Tool::Tone(1000, 250, 10000, c.rate, c.channels), 0.4f, &ogg));
    COggFile f;
    const std::vector<int16_t> pcm = Decode(ogg, &f);
    EXPECT_EQ(f.Channels(), c.channels);
    EXPECT_EQ(f.Rate(), static_cast<uint32_t>(c.rate));
    // 250 ms is a quarter of the rate in frames, rounded down before the channels are multiplied
    // in: 22050 mono gives 5512 samples, 44100 stereo 22050.
    EXPECT_EQ(pcm.size(), static_cast<size_t>(c.rate / 4 * c.channels));
    // The middle of the tone keeps its loudness (RMS of a sine: amplitude / sqrt 2).
    double sum = 0;
    // Only the middle half is measured, which leaves out the edges of the tone. An amplitude of
    // 10000 should give about 7071.
    const size_t from = pcm.size() / 4, to = pcm.size() * 3 / 4;
    for (size_t i = from; i < to; ++i) sum += double(pcm[i]) * pcm[i];
    EXPECT_NEAR(std::sqrt(sum / double(to - from)), 10000 / std::sqrt(2.0), 300);
  }
  std::vector<uint8_t> out;
  Tool::Pcm three;
  three.channels = 3;
  EXPECT_FALSE(Tool::Ogg_Encode(three, 0.4f, &out));
}

TEST(SoundWriters, WaveVariantsReadBackThroughTheEffectReader) {
  const Tool::Pcm tone = Tool::Tone(700, 100, 12000, 22050, 1);
  // In the WAVE format these tags are PCM, A-law and mu-law.
  for (uint16_t tag : {uint16_t{1}, uint16_t{6}, uint16_t{7}}) {
    Tool::WaveOptions o;
    o.formatTag = tag;
    const std::vector<uint8_t> file = Tool::Wave_Write(tone, o);
    SeSound s;
    ASSERT_TRUE(Snd_ParseWave(file.data(), file.size(), &s)) << tag;
    // 100 ms at 22050 Hz is 2205 samples, and the reader must hand back 16-bit data for each tag,
    // so the size is the same for all three.
    EXPECT_EQ(s.bytes, 2205u * 2) << tag;
    int16_t peak = 0;
    for (size_t i = 0; i + 1 < s.data.size(); i += 2) {
      int16_t v;
      std::memcpy(&v, s.data.data() + i, 2);
      peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
    }
    // The margin leaves room for the coarse steps of the two companded forms.
    EXPECT_NEAR(peak, 12000, 700) << tag;
  }
}

TEST(SoundWriters, VsSoundWritesWhatItIsAskedFor) {
  const fs::path tool = vstest::BuildDir() / "vs-sound";
  if (!fs::exists(tool)) GTEST_SKIP() << "vs-sound not built";
  vstest::TempDir dir;
  // The folder "new" does not exist yet, so the tool has to make it.
  const fs::path ogg = dir.path() / "new" / "tune.ogg", wav = dir.path() / "fx.wav";
  const std::string cmd = "'" + tool.string() + "' tune '" + ogg.string() + "' 100 440 0 660 && '" + tool.string() +
                          "' tone '" + wav.string() + "' 1000 50 --mono --rate 22050";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(Tool::ReadFile(ogg.string(), bytes));
  COggFile f;
  // Three notes of 100 ms, the 0 among them taking its full time, are 4410 stereo frames each:
  // 26460 samples.
  EXPECT_EQ(Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), &f).size(), 3u * 4410 * 2);
  ASSERT_TRUE(Tool::ReadFile(wav.string(), bytes));
  SeSound s;
  ASSERT_TRUE(Snd_ParseWave(bytes.data(), bytes.size(), &s));
  EXPECT_EQ(s.format.rate, 22050u);
  EXPECT_EQ(s.lengthMs, 50u);
  // A frequency that is not a number must end in a failing exit code; the message is discarded to
  // keep the test output quiet.
  EXPECT_NE(std::system(("'" + tool.string() + "' tone x.ogg nonsense 10 2>/dev/null").c_str()), 0);
}

}  // namespace
