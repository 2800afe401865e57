/*
 * Checks how the VM decodes operands, computes and stores results, first by direct calls and then
 * through scripts run by the interpreter. An operand word holds a kind in its top four bits and a
 * 28-bit payload: kind 0 is an immediate, 1 to 3 select a variable bank and 4 is the result
 * register. Banks and register are globals, so a test seeds them, makes the call and reads them
 * back. A refused operation returns 0, and inside a script a bad operand becomes a halt.
 */
#include <climits>

#include "tests/core/vm/vm_fixture.h"

namespace {

using namespace Asm;

class VmValue : public VmTest {};

TEST_F(VmValue, OperandDecoding) {
  int32_t v = 0;
  // Immediates are sign-extended from bit 27. With all 28 payload bits set the value is -1;
  // 0x08000000 is the minimum, -2^27, and 0x07FFFFFF the maximum, 2^27 - 1.
  EXPECT_EQ(Vm_GetValue(0x0FFFFFFF, &v), 1);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(Vm_GetValue(0x08000000, &v), 1);
  EXPECT_EQ(v, -134217728);
  EXPECT_EQ(Vm_GetValue(0x07FFFFFF, &v), 1);
  EXPECT_EQ(v, 134217727);
  g_VarBank1[10] = 77;
  // The word splits into kind 1 and index 10.
  EXPECT_EQ(Vm_GetValue(0x1000000A, &v), 1);
  EXPECT_EQ(v, 77);
  g_VarBank3[1999] = 5;
  EXPECT_EQ(Vm_GetValue(Vm_MakeRef(3, 1999), &v), 1);
  EXPECT_EQ(v, 5);
  g_ResultRegister = -9;
  EXPECT_EQ(Vm_GetValue(0x4ABCDEF0, &v), 1);  // payload ignored
  EXPECT_EQ(v, -9);
  // A marker that must survive all the refused reads below: a failed call leaves the output
  // untouched.
  v = 123;
  for (uint32_t kind = 5; kind < 16; ++kind) EXPECT_EQ(Vm_GetValue(kind << 28, &v), 0) << kind;
  // Bank elements outside 0..1999 are refused, not read.
  EXPECT_EQ(Vm_GetValue(Vm_MakeRef(1, 2000), &v), 0);
  EXPECT_EQ(Vm_GetValue(Vm_MakeRef(2, -1), &v), 0);
  EXPECT_EQ(v, 123);
}

TEST_F(VmValue, ArithmeticTable) {
  struct Case {
    uint32_t op;
    // d is the destination's old value and also the left operand, s the source, want the
    // destination's new value. Division truncates toward zero and a remainder takes the sign of d,
    // so -7 / 2 is -3 and 7 % -3 is 1. Overflow wraps: 0x10000 * 0x10000 is 2^32, which leaves 0.
    int32_t d, s, want;
  } cases[] = {
      {kOpMod, 7, -3, 1},
      {kOpMod, -7, 3, -1},
      {kOpDiv, -7, 2, -3},
      {kOpDiv, 7, -2, -3},
      {kOpAdd, INT_MAX, 1, INT_MIN},
      {kOpSub, INT_MIN, 1, INT_MAX},
      {kOpMul, 0x10000, 0x10000, 0},
      {kOpMul, -3, 5, -15},
      {kOpDiv, 5, 0, 0},          // defined: x / 0 = 0
      {kOpMod, 5, 0, 0},          // defined: x % 0 = 0
      {kOpDiv, INT_MIN, -1, INT_MIN},  // wraps
      {kOpMod, INT_MIN, -1, 0},
      {kOpAnd, 0xC, 0xA, 8},
      {kOpOr, 0xC, 0xA, 0xE},
      {kOpAssign, 4, -2, -2},
      {kOpCmpEq, 3, 3, 1},
      {kOpCmpLt, -1, 0, 1},       // signed
      {kOpCmpGt, -1, 0, 0},
      {kOpCmpLe, 5, 5, 1},
      {kOpCmpGe, 4, 5, 0},
      {kOpLogAnd, 2, 0, 0},
      {kOpLogAnd, 2, -1, 1},
      {kOpLogOr, 0, 0, 0},
      {kOpLogOr, 0, 7, 1},
      {kOpCmpNe, 1, 2, 1},
  };
  for (const Case& c : cases) {
    // Seeded again for each case, since the operation overwrites its destination. Different banks
    // and indexes make a mix-up of the two operands show.
    g_VarBank1[5] = c.d;
    g_VarBank2[6] = c.s;
    ASSERT_EQ(Vm_BinaryOp(c.op, Vm_MakeRef(1, 5), Vm_MakeRef(2, 6)), 1) << std::hex << c.op;
    EXPECT_EQ(g_VarBank1[5], c.want) << std::hex << c.op << std::dec << " " << c.d << " " << c.s;
  }
}

TEST_F(VmValue, ComparisonOverwritesDestinationAndRefusals) {
  g_VarBank3[7] = 5;
  // 5 < 9 is true, so the 5 itself is replaced by 1.
  EXPECT_EQ(Vm_BinaryOp(kOpCmpLt, Vm_MakeRef(3, 7), Vm_MakeRef(0, 9)), 1);
  EXPECT_EQ(g_VarBank3[7], 1);
  // Immediate destinations, invalid kinds and unknown opcodes fail.
  EXPECT_EQ(Vm_BinaryOp(kOpAssign, Vm_MakeRef(0, 3), Vm_MakeRef(0, 1)), 0);
  EXPECT_EQ(Vm_BinaryOp(kOpAssign, 0x50000000, Vm_MakeRef(0, 1)), 0);
  EXPECT_EQ(Vm_BinaryOp(kOpAssign, Vm_MakeRef(1, 0), 0x60000000), 0);
  EXPECT_EQ(Vm_BinaryOp(0x02000703, Vm_MakeRef(1, 0), Vm_MakeRef(0, 1)), 0);
  EXPECT_EQ(Vm_UnaryOp(kOpInc, Vm_MakeRef(0, 1)), 0);
  // A binary opcode is refused by the unary call even though the destination is valid.
  EXPECT_EQ(Vm_UnaryOp(kOpAdd, Vm_MakeRef(1, 1)), 0);
  g_ResultRegister = INT_MAX;
  // The register is a valid destination. The increment wraps to INT_MIN, and inverting all its
  // bits gives INT_MAX again.
  EXPECT_EQ(Vm_UnaryOp(kOpInc, Vm_MakeRef(4, 0)), 1);
  EXPECT_EQ(g_ResultRegister, INT_MIN);
  EXPECT_EQ(Vm_UnaryOp(kOpNot, Vm_MakeRef(4, 0)), 1);
  EXPECT_EQ(g_ResultRegister, INT_MAX);
  // 1999 is the last valid index; the element is expected to start at 0.
  EXPECT_EQ(Vm_UnaryOp(kOpDec, Vm_MakeRef(1, 1999)), 1);
  EXPECT_EQ(g_VarBank1[1999], -1);
}

TEST_F(VmValue, IndexedForms) {
  // A = bank 2 (payload ignored), iA = 40, B = kind 0, iB = 3: bank2[40] = 3.
  EXPECT_EQ(Vm_IndexedBinaryOp(kOpIdxAssign, Vm_MakeRef(2, 999), Vm_MakeRef(0, 40), Vm_MakeRef(0, 555),
                               Vm_MakeRef(0, 3)),
            1);
  EXPECT_EQ(g_VarBank2[40], 3);
  // The 999 in the bank operand must not act as an index.
  EXPECT_EQ(g_VarBank2[999], 0);
  // Index taken from a variable; source bank 1 at an index from the register.
  g_VarBank3[0] = 12;
  g_ResultRegister = 4;
  g_VarBank1[4] = 10;
  g_VarBank2[12] = 5;
  // bank3[0] = 12 selects bank2[12], which is 5; the register's 4 selects bank1[4], which is 10;
  // the product is 50.
  EXPECT_EQ(Vm_IndexedBinaryOp(kOpIdxMul, Vm_MakeRef(2, 0), Vm_MakeRef(3, 0), Vm_MakeRef(1, 0), Vm_MakeRef(4, 0)), 1);
  EXPECT_EQ(g_VarBank2[12], 50);
  // 50 = -7 * -7 + 1, so the remainder is 1.
  EXPECT_EQ(Vm_IndexedBinaryOp(kOpIdxMod, Vm_MakeRef(2, 0), Vm_MakeRef(0, 12), Vm_MakeRef(0, 0), Vm_MakeRef(0, -7)),
            1);
  EXPECT_EQ(g_VarBank2[12], 1);
  EXPECT_EQ(Vm_IndexedUnaryOp(kOpIdxInc, Vm_MakeRef(1, 0), Vm_MakeRef(0, 1999)), 1);
  EXPECT_EQ(g_VarBank1[1999], 1);
  // The register still holds 4 from above.
  EXPECT_EQ(Vm_IndexedUnaryOp(kOpIdxNot, Vm_MakeRef(4, 0), Vm_MakeRef(0, 0)), 1);
  EXPECT_EQ(g_ResultRegister, ~4);
  // Indexes out of range and immediate destinations fail; no comparisons.
  EXPECT_EQ(Vm_IndexedUnaryOp(kOpIdxInc, Vm_MakeRef(1, 0), Vm_MakeRef(0, 2000)), 0);
  EXPECT_EQ(Vm_IndexedBinaryOp(kOpIdxAdd, Vm_MakeRef(1, 0), Vm_MakeRef(0, 0), Vm_MakeRef(2, 0), Vm_MakeRef(0, -1)), 0);
  EXPECT_EQ(Vm_IndexedBinaryOp(kOpIdxAdd, Vm_MakeRef(0, 0), Vm_MakeRef(0, 0), Vm_MakeRef(0, 0), Vm_MakeRef(0, 1)), 0);
  EXPECT_EQ(Vm_IndexedBinaryOp(0x02010005, Vm_MakeRef(1, 0), Vm_MakeRef(0, 0), Vm_MakeRef(0, 0), Vm_MakeRef(0, 1)), 0);
}

TEST_F(VmValue, ScriptComputesThroughInterpreter) {
  CScriptBuilder b;
  b.Emit(kOpAssign, {B1(0), Imm(7)});
  b.Emit(kOpMod, {B1(0), Imm(-3)});          // 1
  b.Emit(kOpAssign, {B1(1), Imm(-7)});
  b.Emit(kOpDiv, {B1(1), Imm(2)});           // -3
  b.Emit(kOpAssign, {B3(2), B1(1)});
  // The 1 stored in bank3[2] serves as the index of the indexed increment below.
  b.Emit(kOpCmpEq, {B3(2), Imm(-3)});        // 1
  b.Emit(kOpIdxAssign, {B2(0), Imm(40), Imm(0), Imm(3)});
  b.Emit(kOpIdxInc, {B2(0), B3(2)});         // bank2[1] += 1
  b.Emit(0x02000002, {Raw(4)});              // no such bank: nothing, no halt
  b.Emit(0x01000001, {});
  Load(b);
  // False means that no halt occurred: the script reached its end, and a further frame then
  // returns -1.
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_WaitState, kWaitScriptEnd);
  EXPECT_EQ(g_VarBank1[0], 1);
  EXPECT_EQ(g_VarBank1[1], -3);
  EXPECT_EQ(g_VarBank3[2], 1);
  EXPECT_EQ(g_VarBank2[40], 3);
  EXPECT_EQ(g_VarBank2[1], 1);
  EXPECT_EQ(Vm_RunFrame(0, 0), -1);
}

