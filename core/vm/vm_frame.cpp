// The interpreter state, the run loop and the frame driver.
//
// [SECTION] context
// [SECTION] run loop and reset
// [SECTION] frame driver
// [SECTION] nested screens
// [SECTION] auto delays
// [SECTION] script info block
#include <cstring>

#include "core/base/clock_engine.h"
#include "core/base/sys_constants.h"
#include "core/vm/vm_bytes.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/vm/vm_value.h"

// [SECTION] context
const uint32_t* g_ScriptIp = nullptr;
// Handlers write this through the pointer given to Vm_Step. Vm_RunUntilWait steps only while it is
// 0, so setting it stops the script after the current instruction.
int32_t g_WaitState = 0;
int32_t g_WaitParam = 0;
int32_t g_ScriptLevel = 0;
int32_t g_VmFlags = 0;
int32_t g_LevelWaitDuration[kScriptLevels] = {};
uint32_t g_LevelWaitStart[kScriptLevels] = {};
uint32_t g_LevelStopwatch[kScriptLevels] = {};
int32_t g_LevelTransitionFlags[2][kScriptLevels] = {};
// While this is 0, skipping no longer cuts short timelines, transitions, screen effects, overlays
// or quake waits; Vm_RunFrame combines the two in skipEnds.
int32_t g_TransitionSkippable = 1;
uint32_t g_AutoClickDeadline = 0;
int32_t g_InputBlocked = 0;
int32_t g_DialogPause = 0;
uint8_t g_InBacklogLevel = 0;
// These two latches record what was last sent to showLayer, so ShowIndicators can act on changes
// only.
uint8_t g_SkipIndicatorShown = 0;
uint8_t g_AutoIndicatorShown = 0;
int32_t g_ScriptRegisters[kScriptRegisterCount] = {};
char g_SaveInfoText[kSaveInfoTextBytes] = {};

// Only assigns variables and calls no service, so an open screen stays open and the call stack and
// jump handlers keep their contents.
void Vm_ClearContext() {
  g_ScriptIp = nullptr;
  g_WaitState = g_WaitParam = g_ScriptLevel = g_VmFlags = 0;
  std::memset(g_LevelWaitDuration, 0, sizeof g_LevelWaitDuration);
  std::memset(g_LevelWaitStart, 0, sizeof g_LevelWaitStart);
  std::memset(g_LevelStopwatch, 0, sizeof g_LevelStopwatch);
  std::memset(g_LevelTransitionFlags, 0, sizeof g_LevelTransitionFlags);
  g_TransitionSkippable = 1;
  g_AutoClickDeadline = 0;
  g_InputBlocked = g_DialogPause = 0;
  g_InBacklogLevel = g_SkipIndicatorShown = g_AutoIndicatorShown = 0;
  std::memset(g_ScriptRegisters, 0, sizeof g_ScriptRegisters);
  std::memset(g_SaveInfoText, 0, sizeof g_SaveInfoText);
}

// Repeats the enum by hand: a new wait code must be added here too, or save blocks holding it are
// refused. Gaps in the enum such as 4, 14 and 16 return false.
bool Vm_IsKnownWaitState(int32_t w) {
  switch (w) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
    case 15: case 17: case 19: case 20: case 21: case 23: case 24: case 25: case 26: case 27: case 28:
    case 95: case 96: case 97: case 98: case 99: case 101: case 102: case 108:
      return true;
    default:
      return false;
  }
}

