#pragma once
// The engine's built-in programs, the backlog level, the resumption of the
// script after a load and the message window's system commands.
//
// Built-in programs are tiny compiled programs in the script's instruction
// set: the backlog level's idle loop, back to the start (program 1), quit
// (program 2), ask and clear records (program 3) and the two scripts of the
// backlog's entry buttons (jump back, replay voice). They live in the
// reserved area of the script image (core/vm_script.h), so they run through
// the interpreter like the script and the frames they push hold ordinary
// 32-bit byte offsets; the words marked patched are rewritten before each
// use. Every call rewrites the fixed words too, so a newly loaded image finds
// them in place.
//
// The backlog level is two call frames below the level's own work: the
// return frame (the interrupted position, its wait state, parameter and
// level) and the sentinel frame (offset -1, wait 108). While it is active the
// idle program runs one level deeper, so the interrupted level's jump
// handlers stay untouched.
//
// Main thread only.
#include <cstdint>

// --- built-in programs --------------------------------------------------------------------
enum BuiltinProgram : int32_t {
  kBuiltinBackToStart = 1,
  kBuiltinQuit = 2,
  kBuiltinAskAndClear = 3,
};
inline constexpr uint32_t kBuiltinFirstInstruction = 32;

// Program n (1..3) as last patched, null for another n or without a script.
const uint32_t* Vm_GetBuiltinProgram(int32_t n);
const uint32_t* Vm_GetBacklogIdleProgram();
// Patches and returns a program:
//   back to start: call entry4, restart, jump to start (entry 3 or 32);
//     null when entry4 is not an instruction (the caller then jumps to the
//     start itself).
//   quit: call entry5, end; with no usable entry 5 the call is skipped (the
//     program starts at its end instruction) - a call to offset 0 would run
//     the header words.
//   ask and clear: the dialog type and the record table.
const uint32_t* Vm_PrepareBackToStart(int32_t entry4, int32_t start);
const uint32_t* Vm_PrepareQuit(int32_t entry5);
const uint32_t* Vm_PrepareAskAndClear(int32_t dialogType, int32_t recordTable);
// The script offset of the backlog entry buttons' built-in scripts (kind 0
// jump back, 1 replay voice); 0 without a script.
int32_t Vm_BacklogButtonScript(int32_t kind);

// --- backlog level ---------------------------------------------------------------------
// True when the backlog level is (or already was) active. Refused (false,
// nothing changed but the view closed again) when no committed line exists,
// the level cannot go deeper, there is no running script or a frame cannot
// be pushed.
bool Vm_EnterBacklogLevel(const uint32_t* returnIp);
void Vm_LeaveBacklogLevel();

// --- resume after load ------------------------------------------------------------------
// What the load needs beyond the existing services (save data, effects);
// the defaults answer "nothing saved" (no slot exists).
struct ResumeServices {
  bool (*slotExists)(int32_t slot);
  int (*loadSave)(int32_t slot);
  int32_t (*restorePersistentEffects)();  // the new g_VmFlags
  uint32_t (*savedBgm)();                 // bits 0..27 name index, 30 paused, 31 loop
  // Saved sound-effect channel i (0..8): name index (0 none) and its id.
  void (*savedSeChannel)(int32_t i, int32_t* nameIndex, int32_t* id);
  int32_t (*currentMessageId)();
};
extern ResumeServices g_ResumeServices;
void Vm_ResetResumeServices();
inline constexpr int32_t kSavedSeChannels = 9;

// True when the slot was loaded and the script resumed. A slot that does not
// exist is refused before anything is torn down.
bool Sav_RestoreAfterLoad(int32_t slot);

// --- system commands -----------------------------------------------------------------
inline constexpr uint32_t kSysCmdFirst = 0xFF030001u;
inline constexpr uint32_t kSysCmdLast = 0xFF03000Au;
// Commands 0xFF030001..0xFF03000A of the message window's system buttons
// and the key routes; the new wait state, or 0.
int32_t Vm_RunSystemCommand(uint32_t command);
// The pieces of the system commands that live in the save screens (absent
// until they land: false).
struct SystemCommandServices {
  bool (*quickSave)(int32_t returnState);
  bool (*requestQuickLoad)(int32_t returnState, int32_t level);
  bool (*quickSaveRing9)(int32_t returnState);  // quick save into ring page 9
};
extern SystemCommandServices g_SystemCommandServices;
void Vm_ResetSystemCommandServices();

