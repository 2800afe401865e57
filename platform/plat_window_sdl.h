#pragma once
// Inside platform/ only: the SDL window behind a PlatWindow handle.
#include <SDL.h>

struct PlatWindow;

// The SDL window of a handle, or null (no handle, or the window is gone).
SDL_Window* PlatWindow_SdlHandle(PlatWindow* window);