namespace {

// The per-level arrays have five entries; the level never leaves 0..4 through
// this code, but a level restored from elsewhere is clamped before indexing.
int32_t LevelIndex() {
  // Level -1 indexes entry 0 and level 7 indexes entry 4; g_ScriptLevel itself is not corrected.
  if (g_ScriptLevel < 0) return 0;
  if (g_ScriptLevel > kMaxScriptLevel) return kMaxScriptLevel;
  return g_ScriptLevel;
}

void LowerLevel() {
  // Stops at 0, so one close too many cannot make the level negative.
  if (g_ScriptLevel > 0) g_ScriptLevel -= 1;
}

void Commit(int32_t skipped) { g_VmServices.commitFrame(skipped); }

// A wait on something that runs to its own end (a timeline, the frame
// overlay): skipping finishes it at once. True when it ended this frame.
bool RunsOut(bool (*update)(int64_t), bool skipEnds, uint32_t now) {
  // The update gets -1 instead of a time, and its result is ignored because the wait ends either
  // way.
  if (skipEnds) {
    update(-1);
    return true;
  }
  // The widening to int64_t keeps a large time positive: 0xFFFFFFFF arrives as 4294967295 and
  // cannot be mistaken for the -1 that means finish now.
  return update(now);
}

}  // namespace

// [SECTION] run loop and reset
void Vm_Reset() {
  // The clock must be reset and advanced before the Sys_GetGameTime calls below, which take their
  // start values from it.
  Sys_ResetClock();
  Sys_AdvanceClock();
  Sys_TickPlayCounters();
  // If this is null, the next Vm_RunUntilWait returns true and the script counts as ended.
  g_ScriptIp = Vm_GetFirstInstruction();
  g_AutoClickDeadline = Sys_GetGameTime();
  g_LevelStopwatch[0] = Sys_GetGameTime();
  g_VmFlags = g_WaitState = g_WaitParam = 0;
  g_SkipIndicatorShown = g_AutoIndicatorShown = 0;
  g_DialogPause = 0;
  g_VmServices.msgWinCreate();
  g_VmServices.createConfirmDialog();
  g_VmServices.msgWinAutoControl(0);
  g_InBacklogLevel = 0;
  g_VmServices.btlSetUiFlags(0);
}

// Vm_RunUntilWait lives with the dispatch (core/vm_dispatch.cpp) so the
// step inlines into its loop.

