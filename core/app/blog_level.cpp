// Built-in programs, the backlog level, resume after load, system commands.
//
// [SECTION] built-in programs
// [SECTION] backlog level
// [SECTION] resume after load
// [SECTION] system commands
#include "core/app/blog_level.h"

#include <iterator>

#include "battle_view/btl_services.h"
#include "core/app/app_wiring.h"
#include "core/app/input_route.h"
#include "core/app/sys_session.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"
#include "text/backlog_log.h"
#include "text/msgwin_window.h"

// [SECTION] built-in programs
namespace {

// Where each program sits in the reserved area (in words).
constexpr uint32_t kIdleAt = 0;
constexpr uint32_t kBackToStartAt = 7;
constexpr uint32_t kQuitAt = 14;
constexpr uint32_t kAskAndClearAt = 18;
constexpr uint32_t kJumpBackScriptAt = 28;
constexpr uint32_t kReplayScriptAt = 30;
constexpr uint32_t kProgramWords = 32;
static_assert(kProgramWords * 4 <= kScriptReservedBytes, "the built-in programs fit the reserved area");

constexpr uint32_t kOpTransition = 0x80010004;
constexpr uint32_t kOpRelativeJump = 0x01008002;
constexpr uint32_t kOpCall = 0x01000302;
constexpr uint32_t kOpRestart = 0x01001401;
constexpr uint32_t kOpJump = 0x01000202;
constexpr uint32_t kOpEnd = 0x01000001;
constexpr uint32_t kOpConfirm = 0xF0030802;
constexpr uint32_t kOpRelativeJumpIfZero = 0x01008103;
constexpr uint32_t kResultRegisterRef = 0x40000001;
constexpr uint32_t kOpClearRecords = 0xF0011303;
constexpr uint32_t kEveryRecord = 0x0FFFFFFF;
constexpr uint32_t kOpReturn = 0x01000401;
constexpr uint32_t kOpJumpBack = 0xF0020301;
constexpr uint32_t kOpReplayVoice = 0xF0020401;

// A patched word: kept as last written.
constexpr uint32_t kPatched = 0xFFFFFFFFu;

// The fixed words of every program; kPatched marks the words that are kept.
constexpr uint32_t kProgramImage[kProgramWords] = {
    // backlog idle: a zero-length transition (one drawn frame), then back to it
    kOpTransition, 0, 0, 0, kOpRelativeJump, static_cast<uint32_t>(-6), 0,
    // 1 back to the start: call entry 4, restart, jump to entry 3 (or 32)
    kOpCall, kPatched, kOpRestart, kOpJump, kPatched, 0, 0,
    // 2 quit: call entry 5, end
    kOpCall, kPatched, kOpEnd, 0,
    // 3 ask and clear: confirm dialog, skip the clear on "no", clear, return
    kOpConfirm, kPatched, kOpRelativeJumpIfZero, kResultRegisterRef, 3, kOpClearRecords, kPatched, kEveryRecord,
    kOpReturn, 0,
    // the entry buttons' scripts: jump back, replay voice
    kOpJumpBack, kOpReturn, kOpReplayVoice, kOpReturn};

// The reserved words with every fixed word in place; null without a script.
uint32_t* Programs() {
  uint32_t* words = Vm_ScriptReservedWords();
  if (!words) return nullptr;
  for (uint32_t i = 0; i < kProgramWords; ++i) {
    if (kProgramImage[i] != kPatched) words[i] = kProgramImage[i];
  }
  // A frame loaded from a save may return into back-to-start before it was
  // patched in this run: its jump then goes to the first instruction.
  if (words[kBackToStartAt + 4] == 0) words[kBackToStartAt + 4] = kBuiltinFirstInstruction;
  return words;
}

uint32_t OffsetOfWord(uint32_t word) { return g_ScriptReservedOffset + 4 * word; }

bool IsInstruction(int32_t offset) { return offset > 0 && Vm_JumpTarget(static_cast<uint32_t>(offset)) != nullptr; }

}  // namespace

