// Streaming channels through the fake device: loops, fades, ducking, pause
// and the end of a voice, read back from the mixed output.
#include "sound/snd_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_thread.h"
#include "tests/sound/snd_fixture.h"

namespace vstest {
namespace {

using Tool::Tone;

class StreamTest : public SoundTest {
 protected:
  // Loads and starts a stream as the sound thread does.
  bool Start(SoundStream& s, const char* name, bool loop, uint32_t fadeMs = 0) {
    if (!s.CreateBuffer(device_.get()) || !s.Open(name, loop) || !s.DecodeNext()) return false;
    if (!s.WriteChunk(0) || !s.Play(fadeMs)) return false;
    return s.DecodeNext();
  }
  // Renders ms of output in wakes of wakeMs, stepping the streams after each.
  std::vector<int16_t> Run(uint32_t ms, std::initializer_list<SoundStream*> streams, bool keyed = false,
                           uint32_t wakeMs = 100) {
    std::vector<int16_t> out;
    for (uint32_t t = 0; t < ms; t += wakeMs) {
      RenderMs(wakeMs, &out);
      for (SoundStream* s : streams) s->Step(keyed);
    }
    return out;
  }
};

TEST_F(StreamTest, LoopedOggPlaysTheIntroOnceThenLoopsSampleExactly) {
  WriteOgg("bgm/in.ogg", Tone(300, 500, 9000));
  WriteOgg("bgm/body.ogg", Tool::Tune({523, 659, 784, 659}, 250, 9000));
  std::string ini = "[tune]\nis_ogg=1\nogg_intro_src=in.ogg\nogg_loop_src=body.ogg\n";
  Snd_ResetEnv(device_.get(), ini.c_str(), nullptr);
  const std::vector<int16_t> intro = DecodeAll("bgm\\in.ogg");
  const std::vector<int16_t> body = DecodeAll("bgm\\body.ogg");
  ASSERT_EQ(intro.size(), 22050u * 2);
  ASSERT_EQ(body.size(), 44100u * 2);

  SoundStream s;
  ASSERT_TRUE(Start(s, "tune", true));
  std::vector<int16_t> out;
  RenderMs(12000, &out);  // across four buffer wraps and several chunk refills
  for (size_t i = 0; i < intro.size(); ++i) ASSERT_EQ(out[i], intro[i]) << "intro sample " << i;
  for (size_t i = intro.size(); i < out.size(); ++i)
    ASSERT_EQ(out[i], body[(i - intro.size()) % body.size()]) << "sample " << i;
  // The seam itself: the sample after the loop part's end is its first one.
  EXPECT_EQ(out[intro.size() + body.size()], body[0]);
  EXPECT_TRUE(s.IsPlaying());
  Snd_ResetEnv(device_.get(), nullptr, nullptr);
}

TEST_F(StreamTest, FadesReachTheirTargetAtTheirEndTime) {
  WriteOgg("bgm/t.ogg", Tone(1000, 1000, 10000));
  SoundStream s;
  ASSERT_TRUE(Start(s, "t", true, 1000));
  EXPECT_EQ(s.FadeState(), 1);
  EXPECT_EQ(Snd_WakeInterval(), kSndWakeFastMs);
  const std::vector<int16_t> in = Run(1200, {&s});
  EXPECT_LT(ToneLevel(in, 0, 4410, 0, 1000), 1500);          // quiet at the start
  EXPECT_NEAR(ToneLevel(in, 22050, 4410, 0, 1000), 5000, 1000);  // half way
  EXPECT_EQ(s.FadeState(), 0);
  EXPECT_EQ(s.EffectiveVolume(), 10000);
  EXPECT_NEAR(ToneLevel(in, 44100 + 441, 4410, 0, 1000), 10000, 200);  // full from the end time on
  EXPECT_EQ(Snd_WakeInterval(), kSndWakeSlowMs);

  s.Stop(1000);
  s.Stop(1000);  // a second request during the fade changes nothing
  // 1200 ms, so that the 4000 frames of silence checked from 1010 ms on lie
  // inside what was rendered.
  const std::vector<int16_t> out = Run(1200, {&s});
  EXPECT_NEAR(ToneLevel(out, 22050, 4410, 0, 1000), 5000, 1000);
  EXPECT_FALSE(s.IsPlaying());  // silence and stop at the first wake after 1000 ms
  EXPECT_EQ(Rms(out, 44100 + 441, 4000, 0), 0.0);
}

TEST_F(StreamTest, DuckingHalvesTheMusicWhileAKeyedVoicePlaysAndRestoresIt) {
  WriteOgg("bgm/t.ogg", Tone(500, 1000, 10000));
  SoundStream s;
  ASSERT_TRUE(Start(s, "t", true));
  s.StartDucking((50u << 16) | 100);
  std::vector<int> factors;
  for (int i = 0; i < 5; ++i) {
    RenderMs(100);
    s.Step(true);
    factors.push_back(s.DuckFactor());
  }
  EXPECT_EQ(factors, (std::vector<int>{9000, 8000, 7000, 6000, 5000}));
  EXPECT_EQ(s.DuckState(), 2);
  const std::vector<int16_t> held = Run(500, {&s}, true);
  EXPECT_NEAR(ToneLevel(held, 0, 22050, 0, 500), 5000, 150);
  EXPECT_EQ(s.Buffer()->GetVolume(), -602);
  // The last keyed voice ended: back over five wakes.
  RenderMs(100);
  s.Step(false);
  EXPECT_EQ(s.DuckState(), 3);
  for (int i = 0; i < 5; ++i) {
    RenderMs(100);
    s.Step(false);
  }
  EXPECT_EQ(s.DuckState(), 0);
  EXPECT_EQ(s.DuckFactor(), 10000);
  EXPECT_EQ(s.Buffer()->GetVolume(), 0);
}

TEST_F(StreamTest, PauseAndResumeKeepThePosition) {
  WriteFile("bgm/ramp.wav", Tool::Wave_Write([] {
              Tool::Pcm p;
              for (int i = 0; i < 44100 * 4; ++i) p.samples.push_back(static_cast<int16_t>(i % 20000)), p.samples.push_back(0);
              return p;
            }()));
  SoundStream s;
  ASSERT_TRUE(Start(s, "ramp", false));
  std::vector<int16_t> a, b, c;
  Render(10000, &a);
  s.SetPause(0, true);
  EXPECT_EQ(s.PauseBits(), 1u);
  Render(5000, &b);
  for (int16_t v : b) ASSERT_EQ(v, 0);
  s.SetPause(1, true);   // the system pause joins; the user toggle alone does not resume
  s.SetPause(0, true);
  Render(100, &b);
  EXPECT_EQ(b.back(), 0);
  s.SetPause(1, false);
  Render(100, &c);
  EXPECT_EQ(c[0], 10000);  // the frame after the last one heard
  EXPECT_EQ(c[2 * 99], 10099);
}

TEST_F(StreamTest, AVoiceThatDoesNotLoopEndsAtTheFirstWakeAfterItsLength) {
  WriteOgg("voice/line.ogg", Tone(400, 2500, 8000, 22050, 1));
  SoundStream* head = nullptr;
  SoundStream* v = SoundStream::CreateVoice(&head);
  ASSERT_TRUE(Start(*v, "line", false));
  EXPECT_EQ(v->LengthMs(), 2500u);
  Run(2500, {v}, false, 100);
  EXPECT_TRUE(v->IsPlaying());  // 2500 is not less than 2500
  Run(100, {v});
  EXPECT_FALSE(v->IsPlaying());
  v->Unlink(&head);
  EXPECT_EQ(head, nullptr);
  delete v;
  EXPECT_EQ(device_->BufferCount(), 0u);
}

TEST_F(StreamTest, MuteSilencesAndUnmuteRestoresTheOwnVolume) {
  WriteOgg("bgm/t.ogg", Tone(500, 1000, 10000));
  SoundStream s;
  ASSERT_TRUE(Start(s, "t", true));
  s.SetVolume(5000);
  s.SetMute(true);
  const std::vector<int16_t> muted = Run(200, {&s});
  EXPECT_EQ(Rms(muted, 0, 8820, 0), 0.0);
  s.SetMute(false);
  EXPECT_EQ(s.Buffer()->GetVolume(), -602);
  s.SetVolume(0);
  EXPECT_EQ(s.Buffer()->GetVolume(), -10000);
}

TEST_F(StreamTest, WakeWaitRefillsNotifiedStreamsAndReportsMessages) {
  WriteOgg("bgm/t.ogg", Tone(500, 1000, 10000));
  CMessageQueue queue;
  Snd_ResetEnv(device_.get(), nullptr, &queue);
  SoundStream s;
  ASSERT_TRUE(Start(s, "t", true));
  std::vector<int16_t> out(44100 * 2 + 882);
  device_->Render(out.data(), 44100 + 441);  // past 1 s into chunk 0: chunk 1's notification
  ThreadMessage m;
  EXPECT_EQ(Snd_WaitWake(queue, &m, 1), 0);  // the wake is served, then the wait times out
  EXPECT_TRUE(s.IsReady());
  queue.Post(0x503);
  EXPECT_EQ(Snd_WaitWake(queue, &m, 1), 1);
  EXPECT_EQ(m.message, 0x503u);
  s.Release();
  Snd_ResetEnv(device_.get(), nullptr, nullptr);
}

TEST_F(StreamTest, AStreamWithoutBufferDoesNothingAndTheTableHoldsFortyTwo) {
  SoundStream none;
  EXPECT_FALSE(none.Open("t", true));
  EXPECT_FALSE(none.Play(0));
  none.Stop(0);
  none.SetVolume(10);
  std::vector<std::unique_ptr<SoundStream>> many;
  for (int i = 0; i < 42; ++i) {
    many.push_back(std::make_unique<SoundStream>());
    ASSERT_TRUE(many.back()->CreateBuffer(device_.get())) << i;
  }
  SoundStream extra;
  EXPECT_FALSE(extra.CreateBuffer(device_.get()));
  EXPECT_FALSE(extra.HasBuffer());
  many.clear();
  EXPECT_EQ(Snd_Env().slotCount, 0);
  EXPECT_EQ(device_->BufferCount(), 0u);
}

}  // namespace
}  // namespace vstest
