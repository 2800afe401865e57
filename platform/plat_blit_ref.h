#pragma once
// SDL's own software alpha blit, kept as a speed reference for the benches:
// what an engine drawing in software on SDL would use instead of the device.
// Not used by the engine itself.
#include <cstdint>

struct PlatBlitRef;

// An ARGB8888 source and an XRGB8888 destination of w x h, filled with the
// given pixels (w * h words each); null when SDL cannot make the surfaces.
PlatBlitRef* PlatBlitRef_Create(int32_t w, int32_t h, const uint32_t* sourceArgb, const uint32_t* destXrgb);
// One whole-surface SDL_BlitSurface with alpha blending.
bool PlatBlitRef_Blit(PlatBlitRef* ref);
void PlatBlitRef_Destroy(PlatBlitRef* ref);
