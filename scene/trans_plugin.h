#pragma once
// The seam between the screen transitions and the effect plug-in host. The
// host (outside libraries, their surfaces and the negotiation) is joined to
// these hooks by the composition root once it exists; until then no plug-in transition can start and a
// running one counts as finished. Main thread only.
#include <cstdint>

struct TransPluginHost {
  // Eff_StartPlugin: start time, or 0 when nothing started. On success the
  // host has set g_TransitionType to kTransTypePlugin and the duration.
  uint32_t (*start)(int32_t slot, int32_t durationMs, int32_t flags) = nullptr;
  // Eff_DrawPluginFrame: 1 finished, 0 running (the frame is drawn).
  int32_t (*drawFrame)(uint32_t startTime, uint32_t now) = nullptr;
  // Eff_EndPlugin.
  void (*end)() = nullptr;
  // Around a device reset: the running plug-in's surfaces released (and its
  // End called), then restored (Start called again).
  void (*releaseTextures)() = nullptr;
  void (*restore)() = nullptr;
  // Graphics shut-down: every plug-in slot emptied.
  void (*unloadAll)() = nullptr;
};
TransPluginHost& Trans_PluginHost();
