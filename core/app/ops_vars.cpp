// Instruction groups 0x0200..0x0202 (arithmetic, comparisons, bank clears,
// bank copies, swaps) and 0x0600/0x0601 (the name key list and the sprite
// created from a registered definition).
#include "core/app/ops_vars.h"

#include <cstring>
#include <iterator>

#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_services.h"

namespace {

using Ip = const uint32_t*;

// The bank number is the raw word, not a decoded value. When Vm_GetBank has no such bank nothing
// is cleared and the script goes on.
Ip Op_ClearBank(const VmInstr& in) {
  if (int32_t* bank = Vm_GetBank(static_cast<int32_t>(in.Raw(0)))) std::memset(bank, 0, kBankBytes);
  return in.Next();
}

// One handler per arithmetic word, its operation fixed at compile time.
template <uint32_t Op>
Ip Op_Binary(const VmInstr& in) {
  // Both words are passed on undecoded. A false answer becomes a null instruction pointer, which
  // halts the script.
  return Vm_BinaryOpOf<Op>(in.Raw(0), in.Raw(1)) ? in.Next() : nullptr;
}
template <uint32_t Op>
Ip Op_Unary(const VmInstr& in) {
  return Vm_UnaryOpOf<Op>(in.Raw(0)) ? in.Next() : nullptr;
}
// Plain is the opcode of the unindexed form: kOpIdxAdd is registered as Op_IndexedBinary<kOpAdd>,
// so both forms share one operation. The four raw words are two pairs' worth of operands.
template <uint32_t Plain>
Ip Op_IndexedBinary(const VmInstr& in) {
  return Vm_IndexedBinaryOpOf<Plain>(in.Raw(0), in.Raw(1), in.Raw(2), in.Raw(3)) ? in.Next() : nullptr;
}
// Unlike the templates above, this picks its operation at run time from in.opcode, so one handler
// serves three words.
Ip Op_IndexedUnary(const VmInstr& in) {
  return Vm_IndexedUnaryOp(in.opcode, in.Raw(0), in.Raw(1)) ? in.Next() : nullptr;
}

Ip Op_PushBank(const VmInstr& in) {
  int32_t bank;
  // The bank number is decoded here, unlike in Op_ClearBank, and a word that does not decode halts
  // before anything is pushed.
  if (!in.Value(0, &bank)) return nullptr;
  Vm_PushVarBank(bank);
  return in.Next();
}

Ip Op_PopBank(const VmInstr& in) {
  int32_t bank;
  if (!in.Value(0, &bank)) return nullptr;
  Vm_PopVarBank(bank);
  return in.Next();
}

// Both slots are resolved before either is written, so a bad second operand halts with the first
// variable untouched. Slots holding 10 and 20 end as 20 and 10; naming one slot twice changes
// nothing.
Ip Swap(const VmInstr& in, uint32_t kind) {
  int32_t a, b;
  if (!in.Value(0, &a) || !in.Value(1, &b)) return nullptr;
  int32_t* pa = Vm_RefSlot(kind, a);
  int32_t* pb = Vm_RefSlot(kind, b);
  if (!pa || !pb) return nullptr;
  const int32_t t = *pa;
  *pa = *pb;
  *pb = t;
  return in.Next();
}

Ip Op_SwapBank1(const VmInstr& in) { return Swap(in, kRefBank1); }
Ip Op_SwapBank2(const VmInstr& in) { return Swap(in, kRefBank2); }

// The operands arrive in reverse: word 1 is the decoded key and word 0 the raw value stored under
// it. The register tells whether the entry was added.
Ip Op_AddNameText(const VmInstr& in) {
  int32_t key;
  if (!in.Value(1, &key)) return nullptr;
  g_ResultRegister = Vm_AddNameText(key, static_cast<int32_t>(in.Raw(0))) ? 1 : 0;
  return in.Next();
}

Ip Op_SpriteFromNameKey(const VmInstr& in) {
  // Operand reads that fail count as 0 here; they never halt.
  int32_t requestedId = 0, key = 0, preset = 0;
  if (!in.Value(0, &requestedId)) requestedId = 0;
  if (!in.Value(1, &key)) key = 0;
  if (!in.Value(2, &preset)) preset = 0;
  const int32_t value = Vm_FindNameText(key);
  // A key without an entry leaves the result register as it was, while a sprite that could not be
  // made sets it to 0 below.
  if (value == 0) return in.Next();
  const int32_t level = g_ScriptLevel < 0 ? 0 : (g_ScriptLevel > kMaxScriptLevel ? kMaxScriptLevel : g_ScriptLevel);
  const char* def = Vm_GetFileName(value);
  uint32_t flags = 0;
  // Each script level owns a band of 30 layers, so level 2 starts at layer 60. A value without a
  // file name counts as a failed creation.
  const int32_t id = def ? g_VmServices.spriteFromDef(def, preset, requestedId, 30 * level, &flags) : 0;
  if (id == 0) {
    g_ResultRegister = 0;
    return in.Next();
  }
  // Only sprites of level 0 join a running quake; those of deeper levels stay still.
  if (level == 0 && (g_VmFlags & kVmFlagQuake)) g_VmServices.attachToQuake(id);
  g_VmServices.setUnlockFlag(value);
  // The comparison is exact, so a flags word of 5 takes neither branch. Clearing the level's
  // transition mark makes the old layer's sprites go once, with the first matching sprite after
  // the mark was set.
  if (flags == 1 && g_LevelTransitionFlags[0][level]) {
    g_VmServices.deleteLayerSprites(1);
    g_LevelTransitionFlags[0][level] = 0;
  } else if (flags == 4 && g_LevelTransitionFlags[1][level]) {
    g_VmServices.deleteLayerSprites(4);
    g_LevelTransitionFlags[1][level] = 0;
  }
  g_ResultRegister = id;
  return in.Next();
}

// Words 0x0600 and 0x0601 share Op_AddNameText, so both fill the same key list.
const VmOpEntry kOps[] = {
    {0x02000002, Op_ClearBank},
    {kOpAssign, Op_Binary<kOpAssign>},
    {kOpAdd, Op_Binary<kOpAdd>},
    {kOpSub, Op_Binary<kOpSub>},
    {kOpMul, Op_Binary<kOpMul>},
    {kOpDiv, Op_Binary<kOpDiv>},
    {kOpMod, Op_Binary<kOpMod>},
    {kOpAnd, Op_Binary<kOpAnd>},
    {kOpOr, Op_Binary<kOpOr>},
    {kOpCmpEq, Op_Binary<kOpCmpEq>},
    {kOpCmpLt, Op_Binary<kOpCmpLt>},
    {kOpCmpGt, Op_Binary<kOpCmpGt>},
    {kOpCmpLe, Op_Binary<kOpCmpLe>},
    {kOpCmpGe, Op_Binary<kOpCmpGe>},
    {kOpLogAnd, Op_Binary<kOpLogAnd>},
    {kOpLogOr, Op_Binary<kOpLogOr>},
    {kOpCmpNe, Op_Binary<kOpCmpNe>},
    {kOpInc, Op_Unary<kOpInc>},
    {kOpDec, Op_Unary<kOpDec>},
    {kOpNot, Op_Unary<kOpNot>},
    {kOpIdxAssign, Op_IndexedBinary<kOpAssign>},
    {kOpIdxAdd, Op_IndexedBinary<kOpAdd>},
    {kOpIdxSub, Op_IndexedBinary<kOpSub>},
    {kOpIdxMul, Op_IndexedBinary<kOpMul>},
    {kOpIdxDiv, Op_IndexedBinary<kOpDiv>},
    {kOpIdxMod, Op_IndexedBinary<kOpMod>},
    {kOpIdxAnd, Op_IndexedBinary<kOpAnd>},
    {kOpIdxOr, Op_IndexedBinary<kOpOr>},
    {kOpIdxInc, Op_IndexedUnary},
    {kOpIdxDec, Op_IndexedUnary},
    {kOpIdxNot, Op_IndexedUnary},
    {0x02020002, Op_PushBank},
    {0x02020102, Op_PopBank},
    {0x02020203, Op_SwapBank1},
    {0x02020303, Op_SwapBank2},
    {0x06000003, Op_AddNameText},
    {0x06010003, Op_AddNameText},
    {0x06000104, Op_SpriteFromNameKey},
};

}  // namespace

void OpsVars_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
