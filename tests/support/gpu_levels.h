#pragma once
// The drawing device's SIMD levels and thread forms, for the tests that hold
// a fast path to the general one (or a level to the scalar one) at each.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gpu_device.h"
#include "platform/gpu_internal.h"

namespace vstest {

// Every SIMD level this processor runs, the scalar one first.
inline std::vector<GpuSimdLevel> SimdLevels() {
  std::vector<GpuSimdLevel> out;
  for (GpuSimdLevel level : {GPUSIMD_SCALAR, GPUSIMD_SSE2, GPUSIMD_AVX2, GPUSIMD_AVX512})
    if (level <= Gpu_DetectedSimdLevel()) out.push_back(level);
  return out;
}

// A level of the row kernels: the AVX-512 level has two where the processor
// has VBMI (the alpha pair's rows with its byte permutes, and without).
struct RowsForm {
  GpuSimdLevel level;
  bool vbmi;
};
inline std::vector<RowsForm> RowsForms() {
  std::vector<RowsForm> out;
  for (GpuSimdLevel level : SimdLevels()) {
    out.push_back({level, true});
    if (level == GPUSIMD_AVX512 && GpuSimd_AllowAvx512Vbmi(true)) out.push_back({level, false});
  }
  return out;
}
// Puts a form in use and returns its level; UseRowsForm({detected, true})
// restores the default.
inline GpuSimdLevel UseRowsForm(const RowsForm& form) {
  GpuSimd_AllowAvx512Vbmi(form.vbmi);
  Gpu_SetSimdLevel(form.level);
  return form.level;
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
