#pragma once
// Call stack, bank copies and the per-level input jump handlers, with their
// save blocks.
//
// Save blocks are little-endian and written field by field. Every loader is
// given the block size and refuses a corrupt block whole (returns 0 and
// changes nothing): a short or over-long block, a count above 255, a return
// offset or handler offset outside the script or not word-aligned, or an
// unknown wait state.
//
// Main thread only.
#include <cstdint>

// --- call stack -----------------------------------------------------------------------
inline constexpr int32_t kCallStackFrames = 255;  // usable frames (256 slots, the last never used)
inline constexpr int32_t kBacklogSentinelOffset = -1;

// 1, or 0 when the stack cannot be allocated; empties the stack and the copies.
int Vm_InitCallStack();
void Vm_FreeCallStack();
// Empties the stack and frees every bank copy.
void Vm_ClearCallStack();
// 1, or 0 when 255 frames are in use, the level is outside 0..4 or the stack
// is not set up.
int Vm_PushCall(int32_t returnOffset, int32_t waitState, int32_t waitParam, int32_t level);
// The popped return offset, or 0 when the stack is empty (outputs untouched).
int32_t Vm_PopCall(int32_t* waitState, int32_t* level, int32_t* waitParam);
int32_t Vm_GetCallDepth();
// Frame i (0 = bottom) for inspection; false when i is not in use.
bool Vm_PeekCall(int32_t i, int32_t* returnOffset, int32_t* waitState, int32_t* waitParam, int32_t* level);

// Block: uint32 n, then n x (return offset, wait state, wait parameter) of
// the frames from the bottom up to the first frame of a non-zero level. A
// null buffer returns the size only; a capacity too small writes nothing and
// returns 0.
uint32_t Vm_SaveCallStack(uint8_t* buffer, uint32_t capacity);
// Adds the block's frames at level 0 on top of the stack (the caller empties
// it first); bytes consumed, 0 when refused. The frames must fit.
uint32_t Vm_LoadCallStack(const uint8_t* buffer, uint32_t size);

// --- bank copies ----------------------------------------------------------------------
inline constexpr int32_t kVarBankCopies = 255;

int Vm_PushVarBank(int32_t bank);
int Vm_PopVarBank(int32_t bank);
int32_t Vm_GetVarBankCopyCount();
void Vm_ClearVarBankStack();
// Block: uint32 count, then count x 2000 int32, the oldest copy first.
uint32_t Vm_SaveVarBankStack(uint8_t* buffer, uint32_t capacity);
// Replaces every copy (allocated before anything is freed, so a refusal or a
// failed allocation leaves the old copies); bytes consumed or 0.
uint32_t Vm_LoadVarBankStack(const uint8_t* buffer, uint32_t size);

// --- jump handlers --------------------------------------------------------------------
inline constexpr int32_t kJumpHandlerSlots = 14;
inline constexpr uint32_t kJumpHandlerBlockBytes = 5 * kJumpHandlerSlots * 4;  // 280

enum JumpHandlerSlot : int32_t {
  kJumpLeftUp = 0,  // also Enter and Space
  kJumpRightUp = 1,
  kJumpMiddleUp = 2,  // kept and saved, never consulted
  kJumpLeft = 3,
  kJumpRight = 4,
  kJumpUp = 5,
  kJumpDown = 6,
  kJumpEsc = 7,  // kept and saved, never consulted
  kJumpWheelAway = 8,
  kJumpWheelToward = 9,
  kJumpX1Up = 10,
  kJumpX2Up = 11,
};

// g_JumpHandlers[level] points at the level's 14 slots (script byte offsets,
// 0 = none); null before Vm_InitJumpHandlers.
extern int32_t* g_JumpHandlers[5];
int Vm_InitJumpHandlers();
int Vm_FreeJumpHandlers();
void Vm_ClearJumpHandlers();
// Slots and levels out of range are ignored (set) or read as 0 (get).
void Vm_SetJumpHandler(int32_t level, int32_t slot, int32_t offset);
int32_t Vm_GetJumpHandler(int32_t level, int32_t slot);
// Calls the script at a byte offset for an input handler: pushes a frame
// (return = g_ScriptIp, the current wait, parameter and level) and continues
// at the offset with no wait. 1 called, -1 the stack is full, 0 the offset is
// not an instruction of the script or no script runs (nothing happens).
int Vm_CallScriptAt(int32_t offset);
// For the input handlers: when the current level's slot is set, pushes a
// frame (return = g_ScriptIp, the current wait, parameter and level) and
// continues the script at the handler with no wait. 1 fired, 0 no handler
// (or no running script), -1 the stack is full.
int Vm_FireJumpHandler(int32_t slot);
// Block: 5 levels x 14 int32.
uint32_t Vm_SaveJumpHandlers(uint8_t* buffer, uint32_t capacity);
uint32_t Vm_LoadJumpHandlers(const uint8_t* buffer, uint32_t size);
