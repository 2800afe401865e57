/*
 * Lets scripts write and load save slots, query, copy and delete them, and read record flags and
 * counters. A handler decodes its operands, calls the save services and returns the next
 * instruction, or null to halt when an operand does not decode. Queries answer through
 * g_ResultRegister, while record flags go into a variable bank that the script selects. Loading
 * breaks the straight flow: it continues at the position the restore leaves in g_ScriptIp, or in a
 * hook that returns there.
 */
#include "core/app/ops_save.h"

#include <iterator>

#include "core/app/blog_level.h"
#include "core/base/cfg_config.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/app/win_main.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_text.h"
#include "screens/scr_services.h"

namespace {

using Ip = const uint32_t*;

Ip Op_WriteSystemData(const VmInstr& in) {
  Sav_WriteSystemData();
  return in.Next();
}

Ip Op_SavePoint(const VmInstr& in) {
  int32_t id;
  if (!in.Value(0, &id)) return nullptr;
  Sav_BuildSnapshot(id);
  return in.Next();
}

Ip Op_SaveSlot(const VmInstr& in) {
  int32_t slot;
  if (!in.Value(0, &slot)) return nullptr;
  Sav_WriteSave(slot);
  return in.Next();
}

// The load sequence. A slot that cannot be restored is refused before
// anything is torn down: the player is told and the script goes on.
// Otherwise the script continues at the restored resume point (the end when
// the script holds no such line).
Ip Load(const VmInstr& in, int32_t slot, const uint32_t* hook) {
  if (!Sav_SlotLoadable(slot)) {
    Plat_MessageBox(g_MainWindow, g_GameSettings.gametitle, SJIS(kLoadRefusedText), MsgBoxButtons::kOk);
    return in.Next();
  }
  // Once a restore has been tried, the instruction after this one is no longer the place to go on,
  // so success and failure both answer with g_ScriptIp.
  if (!Sav_RestoreAfterLoad(slot)) return g_ScriptIp;
  // The hook runs like a subroutine: the offset of the resume point is pushed as its return
  // address. Without a resume point, or when the push fails, the hook is skipped.
  if (hook && g_ScriptIp &&
      Vm_PushCall(static_cast<int32_t>(Vm_ScriptOffset(g_ScriptIp)), kWaitNone, 0, 0))
    return hook;
  return g_ScriptIp;
}

Ip Op_LoadSlot(const VmInstr& in) {
  int32_t slot;
  if (!in.Value(0, &slot)) return nullptr;
  return Load(in, slot, nullptr);
}

Ip Op_LoadSlotHook(const VmInstr& in) {
  int32_t slot;
  if (!in.Value(0, &slot)) return nullptr;
  // A raw operand of 0 means no hook. One that is non-zero but does not resolve halts here, before
  // Load has changed anything.
  const uint32_t* hook = in.Raw(1) ? in.Target(1) : nullptr;
  if (in.Raw(1) && !hook) return nullptr;
  return Load(in, slot, hook);
}

Ip Op_SlotExists(const VmInstr& in) {
  int32_t slot;
  if (!in.Value(0, &slot)) return nullptr;
  g_ResultRegister = Sav_SlotExists(slot);
  return in.Next();
}

Ip Op_NewestSlot(const VmInstr& in) {
  g_ResultRegister = Sav_FindNewestSlot();
  return in.Next();
}

Ip Op_NewestSlotIn(const VmInstr& in) {
  int32_t first, end;
  if (!in.Value(0, &first) || !in.Value(1, &end)) return nullptr;
  g_ResultRegister = Sav_FindNewestSlotInRange(first, end);
  return in.Next();
}

Ip Op_ThumbnailSize(const VmInstr& in) {
  int32_t w, h;
  if (!in.Value(0, &w) || !in.Value(1, &h)) return nullptr;
  g_ThumbnailSize[0] = w;
  g_ThumbnailSize[1] = h;
  return in.Next();
}

Ip Op_LoadSlotBank1(const VmInstr& in) {
  int32_t slot;
  if (!in.Value(0, &slot)) return nullptr;
  // This handler stores no outcome in g_ResultRegister, unlike the copy and delete instructions.
  Sav_ReadSlotPart(slot, nullptr, 3);
  return in.Next();
}

Ip Op_CopySlot(const VmInstr& in) {
  int32_t from, to;
  if (!in.Value(0, &from) || !in.Value(1, &to)) return nullptr;
  g_ResultRegister = Sav_CopySlot(from, to) ? 1 : 0;
  return in.Next();
}

Ip Op_DeleteSlot(const VmInstr& in) {
  int32_t slot;
  if (!in.Value(0, &slot)) return nullptr;
  g_ResultRegister = Sav_DeleteSlot(slot) ? 1 : 0;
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
  // take runs before the destination is checked, so a bad selector or index drops the write but
  // not the call, and the script goes on.
  const bool on = take();
  if (int32_t* slot = RecordSlot(selector, index)) *slot = on ? 1 : 0;
  return in.Next();
}

// The flag number is a template argument because StoreFlag takes a plain function without
// parameters and could not pass an index along.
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

// The flag opcodes step by 0x100, so flag 4 has 0xF0090203 + 0x400 = 0xF0090603.
const VmOpEntry kOps[] = {
    {kOpSavePoint, Op_SavePoint},
    {kOpSaveSlot, Op_SaveSlot},
    {kOpLoadSlot, Op_LoadSlot},
    {kOpLoadSlotHook, Op_LoadSlotHook},
    {kOpSlotExists, Op_SlotExists},
    {kOpNewestSlot, Op_NewestSlot},
    {kOpNewestSlotIn, Op_NewestSlotIn},
    {kOpThumbnailSize, Op_ThumbnailSize},
    {kOpLoadSlotBank1, Op_LoadSlotBank1},
    {kOpCopySlot, Op_CopySlot},
    {kOpDeleteSlot, Op_DeleteSlot},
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
