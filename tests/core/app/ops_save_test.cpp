// Save slots through the real interpreter and the real save folder: the
// snapshot taken at a save point, the slot file, loading it back onto the
// resume point, slot queries, copies and deletes, refusal of damaged slots,
// and the record words of group 0xf009.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app/blog_level.h"
#include "core/base/cfg_config.h"
#include "core/app/ops_save.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_text.h"
#include "screens/scr_services.h"
#include "tests/core/vm/vm_fixture.h"
#include "tests/support/test_support.h"

namespace ops_save_test {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A save point, a few words of state, the save, then a marker.
constexpr const char kSaveScript[] =
    "  set b1[3], 77\n"
    "  set b3[1999], -4\n"
    "  op 0x01030D02 =42\n"  // the save point (its id is an immediate)
    "  add b1[4], 1\n"
    "  op 0x01030002 3\n"
    "  op 0x01030002 1000\n"
    "  waitinput\n";

class OpsSave : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    savedFolder_ = Cfg_GetProgramFolder();
    Cfg_SetProgramFolder(game_.path().string() + "/");
    Cfg_InitSaveFolder();
    Sav_ResetSaveBuffers();
    App_WireSaveData();
  }
  void TearDown() override {
    Sav_FreeSaveBuffers();
    Sav_ClearStageRecords();
    g_Progress = ProgressRecord{};
    Cfg_SetProgramFolder(savedFolder_);
    Cfg_InitSaveFolder();
    VmTest::TearDown();
  }
  fs::path Save(const std::string& name) const { return game_.path() / "save" / name; }
  void SaveOnce() {
    LoadText(kSaveScript);
    ASSERT_FALSE(Run());
    ASSERT_TRUE(fs::exists(Save("save003.sav")));
    ASSERT_TRUE(fs::exists(Save("qsave.sav")));
  }

  vstest::TempDir game_;
  std::string savedFolder_;
  CRecordingMessageBox boxes_;
  CScopedMessageBoxService scope_{&boxes_};
};

TEST_F(OpsSave, ALoadResumesAtTheSavePointWithTheSavedVariables) {
  g_GamePlayTime = PlayTime{2, 500};
  StageRecord r{};
  r.w[kStageSumA] = 9;
  Sav_StoreStageRecord(5, r);
  Sav_AddProgressItem(31);
  SaveOnce();
  EXPECT_EQ(g_VarBank1[4], 1);

  // A later state, then the load: bank 1 and 3, the records and the play time
  // come back; the script goes on after the save point.
  std::memset(g_VarBank1, 0, sizeof g_VarBank1);
  g_VarBank3[1999] = 0;
  Sav_ClearStageRecords();
  Sav_ClearProgress();
  g_GamePlayTime = PlayTime{9, 9};
  // The load comes first; the save point with id 42 stands after it.
  LoadText(std::string("  op 0x01030102 3\n  set b1[9], 1\n  waitinput\n") + kSaveScript);
  ASSERT_FALSE(Run());  // the load, the resume at the save point, the saves, the wait
  EXPECT_EQ(g_VarBank1[3], 77);
  EXPECT_EQ(g_VarBank1[4], 1);  // 0 at the save point, then the resumed script added one
  EXPECT_EQ(g_VarBank1[9], 0);  // the line after the load was not reached
  EXPECT_EQ(g_VarBank3[1999], -4);
  EXPECT_EQ(g_StageRecords[1].w[kStageSumA], 9);
  EXPECT_EQ(Sav_GetProgressItem(0), 31);
  EXPECT_EQ(g_GamePlayTime.hours, 2u);  // the play time of the game that was saved
  EXPECT_EQ(g_GamePlayTime.ms, 500u);
  EXPECT_TRUE(boxes_.calls.empty());
}

TEST_F(OpsSave, SlotQueriesCopiesAndDeletes) {
  LoadText("op 0x01030301\nset b1[0], res\nop 0x01030202 3\nset b1[1], res\nwaitinput\n");
  ASSERT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], -1);  // no numbered slot yet
  EXPECT_EQ(g_VarBank1[1], 0);
  SaveOnce();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  LoadText(
      "op 0x01031303 3, 7\nset b1[0], res\n"      // copy 3 -> 7 (the newest file now)
      "op 0x01030301\nset b1[1], res\n"
      "op 0x01031503 0, 5\nset b1[2], res\n"      // newest below 5: slot 3
      "op 0x01031503 8, 20\nset b1[3], res\n"     // none
      "op 0x01031402 7\nset b1[4], res\n"
      "op 0x01031402 7\nset b1[5], res\n"         // already gone
      "op 0x01030202 1200\nset b1[6], res\n"      // every slot from 1000 is the quick save
      "op 0x01031303 50, 51\nset b1[7], res\n"    // nothing to copy
      "waitinput\n");
  ASSERT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_VarBank1[1], 7);
  EXPECT_EQ(g_VarBank1[2], 3);
  EXPECT_EQ(g_VarBank1[3], -1);
  EXPECT_EQ(g_VarBank1[4], 1);
  EXPECT_EQ(g_VarBank1[5], 0);
  EXPECT_EQ(g_VarBank1[6], 1);
  EXPECT_EQ(g_VarBank1[7], 0);
  EXPECT_EQ(Sav_SlotFileName(3), "save003.sav");
  EXPECT_EQ(Sav_SlotFileName(1999), "qsave.sav");
  EXPECT_EQ(Sav_ThumbFileName(10), "thumb010.gra");
  const uint8_t* h = Sav_ThumbHeader();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "THUM");
  EXPECT_EQ(h[8] | h[9] << 8, 1024);
  EXPECT_EQ(h[12] | h[13] << 8, 614);
}

