/*
 * Checks how the save folder is worked out from the text of Install.ini and how GAME.ini is loaded
 * into the settings record. The first test hands text directly to the rule function, so it needs
 * no files. The other two write real files into a temporary folder, and they point both the file
 * layer and the config module at it before loading anything.
 */
#include "core/base/cfg_config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/base/file_layer.h"
#include "tests/support/test_support.h"

namespace {

const std::string kProgram = "/games/velstrom/";
// The backslash is added to the program folder as it stands; forward slashes in that folder are
// not converted.
const std::string kDefault = kProgram + "save\\";

TEST(CfgSaveFolder, InstallIniRules) {
  struct Case {
    const char* what;
    std::string contents;
    // False stands for a file that could not be opened; it ends in the default folder just as an
    // empty file does.
    bool opened;
    std::string expected;
  } cases[] = {
      {"exact key", "save=/home/p/saves", true, "/home/p/saves\\"},
      {"windows style path kept byte for byte", "save=D:\\Saves\\Game ", true, "D:\\Saves\\Game \\"},
      {"other letter case", "Save=/home/p/saves", true, kDefault},
      {"other key", "path=/x", true, kDefault},
      {"shorter than the key", "save", true, kDefault},
      {"empty file", "", true, kDefault},
      {"missing file", "", false, kDefault},
      {"trailing LF trimmed", "save=/home/p/saves\n", true, "/home/p/saves\\"},
      {"trailing CRLF trimmed", "save=/home/p/saves\r\n", true, "/home/p/saves\\"},
      {"inner line break kept", "save=/a\nb", true, "/a\nb\\"},
      {"empty folder", "save=", true, kDefault},
      {"only a line break", "save=\r\n", true, kDefault},
      {"NUL inside", std::string("save=/a\0b", 9), true, kDefault},
      {"longest that fits", "save=" + std::string(258, 'a'), true, std::string(258, 'a') + "\\"},
      {"one too long falls back, not cut", "save=" + std::string(259, 'a'), true, kDefault},
  };
  // The length limit counts the added backslash: 258 characters become 259 and pass, while 259
  // would become 260 and give the default.
  for (const Case& c : cases)
    EXPECT_EQ(Cfg_SaveFolderFromInstallIni(c.contents, c.opened, kProgram), c.expected) << c.what;
}

TEST(CfgSaveFolder, ReadsInstallIniFromTheProgramFolder) {
  vstest::TempDir dir;
  std::string folder = dir.path().string() + "/";
  File_SetProgramFolder(folder.c_str());
  Cfg_SetProgramFolder(folder);
  // No Install.ini exists yet, and that still counts as success with the default folder.
  EXPECT_EQ(Cfg_InitSaveFolder(), 1);
  EXPECT_EQ(Cfg_GetSaveFolder(), folder + "save\\");
  dir.Write("Install.ini", "save=/srv/velstrom saves\n");
  EXPECT_EQ(Cfg_InitSaveFolder(), 1);
  EXPECT_EQ(Cfg_GetSaveFolder(), "/srv/velstrom saves\\");
}

TEST(CfgGameIni, MissingFileFailsWithAnEmptyRecord) {
  vstest::TempDir dir;
  std::string folder = dir.path().string() + "/";
  File_SetProgramFolder(folder.c_str());
  Cfg_SetProgramFolder(folder);
  GameSettings settings;
  // The filler shows that a failed load clears the record instead of leaving old bytes in it.
  std::memset(&settings, 0x55, sizeof settings);
  EXPECT_EQ(Cfg_LoadGameIni(&settings), 0);
  EXPECT_EQ(settings.gametitle[0], '\0');
  EXPECT_EQ(settings.gamemode, 0);
  EXPECT_EQ(Cfg_LoadGameIni(nullptr), 0);
  dir.Write("GAME.ini", "gametitle = \"Velstrom Demo\"\ngamemode = 1\n");
  EXPECT_EQ(Cfg_LoadGameIni(&settings), 1);
  EXPECT_STREQ(settings.gametitle, "Velstrom Demo");
  EXPECT_EQ(settings.gamemode, 1);
}

}  // namespace
