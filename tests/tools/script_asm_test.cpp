/*
 * Checks the script assembler from two sides: the builder, which takes opcodes and operands
 * directly, and the text form, which must give the same bytes for the same program. The builder
 * lets a label be used before it is defined and reports mistakes from Build, so the tests emit
 * first and then look at the three images: scenario, file names and scrambled text pool. One test
 * writes the images to disk and loads them into the engine's global script state. The mnemonic
 * tests hold the name table against the engine's registered ops and against raw opcode lines.
 */
#include "tools/script_asm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/base/data_keys.h"
#include "core/base/sys_util.h"
#include "core/app/ops_motion.h"
#include "core/app/ops_msg.h"
#include "core/app/ops_scene.h"
#include "core/app/ops_sprite.h"
#include "core/app/vm_op_groups.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "tests/support/test_support.h"
#include "tools/script_mnemonics.h"
#include "tools/tool_common.h"

namespace {

using namespace Asm;

// The position is a byte offset, not a word index, and memcpy makes the read independent of
// alignment. The range is not checked, so at + 4 must not pass the end of the buffer.
uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(ScriptAsm, BuilderLaysOutTheThreeFiles) {
  CScriptBuilder b;
  b.SetReadFlagCount(9);
  b.SetFileFlagCount(3);
  b.Label("top");
  // The low byte of an opcode is the instruction's length in words, opcode included: 0x02000203
  // ends in 3, so it takes two operands.
  b.Emit(0x02000203, {B1(10), Imm(-1)});
  // sub is defined further down, so this operand can only be filled in once that label's place is
  // known.
  b.Emit(0x01000302, {LabelAt("sub")});
  b.Emit(0x01008002, {LabelRel("top")});
  b.Label("sub");
  b.Emit(0x01001302, {LabelImm("top")});
  // The second byte, 0x5C, is also the ASCII backslash; the builder has to store it as it is and
  // not read it as an escape.
  b.Emit(0x01002303, {File("save"), Text("\x83\x5c\x83\x74\x83\x67")});
  b.Emit(0x01000B02, {Res()});
  ScriptImages out;
  std::string error;
  ASSERT_TRUE(b.Build(&out, &error)) << error;
  const auto& s = out.scenario;
  // 32 bytes of header, 14 words for the six instructions and one closing zero word make 92 bytes.
  // Stopping here on a wrong size keeps the reads below inside the buffer.
  ASSERT_EQ(s.size(), 32u + 4 * (3 + 2 + 2 + 2 + 3 + 2 + 1));
  EXPECT_EQ(WordAt(s, 12), 9u);
  EXPECT_EQ(WordAt(s, 32), 0x02000203u);
  // A variable operand has its bank in the top four bits and its index below, so B1(10) is
  // 0x1000000A. An immediate keeps only its low 28 bits, so -1 becomes 0x0FFFFFFF.
  EXPECT_EQ(WordAt(s, 36), 0x1000000Au);
  EXPECT_EQ(WordAt(s, 40), 0x0FFFFFFFu);
  EXPECT_EQ(WordAt(s, 48), 32u + 28);                        // sub
  // Relative jumps count words while absolute ones hold byte offsets: the next instruction starts
  // at 60 and top is at 32, so -28 bytes gives -7.
  EXPECT_EQ(static_cast<int32_t>(WordAt(s, 56)), -7);        // top from the next instruction
  EXPECT_EQ(WordAt(s, 64), 32u);                             // immediate holding top's offset
  EXPECT_EQ(WordAt(s, 72), 1u);                              // file index
  EXPECT_EQ(WordAt(s, 76), 1u);                              // text offset (after the leading zero)
  EXPECT_EQ(WordAt(s, 84), 0x40000000u);
  EXPECT_EQ(WordAt(s, s.size() - 4), 0u);                    // trailing zero word
  EXPECT_EQ(WordAt(out.fileNames, 12), 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.fileNames.data() + 16), "save");
  // Descrambling changes the buffer in place, so it is done on a copy.
  std::vector<uint8_t> pool = out.textPool;
  File_XorDescramble(pool.data(), pool.size(), DataKeys::kTextPoolKey);
  EXPECT_EQ(pool[0], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(pool.data() + 1), "\x83\x5c\x83\x74\x83\x67");
}

TEST(ScriptAsm, BuilderErrors) {
  struct Case {
    const char* name;
    void (*build)(CScriptBuilder&);
    const char* expect;
  } cases[] = {
      {"length mismatch", [](CScriptBuilder& b) { b.Emit(0x02000203, {B1(0)}); }, "operands"},
      {"undefined label", [](CScriptBuilder& b) { b.Emit(0x01000202, {LabelAt("nowhere")}); }, "nowhere"},
      {"label twice",
       [](CScriptBuilder& b) {
         b.Label("x");
         b.Label("x");
       },
       "twice"},
      {"immediate too large", [](CScriptBuilder& b) { b.Emit(0x01000B02, {Imm(1 << 27)}); }, "28 bits"},
      {"long file name", [](CScriptBuilder& b) { b.Emit(0x01002303, {File(std::string(32, 'f')), Raw(0)}); }, "31"},
  };
  // The values sit just past their limits: 1 << 27 is one more than the largest signed 28-bit
  // number, and the name has 32 characters where 31 are allowed. Raw(0) fills that instruction's
  // second operand, so the name is the only thing wrong with it.
  for (const Case& c : cases) {
    CScriptBuilder b;
    c.build(b);
    ScriptImages out;
    std::string error;
    EXPECT_FALSE(b.Build(&out, &error)) << c.name;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
  }
}

