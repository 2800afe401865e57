// Engine start and stop.
#include "core/app/sys_session.h"

#include <cstring>
#include <new>

#include "battle_view/btl_services.h"
#include "core/app/app_wiring.h"
#include "core/base/cfg_config.h"
#include "core/app/blog_level.h"
#include "core/app/input_route.h"
#include "core/base/sys_util.h"
#include "core/vm/vm_callstack.h"
#include "core/vm/vm_context.h"
#include "core/vm/vm_lists.h"
#include "core/vm/vm_ops.h"
#include "core/vm/vm_script.h"
#include "core/vm/vm_services.h"
#include "core/app/win_main.h"
#include "graphics/gfx_device.h"
#include "scene/gfx_front.h"
#include "screens/scr_services.h"
#include "sound/snd_services.h"
#include "ui/ui_services.h"
#include "versus/vs_services.h"

namespace {

constexpr uint32_t kDisplayModeWindowed = 1;
constexpr uint32_t kDisplayModeFullScreen = 0x80000001u;
constexpr int32_t kSeVolumeChannel = 9;

// Every component absent: each start succeeds doing nothing, each stop has
// nothing to stop (the composition root joins the components that exist).
constexpr EngineHooks kDefaultHooks = {
    .gfxInitSystem = [](PlatWindow*, const GameSettings*, uint32_t) { return 1; },
    .txtStartup = [] {},
    .vmInitCallStack = [] { return 1; },
    .movLoadLibrary = [] {},
    .resetSaveState = [] {},
    .clearTimelines = [] {},
    .logInit = [](int32_t) {},
    .effRegisterPlugin = [](int32_t, const char*) {},
    .inpInitController = [](PlatWindow*) {},
    .inpReleaseController = [] {},
    .stopWeather = [] {},
    .writeSystemData = [] { return 1; },
    .msgWinDestroy = [] {},
    .leaveBacklogLevel = [] { g_InBacklogLevel = 0; },
    .logShutdown = [] {},
    .deleteTimelines = [] {},
    .txtShutdown = [] {},
    .gfxShutdown = [] {},
    .movFreeAndUnload = [] {},
    .gfxTestDeviceState = [] { return kGfxDeviceOk; },
    .dxResetDevice = [](int32_t) { return 1; },
    .gfxRestoreDevice = [](int32_t) { return 1; },
    .gfxLeaveDisplayMode = [] {},
    .gfxPresentFrame = [] {},
    .gfxPresentRect = [](int32_t, int32_t, int32_t, int32_t) { return 1; },
    .gfxSyncFrontBuffer = [] {},
    .drawMovieFrame = [] {},
    .movPauseAll = [](int32_t) {},
    .inpOnMouseMove = [](uintptr_t, intptr_t) {},
    .inpOnAdvance = [] {},
    .inpOnKey = [](int32_t) {},
    .inpOnFunctionKey = [](int32_t) { return 0; },
    .inpOnEscape = [] { return 0; },
    .inpOnLeftButtonDown = [](intptr_t) {},
    .inpOnLeftButtonUp = [](uintptr_t, intptr_t) {},
    .inpOnCursorRelease = [] {},
    .inpOnRightButtonDown = [] {},
    .inpOnRightButtonUp = [] {},
    .inpOnMiddleButtonUp = [] {},
    .inpOnMouseWheel = [](uintptr_t, intptr_t) {},
    .inpOnExtraButtonUp = [](uintptr_t) {},
    .inpPollSkipKey = [] {},
    .clearModeBits = [](uint32_t) {},
    .inpProcessMouseMove = [] {},
};

// Taking the pointer by reference lets the global or table entry itself become null, not a copy of
// it. Deleting a null pointer does nothing, so both the start and the stop can call this on slots
// that were never filled or are already emptied.
template <typename T>
void DeleteSlot(T*& slot) {
  delete slot;
  slot = nullptr;
}

}  // namespace

// Constant initialisation puts the defaults in place before any dynamic initialiser runs, so no
// code can find a null hook at start-up. It works because lambdas without captures convert to
// plain function pointers in a constant expression.
constinit EngineHooks g_EngineHooks = kDefaultHooks;

// Copies the whole table, so every hook set by a component is dropped at once and has to be joined
// again before a real session.
void Sys_ResetEngineHooks() { g_EngineHooks = kDefaultHooks; }

void Sys_InstallComponents() { App_WireComponents(); }

void Sys_FillDisplayConfig() {
  g_GfxDisplayConfig.fullscreen = (g_OptionWord & kOptFullScreen) != 0;
  g_GfxDisplayConfig.displayState = DisplayState;
  // Only bit 0 counts: a word of 6 gives 0, a word of 7 gives 1.
  g_GfxDisplayConfig.antialiasedLines = static_cast<int32_t>(g_PConfigWord & 1u);
}

