// Instruction group 0x0100: jumps, calls and returns, level calls, waits,
// stopwatches, the auto-click timer, the random number, the save-screen
// values and text, restart and end, outside programs and folders.
#include "core/app/ops_flow.h"

#include <cstring>
#include <iterator>

#include "core/base/clock_engine.h"
#include "core/base/sys_util.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_services.h"

namespace {

using Ip = const uint32_t*;

// Clamped only for indexing the per-level wait and stopwatch tables: a level of -1 uses entry 0,
// one above kMaxScriptLevel uses the last entry. g_ScriptLevel itself is not changed.
int32_t Level() { return g_ScriptLevel < 0 ? 0 : (g_ScriptLevel > kMaxScriptLevel ? kMaxScriptLevel : g_ScriptLevel); }

// Call frames hold script offsets, not pointers; ReturnTarget turns them back into instruction
// positions.
int32_t OffsetOf(Ip p) { return static_cast<int32_t>(Vm_ScriptOffset(p)); }

// Continues at a popped return position: the backlog sentinel keeps the
// script where it is (its wait state, 108, takes over); null halts.
Ip ReturnTarget(int32_t off, Ip next) {
  // Tested before the lookup, because the sentinel is a marker and not a position in the script.
  if (off == kBacklogSentinelOffset) return next;
  return Vm_JumpTarget(static_cast<uint32_t>(off));
}

// Pops one frame, restoring W, L and the parameter; dropping the input focus
// when the level changes. False when the stack is empty.
bool PopFrame(int32_t* off) {
  // On false, *off is left unwritten, so a caller must test the result before using it.
  if (Vm_GetCallDepth() <= 0) return false;
  int32_t w = 0, level = 0, param = 0;
  *off = Vm_PopCall(&w, &level, &param);
  // Compared before g_ScriptLevel is overwritten below. A return from a plain call has the same
  // level on both sides and so keeps the focus.
  if (level != g_ScriptLevel) g_VmServices.clearFocus();
  // Op_Call pushes 0 here, so its return leaves no wait, while Op_LevelCall pushes the caller's
  // wait state and parameter, which take effect again at this point.
  g_WaitState = w;
  g_ScriptLevel = level;
  g_WaitParam = param;
  return true;
}

// The position still moves past the instruction; it is the wait state that ends the script here,
// not a null return.
Ip Op_End(const VmInstr& in) {
  g_VmServices.btlEndBattle();
  Vm_FreeList(&g_EventHandlerList);
  *in.waitState = kWaitScriptEnd;
  return in.Next();
}

Ip Op_WaitInput(const VmInstr& in) {
  *in.waitState = kWaitInput;
  return in.Next();
}

// An unusable target comes back as null and is passed straight on, which halts the script.
Ip Op_Jump(const VmInstr& in) { return in.Target(0); }

Ip Op_Call(const VmInstr& in) {
  // Resolved before the push, so a bad target halts without leaving a frame behind.
  Ip target = in.Target(0);
  if (!target) return nullptr;
  // A full stack is not an error here: the call is skipped.
  if (!Vm_PushCall(OffsetOf(in.Next()), 0, 0, g_ScriptLevel)) return in.Next();
  return target;
}

// With an empty stack the instruction has no effect and the script runs on. The second argument of
// ReturnTarget matters only for a backlog sentinel frame.
Ip Op_Return(const VmInstr& in) {
  int32_t off;
  if (!PopFrame(&off)) return in.Next();
  return ReturnTarget(off, in.Next());
}

Ip Op_TimedWait(const VmInstr& in) {
  int32_t ms;
  if (!in.Value(0, &ms)) return nullptr;
  // Start and duration are kept per level, so a wait begun in a called level does not overwrite
  // the one its caller is still in.
  g_LevelWaitStart[Level()] = Sys_GetGameTime();
  g_LevelWaitDuration[Level()] = ms;
  *in.waitState = kWaitTimed;
  return in.Next();
}

Ip Op_ClickWait(const VmInstr& in) {
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  // Without a message window no wait is set and the script runs straight on. An operand of -1 is
  // sent as 0, other values as they are.
  if (g_VmServices.msgWinExists()) {
    g_VmServices.msgWinQueueCommand(4, v == -1 ? 0 : v);
    *in.waitState = kWaitMessagePage;
  }
  return in.Next();
}

Ip Op_JumpIfZero(const VmInstr& in) {
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  // The target is resolved only when the jump is taken, so a bad one does no harm while the value
  // is not 0.
  return v == 0 ? in.Target(1) : in.Next();
}

// Stopwatches run on real elapsed time, unlike the timed wait, which takes its start from the game
// time.
Ip Op_StopwatchStart(const VmInstr& in) {
  g_LevelStopwatch[Level()] = Sys_GetRealElapsed();
  return in.Next();
}

Ip Op_Nop(const VmInstr& in) { return in.Next(); }

Ip Op_StopwatchWait(const VmInstr& in) {
  int32_t ms;
  if (!in.Value(0, &ms)) return nullptr;
  // Only the duration is stored; the start is whatever Op_StopwatchStart last recorded on this
  // level. The duration entry is shared with Op_TimedWait, so the later of the two instructions
  // overwrites it.
  g_LevelWaitDuration[Level()] = ms;
  *in.waitState = kWaitStopwatch;
  return in.Next();
}

Ip Op_SetResult(const VmInstr& in) {
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  g_ResultRegister = v;
  return in.Next();
}

Ip Op_SetBank2(const VmInstr& in) {
  int32_t index, v;
  if (!in.Value(0, &index) || !in.Value(1, &v)) return nullptr;
  int32_t* slot = Vm_RefSlot(kRefBank2, index);
  // An index that gives no slot halts the script, as an operand that cannot be read does.
  if (!slot) return nullptr;
  *slot = v;
  return in.Next();
}

Ip Op_SaveInfoText(const VmInstr& in) {
  const char* text;
  if (!in.Text(0, &text)) return nullptr;
  // Cleared in full first, so a null text leaves an empty string and a short one leaves no tail of
  // its predecessor. Op_StringText in the image buffer group draws from this same buffer.
  std::memset(g_SaveInfoText, 0, sizeof g_SaveInfoText);
  if (text) Sys_CopyTextBounded(g_SaveInfoText, sizeof g_SaveInfoText, text);
  return in.Next();
}

// All operands are read before a register is written: a failed read changes nothing, and an
// operand that refers to one of these registers still sees its old value. count must not exceed 3,
// the size of v.
Ip SetRegisters(const VmInstr& in, int first, int count) {
  int32_t v[3];
  for (int i = 0; i < count; ++i) {
    if (!in.Value(i, &v[i])) return nullptr;
  }
  for (int i = 0; i < count; ++i) g_ScriptRegisters[first + i] = v[i];
  return in.Next();
}

Ip Op_Registers012(const VmInstr& in) { return SetRegisters(in, 0, 3); }
Ip Op_Register3(const VmInstr& in) { return SetRegisters(in, 3, 1); }
Ip Op_Registers456(const VmInstr& in) { return SetRegisters(in, 4, 3); }

Ip Op_SetJumpHandler(const VmInstr& in) {
  int32_t slot, off;
  if (!in.Value(0, &slot) || !in.Value(1, &off)) return nullptr;
  // Stored as given: a handler that is not an instruction is ignored when
  // its input fires (Vm_FireJumpHandler), so it must not end the game here.
  Vm_SetJumpHandler(g_ScriptLevel, slot, off);
  return in.Next();
}

// Unwinds plain calls as well as the level call. From level 2 with two plain calls open, it pops
// both level 2 frames and then the frame holding level 1, where the script continues. If the stack
// runs out before the level changes, it continues at the last popped position, or at the next
// instruction when there was no frame at all.
Ip Op_ReturnToLevelBelow(const VmInstr& in) {
  const int32_t start = g_ScriptLevel;
  Ip cont = in.Next();
  while (Vm_GetCallDepth() > 0) {
    int32_t w = 0, level = 0, param = 0;
    const int32_t off = Vm_PopCall(&w, &level, &param);
    g_WaitState = w;
    g_WaitParam = param;
    // Worked out for each frame, also those passed over, so an unusable position in one of them
    // halts the script.
    cont = ReturnTarget(off, in.Next());
    if (!cont) return nullptr;
    if (level != start) {
      g_VmServices.clearFocus();
      g_ScriptLevel = level;
      break;
    }
  }
  return cont;
}

// A count of 0 or less pops nothing. A count beyond the depth stops at the empty stack: 3 with two
// frames open continues at the second frame's position.
Ip Op_PopFrames(const VmInstr& in) {
  int32_t n;
  if (!in.Value(0, &n)) return nullptr;
  Ip cont = in.Next();
  for (int32_t i = 0; i < n; ++i) {
    int32_t off;
    if (!PopFrame(&off)) break;
    cont = ReturnTarget(off, in.Next());
    if (!cont) return nullptr;
  }
  return cont;
}

Ip Op_ClearLevelObjects(const VmInstr& in) {
  if (g_ScriptLevel > 0) {
    g_VmServices.deleteButtonsFromLevel(g_ScriptLevel);
    // Each level owns the sprite layers from 30 times its number, so level 2 is cleared from layer
    // 60. Level 0 is left alone by the test above.
    g_VmServices.deleteSpritesFromLayer(30 * g_ScriptLevel);
  }
  return in.Next();
}

Ip Op_LevelCall(const VmInstr& in) {
  int32_t off;
  if (!in.Value(0, &off)) return nullptr;
  Ip target = Vm_JumpTarget(static_cast<uint32_t>(off));
  // Deeper than the five per-level tables: refused like a full stack.
  if (!target || !Vm_CanEnterLevel()) return nullptr;
  // The caller's wait state and parameter go into the frame and are restored when it is popped.
  // The push must come before the level is raised and the wait is cleared, or the frame would hold
  // the new level's values.
  if (!Vm_PushCall(OffsetOf(in.Next()), *in.waitState, g_WaitParam, g_ScriptLevel)) return nullptr;
  g_VmServices.clearFocus();
  g_ScriptLevel += 1;
  *in.waitState = kWaitNone;
  return target;
}

Ip Op_Restart(const VmInstr& in) {
  g_VmServices.btlEndBattle();
  Vm_FreeList(&g_EventHandlerList);
  // Vm_CloseSubMode runs before each pop, so it sees every restored wait state in turn: with two
  // frames it runs three times, the last time just before the failed pop ends the loop. The guard
  // bounds the loop at kCallStackFrames + 2 turns.
  for (int guard = 0; guard <= kCallStackFrames + 1; ++guard) {
    Vm_CloseSubMode();
    int32_t off;
    if (!PopFrame(&off)) break;
  }
  Vm_ClearCallStack();
  // Must follow the unwinding, since each PopFrame has put a saved level and wait state back.
  g_ScriptLevel = 0;
  g_WaitState = kWaitNone;
  g_InBacklogLevel = 0;
  if (g_VmServices.timelineExists()) g_VmServices.timelineDelete();
  g_VmServices.deleteButtonGroup0AndChoiceList();
  // Execution goes on behind this instruction; the jump to a starting point is left to the script.
  return in.Next();
}

Ip Op_Random(const VmInstr& in) {
  int32_t n;
  if (!in.Value(0, &n)) return nullptr;
  // The unsigned comparison picks the generator by range: 255 goes to Sys_Random, while 256 and
  // also -1 go to Sys_Random31.
  g_ResultRegister = static_cast<uint32_t>(n) < 256 ? Sys_Random(n) : Sys_Random31(n);
  return in.Next();
}

Ip Op_AutoClick(const VmInstr& in) {
  // Sets no wait and leaves the deadline as it is, so once the time has come a click is posted
  // each time the script runs this instruction, until Op_AutoClickDelay moves the deadline.
  if (Sys_GetGameTime() >= g_AutoClickDeadline) g_VmServices.postAutoClick();
  return in.Next();
}

Ip Op_AutoClickDelay(const VmInstr& in) {
  int32_t ms;
  if (!in.Value(0, &ms)) return nullptr;
  g_AutoClickDeadline = Sys_GetGameTime() + static_cast<uint32_t>(ms);
  return in.Next();
}

Ip Op_OutsideProgram(const VmInstr& in) {
  // Never halts: failed reads count as 0, a bad name index as no program.
  const char* name = nullptr;
  if (!in.FileName(0, &name)) name = nullptr;
  const int32_t flag = in.ValueOrZero(1), now = in.ValueOrZero(2);
  if (!name) return in.Next();
  // A nonzero third operand starts the program now, by way of the exit launch, and clears it
  // afterwards so that it is not started again at exit. Otherwise the program is only registered.
  if (now != 0) {
    g_VmServices.setExitLaunch(name, 0);
    g_VmServices.runExitLaunch();
    g_VmServices.clearExitLaunch();
  } else {
    g_VmServices.setExitLaunch(name, flag != 0);
  }
  return in.Next();
}

Ip Op_ClearExitLaunch(const VmInstr& in) {
  g_VmServices.clearExitLaunch();
  return in.Next();
}

Ip Op_ReadRegister(const VmInstr& in) {
  // The opcode's second-lowest byte selects the register: 0x1C gives 0 and 0x22 gives 6. The index
  // is not checked, so only opcodes in that range may be bound to this handler in kOps.
  g_ResultRegister = g_ScriptRegisters[((in.opcode >> 8) & 0xFF) - 0x1C];
  return in.Next();
}

void LeaveFullscreen() {
  if (g_VmServices.isFullscreen()) g_VmServices.toggleFullscreen();
}

Ip Op_OpenFolder(const VmInstr& in) {
  const char* name;
  const char* text;
  // Both operands are read before fullscreen is left, so a failed read does not disturb the
  // display.
  if (!in.FileName(0, &name) || !in.Text(1, &text)) return nullptr;
  LeaveFullscreen();
  g_VmServices.openFolder(name, text);
  return in.Next();
}

Ip Op_OpenVolumeControl(const VmInstr& in) {
  LeaveFullscreen();
  g_VmServices.openVolumeControl();
  return in.Next();
}

Ip Op_SaveInfoLength(const VmInstr& in) {
  // Counts bytes, not characters, and stops at the buffer's size.
  g_ResultRegister = static_cast<int32_t>(strnlen(g_SaveInfoText, sizeof g_SaveInfoText));
  return in.Next();
}

Ip Op_StopwatchRead(const VmInstr& in) {
  int32_t k;
  if (!in.Value(0, &k)) return nullptr;
  // Added in 64 bits so that a huge operand cannot overflow before the range test. The operand is
  // relative: on level 2, -1 reads the stopwatch of level 1.
  const int64_t level = static_cast<int64_t>(g_ScriptLevel) + k;
  // A level outside the five tables is ignored (the register keeps its value).
  if (level >= 0 && level < kScriptLevels) {
    g_ResultRegister = static_cast<int32_t>(Sys_GetRealElapsed() - g_LevelStopwatch[level]);
  }
  return in.Next();
}

// The distance is the raw operand word, not an evaluated value, so it cannot come from a register
// or variable.
Ip Op_RelativeJump(const VmInstr& in) { return in.Relative(static_cast<int32_t>(in.Raw(0))); }

Ip Op_RelativeJumpIfZero(const VmInstr& in) {
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  return v == 0 ? in.Relative(static_cast<int32_t>(in.Raw(1))) : in.Next();
}

// The lowest opcode byte is the instruction's length in words, opcode included: 0x01000E04 has
// three operands. A handler must not read more operands than its entry allows.
const VmOpEntry kOps[] = {
    {0x01000001, Op_End},
    {0x01000101, Op_WaitInput},
    {0x01000202, Op_Jump},
    {0x01000302, Op_Call},
    {0x01000401, Op_Return},
    {0x01000502, Op_TimedWait},
    {0x01000602, Op_ClickWait},
    {0x01000703, Op_JumpIfZero},
    {0x01000801, Op_StopwatchStart},
    {0x01000901, Op_Nop},
    {0x01000A02, Op_StopwatchWait},
    {0x01000B02, Op_SetResult},
    {0x01000C03, Op_SetBank2},
    {0x01000D02, Op_SaveInfoText},
    {0x01000E04, Op_Registers012},
    {0x01000F03, Op_SetJumpHandler},
    {0x01001001, Op_ReturnToLevelBelow},
    {0x01001102, Op_PopFrames},
    {0x01001201, Op_ClearLevelObjects},
    {0x01001302, Op_LevelCall},
    {0x01001401, Op_Restart},
    {0x01001502, Op_Register3},
    {0x01001604, Op_Registers456},
    {0x01001702, Op_Random},
    {0x01001801, Op_AutoClick},
    {0x01001902, Op_AutoClickDelay},
    {0x01001A04, Op_OutsideProgram},
    {0x01001B01, Op_ClearExitLaunch},
    {0x01001C01, Op_ReadRegister},
    {0x01001D01, Op_ReadRegister},
    {0x01001E01, Op_ReadRegister},
    {0x01001F01, Op_ReadRegister},
    {0x01002001, Op_ReadRegister},
    {0x01002101, Op_ReadRegister},
    {0x01002201, Op_ReadRegister},
    {0x01002303, Op_OpenFolder},
    {0x01002401, Op_OpenVolumeControl},
    {0x01002501, Op_SaveInfoLength},
    {0x01002602, Op_StopwatchRead},
    {0x01008002, Op_RelativeJump},
    {0x01008103, Op_RelativeJumpIfZero},
};

}  // namespace

void OpsFlow_Install() { Vm_RegisterOps(kOps, std::size(kOps)); }
