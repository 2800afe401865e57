// The real program with the movie library beside it, as a player has it: a
// script plays a movie full screen and ends when the movie has. Run with
// SDL's disk audio driver, the movie's tone is heard through the game's mixer
// at the first-start movie volume; the program ends by itself, so the movie
// wait ended at the movie's end.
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
#include "tools/mov_writer.h"
#include "tools/script_asm.h"
#include "tools/snd_writers.h"

namespace app_movie_test {

namespace fs = std::filesystem;

// Level of a frequency in the left channel over 0.1 s from frame first.
// -1 past the samples' end.
double Level(const std::vector<int16_t>& s, size_t first, double freq) {
  const size_t frames = 4410;
  if ((first + frames) * 2 > s.size()) return -1;
  return vstest::ToneLevel(s, first, frames, 0, freq);
}

// Runs the program in its folder with the disk audio driver; the samples it
// played, or false when it did not end by itself with code 0.
bool RunGame(const fs::path& folder, std::vector<int16_t>* samples, std::string* err) {
  const fs::path audio = folder / "played.raw";
  const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + audio.string() +
                          "' timeout 60 '" + (folder / "Velstrom").string() + "' 2>&1 >/dev/null";
  const int code = vstest::RunShell(cmd, err);
  std::ifstream in(audio, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  samples->resize(raw.size() / 2);
  std::memcpy(samples->data(), raw.data(), samples->size() * 2);
  return code == 0;
}

// The first sample (in frames) louder than 500.
size_t FirstSound(const std::vector<int16_t>& s) {
  size_t f = 0;
  while (f * 2 < s.size() && std::abs(s[f * 2]) < 500) ++f;
  return f;
}

class AppMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = vstest::WhyTheProgramCannotRun(); !why.empty()) GTEST_SKIP() << why;
    program_ = vstest::ProgramBinary();
  }
  // The game folder: the program, the library beside it, the script, a
  // movie of 1.5 s with a 1000 Hz tone.
  void MakeGame(const std::string& script) {
    ASSERT_NO_FATAL_FAILURE(vstest::WriteLooseGame(game_.path(), script, "gametitle = \"Movie\"\n"));
    Tool::MovieSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 45;
    spec.toneHz = 1000;
    std::string error;
    ASSERT_TRUE(Tool::Movie_Write((game_.path() / "opening.mkv").string(), spec, &error)) << error;
    fs::copy_file(program_, game_.path() / "Velstrom");
    fs::copy_file(VS_MOVIE_LIBRARY, game_.path() / "libvsmovie.so");
  }
  fs::path program_;
  vstest::TempDir game_;
};

TEST_F(AppMovie, TheMoviePlaysItsSoundAndEndsTheWait) {
  MakeGame(
      "top:\n"
      "  movie file\"opening.mkv\"\n"
      "  end\n");
  std::vector<int16_t> s;
  std::string err;
  EXPECT_TRUE(RunGame(game_.path(), &s, &err)) << "the program ends by itself after the movie\n" << err;
  const size_t start = FirstSound(s);
  ASSERT_LT(start * 2, s.size()) << "the movie's sound was not heard";
  // Well inside the tone: its level at the full movie volume.
  EXPECT_NEAR(Level(s, start + 22050, 1000), 8000, 1200);
  double heard = 0;
  for (size_t f = start; Level(s, f, 1000) > 2000; f += 4410) heard += 0.1;
  EXPECT_GE(heard, 1.2) << "about 1.5 s of tone";
  EXPECT_LE(heard, 1.7);
}

// The keep-music form plays the movie over the music; the plain form stops
// the music first.
TEST_F(AppMovie, MusicPlaysOnUnderTheKeepFormOnly) {
  MakeGame(
      "top:\n"
      "  bgm file\"music\", 1\n"
      "  wait 500\n"
      "  moviekeep file\"opening.mkv\", 1\n"
      "  wait 300\n"
      "  movie file\"opening.mkv\"\n"
      "  wait 300\n"
      "  end\n");
  std::vector<uint8_t> ogg;
  ASSERT_TRUE(Tool::Ogg_Encode(Tool::Tone(300, 2000, 8000), 0.5f, &ogg));
  game_.Write("bgm/music.ogg", std::string(ogg.begin(), ogg.end()));
  std::vector<int16_t> s;
  std::string err;
  EXPECT_TRUE(RunGame(game_.path(), &s, &err)) << err;
  const size_t t0 = FirstSound(s);  // the music's start
  ASSERT_LT(t0 * 2, s.size());
  // First movie, 0.5 .. 2.0 s: its tone over the music.
  EXPECT_GT(Level(s, t0 + 44100 * 12 / 10, 1000), 4000);
  EXPECT_GT(Level(s, t0 + 44100 * 12 / 10, 300), 4000) << "the music plays on under the movie";
  // Second movie, from about 2.3 s: the music was stopped.
  EXPECT_GT(Level(s, t0 + 44100 * 30 / 10, 1000), 4000);
  EXPECT_LT(Level(s, t0 + 44100 * 30 / 10, 300), 300) << "the movie stopped the music";
}

}  // namespace app_movie_test
