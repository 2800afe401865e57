// Fades of a channel's loudness on the fake clock, and the pause bits.
#include "sound/snd_fade.h"

#include <gtest/gtest.h>

#include "platform/plat_time.h"
#include "sound/snd_stream.h"

namespace snd_fade_test {

// Steps single fades by hand and checks the loudness factor, which runs from 0 to 10000, and the
// step result that tells the owner what to do next. SndFade_Start takes its start time from the
// fake clock, here 5000, while SndFade_Step is given the current time. The sound environment is
// reset around each test, and fastWake_ is carried through all calls of a fade.
class SndFadeTest : public testing::Test {
 protected:
  void SetUp() override { Snd_ResetEnv(nullptr, nullptr, nullptr); }
  void TearDown() override { Snd_ResetEnv(nullptr, nullptr, nullptr); }
  CFakeClock clock_{5000};
  CScopedClock scoped_{&clock_};
  uint8_t fastWake_ = 0;
};

TEST_F(SndFadeTest, AFadeInRisesWithTheClockAndEndsAtFullLoudnessAtItsTime) {
  SndFade f;
  SndFade_Start(&f, kSndFadeIn, 1000, &fastWake_);
  EXPECT_EQ(f.factor, 0);
  EXPECT_EQ(Snd_WakeInterval(), kSndWakeFastMs);
  // The rows share one fade and must stay in time order: the row at 1000 ends it, which is why
  // 1500 reports idle.
  const struct {
    uint32_t at;
    SndFadeStep step;
    int32_t factor;
  } kCases[] = {{0, kSndFadeMoved, 0}, {250, kSndFadeMoved, 2500}, {999, kSndFadeMoved, 9990},
                {1000, kSndFadeInDone, 10000}, {1500, kSndFadeIdle, 10000}};
  for (const auto& c : kCases) {
    EXPECT_EQ(SndFade_Step(&f, 5000 + c.at, &fastWake_), c.step) << c.at;
    EXPECT_EQ(f.factor, c.factor) << c.at;
  }
  EXPECT_EQ(f.state, kSndFadeNone);
  EXPECT_EQ(Snd_WakeInterval(), kSndWakeSlowMs) << "the ended fade left the fast wakes";
}

TEST_F(SndFadeTest, AFadeOutFallsAndTellsItsOwnerToStopAtItsTime) {
  SndFade f;
  SndFade_Start(&f, kSndFadeOut, 400, &fastWake_);
  EXPECT_EQ(f.factor, 10000);
  EXPECT_EQ(SndFade_Step(&f, 5100, &fastWake_), kSndFadeMoved);
  // 100 of 400 ms have passed, so 300/400 of 10000 is left; one ms before the end it is 1/400, or
  // 25.
  EXPECT_EQ(f.factor, 7500);
  EXPECT_EQ(SndFade_Step(&f, 5399, &fastWake_), kSndFadeMoved);
  EXPECT_EQ(f.factor, 25);
  EXPECT_EQ(SndFade_Step(&f, 5400, &fastWake_), kSndFadeOutDone);
  EXPECT_EQ(f.state, kSndFadeOut) << "the owner stops the channel first";
  SndFade_EndSilent(&f);
  EXPECT_EQ(f.state, kSndFadeNone);
  EXPECT_EQ(f.factor, 0);
  EXPECT_EQ(SndFade_Step(&f, 6000, &fastWake_), kSndFadeIdle);
  // The clock's wrap does not end a fade early.
  SndFade g;
  // The start lies 256 ms before the 32-bit wrap, so 500 ms later the clock reads 244. Only an
  // unsigned difference still gives 500 elapsed and half the loudness.
  clock_.Set(0xFFFFFF00u);
  SndFade_Start(&g, kSndFadeOut, 1000, &fastWake_);
  EXPECT_EQ(SndFade_Step(&g, 0xFFFFFF00u + 500, &fastWake_), kSndFadeMoved);
  EXPECT_EQ(g.factor, 5000);
}

TEST(SndFadePause, ModeZeroTogglesThePlayersPauseAndOtherModesSetTheSystems) {
  // Bit 0 is the player's pause and bit 1 the system's. Mode 0 with on flips bit 0, so 1 becomes
  // 0, while off clears it. Mode 1 sets or clears bit 1 and keeps bit 0, so 3 becomes 1.
  const struct {
    uint32_t bits;
    int mode;
    bool on;
    uint32_t after;
  } kCases[] = {{0, 0, true, 1}, {1, 0, true, 0}, {1, 0, false, 0}, {0, 1, true, 2},
                {2, 1, false, 0}, {3, 1, false, 1}, {1, 1, true, 3}, {3, 0, false, 2}};
  for (const auto& c : kCases)
    EXPECT_EQ(SndFade_PauseBitsAfter(c.bits, c.mode, c.on), c.after) << c.bits << " " << c.mode << " " << c.on;
}

}  // namespace snd_fade_test