const uint32_t* Vm_GetBuiltinProgram(int32_t n) {
  uint32_t* p = Programs();
  if (!p) return nullptr;
  const uint32_t* table[4] = {nullptr, p + kBackToStartAt, p + kQuitAt, p + kAskAndClearAt};
  return n >= 1 && n <= 3 ? table[n] : nullptr;
}

const uint32_t* Vm_GetBacklogIdleProgram() {
  uint32_t* p = Programs();
  return p ? p + kIdleAt : nullptr;
}

const uint32_t* Vm_PrepareBackToStart(int32_t entry4, int32_t start) {
  uint32_t* p = Programs();
  if (!p || !IsInstruction(entry4)) return nullptr;
  p[kBackToStartAt + 1] = static_cast<uint32_t>(entry4);
  p[kBackToStartAt + 4] = IsInstruction(start) ? static_cast<uint32_t>(start) : kBuiltinFirstInstruction;
  return p + kBackToStartAt;
}

const uint32_t* Vm_PrepareQuit(int32_t entry5) {
  uint32_t* p = Programs();
  if (!p) return nullptr;
  if (!IsInstruction(entry5)) {
    p[kQuitAt + 1] = 0;
    return p + kQuitAt + 2;  // the end instruction: no call into the header words
  }
  p[kQuitAt + 1] = static_cast<uint32_t>(entry5);
  return p + kQuitAt;
}

const uint32_t* Vm_PrepareAskAndClear(int32_t dialogType, int32_t recordTable) {
  uint32_t* p = Programs();
  if (!p) return nullptr;
  p[kAskAndClearAt + 1] = static_cast<uint32_t>(dialogType);
  p[kAskAndClearAt + 6] = static_cast<uint32_t>(recordTable);
  return p + kAskAndClearAt;
}

int32_t Vm_BacklogButtonScript(int32_t kind) {
  if (!Programs()) return 0;
  if (kind == 0) return static_cast<int32_t>(OffsetOfWord(kJumpBackScriptAt));
  if (kind == 1) return static_cast<int32_t>(OffsetOfWord(kReplayScriptAt));
  return 0;
}

// [SECTION] backlog level
namespace {

void ShowMessageWindow() { g_VmServices.msgWinShow(1, 0); }

}  // namespace

bool Vm_EnterBacklogLevel(const uint32_t* returnIp) {
  if (g_InBacklogLevel) return true;
  // The level's own tables end at level 4; without a running script there is
  // nothing to return to.
  if (!Vm_CanEnterLevel() || !returnIp || !Vm_IsInScript(returnIp)) return false;
  const uint32_t* idle = Vm_GetBacklogIdleProgram();
  if (!idle) return false;
  if (Log_OpenView(g_ScriptLevel + 1) == 0) {
    Log_CloseView();
    return false;
  }
  MsgWin_ShowParts(0);
  const int32_t level = g_ScriptLevel;
  if (!Vm_PushCall(static_cast<int32_t>(Vm_ScriptOffset(returnIp)), g_WaitState, g_WaitParam, level)) {
    Log_CloseView();
    ShowMessageWindow();
    return false;
  }
  if (!Vm_PushCall(kBacklogSentinelOffset, kWaitBacklogSentinel, 0, level)) {
    Vm_PopCall(nullptr, nullptr, nullptr);
    Log_CloseView();
    ShowMessageWindow();
    return false;
  }
  g_ScriptIp = idle;
  g_VmServices.clearFocus();
  g_ScriptLevel = level + 1;
  g_WaitState = kWaitNone;
  for (int32_t slot : {kJumpLeftUp, kJumpRightUp, kJumpMiddleUp}) Vm_SetJumpHandler(g_ScriptLevel, slot, 0);
  g_InBacklogLevel = 1;
  return true;
}

