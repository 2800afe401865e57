// The system data against a real save folder: defaults, the round trip
// through "syssave.dat", the previous copy, damaged and foreign files.
#include "screens/sav_sysdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/cfg_config.h"
#include "core/base/clock_engine.h"
#include "core/base/sav_scramble.h"
#include "core/vm/vm_value.h"
#include "screens/sav_records.h"
#include "screens/scr_services.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks saving and loading of the system data by writing real files, dropping the memory state
// and comparing globals and flags after a reload. This layout asks for 2000 bank words, 100 read
// ids counted from 0 and 40 unlock indexes counted from 1. Flag blocks come in whole 32-bit words,
// so 100 ids take 4 words (16 bytes) and 40 names take 2 (8 bytes). Sav_LoadSystemData returns 1
// when a stored file was used and 0 when the defaults were, so a 0 here is not a failed start.
constexpr SystemDataLayout kLayout{2000, 100, 40};

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
  // vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The system data lives in process-wide globals, so each test gets its own temporary program
// folder and hands back defaults and the old folder at the end. The usual course of a test is
// load, SetSome, write, free, Scribble, load, then ExpectSome or ExpectDefaults.
class SysData : public testing::Test {
 protected:
  void SetUp() override {
    savedFolder_ = Cfg_GetProgramFolder();
    Cfg_SetProgramFolder(game_.path().string() + "/");
    // The save folder is set up again after each change of the program folder, here and in
    // TearDown, so that the two stay in step.
    Cfg_InitSaveFolder();
    std::memset(g_VarBank2, 0, sizeof g_VarBank2);
    fs::create_directories(game_.path() / "save");
  }
  void TearDown() override {
    Sav_FreeSystemData();
    Sav_SetSystemDefaults();
    Cfg_SetProgramFolder(savedFolder_);
    Cfg_InitSaveFolder();
  }
  fs::path Save(const std::string& name) const { return game_.path() / "save" / name; }

  // Words every test changes and checks.
  static void SetSome() {
    // Values sit at the edges of the layout: bank words 0 and 1999, read ids 0 and 99, unlock
    // indexes 1 and 40. A block cut short or shifted by one then shows up.
    g_VarBank2[0] = 11;
    g_VarBank2[1999] = -7;
    g_OptionWord = 0x10000010;
    g_BgmVolume = 1234;
    g_SeVolume = 0;
    g_TextStyleSetting = 80;
    g_MsgWinOpacity = 128;
    g_DuckingLevel = 3000;
    g_TotalPlayTime = PlayTime{5, 6789};
    g_SkipSetting = 0x81;
    g_Counters.counters[3] = 9;
    g_ScoreTables[2][99].best[1] = 77;
    const int32_t cursor[4] = {1, 2, 3, 4};
    Ui_SetSavedCursor(cursor);
    Sav_VoiceTableBytes()[1279] = 0x5A;
    Sav_SetReadFlag(0);
    Sav_SetReadFlag(99);
    Sav_SetUnlockFlag(1);
    Sav_SetUnlockFlag(40);
  }
  // Spoils live values between a free and a load, so that what the checks find there must come
  // from the load and not from leftover memory.
  static void Scribble() {
    std::memset(g_VarBank2, 0x33, sizeof g_VarBank2);
    g_OptionWord = g_BgmVolume = g_SeVolume = 0x33;
    g_Counters.counters[3] = 0;
  }
  static void ExpectSome() {
    EXPECT_EQ(g_VarBank2[0], 11);
    EXPECT_EQ(g_VarBank2[1999], -7);
    // SetSome never touches word 5 and Scribble fills it with 0x33333333, so a 0 here shows that
    // untouched words are restored as well.
    EXPECT_EQ(g_VarBank2[5], 0);
    EXPECT_EQ(g_OptionWord, 0x10000010u);
    EXPECT_EQ(g_BgmVolume, 1234);
    EXPECT_EQ(g_SeVolume, 0);
    EXPECT_EQ(g_TextStyleSetting, 80);
    EXPECT_EQ(g_MsgWinOpacity, 128);
    EXPECT_EQ(g_DuckingLevel, 3000);
    EXPECT_EQ(g_TotalPlayTime.hours, 5u);
    EXPECT_EQ(g_TotalPlayTime.ms, 6789u);
    EXPECT_EQ(g_SkipSetting, 0x81u);
    EXPECT_EQ(g_Counters.counters[3], 9u);
    EXPECT_EQ(g_ScoreTables[2][99].best[1], 77u);
    EXPECT_EQ(Ui_GetSavedCursor()[3], 4);
    EXPECT_EQ(Sav_VoiceTableBytes()[1279], 0x5A);
    EXPECT_TRUE(Sav_TestReadFlag(0));
    EXPECT_TRUE(Sav_TestReadFlag(99));
    // Id 98 is the neighbour of the set id 99; a flag written to the wrong bit would fail here.
    EXPECT_FALSE(Sav_TestReadFlag(98));
    EXPECT_TRUE(Sav_TestUnlockFlag(1));
    EXPECT_TRUE(Sav_TestUnlockFlag(40));
    EXPECT_FALSE(Sav_TestUnlockFlag(2));
  }
  static void ExpectDefaults() {
    EXPECT_EQ(g_OptionWord, 0x30B00000u);
    EXPECT_NE(g_OptionWord & kOptScreenEffects, 0u);
    EXPECT_EQ(g_BgmVolume, 8500);
    for (int32_t v : {g_VoiceVolume, g_SeVolume, g_SystemVoiceVolume, g_MovieVolume}) EXPECT_EQ(v, 10000);
    EXPECT_EQ(g_OptionWord2, 0x13u);
    EXPECT_EQ(g_BackgroundWord, 0x100u);
    EXPECT_EQ(g_TextStyleSetting, 50);
    EXPECT_EQ(g_TextSpeedWord, 1u);
    EXPECT_EQ(g_SkipSetting, 0x42u);
    EXPECT_EQ(g_MsgWinOpacity, 255);
    EXPECT_EQ(DisplayState, 1);
    EXPECT_EQ(g_MsgWinBarMask, 0x1F1Fu);
    EXPECT_EQ(g_VarBank2[0], 0);
    EXPECT_EQ(g_Counters.counters[3], 0u);
    EXPECT_EQ(Ui_GetSavedCursor()[0], -1);
    EXPECT_FALSE(Sav_TestReadFlag(0));
  }