// The same program is built both ways and compared byte for byte. In the text, @ stands for
// LabelAt, ~ for LabelRel and # for LabelImm.
TEST(ScriptAsm, TextFormMatchesBuilder) {
  ScriptImages fromText;
  std::string error;
  ASSERT_TRUE(ScriptAsm_AssembleText(R"(
    .readflags 4
    top:  add b1[10], -1          ; comment
          call @sub
          jrel ~top
    sub:  levelcall #top
          openfolder file"save", text"セーブ"
          setres res
  )",
                                     &fromText, &error))
      << error;
  CScriptBuilder b;
  b.SetReadFlagCount(4);
  b.Label("top");
  b.Emit(0x02000203, {B1(10), Imm(-1)});
  b.Emit(0x01000302, {LabelAt("sub")});
  b.Emit(0x01008002, {LabelRel("top")});
  b.Label("sub");
  b.Emit(0x01001302, {LabelImm("top")});
  // The builder takes text as finished bytes, while the assembler must turn the three characters
  // in the source above into these six.
  b.Emit(0x01002303, {File("save"), Text("\x83\x5a\x81\x5b\x83\x75")});
  b.Emit(0x01000B02, {Res()});
  ScriptImages fromBuilder;
  ASSERT_TRUE(b.Build(&fromBuilder, &error)) << error;
  EXPECT_EQ(fromText.scenario, fromBuilder.scenario);
  EXPECT_EQ(fromText.fileNames, fromBuilder.fileNames);
  EXPECT_EQ(fromText.textPool, fromBuilder.textPool);
}

TEST(ScriptAsm, TextKeepsTheTextLayersEscapeCodes) {
  ScriptImages out;
  std::string error;
  ASSERT_TRUE(ScriptAsm_AssembleText(R"(saveinfo text"a\nb\F1 \"q\" \\")", &out, &error)) << error;
  std::vector<uint8_t> pool = out.textPool;
  File_XorDescramble(pool.data(), pool.size(), DataKeys::kTextPoolKey);
  EXPECT_STREQ(reinterpret_cast<const char*>(pool.data() + 1), R"(a\nb\F1 "q" \)");
}

TEST(ScriptAsm, TextFormErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* expect;
  } cases[] = {
      {"nop\nfrobnicate 1\n", "line 2: unknown instruction"},
      {"add b1[0]\n", "line 1: add takes 2 operands"},
      {"setres 0x8000000\n", "28 bits"},
      {"setres b4[1]\n", "bad operand"},
      {"saveinfo text\"open\n", "unterminated"},
      {"jump @gone\n", "undefined label"},
      {"op 0x7F000002 1 2\n", "takes 1 operands"},
      {"1x: nop\n", "bad label"},
  };
  // With op, the operand count comes from the opcode alone: 0x7F000002 ends in 2, leaving room for
  // one operand, so the second is refused.
  for (const Case& c : cases) {
    ScriptImages out;
    std::string error;
    EXPECT_FALSE(ScriptAsm_AssembleText(c.source, &out, &error)) << c.source;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.source << " -> " << error;
  }
  ScriptImages out;
  std::string error;
  // An opcode without a mnemonic is accepted as long as its operands fit. It takes bytes 32 to 43,
  // and the words line then places 0 at 44 and 0xFFFFFFFF at 48 with no opcode of its own.
  EXPECT_TRUE(ScriptAsm_AssembleText("op 0x7F000003 =1 b3[2]\nwords 0 0xFFFFFFFF\n", &out, &error)) << error;
  EXPECT_EQ(WordAt(out.scenario, 32), 0x7F000003u);
  EXPECT_EQ(WordAt(out.scenario, 40), 0x30000002u);
  EXPECT_EQ(WordAt(out.scenario, 48), 0xFFFFFFFFu);
}

TEST(ScriptAsm, WritesFilesThatTheEngineLoads) {
  vstest::TempDir dir;
  ScriptImages images;
  std::string error;
  ASSERT_TRUE(ScriptAsm_AssembleText("saveinfo text\"hi\"\nend\n", &images, &error)) << error;
  ASSERT_TRUE(ScriptAsm_WriteFiles(images, dir.path().string(), &error)) << error;
  std::vector<unsigned char> scenario, names, text;
  ASSERT_TRUE(Tool::ReadFile((dir.path() / "scenario.dat").string(), scenario));
  ASSERT_TRUE(Tool::ReadFile((dir.path() / "filename.dat").string(), names));
  ASSERT_TRUE(Tool::ReadFile((dir.path() / "textdata.bin").string(), text));
  ASSERT_EQ(Vm_SetScriptImages(scenario.data(), scenario.size(), names.data(), names.size(), text.data(), text.size(),
                               true),
            1);
  // saveinfo is the first instruction, at byte 32, so its text operand is the word at 36.
  EXPECT_STREQ(Vm_GetText(WordAt(scenario, 36)), "hi");
  // The script data is global to the engine; it is released while the three buffers handed over
  // above still exist.
  Vm_FreeScriptData();
}

