/*
 * Carries out the script's variable operations when the opcode is known only at run time. An
 * operation first resolves its operands through the inline helpers of the header, then computes,
 * and stores last, so a refused operand or opcode leaves the destination unchanged. The indexed
 * forms are mapped to the plain ones and share their arithmetic. The header's templates repeat the
 * same rules per opcode, so a change to one must be made in both.
 */
#include "core/vm/vm_value.h"

int32_t g_VarBank1[kBankSize];
int32_t g_VarBank2[kBankSize];
int32_t g_VarBank3[kBankSize];
int32_t g_ResultRegister = 0;

namespace {

// Keeps the low 32 bits of a 64-bit result: 2147483647 + 1 becomes -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

int32_t Divide(int32_t d, int32_t s) {
  if (s == 0) return 0;
  // Negating in 64 bits avoids the overflow of INT_MIN / -1.
  if (s == -1) return Wrap(-static_cast<int64_t>(d));
  return d / s;
}

int32_t Remainder(int32_t d, int32_t s) {
  // A remainder by -1 is 0 anyway; answering early avoids INT_MIN % -1, which overflows.
  if (s == 0 || s == -1) return 0;
  return d % s;
}

// Takes only the operation byte, bits 8..15 of the opcode word.
int Unary(uint32_t which, int32_t* slot) {
  switch (which) {
    case 0x07: *slot = Wrap(static_cast<int64_t>(*slot) + 1); return 1;
    case 0x08: *slot = Wrap(static_cast<int64_t>(*slot) - 1); return 1;
    case 0x0B: *slot = ~*slot; return 1;
    default: return 0;
  }
}

inline int Arith(uint32_t opcode, int32_t d, int32_t s, int32_t* out) {
  switch (opcode) {
    case kOpAssign: *out = s; return 1;
    case kOpAdd: *out = Wrap(static_cast<int64_t>(d) + s); return 1;
    case kOpSub: *out = Wrap(static_cast<int64_t>(d) - s); return 1;
    case kOpMul: *out = Wrap(static_cast<int64_t>(d) * s); return 1;
    case kOpDiv: *out = Divide(d, s); return 1;
    case kOpMod: *out = Remainder(d, s); return 1;
    case kOpAnd: *out = d & s; return 1;
    case kOpOr: *out = d | s; return 1;
    // Comparisons and logical operations overwrite the destination with 1 or 0.
    case kOpCmpEq: *out = d == s; return 1;
    case kOpCmpLt: *out = d < s; return 1;
    case kOpCmpGt: *out = d > s; return 1;
    case kOpCmpLe: *out = d <= s; return 1;
    case kOpCmpGe: *out = d >= s; return 1;
    case kOpLogAnd: *out = d != 0 && s != 0; return 1;
    case kOpLogOr: *out = d != 0 || s != 0; return 1;
    case kOpCmpNe: *out = d != s; return 1;
    default: return 0;
  }
}

}  // namespace

int Vm_Arith(uint32_t opcode, int32_t d, int32_t s, int32_t* out) { return Arith(opcode, d, s, out); }

int Vm_UnaryOp(uint32_t opcode, uint32_t destRef) {
  if (opcode != kOpInc && opcode != kOpDec && opcode != kOpNot) return 0;
  int32_t* slot = Vm_RefSlot(Vm_RefKind(destRef), Vm_RefPayload(destRef));
  if (!slot) return 0;
  return Unary((opcode >> 8) & 0xFF, slot);
}

int Vm_BinaryOp(uint32_t opcode, uint32_t destRef, uint32_t srcRef) {
  int32_t s;
  if (!Vm_GetValue(srcRef, &s)) return 0;
  int32_t* slot = Vm_RefSlot(Vm_RefKind(destRef), Vm_RefPayload(destRef));
  if (!slot) return 0;
  int32_t r;
  if (!Arith(opcode, *slot, s, &r)) return 0;
  *slot = r;
  return 1;
}

int Vm_IndexedUnaryOp(uint32_t opcode, uint32_t arrayRef, uint32_t indexRef) {
  if (opcode != kOpIdxInc && opcode != kOpIdxDec && opcode != kOpIdxNot) return 0;
  int32_t i;
  if (!Vm_GetValue(indexRef, &i)) return 0;
  int32_t* slot = Vm_RefSlot(Vm_RefKind(arrayRef), i);
  if (!slot) return 0;
  // Indexed operation bytes lie 0x10 above the plain ones: 0x17 becomes 0x07, the increment.
  return Unary(((opcode >> 8) & 0xFF) - 0x10, slot);
}

int Vm_IndexedBinaryOp(uint32_t opcode, uint32_t arrayA, uint32_t indexA, uint32_t arrayB, uint32_t indexB) {
  uint32_t plain;
  switch (opcode) {
    case kOpIdxAssign: plain = kOpAssign; break;
    case kOpIdxAdd: plain = kOpAdd; break;
    case kOpIdxSub: plain = kOpSub; break;
    case kOpIdxMul: plain = kOpMul; break;
    case kOpIdxDiv: plain = kOpDiv; break;
    case kOpIdxMod: plain = kOpMod; break;
    case kOpIdxAnd: plain = kOpAnd; break;
    case kOpIdxOr: plain = kOpOr; break;
    default: return 0;
  }
  // The source is read before the destination index is resolved, as in the template version.
  int32_t s;
  if (!Vm_GetArrayValue(arrayB, indexB, &s)) return 0;
  int32_t i;
  if (!Vm_GetValue(indexA, &i)) return 0;
  int32_t* slot = Vm_RefSlot(Vm_RefKind(arrayA), i);
  if (!slot) return 0;
  int32_t r;
  // The result needs no check, since the switch above yields only opcodes that Arith knows.
  Arith(plain, *slot, s, &r);
  *slot = r;
  return 1;
}
