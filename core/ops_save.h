#pragma once
// Save-data instructions: writing the system data (group 0x0103) and reading
// the persistent record flags and counters (group 0xf009); registered by
// Vm_InstallOpGroups.
#include <cstdint>

inline constexpr uint32_t kOpWriteSystemData = 0x01031001;
inline constexpr uint32_t kOpTakeAllCounted = 0xF0090103;  // V bank selector, V index
inline constexpr uint32_t kOpRecordFlagA = 0xF0090203;     // .. E = 0xF0090603
inline constexpr uint32_t kOpGetCounter = 0xF0090702;      // V counter -> value
// Bank selectors of group 0xf009.
inline constexpr int32_t kRecordBankPersistent = 0;  // variable bank 2
inline constexpr int32_t kRecordBankGame = 1;        // variable bank 1

void OpsSave_Install();
