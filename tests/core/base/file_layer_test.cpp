#include "core/base/file_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/arc_pack.h"
#include "tests/support/program_folder_fixture.h"
#include "tests/support/test_support.h"
#include "tools/pack_writer.h"

namespace {

// Reads the raw bytes without going through the file layer. Binary mode keeps line ends as stored,
// and a file that cannot be opened gives an empty string.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileLayerTest : public vstest::ProgramFolderTest {};

TEST_F(FileLayerTest, UpperCaseAndBaseNameRespectDoubleByteCharacters) {
  EXPECT_EQ(File_UpperCaseName("bg01.epa"), "BG01.EPA");
  EXPECT_EQ(File_UpperCaseName(""), "");
  EXPECT_EQ(File_UpperCaseName("\x83\x61x"), "\x83\x61X");  // trail byte 'a' kept
  EXPECT_EQ(File_UpperCaseName("\xB1z"), "\xB1Z");          // half-width kana: single byte
  EXPECT_STREQ(File_BaseName("graph\\sub\\a.epa"), "a.epa");
  EXPECT_STREQ(File_BaseName("graph/a.epa"), "a.epa");
  EXPECT_STREQ(File_BaseName("a.epa"), "a.epa");
  // Taking the last 0x5C byte as a separator would cut inside the character and return ".epa".
  EXPECT_STREQ(File_BaseName("graph\\\x95\x5C.epa"), "\x95\x5C.epa");  // 0x5C trail byte
}

TEST_F(FileLayerTest, FolderIndexOrderAndBaseNameLookup) {
  dir_.Write("graph/same.epa", "graph");
  dir_.Write("se/same.epa", "se");
  dir_.Write("voice/chara/sub/V0001.ogg", "voice");
  dir_.Write("se/a/dup.wav", "first in walk");
  dir_.Write("se/b/dup.wav", "second in walk");
  dir_.Write("bgm/\x8B\xC8\x83\x61.ogg", "sjis");
  Start();
  // There is no same.epa at the top of the program folder, so the base name decides, and graph
  // wins over se.
  EXPECT_EQ(Read(Path("same.epa")), "graph");
  // Subfolders below a registered folder do not count in the name: the file sits in
  // voice/chara/sub.
  EXPECT_EQ(Read(Path("voice\\v0001.OGG")), "voice");
  EXPECT_EQ(Read("v0001.ogg"), "voice");
  EXPECT_EQ(Read(Path("se\\DUP.wav")), "first in walk");
  EXPECT_EQ(Read(Path("bgm\\\x8B\xC8\x83\x61.OGG")), "sjis");
  EXPECT_EQ(Read(Path("bgm\\\x8B\xC8\x83\x41.ogg")), "<none>");  // other trail byte, other name

  char found[kFilePathMax];
  ASSERT_TRUE(File_FindLoose("x\\Same.EPA", found, sizeof found));
  EXPECT_EQ(std::string(found), dir_.path().string() + "/graph/same.epa");
  EXPECT_FALSE(File_FindLoose("same.epa", found, 8));  // never cut
}

TEST_F(FileLayerTest, RegisteringTwiceAndWithoutIndex) {
  EXPECT_FALSE(File_RegisterFolder("graph"));  // no index yet
  File_InitFolderIndex();
  dir_.Write("Graph/a.epa", "a");
  EXPECT_TRUE(File_RegisterFolder("GRAPH"));
  dir_.Write("Graph/b.epa", "b");
  EXPECT_TRUE(File_RegisterFolder("graph"));  // same folder: not walked again
  char found[kFilePathMax];
  EXPECT_TRUE(File_FindLoose("a.epa", found, sizeof found));
  EXPECT_FALSE(File_FindLoose("b.epa", found, sizeof found));
}

TEST_F(FileLayerTest, SymlinkLoopsDoNotHangTheIndex) {
  dir_.Write("graph/sub/pic.epa", "pic");
  // The link points back at its own ancestor, so a walk that follows links without remembering
  // visited folders would never end.
  std::filesystem::create_directory_symlink(dir_.path() / "graph", dir_.path() / "graph/sub/loop");
  std::filesystem::create_directory_symlink(dir_.path() / "graph/sub", dir_.path() / "graph/back");
  std::filesystem::create_symlink(dir_.path() / "graph/nothing", dir_.path() / "graph/dangling");
  Start();
  EXPECT_EQ(Read("pic.epa"), "pic");
}

TEST_F(FileLayerTest, DataNamesCannotLeaveTheProgramFolder) {
  vstest::TempDir outer;
  dir_.Write("game/graph/a.epa", "a");
  dir_.Write("secret.txt", "secret");
  // Moving the program folder one level down leaves secret.txt in the same temporary tree but just
  // outside the permitted part.
  File_SetProgramFolder((dir_.path() / "game").string().c_str());
  Start();
  EXPECT_EQ(Read(Path("graph\\a.epa")), "a");
  EXPECT_EQ(Read(Path("graph\\..\\..\\secret.txt")), "<none>");
  EXPECT_EQ(Read("..\\secret.txt"), "<none>");
  EXPECT_EQ(Read(Path("/../secret.txt")), "<none>");
  EXPECT_FALSE(File_Write(Path("..\\written.txt").c_str(), "x", 1));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "written.txt"));
}

