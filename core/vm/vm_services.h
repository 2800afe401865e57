#pragma once
// What the interpreter and the frame driver need of the other subsystems, as
// one table of small hooks. The composition root (core/app/app_wiring.cpp)
// points them at the subsystems that exist; tests fill in fakes. A hook left at its default answers as if its screen or effect
// were absent or already finished, so no wait state can hang on a subsystem
// that is not there yet.
//
// Vm_ResetServices restores every default. Main thread only.
#include <cstdint>

// The battle's "no battle" result (kBattleAborted of battle_view/btl_services.h).
inline constexpr int32_t kVmBattleAborted = -1;

struct VmServices {
  // --- mode words (message window, system data) --------------------------------
  uint32_t (*getModeWord)();       // g_ModeWord: bits 0..3 skipping, 0x800 auto
  uint32_t (*getOptionWord)();     // g_OptionWord (auto-delay kind in bits 24..27)
  uint32_t (*getTextSpeedWord)();  // g_TextSpeedWord
  uint32_t (*getNoticeWord)();     // g_NoticeWord

  // --- frame --------------------------------------------------------------------
  void (*commitFrame)(int32_t skipped);  // Gfx_CommitFrame
  void (*showLayer)(int32_t layer, int32_t on);  // Spr_ShowLayer
  void (*pollController)();              // Inp_PollController
  // Continuous quake: -1 no quake timeline, 0 running, 1 ended. stopQuake ends
  // it (Eff_StartQuake with kind 0), which clears the quake bit of *vmFlags.
  int (*updateQuake)(uint32_t now);
  void (*stopQuake)(int32_t* waitState, int32_t* vmFlags);

  // --- message window and text -------------------------------------------------
  bool (*msgWinExists)();
  bool (*msgWinUpdateCommands)();  // true when the page has finished
  void (*msgWinQueueCommand)(int32_t kind, int32_t value);
  void (*msgWinFinishCommands)();
  void (*msgWinShow)(int32_t show, int32_t flags);
  void (*msgWinHideSubBar)();
  int32_t (*msgWinEndHideUntilClick)();  // the remembered wait state, 0 when none
  void (*msgWinSetBarMask)(int32_t bar, int32_t bit2On);  // bar 1 main, 2 sub
  void (*msgWinAutoControl)(int32_t on);
  void (*msgWinCreate)();
  void (*txtFinishAllReveals)();
  bool (*txtAnyRevealRunning)();
  void (*logCommitLastEntry)();
  int (*logScrollUp)();    // 0 when the view cannot move
  void (*logScrollDown)();
  void (*leaveBacklogLevel)();

  // --- sound --------------------------------------------------------------------
  void (*sndStopVoice)(int32_t fadeMs, int32_t key);
  void (*sndPlayBattleSe)(int32_t id);

  // --- timelines, transitions, effects ------------------------------------------
  bool (*timelineExists)();                  // g_CurrentTimeline
  bool (*timelineUpdate)(int64_t now);       // -1 finishes it; true when done
  void (*timelineDelete)();
  void (*clearChains)();                     // Spr_ClearChain (null)
  void (*endTransition)();                   // Gfx_EndScreenTransition
  bool (*stepTransition)(uint32_t start, uint32_t now);  // true when the duration elapsed
  void (*endScreenEffect)();
  bool (*stepScreenEffect)(uint32_t now);
  bool (*frameOverlayUpdate)(int64_t now);   // -1 finishes; true when done
  // Movie (wait 13): draws the screen movies; true when all have finished
  // (then freed).
  bool (*drawScreenMovies)();

