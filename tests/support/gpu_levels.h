#pragma once
// The drawing device's SIMD levels and thread forms, for the tests that hold
// a fast path to the general one (or a level to the scalar one) at each.
#include <gtest/gtest.h>

#include <cstddef>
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

// A thread count, and how recorded frames are shared among the threads.
struct ThreadForm {
  int threads;
  GpuFrameBanding banding;
};
// One thread (banded as the device chooses), eight by the frame's bands,
// three draw by draw.
inline constexpr ThreadForm kThreadForms[] = {{1, GPUBANDING_AUTO}, {8, GPUBANDING_ALWAYS}, {3, GPUBANDING_NEVER}};
// Those, with eight draw by draw and three by bands too: the clear plan's
// frames, whose plan is made once and read by every band.
inline constexpr ThreadForm kClearPlanForms[] = {
    {1, GPUBANDING_AUTO}, {8, GPUBANDING_ALWAYS}, {8, GPUBANDING_NEVER}, {3, GPUBANDING_ALWAYS}};

// Runs body at every SIMD level in each of the thread forms, with the level
// and the form in the trace. Leaves the detected level and the device's own
// choice of banding; the thread count is the caller's.
template <size_t N>
void ForEachLevelAndForms(const ThreadForm (&forms)[N], const std::function<void()>& body) {
  for (GpuSimdLevel level : SimdLevels()) {
    Gpu_SetSimdLevel(level);
    SCOPED_TRACE(level);
    for (const ThreadForm& form : forms) {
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

// ForEachLevelAndForms over kThreadForms.
inline void ForEachLevelAndForm(const std::function<void()>& body) { ForEachLevelAndForms(kThreadForms, body); }

}  // namespace vstest
