#pragma once
// A program folder with sound files made by the tools, a fake audio device
// and a fake clock: the set-up of the sound tests. Render plays the device
// forward the way the sound thread sees it: 10 ms of output at a time, the
// clock moving with it, and the streams' notifications served in between.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/plat_audio.h"
#include "platform/plat_time.h"
#include "sound/snd_ogg.h"
#include "sound/snd_stream.h"
#include "tests/support/program_folder_fixture.h"
#include "tools/snd_writers.h"

namespace vstest {

class SoundTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    device_ = Plat_OpenFakeAudioDevice();
    Snd_ResetEnv(device_.get(), nullptr, nullptr);
  }
  void TearDown() override {
    Snd_ResetEnv(nullptr, nullptr, nullptr);
    device_.reset();
    ProgramFolderTest::TearDown();
  }

  void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
    dir_.Write(rel, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> Ogg(const Tool::Pcm& pcm, int serial = 1) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(Tool::Ogg_Encode(pcm, 0.4f, &out, serial));
    return out;
  }
  void WriteOgg(const std::string& rel, const Tool::Pcm& pcm) { WriteFile(rel, Ogg(pcm)); }
  // Everything a COggFile decodes from a file of the program folder.
  std::vector<int16_t> DecodeAll(const std::string& rel) {
    COggFile f;
    EXPECT_TRUE(f.Open(rel.c_str(), nullptr));
    std::vector<int16_t> all;
    std::vector<int16_t> block(8192);
    for (;;) {
      const size_t got = f.Read(block.data(), block.size() * 2);
      if (got == 0) break;
      all.insert(all.end(), block.begin(), block.begin() + got / 2);
    }
    return all;
  }

  // Plays frames of output (stereo samples appended to out when given).
  void Render(uint32_t frames, std::vector<int16_t>* out = nullptr) {
    std::vector<int16_t> block(441 * 2);
    while (frames > 0) {
      const uint32_t n = std::min<uint32_t>(frames, 441);
      device_->Render(block.data(), n);
      if (out) out->insert(out->end(), block.begin(), block.begin() + n * 2);
      rendered_ += n;
      clock_.Set(1000 + static_cast<uint32_t>(rendered_ * 1000 / 44100));
      EXPECT_TRUE(Snd_ServeNotifications());
      frames -= n;
    }
  }
  void RenderMs(uint32_t ms, std::vector<int16_t>* out = nullptr) { Render(ms * 441 / 10, out); }

  std::unique_ptr<CAudioDevice> device_;
  CFakeClock clock_{1000};
  CScopedClock scoped_{&clock_};
  uint64_t rendered_ = 0;
};

// A window that runs past the samples is a fault of the test: it fails, and
// reads nothing beyond them.
inline bool InSamples(const std::vector<int16_t>& s, size_t first, size_t frames) {
  if ((first + frames) * 2 <= s.size()) return true;
  ADD_FAILURE() << "frames " << first << ".." << first + frames << " run past the " << s.size() / 2 << " rendered";
  return false;
}

// Amplitude of the frequency in channel ch of interleaved stereo (Goertzel).
inline double ToneLevel(const std::vector<int16_t>& s, size_t first, size_t frames, int ch, double freq,
                        double rate = 44100) {
  if (!InSamples(s, first, frames)) return std::nan("");
  const double w = 2 * M_PI * freq / rate;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double s0 = s[(first + i) * 2 + ch] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / frames;
}

inline double Rms(const std::vector<int16_t>& s, size_t first, size_t frames, int ch) {
  if (!InSamples(s, first, frames)) return std::nan("");
  double sum = 0;
  for (size_t i = 0; i < frames; ++i) sum += double(s[(first + i) * 2 + ch]) * s[(first + i) * 2 + ch];
  return std::sqrt(sum / frames);
}

}  // namespace vstest
