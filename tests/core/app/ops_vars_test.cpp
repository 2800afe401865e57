/*
 * Runs the script words for variables, banks, the result register and named sprites, and reads the
 * engine's global state afterwards. The first tests load a script as text, run it to a wait or a
 * halt and then check banks and register; engine services are replaced by lambdas that record
 * their arguments in static variables. The last test skips scripts: from the same starting state
 * it calls the general value operation and then the handler found for the word, and compares the
 * result.
 */
#include <climits>
#include <cstring>
#include <string>

#include "tests/core/vm/vm_fixture.h"

namespace {

class OpsVars : public VmTest {};

TEST_F(OpsVars, PushPopBanksAndSwaps) {
  LoadText(R"(
      set b1[3], 30
      set b1[4], 40
      pushbank 1
      set b1[3], 0
      swap1 3, 4
      swap1 4, 4           ; with itself: unchanged
      set b2[0], 1
      swap2 0, 1
      pushbank 9           ; refused, ignored
      popbank 3            ; the copy of bank 1 lands in bank 3
      popbank 1            ; nothing left: ignored
      waitinput
  )");
  EXPECT_FALSE(Run());
  // After the push b1[3] becomes 0, and the swap with b1[4] = 40 leaves 40 and 0. The pushed copy
  // was taken before that, so popbank 3 still brings 30 and 40 into bank 3.
  EXPECT_EQ(g_VarBank1[3], 40);
  EXPECT_EQ(g_VarBank1[4], 0);
  EXPECT_EQ(g_VarBank2[0], 0);
  EXPECT_EQ(g_VarBank2[1], 1);
  EXPECT_EQ(g_VarBank3[3], 30);
  EXPECT_EQ(g_VarBank3[4], 40);
  EXPECT_EQ(Vm_GetVarBankCopyCount(), 0);
  // The index 2000 halts the script at the swap, so Run gives true; a script that gets as far as
  // waitinput gives false.
  LoadText("swap1 0, 2000\nwaitinput\n");
  EXPECT_TRUE(Run());
}

TEST_F(OpsVars, ClearBank) {
  g_VarBank3[1999] = 5;
  g_VarBank1[0] = 5;
  // Only 3 names a bank to clear. 4 and 0 must neither halt the script nor touch another bank, and
  // the 5 left in b1[0] would show a 0 taken for the first bank.
  LoadText("clearbank =3\nclearbank =4\nclearbank =0\nwaitinput\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank3[1999], 0);
  EXPECT_EQ(g_VarBank1[0], 5);
}

TEST_F(OpsVars, NameKeysAndSpriteFromKey) {
  // The lambdas below capture nothing, so what they record has to live in statics. Statics outlast
  // one run of the test, hence the reset; -1 then means the service was not called.
  static std::string def;
  static int32_t layerBase, deletedLayer, unlocked, attached;
  static uint32_t spriteFlags;
  def.clear();
  layerBase = deletedLayer = unlocked = attached = -1;
  spriteFlags = 1;
  // Hands back the requested id, or 0x700 when none is requested, so the register shows which of
  // the two reached the service.
  g_VmServices.spriteFromDef = [](const char* d, int32_t, int32_t requested, int32_t base, uint32_t* flags) {
    def = d;
    layerBase = base;
    *flags = spriteFlags;
    return requested ? requested : int32_t{0x700};
  };
  g_VmServices.deleteLayerSprites = [](int32_t layer) { deletedLayer = layer; };
  g_VmServices.setUnlockFlag = [](int32_t i) { unlocked = i; };
  g_VmServices.attachToQuake = [](int32_t id) { attached = id; };
  LoadText(R"(
      addname file"bg_sky", 7
      addname2 file"bg_sea", 7        ; shadows the first
      set b1[0], res
      setres 55
      spritekey 0, 8, 0               ; unregistered key: nothing at all
      set b1[1], res
      spritekey 0, 7, 3
      set b1[2], res
      waitinput
  )");
  // A pending transition flag for layer 1. The successful spritekey has to delete that layer's
  // sprites and clear the flag, as the checks after the run expect.
  g_LevelTransitionFlags[0][1] = 1;
  g_ScriptLevel = 1;
  EXPECT_FALSE(Run());
  EXPECT_EQ(g_VarBank1[0], 1);
  // setres 55 overwrites the 1 left by addname2, so finding 55 again proves that the spritekey
  // with the unknown key 8 did not write the register.
  EXPECT_EQ(g_VarBank1[1], 55);
  EXPECT_EQ(g_VarBank1[2], 0x700);
  EXPECT_EQ(def, "bg_sea");
  EXPECT_EQ(layerBase, 30);
  EXPECT_EQ(unlocked, 2);
  EXPECT_EQ(deletedLayer, 1);
  EXPECT_EQ(g_LevelTransitionFlags[0][1], 0);
  EXPECT_EQ(attached, -1);  // only at level 0 with a quake
  // A failed creation sets the register to 0 and skips the rest.
  g_VmServices.spriteFromDef = [](const char*, int32_t, int32_t, int32_t, uint32_t*) { return int32_t{0}; };
  // The first run left 2 here; back at -1, a call during the failed creation would be seen.
  unlocked = -1;
  LoadText("addname file\"a\", 1\nspritekey 0, 1, 0\nwaitinput\n");
  Run();
  EXPECT_EQ(g_ResultRegister, 0);
  EXPECT_EQ(unlocked, -1);
}

}  // namespace

namespace {

// The arithmetic words have one handler each, the operation fixed at compile
// time; every one of them must do exactly what the general operations of the
// value layer do, for every kind of operand (immediate, the three banks, the
// register, an index out of range, a kind that names nothing) and for the
// values where arithmetic wraps or divides by zero or -1.
TEST_F(OpsVars, EveryArithmeticWordEqualsTheGeneralOperation) {
  // Each value serves as a and as b, so the pairs include INT32_MIN with -1, where the quotient
  // does not fit 32 bits, division by 0, and 0x7FFFFFFF with 1, where the sum wraps.
  const int32_t values[] = {0, 1, -1, 2, 7, -7, 255, 0x7FFFFFFF, INT32_MIN, 123456789, -98765};
  // The same list supplies destinations and sources. That covers writing to an immediate, an
  // operand combined with itself, index 99999 and the kind 7.
  const uint32_t refs[] = {Vm_MakeRef(kRefImmediate, 5),  Vm_MakeRef(kRefImmediate, -3), Vm_MakeRef(kRefBank1, 10),
                           Vm_MakeRef(kRefBank2, 11),     Vm_MakeRef(kRefBank3, 12),     Vm_MakeRef(kRefResult, 0),
                           Vm_MakeRef(kRefBank1, 99999),  Vm_MakeRef(7, 3)};
  const uint32_t binary[] = {kOpAssign, kOpAdd,   kOpSub,   kOpMul,   kOpDiv,    kOpMod,   kOpAnd,   kOpOr,
                             kOpCmpEq,  kOpCmpLt, kOpCmpGt, kOpCmpLe, kOpCmpGe,  kOpLogAnd, kOpLogOr, kOpCmpNe};
  const uint32_t unary[] = {kOpInc, kOpDec, kOpNot};
  const uint32_t indexed[] = {kOpIdxAssign, kOpIdxAdd, kOpIdxSub, kOpIdxMul,
                              kOpIdxDiv,    kOpIdxMod, kOpIdxAnd, kOpIdxOr};
  // Fills just the entries the references name: b1[10] is a, b2[11] is b, b3[12] is a ^ b. Entry 5
  // gets b for indexed words that use the immediate 5 as their index; the others hold a pattern
  // such as -20 at 0 and 1 at 7.
  auto load = [&](int32_t a, int32_t b) {
    for (int32_t* bank : {g_VarBank1, g_VarBank2, g_VarBank3}) {
      for (int k = 0; k < 16; ++k) bank[k] = k * 3 - 20;
      bank[10] = a;
      bank[11] = b;
      bank[12] = a ^ b;
      bank[5] = b;
    }
    g_ResultRegister = static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));  // wraps, as the engine does
  };
  // A copy of the sixteen entries per bank that load sets, plus the register. The defaulted
  // comparison goes through the arrays element by element.
  struct State {
    int32_t b1[16], b2[16], b3[16], r;
    bool operator==(const State&) const = default;
  };
  auto state = [] {
    State s{};
    std::memcpy(s.b1, g_VarBank1, sizeof s.b1);
    std::memcpy(s.b2, g_VarBank2, sizeof s.b2);
    std::memcpy(s.b3, g_VarBank3, sizeof s.b3);
    s.r = g_ResultRegister;
    return s;
  };
  int32_t wait = 0, flags = 0;
  int checked = 0;
  for (int32_t a : values)
    for (int32_t b : values) {
      for (uint32_t op : binary)
        for (uint32_t dst : refs)
          for (uint32_t src : refs) {
            const uint32_t code[3] = {op, dst, src};
            load(a, b);
            const int general = Vm_BinaryOp(op, dst, src);
            const State want = state();
            // The general operation has already changed the banks, so the handler needs the same
            // start loaded again.
            load(a, b);
            const VmOpHandler h = Vm_FindOp(op);
            ASSERT_NE(h, nullptr);
            const uint32_t* next = h(VmInstr{code, op, &wait, &flags});
            // The handler returns the next instruction, or null to halt; null has to come exactly
            // where the general operation returns 0.
            ASSERT_EQ(next != nullptr, general != 0) << std::hex << op << " " << dst << " " << src;
            ASSERT_TRUE(state() == want) << std::hex << op << " " << dst << " " << src << std::dec << " " << a << " " << b;
            ++checked;
          }
      for (uint32_t op : unary)
        for (uint32_t dst : refs) {
          const uint32_t code[2] = {op, dst};
          load(a, b);
          const int general = Vm_UnaryOp(op, dst);
          const State want = state();
          load(a, b);
          const uint32_t* next = Vm_FindOp(op)(VmInstr{code, op, &wait, &flags});
          ASSERT_EQ(next != nullptr, general != 0) << std::hex << op;
          ASSERT_TRUE(state() == want) << std::hex << op << " " << dst;
        }
      for (uint32_t op : indexed)
        for (uint32_t arrA : {Vm_MakeRef(kRefBank1, 0), Vm_MakeRef(kRefBank3, 0), Vm_MakeRef(kRefResult, 0)})
          for (uint32_t idxA : refs)
            for (uint32_t arrB : {Vm_MakeRef(kRefImmediate, 0), Vm_MakeRef(kRefBank2, 0), Vm_MakeRef(9, 0)}) {
              // The second index is read from b1[11], which holds b, so it runs through valid
              // indexes such as 7 as well as -7 and INT32_MIN.
              const uint32_t idxB = Vm_MakeRef(kRefBank1, 11);
              const uint32_t code[5] = {op, arrA, idxA, arrB, idxB};
              load(a, b);
              const int general = Vm_IndexedBinaryOp(op, arrA, idxA, arrB, idxB);
              const State want = state();
              load(a, b);
              const uint32_t* next = Vm_FindOp(op)(VmInstr{code, op, &wait, &flags});
              ASSERT_EQ(next != nullptr, general != 0) << std::hex << op;
              ASSERT_TRUE(state() == want) << std::hex << op << " " << arrA << " " << idxA << " " << arrB;
            }
    }
  // Only binary cases are counted: 121 value pairs x 16 words x 64 operand pairs = 123904. The low
  // bound just catches loops that ran over nothing.
  EXPECT_GT(checked, 10000);
}

}  // namespace
