#pragma once
// The script assembler's instruction names, one table per instruction group.
//
// Each name stands for one whole opcode word, length byte included, so a
// variant with an optional trailing operand has a name of its own: the
// motion steps' long forms end in ".d" (the added duration), other second
// words of one instruction end in a short suffix (".b", ".alt", ".flags").
// The words come from the groups' own named constants (core/ops_*.h), so an
// engine word and the assembler's cannot differ; a test checks that every
// word here is registered in the interpreter and that every name is unique.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct ScriptMnemonic {
  const char* name;
  uint32_t opcode;
  const char* operands = nullptr;  // what the operands mean, for the reference
  const char* waits = nullptr;     // the wait state it sets, if any
};

struct ScriptMnemonicGroup {
  const char* title;  // e.g. "sprites (0x0400)"
  const ScriptMnemonic* entries;
  size_t count;
};

// Every group, in opcode order of the groups.
const ScriptMnemonicGroup* ScriptMnemonic_Groups(size_t* count);

// The opcode word of a name; false for an unknown name.
bool ScriptMnemonic_Find(std::string_view name, uint32_t* opcode);

// The instruction reference (Markdown) that docs/script-reference.md holds.
std::string ScriptMnemonic_Reference();
