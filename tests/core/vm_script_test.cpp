/*
 * Covers the lookups on a loaded script: texts by pool offset, file names by index, jump targets
 * by byte offset and resume points by id. Each test loads its own images first, since the lookups
 * work on global state. Misses are expected to give null or false.
 */
#include <cstring>
#include <vector>

#include "core/data_keys.h"
#include "core/sys_util.h"
#include "tests/core/vm_fixture.h"

namespace {

using namespace Asm;

class VmScript : public VmTest {};

TEST_F(VmScript, AccessorsAndBounds) {
  CScriptBuilder b;
  b.SetReadFlagCount(1234);
  b.SetFileFlagCount(56);
  const uint32_t t1 = b.TextOffset("hello");
  const uint32_t t2 = b.TextOffset("\x82\xa0\x82\xa2");
  // Equal strings share one pool entry, and file names likewise keep their first index, counted
  // from 1.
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
  EXPECT_EQ(Vm_GetText(0), nullptr);
  EXPECT_EQ(Vm_GetText(g_TextPoolSize), nullptr);
  EXPECT_STREQ(Vm_GetFileName(2), "se_click");
  EXPECT_EQ(Vm_GetFileName(0), nullptr);
  EXPECT_EQ(Vm_GetFileName(-1), nullptr);
  EXPECT_EQ(Vm_GetFileName(3), nullptr);
  const char* p = reinterpret_cast<const char*>(1);
  // Success with a null name: index 0 is a valid way to name no file, unlike the out-of-range 3.
  EXPECT_TRUE(Vm_FileNameRef(0, &p));
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(Vm_FileNameRef(3, &p));
  EXPECT_FALSE(Vm_TextRef(0xFFFFFFFF, &p));
  // Jump targets are byte offsets that include the 32-byte header, and they must be word-aligned
  // and inside the image.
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
  std::vector<uint8_t> names(16 + 64, 'n');
  std::vector<uint8_t> pool = {0, 'a', 'b', 'c'};
  std::vector<uint8_t> scrambled = pool;
  File_XorDescramble(scrambled.data(), scrambled.size(), DataKeys::kTextPoolKey);
  ASSERT_EQ(Vm_SetScriptImages(scenario.data(), scenario.size(), names.data(), names.size(), scrambled.data(),
                               scrambled.size(), true),
            1);
  EXPECT_STREQ(Vm_GetText(1), "abc");
  // One of the 32 bytes goes to the terminator, which leaves 31 characters.
  EXPECT_EQ(std::strlen(Vm_GetFileName(1)), 31u);
  EXPECT_EQ(std::strlen(Vm_GetFileName(2)), 31u);
  EXPECT_EQ(Vm_GetFileName(3), nullptr);
  // Too short to hold a header: refused, nothing loaded.
  EXPECT_EQ(Vm_SetScriptImages(scenario.data(), 31, names.data(), names.size(), nullptr, 0, true), 0);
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
  // The search returns the first match in script order: 32 + 12 = 44 for the save point, although
  // a later message line has the same id.
  EXPECT_EQ(IpOffsetOf(Vm_FindResumePoint(77)), 32 + 12);
  EXPECT_EQ(IpOffsetOf(Vm_FindResumePoint(500)), 32 + 12 + 8);
  // 0 is never a match, even though message lines contain zero operands.
  EXPECT_EQ(Vm_FindResumePoint(0), nullptr);
  EXPECT_EQ(Vm_FindResumePoint(1), nullptr);
}

}  // namespace
