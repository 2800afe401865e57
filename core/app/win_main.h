#pragma once
// The main window: its window procedure, windowed / full-screen switching,
// activation, painting, the quit question, the error box, the version dialog
// and the main loop.
//
// Main thread only. Other threads reach the window only by posting messages
// (the sound thread posts kWmSoundError).
#include <cstdint>
#include <string>

#include "platform/plat_window.h"

// The window is active (the Ctrl skip key is read only then).
extern int32_t g_WindowActive;
// 1 on systems that close at once on Alt+F4 in full screen and ignore Esc
// there. Never set on this platform.
extern int32_t g_OsVersionFlag;

intptr_t Win_WndProc(PlatWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

void Win_ToggleFullscreen(PlatWindow* window);
void Win_OnActivate(uintptr_t active_flag);
void Win_OnPaint(const PlatRect& rect);
// 0 run a frame, 1 the window is not in its normal shown state, 2 paused or
// no usable device.
int Win_GetIdleState(PlatWindow* window);
void Win_PauseForDialog(bool on);
// Asks "終了しますか？"; true when the player chose OK.
bool Win_ConfirmQuit(PlatWindow* owner);
// Shows the error box for a sound error code; always 0. file_name is unused.
int Win_ShowError(uint32_t code, intptr_t file_name, int32_t reserved);
// The error box text (Shift-JIS) for a code.
std::string Win_ErrorText(uint32_t code);
int Win_ShowVersionDialog();
// The two title-dependent fields of the version dialog (Shift-JIS): the
// title (control 1005) and the program file (control 1006).
void Win_VersionDialogFields(int32_t title_mode, std::string* title, std::string* program);

// Runs the main loop until the quit message; returns its exit code.
int Win_RunMainLoop();

// True while the full-screen bit of the settings is on.
bool Win_IsFullscreen();
// The full-screen placement for the current display state.
PlatRect Win_FullscreenRect();
