/*
 * Holds the interpreter's return frames, its stack of variable-bank copies and its jump handlers
 * per script level, and turns each into a save block and back. Firing a handler finds the offset
 * for the current level, pushes the interrupted position with its wait state and level, then
 * redirects g_ScriptIp. Clearing or freeing the call stack also drops the bank copies, so copies
 * loaded from a save must come after such a clear. Frames and handlers need their init call first.
 */
#include "core/vm/vm_callstack.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/vm/vm_bytes.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_value.h"

// [SECTION] call stack
namespace {

// Index i across the four arrays is one frame, so kCallStackFrames must not exceed their length of
// 256.
struct CallStack {
  int32_t returnOffset[256];
  int32_t waitState[256];
  int32_t waitParam[256];
  int32_t level[256];
  int32_t count;
};
CallStack* g_calls = nullptr;

// A stored return position: the backlog sentinel or an instruction offset.
bool ValidReturnOffset(int32_t off) {
  return off == kBacklogSentinelOffset || Vm_JumpTarget(static_cast<uint32_t>(off)) != nullptr;
}

}  // namespace

int Vm_InitCallStack() {
  // A second call keeps the allocation and just empties it.
  if (!g_calls) g_calls = new (std::nothrow) CallStack();
  if (!g_calls) return 0;
  Vm_ClearCallStack();
  return 1;
}

void Vm_FreeCallStack() {
  Vm_ClearVarBankStack();
  delete g_calls;
  g_calls = nullptr;
}

void Vm_ClearCallStack() {
  if (g_calls) std::memset(g_calls, 0, sizeof *g_calls);
  Vm_ClearVarBankStack();
}

int Vm_PushCall(int32_t returnOffset, int32_t waitState, int32_t waitParam, int32_t level) {
  if (!g_calls || g_calls->count >= kCallStackFrames) return 0;
  // A frame records a level the per-level tables can hold, or none at all.
  if (level < 0 || level > kMaxScriptLevel) return 0;
  const int32_t i = g_calls->count++;
  g_calls->returnOffset[i] = returnOffset;
  g_calls->waitState[i] = waitState;
  g_calls->waitParam[i] = waitParam;
  g_calls->level[i] = level;
  return 1;
}

int32_t Vm_PopCall(int32_t* waitState, int32_t* level, int32_t* waitParam) {
  // An empty stack returns 0 and leaves the outputs untouched. A stored offset may be 0 as well,
  // so a caller that must tell them apart asks Vm_GetCallDepth first.
  if (!g_calls || g_calls->count <= 0) return 0;
  const int32_t i = --g_calls->count;
  const int32_t off = g_calls->returnOffset[i];
  if (waitState) *waitState = g_calls->waitState[i];
  if (level) *level = g_calls->level[i];
  if (waitParam) *waitParam = g_calls->waitParam[i];
  g_calls->returnOffset[i] = g_calls->waitState[i] = g_calls->waitParam[i] = g_calls->level[i] = 0;
  return off;
}

int32_t Vm_GetCallDepth() { return g_calls ? g_calls->count : 0; }

bool Vm_PeekCall(int32_t i, int32_t* returnOffset, int32_t* waitState, int32_t* waitParam, int32_t* level) {
  if (!g_calls || i < 0 || i >= g_calls->count) return false;
  if (returnOffset) *returnOffset = g_calls->returnOffset[i];
  if (waitState) *waitState = g_calls->waitState[i];
  if (waitParam) *waitParam = g_calls->waitParam[i];
  if (level) *level = g_calls->level[i];
  return true;
}

uint32_t Vm_SaveCallStack(uint8_t* buffer, uint32_t capacity) {
  // Just the unbroken run of level 0 frames at the bottom is saved: levels 0, 0, 2, 0 give n = 2
  // and a block of 4 + 2 * 12 = 28 bytes. The level is not written, since the loader pushes each
  // frame with level 0.
  int32_t n = 0;
  while (g_calls && n < g_calls->count && g_calls->level[n] == 0) ++n;
  return Vm_WriteBlock(buffer, capacity, [&](CVmBlockWriter& w) {
    w.U32(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      w.I32(g_calls->returnOffset[i]);
      w.I32(g_calls->waitState[i]);
      w.I32(g_calls->waitParam[i]);
    }
  });
}

