// docs/script-reference.md is the assembler's own table printed: it cannot
// drift from the names the assembler takes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"
#include "tools/script_mnemonics.h"

namespace {

TEST(ScriptReference, DocumentEqualsTheAssemblersTables) {
  // The document lies in docs, two levels above the test data folder.
  const auto path = vstest::DataDir().parent_path().parent_path() / "docs" / "script-reference.md";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  // Comparing inside EXPECT_TRUE keeps a failure to the hint below instead of printing both
  // documents.
  EXPECT_TRUE(text.str() == ScriptMnemonic_Reference())
      << "docs/script-reference.md is out of date: run  build/release/vs-scriptasm --reference > "
         "docs/script-reference.md";
}

TEST(ScriptReference, EveryNameAppearsWithItsWord) {
  const std::string ref = ScriptMnemonic_Reference();
  size_t groups = 0;
  const ScriptMnemonicGroup* g = ScriptMnemonic_Groups(&groups);
  for (size_t i = 0; i < groups; ++i) {
    for (size_t j = 0; j < g[i].count; ++j) {
      char row[128];
      // The backticks close the name, so motmove cannot be satisfied by the row of motmove.d, and
      // the word must follow in the next column as eight upper-case hex digits.
      std::snprintf(row, sizeof row, "| `%s` | 0x%08X |", g[i].entries[j].name, g[i].entries[j].opcode);
      EXPECT_NE(ref.find(row), std::string::npos) << row;
    }
  }
}

}  // namespace