  vstest::TempDir game_;
  std::string savedFolder_;
};

TEST_F(SysData, FirstStartUsesTheDefaultsAndWritesTheWholeScrambledBuffer) {
  EXPECT_EQ(Sav_LoadSystemData(kLayout), 0);
  ASSERT_TRUE(Sav_SystemDataLoaded());
  ExpectDefaults();
  EXPECT_EQ(g_PConfigWord, 0u);  // no "save\pconfig.dat": plain lines, textured glyphs
  ASSERT_EQ(Sav_WriteSystemData(), 1);
  const std::vector<uint8_t> file = ReadBytes(Save("syssave.dat"));
  // 32 + 8000 + R + U + 48428 with R = 16 (100 ids) and U = 8 (40 names).
  EXPECT_EQ(Sav_SystemDataSize(kLayout), 32u + 8000 + 16 + 8 + 48428);
  EXPECT_EQ(file.size(), Sav_ScrambledSize(Sav_SystemDataSize(kLayout)));
  std::vector<uint8_t> plain(Sav_UnscrambledSize(file.size()));
  ASSERT_TRUE(Sav_Unscramble(plain.data(), plain.size(), file.data(), file.size()));
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 16), "QXSYSDAT_Rev1.00");
  // The three block sizes follow the 16-byte tag as little-endian 32-bit values at bytes 16, 20
  // and 24. 8000 is 0x1F40, so bytes 16 and 17 hold 0x40 and 0x1F.
  EXPECT_EQ(plain[16] | plain[17] << 8, 8000);
  EXPECT_EQ(plain[20], 16);
  EXPECT_EQ(plain[24], 8);
  // The settings start with the window position; BGM volume is word 19.
  const size_t s = 32 + 8000 + 16 + 8;
  EXPECT_EQ(plain[s + 76] | plain[s + 77] << 8, 8500);
}

TEST_F(SysData, EverythingSurvivesARestart) {
  Sav_LoadSystemData(kLayout);
  SetSome();
  ASSERT_EQ(Sav_WriteSystemData(), 1);
  Sav_FreeSystemData();
  Scribble();
  EXPECT_EQ(Sav_LoadSystemData(kLayout), 1);
  ExpectSome();
}

TEST_F(SysData, TheTenthReadFlagWritesTheFileEvenForIdsAlreadyRead) {
  Sav_LoadSystemData(kLayout);
  // The same id is used each time, so the count that triggers the write runs over calls, not over
  // newly set flags.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Sav_SetReadFlag(5), 1);
  EXPECT_FALSE(fs::exists(Save("syssave.dat")));
  EXPECT_EQ(Sav_SetReadFlag(5), 1);
  EXPECT_TRUE(fs::exists(Save("syssave.dat")));
  EXPECT_EQ(Sav_SetReadFlag(100), 0);  // beyond the ids of the script
  EXPECT_EQ(Sav_SetUnlockFlag(0), 0);
  EXPECT_FALSE(Sav_TestUnlockFlag(0));
  EXPECT_EQ(Sav_SetUnlockFlag(41), 0);
}

