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
#include <sys/wait.h>
#include <vector>

#include "core/app/app_main.h"
#include "platform/plat_instance.h"
#include "tests/support/test_support.h"
#include "tools/mov_writer.h"
#include "tools/script_asm.h"

namespace {

namespace fs = std::filesystem;

fs::path ProgramPath() {
  std::error_code ec;
  auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path().parent_path() / "Velstrom";
}

// Level of a frequency in the left channel over [from, from + 0.1 s).
double Level(const std::vector<int16_t>& s, size_t first, double freq) {
  const size_t frames = 4410;
  if ((first + frames) * 2 > s.size()) return -1;
  const double w = 2 * M_PI * freq / 44100, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double s0 = s[(first + i) * 2] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / frames;
}

TEST(AppMovie, TheMoviePlaysItsSoundAndEndsTheWait) {
  const auto program = ProgramPath();
  if (program.empty() || !fs::exists(program)) GTEST_SKIP() << "program not built";
  PlatInstanceLock* probe = nullptr;
  if (PlatInst_Acquire(kAppInstanceLockName, "", &probe) != InstanceLockResult::kAcquired)
    GTEST_SKIP() << "a game is running on this machine";
  PlatInst_Release(probe);

  vstest::TempDir game;
  ScriptImages images;
  std::string error;
  ASSERT_TRUE(ScriptAsm_AssembleText("top:\n"
                                     "  movie file\"opening.mkv\"\n"
                                     "  end\n",
                                     &images, &error))
      << error;
  ASSERT_TRUE(ScriptAsm_WriteFiles(images, game.path().string(), &error)) << error;
  game.Write("GAME.ini", "gametitle = \"Movie\"\n");
  Tool::MovieSpec spec;
  spec.width = 320;
  spec.height = 180;
  spec.frames = 45;  // 1.5 s
  spec.toneHz = 1000;
  ASSERT_TRUE(Tool::Movie_Write((game.path() / "opening.mkv").string(), spec, &error)) << error;
  const auto copy = game.path() / "Velstrom";
  fs::copy_file(program, copy);
  fs::copy_file(VS_MOVIE_LIBRARY, game.path() / "libvsmovie.so");
  const fs::path audio = game.path() / "played.raw";

  const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + audio.string() +
                          "' timeout 60 '" + copy.string() + "' 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string err;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) err.append(buf, n);
  const int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the program ended by itself after the movie (124: it hung)\n" << err;

  std::ifstream in(audio, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  size_t start = 0;
  while (start * 2 < s.size() && std::abs(s[start * 2]) < 500) ++start;
  ASSERT_LT(start * 2, s.size()) << "the movie's sound was not heard";
  // Well inside the tone: its level at the full movie volume.
  EXPECT_NEAR(Level(s, start + 22050, 1000), 8000, 1200);
  double heard = 0;
  for (size_t f = start; Level(s, f, 1000) > 2000; f += 4410) heard += 0.1;
  EXPECT_GE(heard, 1.2) << "about 1.5 s of tone";
  EXPECT_LE(heard, 1.7);
}

}  // namespace
