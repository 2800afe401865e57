#pragma once
// The interpreter's state (`VmContext`) and the wait codes (`VmWaitState`).
//
// The script runs in two halves: Vm_RunUntilWait executes instructions until
// one sets g_WaitState; then, once per main-loop pass, Vm_RunFrame serves that
// wait (steps the screen or effect it names, commits a frame) and clears it
// when the awaited thing has finished. Screens that the script opens run one
// level deeper (g_ScriptLevel 0..4) and restore the wait they interrupted
// when they close.
//
// Main thread only.
#include <cstdint>

inline constexpr int32_t kMaxScriptLevel = 4;
inline constexpr int32_t kScriptLevels = kMaxScriptLevel + 1;

// Wait codes. Each screen owns its codes; the frame driver serves them.
enum VmWaitState : int32_t {
  kWaitNone = 0,
  kWaitMessagePage = 1,
  kWaitTimed = 2,
  kWaitTextReveal = 3,
  kWaitTimeline = 5,
  kWaitScriptEnd = 6,
  kWaitInput = 7,
  kWaitOneFrame = 8,
  kWaitNothing = 9,
  kWaitTransition = 10,
  kWaitChoiceList = 11,
  kWaitStopwatch = 12,
  kWaitMovie = 13,
  kWaitButtonGroup = 15,
  kWaitClickedButton = 17,
  kWaitScreenEffect = 19,
  kWaitFrameOverlay = 20,
  kWaitQuake = 21,
  kWaitOptionScreen = 23,
  kWaitSaveScreen = 24,
  kWaitConfirmDialog = 25,
  kWaitEscPause = 26,
  kWaitHiddenWindow = 27,
  kWaitStatusViewer = 28,
  kWaitStageSelect = 95,
  kWaitPartySelect = 96,
  kWaitVersusSelect = 97,
  kWaitVersusSettings = 98,
  kWaitBattle = 99,
  kWaitBacklogNewer = 101,
  kWaitBacklogOlder = 102,
  kWaitBacklogSentinel = 108,
};

// True for the codes above (save blocks refuse any other stored wait state).
bool Vm_IsKnownWaitState(int32_t w);

extern const uint32_t* g_ScriptIp;  // null once the script has ended or halted
extern int32_t g_WaitState;
extern int32_t g_WaitParam;
extern int32_t g_ScriptLevel;
extern int32_t g_VmFlags;  // 0x1 continuous quake, 0x2 snow, 0x4 rain, 0x8 falling sprites

inline constexpr int32_t kVmFlagQuake = 0x1;

// Per-level arrays, indexed by g_ScriptLevel.
extern int32_t g_LevelWaitDuration[kScriptLevels];  // ms; 0 or -1 = wait for input
extern uint32_t g_LevelWaitStart[kScriptLevels];    // game time of a timed wait / transition start
extern uint32_t g_LevelStopwatch[kScriptLevels];    // real elapsed ms at the last stopwatch start
extern int32_t g_LevelTransitionFlags[2][kScriptLevels];

extern int32_t g_TransitionSkippable;  // initially 1
extern uint32_t g_AutoClickDeadline;
extern int32_t g_InputBlocked;
extern int32_t g_DialogPause;
extern uint8_t g_InBacklogLevel;
extern uint8_t g_SkipIndicatorShown;
extern uint8_t g_AutoIndicatorShown;

// Values the script keeps for the save/load screens (saved with every slot).
inline constexpr int32_t kScriptRegisterCount = 8;
extern int32_t g_ScriptRegisters[kScriptRegisterCount];
inline constexpr uint32_t kSaveInfoTextBytes = 256;
extern char g_SaveInfoText[kSaveInfoTextBytes];

// Sets every field above to its start value (no script pointer, level 0,
// transitions skippable). Vm_Reset and tests call it.
void Vm_ClearContext();

// Interpreter entry points (core/vm_frame.cpp).
//
// Vm_Reset: after a successful engine start (it also registers the
// instruction groups, core/vm_ops.h). Resets the clock (one advance and
// one tick, so game time starts at 17), points g_ScriptIp at the first
// instruction and clears the waits and latches.
void Vm_Reset();
// Runs instructions until one sets a wait state. True when the script has
// ended (no next instruction: the main loop then closes the window), false
// when it waits. At most kVmMaxStepsPerPass instructions run per call; a script
// that loops longer without waiting is given a one-frame wait so frames and
// input still run.
inline constexpr uint32_t kVmMaxStepsPerPass = 500000;
bool Vm_RunUntilWait();
// Serves the wait state once per main-loop pass. Returns 1 (a frame was
// rendered: present it when on time), 2 (present at once, then pace: movies),
// -1 (quit) or 0 (nothing rendered).
int Vm_RunFrame(uint32_t now, int32_t skipped);
// Applies an option-screen result (an OptionResult of
// core/base/sys_constants.h: closed, quit, back to the start, open the save
// or load screen); the frame driver and the footer-button input handler call
// it.
void Vm_HandleOptionResult(int result);
// Closes the screen named by the wait state and clears it (level unchanged).
void Vm_CloseSubMode();
// Closes nested option, save/load, confirm and status screens.
void Vm_UnwindSubModes();
// The auto-mode delay in ms, by the option word's auto-delay kind.
uint32_t Vm_GetAutoDelay();
uint32_t Vm_GetMessageAutoDelay(uint32_t voiceMs, uint32_t characters);
// Executes one instruction; the next instruction or null (halt).
const uint32_t* Vm_Step(const uint32_t* ip, int32_t* waitState, int32_t* flags);

// True when the level may go one deeper (the per-level tables have five
// entries; deeper nesting is refused).
inline bool Vm_CanEnterLevel() { return g_ScriptLevel < kMaxScriptLevel; }

// Save block of the script's save-screen values and transition flags:
// the 8 registers, the 256-byte info text and the 2 x 5 transition flags,
// little-endian. Save with a null buffer to learn the size. Load refuses the
// whole block (returns 0, nothing changed) when the size is wrong or the text
// has no terminator; otherwise returns the bytes consumed.
inline constexpr uint32_t kScriptInfoBlockBytes = kScriptRegisterCount * 4 + kSaveInfoTextBytes + 2 * kScriptLevels * 4;
uint32_t Vm_SaveScriptInfo(uint8_t* buffer, uint32_t capacity);
uint32_t Vm_LoadScriptInfo(const uint8_t* buffer, uint32_t size);
