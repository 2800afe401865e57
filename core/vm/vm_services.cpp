/*
 * Holds the single table of function pointers through which the interpreter and the frame driver
 * reach the rest of the program. The table starts as a copy of the defaults, callers go through
 * the global, wiring overwrites single entries in it, and a reset copies the defaults back.
 * Default answers are picked to release the caller: true where a step reports that it is done, -1
 * for no quake, a non-zero tick for a selection screen. Three of the mode getters read the
 * settings globals on each call and so follow later changes, while getModeWord is constantly 0,
 * which makes Vm_IsSkipping and Vm_IsAutoMode false.
 */
#include "core/vm/vm_services.h"

#include <string>

#include "core/base/cfg_settings.h"
#include "core/base/sys_constants.h"
#include "core/vm/vm_context.h"

namespace {

// Defaults: every subsystem is absent, so each wait it owns ends at once and
// nobody is called. The composition root (core/app/app_wiring.cpp) points the
// hooks at the subsystems that exist.
constexpr VmServices kDefaults = {
    // mode words: the settings words themselves, whose defaults are 0
    .getModeWord = [] { return 0u; },
    .getOptionWord = [] { return g_OptionWord; },
    .getTextSpeedWord = [] { return g_TextSpeedWord; },
    .getNoticeWord = [] { return g_NoticeWord; },
    // frame
    .commitFrame = [](int32_t) {},
    .showLayer = [](int32_t, int32_t) {},
    .pollController = [] {},
    .updateQuake = [](uint32_t) { return -1; },
    .stopQuake = [](int32_t*, int32_t* vmFlags) { *vmFlags &= ~1; },
    // message window and text
    .msgWinExists = [] { return false; },
    .msgWinUpdateCommands = [] { return true; },
    .msgWinQueueCommand = [](int32_t, int32_t) {},
    .msgWinFinishCommands = [] {},
    .msgWinShow = [](int32_t, int32_t) {},
    .msgWinHideSubBar = [] {},
    .msgWinEndHideUntilClick = [] { return int32_t{0}; },
    .msgWinSetBarMask = [](int32_t, int32_t) {},
    .msgWinAutoControl = [](int32_t) {},
    .msgWinCreate = [] {},
    .txtFinishAllReveals = [] {},
    .txtAnyRevealRunning = [] { return false; },
    .logCommitLastEntry = [] {},
    .logScrollUp = [] { return 0; },
    .logScrollDown = [] {},
    .leaveBacklogLevel = [] {},
    // sound
    .sndStopVoice = [](int32_t, int32_t) {},
    .sndPlayBattleSe = [](int32_t) {},
    // timelines, transitions, effects
    .timelineExists = [] { return false; },
    .timelineUpdate = [](int64_t) { return true; },
    .timelineDelete = [] {},
    .clearChains = [] {},
    .endTransition = [] {},
    .stepTransition = [](uint32_t, uint32_t) { return true; },
    .endScreenEffect = [] {},
    .stepScreenEffect = [](uint32_t) { return true; },
    .frameOverlayUpdate = [](int64_t) { return true; },
    .drawScreenMovies = [] { return true; },
    // widgets and input
    .serviceClickedButton = [](int32_t) { return true; },
    .clearFocus = [] {},
    .deleteButtonsFromLevel = [](int32_t) {},
    .deleteButtonGroup0AndChoiceList = [] {},
    .deleteSpritesFromLayer = [](int32_t) {},
    .createConfirmDialog = [] {},
    .dlgGetAnswer = [] { return 3; },  // cancelled
    .dlgClose = [] {},
    .postAutoClick = [] {},
    // system screens: none opens; an update finds it closed
    .optUpdate = [] { return int{kOptionClosed}; },
    .optClose = [] { return int32_t{0}; },
    .saveScreenUpdate = [] { return int{kSaveScreenClosed}; },
    .saveScreenClose = [] { return int32_t{0}; },
    .saveScreenCursor = [] { return int32_t{-1}; },
    .pauseHide = [] {},
    .restoreAfterLoad = [](int32_t) { return false; },
    .openSaveScreen = [](uint32_t, int32_t) { return false; },
    .showDefAtLayer = [](const char*, int32_t) {},
    .loadSystemData = [](int32_t, uint32_t, uint32_t) {},
    .setUnlockFlag = [](int32_t) {},
    .builtinProgram = [](int32_t, uint32_t, uint32_t) -> const uint32_t* { return nullptr; },
    .setExitLaunch = [](const char*, int32_t) {},
    .runExitLaunch = [] {},
    .clearExitLaunch = [] {},
    .openFolder = [](const char*, const char*) {},
    .openVolumeControl = [] {},
    .isFullscreen = [] { return false; },
    .toggleFullscreen = [] {},
    .optSetFooterButtonState = [](uint32_t, int32_t) {},
    // battle and selection screens: no battle runs; a screen is closed
    .btlIsRunning = [] { return false; },
    .btlUpdateHud = [](int32_t) {},
    .btlUpdateBattle = [](int32_t) { return kVmBattleAborted; },
    .btlGetResult = [] { return kVmBattleAborted; },
    .btlEndBattle = [] {},
    .btlSetUiFlags = [](int32_t) {},
    .btlTickStatusView = [](int32_t) { return true; },
    .btlCloseStatusView = [] { return int32_t{0}; },
    .selectTick = [](int32_t, int32_t) { return int32_t{1}; },
    .selectFinish = [](int32_t, int32_t) { return int32_t{kWaitNone}; },
    .selectClose = [](int32_t) {},
    // sprites
    .spriteFromDef = [](const char*, int32_t, int32_t, int32_t, uint32_t* flags) {
      // The pointer is optional. When it is given it must be written even on this failure path, or
      // the caller would go on to read an unset flags word.
      if (flags) *flags = 0;
      // Id 0 is the failure answer of this hook, so the caller takes the sprite as not created.
      return int32_t{0};
    },
    .attachToQuake = [](int32_t) {},
    .deleteLayerSprites = [](int32_t) {},
};

}  // namespace

// constinit demands that the table is filled at compile time, before dynamic initializers of other
// files run. An initializer that calls or replaces a hook therefore finds a complete table, and
// its change is not overwritten later. This works only while kDefaults stays constexpr, so a
// default lambda must not capture.
constinit VmServices g_VmServices = kDefaults;

// Replaces the whole table, including hooks set by the composition root or by a test. Whoever
// still needs those has to install them again afterwards.
void Vm_ResetServices() { g_VmServices = kDefaults; }

