// The tool commands as an author meets them: --help, wrong calls, output
// folders that do not exist yet, and errors that name the file and line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/sys_art.h"

namespace {

namespace fs = std::filesystem;

// Runs a command line; its exit code, stdout in *out and stderr in *err.
int RunCommand(const std::string& cmd, std::string* out, std::string* err) {
  vstest::TempDir tmp;
  const std::string errFile = (tmp.path() / "err").string();
  const int code = vstest::RunShell(cmd + " 2>'" + errFile + "'", out);
  *err += vstest::ReadText(errFile);
  return code;
}

const char* const kTools[] = {"vs-anm",  "vs-check",   "vs-fontdata",  "vs-graphicbin", "vs-imgconv",
                              "vs-movie", "vs-pack",   "vs-picture",   "vs-scriptasm",  "vs-sound"};

TEST(ToolCommands, HelpGoesToStdoutWithAnExampleAndExitsZero) {
  for (const char* tool : kTools) {
    const fs::path path = vstest::BuildDir() / tool;
    if (!fs::exists(path)) GTEST_SKIP() << tool << " not built";
    for (const char* flag : {"--help", "-h"}) {
      std::string out, err;
      EXPECT_EQ(RunCommand("'" + path.string() + "' " + flag, &out, &err), 0) << tool << " " << flag;
      EXPECT_EQ(out.rfind("usage: ", 0), 0u) << tool << ": " << out;
      EXPECT_NE(out.find("example"), std::string::npos) << tool;
      EXPECT_TRUE(err.empty()) << tool << ": " << err;
    }
    // A call it cannot take: the same text on stderr, exit 2, nothing on stdout.
    std::string out, err;
    EXPECT_EQ(RunCommand("'" + path.string() + "'", &out, &err), 2) << tool;
    EXPECT_TRUE(out.empty()) << tool << ": " << out;
    EXPECT_EQ(err.rfind("usage: ", 0), 0u) << tool << ": " << err;
  }
}

TEST(ToolCommands, ScriptAssemblerMakesItsOutputFolderAndNamesBadLines) {
  const fs::path tool = vstest::BuildDir() / "vs-scriptasm";
  if (!fs::exists(tool)) GTEST_SKIP() << "vs-scriptasm not built";
  vstest::TempDir dir;
  dir.Write("good.vsa", "top:\n  wait 10\n  end\n");
  dir.Write("bad.vsa", "top:\n  wait 10\n\n  jump @ending\n  end\n");
  std::string out, err;
  const fs::path outDir = dir.path() / "new" / "script";
  EXPECT_EQ(RunCommand("'" + tool.string() + "' '" + (dir.path() / "good.vsa").string() + "' '" + outDir.string() + "'",
                &out, &err),
            0)
      << err;
  for (const char* f : {"scenario.dat", "filename.dat", "textdata.bin"}) EXPECT_TRUE(fs::exists(outDir / f)) << f;

  err.clear();
  const fs::path badOut = dir.path() / "bad";
  EXPECT_EQ(RunCommand("'" + tool.string() + "' '" + (dir.path() / "bad.vsa").string() + "' '" + badOut.string() + "'",
                &out, &err),
            1);
  EXPECT_NE(err.find("bad.vsa: line 4: undefined label: ending"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(badOut / "scenario.dat"));
}

// The picture tool's screen modes write into GAME_FOLDER/graph (made when
// missing) exactly the files the art writer makes; a mode it does not know is
// a usage error.
TEST(ToolCommands, PictureToolWritesTheScreensArtIntoTheGraphFolder) {
  const fs::path tool = vstest::BuildDir() / "vs-picture";
  if (!fs::exists(tool)) GTEST_SKIP() << "vs-picture not built";
  vstest::TempDir dir;
  const struct {
    const char* mode;
    std::vector<SysArtPicture> pictures;
  } kModes[] = {{"--save-screens", SysArt_SaveScreenSheets()}, {"--option-screen", SysArt_OptionScreenPictures()}};
  for (const auto& m : kModes) {
    const fs::path game = dir.path() / m.mode;
    std::string out, err;
    EXPECT_EQ(RunCommand("'" + tool.string() + "' " + m.mode + " '" + game.string() + "'", &out, &err), 0) << err;
    const fs::path expected = dir.path() / "expected" / m.mode;
    std::string error;
    ASSERT_TRUE(SysArt_Write(m.pictures, expected.string(), &error)) << error;
    for (const SysArtPicture& p : m.pictures) {
      EXPECT_EQ(vstest::ReadText(game / "graph" / p.name), vstest::ReadText(expected / p.name)) << m.mode << " " << p.name;
      EXPECT_FALSE(vstest::ReadText(expected / p.name).empty()) << p.name;
    }
  }
  std::string out, err;
  EXPECT_EQ(RunCommand("'" + tool.string() + "' --screens '" + dir.path().string() + "'", &out, &err), 2);
  EXPECT_EQ(err.rfind("usage: ", 0), 0u) << err;
}

}  // namespace