TEST_F(OpsSave, SlotPartsAndTheBankOneLoad) {
  std::strcpy(g_SaveInfoText, "Chapter 2");
  g_ScriptRegisters[6] = 3;
  SaveOnce();
  char caption[256];
  ASSERT_EQ(Sav_ReadSlotPart(3, caption, 1), 1);
  EXPECT_STREQ(caption, "Chapter 2");
  int32_t regs[8];
  ASSERT_EQ(Sav_ReadSlotPart(3, regs, 2), 1);
  EXPECT_EQ(regs[6], 3);
  int32_t id = 0;
  ASSERT_EQ(Sav_ReadSlotPart(3, &id, 4), 1);
  EXPECT_EQ(id, 42);
  EXPECT_EQ(Sav_ReadSlotPart(8, &id, 4), 0);
  g_VarBank1[3] = 0;
  LoadText("op 0x01030A02 3\nwaitinput\n");
  ASSERT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[3], 77);
}

TEST_F(OpsSave, ADamagedSlotIsRefusedWholeAndTheGameGoesOn) {
  SaveOnce();
  const std::vector<uint8_t> good = ReadBytes(Save("save003.sav"));
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"scene size past the end", [&] {
         std::vector<uint8_t> f = good;
         f[3] = 0x7F;
         return f;
       }()},
      {"too many call frames", [&] {
         std::vector<uint8_t> f = good;
         const size_t at = 8 + (f[0] | f[1] << 8) + (f[4] | f[5] << 8) + kSaveBodyBytes;
         f[at + 2] = 0x10;
         return f;
       }()},
      {"no terminator", std::vector<uint8_t>(good.begin(), good.end() - 4 - 4)},
      {"garbage", std::vector<uint8_t>(30000, 0xFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Save("save003.sav"), c.file);
    boxes_.calls.clear();
    std::memset(g_VarBank1, 0, sizeof g_VarBank1);
    g_VarBank1[3] = 5;
    ASSERT_EQ(Vm_PushCall(0, kWaitNone, 0, 0), 1);  // a frame the load would have popped
    LoadText("op 0x01030102 3\nset b1[9], 1\nwaitinput\n");
    ASSERT_FALSE(Run());
    EXPECT_EQ(g_VarBank1[3], 5);
    EXPECT_EQ(g_VarBank1[9], 1);  // the script went on
    EXPECT_EQ(Vm_GetCallDepth(), 1);
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_EQ(Plat_SjisToUtf8Lenient(boxes_.calls[0].text), kLoadRefusedText);
    Vm_ClearCallStack();
  }
}

TEST_F(OpsSave, AnInterruptedSaveLeavesTheOldSlotLoadable) {
  SaveOnce();
  fs::create_directory(Save("save003.sav.vstmp"));  // the disk is full
  g_VarBank1[3] = 1;
  LoadText("op 0x01030D02 =42\nop 0x01030002 3\nwaitinput\n");
  ASSERT_FALSE(Run());
  fs::remove(Save("save003.sav.vstmp"));
  const std::vector<uint8_t> file = ReadBytes(Save("save003.sav"));
  EXPECT_TRUE(Sav_ValidateSnapshot(file.data(), file.size()));
  g_VarBank1[3] = 0;
  ASSERT_EQ(Sav_ReadSlotPart(3, nullptr, 3), 1);
  EXPECT_EQ(g_VarBank1[3], 77);
}

TEST_F(OpsSave, RecordWordsReadTheCountersIntoEitherBank) {
  for (int c = 0; c < 34; ++c) Sav_CountEvent(c);
  Sav_CountEvent(7);
  Sav_SetRecordFlagC();
  LoadText(
      "takeallcounted 0, 10\ntakeallcounted 1, 10\n"
      "recflagc 1, 11\nrecflaga 0, 11\n"
      "recflagb 0, 2000\nrecflagb 5, 0\n"  // outside the bank, another selector: nothing
      "getcounter 7\nset b1[12], res\ngetcounter 35\nset b1[13], res\n"
      "waitinput\n");
  g_VarBank2[11] = 9;
  ASSERT_FALSE(Run());
  EXPECT_EQ(g_VarBank2[10], 1);
  EXPECT_EQ(g_VarBank1[10], 0);  // taken by the first
  EXPECT_EQ(g_VarBank1[11], 1);
  EXPECT_EQ(g_VarBank2[11], 0);
  EXPECT_EQ(g_VarBank1[12], 2);
  EXPECT_EQ(g_VarBank1[13], 0);
  Sav_ClearScoresAndCounters();
}

}  // namespace ops_save_test
