#include "platform/plat_window_sdl.h"

SDL_Window* PlatWindow_SdlHandle(PlatWindow*) { return nullptr; }
