/*
 * Plays buffers with known contents through the mixer and checks the samples that come out. Most
 * tests open a fake device, whose Render call mixes an exact number of stereo frames into memory,
 * so time moves only as far as the test asks and positions and notifications can be predicted.
 * ToneBuffer and Level work as a pair: one writes a sine of known amplitude, the other measures
 * how much of a frequency is left in the output. The last test uses the system device instead,
 * which asks for frames by itself and so has to be waited for.
 */
#include "platform/plat_audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Counts how often it is fired. The counter is atomic so that a device mixing on another thread
// could fire it while the test reads.
class CountSignal : public IAudioSignal {
 public:
  void Fire() override { ++count; }
  std::atomic<int> count{0};
};

// Fills a buffer with a sine of freq Hz and amplitude amp, in the buffer's format.
CAudioBuffer* ToneBuffer(CAudioDevice* d, AudioFormat f, uint32_t frames, double freq, double amp) {
  CAudioBuffer* b = d->CreateBuffer(f, frames * f.BlockAlign());
  if (!b) return nullptr;
  void *p1, *p2;
  uint32_t n1, n2;
  // Locking the whole buffer from offset 0 never wraps, so the first piece holds every frame and
  // the loop writes through p1 alone.
  EXPECT_TRUE(b->Lock(0, b->Size(), &p1, &n1, &p2, &n2));
  auto* bytes = static_cast<uint8_t*>(p1);
  for (uint32_t i = 0; i < frames; ++i) {
    const double v = amp * std::sin(2 * M_PI * freq * i / f.rate);
    for (int c = 0; c < f.channels; ++c) {
      if (f.bits == 16) {
        const int16_t s = static_cast<int16_t>(std::lround(v));
        std::memcpy(bytes + (i * f.channels + c) * 2, &s, 2);
      } else {
        // Eight-bit samples are unsigned with silence at 128. The amplitude is given on the 16-bit
        // scale, so 8000 becomes about 31 steps either side of 128.
        bytes[i * f.channels + c] = static_cast<uint8_t>(std::lround(v / 256) + 128);
      }
    }
  }
  EXPECT_TRUE(b->Unlock(p1, n1, p2, n2));
  return b;
}

// Measures the amplitude of one frequency in channel ch of interleaved 44100 Hz stereo with the
// Goertzel recurrence. It is accurate when the span holds whole periods: 4410 frames hold exactly
// 100 periods of 1000 Hz.
double Level(const std::vector<int16_t>& s, size_t first, size_t frames, int ch, double freq) {
  const double w = 2 * M_PI * freq / 44100, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double s0 = s[(first + i) * 2 + ch] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Rounding can push the squared magnitude slightly below zero, hence the max before the root.
  // Scaling by 2 / frames turns the magnitude into a peak amplitude, so a sine of 8000 reads as
  // 8000.
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / frames;
}

TEST(PlatAudio, BufferFormatsAndSizesAreChecked) {
  auto d = Plat_OpenFakeAudioDevice();
  EXPECT_EQ(d->CreateBuffer(AudioFormat{3, 44100, 16}, 1200), nullptr);
  EXPECT_EQ(d->CreateBuffer(AudioFormat{2, 44100, 24}, 1200), nullptr);
  EXPECT_EQ(d->CreateBuffer(AudioFormat{2, 500, 16}, 1200), nullptr);
  EXPECT_EQ(d->CreateBuffer(AudioFormat{2, 44100, 16}, 0), nullptr);
  EXPECT_EQ(d->CreateBuffer(AudioFormat{2, 44100, 16}, 1202), nullptr);  // not whole frames
  // Mono 8-bit frames are one byte long, so an odd size such as 1001 is still whole frames.
  CAudioBuffer* b = d->CreateBuffer(AudioFormat{1, 22050, 8}, 1001);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(d->BufferCount(), 1u);
  d->ReleaseBuffer(b);
  EXPECT_EQ(d->BufferCount(), 0u);
}

