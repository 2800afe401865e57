/*
 * Connects the interpreter's hook table to the real battle, sound, sprite, dialog, save and window
 * functions, and leaves neutral answers where no function is connected. The table is filled during
 * static initialization and can be refilled by a reset. The four selection screens share three
 * functions that switch on the wait state: a tick runs until it returns non-zero, finish then
 * takes that code, stores the outcome and names the next wait, and close drops a screen without
 * storing a result. Two further functions start external programs for a folder and for the volume
 * control.
 */
#include "core/vm_services.h"

#include <string>
#include <vector>

#include "battle_view/btl_services.h"
#include "core/file_layer.h"
#include "core/vm_context.h"
#include "core/vm_value.h"
#include "core/win_main.h"
#include "platform/plat_process.h"
#include "platform/plat_window.h"
#include "scene/spr_store.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"
#include "ui/ui_services.h"
#include "versus/vs_services.h"

// Zero-initialized at first, so its hooks are null until the constructor of g_init below has run.
// Static initializers of other files must not call a hook.
VmServices g_VmServices;

namespace {

// Stage select, party select, versus select and versus settings (waits 95..98).
int32_t SelectTick(int32_t wait, int32_t skipped) {
  // Three of the screens report only open or closed, which becomes 0 or 1. The party screen's code
  // passes through unchanged, because SelectFinish tells a confirmed choice (1) from other endings
  // by it. An unknown wait answers 1, so it ends instead of hanging.
  switch (wait) {
    case kWaitStageSelect: return Btl_TickStageSelect(skipped) ? 1 : 0;
    case kWaitPartySelect: return Btl_TickPartySelect(skipped);
    case kWaitVersusSelect: return Btl_TickVsSelect(skipped) ? 1 : 0;
    case kWaitVersusSettings: return Btl_TickVsSetting(skipped) ? 1 : 0;
    default: return 1;
  }
}

// Call this once the tick has returned non-zero. Only the party screen looks at the result; the
// other screens store their outcome whatever the code was.
int32_t SelectFinish(int32_t wait, int32_t result) {
  switch (wait) {
    case kWaitStageSelect:
      // The script reads the choice from the result register, so it is fetched while the screen is
      // still open.
      g_ResultRegister = Btl_GetStageSelectResult();
      Btl_StageSelectStoreResult();
      Btl_StageSelectClose(0);
      return kWaitNone;
    case kWaitPartySelect: {
      if (result == 1) {
        Btl_PartySelectStoreResult();
        Btl_PartySelectFinish();
        // The stage name belongs to the screen: copy it before the screen goes.
        const char* stage = Btl_GetPartySelectStageName(0);
        const std::string name = stage ? stage : "";
        Btl_PartySelectDestroy();
        // Only a battle that really started leads to the battle wait. If the start fails, the
        // script goes on at once with no wait.
        return Btl_MenuStartBattle(name.c_str(), 0, &g_InputBlocked) ? kWaitBattle : kWaitNone;
      }
      // Any code other than 1 ends the screen without storing a party, and the script sees -1 in
      // the result register.
      Btl_PartySelectFinish();
      Btl_PartySelectDestroy();
      g_ResultRegister = -1;
      return kWaitNone;
    }
    case kWaitVersusSelect:
      Btl_VsSelectStoreResult();
      Btl_VsSelectFinish();
      Btl_VsSelectDestroy();
      return kWaitNone;
    case kWaitVersusSettings:
      Btl_VsSettingStoreResult();
      Btl_VsSettingFinish();
      Btl_VsSettingDestroy();
      return kWaitNone;
    default: return kWaitNone;
  }
}

// Tears a screen down early. Unlike SelectFinish it stores no result and leaves the result
// register alone.
void SelectClose(int32_t wait) {
  switch (wait) {
    case kWaitStageSelect: Btl_StageSelectClose(0); break;  // keeps its remembered choice
    case kWaitPartySelect: Btl_PartySelectDestroy(); break;
    case kWaitVersusSelect: Btl_VsSelectDestroy(); break;
    case kWaitVersusSettings: Btl_VsSettingDestroy(); break;
    default: break;
  }
}

// Defaults: the services of the neighbouring subsystems where they exist;
// otherwise the subsystem is absent, so each wait it owns ends at once.
const VmServices kDefaults = {
    // mode words
    .getModeWord = [] { return 0u; },
    .getOptionWord = [] { return g_OptionWord; },
    .getTextSpeedWord = [] { return g_TextSpeedWord; },
    .getNoticeWord = [] { return g_NoticeWord; },
    // frame
    .commitFrame = [](int32_t) {},
    .showLayer = [](int32_t layer, int32_t on) { Spr_ShowLayer(layer, on != 0); },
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
    .sndStopVoice = Snd_StopVoice,
    .sndPlayBattleSe = [](int32_t id) { Snd_PlayBattleSe(id); },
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
    .clearFocus = Hit_ClearFocus,
    .deleteButtonsFromLevel = [](int32_t) {},
    .deleteButtonGroup0AndChoiceList = [] {},
    .deleteSpritesFromLayer = Spr_DeleteFromLayer,
    .createConfirmDialog = [] {},
    .dlgGetAnswer = [] { return static_cast<int>(Dlg_GetAnswer()); },
    .dlgClose = Dlg_Close,
    .postAutoClick = [] {
      // A synthetic left-button release with lParam -1 means "advance".
      if (g_MainWindow) PlatWin_PostMessage(g_MainWindow, kWmLButtonUp, 0, -1);
    },
    // system screens
    .optUpdate = [] { return static_cast<int>(Opt_Update()); },
    .optClose = Opt_Close,
    .saveScreenUpdate = [] { return static_cast<int>(Ui_UpdateSaveScreen()); },
    .saveScreenClose = Ui_CloseSaveScreen,
    .saveScreenCursor = Ui_GetSaveScreenCursor,
    .restoreAfterLoad = [](int32_t) { return false; },
    .openSaveScreen = [](uint32_t mode, int32_t ret) { Ui_OpenSaveScreen(mode, g_ScriptLevel, ret); },
    .showDefAtLayer = [](const char*, int32_t) {},
    .loadSystemData = [](int32_t words, uint32_t readFlags, uint32_t fileFlags) {
      // Packs the three words into the layout in the order count, read flags, file flags. The
      // first two and the last have different types but similar meaning, so keep the order.
      Sav_LoadSystemData(SystemDataLayout{words, readFlags, fileFlags});
    },
    .setUnlockFlag = [](int32_t n) { Sav_SetUnlockFlag(static_cast<uint32_t>(n)); },
    .builtinProgram = [](int32_t, uint32_t, uint32_t) -> const uint32_t* { return nullptr; },
    .setExitLaunch = Sys_SetExitLaunch,
    .runExitLaunch = [] { Sys_RunExitLaunch(); },
    .clearExitLaunch = Sys_ClearExitLaunch,
    .openFolder = [](const char* name, const char* base) { Vm_OpenFolder(name, base); },
    .openVolumeControl = [] { Vm_OpenVolumeControl(); },
    .isFullscreen = Win_IsFullscreen,
    .toggleFullscreen = [] { Win_ToggleFullscreen(g_MainWindow); },
    .optSetFooterButtonState = [](uint32_t, int32_t) {},
    // battle and selection screens
    .btlIsRunning = Btl_IsRunning,
    .btlUpdateHud = Btl_UpdateHud,
    .btlUpdateBattle = Btl_UpdateBattle,
    .btlGetResult = Btl_GetResult,
    .btlEndBattle = Btl_EndBattle,
    .btlSetUiFlags = [](int32_t bits) { Btl_SetUiFlags(static_cast<uint32_t>(bits)); },
    .btlTickStatusView = Btl_TickStatusView,
    .btlCloseStatusView = Btl_CloseStatusView,
    .selectTick = SelectTick,
    .selectFinish = SelectFinish,
    .selectClose = SelectClose,
    // sprites
    .spriteFromDef = [](const char*, int32_t, int32_t, int32_t, uint32_t* flags) {
      // Written even though no sprite is made, so that the caller does not read an unset word next
      // to the id 0.
      if (flags) *flags = 0;
      return int32_t{0};
    },
    .attachToQuake = [](int32_t) {},
    .deleteLayerSprites = [](int32_t) {},
};

// Fills the table before main. It has to stand after kDefaults, because objects of one file are
// initialized in the order of their definition and the copy needs the finished table.
struct Init {
  Init() { g_VmServices = kDefaults; }
} g_init;

}  // namespace

// Discards hooks replaced since startup and brings back this file's connections, not an empty
// table.
void Vm_ResetServices() { g_VmServices = kDefaults; }

// The folder is looked up below the program folder: a script can show the
// player one of the game's folders, never an arbitrary path. The viewer gets
// the path as one argument, with no shell in between.
bool Vm_OpenFolder(const char* name, const char* base) {
  // Base and name are joined with no separator, so the base must bring its own slash: "data/" and
  // "pics" give "data/pics", while "data" and "pics" give "datapics". A null part counts as empty.
  std::string relative = base ? base : "";
  relative += name ? name : "";
  // Refuses an empty path, a leading slash or backslash, and a drive prefix such as "C:", before
  // the path is resolved.
  if (relative.empty() || relative[0] == '/' || relative[0] == '\\' ||
      (relative.size() > 1 && relative[1] == ':')) {
    return false;
  }
  std::string real;
  if (!File_ResolvePath(relative.c_str(), true, &real)) return false;
  // True reports only the answer of the process start; the viewer's own exit code is not examined
  // here.
  return Plat_StartProcess({"xdg-open", real});
}

bool Vm_OpenVolumeControl() { return Plat_StartProcess({"pavucontrol"}); }
