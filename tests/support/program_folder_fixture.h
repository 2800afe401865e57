#pragma once
// A temporary program folder with the file layer started on it: the set-up
// shared by the pack and file-layer tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/base/arc_pack.h"
#include "core/base/file_layer.h"
#include "tests/support/test_support.h"

namespace vstest {

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = File_GetProgramFolder();
    File_SetProgramFolder(dir_.path().string().c_str());
    File_InitLock();
  }
  void TearDown() override {
    Arc_Shutdown();
    File_FreeFolderIndex();
    File_FreeLock();
    File_SetProgramFolder(saved_.c_str());
  }
  // Indexes the four data folders and opens the packs, as the game does at start.
  void Start() {
    File_InitFolderIndex();
    for (const char* f : {"graph", "se", "voice", "bgm"}) ASSERT_TRUE(File_RegisterFolder(f));
    ASSERT_TRUE(Arc_Init());
  }
  std::string Path(const std::string& rel) const { return File_GetProgramFolder() + rel; }
  // The text of name loaded through File_LoadWhole with pack as the default
  // pack, or "<none>".
  std::string Read(const std::string& name, const char* pack = "archive.dat") {
    uint32_t size = 0;
    uint8_t* data = File_LoadWhole(name.c_str(), pack, &size);
    if (!data) return "<none>";
    std::string s(reinterpret_cast<char*>(data), size);
    File_FreeWhole(data);
    return s;
  }

  TempDir dir_;
  std::string saved_;
};

}  // namespace vstest