TEST_F(VmValue, BadOperandHaltsScript) {
  struct Case {
    const char* name;
    uint32_t op;
    uint32_t a, b;
  } cases[] = {
      {"invalid kind", kOpAssign, Vm_MakeRef(1, 0), 0x70000000},
      {"immediate destination", kOpAdd, Vm_MakeRef(0, 0), Vm_MakeRef(0, 1)},
      {"bank index past 1999", kOpAssign, Vm_MakeRef(1, 2000), Vm_MakeRef(0, 1)},
      {"negative bank index", kOpAssign, Vm_MakeRef(1, 0), Vm_MakeRef(3, -5)},
  };
  for (const Case& c : cases) {
    CScriptBuilder b;
    b.Emit(c.op, {Raw(c.a), Raw(c.b)});
    // A probe behind the bad instruction: if bank1[100] became 1, the script would have run on.
    b.Emit(kOpAssign, {B1(100), Imm(1)});
    Load(b);
    g_VarBank1[100] = 0;
    EXPECT_TRUE(Run()) << c.name;
    // A null instruction pointer is the mark of a halted script.
    EXPECT_EQ(g_ScriptIp, nullptr) << c.name;
    EXPECT_EQ(g_VarBank1[100], 0) << c.name;
  }
}

}  // namespace
