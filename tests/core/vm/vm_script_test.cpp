/*
 * Loads small script images into the VM and checks what its accessors return at and past their
 * limits. The VmScript tests build images in memory, through CScriptBuilder or as raw buffers for
 * Vm_SetScriptImages. The VmLoad tests assemble a script from text, put its three images on disk
 * and go through Vm_LoadScriptData. The loaded script is global state that the accessors read, so
 * a load has to come before the checks on it.
 */
#include <cstring>
#include <vector>

#include "core/base/data_keys.h"
#include "core/base/sys_util.h"
#include "tests/core/vm/vm_fixture.h"

namespace {

using namespace Asm;

class VmScript : public VmTest {};

TEST_F(VmScript, AccessorsAndBounds) {
  CScriptBuilder b;
  b.SetReadFlagCount(1234);
  b.SetFileFlagCount(56);
  const uint32_t t1 = b.TextOffset("hello");
  // Bytes above 0x7F have to come back unchanged, whatever the signedness of char.
  const uint32_t t2 = b.TextOffset("\x82\xa0\x82\xa2");
  EXPECT_EQ(b.TextOffset("hello"), t1);  // interned
  EXPECT_EQ(b.FileIndex("bg01"), 1u);
  EXPECT_EQ(b.FileIndex("se_click"), 2u);
  EXPECT_EQ(b.FileIndex("bg01"), 1u);
  b.Emit(0x01000101, {});
  Load(b);
  EXPECT_EQ(Vm_GetReadFlagCount(), 1234u);
  EXPECT_EQ(Vm_GetFileFlagCount(), 56u);
  EXPECT_STREQ(Vm_GetText(t1), "hello");
  EXPECT_STREQ(Vm_GetText(t2), "\x82\xa0\x82\xa2");
  // Offset 0 stands for no text, and the pool size is the first offset outside the pool.
  EXPECT_EQ(Vm_GetText(0), nullptr);
  EXPECT_EQ(Vm_GetText(g_TextPoolSize), nullptr);
  EXPECT_STREQ(Vm_GetFileName(2), "se_click");
  EXPECT_EQ(Vm_GetFileName(0), nullptr);
  EXPECT_EQ(Vm_GetFileName(-1), nullptr);
  EXPECT_EQ(Vm_GetFileName(3), nullptr);
  // The non-null start value proves that the call writes null: index 0 is accepted as no file,
  // while 3 is past the two names and fails.
  const char* p = reinterpret_cast<const char*>(1);
  EXPECT_TRUE(Vm_FileNameRef(0, &p));
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(Vm_FileNameRef(3, &p));
  EXPECT_FALSE(Vm_TextRef(0xFFFFFFFF, &p));
  // Code starts at byte 32 with a single instruction word, followed by the zero word at 36. So 40
  // is past the end, 28 lies before the code and 33 is not on a word boundary.
  EXPECT_EQ(Vm_JumpTarget(32), Vm_GetFirstInstruction());
  EXPECT_NE(Vm_JumpTarget(36), nullptr);  // the trailing zero word
  EXPECT_EQ(Vm_JumpTarget(40), nullptr);
  EXPECT_EQ(Vm_JumpTarget(28), nullptr);
  EXPECT_EQ(Vm_JumpTarget(33), nullptr);
}

TEST_F(VmScript, ImagesArePaddedAndNamesTerminated) {
  // A text pool whose last string has no terminator, and a name record of 32
  // bytes without a NUL: reads stop inside the loaded blocks.
  std::vector<uint8_t> scenario(36, 0);
  // 16 leading bytes, then two records of 32. The leading bytes are 'n' too, so the limit of two
  // names follows from the block's size.
  std::vector<uint8_t> names(16 + 64, 'n');
  std::vector<uint8_t> pool = {0, 'a', 'b', 'c'};
  std::vector<uint8_t> scrambled = pool;
  // XOR undoes itself, so descrambling plain text gives the scrambled form that the loader turns
  // back.
  File_XorDescramble(scrambled.data(), scrambled.size(), DataKeys::kTextPoolKey);
  ASSERT_EQ(Vm_SetScriptImages(scenario.data(), scenario.size(), names.data(), names.size(), scrambled.data(),
                               scrambled.size(), true),
            1);
  EXPECT_STREQ(Vm_GetText(1), "abc");
  EXPECT_EQ(std::strlen(Vm_GetFileName(1)), 31u);
  EXPECT_EQ(std::strlen(Vm_GetFileName(2)), 31u);
  EXPECT_EQ(Vm_GetFileName(3), nullptr);
  // Too short to hold a header: refused, nothing loaded.
  EXPECT_EQ(Vm_SetScriptImages(scenario.data(), 31, names.data(), names.size(), nullptr, 0, true), 0);
  // The refused call also drops the images loaded above, and stepping from a null instruction
  // stays null.
  EXPECT_EQ(Vm_GetFirstInstruction(), nullptr);
  EXPECT_EQ(Vm_Step(nullptr, &g_WaitState, &g_VmFlags), nullptr);
}

TEST_F(VmScript, FindResumePoint) {
  CScriptBuilder b;
  b.Emit(kOpAssign, {B1(0), Imm(1)});
  b.Emit(kOpSavePoint, {Raw(77)});
  b.Emit(kOpMessageLine, {Raw(0), Raw(0), Raw(0), Raw(500), Raw(0), Raw(0)});
  b.Emit(kOpMessageLine, {Raw(0), Raw(0), Raw(0), Raw(77), Raw(0), Raw(0)});
  Load(b);
  // Both the save point and the second message line carry 77, and the earlier one wins. It follows
  // the three-word assignment, hence 12 bytes past the start.
  EXPECT_EQ(IpOffsetOf(Vm_FindResumePoint(77)), 32 + 12);
  // The two-word save point adds 8 bytes; the message line is matched on its fourth operand.
  EXPECT_EQ(IpOffsetOf(Vm_FindResumePoint(500)), 32 + 12 + 8);
  EXPECT_EQ(Vm_FindResumePoint(0), nullptr);
  // 1 occurs only as the assignment's immediate, which must not count as a resume id.
  EXPECT_EQ(Vm_FindResumePoint(1), nullptr);
}

}  // namespace

