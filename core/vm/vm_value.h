#pragma once
// Variable banks, the result register and the operand word.
//
// An operand (`ScriptValueRef`) is a 32-bit word: bits 28..31 the kind, bits
// 0..27 a signed 28-bit payload. Kind 0 immediate (the payload), 1..3 bank k
// [payload], 4 the result register (payload ignored), 5..15 invalid. A bank
// element outside 0..1999 is refused like an invalid kind, so no operand ever
// reaches outside its bank. Every function here returns 1, or 0 on a refusal,
// which fails the instruction that asked (the script halts).
//
// Arithmetic is 32-bit two's complement with wrap-around. Division truncates
// toward zero and the remainder has the sign of the dividend. Defined
// results for the cases the hardware traps on: x / 0 = 0, x % 0 = 0,
// INT_MIN / -1 = INT_MIN (wraps), INT_MIN % -1 = 0.
//
// Main thread only.
#include <cstdint>

inline constexpr int32_t kBankSize = 2000;
inline constexpr uint32_t kBankBytes = kBankSize * 4;

extern int32_t g_VarBank1[kBankSize];
extern int32_t g_VarBank2[kBankSize];  // persistent: lives in the system data
extern int32_t g_VarBank3[kBankSize];
extern int32_t g_ResultRegister;

// Operand kinds.
inline constexpr uint32_t kRefImmediate = 0;
inline constexpr uint32_t kRefBank1 = 1;
inline constexpr uint32_t kRefBank2 = 2;
inline constexpr uint32_t kRefBank3 = 3;
inline constexpr uint32_t kRefResult = 4;

constexpr uint32_t Vm_RefKind(uint32_t ref) { return ref >> 28; }
constexpr int32_t Vm_RefPayload(uint32_t ref) { return static_cast<int32_t>(ref << 4) >> 4; }
constexpr uint32_t Vm_MakeRef(uint32_t kind, int32_t payload) {
  return (kind << 28) | (static_cast<uint32_t>(payload) & 0x0FFFFFFFu);
}

// Bank 1..3, null for other numbers.
inline int32_t* Vm_GetBank(int32_t n) {
  return n == 1 ? g_VarBank1 : n == 2 ? g_VarBank2 : n == 3 ? g_VarBank3 : nullptr;
}
// The element an operand of kind 1..3 (bank [index]) or 4 (register) stands
// for, with an explicit index; null for kind 0, 5..15 and indexes out of range.
// Inline: every operand read of the interpreter passes here.
inline int32_t* Vm_RefSlot(uint32_t kind, int32_t index) {
  if (kind == kRefResult) return &g_ResultRegister;
  if (kind < kRefBank1 || kind > kRefBank3 || static_cast<uint32_t>(index) >= static_cast<uint32_t>(kBankSize)) {
    return nullptr;
  }
  return Vm_GetBank(static_cast<int32_t>(kind)) + index;
}

inline int Vm_GetValue(uint32_t ref, int32_t* out) {
  const uint32_t kind = Vm_RefKind(ref);
  if (kind == kRefImmediate) {
    *out = Vm_RefPayload(ref);
    return 1;
  }
  const int32_t* slot = Vm_RefSlot(kind, Vm_RefPayload(ref));
  if (!slot) return 0;
  *out = *slot;
  return 1;
}
// Kind of arrayRef only: 0 gives the index value itself, 1..3 bank [index],
// 4 the register.
inline int Vm_GetArrayValue(uint32_t arrayRef, uint32_t indexRef, int32_t* out) {
  int32_t i;
  if (!Vm_GetValue(indexRef, &i)) return 0;
  const uint32_t kind = Vm_RefKind(arrayRef);
  if (kind == kRefImmediate) {
    *out = i;
    return 1;
  }
  const int32_t* slot = Vm_RefSlot(kind, i);
  if (!slot) return 0;
  *out = *slot;
  return 1;
}

// Opcode words of the variable operations.
inline constexpr uint32_t kOpInc = 0x02000702;
inline constexpr uint32_t kOpDec = 0x02000802;
inline constexpr uint32_t kOpNot = 0x02000B02;
inline constexpr uint32_t kOpAssign = 0x02000103;
inline constexpr uint32_t kOpAdd = 0x02000203;
inline constexpr uint32_t kOpSub = 0x02000303;
inline constexpr uint32_t kOpMul = 0x02000403;
inline constexpr uint32_t kOpDiv = 0x02000503;
inline constexpr uint32_t kOpMod = 0x02000603;
inline constexpr uint32_t kOpAnd = 0x02000903;
inline constexpr uint32_t kOpOr = 0x02000A03;
inline constexpr uint32_t kOpCmpEq = 0x02010003;
inline constexpr uint32_t kOpCmpLt = 0x02010103;
inline constexpr uint32_t kOpCmpGt = 0x02010203;
inline constexpr uint32_t kOpCmpLe = 0x02010303;
inline constexpr uint32_t kOpCmpGe = 0x02010403;
inline constexpr uint32_t kOpLogAnd = 0x02010503;
inline constexpr uint32_t kOpLogOr = 0x02010603;
inline constexpr uint32_t kOpCmpNe = 0x02010703;
inline constexpr uint32_t kOpIdxAssign = 0x02001105;
inline constexpr uint32_t kOpIdxAdd = 0x02001205;
inline constexpr uint32_t kOpIdxSub = 0x02001305;
inline constexpr uint32_t kOpIdxMul = 0x02001405;
inline constexpr uint32_t kOpIdxDiv = 0x02001505;
inline constexpr uint32_t kOpIdxMod = 0x02001605;
inline constexpr uint32_t kOpIdxAnd = 0x02001905;
inline constexpr uint32_t kOpIdxOr = 0x02001A05;
inline constexpr uint32_t kOpIdxInc = 0x02001703;
inline constexpr uint32_t kOpIdxDec = 0x02001803;
inline constexpr uint32_t kOpIdxNot = 0x02001B03;

