#pragma once
// How instruction groups plug into the interpreter.
//
// The dispatch (core/vm_dispatch.cpp) looks the whole opcode word up in one
// table of handlers; it knows no instruction itself. Each instruction group
// lives in its own file core/ops_<group>.cpp and provides:
//
//   // core/ops_sprite.h
//   void OpsSprite_Install();
//
//   // core/ops_sprite.cpp
//   namespace {
//   const uint32_t* Op_SpriteMove(const VmInstr& in) {
//     int32_t id, x, y;
//     if (!in.Value(0, &id) || !in.Value(1, &x) || !in.Value(2, &y)) return nullptr;  // halt
//     ...
//     return in.Next();
//   }
//   const VmOpEntry kOps[] = {
//       {0x03000404, Op_SpriteMove},
//   };
//   }  // namespace
//   void OpsSprite_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
//
// and adds its install call to the list in core/app/vm_op_groups.cpp (one
// line; the dispatch file itself is never edited). Vm_InstallOpGroups
// (core/app/vm_op_groups.h) runs at the engine start, before Vm_Reset; tests
// call it too, or register single groups.
//
// Rules for a handler:
// - Read operands in order with Value (ScriptValueRef; false = halt), Raw
//   (a raw word), FileName / Text (checked file-name index or text offset;
//   false = halt) and Target / Relative (checked jump targets; null = halt).
// - Return in.Next() to continue, a jump target, or null to halt the script.
// - Set a wait with *in.waitState = code (core/vm_context.h); the frame driver
//   serves it. Services of other subsystems are reached through their own
//   service headers; code the frame driver must call for a wait goes into the
//   hooks of core/vm_services.h.
// - A word is registered once; its length byte must match the operand count
//   + 1 (variants with optional trailing operands are distinct words).
#include <cstddef>
#include <cstdint>

#include "core/vm/vm_script.h"
#include "core/vm/vm_value.h"

struct VmInstr {
  const uint32_t* ip;   // the opcode word
  uint32_t opcode;
  int32_t* waitState;
  int32_t* flags;

  // The instruction after this one.
  const uint32_t* Next() const { return ip + (opcode & 0xFFu); }
  // Operand word i (0 = the word after the opcode).
  uint32_t Raw(int i) const { return ip[1 + i]; }
  bool Value(int i, int32_t* out) const { return Vm_GetValue(ip[1 + i], out) != 0; }
  // Operand i's value where a failed read counts as 0 (instructions that never halt).
  int32_t ValueOrZero(int i) const {
    int32_t v = 0;
    return Value(i, &v) ? v : 0;
  }
  bool FileName(int i, const char** out) const { return Vm_FileNameRef(ip[1 + i], out); }
  bool Text(int i, const char** out) const { return Vm_TextRef(ip[1 + i], out); }
  // Absolute target (byte offset from the script base) in operand i.
  const uint32_t* Target(int i) const { return Vm_JumpTarget(ip[1 + i]); }
  // Relative target: signed word count from the next instruction.
  const uint32_t* Relative(int32_t words) const;
};

using VmOpHandler = const uint32_t* (*)(const VmInstr& in);

struct VmOpEntry {
  uint32_t opcode;
  VmOpHandler handler;
};

// Adds a group's handlers. Entries with a length byte of 0 or a word already
// registered are refused (false; the others are still added).
bool Vm_RegisterOps(const VmOpEntry* entries, size_t count);
// The handler of a word, or null.
VmOpHandler Vm_FindOp(uint32_t opcode);
// Empties the table (tests).
void Vm_ClearOps();
// Counts the Vm_ClearOps calls, so whoever registers the groups can tell
// that the table was emptied since.
uint32_t Vm_OpTableGeneration();