#include "core/base/file_layer.h"
#include "tests/support/test_support.h"
#include "tools/pack_writer.h"

namespace {

// Written by the loadSystemData hook. SetUp zeroes them, so a value still at zero shows that the
// hook did not run.
uint32_t g_readFlags = 0, g_fileFlags = 0;
int32_t g_bankWords = 0;

class VmLoad : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    // Kept as a copy, because the folder setting outlives the test and TearDown has to restore it.
    previous_ = File_GetProgramFolder();
    File_SetProgramFolder(dir_.path().string().c_str());
    g_readFlags = g_fileFlags = 0;
    g_bankWords = 0;
    g_VmServices.loadSystemData = [](int32_t words, uint32_t readFlags, uint32_t fileFlags) {
      g_bankWords = words;
      g_readFlags = readFlags;
      g_fileFlags = fileFlags;
    };
    ASSERT_TRUE(ScriptAsm_AssembleText(".readflags 12\n.fileflags 3\nsaveinfo text\"packed\"\nend\n", &images_,
                                       &error_))
        << error_;
  }
  void TearDown() override {
    File_SetProgramFolder(previous_.c_str());
    VmTest::TearDown();
  }
  vstest::TempDir dir_;
  std::string previous_;
  ScriptImages images_;
  std::string error_;
};

TEST_F(VmLoad, LoadsLooseFilesAndHandsCountsToSystemData) {
  ASSERT_TRUE(ScriptAsm_WriteFiles(images_, dir_.path().string(), &error_)) << error_;
  ASSERT_EQ(Vm_LoadScriptData(), 1);
  EXPECT_EQ(g_bankWords, 2000);
  EXPECT_EQ(g_readFlags, 12u);
  EXPECT_EQ(g_fileFlags, 3u);
  const uint32_t* first = Vm_GetFirstInstruction();
  ASSERT_NE(first, nullptr);
  // Word 0 is the opcode; word 1 is its operand, the offset of the text in the pool.
  EXPECT_STREQ(Vm_GetText(first[1]), "packed");
}

TEST_F(VmLoad, LoadsFromTheDefaultPack) {
  // No loose files are written here, so the load can succeed only through the pack.
  std::vector<PackWriterEntry> entries = {{"scenario.dat", images_.scenario},
                                          {"filename.dat", images_.fileNames},
                                          {"textdata.bin", images_.textPool}};
  ASSERT_TRUE(PackWriter_WriteFile((dir_.path() / "archive.dat").string(), entries, 32, &error_)) << error_;
  ASSERT_EQ(Vm_LoadScriptData(), 1);
  EXPECT_STREQ(Vm_GetText(Vm_GetFirstInstruction()[1]), "packed");
}

TEST_F(VmLoad, MissingFileLoadsNothing) {
  ScriptImages partial = images_;
  ASSERT_TRUE(ScriptAsm_WriteFiles(partial, dir_.path().string(), &error_));
  // Two of the three files remain, yet the load fails as a whole and the hook is not called.
  std::filesystem::remove(dir_.path() / "textdata.bin");
  EXPECT_EQ(Vm_LoadScriptData(), 0);
  EXPECT_EQ(Vm_GetFirstInstruction(), nullptr);
  EXPECT_EQ(g_bankWords, 0);
}

}  // namespace
