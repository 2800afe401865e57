// SDL's alpha blit as a bench reference (see plat_blit_ref.h).
#include "platform/plat_blit_ref.h"

#include <SDL.h>

#include <cstring>

// Pairs two SDL surfaces of equal size that are allocated and filled once, after which each blit
// blends the source over whatever the destination holds, so results build up from call to call.
struct PlatBlitRef {
  SDL_Surface* src = nullptr;
  SDL_Surface* dst = nullptr;
};

namespace {

bool Fill(SDL_Surface* s, const uint32_t* px) {
  if (SDL_LockSurface(s) != 0) return false;
  // Copies row by row because the surface's pitch may exceed w * 4 bytes, while the input words
  // are tightly packed.
  for (int y = 0; y < s->h; ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch, px + static_cast<size_t>(y) * s->w,
                static_cast<size_t>(s->w) * 4);
  SDL_UnlockSurface(s);
  return true;
}

}  // namespace

PlatBlitRef* PlatBlitRef_Create(int32_t w, int32_t h, const uint32_t* sourceArgb, const uint32_t* destXrgb) {
  if (w <= 0 || h <= 0 || !sourceArgb || !destXrgb) return nullptr;
  auto* r = new PlatBlitRef();
  r->src = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  r->dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
  if (!r->src || !r->dst || !Fill(r->src, sourceArgb) || !Fill(r->dst, destXrgb) ||
      SDL_SetSurfaceBlendMode(r->src, SDL_BLENDMODE_BLEND) != 0) {
    // Works on a half-built pair too: both pointers start null and the destroy call skips null
    // surfaces.
    PlatBlitRef_Destroy(r);
    return nullptr;
  }
  return r;
}

bool PlatBlitRef_Blit(PlatBlitRef* ref) { return ref && SDL_BlitSurface(ref->src, nullptr, ref->dst, nullptr) == 0; }

void PlatBlitRef_Destroy(PlatBlitRef* ref) {
  if (!ref) return;
  if (ref->src) SDL_FreeSurface(ref->src);
  if (ref->dst) SDL_FreeSurface(ref->dst);
  delete ref;
}