// [SECTION] frame driver
namespace {

// Calls showLayer only when the mode differs from its latch: ten skipped frames in a row cause one
// show call at the start and one hide call after the end.
void ShowIndicators() {
  const bool skipping = Vm_IsSkipping();
  if (skipping && !g_SkipIndicatorShown) {
    g_VmServices.showLayer(kSkipIndicatorLayer, 1);
    g_SkipIndicatorShown = 1;
  } else if (!skipping && g_SkipIndicatorShown) {
    g_VmServices.showLayer(kSkipIndicatorLayer, 0);
    g_SkipIndicatorShown = 0;
  }
  const bool autoMode = Vm_IsAutoMode();
  if (autoMode && !g_AutoIndicatorShown) {
    g_VmServices.showLayer(kAutoIndicatorLayer, 1);
    g_AutoIndicatorShown = 1;
  } else if (!autoMode && g_AutoIndicatorShown) {
    g_VmServices.showLayer(kAutoIndicatorLayer, 0);
    g_AutoIndicatorShown = 0;
  }
}

// Serves the continuous quake beside whatever wait is active, as long as its flag is set. A result
// of 0 keeps it running, a negative one just drops the flag, and a positive one also calls
// stopQuake. That call receives the address of g_WaitState, so this must run before Vm_RunFrame
// switches on the wait.
void ServeQuake(uint32_t now) {
  if (!(g_VmFlags & kVmFlagQuake)) return;
  const int state = g_VmServices.updateQuake(now);
  if (state < 0) {
    g_VmFlags &= ~kVmFlagQuake;
  } else if (state > 0) {
    g_VmServices.stopQuake(&g_WaitState, &g_VmFlags);
    g_VmFlags &= ~kVmFlagQuake;
  }
}

void HideMessageWindowAndSubBar() {
  g_VmServices.msgWinShow(0, 0);
  g_VmServices.msgWinHideSubBar();
}

int ServeTimed(uint32_t now, int32_t skipped) {
  const int32_t l = LevelIndex();
  if (Vm_IsSkipping()) {
    g_WaitState = kWaitNone;
  } else {
    // 64 bits hold both the signed -1 marker and the full unsigned range of Vm_GetAutoDelay.
    int64_t d = g_LevelWaitDuration[l];
    bool waitsForInput = false;
    if (d == 0 || d == -1) {
      // Auto mode is checked anew each frame while the start time stays the same. Turning it on
      // late in an input wait can therefore end the wait at once, if the delay has already passed
      // since the start.
      if (Vm_IsAutoMode()) {
        d = Vm_GetAutoDelay();
      } else {
        waitsForInput = true;
      }
    }
    // The unsigned difference stays right when the clock wraps: start 0xFFFFFFF0 and now 0x10 give
    // 32. The comparison is strict, so a 1000 ms wait ends at 1001. A wait for input is left for
    // other code to clear.
    if (!waitsForInput && now - g_LevelWaitStart[l] > static_cast<uint32_t>(d)) g_WaitState = kWaitNone;
  }
  Commit(skipped);
  return 1;
}

int ServeBattle(int32_t skipped) {
  if (g_VmServices.btlIsRunning()) {
    g_VmServices.btlUpdateHud(skipped + 1);
    const int32_t r = g_VmServices.btlUpdateBattle(skipped);
    // 0 means the battle goes on, so the wait stays and the next pass comes back here. The three
    // end codes below store 0, 1 or 2 in g_ResultRegister and let the script continue.
    if (r == 0) {
    } else if (r == 0x10000000) {
      g_ResultRegister = 0;
      g_WaitState = kWaitNone;
    } else if (r == 0x10000001) {
      g_ResultRegister = 1;
      g_WaitState = kWaitNone;
    } else if (r == -1) {
      g_ResultRegister = 2;
      g_WaitState = kWaitNone;
    } else {
      // A battle event: the script handles it while the battle stays
      // suspended. No handler or a full stack drops the event.
      const int32_t off = Vm_FindEventHandler(r);
      // Offset 0 stands for no handler, and an offset that Vm_JumpTarget rejects is treated the
      // same way.
      const uint32_t* target = off ? Vm_JumpTarget(static_cast<uint32_t>(off)) : nullptr;
      // Vm_PushCall comes last so that no frame is pushed unless the jump will happen. The frame
      // keeps kWaitBattle with the return offset, so the battle wait can be taken up again when it
      // is popped. Clearing the wait afterwards lets Vm_RunUntilWait enter the handler.
      if (target && g_ScriptIp &&
          Vm_PushCall(static_cast<int32_t>(Vm_ScriptOffset(g_ScriptIp)), kWaitBattle, g_WaitParam, g_ScriptLevel)) {
        g_ScriptIp = target;
        g_WaitState = kWaitNone;
      }
    }
    Commit(skipped);
    return 1;
  }
  // Reached when the battle no longer runs. A code other than the three below leaves
  // g_ResultRegister as it was, but the wait ends all the same.
  const int32_t code = g_VmServices.btlGetResult();
  Vm_FreeList(&g_EventHandlerList);
  if (code == 0x10000000) g_ResultRegister = 0;
  if (code == 0x10000001) g_ResultRegister = 1;
  if (code == -1) g_ResultRegister = 2;
  g_WaitState = kWaitNone;
  Commit(skipped);
  return 1;
}

}  // namespace

