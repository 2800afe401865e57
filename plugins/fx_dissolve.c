/* A dissolve by noise: each pixel of the screen switches from the old frame
 * to the new one at its own moment, picked by a fixed hash of its position.
 * Memory surfaces for all three roles. At elapsed 0 the old frame shows as
 * it is; at the full duration the new one. */
#include <stddef.h>
#include <stdint.h>

#include "graphics/fx_plugin_api.h"

static const uint32_t* g_old;
static const uint32_t* g_new;
static uint32_t g_duration;

/* 0..255, fixed per pixel. */
static uint32_t Noise(uint32_t x, uint32_t y) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h & 0xFFu;
}

VSFX_EXPORT uint32_t GetDllVersion(void) { return VSFX_VERSION; }
VSFX_EXPORT uint32_t GetCaps(void) { return VSFX_CAP_SRC_MEMORY | VSFX_CAP_WORK_MEMORY | VSFX_CAP_DST_MEMORY; }
VSFX_EXPORT uint32_t AdvInfo(uint32_t what, void* data) {
  (void)what;
  (void)data;
  return 0;
}
VSFX_EXPORT uint32_t SetMode(uint32_t source, uint32_t work, uint32_t destination) {
  if (destination != VSFX_CAP_DST_MEMORY) return destination;
  if (source != VSFX_CAP_SRC_MEMORY) return destination;
  return work == VSFX_CAP_WORK_MEMORY ? 0 : work;
}
VSFX_EXPORT uint32_t Start(void* source, void* work, uint32_t duration) {
  if (!source || !work) return 1;
  g_old = (const uint32_t*)source;
  g_new = (const uint32_t*)work;
  g_duration = duration;
  return 0;
}
VSFX_EXPORT uint32_t DrawFrame(void* destination, uint32_t elapsed) {
  uint32_t* out = (uint32_t*)destination;
  uint32_t p, x, y;
  if (!out || !g_old || elapsed > g_duration) return 1;
  p = g_duration ? (uint32_t)((uint64_t)elapsed * 256u / g_duration) : 256u;
  for (y = 0; y < VSFX_SCREEN_HEIGHT; ++y)
    for (x = 0; x < VSFX_SCREEN_WIDTH; ++x) {
      const size_t i = (size_t)y * VSFX_SCREEN_WIDTH + x;
      out[i] = Noise(x, y) < p ? g_new[i] : g_old[i];
    }
  return 0;
}
VSFX_EXPORT uint32_t End(void) {
  g_old = g_new = NULL;
  return 0;
}
