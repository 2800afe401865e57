/*
 * Runs the script instructions that write the system data and that hand record flags and counters
 * to the script. A handler returns the next instruction, or null when an operand cannot be read.
 * Flags pass through StoreFlag into a variable bank, while a counter goes to g_ResultRegister;
 * OpsSave_Install registers the table that ties opcodes to handlers.
 */
#include "core/ops_save.h"

#include <iterator>

#include "core/vm_context.h"
#include "core/vm_ops.h"
#include "screens/scr_services.h"

namespace {

using Ip = const uint32_t*;

Ip Op_WriteSystemData(const VmInstr& in) {
  Sav_WriteSystemData();
  return in.Next();
}

// The bank word a record instruction writes; null for another selector or an
// index outside the bank.
int32_t* RecordSlot(int32_t selector, int32_t index) {
  int32_t* bank = selector == kRecordBankPersistent ? g_VarBank2 : selector == kRecordBankGame ? g_VarBank1 : nullptr;
  if (!bank || index < 0 || index >= kBankSize) return nullptr;
  return bank + index;
}

Ip StoreFlag(const VmInstr& in, bool (*take)()) {
  int32_t selector, index;
  if (!in.Value(0, &selector) || !in.Value(1, &index)) return nullptr;
  // take runs before the slot is looked up, so a bad selector or index loses the value but take is
  // still called and the script goes on.
  const bool on = take();
  if (int32_t* slot = RecordSlot(selector, index)) *slot = on ? 1 : 0;
  return in.Next();
}

// The flag index is a template argument because StoreFlag accepts a plain function without
// parameters.
template <int Flag>
bool RecordFlag() {
  return g_Counters.flags[Flag] != 0;
}

Ip Op_TakeAllCounted(const VmInstr& in) { return StoreFlag(in, Sav_TakeAllCountedFlag); }
template <int Flag>
Ip Op_RecordFlag(const VmInstr& in) {
  return StoreFlag(in, RecordFlag<Flag>);
}

Ip Op_GetCounter(const VmInstr& in) {
  int32_t counter;
  if (!in.Value(0, &counter)) return nullptr;
  g_ResultRegister = static_cast<int32_t>(Sav_GetCounter(counter));
  return in.Next();
}

const VmOpEntry kOps[] = {
    {kOpWriteSystemData, Op_WriteSystemData},
    {kOpTakeAllCounted, Op_TakeAllCounted},
    {kOpRecordFlagA, Op_RecordFlag<0>},
    {kOpRecordFlagA + 0x100, Op_RecordFlag<1>},
    {kOpRecordFlagA + 0x200, Op_RecordFlag<2>},
    {kOpRecordFlagA + 0x300, Op_RecordFlag<3>},
    {kOpRecordFlagA + 0x400, Op_RecordFlag<4>},
    {kOpGetCounter, Op_GetCounter},
};

}  // namespace

void OpsSave_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