uint32_t Vm_LoadCallStack(const uint8_t* buffer, uint32_t size) {
  if (!g_calls) return 0;
  CVmBlockReader r(buffer, size);
  const uint32_t n = r.U32();
  // n is bounded by the free frames first, which keeps n * 12 from overflowing and the index
  // within rec.
  if (!r.ok() || n > static_cast<uint32_t>(kCallStackFrames - g_calls->count) || r.remaining() < n * 12) return 0;
  // Records wait here until all have passed, so a bad one leaves the call stack as it was.
  int32_t rec[kCallStackFrames][3];
  for (uint32_t i = 0; i < n; ++i) {
    rec[i][0] = r.I32();
    rec[i][1] = r.I32();
    rec[i][2] = r.I32();
    if (!ValidReturnOffset(rec[i][0]) || !Vm_IsKnownWaitState(rec[i][1])) return 0;
  }
  if (!r.ok()) return 0;
  // Loaded frames go on top of those already there; a caller that wants to replace them clears the
  // stack first. The room was checked above.
  for (uint32_t i = 0; i < n; ++i) Vm_PushCall(rec[i][0], rec[i][1], rec[i][2], 0);
  return r.consumed();
}

// [SECTION] bank copies
namespace {

// Each slot below count owns one array of kBankSize words; popping or clearing frees it.
struct BankCopies {
  int32_t* slot[256] = {};
  int32_t count = 0;
};
BankCopies g_copies;

}  // namespace

int Vm_PushVarBank(int32_t bank) {
  const int32_t* src = Vm_GetBank(bank);
  if (!src || g_copies.count >= kVarBankCopies) return 0;
  int32_t* copy = new (std::nothrow) int32_t[kBankSize];
  if (!copy) return 0;
  std::memcpy(copy, src, kBankBytes);
  g_copies.slot[g_copies.count++] = copy;
  return 1;
}

int Vm_PopVarBank(int32_t bank) {
  int32_t* dst = Vm_GetBank(bank);
  if (!dst || g_copies.count <= 0) return 0;
  // A copy does not remember its bank, so popping into another bank than the one pushed moves the
  // values there. The reference lets the slot itself be nulled after the delete.
  int32_t*& top = g_copies.slot[--g_copies.count];
  std::memcpy(dst, top, kBankBytes);
  delete[] top;
  top = nullptr;
  return 1;
}

int32_t Vm_GetVarBankCopyCount() { return g_copies.count; }

void Vm_ClearVarBankStack() {
  for (int32_t i = 0; i < g_copies.count; ++i) {
    delete[] g_copies.slot[i];
    g_copies.slot[i] = nullptr;
  }
  g_copies.count = 0;
}

uint32_t Vm_SaveVarBankStack(uint8_t* buffer, uint32_t capacity) {
  return Vm_WriteBlock(buffer, capacity, [&](CVmBlockWriter& w) {
    w.U32(static_cast<uint32_t>(g_copies.count));
    for (int32_t i = 0; i < g_copies.count; ++i) {
      for (int32_t k = 0; k < kBankSize; ++k) w.I32(g_copies.slot[i][k]);
    }
  });
}

uint32_t Vm_LoadVarBankStack(const uint8_t* buffer, uint32_t size) {
  CVmBlockReader r(buffer, size);
  const uint32_t n = r.U32();
  // Dividing the remaining bytes avoids a product that a huge n could overflow.
  if (!r.ok() || n > static_cast<uint32_t>(kVarBankCopies) || r.remaining() / kBankBytes < n) return 0;
  BankCopies fresh;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t* copy = new (std::nothrow) int32_t[kBankSize];
    if (!copy) {
      // The current copies are still untouched here, so a failed allocation frees just the new
      // arrays.
      for (uint32_t k = 0; k < i; ++k) delete[] fresh.slot[k];
      return 0;
    }
    for (int32_t k = 0; k < kBankSize; ++k) copy[k] = r.I32();
    fresh.slot[i] = copy;
  }
  fresh.count = static_cast<int32_t>(n);
  // The old copies must go before the assignment, or this call would delete the new arrays.
  // BankCopies has no destructor, so g_copies takes over the pointers from fresh.
  Vm_ClearVarBankStack();
  g_copies = fresh;
  return r.consumed();
}

