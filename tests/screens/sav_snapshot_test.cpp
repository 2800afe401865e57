#include "screens/sav_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/cfg_config.h"
#include "core/base/clock_engine.h"
#include "core/vm/vm_callstack.h"
#include "screens/sav_records.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class Snapshot : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = Cfg_GetProgramFolder();
    Cfg_SetProgramFolder(game_.path().string() + "/");
    Cfg_InitSaveFolder();
    ASSERT_EQ(Vm_InitCallStack(), 1);
    ASSERT_EQ(Vm_InitJumpHandlers(), 1);
    Sav_ResetSaveBuffers();
  }
  void TearDown() override {
    Sav_FreeSaveBuffers();
    Vm_FreeJumpHandlers();
    Vm_FreeCallStack();
    g_Progress = ProgressRecord{};
    g_GamePlayTime = PlayTime{0, 0};
    Cfg_SetProgramFolder(saved_);
    Cfg_InitSaveFolder();
  }
  vstest::TempDir game_;
  std::string saved_;
};

TEST_F(Snapshot, SavingWritesThePlayTimeOfTheMomentAndTheQuickSaveHasNoBacklog) {
  EXPECT_EQ(Sav_WriteSave(3), 0);  // nothing built yet
  ASSERT_EQ(Sav_BuildSnapshot(7), 1);
  const size_t size = Sav_Snapshot().size();
  EXPECT_TRUE(Sav_ValidateSnapshot(Sav_Snapshot().data(), size));
  g_GamePlayTime = PlayTime{4, 123};
  Sav_SetProgressLevel(3);
  ASSERT_EQ(Sav_WriteSave(3), 1);
  ASSERT_EQ(Sav_WriteSave(1500), 1);
  uint32_t time[2] = {};
  ASSERT_EQ(Sav_ReadSlotPart(3, time, 6), 1);
  EXPECT_EQ(time[0], 123u);
  EXPECT_EQ(time[1], 4u);
  uint8_t progress[kProgressRecordBytes];
  ASSERT_EQ(Sav_ReadSlotPart(3, progress, 7), 1);
  EXPECT_EQ(progress[12], 3);
  EXPECT_EQ(fs::file_size(game_.path() / "save" / "qsave.sav"), size);
  EXPECT_GE(fs::file_size(game_.path() / "save" / "save003.sav"), size);
  EXPECT_EQ(Sav_ReadSlotPart(3, time, 99), 1);  // another part copies nothing

  std::vector<uint8_t> blob;
  ASSERT_TRUE(Sav_CopyExtraBlob(&blob));
  ASSERT_EQ(blob.size(), size + 4);
  for (size_t i = size - 4; i < blob.size(); ++i) EXPECT_EQ(blob[i], 0) << i;
}

TEST_F(Snapshot, EveryCutOfAValidSnapshotIsRefused) {
  ASSERT_EQ(Sav_BuildSnapshot(1), 1);
  const std::vector<uint8_t> s = Sav_Snapshot();
  for (size_t cut = 0; cut < s.size(); cut += 97) EXPECT_FALSE(Sav_ValidateSnapshot(s.data(), cut)) << cut;
  EXPECT_FALSE(Sav_ValidateSnapshot(s.data(), s.size() - 1));
  EXPECT_TRUE(Sav_ValidateSnapshot(s.data(), s.size()));
  EXPECT_FALSE(Sav_ValidateSnapshot(nullptr, 0));
}

}  // namespace