// Brings the components up in sequence and returns 0 at the two steps that can fail, the graphics
// start and the call stack. Apart from the call stack, it undoes nothing itself; what is already
// up stays up until Sys_EndSession runs.
int Sys_StartSession(PlatWindow* window, int32_t title_mode) {
  const EngineHooks& h = g_EngineHooks;
  // COM has no counterpart here.
  Sys_SeedRandom();

  const uint32_t mode = (g_OptionWord & kOptFullScreen) ? kDisplayModeFullScreen : kDisplayModeWindowed;
  Sys_FillDisplayConfig();
  if (!h.gfxInitSystem(window, &g_GameSettings, mode)) return 0;

  h.txtStartup();
  Snd_Startup(window);
  Snd_SetBgmVolume(g_BgmVolume);
  Snd_SetSeVolume(g_SeVolume, kSeVolumeChannel);
  h.movLoadLibrary();

  if (!h.vmInitCallStack()) {
    Vm_FreeCallStack();
    return 0;
  }

  h.resetSaveState();
  Vm_InitJumpHandlers();  // its result is not needed: a missing block only disables the handlers

  DeleteSlot(g_ChoiceList);
  // The loop variable must be a reference, or DeleteSlot would clear a local copy and leave the
  // table pointing at deleted buttons.
  for (CButton*& slot : g_ScriptButtons) DeleteSlot(slot);
  for (CScrollBar*& slot : g_ScriptScrollBars) DeleteSlot(slot);
  h.clearTimelines();
  // These sizeof expressions cover the full tables only while the names are arrays; for a pointer
  // they would give just the pointer's size.
  std::memset(g_LevelStopwatch, 0, sizeof g_LevelStopwatch);
  std::memset(g_LevelWaitDuration, 0, sizeof g_LevelWaitDuration);
  std::memset(g_LevelWaitStart, 0, sizeof g_LevelWaitStart);
  std::memset(g_LevelTransitionFlags, 0, sizeof g_LevelTransitionFlags);
  g_ScriptLevel = 0;

  Sav_ResetSaveBuffers();
  DeleteSlot(g_MouseCursor);
  Menu_ResetAll();
  Inp_ResetRoutes();
  Hit_ResetAll();
  Hit_ResetHotSpots();

  // A failed allocation gives null instead of an exception. The start then carries on without a
  // cursor object and still returns 1, so users of g_MouseCursor must allow for null.
  g_MouseCursor = new (std::nothrow) CMouseCursor;
  if (g_MouseCursor) {
    g_MouseCursor->SetWindow(window);
    g_MouseCursor->SetKind(g_CursorKind);
    g_MouseCursor->SetIdleFrames(g_CursorIdleFrames);
    g_MouseCursor->SetMoveSpeed(g_CursorMoveSpeed);
  }

  Vm_ResetLists();
  Snd_ClearVoiceTable();

  Opt_Create();
  if (g_OptionWord & kOptResetToDefaults) {
    Opt_SetDefaults();
    // Clearing the bit makes the request one-shot: a later start keeps the options unless the bit
    // is set again. The other option bits are untouched.
    g_OptionWord &= ~kOptResetToDefaults;
  }

  h.logInit(g_BacklogLayout);
  Ui_CreateSaveScreen(title_mode != 0 ? 1 : 0);  // the first title the grid, the second the list
  Pause_Init();
  Btl_StageSelectCreate();

  for (int slot = 0; slot < kGameModuleSlots; ++slot) {
    const char* name = g_GameSettings.module[slot];
    // The slot number is passed on as it stands, so gaps are kept: with names only in slots 0 and
    // 2, the calls use 0 and 2, not 0 and 1.
    if (name[0]) h.effRegisterPlugin(slot, name);
  }

  h.inpInitController(window);
  g_InputBlocked = 0;
  return 1;
}

// Runs every step without checking how far the start got, so a step added here must cope with a
// component that never came up and with a second call.
void Sys_EndSession() {
  const EngineHooks& h = g_EngineHooks;
  Btl_EndBattle();
  Btl_StageSelectDestroy();
  Btl_PartySelectDestroy();
  Btl_VsSelectDestroy();
  Btl_VsSettingDestroy();
  Btl_CloseStatusView();

  h.inpReleaseController();
  h.stopWeather();

  // Has to come before Sav_FreeSystemData below. The result is ignored, so a failed write does not
  // hold up the rest of the stop.
  h.writeSystemData();

  Vm_FreeLists();
  h.msgWinDestroy();
  Ui_DestroySaveScreen();

  // The default hook clears this flag, so with it a second stop skips the call.
  if (g_InBacklogLevel) h.leaveBacklogLevel();

  h.logShutdown();
  Opt_Destroy();
  Dlg_Shutdown();
  Pause_Shutdown();

  // Release needs the live object, so it precedes the delete; the slot is null afterwards and a
  // repeated stop skips it.
  if (g_MouseCursor) g_MouseCursor->Release();
  DeleteSlot(g_MouseCursor);
  h.deleteTimelines();
  DeleteSlot(g_ChoiceList);
  for (CButton*& slot : g_ScriptButtons) DeleteSlot(slot);
  for (CScrollBar*& slot : g_ScriptScrollBars) DeleteSlot(slot);

  Menu_DeleteAll();
  Inp_FreeRoutes();
  Hit_FreeHotSpots();
  Hit_FreeAll();

  Snd_Shutdown();
  h.txtShutdown();
  // Graphics goes down only after the cursor, widgets and menus are deleted, so their clean-up
  // runs while it is still up.
  h.gfxShutdown();
  h.movFreeAndUnload();

  Vm_FreeCallStack();
  Vm_FreeJumpHandlers();

  Vm_FreeScriptData();
  // Cleared together with the script data, so that no stale read position outlives it.
  g_ScriptIp = nullptr;

  Sav_FreeSystemData();
  Sav_FreeSaveBuffers();
}