// In each handled case optClose comes first, because it returns the wait that was active under the
// option screen and the later steps work on that wait. An unlisted result changes nothing, so the
// option screen stays open.
void Vm_HandleOptionResult(int result) {
  switch (result) {
    case kOptionClosed:
      g_WaitState = g_VmServices.optClose();
      LowerLevel();
      break;
    case kOptionQuit: {
      g_WaitState = g_VmServices.optClose();
      LowerLevel();
      const uint32_t* quit =
          g_VmServices.builtinProgram(2, static_cast<uint32_t>(Vm_FindScriptEntry(5)), 0);
      // g_WaitState now names what lay under the options, for example a message page or a paused
      // screen. This closes that as well and leaves the wait at 0.
      Vm_CloseSubMode();
      HideMessageWindowAndSubBar();
      // Must follow Vm_CloseSubMode, which would otherwise wipe kWaitScriptEnd. With the wait at 0
      // the built-in program starts in the next run; with kWaitScriptEnd, Vm_RunFrame returns -1.
      if (quit) {
        g_ScriptIp = quit;
      } else {
        g_WaitState = kWaitScriptEnd;  // quitting was confirmed: end even without the built-in program
      }
      break;
    }
    case kOptionBackToStart: {
      g_WaitState = g_VmServices.optClose();
      LowerLevel();
      const int32_t e4 = Vm_FindScriptEntry(4);
      const int32_t e3 = Vm_FindScriptEntry(3);
      // Entry 3 gives the place to restart. If it is 0 or not a valid target, the first
      // instruction of the script is used.
      const uint32_t* start = e3 ? Vm_JumpTarget(static_cast<uint32_t>(e3)) : nullptr;
      if (!start) start = Vm_GetFirstInstruction();
      const uint32_t* next = nullptr;
      // With an entry 4, the built-in program gets that entry and the offset of the restart point.
      // Without one, or if no program comes back, the script jumps straight to the restart point.
      if (e4) {
        next = g_VmServices.builtinProgram(1, static_cast<uint32_t>(e4), start ? Vm_ScriptOffset(start) : 0);
      }
      // No frame is pushed, so the place where the script was interrupted is given up.
      g_ScriptIp = next ? next : start;
      Vm_CloseSubMode();
      HideMessageWindowAndSubBar();
      break;
    }
    case kOptionSaveScreen:
    case kOptionLoadScreen: {
      // The level is not lowered here because the save screen takes over the level of the options.
      // Options opened from level 0 run at level 1, the save screen stays at 1, and closing it
      // returns to 0.
      g_WaitState = g_VmServices.optClose();
      // A save screen that does not open leaves the options closed, as result 1.
      if (g_VmServices.openSaveScreen(result == kOptionSaveScreen ? kSaveScreenSave : kSaveScreenLoad, g_WaitState)) {
        g_WaitState = kWaitSaveScreen;
      } else {
        LowerLevel();
      }
      break;
    }
    default:
      break;
  }
}