TEST(ScriptMnemonics, EveryNameIsOneRegisteredWord) {
  // Starting from an empty op table means that only what Vm_InstallOpGroups registers can satisfy
  // the lookups below.
  Vm_ClearOps();
  Vm_InstallOpGroups();
  // Both sets live outside the group loop, so a name or word repeated in a different group is
  // caught too.
  std::set<std::string> names;
  std::set<uint32_t> words;
  size_t groups = 0;
  const ScriptMnemonicGroup* g = ScriptMnemonic_Groups(&groups);
  // Without a lower bound, an empty table would pass every check in the loop.
  ASSERT_GE(groups, 7u);
  for (size_t gi = 0; gi < groups; ++gi) {
    EXPECT_GT(g[gi].count, 0u) << g[gi].title;
    for (size_t i = 0; i < g[gi].count; ++i) {
      const ScriptMnemonic& m = g[gi].entries[i];
      SCOPED_TRACE(std::string(g[gi].title) + ": " + m.name);
      EXPECT_NE(Vm_FindOp(m.opcode), nullptr) << std::hex << m.opcode;
      EXPECT_TRUE(names.insert(m.name).second) << "name given twice";
      EXPECT_TRUE(words.insert(m.opcode).second) << "word named twice";
      // The assembler's own words and operand forms are never instruction names.
      for (const char* reserved : {"op", "words", "res", ".readflags", ".fileflags"}) EXPECT_STRNE(m.name, reserved);
      uint32_t found = 0;
      EXPECT_TRUE(ScriptMnemonic_Find(m.name, &found));
      EXPECT_EQ(found, m.opcode);
    }
  }
  Vm_ClearOps();
}

TEST(ScriptMnemonics, GroupNamesAssembleToTheEngineWords) {
  struct Case {
    const char* named;
    const char* raw;
  } cases[] = {
      {"spradd 2, file\"chara01\", 3", "op 0x04000004 2, file\"chara01\", 3"},
      {"sprclone.flags 5, 2, 0, 1", "op 0x04001705 5, 2, 0, 1"},
      {"txtput 40, text\"hi\"", "op 0x03000303 40, text\"hi\""},
      {"motmove 0, 2, -240, 0", "op 0x04010205 0, 2, -240, 0"},
      {"motmove.d 0, 2, -240, 0, 700", "op 0x04010206 0, 2, -240, 0, 700"},
      {"motshake.d 0, 1, 12, 400, 12, 90, 0, 1000", "op 0x04010809 0, 1, 12, 400, 12, 90, 0, 1000"},
      {"msg =0, text\"Ren\", text\"Hello.\", =11, =0x10000, 1",
       "op 0x80000307 =0, text\"Ren\", text\"Hello.\", =11, =0x10000, 1"},
      {"winstyle 0, 0, 1, 1", "op 0xF0040005 0, 0, 1, 1"},
      {"rule file\"rule_iris\", 1500, 0", "op 0x80010604 file\"rule_iris\", 1500, 0"},
      {"wipe.alt 1, 800, 0", "op 0xff010004 1, 800, 0"},
  };
  for (const Case& c : cases) {
    ScriptImages named, raw;
    std::string error;
    ASSERT_TRUE(ScriptAsm_AssembleText(c.named, &named, &error)) << c.named << ": " << error;
    ASSERT_TRUE(ScriptAsm_AssembleText(c.raw, &raw, &error)) << c.raw << ": " << error;
    EXPECT_EQ(named.scenario, raw.scenario) << c.named;
    EXPECT_EQ(named.fileNames, raw.fileNames) << c.named;
    EXPECT_EQ(named.textPool, raw.textPool) << c.named;
  }
  // The expected word comes from the engine's own constant and long-form helper, which ties the .d
  // suffix to the engine and not to a number repeated here.
  EXPECT_EQ(WordAt([] {
              ScriptImages o;
              std::string e;
              ScriptAsm_AssembleText("motalpha.d 1, 2, -200, 700", &o, &e);
              return o.scenario;
            }(),
                   32),
            OpsMotion_Long(kOpMotionAlpha));
  // The short and long forms are told apart by the operand count.
  ScriptImages out;
  std::string error;
  // Five operands would fit motmove.d, but the assembler must refuse them here and not switch
  // forms silently.
  EXPECT_FALSE(ScriptAsm_AssembleText("motmove 0, 2, -240, 0, 700", &out, &error));
  EXPECT_NE(error.find("motmove takes 4 operands"), std::string::npos) << error;
}

}  // namespace