TEST(PlatAudio, LockWrapsAndRefusesWhatDoesNotFit) {
  auto d = Plat_OpenFakeAudioDevice();
  CAudioBuffer* b = d->CreateBuffer(AudioFormat{2, 44100, 16}, 4000);
  void *p1, *p2;
  uint32_t n1, n2;
  // Only 1000 bytes remain between offset 3000 and the end at 4000, so the other 1000 come back as
  // a second piece at the start of the buffer.
  ASSERT_TRUE(b->Lock(3000, 2000, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 1000u);
  EXPECT_FALSE(b->Lock(0, 4, &p1, &n1, &p2, &n2));  // one lock at a time
  // The lock has to be given back here, or the refusals below would only show that a lock is still
  // held.
  EXPECT_TRUE(b->Unlock(p1, n1, p2, n2));
  EXPECT_FALSE(b->Lock(4000, 4, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(b->Lock(0, 4004, &p1, &n1, &p2, &n2));
  // This range wraps, so it cannot be handed out without somewhere to put the second piece.
  EXPECT_FALSE(b->Lock(3000, 2000, &p1, &n1, nullptr, nullptr));
}

TEST(PlatAudio, OnceStopsAtTheEndAndLoopWrapsSampleExactly) {
  auto d = Plat_OpenFakeAudioDevice();
  CAudioBuffer* b = d->CreateBuffer(AudioFormat{2, 44100, 16}, 100 * 4);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_TRUE(b->Lock(0, 400, &p1, &n1, &p2, &n2));
  auto* s = static_cast<int16_t*>(p1);
  // The samples all differ and none is zero, so each output value shows which sample it came from
  // and cannot be taken for silence. The last one is 199 * 10 + 1 = 1991.
  for (int i = 0; i < 200; ++i) s[i] = static_cast<int16_t>(i * 10 + 1);
  b->Unlock(p1, n1, p2, n2);
  CountSignal stop, at50;
  // Positions are byte offsets, so frame 50 is 200. kAudioNotifyStop marks no place in the buffer
  // but fires when playback ends, whether by itself or through Stop.
  const AudioNotifyPosition pos[] = {{50 * 4, &at50}, {kAudioNotifyStop, &stop}};
  ASSERT_TRUE(b->SetNotificationPositions(pos, 2));

  std::vector<int16_t> out(300 * 2);
  b->Play(false);
  d->Render(out.data(), 300);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[199], 1991);
  EXPECT_EQ(out[200], 0);  // silence after the end
  EXPECT_EQ(b->GetStatus(), 0u);
  EXPECT_EQ(stop.count, 1);
  EXPECT_EQ(at50.count, 1);

  b->SetCurrentPosition(0);
  b->Play(true);
  EXPECT_EQ(b->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);
  d->Render(out.data(), 250);
  for (int i = 0; i < 250 * 2; ++i) ASSERT_EQ(out[i], s[i % 200]) << i;
  EXPECT_EQ(at50.count, 3);  // frames 50 and 150 of this run; 250 is not reached yet
  uint32_t play = 0, write = 0;
  b->GetCurrentPosition(&play, &write);
  // After 250 frames of a 100-frame loop the play cursor is at frame 50, reported in bytes as 200.
  EXPECT_EQ(play, 50u * 4);
  b->Stop();
  EXPECT_EQ(stop.count, 2);
}

// Volume and pan count hundredths of a decibel, so the gain is 10^(value / 2000): -602 gives
// 0.50003 and -2000 gives 0.1. A negative pan lowers the right channel and a positive one the
// left, while the other side keeps its level.
TEST(PlatAudio, VolumeAndPanAreDecibelsOnTheAmplitude) {
  struct Case {
    int32_t volume, pan;
    double left, right;
  } cases[] = {
      {0, 0, 8000, 8000},
      {-602, 0, 8000 * 0.50003, 8000 * 0.50003},
      {-2000, 0, 800, 800},
      {-10000, 0, 0, 0},
      {0, -600, 8000, 8000 * 0.50119},
      {0, 2000, 800, 8000},
      {0, kAudioPanLeft, 8000, 0},
  };
  for (const Case& c : cases) {
    auto d = Plat_OpenFakeAudioDevice();
    CAudioBuffer* b = ToneBuffer(d.get(), AudioFormat{2, 44100, 16}, 44100, 1000, 8000);
    b->SetVolume(c.volume);
    b->SetPan(c.pan);
    b->Play(true);
    std::vector<int16_t> out(4410 * 2);
    d->Render(out.data(), 4410);
    EXPECT_NEAR(Level(out, 0, 4410, 0, 1000), c.left, 8) << c.volume << " " << c.pan;
    EXPECT_NEAR(Level(out, 0, 4410, 1, 1000), c.right, 8) << c.volume << " " << c.pan;
  }
}

TEST(PlatAudio, MixesTonesOfOtherRatesAndFormatsAtTheirFrequencies) {
  auto d = Plat_OpenFakeAudioDevice();
  ToneBuffer(d.get(), AudioFormat{2, 44100, 16}, 44100, 440, 6000)->Play(true);
  ToneBuffer(d.get(), AudioFormat{1, 22050, 16}, 22050, 1000, 4000)->Play(true);
  ToneBuffer(d.get(), AudioFormat{1, 11025, 8}, 11025, 300, 8000)->Play(true);
  CAudioBuffer* right = ToneBuffer(d.get(), AudioFormat{2, 48000, 16}, 48000, 2500, 3000);
  right->SetPan(kAudioPanRight);
  right->Play(true);
  std::vector<int16_t> out(44100 * 2);
  // One full second holds whole periods of every tone with a whole-number frequency, so the tones
  // do not leak into each other's measurements.
  d->Render(out.data(), 44100);
  EXPECT_NEAR(Level(out, 0, 44100, 0, 440), 6000, 60);
  EXPECT_NEAR(Level(out, 0, 44100, 0, 1000), 4000, 60);
  EXPECT_NEAR(Level(out, 0, 44100, 0, 300), 8000, 150);
  EXPECT_NEAR(Level(out, 0, 44100, 0, 2500), 0, 30);
  EXPECT_NEAR(Level(out, 0, 44100, 1, 2500), 3000, 60);
  EXPECT_NEAR(Level(out, 0, 44100, 0, 700), 0, 60);  // nothing where no tone is
  EXPECT_EQ(d->FramesRendered(), 44100u);
}

TEST(PlatAudio, LoudSumsClipInsteadOfWrapping) {
  auto d = Plat_OpenFakeAudioDevice();
  // Three peaks of 30000 add up to 90000, far beyond 16 bits. The 4410 frames cover ten periods of
  // 100 Hz, so both limits are reached.
  for (int i = 0; i < 3; ++i) ToneBuffer(d.get(), AudioFormat{2, 44100, 16}, 4410, 100, 30000)->Play(true);
  std::vector<int16_t> out(4410 * 2);
  d->Render(out.data(), 4410);
  int16_t hi = 0, lo = 0;
  for (int16_t s : out) hi = std::max(hi, s), lo = std::min(lo, s);
  EXPECT_EQ(hi, 32767);
  EXPECT_EQ(lo, -32768);
}

TEST(PlatAudio, NotificationsAreRefusedWhilePlayingOrOutOfRange) {
  auto d = Plat_OpenFakeAudioDevice();
  CAudioBuffer* b = d->CreateBuffer(AudioFormat{2, 44100, 16}, 400);
  CountSignal s;
  // Offset 400 equals the buffer size and is one past the last valid byte.
  const AudioNotifyPosition bad[] = {{400, &s}};
  EXPECT_FALSE(b->SetNotificationPositions(bad, 1));
  const AudioNotifyPosition none[] = {{0, nullptr}};
  EXPECT_FALSE(b->SetNotificationPositions(none, 1));
  b->Play(true);
  const AudioNotifyPosition ok[] = {{0, &s}};
  EXPECT_FALSE(b->SetNotificationPositions(ok, 1));
}

TEST(PlatAudio, LostOutputIsSilentUntilRestored) {
  auto d = Plat_OpenFakeAudioDevice();
  ToneBuffer(d.get(), AudioFormat{2, 44100, 16}, 4410, 1000, 8000)->Play(true);
  d->SetPrimaryLost(true);
  std::vector<int16_t> out(441 * 2);
  d->Render(out.data(), 441);
  EXPECT_TRUE(d->PrimaryLost());
  for (int16_t s : out) ASSERT_EQ(s, 0);
  d->RestorePrimary();
  d->Render(out.data(), 441);
  EXPECT_FALSE(d->PrimaryLost());
  // Index 20 is the left sample of frame 10, close to a crest of the 1000 Hz tone. The silent
  // stretch of 441 frames is exactly ten periods, so this holds whether or not the cursor moved
  // during it.
  EXPECT_NE(out[20], 0);
}

TEST(PlatAudio, FactoryDecidesWhichDeviceOpens) {
  // The setter returns the factory it replaces. The test puts that one back at the end, since the
  // setting outlives the test.
  AudioDeviceFactory old = Plat_SetAudioDeviceFactory([] { return std::unique_ptr<CAudioDevice>(); });
  EXPECT_EQ(Plat_OpenAudioDevice(), nullptr);
  Plat_SetAudioDeviceFactory(Plat_OpenFakeAudioDevice);
  EXPECT_NE(Plat_OpenAudioDevice(), nullptr);
  Plat_SetAudioDeviceFactory(old);
}

TEST(PlatAudio, SystemDeviceOpensOnTheDummyDriverAndPullsTheMixer) {
  // The tests run with SDL_AUDIODRIVER=dummy: a real SDL device without output.
  auto d = Plat_OpenAudioDevice();
  if (!d) GTEST_SKIP() << "no SDL audio driver";
  // Frames are pulled without any Render call from here, so the loop polls for up to three seconds
  // and stops at the first sign of progress.
  for (int i = 0; i < 300 && d->FramesRendered() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(d->FramesRendered(), 0u);
}

}  // namespace