// The indicators, the quake and the controller are served first, whatever the wait. Then one case
// serves the wait: it either leaves g_WaitState alone, to be called again next pass, or changes it
// so that the script or an outer screen continues.
int Vm_RunFrame(uint32_t now, int32_t skipped) {
  ShowIndicators();
  ServeQuake(now);
  g_VmServices.pollController();

  const bool skipping = Vm_IsSkipping();
  const bool skipEnds = skipping && g_TransitionSkippable != 0;
  const int32_t l = LevelIndex();
  switch (g_WaitState) {
    case kWaitMessagePage:
      // With no window nothing could end this wait, so it is dropped without drawing.
      if (!g_VmServices.msgWinExists()) {
        g_WaitState = kWaitNone;
        return 0;
      }
      if (g_VmServices.msgWinUpdateCommands()) g_WaitState = kWaitNone;
      Commit(skipped);
      return 1;
    case kWaitTimed:
      return ServeTimed(now, skipped);
    case kWaitTextReveal:
      // Both ways out commit the last backlog entry once, as the wait ends. Skipping also has to
      // finish the reveals and stop the voice, which would otherwise run on.
      if (skipping) {
        g_VmServices.txtFinishAllReveals();
        g_VmServices.sndStopVoice(0, -1);
        g_VmServices.logCommitLastEntry();
        g_WaitState = kWaitNone;
      } else if (!g_VmServices.txtAnyRevealRunning()) {
        g_WaitState = kWaitNone;
        g_VmServices.logCommitLastEntry();
      }
      Commit(skipped);
      return 1;
    case kWaitTimeline:
      if (!g_VmServices.timelineExists()) {
        g_WaitState = kWaitNone;
        return 0;
      }
      if (RunsOut(g_VmServices.timelineUpdate, skipEnds, now)) g_WaitState = kWaitNone;
      Commit(skipped);
      return 1;
    case kWaitScriptEnd:
      return -1;
    // These waits are only drawn here. They last until code outside this switch clears or replaces
    // g_WaitState.
    case kWaitInput:
    case kWaitChoiceList:
    case kWaitButtonGroup:
    case kWaitEscPause:
    case kWaitHiddenWindow:
      Commit(skipped);
      return 1;
    case kWaitOneFrame:
      Commit(skipped);
      g_WaitState = kWaitNone;
      return 1;
    case kWaitNothing:
      g_WaitState = kWaitNone;
      return 1;
    case kWaitTransition:
      // When skipping ends the transition the step is not called at all, but endTransition still
      // runs, so both ways finish through the same cleanup.
      if (skipEnds || g_VmServices.stepTransition(g_LevelWaitStart[l], now)) {
        g_VmServices.endTransition();
        g_WaitState = kWaitNone;
      }
      return 1;
    case kWaitStopwatch:
      // Measured in real elapsed time, unlike kWaitTimed, which uses the now passed in. A start of
      // 5000 with a duration of 250 ends at 5251.
      if (Sys_GetRealElapsed() - g_LevelStopwatch[l] > static_cast<uint32_t>(g_LevelWaitDuration[l])) {
        g_WaitState = kWaitNone;
      }
      Commit(skipped);
      return 1;
    case kWaitMovie:
      if (g_VmServices.drawScreenMovies()) g_WaitState = kWaitNone;
      return 2;
    case kWaitClickedButton:
      if (!g_VmServices.serviceClickedButton(g_WaitParam)) {
        Commit(skipped);
        return 1;
      }
      g_WaitState = kWaitNone;
      return 0;
    case kWaitScreenEffect:
      if (skipEnds || g_VmServices.stepScreenEffect(now)) {
        g_VmServices.endScreenEffect();
        g_WaitState = kWaitNone;
      }
      return 1;
    case kWaitFrameOverlay:
      if (RunsOut(g_VmServices.frameOverlayUpdate, skipEnds, now)) g_WaitState = kWaitNone;
      Commit(skipped);
      return 1;
    case kWaitQuake:
      // Runs on the same timeline as kWaitTimeline, but each way out must also clear the chains.
      if (!g_VmServices.timelineExists()) {
        g_VmServices.clearChains();
        g_WaitState = kWaitNone;
        return 0;
      }
      if (RunsOut(g_VmServices.timelineUpdate, skipEnds, now)) {
        g_VmServices.clearChains();
        g_WaitState = kWaitNone;
      }
      Commit(skipped);
      return 1;
    case kWaitOptionScreen:
      Vm_HandleOptionResult(g_VmServices.optUpdate());
      Commit(skipped);
      return 1;
    case kWaitSaveScreen: {
      const int r = g_VmServices.saveScreenUpdate();
      if (r == kSaveScreenClosed) {
        g_WaitState = g_VmServices.saveScreenClose();
        LowerLevel();
      } else if (r == kSaveScreenLoadSlot || r == kSaveScreenQuickLoad) {
        // Neither the wait nor the level is set here after a load; what follows depends on the
        // state that restoreAfterLoad leaves.
        const bool loaded = g_VmServices.restoreAfterLoad(g_VmServices.saveScreenCursor());
        if (r == kSaveScreenQuickLoad && loaded && (g_VmServices.getNoticeWord() & 0x2)) {
          g_VmServices.showDefAtLayer("sys_nm_qload", 28);
        }
        g_VmServices.sndPlayBattleSe(120);
      }
      Commit(skipped);
      return 1;
    }
    case kWaitConfirmDialog: {
      const int a = g_VmServices.dlgGetAnswer();
      // Answer 1 stores 1, answer 2 stores 0, and answer 3 closes the dialog with g_ResultRegister
      // unchanged. Any other value keeps the dialog open.
      if (a >= 1 && a <= 3) {
        if (a == 1) g_ResultRegister = 1;
        if (a == 2) g_ResultRegister = 0;
        g_VmServices.dlgClose();
        LowerLevel();
        g_WaitState = kWaitNone;
      }
      Commit(skipped);
      return 1;
    }
    case kWaitStatusViewer:
      if (g_VmServices.btlTickStatusView(skipped)) {
        g_WaitState = g_VmServices.btlCloseStatusView();
        LowerLevel();
      }
      return 1;
    case kWaitStageSelect:
    case kWaitPartySelect:
    case kWaitVersusSelect:
    case kWaitVersusSettings: {
      // The wait code tells the service which of the four screens to tick. A non-zero result goes
      // to selectFinish, which supplies the next wait.
      const int32_t r = g_VmServices.selectTick(g_WaitState, skipped);
      if (r != 0) g_WaitState = g_VmServices.selectFinish(g_WaitState, r);
      return 1;
    }
    case kWaitBattle:
      return ServeBattle(skipped);
    case kWaitBacklogNewer:
      // A zero result leaves the backlog level with nothing drawn. Scrolling the other way, below,
      // has no such exit.
      if (!g_VmServices.logScrollUp()) {
        g_VmServices.leaveBacklogLevel();
        return 0;
      }
      g_WaitState = kWaitNone;
      Commit(skipped);
      return 1;
    case kWaitBacklogOlder:
      g_VmServices.logScrollDown();
      g_WaitState = kWaitNone;
      Commit(skipped);
      return 1;
    case kWaitBacklogSentinel:
      g_VmServices.leaveBacklogLevel();
      return 0;
    // kWaitNone and unlisted codes end here: nothing is drawn and the wait is kept.
    default:
      return 0;
  }
}