TEST_F(SysData, AScriptWithOtherCountsKeepsTheFlagsThatFit) {
  Sav_LoadSystemData(kLayout);
  SetSome();
  ASSERT_EQ(Sav_WriteSystemData(), 1);
  Sav_FreeSystemData();
  // Fewer ids: id 99 no longer exists; more ids: the new ones read as unread.
  EXPECT_EQ(Sav_LoadSystemData({2000, 50, 300}), 1);
  EXPECT_TRUE(Sav_TestReadFlag(0));
  EXPECT_FALSE(Sav_TestReadFlag(99));
  EXPECT_TRUE(Sav_TestUnlockFlag(40));
  EXPECT_EQ(g_BgmVolume, 1234);
  Sav_FreeSystemData();
  // The load with 50 ids did not write the file back, so its read block still has the full 16
  // bytes. Id 4999 lies beyond them and must read as unread.
  EXPECT_EQ(Sav_LoadSystemData({2000, 5000, 40}), 1);
  EXPECT_TRUE(Sav_TestReadFlag(0));
  EXPECT_TRUE(Sav_TestReadFlag(99));  // the file still holds it
  EXPECT_FALSE(Sav_TestReadFlag(4999));
}

TEST_F(SysData, ADamagedFileFallsBackToThePreviousCopyThenToTheDefaults) {
  Sav_LoadSystemData(kLayout);
  SetSome();
  ASSERT_EQ(Sav_WriteSystemData(), 1);  // the copy that will be the previous one
  // The second write moves the file holding 1234 to the .bak name, so the two files differ in this
  // value and it tells which one was loaded.
  g_BgmVolume = 4321;
  ASSERT_EQ(Sav_WriteSystemData(), 1);
  ASSERT_TRUE(fs::exists(Save("syssave.dat.bak")));
  Sav_FreeSystemData();

  std::vector<uint8_t> main = ReadBytes(Save("syssave.dat"));
  // One flipped bit leaves the length unchanged, so the damage has to be found from the content.
  main[main.size() / 2] ^= 0x40;
  WriteBytes(Save("syssave.dat"), main);
  Scribble();
  EXPECT_EQ(Sav_LoadSystemData(kLayout), 1);
  EXPECT_EQ(g_BgmVolume, 1234);  // the previous copy
  EXPECT_TRUE(Sav_TestReadFlag(99));
  Sav_FreeSystemData();

  // The main file is still the damaged one from above. With the previous copy spoiled too, nothing
  // usable is left and the load returns 0.
  WriteBytes(Save("syssave.dat.bak"), std::vector<uint8_t>(100, 0xAB));
  Scribble();
  EXPECT_EQ(Sav_LoadSystemData(kLayout), 0);
  ExpectDefaults();
}

TEST_F(SysData, AnInterruptedWriteLeavesTheLastCompleteFileReadable) {
  Sav_LoadSystemData(kLayout);
  SetSome();
  ASSERT_EQ(Sav_WriteSystemData(), 1);
  // The disk fills up: the temporary file cannot be written.
  fs::create_directory(Save("syssave.dat.vstmp"));
  g_BgmVolume = 4321;
  EXPECT_EQ(Sav_WriteSystemData(), 0);
  fs::remove(Save("syssave.dat.vstmp"));
  Sav_FreeSystemData();
  Scribble();
  EXPECT_EQ(Sav_LoadSystemData(kLayout), 1);
  EXPECT_EQ(g_BgmVolume, 1234);

  // Killed after the old file became the previous copy and before the new
  // one took its name: the temporary file is half written and the main name
  // is gone.
  g_BgmVolume = 2222;
  ASSERT_EQ(Sav_WriteSystemData(), 1);
  // The rename replaces the older previous copy, which held 1234. Reading 2222 below therefore
  // means the renamed file was used, and not the 300 bytes under the temporary name.
  fs::rename(Save("syssave.dat"), Save("syssave.dat.bak"));
  WriteBytes(Save("syssave.dat.vstmp"), std::vector<uint8_t>(300, 1));
  Sav_FreeSystemData();
  Scribble();
  EXPECT_EQ(Sav_LoadSystemData(kLayout), 1);
  EXPECT_EQ(g_BgmVolume, 2222);
  // The next write replaces the leftover.
  EXPECT_EQ(Sav_WriteSystemData(), 1);
  EXPECT_FALSE(fs::exists(Save("syssave.dat.vstmp")));
}