// An absolute name from data or a script opens nothing outside the game's
// folders: only names below the program folder or the save folder map.
TEST_F(FileLayerTest, AbsoluteNamesOpenOnlyInsideTheGamesFolders) {
  vstest::TempDir outside, saves;
  outside.Write("secret.txt", "secret");
  outside.Write("thumb.gra", "THUMxxxxxxxxxxxx");
  saves.Write("slot.txt", "saved");
  dir_.Write("game/graph/a.epa", "a");
  File_SetProgramFolder((dir_.path() / "game").string().c_str());
  File_SetSaveFolder((saves.path().string() + "\\").c_str());
  Start();
  const std::string secret = (outside.path() / "secret.txt").string();
  EXPECT_EQ(Read(secret), "<none>");
  EXPECT_EQ(Read(secret, nullptr), "<none>");
  EXPECT_EQ(Read("/etc/hostname"), "<none>");
  std::string real;
  EXPECT_FALSE(File_ResolvePath(secret.c_str(), true, &real));
  EXPECT_FALSE(File_Write((outside.path() / "written.txt").string().c_str(), "x", 1));
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "written.txt"));
  // A ".gra" name from data that is absolute: not read either.
  EXPECT_EQ(Read((outside.path() / "thumb.gra").string()), "<none>");
  // The game's own folders still open by absolute name.
  EXPECT_EQ(Read(Path("graph/a.epa")), "a");
  EXPECT_EQ(Read(saves.path().string() + "/slot.txt"), "saved");
  // The name begins with the save folder and then climbs out, so comparing the start of the text
  // is not enough; the ".." has to be resolved first.
  EXPECT_EQ(Read(saves.path().string() + "/../" + outside.path().filename().string() + "/secret.txt"), "<none>");
  File_SetSaveFolder("");
  EXPECT_EQ(Read(saves.path().string() + "/slot.txt"), "<none>");
}

