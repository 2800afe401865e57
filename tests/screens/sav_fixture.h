#pragma once
// The set-up the save tests share: a temporary game folder as the program
// folder with its save folder, the interpreter's call stack and jump
// handlers, and empty save buffers; all of it freed and the program folder
// put back afterwards.
#include <gtest/gtest.h>

#include <string>

#include "core/base/cfg_config.h"
#include "core/vm/vm_callstack.h"
#include "screens/sav_snapshot.h"
#include "tests/support/test_support.h"

namespace savtest {

class SaveFolderTest : public ::testing::Test {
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
    Cfg_SetProgramFolder(saved_);
    Cfg_InitSaveFolder();
  }

  vstest::TempDir game_;
  std::string saved_;
};

}  // namespace savtest
