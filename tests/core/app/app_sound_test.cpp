// The real program heard: copied into a game folder with a script that starts
// music, plays an effect and a voice and fades the music out, run with SDL's
// disk audio driver, which writes every sample the game plays to a file. The
// samples show each sound at its time and level, and a clean end leaves no
// sound error on stderr.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/app/app_main.h"
#include "tests/sound/snd_fixture.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_support.h"
#include "tools/script_asm.h"
#include "tools/snd_writers.h"

namespace app_sound_test {

namespace fs = std::filesystem;

int RunProgram(const fs::path& program, const fs::path& audio, std::string* err, const char* driver = "disk") {
  const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=") + driver + " SDL_DISKAUDIOFILE='" +
                          audio.string() + "' '" + program.string() + "' 2>&1 >/dev/null";
  return vstest::RunShell(cmd, err);
}

void Write(const vstest::TempDir& dir, const std::string& rel, const std::vector<uint8_t>& bytes) {
  dir.Write(rel, std::string(bytes.begin(), bytes.end()));
}

// Level of a frequency in the left channel over [from, from + 0.1 s).
// -1 past the samples' end.
double Level(const std::vector<int16_t>& s, double from, double freq) {
  const size_t first = static_cast<size_t>(from * 44100), frames = 4410;
  if ((first + frames) * 2 > s.size()) return -1;
  return vstest::ToneLevel(s, first, frames, 0, freq);
}

TEST(AppSound, ScriptedMusicEffectAndVoiceAreWrittenAtTheirTimesAndLevels) {
  if (const std::string why = vstest::WhyTheProgramCannotRun(); !why.empty()) GTEST_SKIP() << why;
  const auto program = vstest::ProgramBinary();

  vstest::TempDir game;
  ASSERT_NO_FATAL_FAILURE(vstest::WriteLooseGame(game.path(),
                                                 "top:\n"
                                                 "  bgm file\"music\", 1\n"
                                                 "  wait 500\n"
                                                 "  se file\"fx\", 0, 3\n"
                                                 "  wait 500\n"
                                                 "  voice file\"v01\", 3\n"
                                                 "  wait 1000\n"
                                                 "  bgmstop 400\n"
                                                 "  wait 1800\n"
                                                 "  end\n",
                                                 "gametitle = \"Heard\"\n"));
  std::vector<uint8_t> ogg;
  ASSERT_TRUE(Tool::Ogg_Encode(Tool::Tone(440, 1000, 8000), 0.5f, &ogg));
  Write(game, "bgm/music.ogg", ogg);
  Write(game, "se/fx.wav", Tool::Wave_Write(Tool::Tone(1500, 600, 6000)));
  ASSERT_TRUE(Tool::Ogg_Encode(Tool::Tone(300, 1500, 6000, 22050, 1), 0.5f, &ogg));
  Write(game, "voice/v01.ogg", ogg);
  const auto copy = game.path() / "Velstrom";
  fs::copy_file(program, copy);
  const fs::path audio = game.path() / "played.raw";

  std::string err;
  EXPECT_EQ(RunProgram(copy, audio, &err), 0);
  EXPECT_EQ(err.find("サウンド"), std::string::npos) << err;
  EXPECT_EQ(err.find("エラー"), std::string::npos) << err;

  std::ifstream in(audio, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  // The music's first sample marks the script's start.
  size_t start = 0;
  while (start < s.size() && std::abs(s[start]) < 200) ++start;
  ASSERT_LT(start, s.size());
  const double t0 = static_cast<double>(start / 2) / 44100;
  // Every level below is read from what was played (a level past the end
  // reads as -1): the script's last wait leaves a second to spare, since a
  // loaded machine's disk driver may write less than the time that passed.
  ASSERT_GE(s.size(), static_cast<size_t>((t0 + 2.8) * 44100) * 2) << "less than the script's sounds were played";

  // Music alone, at the first-start music volume (8500 of 10000).
  EXPECT_NEAR(Level(s, t0 + 0.1, 440), 8000 * 0.85, 400);
  EXPECT_LT(Level(s, t0 + 0.1, 1500), 200);
  EXPECT_NEAR(Level(s, t0 + 0.7, 1500), 6000, 400);  // the effect from 0.5 s for 0.6 s
  EXPECT_LT(Level(s, t0 + 1.3, 1500), 200);          // and then not
  EXPECT_NEAR(Level(s, t0 + 1.5, 300), 6000, 500);   // the voice from 1.0 s
  EXPECT_GT(Level(s, t0 + 1.5, 440), 1000);          // over the music (ducked or not)
  EXPECT_LT(Level(s, t0 + 2.7, 440), 200);           // the music faded out from 2.0 s over 0.4 s
}

TEST(AppSound, ASoundDeviceThatCannotOpenIsReportedAndTheGameRunsOnSilent) {
  if (const std::string why = vstest::WhyTheProgramCannotRun(); !why.empty()) GTEST_SKIP() << why;
  const auto program = vstest::ProgramBinary();

  vstest::TempDir game;
  ASSERT_NO_FATAL_FAILURE(vstest::WriteLooseGame(game.path(),
                                                 "top:\n"
                                                 "  bgm file\"music\", 1\n"
                                                 "  se file\"fx\", 0, 3\n"
                                                 "  voice file\"v01\", 3\n"
                                                 "  wait 300\n"
                                                 "  setres 5\n"
                                                 "  end\n",
                                                 "gametitle = \"Silent\"\n"));
  Write(game, "se/fx.wav", Tool::Wave_Write(Tool::Tone(1500, 600, 6000)));
  const auto copy = game.path() / "Velstrom";
  fs::copy_file(program, copy);
  std::string err;
  EXPECT_EQ(RunProgram(copy, game.path() / "none.raw", &err, "no-such-driver"), 0);
  EXPECT_NE(err.find("サウンドの初期化に失敗しました。"), std::string::npos) << err;
}

}  // namespace app_sound_test
