#pragma once
// Inside platform/ only: the SDL window behind a PlatWindow handle.
#include <SDL.h>

struct PlatWindow;

// The SDL window of a handle, or null (no handle, or the window is gone).
SDL_Window* PlatWindow_SdlHandle(PlatWindow* window);
// Counts the window events after which its contents must be shown again
// (exposed, shown, restored, resized): a presenter that skips showing an
// unchanged frame shows it anyway when the count has moved.
uint32_t PlatWindow_Exposures(PlatWindow* window);