  // --- widgets and input --------------------------------------------------------
  // Wait 17: false while the slot holds a group whose hover animation still
  // runs; otherwise applies the group's after-click action (delete, hide,
  // suspend or nothing) and returns true.
  bool (*serviceClickedButton)(int32_t slot);
  void (*clearFocus)();  // Hit_ClearFocus
  void (*deleteButtonsFromLevel)(int32_t level);
  void (*deleteButtonGroup0AndChoiceList)();
  void (*deleteSpritesFromLayer)(int32_t layer);  // Spr_DeleteFromLayer
  void (*createConfirmDialog)();
  int (*dlgGetAnswer)();  // 0 pending, 1 yes, 2 no, 3 cancel
  void (*dlgClose)();
  void (*postAutoClick)();  // left-button release with lParam -1

  // --- system screens -----------------------------------------------------------
  int (*optUpdate)();        // an OptionResult (core/base/sys_constants.h)
  int32_t (*optClose)();     // returns the interrupted wait state
  int (*saveScreenUpdate)(); // a SaveScreenResult; other values: still open
  int32_t (*saveScreenClose)();
  int32_t (*saveScreenCursor)();
  void (*pauseHide)();  // the Esc pause overlay (wait 26)
  bool (*restoreAfterLoad)(int32_t slot);
  bool (*openSaveScreen)(uint32_t modeWord, int32_t returnState);  // false: no screen opened
  void (*showDefAtLayer)(const char* def, int32_t layer);
  void (*loadSystemData)(int32_t bankWords, uint32_t readFlags, uint32_t fileFlags);
  void (*setUnlockFlag)(int32_t fileIndex);
  // Built-in programs (backlog level and friends): the entry to continue at,
  // null when none.
  const uint32_t* (*builtinProgram)(int32_t which, uint32_t callTarget, uint32_t jumpTarget);
  void (*setExitLaunch)(const char* name, int32_t flag);
  void (*runExitLaunch)();
  void (*clearExitLaunch)();
  void (*openFolder)(const char* name, const char* text);
  void (*openVolumeControl)();
  bool (*isFullscreen)();
  void (*toggleFullscreen)();
  void (*optSetFooterButtonState)(uint32_t button, int32_t on);

  // --- battle and selection screens ---------------------------------------------
  // btlUpdateBattle and btlGetResult answer kVmBattleAborted without a battle.
  bool (*btlIsRunning)();
  void (*btlUpdateHud)(int32_t frames);
  int32_t (*btlUpdateBattle)(int32_t skipped);
  int32_t (*btlGetResult)();
  void (*btlEndBattle)();
  void (*btlSetUiFlags)(int32_t flags);
  bool (*btlTickStatusView)(int32_t skipped);  // true when closed
  int32_t (*btlCloseStatusView)();
  // Stage, party, versus select and versus settings (waits 95..98): tick one
  // frame; returns 0 while open, else the screen's own result code.
  int32_t (*selectTick)(int32_t wait, int32_t skipped);
  // Finishes the screen of that wait after a non-zero tick result; returns
  // the next wait state (99 when a battle started).
  int32_t (*selectFinish)(int32_t wait, int32_t tickResult);
  void (*selectClose)(int32_t wait);

  // --- sprites ------------------------------------------------------------------
  // Creates a sprite from a graphic definition (Spr_AddFromDefGetSprite);
  // returns its id (0 on failure) and its flags word.
  int32_t (*spriteFromDef)(const char* def, int32_t preset, int32_t requestedId, int32_t layerBase,
                           uint32_t* flags);
  void (*attachToQuake)(int32_t spriteId);
  // Deletes every live sprite of the layer (dropping it from the quake first
  // while one runs).
  void (*deleteLayerSprites)(int32_t layer);
};

extern VmServices g_VmServices;
void Vm_ResetServices();

// Mode bits read by the frame driver.
inline constexpr uint32_t kModeSkipMask = 0x0F;
inline constexpr uint32_t kModeAuto = 0x800;
inline bool Vm_IsSkipping() { return (g_VmServices.getModeWord() & kModeSkipMask) != 0; }
inline bool Vm_IsAutoMode() { return (g_VmServices.getModeWord() & kModeAuto) != 0; }
