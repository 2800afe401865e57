// The real program, copied into a game folder and run headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <string>

#include "core/app/app_main.h"
#include "platform/plat_instance.h"
#include "tests/support/test_support.h"
#include "tools/script_asm.h"

namespace {

std::filesystem::path ProgramPath() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path().parent_path() / "Velstrom";
}

// Runs the program; returns its exit status and what it wrote to stderr.
int RunProgram(const std::filesystem::path& program, std::string* err) {
  const std::string cmd =
      "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + program.string() + "' 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) err->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AppBinary, CopiedProgramWithoutScriptDataSaysSoAndExitsZero) {
  const auto program = ProgramPath();
  if (program.empty() || !std::filesystem::exists(program)) GTEST_SKIP() << "program not built";
  // The program takes the machine-wide lock; a game running here right now
  // would make it leave silently.
  PlatInstanceLock* probe = nullptr;
  if (PlatInst_Acquire(kAppInstanceLockName, "", &probe) != InstanceLockResult::kAcquired)
    GTEST_SKIP() << "a game is running on this machine";
  PlatInst_Release(probe);

  vstest::TempDir game;
  const auto copy = game.path() / "Velstrom";
  std::filesystem::copy_file(program, copy);
  std::string err;
  EXPECT_EQ(RunProgram(copy, &err), 0);
  EXPECT_NE(err.find("[QXTAL] システムファイルの読み込みに失敗しました。"), std::string::npos) << err;
}

TEST(AppBinary, CopiedProgramRunsAScriptWithPictureAndTextToItsEnd) {
  const auto program = ProgramPath();
  if (program.empty() || !std::filesystem::exists(program)) GTEST_SKIP() << "program not built";
  PlatInstanceLock* probe = nullptr;
  if (PlatInst_Acquire(kAppInstanceLockName, "", &probe) != InstanceLockResult::kAcquired)
    GTEST_SKIP() << "a game is running on this machine";
  PlatInst_Release(probe);

  // Every component comes up in the real program: a sprite from a definition
  // whose picture is missing, a text layer with text in a face the machine
  // may not have, a few frames, the end.
  vstest::TempDir game;
  ScriptImages images;
  std::string error;
  ASSERT_TRUE(ScriptAsm_AssembleText("top:\n"
                                     "  op 0x04000004 1, file\"nothing\", 0\n"
                                     "  op 0x0300000B 40, 24, 16, 600, 40, 16, 16, 16, =0xFFFFFF, 9\n"
                                     "  op 0x03000303 40, text\"AB\"\n"
                                     "  wait 50\n"
                                     "  end\n",
                                     &images, &error))
      << error;
  ASSERT_TRUE(ScriptAsm_WriteFiles(images, game.path().string(), &error)) << error;
  game.Write("GAME.ini", "gametitle = \"Binary\"\n");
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