void Vm_LeaveBacklogLevel() {
  // Outside the level (a stray backlog wait, a second leave) there are no
  // frames of ours to unwind: popping until the stack ran empty would restart
  // the script.
  if (!g_InBacklogLevel && g_WaitState != kWaitBacklogSentinel) {
    Log_CloseView();
    return;
  }
  bool empty = false;
  // Frames the backlog level pushed on top of the sentinel go first.
  for (int guard = 0; g_WaitState != kWaitBacklogSentinel && guard <= kCallStackFrames; ++guard) {
    if (Vm_GetCallDepth() <= 0) {
      empty = true;
      break;
    }
    Vm_PopCall(&g_WaitState, &g_ScriptLevel, &g_WaitParam);
  }
  if (!empty && g_WaitState == kWaitBacklogSentinel) {
    if (Vm_GetCallDepth() > 0) {
      const int32_t off = Vm_PopCall(&g_WaitState, &g_ScriptLevel, &g_WaitParam);
      g_ScriptIp = Vm_JumpTarget(static_cast<uint32_t>(off));
    } else {
      empty = true;
    }
  }
  if (empty) {
    g_ScriptIp = Vm_GetFirstInstruction();
    g_WaitState = kWaitNone;
  }
  g_VmServices.clearFocus();
  Log_CloseView();
  MsgWin_ShowParts(1);
  g_InBacklogLevel = 0;
}

// [SECTION] resume after load
namespace {

constexpr ResumeServices kResumeDefaults = {
    .slotExists = [](int32_t) { return false; },
    .loadSave = [](int32_t) { return 0; },
    .restorePersistentEffects = [] { return int32_t{0}; },
    .savedBgm = [] { return uint32_t{0}; },
    .savedSeChannel = [](int32_t, int32_t* name, int32_t* id) { *name = *id = 0; },
    .currentMessageId = [] { return int32_t{0}; },
};

constexpr uint32_t kBgmNameMask = 0x0FFFFFFF;
constexpr uint32_t kBgmPaused = 1u << 30;
constexpr uint32_t kBgmLoop = 1u << 31;
constexpr int32_t kSeLoadPan = 3;

}  // namespace

constinit ResumeServices g_ResumeServices = kResumeDefaults;
void Vm_ResetResumeServices() { g_ResumeServices = kResumeDefaults; }

bool Sav_RestoreAfterLoad(int32_t slot) {
  const ResumeServices& r = g_ResumeServices;
  // A slot that is not there changes nothing: the running game goes on.
  if (!r.slotExists(slot)) return false;
  MsgWin_SkipControl(kMsgSkipStop);
  MsgWin_AutoControl(kMsgAutoLeave);
  // A screen opened without a call frame (the message window's buttons, the
  // right button) leaves the interrupted page's commands queued, and no frame
  // below brings that page back to be closed: they are finished here, or the
  // loaded line would queue behind them.
  MsgWin_FlushCommands();
  g_VmServices.btlEndBattle();
  Vm_FreeList(&g_EventHandlerList);
  for (int guard = 0; guard <= kCallStackFrames + 1; ++guard) {
    Vm_CloseSubMode();
    if (Vm_GetCallDepth() <= 0) break;
    Vm_PopCall(&g_WaitState, &g_ScriptLevel, &g_WaitParam);
  }
  if (!r.loadSave(slot)) return false;
  g_ScriptLevel = 0;
  g_WaitState = kWaitNone;
  g_VmFlags = r.restorePersistentEffects();

  const uint32_t bgm = r.savedBgm();
  if (bgm != 0) {
    const char* track = Vm_GetFileName(static_cast<int32_t>(bgm & kBgmNameMask));
    if (track) {
      Snd_LoadBgm(track, (bgm & kBgmLoop) ? 1 : 0);
      Snd_PlayLoadedBgm();
      if (bgm & kBgmPaused) Snd_PauseBgm(0, 0);
    }
  } else {
    Snd_StopBgm();
  }
  Snd_StopSe(-1, 0);
  Snd_StopVoice(0, -1);
  for (int32_t i = 0; i < kSavedSeChannels; ++i) {
    int32_t nameIndex = 0, id = 0;
    r.savedSeChannel(i, &nameIndex, &id);
    const char* name = nameIndex ? Vm_GetFileName(nameIndex) : nullptr;
    if (!name) continue;
    const int32_t loaded = Snd_LoadSe(name, id, kSeLoadPan);
    if (loaded >= 0) Snd_PlaySe(loaded, 1);
  }

  if (g_InBacklogLevel) {
    // The view would otherwise stay over the loaded game.
    Log_CloseView();
    MsgWin_ShowParts(1);
  }
  g_InBacklogLevel = 0;
  g_ScriptIp = Vm_FindResumePoint(r.currentMessageId());
  const int32_t entry1 = Vm_FindScriptEntry(1);
  const uint32_t* onLoad = entry1 ? Vm_JumpTarget(static_cast<uint32_t>(entry1)) : nullptr;
  if (onLoad && g_ScriptIp) {
    if (!Vm_PushCall(static_cast<int32_t>(Vm_ScriptOffset(g_ScriptIp)), kWaitNone, 0, g_ScriptLevel)) return false;
    g_ScriptIp = onLoad;
  }
  Snd_PlaySystemVoice(kSysVoiceAfterLoad);
  return true;
}

