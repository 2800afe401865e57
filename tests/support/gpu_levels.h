#pragma once
// The drawing device's SIMD levels and thread forms, for the tests that hold
// a fast path to the general one (or a level to the scalar one) at each.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gpu_device.h"

namespace vstest {

// Every SIMD level this processor runs, the scalar one first.
inline std::vector<GpuSimdLevel> SimdLevels() {
  std::vector<GpuSimdLevel> out;
  for (GpuSimdLevel level : {GPUSIMD_SCALAR, GPUSIMD_SSE2, GPUSIMD_AVX2, GPUSIMD_AVX512})
    if (level <= Gpu_DetectedSimdLevel()) out.push_back(level);
  return out;
}

// Runs body at every SIMD level, each on one thread (recorded frames banded
// as the device chooses), on eight by the frame's bands and on three draw by
// draw, with the level and the form in the trace. Leaves the detected level
// and the device's own choice of banding; the thread count is the caller's.
inline void ForEachLevelAndForm(const std::function<void()>& body) {
  struct Form {
    int threads;
    GpuFrameBanding banding;
  };
  for (GpuSimdLevel level : SimdLevels()) {
    Gpu_SetSimdLevel(level);
    SCOPED_TRACE(level);
    for (const Form& form : {Form{1, GPUBANDING_AUTO}, Form{8, GPUBANDING_ALWAYS}, Form{3, GPUBANDING_NEVER}}) {
      SCOPED_TRACE(form.threads);
      SCOPED_TRACE(form.banding);
      Gpu_SetWorkerThreads(form.threads);
      Gpu_SetFrameBanding(form.banding);
      body();
    }
  }
  Gpu_SetSimdLevel(Gpu_DetectedSimdLevel());
  Gpu_SetFrameBanding(GPUBANDING_AUTO);
}

}  // namespace vstest