// [SECTION] jump handlers
int32_t* g_JumpHandlers[5] = {};

namespace {
int32_t* g_handlerBlock = nullptr;
}

int Vm_InitJumpHandlers() {
  if (!g_handlerBlock) g_handlerBlock = new (std::nothrow) int32_t[kScriptLevels * kJumpHandlerSlots]();
  if (!g_handlerBlock) return 0;
  // The levels are rows of one block, so saving and clearing can treat it as a flat array: level
  // 2, slot 3 is word 2 * kJumpHandlerSlots + 3.
  for (int32_t l = 0; l < kScriptLevels; ++l) g_JumpHandlers[l] = g_handlerBlock + l * kJumpHandlerSlots;
  Vm_ClearJumpHandlers();
  return 1;
}

int Vm_FreeJumpHandlers() {
  delete[] g_handlerBlock;
  g_handlerBlock = nullptr;
  for (int32_t*& p : g_JumpHandlers) p = nullptr;
  return 1;
}

void Vm_ClearJumpHandlers() {
  if (g_handlerBlock) std::memset(g_handlerBlock, 0, kJumpHandlerBlockBytes);
}

void Vm_SetJumpHandler(int32_t level, int32_t slot, int32_t offset) {
  if (!g_handlerBlock || level < 0 || level >= kScriptLevels || slot < 0 || slot >= kJumpHandlerSlots) return;
  g_JumpHandlers[level][slot] = offset;
}

int32_t Vm_GetJumpHandler(int32_t level, int32_t slot) {
  if (!g_handlerBlock || level < 0 || level >= kScriptLevels || slot < 0 || slot >= kJumpHandlerSlots) return 0;
  return g_JumpHandlers[level][slot];
}

int Vm_FireJumpHandler(int32_t slot) {
  // Offset 0 means no handler, so a handler cannot point at offset 0.
  const int32_t off = Vm_GetJumpHandler(g_ScriptLevel, slot);
  return off == 0 ? 0 : Vm_CallScriptAt(off);
}

int Vm_CallScriptAt(int32_t off) {
  if (!g_ScriptIp) return 0;
  const uint32_t* target = Vm_JumpTarget(static_cast<uint32_t>(off));
  if (!target) return 0;
  // The target is checked before the push, so a bad offset returns 0 without leaving a stray
  // frame. The push must also precede the two assignments below, which overwrite the position and
  // wait state it saves. On -1 the script position is unchanged.
  if (!Vm_PushCall(static_cast<int32_t>(Vm_ScriptOffset(g_ScriptIp)), g_WaitState, g_WaitParam, g_ScriptLevel)) {
    return -1;
  }
  g_ScriptIp = target;
  g_WaitState = kWaitNone;
  return 1;
}

uint32_t Vm_SaveJumpHandlers(uint8_t* buffer, uint32_t capacity) {
  return Vm_WriteBlock(buffer, capacity, [&](CVmBlockWriter& w) {
    // Without a block zeros are written, so the save keeps its size and reads back as no handlers.
    for (int32_t i = 0; i < kScriptLevels * kJumpHandlerSlots; ++i) w.I32(g_handlerBlock ? g_handlerBlock[i] : 0);
  });
}

uint32_t Vm_LoadJumpHandlers(const uint8_t* buffer, uint32_t size) {
  if (!g_handlerBlock || size < kJumpHandlerBlockBytes) return 0;
  CVmBlockReader r(buffer, size);
  int32_t slots[kScriptLevels * kJumpHandlerSlots];
  // Every value is kept as the script stored it: firing checks the target,
  // so a handler that is not an instruction is harmless and a save holding
  // one still loads.
  for (int32_t& s : slots) s = r.I32();
  if (!r.ok()) return 0;
  std::memcpy(g_handlerBlock, slots, sizeof slots);
  return r.consumed();
}