// [SECTION] nested screens
void Vm_CloseSubMode() {
  // A hidden-until-click window may remember a screen that must close too;
  // the bound keeps a corrupt chain of states from looping.
  for (int guard = 0; guard < 8; ++guard) {
    switch (g_WaitState) {
      case kWaitMessagePage:
        if (g_VmServices.msgWinExists()) {
          g_VmServices.msgWinFinishCommands();
          g_VmServices.msgWinShow(0, 0);
        }
        break;
      case kWaitHiddenWindow:
        if (g_VmServices.msgWinExists()) {
          const int32_t remembered = g_VmServices.msgWinEndHideUntilClick();
          // 0 means no screen was remembered, and the hidden window's own code would only repeat
          // this case. Any other code goes round the loop again, so the remembered screen gets
          // closed by its own case.
          if (remembered != 0 && remembered != kWaitHiddenWindow) {
            g_WaitState = remembered;
            continue;
          }
        }
        break;
      // The waits returned by these close calls are dropped on purpose, since this function always
      // ends with wait 0. Vm_UnwindSubModes is the one that follows them outward.
      case kWaitStatusViewer: g_VmServices.btlCloseStatusView(); break;
      case kWaitOptionScreen: g_VmServices.optClose(); break;
      case kWaitSaveScreen: g_VmServices.saveScreenClose(); break;
      case kWaitConfirmDialog: g_VmServices.dlgClose(); break;
      case kWaitEscPause: g_VmServices.pauseHide(); break;  // and its muting ends
      case kWaitStageSelect:
      case kWaitPartySelect:
      case kWaitVersusSelect:
      case kWaitVersusSettings: g_VmServices.selectClose(g_WaitState); break;
      default: break;
    }
    break;
  }
  g_WaitState = kWaitNone;
}

