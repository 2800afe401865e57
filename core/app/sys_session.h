#pragma once
// The engine start and stop: every component comes up in one fixed order
// while the main window is created (Sys_StartSession, from kWmCreate) and goes
// down in one fixed order when it is destroyed (Sys_EndSession, from
// kWmDestroy).
//
// Components that live outside the engine core join through g_EngineHooks:
// each sets its hooks when its code lands (e.g. the graphics front end sets
// gfxInitSystem). A hook left at its default does the least its step asks -
// usually nothing - so the start never fails on a component that is not
// there yet, and the stop is always safe. Tests set hooks to watch the order
// or to make a step fail. Sys_ResetEngineHooks restores every default.
//
// Main thread only.
#include <cstdint>

struct PlatWindow;
struct GameSettings;

// Graphics device state (what the device test reports).
enum GfxDeviceState : int32_t {
  kGfxDeviceOk = 0,
  kGfxDeviceLost = 1,      // lost; cannot be reset yet
  kGfxDeviceNotReset = 2,  // lost and ready to be reset
  kGfxDeviceError = 3,     // any other error
};

struct EngineHooks {
  // --- engine start, in call order ------------------------------------------------
  // display mode: 0x80000001 full screen, 1 windowed. 1 when the device is up.
  int (*gfxInitSystem)(PlatWindow* window, const GameSettings* settings, uint32_t display_mode);
  void (*txtStartup)();
  int (*vmInitCallStack)();  // 1 when the call stack is allocated
  void (*movLoadLibrary)();
  // Clears the snapshot's sound part, the current message id, the message-
  // window flag word and the saved extra word; sets the thumbnail size.
  void (*resetSaveState)();
  // Clears g_CurrentTimeline and g_QuakeTimeline (no timelines exist yet).
  void (*clearTimelines)();
  void (*logInit)(int32_t layout);
  void (*effRegisterPlugin)(int32_t slot, const char* library);
  void (*inpInitController)(PlatWindow* window);

  // --- engine stop ---------------------------------------------------------------------
  void (*inpReleaseController)();
  void (*stopWeather)();  // snow, falling sprites, rain
  int (*writeSystemData)();
  void (*msgWinDestroy)();
  void (*leaveBacklogLevel)();
  void (*logShutdown)();
  void (*deleteTimelines)();  // reset and delete g_QuakeTimeline and g_CurrentTimeline
  void (*txtShutdown)();
  void (*gfxShutdown)();
  void (*movFreeAndUnload)();

  // --- graphics the window and the main loop use ------------------------------------
  GfxDeviceState (*gfxTestDeviceState)();
  int (*dxResetDevice)(int32_t force);       // 1 on success
  int (*gfxRestoreDevice)(int32_t force);    // 1 on success
  void (*gfxLeaveDisplayMode)();
  void (*gfxPresentFrame)();
  int (*gfxPresentRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);  // 1 on success
  void (*gfxSyncFrontBuffer)();
  // Full-screen movie frame for kWmPaint while wait 13 runs.
  void (*drawMovieFrame)();
  void (*movPauseAll)(int32_t on);

  // --- input handlers the window procedure calls --------------------------------------
  void (*inpOnMouseMove)(uintptr_t wparam, intptr_t lparam);
  void (*inpOnAdvance)();
  void (*inpOnKey)(int32_t key);
  int (*inpOnFunctionKey)(int32_t key);  // non-zero when taken
  int (*inpOnEscape)();                  // non-zero when taken
  void (*inpOnLeftButtonDown)(intptr_t lparam);
  void (*inpOnLeftButtonUp)(uintptr_t wparam, intptr_t lparam);
  void (*inpOnCursorRelease)();
  void (*inpOnRightButtonDown)();
  void (*inpOnRightButtonUp)();
  void (*inpOnMiddleButtonUp)();
  void (*inpOnMouseWheel)(uintptr_t wparam, intptr_t lparam);
  void (*inpOnExtraButtonUp)(uintptr_t wparam);
  void (*inpPollSkipKey)();
  // Clears bits of the message window's mode word (the Ctrl skip bit when the
  // window loses the focus).
  void (*clearModeBits)(uint32_t bits);
  void (*inpProcessMouseMove)();
};

extern EngineHooks g_EngineHooks;
void Sys_ResetEngineHooks();

// Joins every component that exists to every hook and service table
// (App_WireComponents, the composition root) and registers the instruction
// groups. The program's start-up calls it once before the main window is
// made; tests call it to run the real program in-process.
void Sys_InstallComponents();

// Copies the full-screen bit of the option word, DisplayState and the
// antialiased-lines bit of the polygon configuration word into the device's
// display settings (g_GfxDisplayConfig). Called before the graphics start and
// whenever the window mode changes, before the device is reset.
void Sys_FillDisplayConfig();

// 1 when every component came up, else 0 (the caller then destroys the
// window, which runs Sys_EndSession on the partly started engine).
int Sys_StartSession(PlatWindow* window, int32_t title_mode);
// Stops every component; safe after a start that stopped half way and when
// called twice.
void Sys_EndSession();