TEST_F(FileLayerTest, LoadWholeAddsFourZeroBytes) {
  dir_.Write("empty.txt", "");
  dir_.Write("text.txt", "abc");
  Start();
  uint32_t size = 99;
  // An empty file still gives a buffer, so a null result tells a failure apart from an empty file.
  uint8_t* data = File_LoadWhole(Path("empty.txt").c_str(), nullptr, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(std::memcmp(data, "\0\0\0\0", 4), 0);
  File_FreeWhole(data);
  data = File_LoadWhole(Path("TEXT.TXT").c_str(), nullptr, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 3u);
  // Seven bytes are compared, three of text and four zeros, though the reported size counts the
  // text alone.
  EXPECT_EQ(std::memcmp(data, "abc\0\0\0\0", 7), 0);
  File_FreeWhole(data);
  EXPECT_EQ(File_LoadWhole(nullptr, nullptr), nullptr);
  EXPECT_EQ(File_LoadWhole(Path("none.txt").c_str(), nullptr), nullptr);
}

TEST_F(FileLayerTest, NullAndClosedHandles) {
  char buf[4];
  EXPECT_FALSE(File_Read(nullptr, buf));
  EXPECT_FALSE(File_ReadBytes(nullptr, buf, 0, 1));
  EXPECT_EQ(File_Seek(nullptr, 0), 0);
  EXPECT_EQ(File_WaitRead(nullptr), 0);
  EXPECT_EQ(File_Open(nullptr, "archive.dat"), nullptr);
  EXPECT_EQ(File_Open("", "archive.dat"), nullptr);
}

TEST_F(FileLayerTest, ShortLooseReadFails) {
  dir_.Write("grow.bin", "12345678");
  Start();
  FileHandle* h = File_Open(Path("grow.bin").c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  // The file shrinks after the open: the read ends short and reports it.
  ASSERT_EQ(truncate((dir_.path() / "grow.bin").c_str(), 3), 0);
  char buf[8];
  EXPECT_FALSE(File_Read(h, buf));
  // File_Read takes no length and asks for the 8 bytes the file had at the open; only 3 are left
  // to deliver.
  EXPECT_EQ(h->requested, 8u);
  EXPECT_EQ(h->delivered, 3u);
  // The wait reports completion, not success: it returns 1 although the read came up short, so
  // callers must look at File_Read's result or at delivered.
  EXPECT_EQ(File_WaitRead(h), 1);
  File_Close(h);
}

TEST_F(FileLayerTest, WritesReplaceWholeFilesAndMatchExistingCase) {
  Start();
  dir_.Write("save/SAVE000.SAV", "old");
  // The file on disk is found without regard to case and keeps its spelling, so no second file
  // appears beside it.
  ASSERT_TRUE(File_Write(Path("save\\save000.sav").c_str(), "new data", 8));
  EXPECT_EQ(Slurp(dir_.path() / "save/SAVE000.SAV"), "new data");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "save/save000.sav"));

  ASSERT_TRUE(File_WriteTwoParts(Path("save\\thumb000.gra").c_str(), "HEAD", 4, "BODY!", 5));
  EXPECT_EQ(Slurp(dir_.path() / "save/thumb000.gra"), "HEADBODY!");

  ASSERT_TRUE(File_Append(Path("save\\log.txt").c_str(), "one", 3));  // a missing file is created
  ASSERT_TRUE(File_Append(Path("save\\LOG.TXT").c_str(), "two", 3));
  EXPECT_EQ(Slurp(dir_.path() / "save/log.txt"), "onetwo");

  // A null pointer is accepted when the length is 0, but not with the length of 5 further down.
  ASSERT_TRUE(File_Write(Path("empty.bin").c_str(), nullptr, 0));
  EXPECT_EQ(Slurp(dir_.path() / "empty.bin"), "");
  EXPECT_FALSE(File_Write(Path("nofolder\\x.bin").c_str(), "x", 1));
  EXPECT_FALSE(File_WriteTwoParts(Path("bad.bin").c_str(), "x", 1, nullptr, 5));
  // No temporary file is left behind.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().string().find(".vstmp"), std::string::npos) << e.path();
}

TEST_F(FileLayerTest, FailedWriteKeepsTheOldFile) {
  Start();
  dir_.Write("sys.dat", "precious");
  std::filesystem::create_directory(dir_.path() / "sys.dat.vstmp");  // the temporary cannot be created
  // Both forms of writing go through the temporary name, so both fail while a directory occupies
  // it, and sys.dat must not have been touched by then.
  EXPECT_FALSE(File_Write(Path("sys.dat").c_str(), "x", 1));
  EXPECT_FALSE(File_WriteTwoParts(Path("sys.dat").c_str(), "a", 1, "b", 1));
  EXPECT_EQ(Slurp(dir_.path() / "sys.dat"), "precious");
}

}  // namespace

namespace {

TEST_F(FileLayerTest, IndexKeysUtf8NamesByTheirShiftJisForm) {
  dir_.Write("voice/\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.ogg", "voice line");  // "テスト.ogg"
  Start();
  // The disk name is UTF-8 and the request Shift-JIS. The second bytes 0x65 and 0x67 are also the
  // codes of e and g, so upper-casing byte by byte would spoil the key; only the ending may be
  // folded.
  EXPECT_EQ(Read("\x83\x65\x83\x58\x83\x67.OGG"), "voice line");
}

}  // namespace

namespace {

TEST_F(FileLayerTest, SpecialFilesAreNoDataFiles) {
  dir_.Write("graph/keep.epa", "k");
  // Opening a FIFO for reading blocks until a writer comes, so a layer that did not check the file
  // type would hang here instead of failing.
  ASSERT_EQ(mkfifo((dir_.path() / "graph/pipe.epa").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir_.path() / "loose.dat").c_str(), 0600), 0);
  Start();
  // Neither the index nor a direct open waits on a FIFO that nobody writes.
  EXPECT_EQ(Read("pipe.epa"), "<none>");
  EXPECT_EQ(Read(Path("loose.dat")), "<none>");
  EXPECT_EQ(Read("keep.epa"), "k");
}

}  // namespace