// Each close returns the wait beneath it, and the loop goes on while that is another nested
// screen. If closing a save screen at level 2 returns 23 and closing the options returns 7, it
// ends at level 0 with wait 7. A wait of another kind is left untouched.
void Vm_UnwindSubModes() {
  for (int guard = 0; guard < 16; ++guard) {
    switch (g_WaitState) {
      case kWaitOptionScreen: g_WaitState = g_VmServices.optClose(); break;
      case kWaitSaveScreen: g_WaitState = g_VmServices.saveScreenClose(); break;
      case kWaitStatusViewer: g_WaitState = g_VmServices.btlCloseStatusView(); break;
      // dlgClose supplies no wait to go on with, so unwinding stops here with wait 0 after
      // lowering the level once.
      case kWaitConfirmDialog:
        g_VmServices.dlgClose();
        g_WaitState = kWaitNone;
        LowerLevel();
        return;
      default: return;
    }
    LowerLevel();
  }
}

// [SECTION] auto delays
uint32_t Vm_GetAutoDelay() {
  // The kind sits in bits 24 to 27: an option word of 0x02000000 gives kind 2 and 3000 ms. Kinds
  // above 3 also get 3000.
  switch ((g_VmServices.getOptionWord() >> 24) & 0xF) {
    // Only the low 24 bits are the speed, because the higher bits hold flags; a speed of 50 gives
    // 500 ms.
    case 0: return (g_VmServices.getTextSpeedWord() & 0xFFFFFF) * 10;
    case 1: return 1000;
    case 2: return 3000;
    case 3: return 5000;
    default: return 3000;
  }
}

// At speed 30, 40 characters take 12000 ms. Without a voice that is the delay. With an 8000 ms
// voice the result is 8000, or 12000 when bit 0x1000000 of the speed word is set, which picks the
// longer of the two.
uint32_t Vm_GetMessageAutoDelay(uint32_t voiceMs, uint32_t characters) {
  const uint32_t speed = g_VmServices.getTextSpeedWord();
  const uint32_t textMs = characters * (speed & 0xFFFFFF) * 10;
  if (voiceMs == 0) return textMs;
  if ((speed & 0x1000000) && textMs > voiceMs) return textMs;
  return voiceMs;
}

// [SECTION] script info block
uint32_t Vm_SaveScriptInfo(uint8_t* buffer, uint32_t capacity) {
  // Writes 32 + 256 + 40 = 328 bytes. Vm_LoadScriptInfo reads the fields in this same order, so a
  // change here needs the same change there and in kScriptInfoBlockBytes.
  return Vm_WriteBlock(buffer, capacity, [&](CVmBlockWriter& w) {
    for (int32_t v : g_ScriptRegisters) w.I32(v);
    w.Bytes(g_SaveInfoText, kSaveInfoTextBytes);
    for (const auto& table : g_LevelTransitionFlags) {
      for (int32_t v : table) w.I32(v);
    }
  });
}

uint32_t Vm_LoadScriptInfo(const uint8_t* buffer, uint32_t size) {
  // Only a shorter buffer is refused at this point. From a longer one the fields below are read,
  // and the return value tells the caller how far the block reached.
  if (size < kScriptInfoBlockBytes) return 0;
  CVmBlockReader r(buffer, size);
  // Everything is read into locals first, so a refused block leaves the globals as they were.
  int32_t regs[kScriptRegisterCount];
  char text[kSaveInfoTextBytes];
  int32_t flags[2][kScriptLevels];
  for (int32_t& v : regs) v = r.I32();
  r.Bytes(text, kSaveInfoTextBytes);
  for (auto& table : flags) {
    for (int32_t& v : table) v = r.I32();
  }
  // A zero byte must lie within the 256 bytes, or later string use of g_SaveInfoText would read
  // past its end.
  if (!r.ok() || std::memchr(text, 0, kSaveInfoTextBytes) == nullptr) return 0;
  std::memcpy(g_ScriptRegisters, regs, sizeof regs);
  std::memcpy(g_SaveInfoText, text, sizeof text);
  std::memcpy(g_LevelTransitionFlags, flags, sizeof flags);
  return r.consumed();
}