int Vm_UnaryOp(uint32_t opcode, uint32_t destRef);
int Vm_BinaryOp(uint32_t opcode, uint32_t destRef, uint32_t srcRef);

// The same operations for one opcode known at compile time, inline: the
// handlers of the hot arithmetic words are instantiated per opcode, so the
// operation is not looked up again per instruction. Same results as
// Vm_BinaryOp / Vm_UnaryOp (the tests run every word through both).
template <uint32_t Op>
inline int Vm_ArithOf(int32_t d, int32_t s, int32_t* out) {
  auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  if constexpr (Op == kOpAssign) *out = s;
  else if constexpr (Op == kOpAdd) *out = wrap(static_cast<int64_t>(d) + s);
  else if constexpr (Op == kOpSub) *out = wrap(static_cast<int64_t>(d) - s);
  else if constexpr (Op == kOpMul) *out = wrap(static_cast<int64_t>(d) * s);
  else if constexpr (Op == kOpDiv) *out = s == 0 ? 0 : s == -1 ? wrap(-static_cast<int64_t>(d)) : d / s;
  else if constexpr (Op == kOpMod) *out = (s == 0 || s == -1) ? 0 : d % s;
  else if constexpr (Op == kOpAnd) *out = d & s;
  else if constexpr (Op == kOpOr) *out = d | s;
  else if constexpr (Op == kOpCmpEq) *out = d == s;
  else if constexpr (Op == kOpCmpLt) *out = d < s;
  else if constexpr (Op == kOpCmpGt) *out = d > s;
  else if constexpr (Op == kOpCmpLe) *out = d <= s;
  else if constexpr (Op == kOpCmpGe) *out = d >= s;
  else if constexpr (Op == kOpLogAnd) *out = d != 0 && s != 0;
  else if constexpr (Op == kOpLogOr) *out = d != 0 || s != 0;
  else if constexpr (Op == kOpCmpNe) *out = d != s;
  else return 0;
  return 1;
}

template <uint32_t Op>
inline int Vm_BinaryOpOf(uint32_t destRef, uint32_t srcRef) {
  int32_t s;
  if (!Vm_GetValue(srcRef, &s)) return 0;
  int32_t* slot = Vm_RefSlot(Vm_RefKind(destRef), Vm_RefPayload(destRef));
  if (!slot) return 0;
  int32_t r;
  if (!Vm_ArithOf<Op>(*slot, s, &r)) return 0;
  *slot = r;
  return 1;
}

// arrayA[indexA] op= arrayB[indexB] with Op the plain word of the operation.
template <uint32_t Op>
inline int Vm_IndexedBinaryOpOf(uint32_t arrayA, uint32_t indexA, uint32_t arrayB, uint32_t indexB) {
  int32_t s;
  if (!Vm_GetArrayValue(arrayB, indexB, &s)) return 0;
  int32_t i;
  if (!Vm_GetValue(indexA, &i)) return 0;
  int32_t* slot = Vm_RefSlot(Vm_RefKind(arrayA), i);
  if (!slot) return 0;
  int32_t r;
  Vm_ArithOf<Op>(*slot, s, &r);
  *slot = r;
  return 1;
}

template <uint32_t Op>
inline int Vm_UnaryOpOf(uint32_t destRef) {
  int32_t* slot = Vm_RefSlot(Vm_RefKind(destRef), Vm_RefPayload(destRef));
  if (!slot) return 0;
  if constexpr (Op == kOpInc) *slot = static_cast<int32_t>(static_cast<uint32_t>(*slot) + 1u);
  else if constexpr (Op == kOpDec) *slot = static_cast<int32_t>(static_cast<uint32_t>(*slot) - 1u);
  else if constexpr (Op == kOpNot) *slot = ~*slot;
  else return 0;
  return 1;
}
int Vm_IndexedUnaryOp(uint32_t opcode, uint32_t arrayRef, uint32_t indexRef);
int Vm_IndexedBinaryOp(uint32_t opcode, uint32_t arrayA, uint32_t indexA, uint32_t arrayB, uint32_t indexB);

// The arithmetic of the binary operations by their plain (non-indexed)
// opcode; 0 for an unknown opcode.
int Vm_Arith(uint32_t opcode, int32_t d, int32_t s, int32_t* out);