// [SECTION] system commands
namespace {
constexpr SystemCommandServices kSystemCommandDefaults = {
    .quickSave = [](int32_t) { return false; },
    .requestQuickLoad = [](int32_t, int32_t) { return false; },
    .quickSaveRing9 = [](int32_t) { return false; },
};
}  // namespace

constinit SystemCommandServices g_SystemCommandServices = kSystemCommandDefaults;
void Vm_ResetSystemCommandServices() { g_SystemCommandServices = kSystemCommandDefaults; }

int32_t Vm_RunSystemCommand(uint32_t command) {
  int32_t& W = g_WaitState;
  int32_t& L = g_ScriptLevel;
  switch (command) {
    case 0xFF030001u:
      MsgWin_PlayVoice();
      return 0;
    case 0xFF030002u:
      Vm_EnterBacklogLevel(g_ScriptIp);
      return 0;
    case 0xFF030003u:
      MsgWin_AutoControl((g_ModeWord & kModeAutoBit) ? kMsgAutoLeave : kMsgAutoEnter);
      return 0;
    case 0xFF030004u:
      MsgWin_SkipControl(kMsgSkipToggle);
      return 0;
    case 0xFF030005u:
      if (!MsgWin_Exists() || !MsgWin_IsShown()) return 0;
      if (W == kWaitChoiceList) g_InputServices.choiceClose();
      if (W == kWaitButtonGroup) g_InputServices.buttonHide(0);
      MsgWin_HideUntilClick(W);
      return kWaitHiddenWindow;
    case 0xFF030006u:
      if (!Vm_CanEnterLevel() || !g_SystemCommandServices.quickSave(W)) return 0;
      L += 1;
      return kWaitSaveScreen;
    case 0xFF030007u:
      if (!Vm_CanEnterLevel() || !g_SystemCommandServices.requestQuickLoad(W, L + 1)) return 0;
      L += 1;
      return kWaitSaveScreen;
    case 0xFF030008u:
    case 0xFF030009u: {
      if (!Vm_CanEnterLevel()) return 0;
      L += 1;
      const uint32_t mode = command == 0xFF030008u ? kSaveScreenSave : kSaveScreenLoad;
      if (g_InputServices.saveScreenOpen(mode, L, W)) return kWaitSaveScreen;
      L -= 1;
      return 0;
    }
    case 0xFF03000Au:
      if (!Vm_CanEnterLevel()) return 0;
      L += 1;
      if (g_InputServices.optOpen(L, W)) return kWaitOptionScreen;
      L -= 1;
      return 0;
    default:
      return 0;
  }
}