// A plain image with the given header sizes, stored through the scrambler.
std::vector<uint8_t> Image(uint32_t s1, uint32_t s2, uint32_t s3, size_t plainSize) {
  // plainSize must cover at least the 28 bytes of tag and sizes written below. The rest stays
  // zero, so a test has to patch in the values it wants to see.
  std::vector<uint8_t> plain(plainSize, 0);
  std::memcpy(plain.data(), "QXSYSDAT_Rev1.00", 16);
  const uint32_t sizes[3] = {s1, s2, s3};
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 4; ++b) plain[16 + 4 * i + b] = static_cast<uint8_t>(sizes[i] >> (8 * b));
  std::vector<uint8_t> out(Sav_ScrambledSize(plain.size()));
  Sav_Scramble(plain.data(), out.data(), plain.size());
  return out;
}

TEST_F(SysData, FilesOfTheWrongShapeAreRefusedWithTheDefaults) {
  const size_t full = Sav_SystemDataSize(kLayout);
  // In the overflow row 0xFFFFFFF0 + 0xFFFFFFF0 + 0x40 is 0x200000020, which wraps to 32 in 32
  // bits. A sum kept in 32 bits would look small enough to fit the file.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"garbage", std::vector<uint8_t>(5000, 0x5A)},
      {"one byte short", [&] {
         std::vector<uint8_t> f = Image(8000, 16, 8, full);
         f.pop_back();
         return f;
       }()},
      {"blocks past the end", Image(8000, 16, 8, full - 300)},
      {"sizes that overflow 32 bits", Image(0xFFFFFFF0u, 0xFFFFFFF0u, 0x40, full)},
      {"huge block", Image(0x7FFFFFFF, 0, 0, full)},
      {"header only", Image(8000, 16, 8, 32)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is written directly and not through Sav_WriteSystemData, so no previous copy exists
    // and a refused file leads straight to the defaults.
    WriteBytes(Save("syssave.dat"), c.file);
    Scribble();
    EXPECT_EQ(Sav_LoadSystemData(kLayout), 0);
    ExpectDefaults();
    Sav_FreeSystemData();
  }
}

TEST_F(SysData, AFileOfAnotherLayoutTakesTheSmallerOfEachBlock) {
  // Bank block of 4 words and 1-byte flag blocks: words 0..3 and ids 0..7.
  std::vector<uint8_t> f = Image(16, 1, 1, 32 + 16 + 1 + 1 + 48428);
  // Image returns scrambled bytes, so the plain form is recovered, patched at known offsets and
  // scrambled again.
  std::vector<uint8_t> plain(Sav_UnscrambledSize(f.size()));
  ASSERT_TRUE(Sav_Unscramble(plain.data(), plain.size(), f.data(), f.size()));
  plain[32] = 9;          // bank word 0
  // Bit n of the read block is id n, so 0x81 marks ids 0 and 7. Unlock indexes start at 1, so bit
  // 1 in the next byte is index 2.
  plain[32 + 16] = 0x81;  // ids 0 and 7
  plain[32 + 17] = 0x02;  // file index 2
  const size_t s = 32 + 18;
  plain[s + 76] = 0x10;  // BGM volume 16
  f.assign(Sav_ScrambledSize(plain.size()), 0);
  Sav_Scramble(plain.data(), f.data(), plain.size());
  WriteBytes(Save("syssave.dat"), f);
  EXPECT_EQ(Sav_LoadSystemData(kLayout), 1);
  EXPECT_EQ(g_VarBank2[0], 9);
  EXPECT_TRUE(Sav_TestReadFlag(0));
  EXPECT_TRUE(Sav_TestReadFlag(7));
  // Id 8 is valid in the layout but lies past the single byte the file holds, so it must read as
  // unread.
  EXPECT_FALSE(Sav_TestReadFlag(8));
  EXPECT_TRUE(Sav_TestUnlockFlag(2));
  EXPECT_EQ(g_BgmVolume, 16);
}

TEST_F(SysData, TheMachineConfigurationWordIsReadRawAndNeverWritten) {
  fs::create_directories(Save("save"));
  WriteBytes(Save("save") / "pconfig.dat", {0x11, 0, 0, 0});
  Sav_LoadSystemData(kLayout);
  EXPECT_EQ(g_PConfigWord, 0x11u);
  Sav_FreeSystemData();
  // Two bytes cannot fill the 32-bit word. The result must be 0, not the 0x11 left by the load
  // before.
  WriteBytes(Save("save") / "pconfig.dat", {0x11, 0});  // too short
  Sav_LoadSystemData(kLayout);
  EXPECT_EQ(g_PConfigWord, 0u);
}

}  // namespace
