// The real program, copied into a game folder and run headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/app/app_main.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_support.h"
#include "tools/script_asm.h"

namespace {

// Runs the program; returns its exit status and what it wrote to stderr.
int RunProgram(const std::filesystem::path& program, std::string* err) {
  return vstest::RunShell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + program.string() + "' 2>&1 >/dev/null",
                          err);
}

TEST(AppBinary, CopiedProgramWithoutScriptDataSaysSoAndExitsZero) {
  if (const std::string why = vstest::WhyTheProgramCannotRun(); !why.empty()) GTEST_SKIP() << why;
  const auto program = vstest::ProgramBinary();

  vstest::TempDir game;
  const auto copy = game.path() / "Velstrom";
  std::filesystem::copy_file(program, copy);
  std::string err;
  EXPECT_EQ(RunProgram(copy, &err), 0);
  EXPECT_NE(err.find("[QXTAL] システムファイルの読み込みに失敗しました。"), std::string::npos) << err;
}

TEST(AppBinary, CopiedProgramRunsAScriptWithPictureAndTextToItsEnd) {
  if (const std::string why = vstest::WhyTheProgramCannotRun(); !why.empty()) GTEST_SKIP() << why;
  const auto program = vstest::ProgramBinary();

  // Every component comes up in the real program: a sprite from a definition
  // whose picture is missing, a text layer with text in a face the machine
  // may not have, a few frames, the end.
  vstest::TempDir game;
  ASSERT_NO_FATAL_FAILURE(vstest::WriteLooseGame(game.path(),
                                                 "top:\n"
                                                 "  op 0x04000004 1, file\"nothing\", 0\n"
                                                 "  op 0x0300000B 40, 24, 16, 600, 40, 16, 16, 16, =0xFFFFFF, 9\n"
                                                 "  op 0x03000303 40, text\"AB\"\n"
                                                 "  wait 50\n"
                                                 "  end\n",
                                                 "gametitle = \"Binary\"\n"));
  const auto copy = game.path() / "Velstrom";
  std::filesystem::copy_file(program, copy);
  std::string err;
  EXPECT_EQ(RunProgram(copy, &err), 0);
  // The missing picture says so, once (the game's system pictures are missing
  // too and say so as well).
  const std::string line = "graph\\nothing (.epa, .tga, .bmp): missing\n";
  const size_t at = err.find(line);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
}

}  // namespace
