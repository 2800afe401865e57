// [SECTION] local time and play time
// [SECTION] main window
// [SECTION] screens, back to the start, quit, questions
// [SECTION] entry points, switches, progress
// [SECTION] table
#include "core/app/ops_system.h"

#include "core/app/blog_level.h"
#include "core/base/cfg_config.h"
#include "core/base/clock_engine.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"
#include "core/app/win_main.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "screens/scr_services.h"
#include "ui/ui_services.h"

namespace {

using Ip = const uint32_t*;

// Carries out the script's instructions for clock and play time, the main window, system screens,
// restart and quit, questions, switches and progress. A handler returns the instruction to run
// next: usually in.Next(), elsewhere the address of a restart point or built-in program, or null
// when a required number does not decode or a call frame cannot be pushed. Opening a screen or
// dialog raises g_ScriptLevel by one and sets a wait state; a restart unwinds both. Answers go to
// g_ResultRegister. These defaults serve until real progress services are set: the setters do
// nothing and the getter reports failure.
constexpr SystemOpsServices kSystemOpsDefaults = {
    [](int32_t) {},
    [](int32_t) {},
    [](int32_t*) { return false; },
};

// [SECTION] local time and play time
Ip Op_LocalTime(const VmInstr& in) {
  PlatLocalTime t;
  if (!Plat_GetLocalTime(&t)) return in.Next();  // no clock: the register keeps its value
  const int fields[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  // The second byte of the opcode picks the field, so 0 is the year and 3 the hour. A word
  // registered for this handler must keep that byte within 0..5.
  g_ResultRegister = fields[(in.opcode >> 8) & 0xFF];
  return in.Next();
}

// t = hours * 10000 + minutes * 100 + seconds, taken unsigned.
Ip Op_PlayTimeSet(const VmInstr& in) {
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  const uint32_t t = static_cast<uint32_t>(v);
  // For 12345 this gives 1 hour, and (23 * 60 + 45) * 1000 = 1425000 ms. The ms field holds only
  // the part beyond the full hours.
  g_TotalPlayTime.hours = t / 10000;
  g_TotalPlayTime.ms = ((t / 100) % 100 * 60 + t % 100) * 1000;
  return in.Next();
}

// The unit selects milliseconds, seconds, minutes, hours or days (0 to 4), and the period selects
// the span after which the count starts again. With 25 hours and 1425000 ms, unit 1 with period 3
// gives the seconds within the day: 1 * 3600 + 1425 = 5025.
Ip Op_PlayTimeGet(const VmInstr& in) {
  int32_t unit, period;
  if (!in.Value(0, &unit) || !in.Value(1, &period)) return nullptr;
  const uint32_t h = g_TotalPlayTime.hours, m = g_TotalPlayTime.ms;
  bool set = true;
  uint32_t r = 0;
  switch (unit) {
    case 0:
      // For milliseconds, period 1 counts within the second, 2 within the minute, and 0 or 3
      // within the hour.
      if (period == 1) r = m % 1000;
      else if (period == 2) r = m % 60000;
      else if (period == 0 || period == 3) r = m;
      else set = false;
      break;
    case 1:
      if (period == 0 || period == 2) r = m / 1000;
      else if (period == 1) r = (m / 1000) % 60;
      else if (period == 3) r = (h % 24) * 3600 + m / 1000;
      else set = false;
      break;
    case 2:
      // Period 2 counts minutes within the day: 25 hours and 1425000 ms give 1 * 60 + 23 = 83.
      if (period == 0 || period == 1) r = m / 60000;
      else if (period == 2) r = (h % 24) * 60 + m / 60000;
      else set = false;
      break;
    case 3:
      if (period == 0) r = h;
      else if (period == 1) r = h % 24;
      else if (period == 2) r = h % 168;
      else set = false;
      break;
    // Whole days; the period is decoded but has no influence here.
    case 4: r = h / 24; break;
    default: set = false; break;
  }
  // A unit and period that do not go together leave the register unchanged, and the script goes
  // on.
  if (set) g_ResultRegister = static_cast<int32_t>(r);
  return in.Next();
}

// [SECTION] main window
Ip Op_WinMinimize(const VmInstr& in) {
  if (g_MainWindow) PlatWin_Minimize(g_MainWindow);
  return in.Next();
}

// Giving the foreground away to the window below has no counterpart on this
// desktop: only v != 0 (bring the window to the front) acts.
Ip Op_WinForeground(const VmInstr& in) {
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  if (v != 0 && g_MainWindow) PlatWin_BringToFront(g_MainWindow);
  return in.Next();
}

Ip Op_WinShow(const VmInstr& in) {
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  if (g_MainWindow) {
    if (v != 0) PlatWin_Show(g_MainWindow);
    else PlatWin_Hide(g_MainWindow);
  }
  return in.Next();
}

Ip Op_WinCaption(const VmInstr& in) {
  const char* text = nullptr;
  // Text that does not decode gives an empty caption instead of stopping the script, unlike the
  // number operands in this group.
  if (!in.Text(0, &text)) text = nullptr;
  if (g_MainWindow) PlatWin_SetCaption(g_MainWindow, text ? text : "");
  return in.Next();
}

// [SECTION] screens, back to the start, quit, questions
void HideWindowAndSubBar() {
  g_VmServices.msgWinShow(0, 0);
  g_VmServices.msgWinHideSubBar();
}

// Raises the level for a screen that opened; w is the state the screen returns to.
template <typename Open>
Ip OpenOneLevelDeeper(const VmInstr& in, int32_t wait, Open open) {
  // At the deepest allowed level the instruction is skipped: no screen opens, and level and wait
  // state stay as they are.
  if (!Vm_CanEnterLevel()) return in.Next();
  // Read before anything changes it, because the wait state is overwritten once the screen is open
  // and the screen needs the old one to return to.
  const int32_t w = *in.waitState;
  g_ScriptLevel += 1;
  if (open(g_ScriptLevel, w)) {
    *in.waitState = wait;
  } else {
    // The level was raised before the call so that the screen opens with its own level; a refusal
    // has to take it back.
    g_ScriptLevel -= 1;
  }
  return in.Next();
}

Ip Op_ScrOptions(const VmInstr& in) {
  return OpenOneLevelDeeper(in, kWaitOptionScreen, [](int32_t l, int32_t w) { return Opt_Open(l, w); });
}
Ip Op_ScrSave(const VmInstr& in) {
  return OpenOneLevelDeeper(in, kWaitSaveScreen,
                            [](int32_t l, int32_t w) { return Ui_OpenSaveScreen(kSaveScreenSave, l, w); });
}
Ip Op_ScrLoad(const VmInstr& in) {
  return OpenOneLevelDeeper(in, kWaitSaveScreen,
                            [](int32_t l, int32_t w) { return Ui_OpenSaveScreen(kSaveScreenLoad, l, w); });
}

// Here the level is raised only after the request is accepted, so the request is told the future
// level as g_ScriptLevel + 1.
Ip QuickLoadRequest(const VmInstr& in) {
  if (!Vm_CanEnterLevel()) return in.Next();
  if (g_SystemCommandServices.requestQuickLoad(*in.waitState, g_ScriptLevel + 1)) {
    g_ScriptLevel += 1;
    *in.waitState = kWaitSaveScreen;
  }
  return in.Next();
}

Ip Op_ScrQuickSave(const VmInstr& in) {
  if (!Vm_CanEnterLevel()) return in.Next();
  // The service receives the current wait state before it is replaced. Level and wait state change
  // only when it returns true.
  if (g_SystemCommandServices.quickSave(*in.waitState)) {
    g_ScriptLevel += 1;
    *in.waitState = kWaitSaveScreen;
  }
  return in.Next();
}
Ip Op_ScrQuickLoad(const VmInstr& in) { return QuickLoadRequest(in); }

Ip Op_ScrQuickSaveRing9(const VmInstr& in) {
  // The load is requested whether or not the save succeeded. After a successful save at level 0
  // the level is already 1, so the request is checked again and made for level 2.
  if (Vm_CanEnterLevel() && g_SystemCommandServices.quickSaveRing9(*in.waitState)) {
    g_ScriptLevel += 1;
    *in.waitState = kWaitSaveScreen;
  }
  return QuickLoadRequest(in);
}

// Every open screen is closed and every frame popped, then the script goes
// on at its start (entry 3, else the first instruction), through entry 4
// when it has one.
Ip Op_ScrBackToStart(const VmInstr& in) {
  // A hot spot's script may run while the backlog level is up: it is left
  // first, so its view does not stay over the restarted script.
  if (g_InBacklogLevel) {
    g_VmServices.leaveBacklogLevel();
    g_InBacklogLevel = 0;
  }
  // Each round closes the current sub mode, then pops one frame and restores its wait state,
  // parameter and level, so the next round closes the mode that belonged to that frame. The bound
  // ends the loop even if the depth never reaches 0.
  for (int guard = 0; guard <= kCallStackFrames + 1; ++guard) {
    Vm_CloseSubMode();
    if (Vm_GetCallDepth() <= 0) break;
    int32_t w = 0, level = 0, param = 0;
    Vm_PopCall(&w, &level, &param);
    g_WaitState = w;
    g_WaitParam = param;
    g_ScriptLevel = level;
  }
  // Needed when the loop ends by its bound, since the last frame popped may have brought back
  // another open mode.
  Vm_CloseSubMode();
  // Set after the unwinding, because every popped frame writes its own level.
  g_ScriptLevel = 0;
  *in.waitState = kWaitNone;
  // 0 means that the script has registered no such entry.
  const int32_t e3 = Vm_FindScriptEntry(3), e4 = Vm_FindScriptEntry(4);
  const uint32_t* start = e3 ? Vm_JumpTarget(static_cast<uint32_t>(e3)) : nullptr;
  if (!start) start = Vm_GetFirstInstruction();
  const uint32_t* next = nullptr;
  // The program receives the offset of the start as well as entry 4, so the restart point is known
  // to it.
  if (e4) next = g_VmServices.builtinProgram(kBuiltinBackToStart, static_cast<uint32_t>(e4), Vm_ScriptOffset(start));
  HideWindowAndSubBar();
  return next ? next : start;
}

Ip Op_ScrQuit(const VmInstr& in) {
  // Entry 5 is passed on even when it is 0, that is, when the script has not registered one.
  const uint32_t* quit =
      g_VmServices.builtinProgram(kBuiltinQuit, static_cast<uint32_t>(Vm_FindScriptEntry(5)), 0);
  HideWindowAndSubBar();
  if (quit) return quit;
  *in.waitState = kWaitScriptEnd;  // without the built-in program the game still ends
  return in.Next();
}

// Kept between calls: tables 0, 1 and 2 select types 9, 10 and 11, and any other table number
// reuses the last type selected.
int32_t g_AskAndClearType = 9;

Ip Op_ScrAskAndClear(const VmInstr& in) {
  int32_t table;
  if (!in.Value(0, &table)) return nullptr;
  // The frame must be pushed before the program starts, since it holds the following instruction
  // and the wait state, parameter and level to come back to.
  if (!Vm_PushCall(Vm_ScriptOffset(in.Next()), *in.waitState, g_WaitParam, g_ScriptLevel)) return nullptr;
  if (table >= 0 && table <= 2) g_AskAndClearType = 9 + table;
  const uint32_t* program = g_VmServices.builtinProgram(kBuiltinAskAndClear, static_cast<uint32_t>(g_AskAndClearType),
                                                        static_cast<uint32_t>(table));
  return program ? program : in.Next();
}

// Asks a question and leaves 1 for yes or 0 otherwise in the result register. typeBits is merged
// into the script's type and is what separates the two confirm instructions.
Ip Confirm(const VmInstr& in, uint32_t typeBits) {
  int32_t type;
  if (!in.Value(0, &type)) return nullptr;
  if (!Vm_CanEnterLevel()) {
    // With no level left for a dialog the answer counts as no, so the script never reads a stale
    // result.
    g_ResultRegister = 0;
    return in.Next();
  }
  const int32_t answer = Dlg_Ask(static_cast<int32_t>(static_cast<uint32_t>(type) | typeBits), g_ScriptLevel + 1, false);
  // 0 means the dialog is open and the answer is still to come, so the register is left alone and
  // the script waits one level deeper.
  if (answer == 0) {
    g_ScriptLevel += 1;
    *in.waitState = kWaitConfirmDialog;
  } else {
    // Answered at once, or no dialog could be shown: "yes" only when it said so.
    g_ResultRegister = answer == 1 ? 1 : 0;
  }
  return in.Next();
}
Ip Op_ScrConfirm(const VmInstr& in) { return Confirm(in, 0); }
Ip Op_ScrConfirmSheet2(const VmInstr& in) { return Confirm(in, 0x10000); }

// [SECTION] entry points, switches, progress
Ip Op_ScriptEntry(const VmInstr& in) {
  int32_t key;
  if (!in.Value(0, &key)) return nullptr;
  // Key 0 is a reset, not an entry: it empties the name texts and event handlers along with the
  // script entries. Other keys store the second word undecoded; the restart and quit instructions
  // look up keys 3, 4 and 5.
  if (key == 0) {
    Vm_FreeList(&g_NameTextList);
    Vm_FreeList(&g_EventHandlerList);
    Vm_FreeList(&g_ScriptEntryList);
  } else {
    Vm_AddScriptEntry(key, static_cast<int32_t>(in.Raw(1)));
  }
  return in.Next();
}

Ip Op_Switch(const VmInstr& in) {
  // Even numbers switch on and odd ones off, two for each pair: 4 turns pair 2 on and 5 turns it
  // off.
  const uint32_t n = (in.opcode >> 8) & 0xFF;
  Sys_SetSwitch(kSwitchPairBits[n / 2], (n & 1) == 0);
  return in.Next();
}

Ip Op_SwitchTest(const VmInstr& in) {
  int32_t n;
  if (!in.Value(0, &n)) return nullptr;
  // The script counts switches from 1, so 3 tests pair 2. Numbers outside 1..9 leave the register
  // unchanged.
  if (n >= 1 && n <= 9) g_ResultRegister = Sys_TestSwitch(kSwitchPairBits[n - 1]) ? 1 : 0;
  return in.Next();
}

Ip Op_ProgressSet(const VmInstr& in) {
  int32_t v;
  if (!in.Value(0, &v)) return nullptr;
  g_SystemOpsServices.setBattleChoice(v);
  if (Cfg_GetGameMode() != 0) g_SystemOpsServices.setProgressValue(v);
  // Bit 16 of the old word survives: 0x10005 with v = 7 becomes 0x10007.
  g_ProgressWord = (g_ProgressWord & 0x10000u) | static_cast<uint32_t>(v);
  return in.Next();
}

Ip Op_ProgressGet(const VmInstr& in) {
  int32_t v = 0;
  // The service is asked only in a non-zero game mode. If it has no value, as with the defaults,
  // the low 16 bits of g_ProgressWord answer instead, without the bit that Op_ProgressSet
  // preserves.
  if (Cfg_GetGameMode() != 0 && g_SystemOpsServices.getProgressValue(&v)) {
    g_ResultRegister = v;
  } else {
    g_ResultRegister = static_cast<int32_t>(g_ProgressWord & 0xFFFFu);
  }
  return in.Next();
}

// [SECTION] table
const VmOpEntry kOps[] = {
    {kOpLocalYear, Op_LocalTime},
    {kOpLocalMonth, Op_LocalTime},
    {kOpLocalDay, Op_LocalTime},
    {kOpLocalHour, Op_LocalTime},
    {kOpLocalMinute, Op_LocalTime},
    {kOpLocalSecond, Op_LocalTime},
    {kOpPlayTimeSet, Op_PlayTimeSet},
    {kOpPlayTimeGet, Op_PlayTimeGet},
    {kOpWinMinimize, Op_WinMinimize},
    {kOpWinForeground, Op_WinForeground},
    {kOpWinShow, Op_WinShow},
    {kOpWinCaption, Op_WinCaption},
    {kOpScrOptions, Op_ScrOptions},
    {kOpScrSave, Op_ScrSave},
    {kOpScrLoad, Op_ScrLoad},
    {kOpScrQuickSave, Op_ScrQuickSave},
    {kOpScrQuickLoad, Op_ScrQuickLoad},
    {kOpScrBackToStart, Op_ScrBackToStart},
    {kOpScrQuit, Op_ScrQuit},
    {kOpScrAskAndClear, Op_ScrAskAndClear},
    {kOpScrConfirm, Op_ScrConfirm},
    {kOpScrQuickSaveRing9, Op_ScrQuickSaveRing9},
    {kOpScrConfirmSheet2, Op_ScrConfirmSheet2},
    {kOpScriptEntry, Op_ScriptEntry},
    {OpsSystem_SwitchWord(0, false), Op_Switch}, {OpsSystem_SwitchWord(0, true), Op_Switch},
    {OpsSystem_SwitchWord(1, false), Op_Switch}, {OpsSystem_SwitchWord(1, true), Op_Switch},
    {OpsSystem_SwitchWord(2, false), Op_Switch}, {OpsSystem_SwitchWord(2, true), Op_Switch},
    {OpsSystem_SwitchWord(3, false), Op_Switch}, {OpsSystem_SwitchWord(3, true), Op_Switch},
    {OpsSystem_SwitchWord(4, false), Op_Switch}, {OpsSystem_SwitchWord(4, true), Op_Switch},
    {OpsSystem_SwitchWord(5, false), Op_Switch}, {OpsSystem_SwitchWord(5, true), Op_Switch},
    {OpsSystem_SwitchWord(6, false), Op_Switch}, {OpsSystem_SwitchWord(6, true), Op_Switch},
    {OpsSystem_SwitchWord(7, false), Op_Switch}, {OpsSystem_SwitchWord(7, true), Op_Switch},
    {OpsSystem_SwitchWord(8, false), Op_Switch}, {OpsSystem_SwitchWord(8, true), Op_Switch},
    {kOpSwitchTest, Op_SwitchTest},
    {kOpProgressSet, Op_ProgressSet},
    {kOpProgressGet, Op_ProgressGet},
};

}  // namespace

// constinit guarantees the defaults are in place before any dynamic initialiser runs, so the
// function pointers can be called or replaced at any time during start-up.
constinit SystemOpsServices g_SystemOpsServices = kSystemOpsDefaults;
void OpsSystem_ResetServices() { g_SystemOpsServices = kSystemOpsDefaults; }

void OpsSystem_Install() { Vm_RegisterOps(kOps, sizeof kOps / sizeof kOps[0]); }
